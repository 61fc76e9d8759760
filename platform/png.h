#pragma once
// PNG pictures decoded straight with libpng. The toolkit's own image reader
// first loads every image-format plug-in it can find to ask whether one of
// them would rather read the file, which costs the start-up more than the
// pictures themselves; the stored pictures are all PNG, so they are read
// here. The pixels are those the toolkit's reader gives for the same file,
// 8 bits a channel, as Format_RGB32 for a picture without transparency and
// Format_ARGB32 (not premultiplied) for one with it. Gamma and colour-profile
// chunks are ignored (the program's pictures carry none).
#include <QByteArray>
#include <QImage>

namespace platform {

// The picture in `png`, or a null image if it is not a PNG file that can be
// read whole.
QImage DecodePng(const QByteArray& png);

} // namespace platform
