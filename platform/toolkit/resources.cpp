#include "platform/toolkit/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QResource>
#include <QtEndian>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace platform {

namespace {

// Packed pictures: the header's magic and size, and a bound on the sides.
constexpr char PackedMagic[4] = {'P', 'Q', 'P', 'X'};
constexpr qsizetype PackedHeaderBytes = 16;
constexpr quint32 LargestPackedSide = 8192; // far beyond any stored picture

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
    const std::optional<QByteArray> packed = ResourceBytes(
        QStringLiteral(":/pictures/") + name + QStringLiteral(".px"));
    return packed ? UnpackPicture(*packed) : QImage();
}

QByteArray PackPicture(const QImage& picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray packed(PackedHeaderBytes, '\0');
    std::memcpy(packed.data(), PackedMagic, 4);
    qToLittleEndian<quint32>(quint32(pixels.width()), packed.data() + 4);
    qToLittleEndian<quint32>(quint32(pixels.height()), packed.data() + 8);
    qToLittleEndian<quint32>(alpha ? 1u : 0u, packed.data() + 12);
    packed.resize(PackedHeaderBytes + qsizetype(pixels.width()) * pixels.height() * 4);
    char* at = packed.data() + PackedHeaderBytes;
    for (int y = 0; y < pixels.height(); ++y, at += qsizetype(pixels.width()) * 4)
        qToLittleEndian<quint32>(pixels.constScanLine(y), pixels.width(), at); // blue, green, red, alpha
    return packed;
}

QImage UnpackPicture(const QByteArray& packed)
{
    if (packed.size() < PackedHeaderBytes || std::memcmp(packed.constData(), PackedMagic, 4) != 0)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(packed.constData() + 4);
    const quint32 height = qFromLittleEndian<quint32>(packed.constData() + 8);
    const quint32 alpha = qFromLittleEndian<quint32>(packed.constData() + 12);
    if (width == 0 || height == 0 || width > LargestPackedSide || height > LargestPackedSide || alpha > 1)
        return {};
    if (packed.size() != PackedHeaderBytes + qsizetype(width) * qsizetype(height) * 4)
        return {};
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage picture(int(width), int(height), format);
    if (picture.isNull())
        return {};
    const char* at = packed.constData() + PackedHeaderBytes;
    for (int y = 0; y < picture.height(); ++y, at += qsizetype(width) * 4)
        qFromLittleEndian<quint32>(at, qsizetype(width), picture.scanLine(y)); // a copy on a little-endian machine
    return picture;
}

QCursor LoadCursor(const QString& name, qreal scale)
{
    constexpr int Side = 32; // units
    constexpr int HotSpot = 16;
    // The sides drawn, from the file names: CUR_LEFT.png, CUR_LEFT-64.png.
    std::map<int, QString> files;
    const QDir dir(QStringLiteral(":/cursors"));
    for (const QString& entry :
        dir.entryList({name + QStringLiteral(".png"), name + QStringLiteral("-*.png")}, QDir::Files)) {
        const QString base = QFileInfo(entry).completeBaseName();
        const int side = base == name ? Side : base.section(QLatin1Char('-'), -1).toInt();
        if (side > 0)
            files.emplace(side, dir.filePath(entry));
    }
    if (files.empty())
        return QCursor(Qt::ArrowCursor);
    const int wanted = qCeil(Side * std::max<qreal>(scale, 1.0) - 0.001);
    auto pick = files.lower_bound(wanted);
    if (pick == files.end())
        pick = std::prev(files.end());
    QPixmap pm(pick->second);
    if (pm.isNull())
        return QCursor(Qt::ArrowCursor);
    const qreal ratio = qreal(pick->first) / Side;
    pm.setDevicePixelRatio(ratio);
    // Qt on X11 takes the hot spot of a cursor picture in its pixels, not in
    // units (Qt 6.4); elsewhere in units.
    const int hot = QGuiApplication::platformName() == QLatin1String("xcb") ? qRound(HotSpot * ratio) : HotSpot;
    return QCursor(pm, hot, hot);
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
