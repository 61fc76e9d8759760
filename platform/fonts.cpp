/*
 * Registers with Qt an ordered list of families to try when "MS Sans Serif" is not installed.
 */
#include "platform/fonts.h"

#include <QFont>
#include <QStringList>

namespace platform {

void InstallFontSubstitutes()
{
    const QStringList standIns{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), standIns);
}

} // namespace platform
