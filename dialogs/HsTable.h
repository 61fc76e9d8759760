#pragma once
// The local high-score table: the file "PelmarQuandle.dat" and the rows it
// is read into. No widgets here: the score board window (dialogs/Hs.h) shows
// a table, and the fuzzer (tests/fuzz/) takes this part alone.
//
// The file is 8-bit text, one line per row in display order, each ending
// CR LF: the score padded on the left with "0" to 16 characters, the name,
// and a two-character check code of everything before it. Lines whose check
// code does not match are dropped when the file is read. Names typed in the
// game are written in UTF-8; a name that is not valid UTF-8 (an older copy
// of the game wrote the system's 8-bit code page) is shown as Windows-1252.
// A row is written back as it was read, byte for byte, whatever it holds.
//
// Reading never costs a row for what stands between the lines: CR, LF and
// NUL each end a line (CR LF is one ending), and a UTF-8 byte-order mark at
// the start of a line (of the file, or after any line ending) is not part of
// the line. So a byte-order mark an editor put in front, NUL bytes a crash
// left behind, and garbage or invalid UTF-8 on lines of their own cost no
// row: every line that passes its check is kept, whatever surrounds it. A
// line with anything added to it fails its check, as any changed line does.
//
// A table is held as the file's bytes and, for each row, where its line lies
// in them: a million rows take the file's size and 8 bytes a row.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// The file's name, opened as it stands: it lives in the working directory.
inline const QString ScoreFileName = QStringLiteral("PelmarQuandle.dat");

// The largest file the board reads or writes, in bytes: a larger one is
// refused with a message and left as it is, and a save that would make one
// fails. Play makes some 30 bytes a game: this is some nine million games.
inline constexpr qint64 MaxFileBytes = qint64(256) << 20;

// Two characters from the check table, worked out from the bytes of `text`.
QByteArray CheckCode(QByteArrayView text);

// n as an English ordinal: 1st, 2nd, 3rd, 4th, 11th, 12th, 21st, ...
QString OrdinalText(std::int32_t n);

// A name as the board can show it: every control character (C0, DEL, C1;
// line breaks, tabs and NUL among them) and the line and paragraph
// separators removed.
QString CleanName(const QString& name);

namespace hs {

// The line that stores a score and a typed name (CleanName, in UTF-8),
// without its line ending.
QByteArray ScoreLine(const QString& score, const QString& name);

// Calls `take` with each line of `text`: CR, LF, CR LF or NUL end a line, a
// last line without an ending is still a line, and byte-order marks at the
// start of a line are not part of it. The lines are views into `text`.
template <typename Take> void ForEachLine(QByteArrayView text, Take take)
{
    constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        QByteArrayView line(p, stop - p);
        while (!line.isEmpty() && line.front() == ByteOrderMark.front() && line.startsWith(ByteOrderMark))
            line = line.sliced(ByteOrderMark.size());
        take(line);
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

// The rows of a file, in display order: ordered by score, highest first
// (equal scores keep their file order; score texts that are no number, which
// only a hand-made line can hold, come after all numbers, in their file
// order), and ranked 1st, 2nd, ... in that order. A copy shares the bytes
// and the rows with the table it was copied from.
class ScoreTable {
public:
    ScoreTable() = default;
    // The table of a file's content: of its lines (ForEachLine), those
    // shorter than three bytes and those that fail the check are dropped.
    // Null bytes: there is no file.
    explicit ScoreTable(const QByteArray& bytes);

    qsizetype Size() const { return m_rows.size(); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    // The content the table was read from.
    const QByteArray& Bytes() const { return m_bytes; }

    // A row's line as the file holds it, without its ending: a view into
    // Bytes(), so rows of tables that share their bytes lie at one address.
    QByteArrayView Line(qsizetype row) const;
    // Its three texts as the board shows them: the score without its
    // leading zeros; the name, read as UTF-8 or else as Windows-1252,
    // without control characters (CleanName), and when it is longer than
    // `most` characters (only a hand-made line holds such a name) cut there
    // and ended with "..." (U+2026), decoding no more of it than that takes;
    // the rank.
    QString Score(qsizetype row) const;
    QString Name(qsizetype row, qsizetype most = -1) const;
    QString Rank(qsizetype row) const { return OrdinalText(std::int32_t(row + 1)); }

    // Drops rows from the table; the bytes stay.
    void RemoveRows(qsizetype first, qsizetype count);
    // No row has been dropped: the table holds every row of its bytes.
    bool IsWhole() const { return m_whole; }

private:
    struct Row {
        std::uint32_t offset, length; // where the line lies in m_bytes
    };
    QByteArray m_bytes;
    QList<Row> m_rows;
    bool m_whole = true;
};

// Reads the file at `path` into `table`. Only a regular file is read (a
// symbolic link to one too): nothing there, a directory, a FIFO or a device
// gives an empty table. Returns an empty text, or, when the file exists but
// cannot be read or is larger than MaxFileBytes, the error's text (the
// table is then empty). A file that holds what `table` was read from
// leaves it as it is, and is compared rather than read into memory again.
QString LoadScores(ScoreTable& table, const QString& path);

// How a save waits while another copy of the game holds the lock. Left
// empty, a save reads the system's clock and sleeps between tries.
struct LockWait {
    std::function<std::uint32_t()> now;               // milliseconds, wrapping at 2^32
    std::function<void(int ms)> pause;                // lets about that much time pass
    std::function<bool(const QString& why)> tryAgain; // asked when a wait runs out
};

// How long a save waits for another copy before it asks whether to try again
// (or gives up), and how long it pauses between tries.
constexpr int LockWaitMs = 10000;
constexpr int LockPauseMs = 40;
// After how long a lock whose owner cannot be checked counts as left behind,
// on the clock of the save that waits for it.
constexpr int StaleLockMs = 5000;

// Saves a board's changes: `read` is the table as the board read it,
// `shown` the rows it shows (those of `read` less the ones it removed: a
// reset removes them all), and `added` lines to add (ScoreLine). Under the
// lock (platform::FileLock: a lock left behind is taken over; something
// that is no lock at its name is reported and left alone) it removes what
// saves killed half-way left beside the file and reads the file again.
// When it still holds what the board read, the file gets the shown rows
// and then the added ones; else (another copy saved meanwhile) it keeps the
// rows it holds now, less as many of each row as the board removed, with
// the added ones sorted in by score. Rows go to the file as their lines
// were read. A file that holds the result already is left alone. While
// another copy holds the lock it tries again every LockPauseMs for
// LockWaitMs, then asks `wait.tryAgain` (without one it gives up). Returns
// an empty text, or why nothing was written.
QString SaveChanges(const ScoreTable& read, const ScoreTable& shown, const QString& path,
    const QList<QByteArray>& added = {}, const LockWait& wait = {});

} // namespace hs
