// The lock that lets one copy of the game at a time save the score file:
// the lock file beside it, and the advisory lock on the file itself.
#include "platform/disk/filelock.h"

#include "platform/disk/fd.h"

#include <QFile>
#include <QSysInfo>
#include <climits>
#include <csignal>
#include <sys/file.h>

namespace platform {

using Fault = FileResult::Fault;
using fd::Fd;

namespace {

constexpr qsizetype MaxLockSize = 4096; // far more than any lock holds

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
// id and boot id, one a line (the last four may be missing). False when the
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

// What the content of a lock says, where its advisory lock cannot tell.
enum class Owner : std::uint8_t { Ended, Runs, Unknown };

Owner OwnerOf(const QByteArray& text)
{
    LockOwner owner;
    if (!ParseLock(text, owner))
        return Owner::Unknown;
    bool sameHost = owner.host.isEmpty() || owner.host == QSysInfo::machineHostName().toUtf8();
    const QByteArray ourMachine = QSysInfo::machineUniqueId();
    if (!owner.machineId.isEmpty() && !ourMachine.isEmpty())
        sameHost = owner.machineId == ourMachine;
    if (!sameHost)
        return Owner::Unknown;
    if (!owner.bootId.isEmpty() && owner.bootId != QSysInfo::bootUniqueId())
        return Owner::Ended; // the host has restarted since
    return OwnerRuns(owner) ? Owner::Runs : Owner::Ended;
}

} // namespace

FileLock::FileLock(const QString& path) : m_path(path), m_lockPath(path + QStringLiteral(".lock")) {}

FileLock::~FileLock() { Release(); }

FileResult FileLock::TryTake(int staleMs, std::uint32_t nowMs)
{
    if (Held() || m_fileFd >= 0)
        return {};
    m_busy.clear();
    FileResult r = TakeLockFile(staleMs, nowMs);
    if (r.fault == Fault::NoNewFile)
        r = {}; // the folder takes no lock file: the file's own lock alone
    if (r.Ok())
        r = TakeFileItself();
    if (!r.Ok())
        Release();
    return r;
}

FileResult FileLock::TakeLockFile(int staleMs, std::uint32_t nowMs)
{
    const QByteArray name = QFile::encodeName(m_lockPath);
    const auto busy = [this] {
        m_busy = m_lockPath;
        return FileResult::Failed(Fault::Busy);
    };
    // A few rounds at most: a lock left behind is removed in one round and
    // made anew in the next, unless another copy was quicker.
    for (int round = 0; round < 3; ++round) {
        // O_EXCL never opens what is there already, link or not.
        Fd made(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
        if (made.ok()) {
            struct stat st{};
            if (::fstat(made.get(), &st) != 0) {
                const int e = errno;
                ::unlink(name.constData());
                return FileResult::Failed(Fault::NoNewFile, e);
            }
            // The advisory lock is taken before anything is written, and
            // shows a live owner to every copy (QLockFile's too) for as long
            // as the file is open. A copy that looks at the new file this
            // very moment holds it for an instant; where the file system has
            // no advisory locks the content alone tells.
            int locked = -1;
            for (int tries = 0; tries < 1000; ++tries) {
                locked = ::flock(made.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
                if (locked != EWOULDBLOCK)
                    break;
                ::usleep(1000);
            }
            if (locked == EWOULDBLOCK) {
                struct stat now{};
                if (::lstat(name.constData(), &now) == 0 && fd::SameFile(now, st))
                    ::unlink(name.constData());
                return busy();
            }
            // Readable by every copy whatever the umask, so that its owner
            // can be checked.
            ::fchmod(made.get(), 0644);
            if (const int e = fd::WriteAll(made.get(), OwnLockText())) {
                ::unlink(name.constData());
                return FileResult::Failed(Fault::NoNewFile, e);
            }
            ::fdatasync(made.get());
            m_dev = st.st_dev;
            m_ino = st.st_ino;
            m_fd = made.release();
            return {};
        }
        if (errno != EEXIST)
            return FileResult::Failed(Fault::NoNewFile, errno);

        // Something has the name. Only a regular file is ever opened.
        const fd::Regular at = fd::OpenRegular(name);
        if (!at.there) {
            if (at.error == 0)
                continue; // released meanwhile
            return FileResult::Failed(Fault::Look, at.error);
        }
        if (!S_ISREG(at.st.st_mode))
            return FileResult::Failed(Fault::NotALock, 0, fd::KindOf(at.st.st_mode));
        if (at.error == EAGAIN)
            continue; // replaced meanwhile: look again
        QByteArray text;
        bool lockFree = false; // no copy holds its advisory lock: this look holds it now
        if (at.opened.ok()) {
            if (::flock(at.opened.get(), LOCK_EX | LOCK_NB) == 0)
                lockFree = true;
            else if (errno == EWOULDBLOCK)
                return busy(); // held by a live owner, whatever the file says
            bool tooLong = false;
            text = fd::ReadStart(at.opened.get(), MaxLockSize, tooLong);
            LockOwner owner;
            if (tooLong || (!text.isEmpty() && !ParseLock(text, owner)))
                return FileResult::Failed(Fault::NotALock, 0, FileKind::File);
        }
        // Whether it was left behind. Every copy holds the advisory lock of
        // its lock file, and takes it before it writes its content: a lock
        // with content whose advisory lock is free has no owner. An empty
        // one may be a moment old, or left by a copy that died at once; one
        // that cannot be opened (another user's) or on a file system without
        // advisory locks is judged by what it says.
        bool left = false;
        const Owner owner = lockFree && !text.isEmpty() ? Owner::Ended : lockFree ? Owner::Unknown : OwnerOf(text);
        if (owner == Owner::Runs)
            return busy(); // a live owner here is never taken over
        if (owner == Owner::Ended) {
            left = true;
        } else {
            // The owner cannot be checked: the lock is left behind once it
            // has stood unchanged for the stale time.
            const std::int64_t changedNs = std::int64_t(at.st.st_mtim.tv_sec) * 1000000000 + at.st.st_mtim.tv_nsec;
            const bool same = m_seen.any && m_seen.dev == at.st.st_dev && m_seen.ino == at.st.st_ino
                && m_seen.size == at.st.st_size && m_seen.changedNs == changedNs && m_seen.text == text;
            if (!same)
                m_seen = {true, at.st.st_dev, at.st.st_ino, at.st.st_size, changedNs, text, nowMs};
            left = staleMs > 0 && std::uint32_t(nowMs - m_seen.since) >= std::uint32_t(staleMs);
        }
        if (!left)
            return busy();
        // Left behind: removed, if it is still the file at the name (the
        // advisory lock held above keeps another copy from removing it too
        // and making its own in between).
        struct stat now{};
        if (::lstat(name.constData(), &now) == 0 && fd::SameFile(now, at.st) && ::unlink(name.constData()) != 0
            && errno != ENOENT)
            return FileResult::Failed(Fault::Stuck, errno);
        m_seen = {};
    }
    return busy();
}

FileResult FileLock::TakeFileItself()
{
    const QByteArray name = QFile::encodeName(m_path);
    for (int round = 0; round < 3; ++round) {
        fd::Regular file = fd::OpenRegular(name);
        // No file yet, something that is no file (the save refuses it), or
        // a file this process may not read (nor save): nothing to lock.
        if (!file.opened.ok()) {
            if (file.error == EAGAIN)
                continue;
            return {};
        }
        if (::flock(file.opened.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                return {}; // no advisory locks on this file system
            m_busy = m_path;
            return FileResult::Failed(Fault::Busy);
        }
        // Still the file at the name? A save that replaced it since has
        // left this lock on a file that no longer is the table.
        struct stat now{};
        if (::lstat(name.constData(), &now) == 0 && fd::SameFile(now, file.st)) {
            m_fileFd = file.opened.release();
            return {};
        }
    }
    m_busy = m_path;
    return FileResult::Failed(Fault::Busy);
}

void FileLock::Release()
{
    if (m_fileFd >= 0) {
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    if (!Held())
        return;
    // Removed only if it is still this lock's file (a lock taken over as
    // left behind may have been replaced by another copy's).
    struct stat st{};
    const QByteArray name = QFile::encodeName(m_lockPath);
    if (::lstat(name.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        ::unlink(name.constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
