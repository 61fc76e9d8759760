#pragma once
// The fonts of the game's windows, asked for by the names they were designed
// with. Where no font of that name is installed, a look-alike of about the
// same width stands in: Liberation Sans for "MS Sans Serif" and "Arial",
// Comic Neue for "Comic Sans MS". Left to itself the desktop would put its
// default sans-serif font there, which is so much wider that captions no
// longer fit their places.
#include <QFont>
#include <QStringList>

inline QFont DesignFont(const QString& family, int pixelHeight, bool bold = false)
{
    QStringList families{family};
    if (family == QLatin1String("MS Sans Serif") || family == QLatin1String("Arial"))
        families << QStringLiteral("Liberation Sans");
    else if (family == QLatin1String("Comic Sans MS"))
        families << QStringLiteral("Comic Neue");
    QFont f(family);
    f.setFamilies(families);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}
