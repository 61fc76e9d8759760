// Loaded with LD_PRELOAD into a program that bench/measure.sh starts: notes
// the moment the program first sends a painted image of a window to the X
// server, that is when its first paint is on screen. The moment (realtime
// clock, nanoseconds) goes to the file named by PELMAR_FIRST_PAINT_FILE.
// The same probe serves the game and the bare windows alike, and the game's
// own code knows nothing of it.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

struct Cookie {
    unsigned int sequence;
};

std::atomic<bool> noted{false};

void NoteFirstPaint()
{
    if (noted.exchange(true))
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (const char* path = std::getenv("PELMAR_FIRST_PAINT_FILE")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(f);
        }
    }
}

// The real function, from the library that defines it (loaded with the
// toolkit's X11 plug-in, so not in the global scope RTLD_NEXT searches).
template <typename F> F Next(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* real = handle ? dlsym(handle, name) : nullptr;
    if (!real) {
        std::fprintf(stderr, "first_paint_probe: %s not found in %s\n", name, library);
        std::abort();
    }
    return reinterpret_cast<F>(real);
}

} // namespace

// The two ways Qt's X11 back end sends a window's backing store: through
// shared memory, or as a plain image.
extern "C" Cookie xcb_shm_put_image(void* c, std::uint32_t drawable, std::uint16_t total_width,
    std::uint16_t total_height, std::uint16_t src_x, std::uint16_t src_y, std::uint16_t src_width,
    std::uint16_t src_height, std::int16_t dst_x, std::int16_t dst_y, std::uint8_t depth, std::uint8_t format,
    std::uint8_t send_event, std::uint32_t shmseg, std::uint32_t offset)
{
    using Fn = Cookie (*)(void*, std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
        std::uint16_t, std::uint16_t, std::int16_t, std::int16_t, std::uint8_t, std::uint8_t, std::uint8_t,
        std::uint32_t, std::uint32_t);
    static const Fn next = Next<Fn>("libxcb-shm.so.0", "xcb_shm_put_image");
    const Cookie cookie = next(c, drawable, total_width, total_height, src_x, src_y, src_width, src_height, dst_x,
        dst_y, depth, format, send_event, shmseg, offset);
    NoteFirstPaint();
    return cookie;
}

extern "C" Cookie xcb_image_put(void* conn, std::uint32_t draw, std::uint32_t gc, void* image, std::int16_t x,
    std::int16_t y, std::uint8_t left_pad)
{
    using Fn = Cookie (*)(void*, std::uint32_t, std::uint32_t, void*, std::int16_t, std::int16_t, std::uint8_t);
    static const Fn next = Next<Fn>("libxcb-image.so.0", "xcb_image_put");
    const Cookie cookie = next(conn, draw, gc, image, x, y, left_pad);
    NoteFirstPaint();
    return cookie;
}
