#pragma once
// The local high-score table: the rows of the file "PelmarQuandle.dat", and
// reading them. No widgets here: the score board window (dialogs/Hs.h) shows
// a table, and the fuzzer (tests/fuzz/) takes this part alone. A line of the
// file is dialogs/HsTableLine.h; saving a board's changes,
// dialogs/HsTableSave.h.
//
// A table is held as the file's bytes and, for each row, where its line lies
// in them: a million rows take the file's size and 8 bytes a row.
#include "dialogs/HsTableLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>

// The file's name, opened as it stands: it lives in the working directory.
inline const QString ScoreFileName = QStringLiteral("PelmarQuandle.dat");

// The largest file the board reads or writes, in bytes: a larger one is
// refused with a message and left as it is, and a save that would make one
// fails. Play makes some 30 bytes a game: this is some nine million games.
inline constexpr qint64 MaxFileBytes = qint64(256) << 20;

namespace hs {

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
    // `most` characters (CharacterCount; only a hand-made line holds such a
    // name) cut there and ended with "..." (U+2026), decoding no more of it
    // than that takes;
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

// A file's full path, as the player is shown it.
QString ShownPath(const QString& path);
// The largest file the board takes, in words.
QString MaxFileText();

} // namespace hs
