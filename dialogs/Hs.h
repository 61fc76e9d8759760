#pragma once
// The local high-score table: the file "PelmarQuandle.dat", the rows it is
// read into, and the score board window Tscores that shows them.
//
// The file is 8-bit text (UTF-8), one line per row in display order, each
// ending CR LF: the score padded on the left with "0" to 16 characters, the
// name, and a two-character check code of everything before it. Lines whose
// check code does not match are dropped when the file is read.
//
// Reading never costs a row for what stands between the lines: CR, LF and
// NUL each end a line (CR LF is one ending), and a UTF-8 byte-order mark at
// the start of a line (of the file, or after any line ending) is not part of
// the line. So a byte-order mark an editor put in front, NUL bytes a crash
// left behind, and garbage or invalid UTF-8 on lines of their own cost no
// row: every line that passes its check is kept, whatever surrounds it. A
// line with anything added to it fails its check, as any changed line does.
//
// The file operations work on a plain list of rows and a path, so they need
// no window; the window keeps its rows in its list view and calls them.
#include "dialogs/Dialog.h"
#include "platform/ticks.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QFrame;
class QPushButton;
class QTreeWidget;

// One row of the table: three texts.
struct TScoreRow {
    QString Score; // decimal, no leading zeros ("0" for zero)
    QString Name;  // verbatim
    QString Rank;  // 1st, 2nd, ...; empty in a row just appended
    bool operator==(const TScoreRow&) const = default;
};
using TScoreRows = QList<TScoreRow>;

// The file's name, opened as it stands: it lives in the working directory.
inline const QString ScoreFileName = QStringLiteral("PelmarQuandle.dat");

// The largest file the board reads or writes, in bytes: a larger one is
// refused with a message and left as it is, and a save that would make one
// fails. Up to this size (some 8 000 rows as the game writes them) opening
// the board, entering a score and closing it take well under half a second,
// whatever the file holds (bench/bench_scores).
inline constexpr qint64 MaxFileBytes = 256 * 1024;

// Two characters from the check table, worked out from the bytes of `text`.
QByteArray CheckCode(const QByteArray& text);

// n as an English ordinal: 1st, 2nd, 3rd, 4th, 11th, 12th, 21st, ...
QString OrdinalText(std::int32_t n);

// A name as the file and the board can hold it: every control character
// (C0, DEL, C1; line breaks, tabs and NUL among them) and the line and
// paragraph separators removed.
QString CleanName(const QString& name);

namespace hs {

// The line that stores `row`, without its line ending.
QByteArray ScoreLine(const TScoreRow& row);

// The lines of a text: CR, LF, CR LF or NUL end a line, a last line without
// an ending is still a line, and byte-order marks at the start of a line are
// not part of it.
QList<QByteArray> SplitLines(const QByteArray& text);

// The table a file's content holds: of its lines (SplitLines), those shorter
// than three bytes and those that fail the check are dropped, names lose
// their control characters (CleanName), the rest are ordered by score,
// highest first (equal scores keep their file order; score texts that are
// no number, which only a hand-made line can hold, come after all numbers,
// in their file order), and ranked 1st, 2nd, ... in that order.
TScoreRows ParseTable(const QByteArray& text);

// Replaces `rows` by the table in the file at `path` (ParseTable). Only a
// regular file is read (a symbolic link to one too): nothing there, a
// directory, a FIFO or a device gives an empty table. Returns an empty
// text, or, when the file exists but cannot be read or is larger than
// MaxFileBytes, the error's text (the table is then empty). `bytes`, when given, receives the file's
// content, or stays null when there is no regular file to read.
QString LoadScores(TScoreRows& rows, const QString& path, QByteArray* bytes = nullptr);

// The whole content of the file for these rows, in their order.
QByteArray TableBytes(const TScoreRows& rows);

// Writes the rows in their order as the whole new content of the file
// (platform::ReplaceFile: never through a link nor into anything that is not
// a regular file, the old file whole until the new one is complete, mode and
// owner kept, written in place only where the folder takes no new file).
// A table larger than MaxFileBytes is not written. Returns an empty text,
// or why the file could not be written (the old file is then unchanged).
QString SaveScores(const TScoreRows& rows, const QString& path);

// What a board writes: the rows the file holds now (`current`), with the
// changes of the board applied, that is the difference between the rows it
// read (`read`) and the rows it shows (`shown`). A row counts as the same
// row when score and name are equal. Rows of `shown` keep their order; rows
// only `current` holds (written by another copy meanwhile) are sorted in by
// score. When `current` equals `read`, the result is `shown`.
TScoreRows MergeRows(const TScoreRows& read, const TScoreRows& shown, const TScoreRows& current);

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
// After how long a lock whose owner cannot be checked counts as left behind.
constexpr int StaleLockMs = 5000;

// Saves a board's changes: takes the lock beside the file (platform::
// FileLock: a lock left behind is taken over; something that is no lock at
// its name is reported and left alone), removes what saves killed half-way
// left beside the file, reads the file again, merges (MergeRows) and writes
// the result unless the file already holds exactly that. While another copy
// holds the lock it tries again every LockPauseMs for LockWaitMs, then asks
// `wait.tryAgain` (without one it gives up). Returns an empty text, or why
// nothing was written. `written`, when given, receives the rows the file
// holds afterwards.
QString SaveChanges(const TScoreRows& read, const TScoreRows& shown, const QString& path, TScoreRows* written = nullptr,
    const LockWait& wait = {});

// What AddScore did: each text empty where that step went through.
struct AddResult {
    QString saveError; // why the new row could not be saved
    QString readError; // why the file could not be read back (the rows are then empty)
    // The first of the two that is not empty.
    QString Error() const { return saveError.isEmpty() ? readError : saveError; }
};

// Appends a row for a finished game to `rows` (the table as read from the
// file), saves that change (SaveChanges) and reads the file back into `rows`.
AddResult AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score,
    const LockWait& wait = {});

} // namespace hs

// The score board window.
class Tscores : public TDialog {
    Q_OBJECT
public:
    explicit Tscores(QWidget* owner = nullptr, QString path = ScoreFileName);

    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr; // "&Ok"
    QPushButton* Button2 = nullptr; // "&Reset Score-board"
    QTreeWidget* Results = nullptr;

    // The file operations on the rows of Results.
    void LoadScores();
    void SaveScores();
    // Enters a finished game. Returns false, and enters nothing, when the
    // table could not be read.
    bool AddScore(const QString& name, std::int32_t score);

    // The rows as Results shows them.
    TScoreRows Rows() const;
    // The last read of the file failed; closing then leaves the file alone.
    bool ReadFailed() const { return m_readFailed; }
    // Why the last save failed; empty after a save that went through.
    QString SaveError() const { return m_saveError; }
    // The tick counter that times a wait for another copy's save (the
    // system's unless a test hands in its own).
    void SetTicks(platform::TickSource* ticks) { m_ticks = ticks; }

    void Button1Click();
    void Button2Click();
    void FormCreate();

    void done(int r) override; // every way of closing ends here

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormClose();
    void ShowRows(const TScoreRows& rows);
    void Report(const QString& objectName, QMessageBox::Icon icon, const QString& text);
    void ReportSaveError(); // says m_saveError
    QWidget* BoxParent();   // the window a box stands over
    hs::LockWait Waiting(); // how the board waits for another copy
    void WaitAWhile(int ms);
    bool OfferRetry(const QString& why);

    QString m_path;
    TScoreRows m_read; // the rows as last read from the file
    bool m_readFailed = false;
    QString m_saveError;
    QString m_readError;
    QStringList m_reported; // each error is reported once per window
    platform::TickSource* m_ticks = nullptr;
    bool m_saving = false; // a save is under way (and may wait)
};
