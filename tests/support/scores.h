#pragma once
// The score table as tests look at it: rows of three texts, and the table's
// operations on them, each through the game's own (dialogs/HsTable.h).
// Header only: the fuzzer (tests/fuzz/), which links no widgets, uses it too.
#include "dialogs/HsTableSave.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One row: three texts, as the board shows them (the name whole).
struct TScoreRow {
    QString Score; // decimal, no leading zeros ("0" for zero)
    QString Name;
    QString Rank; // 1st, 2nd, ...
    bool operator==(const TScoreRow&) const = default;
};
using TScoreRows = QList<TScoreRow>;

inline TScoreRows RowsOf(const hs::ScoreTable& table)
{
    TScoreRows rows;
    rows.reserve(table.Size());
    for (qsizetype i = 0; i < table.Size(); ++i)
        rows.append({table.Score(i), table.Name(i), table.Rank(i)});
    return rows;
}

// Reads the file's rows into `rows`; returns what LoadScores says.
inline QString LoadRows(TScoreRows& rows, const QString& path)
{
    hs::ScoreTable table;
    QString error = hs::LoadScores(table, path);
    rows = RowsOf(table);
    return error;
}

// The lines the game writes for these rows (their ranks play no part).
inline QList<QByteArray> LinesOf(const TScoreRows& rows)
{
    QList<QByteArray> lines;
    for (const TScoreRow& row : rows)
        lines.append(hs::ScoreLine(row.Score, row.Name));
    return lines;
}

// The content of a file that holds these rows in this order.
inline QByteArray Bytes(const TScoreRows& rows)
{
    QByteArray text;
    for (const QByteArray& line : LinesOf(rows))
        text += line + "\r\n";
    return text;
}

// A table with all its rows removed, as a reset leaves it.
inline hs::ScoreTable Emptied(hs::ScoreTable table)
{
    table.RemoveRows(0, table.Size());
    return table;
}

// Makes the file hold these rows in this order, as a board does that reads
// the file, is reset and gets the rows added: through the game's own save,
// under the lock.
inline QString SaveRows(const TScoreRows& rows, const QString& path, const hs::LockWait& wait = {})
{
    hs::ScoreTable read;
    if (QString error = hs::LoadScores(read, path); !error.isEmpty())
        return error;
    return hs::SaveChanges(read, Emptied(read), path, LinesOf(rows), wait);
}

// What entering a finished game did: each text empty where that step went
// through.
struct AddResult {
    QString saveError; // why the new row could not be saved
    QString readError; // why the file could not be read back (the table is then empty)
    QString Error() const { return saveError.isEmpty() ? readError : saveError; }
};

// Enters a finished game as the score board does (Tscores::AddScore): saves
// its row with the table as read, then reads the file back into `table`.
inline AddResult AddRow(hs::ScoreTable& table, const QString& path, const QString& name, int score,
    const hs::LockWait& wait = {})
{
    AddResult result;
    result.saveError = hs::SaveChanges(table, table, path, {hs::ScoreLine(QString::number(score), name)}, wait);
    table = hs::ScoreTable();
    result.readError = hs::LoadScores(table, path);
    return result;
}
