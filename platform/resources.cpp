#include "platform/resources.h"

#include "platform/png.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QResource>
#include <map>

namespace platform {

namespace {

// The bytes of an embedded resource, without a copy when it is stored
// uncompressed (they stay in the program's memory for good).
std::optional<QByteArray> ResourceBytes(const QString& path)
{
    const QResource r(path);
    if (!r.isValid() || !r.data())
        return std::nullopt;
    if (r.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), qsizetype(r.size()));
    return r.uncompressedData();
}

} // namespace

std::optional<QByteArray> EmbeddedResources::FindResource(const QString& type, int id) const
{
    const QDir dir(QStringLiteral(":/") + type);
    const QString base = QString::number(id);
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        if (QFileInfo(entry).completeBaseName() == base)
            return ResourceBytes(dir.filePath(entry));
    }
    return std::nullopt;
}

QImage EmbeddedResources::LoadPicture(const QString& name) const
{
    const std::optional<QByteArray> png = ResourceBytes(QStringLiteral(":/pictures/") + name + QStringLiteral(".png"));
    return png ? DecodePng(*png) : QImage();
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
