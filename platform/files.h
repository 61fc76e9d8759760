#pragma once
// The disk under the score file: reading a regular file, replacing a file so
// that a failure at any moment leaves the old one whole, and the lock that
// lets one copy of the game save at a time. What the file holds and what the
// player is told are the score board's business (dialogs/Hs.cpp); this layer
// only says what failed and the system's error number.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>

namespace platform {

// What a file operation ran into.
struct FileResult {
    enum class Fault : std::uint8_t {
        None,          // it went through
        Look,          // the name could not be looked up
        Open,          // the file could not be opened
        Read,          // reading it failed
        Link,          // a symbolic link lies at the name
        LinkTookPlace, // a symbolic link took the name while it was opened
        NotRegular,    // something other than a regular file lies at the name
        NoNewFile,     // the folder takes no new file
        Write,         // writing, syncing or putting the new file in place failed
        Busy,          // another copy of the game holds the lock
        TooLarge,      // the file is larger than the reader takes
    };
    Fault fault = Fault::None;
    int error = 0; // the system's error number, 0 where there is none

    bool Ok() const { return fault == Fault::None; }
    static FileResult Failed(Fault f, int e = 0) { return {f, e}; }
};

// The system's text for an error number.
QString ErrorText(int error);

// The whole content of the regular file at `path` (a symbolic link to one is
// followed), read without blocking: a FIFO or a device is never opened.
// `bytes` is null when no regular file lies there (nothing, a folder, a FIFO,
// a device), which is no failure; else it holds the content (empty, not null,
// for an empty file). A file larger than `limit` bytes is not read
// (TooLarge); memory is taken for its size once, not grown as it is read.
FileResult ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit = std::numeric_limits<qint64>::max());

// Makes `bytes` the whole content of the file at `path`. Never writes through
// a symbolic link, nor into or over anything that is not a regular file. The
// new content goes to a file beside the old one that then replaces it, so the
// old file stays whole until the new one is complete; the new file is made
// without a name where the system can, so that a save killed half-way leaves
// nothing behind. The file keeps its mode and, where the process may, its
// owner. Only where the folder takes no new file but the file itself may be
// written is it written in place (not atomic). On failure the old file is as
// it was.
FileResult ReplaceFile(const QString& path, const QByteArray& bytes);

// The lock that lets one copy of the game at a time save the file at `path`:
// a file `path` + ".lock" beside it, held from Take to Release (or the end of
// the object).
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock, waiting up to `waitMs` for another copy to release it;
    // a lock left by a copy that died is taken over, as is one whose owner
    // cannot be checked once it is older than `staleMs`. Busy when another
    // copy still holds it; any other fault means the lock could not be made
    // at all (a read-only folder, say).
    FileResult Take(int waitMs, int staleMs);
    void Release();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace platform
