#pragma once
// The lock that lets one copy of the game at a time save the score file.
#include "platform/disk/files.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform {

// The lock of the file at `path`, held from TryTake to Release (or the end
// of the object). It has two parts:
// - the lock file `path` + ".lock" beside it, as copies of the game have
//   always made it: compatible with QLockFile (the same content: process
//   id, program name, host name, machine and boot ids, one a line; and the
//   same advisory lock, flock, held on it while the lock is held);
// - an advisory lock (flock) on the file itself, so that copies exclude
//   each other also where the folder takes no lock file (a folder the
//   player may not write to, holding a board the player may write).
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString LockPath() const { return m_lockPath; }

    // One try; never waits, blocks or follows a link. Takes the lock file
    // when nothing lies at its name, or a lock that was left behind, and
    // then the file's own advisory lock.
    //
    // A lock file is left behind when no copy holds its advisory lock (every
    // copy holds it for as long as it holds the lock), whatever its content
    // says. Where its advisory lock cannot be taken or told (a lock file
    // another user may not open, a file system without flock), a lock whose
    // owner on this host has ended (or whose host has restarted since) is
    // left behind; one whose owner cannot be checked (no content yet,
    // another host) once it has stood unchanged for `staleMs` on the
    // caller's clock, whose time now is `nowMs` (milliseconds, wrapping at
    // 2^32; the same object remembers since when it has seen that lock).
    //
    // Busy while another copy holds either part (BusyPath() names the file
    // it holds); NotALock when anything but a lock lies at the lock's name
    // (it is left as it is). A lock left behind that may not be removed
    // (another user's, in a sticky folder) is held as it is, by its advisory
    // lock, and left in place. Where the folder takes no lock file, or such
    // a lock cannot even be opened, the file's own advisory lock is taken
    // alone (Held() stays false), and where neither can be had the try
    // succeeds without a lock.
    FileResult TryTake(int staleMs, std::uint32_t nowMs);
    // The lock file is held.
    bool Held() const { return m_fd >= 0; }
    // After Busy: the file whose advisory lock another copy holds.
    QString BusyPath() const { return m_busy; }
    void Release();

private:
    FileResult TakeLockFile(int staleMs, std::uint32_t nowMs);
    FileResult TakeFileItself();

    QString m_path, m_lockPath, m_busy;
    int m_fd = -1;                      // the lock file, while held
    std::uint64_t m_dev = 0, m_ino = 0; // the lock file this object made (0: one it may not remove)
    int m_fileFd = -1;                  // the file itself, while its advisory lock is held
    // A lock whose owner cannot be checked, as last seen, and since when.
    struct Seen {
        bool any = false;
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = 0, changedNs = 0;
        QByteArray text;
        std::uint32_t since = 0;
    } m_seen;
};

} // namespace platform
