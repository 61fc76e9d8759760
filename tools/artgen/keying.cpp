/*
 * Turns drawn pictures into 24-bit RGB without alpha, either marking see-through areas with pure
 * red as the key colour or just converting the format.
 */
#include "art.h"

#include <algorithm>
#include <cstdio>

namespace art {

bool IsNearKey(QRgb c) { return qRed(c) >= 200 && qGreen(c) <= 70 && qBlue(c) <= 70; }

QImage KeyOnRed(const QImage& drawn, int* nudged)
{
    const QImage src = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB888);
    int pulls = 0;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = s[x];
            // RGB888 has no alpha, so coverage is cut in two: 127 becomes key, 128 stays as
            // figure.
            if (qAlpha(c) < 128) {
                out.setPixel(x, y, qRgb(255, 0, 0));
                continue;
            }
            int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // A figure pixel (230, 40, 40) becomes (190, 40, 40), under the 200 limit of
            // IsNearKey.
            if (IsNearKey(qRgb(r, g, b))) {
                r = 190;
                ++pulls;
            }
            out.setPixel(x, y, qRgb(r, g, b));
        }
    }
    if (nudged)
        *nudged = pulls;
    if (pulls > 0)
        std::fprintf(stderr, "artgen: %d figure pixels pulled away from the key colour\n", pulls);
    return out;
}

QImage Opaque(const QImage& drawn) { return drawn.convertToFormat(QImage::Format_RGB888); }

} // namespace art
