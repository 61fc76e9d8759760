/*
 * Creates a QLabel that its parent deletes, and touches font and palette only where the look gives
 * them, so inheritance holds elsewhere.
 */
#include "widgets/label.h"

#include <QLabel>

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place, const TLabelLook& look)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText); // captions are never read as markup
    l->setAutoFillBackground(false); // transparent
    if (look.Font)
        l->setFont(*look.Font);
    if (look.Color) {
        // The copy keeps the other palette roles.
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, *look.Color);
        l->setPalette(pal);
    }
    l->setAlignment(look.Align);
    l->setGeometry(place);
    return l;
}
