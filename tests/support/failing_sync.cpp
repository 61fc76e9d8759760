#include "support/failing_sync.h"

#include <atomic>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::atomic<int> g_error{0};
std::atomic<int> g_failed{0};

} // namespace

FailingSync::FailingSync(int error)
{
    g_failed = 0;
    g_error = error;
}

FailingSync::~FailingSync() { g_error = 0; }

int FailingSync::Failed() const { return g_failed; }

// The fsync every part of the program calls once this file is linked in:
// the system's (the next one the dynamic linker finds), or the failure a
// FailingSync asks for.
extern "C" int fsync(int fd)
{
    if (const int error = g_error.load()) {
        ++g_failed;
        errno = error;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return system(fd);
}
