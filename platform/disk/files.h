#pragma once
// The disk under the score file: reading a regular file, and replacing a
// file so that a failure at any moment leaves the old one whole (or, where
// that cannot be had, writing it in place). The lock that lets one copy of
// the game save at a time is in platform/disk/filelock.h. What the file holds
// and what the player is told are the score board's business
// (dialogs/HsTable.cpp); this layer only says what failed, what lies at a
// name, and the system's error number.
//
// files.cpp reads, replace.cpp writes, filelock.cpp locks; fd.h holds what
// they share.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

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
// When the file holds exactly `known` (a content read before), `bytes` is
// `known` itself, shared: the file is compared as it is read, and no memory
// is taken for a second copy.
FileResult ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit = std::numeric_limits<qint64>::max(),
    const QByteArray& known = {});

// Lets every block of a megabyte or more that the process frees go back to
// the system at once. A table of a million rows is held in blocks of tens of
// megabytes: glibc's allocator would keep such blocks after the first long
// table was freed, and a board opened again would then hold twice its
// memory. Smaller blocks are kept for reuse as before. The setting is the
// allocator's, for the rest of the process's life; setting it again changes
// nothing.
void ReturnLargeBlocks();

// The content of a write, piece by piece: `write` calls `put` with each
// piece in order, stops at the first errno `put` returns and returns it (0
// when all went). A save may run it more than once.
using PutPiece = std::function<int(QByteArrayView piece)>;
using Pieces = std::function<int(const PutPiece& put)>;

// A change made to a file in place, in steps of which a kill at any moment
// leaves every step whole or not begun: each is a write of one byte, the
// file cut to nothing, or bytes appended at its end. In this order:
struct InPlaceEdit {
    struct Byte {
        qint64 at; // offset in the file (`bytes`), or in `tail` (`seals`)
        char value;
    };
    bool cut = false;        // the file is cut to nothing first
    std::vector<Byte> bytes; // then these bytes are overwritten, one at a time;
    QByteArray tail;         // this is appended at the file's end and flushed to disk;
    std::vector<Byte> seals; // then these bytes of the tail are overwritten, one at a time
    bool IsEmpty() const { return !cut && bytes.empty() && tail.isEmpty(); }
};

// Makes the pieces the whole content of the file at `path`. Never writes
// through a symbolic link, nor into or over anything that is not a regular
// file.
//
// The new content goes to a new file beside the old one that then replaces
// it, so the old file stays whole until the new one is complete; the new
// file is made without a name where the system can (and /proc names it
// again), so that a save killed half-way leaves nothing behind (else it is
// named ".<name>.<random>.new", see RemoveLeftovers). It gets the old file's
// mode, its extended attributes (its ACL among them) and, where the process
// may give it, its owner.
//
// The old file gets `inPlace` instead, where it may be written and
// - it has more than one name (hard links), which all keep showing it;
// - the folder takes no new file (EACCES, EPERM), or refuses the replacement
//   (a sticky folder and another user's file), or the file system has no
//   replacing rename (ENOSYS, EOPNOTSUPP, EPERM);
// - the new file cannot carry one of the old one's attributes (an ACL, a
//   mode the file system cannot set).
// Any other error fails the save and leaves the old file as it was. What a
// file system does not keep at all (FAT keeps no owner, mode or attributes)
// is not missed.
FileResult ReplaceFile(const QString& path, const Pieces& pieces, const InPlaceEdit& inPlace);

// Removes the new files that saves of `path` left when they were killed
// before they completed (".<name>.<random>.new" beside it; regular files
// only, never through a link). Call only while holding the FileLock's lock
// file: no other copy is saving then.
void RemoveLeftovers(const QString& path);

} // namespace platform
