#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using Fault = FileResult::Fault;

SyncCall g_sync = nullptr;

int Sync(int fd) { return g_sync ? g_sync(fd) : ::fsync(fd); }

FileKind KindOf(mode_t mode)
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
    int release() { return std::exchange(m_fd, -1); }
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

// Writes `bytes` over the file open in `old`, in place. Returns errno, 0 on
// success.
int WriteInPlace(Fd& old, const QByteArray& bytes)
{
    if (::lseek(old.get(), 0, SEEK_SET) != 0)
        return errno;
    if (const int e = WriteAllTo(old.get(), bytes))
        return e;
    if (::ftruncate(old.get(), off_t(bytes.size())) != 0 || Sync(old.get()) != 0)
        return errno;
    return old.Close();
}

// The value of one extended attribute; false with errno set if it cannot be
// read.
bool AttributeOf(int fd, const char* name, QByteArray& value)
{
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(size));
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
            return errno == ENOTSUP ? 0 : errno; // a file system without them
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

// The name of the program a process runs (what QLockFile records), or an
// empty text when it cannot be told.
QByteArray ProgramOf(qint64 pid)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    const QByteArray path(target, n);
    return path.mid(path.lastIndexOf('/') + 1);
}

// What a lock file says about its owner.
struct LockOwner {
    qint64 pid = 0;
    QByteArray program, host, machineId, bootId;
};

// Reads a lock file's content: the process id, program, host name, machine
// id and boot id, one a line (the last two may be missing). False when the
// text is no lock's.
bool ParseLock(const QByteArray& text, LockOwner& owner)
{
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    owner.pid = lines.value(0).toLongLong(&ok);
    if (!ok || owner.pid <= 0)
        return false;
    owner.program = lines.value(1);
    owner.host = lines.value(2);
    owner.machineId = lines.value(3);
    owner.bootId = lines.value(4);
    return true;
}

QByteArray OwnLockText()
{
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + '\n' + ProgramOf(pid) + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// Whether the owner recorded in a lock still runs on this host: true while
// it may (a process of that id that runs the same program, or one that
// cannot be checked), false once it has surely ended.
bool OwnerRuns(const LockOwner& owner)
{
    if (::kill(pid_t(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    const QByteArray program = ProgramOf(owner.pid);
    if (!program.isEmpty() && !owner.program.isEmpty()) {
        const QByteArray recorded = owner.program.mid(owner.program.lastIndexOf('/') + 1);
        if (recorded != program)
            return false; // the id has been given to another program since
    }
    return true;
}

// Whether a lock whose file holds `text` and was last changed at
// `changedMs` (since the epoch) was left behind.
bool LeftBehind(const QByteArray& text, qint64 changedMs, int staleMs)
{
    LockOwner owner;
    if (ParseLock(text, owner)) {
        bool sameHost = owner.host.isEmpty() || owner.host == QSysInfo::machineHostName().toUtf8();
        const QByteArray ourMachine = QSysInfo::machineUniqueId();
        if (!owner.machineId.isEmpty() && !ourMachine.isEmpty())
            sameHost = owner.machineId == ourMachine;
        if (sameHost) {
            if (!owner.bootId.isEmpty() && owner.bootId != QSysInfo::bootUniqueId())
                return true;          // the host has restarted since
            return !OwnerRuns(owner); // a live owner here is never taken over
        }
    }
    // The owner cannot be checked: the lock is old, or it is not.
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - changedMs;
    return staleMs > 0 && (age > staleMs || age < -staleMs);
}

constexpr qsizetype MaxLockSize = 4096; // far more than any lock holds

} // namespace

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Folder FolderOf(const QString& file)
{
    const QString given = QFileInfo(file).path();
    Folder folder;
    if (QDir::isAbsolutePath(given)) {
        folder.path = QDir::cleanPath(given);
    } else {
        // The working folder; when it has been deleted the system still
        // knows where it was.
        char cwd[PATH_MAX];
        QString base;
        if (::getcwd(cwd, sizeof cwd)) {
            base = QFile::decodeName(cwd);
        } else {
            const ssize_t n = ::readlink("/proc/self/cwd", cwd, sizeof cwd - 1);
            base = n > 0 ? QFile::decodeName(QByteArray(cwd, n)) : QString();
            base.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
        }
        folder.path = QDir::cleanPath(base + QLatin1Char('/') + given);
    }
    struct stat st {};
    const QByteArray name = QFile::encodeName(given);
    folder.gone = ::stat(name.constData(), &st) != 0 ? (errno == ENOENT || errno == ENOTDIR) : st.st_nlink == 0;
    return folder;
}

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
    const auto failed = [](Fault f, int e = 0, FileKind k = FileKind::Nothing) { return FileResult::Failed(f, e, k); };

    // What lies at the name now, without following a link: nothing, or a
    // regular file, which is then opened for writing (without changing it)
    // to learn that it may be written, and its mode and owner. Anything
    // else stays as it is.
    struct stat st {};
    Fd old;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return failed(Fault::Link, 0, FileKind::Link);
        if (!S_ISREG(st.st_mode))
            return failed(Fault::NotRegular, 0, KindOf(st.st_mode));
        old = Fd(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.ok())
            return errno == ELOOP ? failed(Fault::LinkTookPlace, ELOOP, FileKind::Link) : failed(Fault::Open, errno);
        if (::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return failed(Fault::NotRegular, 0, KindOf(st.st_mode));
    } else if (errno != ENOENT) {
        return failed(Fault::Look, errno);
    }
    // Where a new file cannot take the old one's place, but the old one may
    // be written, it is written in place. This save is not atomic: a save
    // cut off half-way (a full disk, a crash) can leave a broken file, whose
    // damaged lines the next read drops.
    const auto inPlace = [&]() {
        const int e = WriteInPlace(old, bytes);
        return e ? failed(Fault::Write, e) : FileResult{};
    };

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
            freshName = FreshName(path, folder);
            fresh = Fd(::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            createError = errno;
            if (!fresh.ok() && createError != EEXIST)
                break;
        }
    }
    if (!fresh.ok()) {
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
    if (const int e = WriteAllTo(fresh.get(), bytes))
        return discard(e);
    if (old.ok()) {
        // The file keeps its owner where the process may give it (as root),
        // else at least its group, its mode and its extended attributes.
        if (::fchown(fresh.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fresh.get(), uid_t(-1), st.st_gid) != 0) {
            // Neither is ours to give: the new file stays the process's own.
        }
        if (::fchmod(fresh.get(), st.st_mode & 07777) != 0)
            return discard(errno);
        if (CopyAttributes(old.get(), fresh.get()) != 0) {
            // The new file would lose an attribute (an ACL that shares the
            // file, say): the old file is written in place instead.
            drop();
            return inPlace();
        }
    }
    if (Sync(fresh.get()) != 0)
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
            if (old.ok() && (e == EACCES || e == EPERM)) {
                drop();
                return inPlace();
            }
            return discard(e);
        }
    }
    if (const int e = fresh.Close())
        return discard(e);
    // rename() replaces whatever has the name by then (a link itself, never
    // what it points to) and fails on a directory. In a sticky folder (as
    // /tmp) another user's file may be written but not replaced.
    if (::rename(freshName.constData(), name.constData()) != 0) {
        const int e = errno;
        if (old.ok() && (e == EACCES || e == EPERM)) {
            drop();
            return inPlace();
        }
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
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

// --- the lock ----------------------------------------------------------------------

FileLock::FileLock(const QString& path) : m_lockPath(path + QStringLiteral(".lock")) {}

FileLock::~FileLock() { Release(); }

FileResult FileLock::TryTake(int staleMs)
{
    if (Held())
        return {};
    const QByteArray name = QFile::encodeName(m_lockPath);
    // A few rounds at most: a lock left behind is removed in one round and
    // made anew in the next, unless another copy was quicker.
    for (int round = 0; round < 3; ++round) {
        // O_EXCL never opens what is there already, link or not.
        Fd made(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
        if (made.ok()) {
            // The advisory lock shows a live owner to every copy (QLockFile's
            // too) for as long as the file is open. A copy that looks at the
            // new file this very moment holds it for an instant.
            for (int tries = 0; tries < 50 && ::flock(made.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                 ++tries)
                ::usleep(1000);
            // Readable by every copy whatever the umask, so that its owner
            // can be checked.
            ::fchmod(made.get(), 0644);
            struct stat st {};
            const QByteArray text = OwnLockText();
            if (const int e = WriteAllTo(made.get(), text); e != 0 || ::fstat(made.get(), &st) != 0) {
                ::unlink(name.constData());
                return FileResult::Failed(Fault::NoNewFile, e ? e : errno);
            }
            ::fdatasync(made.get());
            m_dev = st.st_dev;
            m_ino = st.st_ino;
            m_fd = made.release();
            return {};
        }
        if (errno != EEXIST)
            return FileResult::Failed(Fault::NoNewFile, errno);

        // Something has the name. Only a regular file is ever opened: the
        // name is first held without opening what it names (O_PATH), and
        // what it holds is opened only once it is seen to be a file.
        Fd at(::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!at.ok()) {
            if (errno == ENOENT)
                continue; // released meanwhile
            return FileResult::Failed(Fault::Look, errno);
        }
        struct stat st {};
        if (::fstat(at.get(), &st) != 0)
            return FileResult::Failed(Fault::Look, errno);
        if (!S_ISREG(st.st_mode))
            return FileResult::Failed(Fault::NotALock, 0, KindOf(st.st_mode));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(at.get());
        Fd file(::open(self.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.ok() && errno == ENOENT) {
            // No /proc: opened by its name, and dropped unless it is the file
            // seen above.
            file = Fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened {};
            if (file.ok()
                && (::fstat(file.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino))
                continue; // replaced meanwhile: look again
        }
        QByteArray text;
        if (file.ok()) {
            // Held by a live owner: busy, whatever the file says.
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                return FileResult::Failed(Fault::Busy);
            text.resize(MaxLockSize + 1);
            const ssize_t n = ::pread(file.get(), text.data(), size_t(text.size()), 0);
            text.resize(n > 0 ? n : 0);
            LockOwner owner;
            if (text.size() > MaxLockSize || (!text.isEmpty() && !ParseLock(text, owner)))
                return FileResult::Failed(Fault::NotALock, 0, FileKind::File);
        }
        // An empty or unreadable file is a lock whose owner cannot be
        // checked (made a moment ago, or by another user).
        const qint64 changedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (!LeftBehind(text, changedMs, staleMs))
            return FileResult::Failed(Fault::Busy);
        // Left behind: removed, if it is still the file at the name (the
        // advisory lock held above keeps another copy from removing it too
        // and making its own in between).
        struct stat now {};
        if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino
            && ::unlink(name.constData()) != 0 && errno != ENOENT)
            return FileResult::Failed(Fault::Stuck, errno);
    }
    return FileResult::Failed(Fault::Busy);
}

void FileLock::Release()
{
    if (!Held())
        return;
    // Removed only if it is still this lock's file (a lock taken over as
    // left behind may have been replaced by another copy's).
    struct stat st {};
    const QByteArray name = QFile::encodeName(m_lockPath);
    if (::lstat(name.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        ::unlink(name.constData());
    ::close(m_fd);
    m_fd = -1;
}

void SetSyncCallForTests(SyncCall call) { g_sync = call; }

} // namespace platform
