#include "platform/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <map>

namespace platform {

std::optional<QByteArray> EmbeddedResources::FindResource(const QString& type, int id) const
{
    const QDir dir(QStringLiteral(":/") + type);
    const QString base = QString::number(id);
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        if (QFileInfo(entry).completeBaseName() != base)
            continue;
        QFile f(dir.filePath(entry));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }
    return std::nullopt;
}

QImage EmbeddedResources::LoadPicture(const QString& name) const
{
    return QImage(QStringLiteral(":/pictures/") + name + QStringLiteral(".png"));
}

QCursor LoadCursor(const QString& name)
{
    const QPixmap pm(QStringLiteral(":/cursors/") + name + QStringLiteral(".png"));
    if (pm.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pm, 16, 16);
}

QIcon MainIcon(int largest)
{
    // The sizes are in the file names (MAINICON-32.png): naming them lets the
    // icon read each picture only when that size is first drawn.
    QIcon icon;
    const QDir dir(QStringLiteral(":/icon"));
    for (const QString& entry : dir.entryList({QStringLiteral("MAINICON-*.png")}, QDir::Files)) {
        const int side = QFileInfo(entry).completeBaseName().section(QLatin1Char('-'), 1).toInt();
        if (largest > 0 && side > largest)
            continue;
        icon.addFile(dir.filePath(entry), side > 0 ? QSize(side, side) : QSize());
    }
    return icon;
}

namespace {
std::map<int, QCursor>& Cursors()
{
    static std::map<int, QCursor> table;
    return table;
}
} // namespace

void SetScreenCursor(int number, const QCursor& cursor) { Cursors()[number] = cursor; }

QCursor ScreenCursor(int number)
{
    const auto it = Cursors().find(number);
    return it == Cursors().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

} // namespace platform
