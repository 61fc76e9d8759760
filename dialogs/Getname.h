#pragma once
// TLeader: asks for the player's name before a score is entered.
#include "dialogs/Dialog.h"
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The longest name the box takes, in characters as the player sees them
// (CharacterCount: an emoji, a flag or a letter with its accents is one).
inline constexpr qsizetype MaxNameLength = 200;

// True when a name has no character that is ever drawn: it is empty, or
// holds only invisible ones (zero-width spaces and joiners, direction and
// embedding marks, byte-order marks, soft hyphens, variation selectors and
// the like). Blanks are drawn: a name of blanks is not empty.
bool NameIsEmpty(const QString& name);

// `after` is `before` with one stretch of text put in (typed, pasted,
// dropped). When `after` holds more than `limit` characters (CharacterCount),
// only as many whole characters of what was put in are kept as fit (a
// letter with its accents, an emoji with its modifiers, never half a
// surrogate pair); else `after` is returned as it is. `end`, when given, receives the
// position just after what was kept of the new text.
QString FitName(const QString& before, const QString& after, qsizetype limit, qsizetype* end = nullptr);

class TLeader : public TDialog {
    Q_OBJECT
public:
    explicit TLeader(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Name = nullptr;      // at most MaxNameLength characters
    QPushButton* Button1 = nullptr; // "&Ok", the default button
    QPushButton* Button2 = nullptr; // "&Cancel"

    void Button2Click();
    void Button1Click();
    void FormShow();

    static constexpr int ModalResultCancel = 2;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_name; // what the box held after the last change
};
