#include "platform/files.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using Fault = FileResult::Fault;

// Reads all of a file descriptor into `out` (keeping the room reserved in
// it), stopping with EFBIG past `limit` bytes. Returns errno, 0 on success.
int ReadAllOf(int fd, QByteArray& out, qint64 limit)
{
    out.truncate(0);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (qint64(n) > limit - qint64(out.size()))
            return EFBIG; // grown past the limit while it was read
        out.append(buffer, qsizetype(n));
    }
}

// Writes all of `bytes` at the file's current offset. Returns errno, 0 on
// success.
int WriteAllTo(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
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
    // Closes now and tells whether the close went well (it can report a
    // failed write on some file systems).
    int Close()
    {
        const int r = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// A name for a new file in `folder` that nobody uses yet (the caller makes
// it with O_EXCL, so a clash only means another try).
QByteArray FreshName(const QByteArray& folder)
{
    return folder + "/.PelmarQuandle.dat." + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".new";
}

} // namespace

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

FileResult ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit)
{
    bytes = QByteArray();
    // Only a regular file counts, also at the end of a symbolic link: nothing
    // there, a directory, a FIFO or a device is no file to read. Devices and
    // FIFOs are never opened (a FIFO would block the window).
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok())
        return FileResult::Failed(Fault::Open, errno);
    // Whatever has taken the name since the look above must be a file too.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    if (st.st_size > limit)
        return FileResult::Failed(Fault::TooLarge);
    QByteArray text;
    text.reserve(qsizetype(st.st_size));
    if (const int e = ReadAllOf(fd.get(), text, limit))
        return FileResult::Failed(e == EFBIG ? Fault::TooLarge : Fault::Read, e == EFBIG ? 0 : e);
    bytes = text.isNull() ? QByteArray("") : text;
    return {};
}

FileResult ReplaceFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [](Fault f, int e = 0) { return FileResult::Failed(f, e); };

    // What lies at the name now, without following a link: nothing, or a
    // regular file, which is then opened for writing (without changing it)
    // to learn that it may be written, and its mode and owner. Anything
    // else stays as it is.
    struct stat st {};
    Fd old;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return failed(Fault::Link);
        if (!S_ISREG(st.st_mode))
            return failed(Fault::NotRegular);
        old = Fd(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.ok())
            return errno == ELOOP ? failed(Fault::LinkTookPlace, ELOOP) : failed(Fault::Open, errno);
        if (::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return failed(Fault::NotRegular);
    } else if (errno != ENOENT) {
        return failed(Fault::Look, errno);
    }

    // The new content goes into a new file beside the old one and replaces
    // it only when complete: a failed or interrupted save leaves the old file
    // whole. The new file is made without a name where the system can, and
    // named just before it replaces the old one, so that a save killed
    // half-way leaves nothing behind. New files get the mode the process's
    // umask gives (0666 less the umask), as any file the game creates.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    Fd fresh(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = fresh.ok();
    QByteArray freshName;
    int createError = errno;
    if (!unnamed && (createError == EOPNOTSUPP || createError == EISDIR || createError == EINVAL)) {
        // No unnamed files here: a named one, removed again on failure.
        for (int tries = 0; tries < 100 && !fresh.ok(); ++tries) {
            freshName = FreshName(folder);
            fresh = Fd(::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            createError = errno;
            if (!fresh.ok() && createError != EEXIST)
                break;
        }
    }
    if (!fresh.ok()) {
        if (old.ok() && (createError == EACCES || createError == EPERM)) {
            // The folder takes no new file, but the file itself may be
            // written: it is written in place. This save is not atomic: a
            // save cut off half-way (a full disk, a crash) can leave a
            // broken file, whose damaged lines the next read drops.
            if (::lseek(old.get(), 0, SEEK_SET) != 0)
                return failed(Fault::Write, errno);
            if (const int e = WriteAllTo(old.get(), bytes))
                return failed(Fault::Write, e);
            if (::ftruncate(old.get(), off_t(bytes.size())) != 0 || ::fsync(old.get()) != 0)
                return failed(Fault::Write, errno);
            if (const int e = old.Close())
                return failed(Fault::Write, e);
            return {};
        }
        return failed(Fault::NoNewFile, createError);
    }
    const auto discard = [&](int e) {
        fresh.Close();
        if (!freshName.isEmpty())
            ::unlink(freshName.constData());
        return failed(Fault::Write, e);
    };
    if (const int e = WriteAllTo(fresh.get(), bytes))
        return discard(e);
    if (old.ok()) {
        // The file keeps its owner where the process may give it (as root),
        // else at least its group, and its mode.
        if (::fchown(fresh.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fresh.get(), uid_t(-1), st.st_gid) != 0) {
            // Neither is ours to give: the new file stays the process's own.
        }
        if (::fchmod(fresh.get(), st.st_mode & 07777) != 0)
            return discard(errno);
    }
    if (::fsync(fresh.get()) != 0)
        return discard(errno);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fresh.get());
        int e = EEXIST;
        for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
            freshName = FreshName(folder);
            e = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, freshName.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (e != 0) {
            freshName.clear();
            return discard(e);
        }
    }
    if (const int e = fresh.Close())
        return discard(e);
    // rename() replaces whatever has the name by then (a link itself, never
    // what it points to) and fails on a directory.
    if (::rename(freshName.constData(), name.constData()) != 0)
        return discard(errno);
    return {};
}

// --- the lock ----------------------------------------------------------------------

struct FileLock::Impl {
    QLockFile lock;
    explicit Impl(const QString& path) : lock(path) {}
};

FileLock::FileLock(const QString& path) : m(std::make_unique<Impl>(path + QStringLiteral(".lock"))) {}

FileLock::~FileLock() = default;

FileResult FileLock::Take(int waitMs, int staleMs)
{
    m->lock.setStaleLockTime(staleMs);
    if (m->lock.tryLock(waitMs))
        return {};
    if (m->lock.error() == QLockFile::LockFailedError)
        return FileResult::Failed(Fault::Busy);
    return FileResult::Failed(Fault::Open);
}

void FileLock::Release() { m->lock.unlock(); }

} // namespace platform
