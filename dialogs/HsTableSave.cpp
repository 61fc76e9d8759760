// Saving a score board's changes: the lock and the wait for another copy,
// the merge with what the file holds now, and the file's new content or
// its edit in place.
#include "dialogs/HsTableSave.h"

#include "platform/disk/filelock.h"
#include "platform/disk/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

namespace hs {

namespace {

using platform::FileResult;
using Fault = FileResult::Fault;

// What lies at a name, in words.
QString KindText(platform::FileKind kind)
{
    using platform::FileKind;
    switch (kind) {
    case FileKind::File: return QStringLiteral("a file that is no lock");
    case FileKind::Folder: return QStringLiteral("a folder");
    case FileKind::Link: return QStringLiteral("a symbolic link");
    case FileKind::Fifo: return QStringLiteral("a FIFO");
    case FileKind::Device: return QStringLiteral("a device");
    case FileKind::Socket: return QStringLiteral("a socket");
    default: return QStringLiteral("something that is no lock");
    }
}

// What the board says when writing the file at `path` failed.
QString WriteFailure(const QString& path, const FileResult& r)
{
    switch (r.fault) {
    case Fault::Link:
        return QStringLiteral("\"%1\" is a symbolic link; the scores are never written through one.")
            .arg(ShownPath(path));
    case Fault::LinkTookPlace:
        return QStringLiteral("\"%1\": a symbolic link has taken its place").arg(ShownPath(path));
    case Fault::NotRegular: return QStringLiteral("\"%1\" is not a regular file.").arg(ShownPath(path));
    case Fault::NoNewFile: {
        const platform::Folder folder = platform::FolderOf(path);
        return QStringLiteral("No new file can be made in \"%1\": %2")
            .arg(QDir::toNativeSeparators(folder.path),
                folder.gone ? QStringLiteral("the folder is gone (it was deleted or moved).")
                            : platform::ErrorText(r.error));
    }
    default: return QStringLiteral("\"%1\": %2").arg(ShownPath(path), platform::ErrorText(r.error));
    }
}

// Takes the lock for a save, waiting for another copy as `wait` says.
// Returns an empty text once the lock is held (or once it is clear that
// none can be had there: the save then goes on without it, and fails or not
// by itself), else why the save cannot go on.
QString TakeLock(platform::FileLock& lock, const LockWait& wait)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return wait.now ? wait.now() : std::uint32_t(clock.elapsed()); };
    std::uint32_t start = now();
    for (;;) {
        const FileResult r = lock.TryTake(StaleLockMs, now());
        switch (r.fault) {
        case Fault::None: return {};
        case Fault::NotALock:
            return QStringLiteral("\"%1\" is %2, where the lock that lets one copy of the game save at a time belongs. "
                                  "It was left as it is; the scores can be saved once it is removed.")
                .arg(ShownPath(lock.LockPath()), KindText(r.kind));
        case Fault::Busy: break;
        default: return QStringLiteral("\"%1\": %2").arg(ShownPath(lock.LockPath()), platform::ErrorText(r.error));
        }
        if (std::uint32_t(now() - start) >= std::uint32_t(LockWaitMs)) {
            QString why = QStringLiteral("Another copy of the game is still saving the scores: it holds \"%1\".")
                              .arg(ShownPath(lock.BusyPath()));
            if (!wait.tryAgain || !wait.tryAgain(why))
                return why;
            start = now();
            continue;
        }
        if (wait.pause)
            wait.pause(LockPauseMs);
        else
            QThread::msleep(LockPauseMs);
    }
}

using Lines = std::vector<QByteArrayView>;

bool BytesBefore(QByteArrayView a, QByteArrayView b)
{
    return std::string_view(a.data(), size_t(a.size())) < std::string_view(b.data(), size_t(b.size()));
}

// What a save writes: the rows of a table in its order, less the ones
// dropped, with lines put in before given rows.
struct Output {
    const ScoreTable* rows = nullptr;
    std::vector<bool> dropped; // by row; empty when none is
    Lines put;                 // in the order they are written
    std::vector<qsizetype> at; // before which row each goes (rows->Size() for the end)

    template <typename Each> int ForEach(Each each) const
    {
        const auto line = [&](QByteArrayView text) {
            const int e = each(text);
            return e != 0 ? e : each(QByteArrayView("\r\n"));
        };
        std::size_t next = 0;
        const auto putBefore = [&](qsizetype row) {
            for (; next < put.size() && at[next] <= row; ++next) {
                if (const int e = line(put[next]))
                    return e;
            }
            return 0;
        };
        for (qsizetype row = 0; row < rows->Size(); ++row) {
            if (const int e = putBefore(row))
                return e;
            if (!dropped.empty() && dropped[std::size_t(row)])
                continue;
            if (const int e = line(rows->Line(row)))
                return e;
        }
        return putBefore(rows->Size());
    }
    qint64 Size() const
    {
        qint64 size = 0;
        ForEach([&](QByteArrayView piece) {
            size += piece.size();
            return 0;
        });
        return size;
    }
};

// The rows the board shows, then the added ones.
Output ShownThenAdded(const ScoreTable& shown, const QList<QByteArray>& added)
{
    Output out;
    out.rows = &shown;
    for (const QByteArray& line : added) {
        out.put.push_back(line);
        out.at.push_back(shown.Size());
    }
    return out;
}

// The rows the file holds now, less as many of each as the board removed,
// with the board's own rows (added, or shown and not read) sorted in by
// score: each before the first row with a lower one.
Output Merged(const ScoreTable& read, const ScoreTable& shown, const ScoreTable& current,
    const QList<QByteArray>& added)
{
    // Which rows of `read` the board no longer shows: `shown` holds the
    // others, at the same addresses, in the same order.
    Lines removed, own;
    qsizetype j = 0;
    for (qsizetype i = 0; i < read.Size(); ++i) {
        if (j < shown.Size() && shown.Line(j).data() == read.Line(i).data())
            ++j;
        else
            removed.push_back(read.Line(i));
    }
    for (; j < shown.Size(); ++j)
        own.push_back(shown.Line(j));
    for (const QByteArray& line : added)
        own.push_back(line);

    Output out;
    out.rows = &current;
    // Each removed row takes one equal row of the file away.
    std::sort(removed.begin(), removed.end(), BytesBefore);
    std::vector<std::uint32_t> taken(removed.size(), 0);
    if (!removed.empty()) {
        out.dropped.assign(std::size_t(current.Size()), false);
        for (qsizetype row = 0; row < current.Size(); ++row) {
            const auto [first, last] = std::equal_range(removed.begin(), removed.end(), current.Line(row), BytesBefore);
            if (first == last)
                continue;
            std::uint32_t& n = taken[std::size_t(first - removed.begin())];
            if (n < std::uint32_t(last - first)) {
                ++n;
                out.dropped[std::size_t(row)] = true;
            }
        }
    }
    // The file's rows are ordered highest first, so the place of each own
    // row moves down as their scores go down. A score that is no number
    // goes last.
    std::vector<std::int64_t> values;
    for (const QByteArrayView line : own)
        values.push_back(ScoreValue(line));
    std::vector<std::size_t> order(own.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    qsizetype row = 0;
    for (const std::size_t k : order) {
        const std::int64_t v = values[k];
        while (row < current.Size() && (v == NoNumber || ScoreValue(current.Line(row)) >= v))
            ++row;
        out.put.push_back(own[k]);
        out.at.push_back(row);
    }
    return out;
}

// Whether `bytes` are what the output would write.
bool Holds(const QByteArray& bytes, const Output& out, qint64 size)
{
    if (size != bytes.size())
        return false;
    qsizetype at = 0;
    return out.ForEach([&](QByteArrayView piece) {
        if (std::memcmp(bytes.constData() + at, piece.data(), size_t(piece.size())) != 0)
            return 1;
        at += piece.size();
        return 0;
    }) == 0;
}

// The edit that makes a file holding `current` hold the merged rows `out`
// (Merged) in place, without writing a byte of a row it keeps: removed rows
// are spoiled (or the file cut when none is kept), own rows appended behind
// guards.
platform::InPlaceEdit EditInPlace(const ScoreTable& current, const Output& out)
{
    platform::InPlaceEdit edit;
    const QByteArray& bytes = current.Bytes();
    const auto isDropped = [&](qsizetype row) { return !out.dropped.empty() && out.dropped[std::size_t(row)]; };
    qsizetype kept = 0;
    for (qsizetype row = 0; row < current.Size(); ++row)
        kept += isDropped(row) ? 0 : 1;
    edit.cut = kept == 0 && !bytes.isEmpty();
    for (qsizetype row = 0; row < current.Size() && !edit.cut; ++row) {
        if (isDropped(row)) {
            const QByteArrayView line = current.Line(row);
            edit.bytes.push_back({qint64(line.data() - bytes.constData() + line.size() - 1), Spoiled});
        }
    }
    if (out.put.empty())
        return edit;
    // The last line may lack its ending: it gets one, so that nothing is
    // added to it.
    const bool open = !edit.cut && !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r'
        && bytes.back() != '\0';
    if (open)
        edit.tail += "\r\n";
    for (const QByteArrayView line : out.put) {
        edit.seals.push_back({edit.tail.size(), '\n'});
        edit.tail += GuardFor(line);
        edit.tail += line;
        edit.tail += "\r\n";
    }
    return edit;
}

} // namespace

QString SaveChanges(const ScoreTable& read, const ScoreTable& shown, const QString& path,
    const QList<QByteArray>& added, const LockWait& wait)
{
    // One save at a time among all copies of the game.
    platform::FileLock lock(path);
    if (QString error = TakeLock(lock, wait); !error.isEmpty())
        return error;
    // With the lock file held no other copy is saving: a new file beside the
    // table is what a save killed half-way left, a save that never was.
    if (lock.Held())
        platform::RemoveLeftovers(path);

    // The file again, compared with what the board read as it is read.
    ScoreTable current = read;
    if (QString error = LoadScores(current, path); !error.isEmpty())
        return error;
    const bool unchanged = current.Bytes().isNull() == read.Bytes().isNull()
        && (current.Bytes().constData() == read.Bytes().constData() || current.Bytes() == read.Bytes());
    const Output out = unchanged ? ShownThenAdded(shown, added) : Merged(read, shown, current, added);
    const qint64 size = out.Size();
    // Never a file the board would refuse to read.
    const auto tooLarge = [&] {
        return QStringLiteral(
            "The table would be larger than %1, the most the score board reads; \"%2\" is left as it is.")
            .arg(MaxFileText(), ShownPath(path));
    };
    if (size > MaxFileBytes)
        return tooLarge();
    // Nothing to change in a file that holds the table already (a board
    // closed unchanged): no edit is worked out for it.
    if (!current.Bytes().isNull() && Holds(current.Bytes(), out, size))
        return {};

    // Where the file is written in place: the same rows, as an edit.
    const Output merged = unchanged ? Merged(read, shown, current, added) : Output();
    const platform::InPlaceEdit inPlace = EditInPlace(current, unchanged ? merged : out);
    const qint64 sizeInPlace = (inPlace.cut ? 0 : current.Bytes().size()) + inPlace.tail.size();
    if (sizeInPlace > MaxFileBytes)
        return tooLarge();
    const FileResult r = platform::ReplaceFile(
        path, [&](const platform::PutPiece& put) { return out.ForEach(put); }, inPlace);
    return r.Ok() ? QString() : WriteFailure(path, r);
}

} // namespace hs
