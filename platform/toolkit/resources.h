#pragma once
// Resources of the program, looked up by type and numeric id ("SFX", 101),
// pictures and cursors by name. The embedded store reads what the build put
// into the program (resources/<TYPE>/<id>.<anything>, resources/pictures/,
// resources/cursors/, resources/icon/); a test may hand the window another.
#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <optional>

namespace platform {

class ResourceStore {
public:
    virtual ~ResourceStore() = default;
    // The raw bytes of the resource of `type` with numeric `id`, or nothing.
    virtual std::optional<QByteArray> FindResource(const QString& type, int id) const = 0;
    // A picture by name ("Seat", "QuandelIm", ...), or a null image.
    virtual QImage LoadPicture(const QString& name) const = 0;
};

class EmbeddedResources final : public ResourceStore {
public:
    std::optional<QByteArray> FindResource(const QString& type, int id) const override;
    QImage LoadPicture(const QString& name) const override;
};

// Packed pictures: the stored pictures are embedded with their pixels ready
// to use, not as PNG, so that nothing is decoded before the window shows.
// The build packs each resources/pictures/<name>.png into :/pictures/<name>.px
// (tools/pack_picture.cpp): the bytes "PQPX", then width, height and 1 when
// the picture has transparency (else 0), each 32 bits little-endian, then the
// pixels row by row from the top, 4 bytes each in the order blue, green,
// red, alpha (255 without transparency).
QByteArray PackPicture(const QImage& picture);
// The picture in `packed`, as Format_RGB32 or Format_ARGB32 (transparency,
// not premultiplied); a null image if it is not a whole packed picture.
QImage UnpackPicture(const QByteArray& packed);

// A cursor resource by name ("CUR_LEFT"): 32 x 32 units, hot spot (16, 16),
// drawn for a screen of `scale` device pixels a unit. Its pictures are
// <name>.png (32 px) and <name>-<side>.png (48, 64): the smallest that is at
// least 32 x `scale` pixels, else the largest, with that device pixel ratio.
QCursor LoadCursor(const QString& name, qreal scale = 1.0);

// The application's icon "MAINICON", with every size that was embedded, or
// with those of at most `largest` pixels a side when `largest` is above 0.
QIcon MainIcon(int largest = 0);

// The largest icon a title bar or a task bar shows: the window's icon goes
// no larger, since the toolkit hands every size it has to the window manager
// when the window is shown.
inline constexpr int WindowIconLargest = 64;

// Numbered screen cursors (Screen.Cursors[n]); numbers never registered give
// the arrow.
void SetScreenCursor(int number, const QCursor& cursor);
QCursor ScreenCursor(int number);

} // namespace platform
