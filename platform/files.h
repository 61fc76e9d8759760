#pragma once
// The disk under the score file: reading a regular file, replacing a file so
// that a failure at any moment leaves the old one whole, and the lock that
// lets one copy of the game save at a time. What the file holds and what the
// player is told are the score board's business (dialogs/HsTable.cpp); this layer
// only says what failed, what lies at a name, and the system's error number.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>

namespace platform {

// What lies at a name, as seen without following a link.
enum class FileKind : std::uint8_t { Nothing, File, Folder, Link, Fifo, Device, Socket, Other };

// What a file operation ran into.
struct FileResult {
    enum class Fault : std::uint8_t {
        None,          // it went through
        Look,          // the name could not be looked up
        Open,          // the file could not be opened
        Read,          // reading it failed
        Link,          // a symbolic link lies at the name
        LinkTookPlace, // a symbolic link took the name while it was opened
        NotRegular,    // something other than a regular file lies at the name (`kind`)
        NoNewFile,     // the folder takes no new file
        Write,         // writing, syncing or putting the new file in place failed
        Busy,          // another copy of the game holds the lock
        NotALock,      // something that is no lock lies at the lock's name (`kind`)
        Stuck,         // a lock left behind cannot be removed
        TooLarge,      // the file is larger than the reader takes
    };
    Fault fault = Fault::None;
    int error = 0;                     // the system's error number, 0 where there is none
    FileKind kind = FileKind::Nothing; // what lies at the name, where that is the fault

    bool Ok() const { return fault == Fault::None; }
    static FileResult Failed(Fault f, int e = 0, FileKind k = FileKind::Nothing) { return {f, e, k}; }
};

// The system's text for an error number.
QString ErrorText(int error);

// The folder a file lies in, by its full path (also when it is the working
// folder and has been deleted), and whether it is gone.
struct Folder {
    QString path;
    bool gone = false;
};
Folder FolderOf(const QString& file);

// The whole content of the regular file at `path` (a symbolic link to one is
// followed), read without blocking: a FIFO or a device is never opened.
// `bytes` is null when no regular file lies there (nothing, a folder, a FIFO,
// a device), which is no failure; else it holds the content (empty, not null,
// for an empty file). A file larger than `limit` bytes is not read
// (TooLarge); memory is taken for its size once, not grown as it is read.
FileResult ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit = std::numeric_limits<qint64>::max());

// Makes `bytes` the whole content of the file at `path`. Never writes through
// a symbolic link, nor into or over anything that is not a regular file.
//
// The new content goes to a new file beside the old one that then replaces
// it, so the old file stays whole until the new one is complete; the new
// file is made without a name where the system can, so that a save killed
// half-way leaves nothing behind (else it is named ".<name>.<random>.new",
// see RemoveLeftovers). It gets the old file's mode, its extended attributes
// (its ACL among them) and, where the process may give it, its owner.
//
// Where the folder takes no new file, or refuses the replacement (a sticky
// folder and another user's file), or the new file cannot carry one of the
// old one's attributes, but the file itself may be written, it is written in
// place instead (not atomic). On failure the old file is as it was.
FileResult ReplaceFile(const QString& path, const QByteArray& bytes);

// Removes the new files that saves of `path` left when they were killed
// before they completed (".<name>.<random>.new" beside it; regular files
// only, never through a link). Call only while holding the FileLock: no
// other copy is saving then.
void RemoveLeftovers(const QString& path);

// The lock that lets one copy of the game at a time save the file at `path`:
// a file `path` + ".lock" beside it, held from TryTake to Release (or the end
// of the object). It is compatible with copies that use QLockFile: the same
// content (process id, program name, host name, machine and boot ids, one a
// line) and the same advisory lock (flock) on it while held.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString LockPath() const { return m_lockPath; }

    // One try; never waits, blocks or follows a link. Takes the lock when
    // nothing lies at its name, or a lock that was left behind: one whose
    // owner on this host has ended (or whose host has restarted since), or
    // one whose owner cannot be checked (another host, unreadable content)
    // once it is older than `staleMs`. A live owner on this host is never
    // taken over. Busy while another copy holds the lock; NotALock when
    // anything but a regular file lies at the name (it is left as it is);
    // Stuck when a lock left behind may not be removed (another user's, in a
    // sticky folder); NoNewFile when the folder takes no lock file.
    FileResult TryTake(int staleMs);
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    QString m_lockPath;
    int m_fd = -1;
    std::uint64_t m_dev = 0, m_ino = 0; // the lock file this object made
};

// For tests only: the call that flushes a new file to disk, so that a test
// can make it fail. Null puts the system's fsync back.
using SyncCall = int (*)(int fd);
void SetSyncCallForTests(SyncCall call);

} // namespace platform
