#pragma once
// What the disk code under the score file shares (files.cpp, replace.cpp,
// filelock.cpp): a file descriptor that closes itself, what lies at a name,
// opening a regular file without ever opening anything else, and writing all
// of a buffer. Private to the platform layer.
#include "platform/disk/files.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::fd {

// An open file descriptor, closed when the object ends.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and tells whether the close went well (it can report a
    // failed write on some file systems): 0 or errno.
    int Close()
    {
        const int r = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

inline FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::File;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

// Whether two looks saw the same file.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What lies at a name and, when it is a regular file, that file opened for
// reading. The name is first held without opening what it names (O_PATH,
// never following a link), and opened only once it is seen to be a regular
// file, so a FIFO or a device is never opened. `opened` is not ok when the
// file could not be opened (`error` then says why) or is no regular file.
struct Regular {
    bool there = false; // something lies at the name (`st` tells what)
    struct stat st{};
    Fd opened;
    int error = 0; // why it could not be looked at or opened, 0 when it could
};

inline Regular OpenRegular(const QByteArray& name)
{
    Regular r;
    const Fd at(::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!at.ok()) {
        r.error = errno == ENOENT ? 0 : errno;
        return r;
    }
    if (::fstat(at.get(), &r.st) != 0) {
        r.error = errno;
        return r;
    }
    r.there = true;
    if (!S_ISREG(r.st.st_mode))
        return r;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(at.get());
    r.opened = Fd(::open(self.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!r.opened.ok() && errno == ENOENT) {
        // No /proc: opened by its name, and dropped unless it is the file
        // seen above.
        r.opened = Fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened{};
        if (r.opened.ok() && (::fstat(r.opened.get(), &opened) != 0 || !SameFile(opened, r.st))) {
            r.opened = Fd();
            r.error = EAGAIN; // replaced meanwhile
            return r;
        }
    }
    if (!r.opened.ok())
        r.error = errno;
    return r;
}

// Reads up to `size` bytes at the file's current offset, again when a
// signal broke in. Returns what read() returns: the count, 0 at the end, -1
// with errno set.
inline ssize_t ReadSome(int fd, char* buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// Writes all of `bytes` at the file's current offset. Returns errno, 0 on
// success.
inline int WriteAll(int fd, QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

// Reads up to `limit` bytes from the start of a file (for small files: a
// lock's content). Returns what it read; `tooLong` says that there was more.
inline QByteArray ReadStart(int fd, qsizetype limit, bool& tooLong)
{
    QByteArray text(limit + 1, '\0');
    const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
    text.resize(n > 0 ? n : 0);
    tooLong = text.size() > limit;
    return text;
}

} // namespace platform::fd
