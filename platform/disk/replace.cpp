// Writing the score file: a new file beside the old one that replaces it
// when complete, with the old one's mode, owner and extended attributes; or
// the old file written in place where a new one cannot take its place.
#include "platform/disk/files.h"

#include "platform/disk/fd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <dirent.h>
#include <sys/xattr.h>
#include <vector>

namespace platform {

using Fault = FileResult::Fault;
using fd::Fd;

namespace {

// Whether an error says that the file system does not offer an operation or
// cannot keep what was asked (FAT keeps no mode, owner or attribute; FUSE
// file systems leave out what they do not implement). (ENOTSUP is
// EOPNOTSUPP on Linux.)
bool Unsupported(int e) { return e == ENOSYS || e == EOPNOTSUPP || e == EPERM; }

// Puts pieces into a file through a buffer, so that many small pieces (a
// line each) cost few writes. Counts what it wrote.
class BufferedWrite {
public:
    explicit BufferedWrite(int fd) : m_fd(fd) { m_buffer.reserve(Size); }
    int Put(QByteArrayView piece)
    {
        m_written += piece.size();
        if (m_buffer.size() + piece.size() > Size) {
            if (const int e = Flush())
                return e;
            if (piece.size() >= Size)
                return fd::WriteAll(m_fd, piece);
        }
        m_buffer.insert(m_buffer.end(), piece.begin(), piece.end());
        return 0;
    }
    int Flush()
    {
        const int e = fd::WriteAll(m_fd, QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size())));
        m_buffer.clear();
        return e;
    }
    qint64 Written() const { return m_written; }

private:
    static constexpr qsizetype Size = 1 << 20;
    int m_fd;
    std::vector<char> m_buffer;
    qint64 m_written = 0;
};

// Writes all the pieces at the file's current offset. Returns errno, 0 on
// success; `size` receives how many bytes that made.
int WritePieces(int file, const Pieces& pieces, qint64* size = nullptr)
{
    BufferedWrite out(file);
    int e = pieces([&](QByteArrayView piece) { return out.Put(piece); });
    if (e == 0)
        e = out.Flush();
    if (size)
        *size = out.Written();
    return e;
}

// The beginning and end of the names of the new files that saves of `path`
// make beside it: ".<name>." and ".new", a random number between them.
std::pair<QByteArray, QByteArray> FreshAffixes(const QString& path)
{
    return {"." + QFile::encodeName(QFileInfo(path).fileName()) + ".", QByteArray(".new")};
}

// A name for a new file beside `path` that nobody uses yet (the caller makes
// it with O_EXCL, so a clash only means another try).
QByteArray FreshName(const QString& path, const QByteArray& folder)
{
    const auto [prefix, suffix] = FreshAffixes(path);
    return folder + "/" + prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + suffix;
}

// Writes the pieces over the file open in `old`, in place. Returns errno, 0
// on success: a failed flush too is a failure.
int WriteInPlace(Fd& old, const Pieces& pieces)
{
    if (::lseek(old.get(), 0, SEEK_SET) != 0)
        return errno;
    qint64 size = 0;
    if (const int e = WritePieces(old.get(), pieces, &size))
        return e;
    if (::ftruncate(old.get(), off_t(size)) != 0 || ::fsync(old.get()) != 0)
        return errno;
    return old.Close();
}

// The value of one extended attribute; false with errno set if it cannot be
// read.
bool AttributeOf(int file, const char* name, QByteArray& value)
{
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::fgetxattr(file, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = ::fgetxattr(file, name, value.data(), size_t(size));
        if (got >= 0) {
            value.resize(got);
            return true;
        }
        if (errno != ERANGE) // it grew meanwhile: ask again
            return false;
    }
    return false;
}

// Gives the file `to` every extended attribute of `from` (user attributes,
// the ACL, security labels) that it does not have already. Returns 0, or
// the errno of one that could not be read or given.
int CopyAttributes(int from, int to)
{
    QByteArray names;
    for (int tries = 0;; ++tries) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0)
            return Unsupported(errno) ? 0 : errno; // a file system without them
        names.resize(size);
        const ssize_t got = ::flistxattr(from, names.data(), size_t(size));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE || tries == 4)
            return errno;
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value, present;
        if (!AttributeOf(from, name.constData(), value)) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return errno;
        }
        if (AttributeOf(to, name.constData(), present) && present == value)
            continue; // given by the system already (a security label)
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return errno;
    }
    return 0;
}

// Gives the new file the old one's mode. Returns 0 when it has that mode
// now, else errno (EPERM when the file system cannot store it).
int CopyMode(int fresh, mode_t mode)
{
    if (::fchmod(fresh, mode) == 0)
        return 0;
    const int e = errno;
    // A file system that keeps no mode of its own (FAT) gives every file
    // the same one: then the new file has the old one's already.
    struct stat st{};
    if (Unsupported(e) && ::fstat(fresh, &st) == 0)
        return (st.st_mode & 07777) == mode ? 0 : EPERM;
    return e;
}

} // namespace

FileResult ReplaceFile(const QString& path, const Pieces& pieces)
{
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [](Fault f, int e = 0, FileKind k = FileKind::Nothing) { return FileResult::Failed(f, e, k); };

    // What lies at the name now, without following a link: nothing, or a
    // regular file, which is then opened for writing (without changing it)
    // to learn that it may be written, and its mode and owner. Anything
    // else stays as it is.
    struct stat st{};
    Fd old;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return failed(Fault::Link, 0, FileKind::Link);
        if (!S_ISREG(st.st_mode))
            return failed(Fault::NotRegular, 0, fd::KindOf(st.st_mode));
        old = Fd(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.ok())
            return errno == ELOOP ? failed(Fault::LinkTookPlace, ELOOP, FileKind::Link) : failed(Fault::Open, errno);
        if (::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return failed(Fault::NotRegular, 0, fd::KindOf(st.st_mode));
    } else if (errno != ENOENT) {
        return failed(Fault::Look, errno);
    }
    // Where a new file cannot take the old one's place, but the old one may
    // be written, it is written in place. This save is not atomic: a save
    // cut off half-way (a full disk, a crash) can leave a broken file, whose
    // damaged lines the next read drops.
    const auto inPlace = [&]() {
        const int e = WriteInPlace(old, pieces);
        return e ? failed(Fault::Write, e) : FileResult{};
    };
    // A file with more than one name is one file under all of them only as
    // long as it is written in place: a new file would take one name alone.
    if (old.ok() && st.st_nlink > 1)
        return inPlace();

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
    if (!unnamed
        && (createError == EOPNOTSUPP || createError == EISDIR || createError == EINVAL || createError == ENOSYS)) {
        // No unnamed files here: a named one, removed again on failure.
        for (int tries = 0; tries < 100 && !fresh.ok(); ++tries) {
            freshName = FreshName(path, folder);
            fresh = Fd(::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            createError = errno;
            if (!fresh.ok() && createError != EEXIST)
                break;
        }
    }
    if (!fresh.ok()) {
        freshName.clear();
        if (old.ok() && (createError == EACCES || createError == EPERM))
            return inPlace(); // the folder takes no new file
        return failed(Fault::NoNewFile, createError);
    }
    const auto drop = [&]() {
        fresh.Close();
        if (!freshName.isEmpty())
            ::unlink(freshName.constData());
    };
    const auto discard = [&](int e) {
        drop();
        return failed(Fault::Write, e);
    };
    const auto instead = [&]() {
        drop();
        return inPlace();
    };
    if (const int e = WritePieces(fresh.get(), pieces))
        return discard(e);
    if (old.ok()) {
        // The file keeps its owner where the process may give it (as root),
        // else at least its group, its mode and its extended attributes.
        if (::fchown(fresh.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fresh.get(), uid_t(-1), st.st_gid) != 0) {
            // Neither is ours to give: the new file stays the process's own.
        }
        if (const int e = CopyMode(fresh.get(), st.st_mode & 07777)) {
            if (Unsupported(e))
                return instead(); // the new file would not have the old one's mode
            return discard(e);
        }
        if (CopyAttributes(old.get(), fresh.get()) != 0)
            return instead(); // the new file would lose an attribute (an ACL that shares the file, say)
    }
    if (::fsync(fresh.get()) != 0)
        return discard(errno);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fresh.get());
        int e = EEXIST;
        for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
            freshName = FreshName(path, folder);
            e = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, freshName.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                              : errno;
        }
        if (e != 0) {
            freshName.clear();
            if (old.ok() && (e == EACCES || Unsupported(e)))
                return instead();
            return discard(e);
        }
    }
    if (const int e = fresh.Close())
        return discard(e);
    // rename() replaces whatever has the name by then (a link itself, never
    // what it points to) and fails on a directory. In a sticky folder (as
    // /tmp) another user's file may be written but not replaced; some file
    // systems cannot replace a file by renaming another over it.
    if (::rename(freshName.constData(), name.constData()) != 0) {
        const int e = errno;
        if (old.ok() && (e == EACCES || Unsupported(e)))
            return instead();
        return discard(e);
    }
    return {};
}

void RemoveLeftovers(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    const auto [prefix, suffix] = FreshAffixes(path);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size())
            continue;
        const QByteArray middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!std::all_of(middle.begin(), middle.end(),
                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

} // namespace platform
