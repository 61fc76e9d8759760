#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The bytes libpng reads from.
struct Source {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t count)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (count > src->size - src->at)
        png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, count);
    src->at += count;
}

// libpng reports errors with longjmp; the functions below that call it set
// the jump point and hold only plain values, so that nothing is left undone
// when it jumps.
void IgnoreWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
};

// Reads the header and sets the conversions to 8-bit BGRA; false on error.
bool ReadHeader(png_structp png, png_infop info, Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colour, nullptr, nullptr, nullptr);
    header->alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!header->alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == png_size_t(header->width) * 4;
}

// Reads every row into `rows`; false on error.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// The largest picture read: far beyond any the program stores, it only
// keeps a broken file from asking for gigabytes.
constexpr png_uint_32 LargestSide = 8192;

} // namespace

QImage DecodePng(const QByteArray& bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    Source src{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), 0};
    png_set_read_fn(png, &src, ReadFromSource);
    png_set_user_limits(png, LargestSide, LargestSide);

    QImage image;
    Header header;
    if (ReadHeader(png, info, &header) && header.width > 0 && header.height > 0) {
        image = QImage(int(header.width), int(header.height),
            header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height && !image.isNull(); ++y)
            rows[y] = image.scanLine(int(y));
        if (image.isNull() || !ReadRows(png, info, rows.data()))
            image = QImage();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace platform
