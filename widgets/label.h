#pragma once
// MakeLabel: a label as the game's windows were laid out with them: plain
// text on a transparent background, at a fixed place, with the parent's
// font and colour unless it is given its own.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

// How a label looks where it differs from its parent.
struct TLabelLook {
    std::optional<QFont> Font;   // the parent's when not given
    std::optional<QColor> Color; // the text colour; the parent's when not given
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop;
};

// A new label on `parent`, named `name` (its objectName), showing `caption`
// at `place` (parent coordinates).
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
    const TLabelLook& look = {});
