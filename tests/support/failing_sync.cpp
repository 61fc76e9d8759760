#include "support/failing_sync.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error each call fails with, 0 while it is the system's own.
std::atomic<int> g_syncError{0}, g_closeError{0}, g_renameError{0};
std::atomic<int> g_failed{0};

std::atomic<int>& ErrorOf(FailingCall::Call call)
{
    switch (call) {
    case FailingCall::Call::Sync: return g_syncError;
    case FailingCall::Call::Close: return g_closeError;
    default: return g_renameError;
    }
}

template <typename F> F Next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

FailingCall::FailingCall(Call call, int error) : m_call(call)
{
    g_failed = 0;
    ErrorOf(call) = error;
}

FailingCall::~FailingCall() { ErrorOf(m_call) = 0; }

int FailingCall::Failed() const { return g_failed; }

// The calls every part of the program makes once this file is linked in:
// the system's (the next one the dynamic linker finds), or the failure a
// FailingCall asks for.
extern "C" int fsync(int fd)
{
    if (const int error = g_syncError.load()) {
        ++g_failed;
        errno = error;
        return -1;
    }
    static const auto system = Next<int (*)(int)>("fsync");
    return system(fd);
}

extern "C" int close(int fd)
{
    static const auto system = Next<int (*)(int)>("close");
    if (const int error = g_closeError.load()) {
        // A regular file written to: it is closed, and the close reports the
        // failure of a write that did not reach the disk.
        struct stat st{};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            system(fd);
            ++g_failed;
            errno = error;
            return -1;
        }
    }
    return system(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    if (const int error = g_renameError.load()) {
        ++g_failed;
        errno = error;
        return -1;
    }
    static const auto system = Next<int (*)(const char*, const char*)>("rename");
    return system(from, to);
}
