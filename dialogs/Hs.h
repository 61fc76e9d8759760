#pragma once
// The local high-score table: the file "PelmarQuandle.dat", the rows it is
// read into, and the score board window Tscores that shows them.
//
// The file is 8-bit text (UTF-8), one line per row in display order, each
// ending CR LF: the score padded on the left with "0" to 16 characters, the
// name, and a two-character check code of everything before it. Lines whose
// check code does not match are dropped when the file is read.
//
// The file operations work on a plain list of rows and a path, so they need
// no window; the window keeps its rows in its list view and calls them.
#include "dialogs/Dialog.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QString>
#include <cstdint>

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

// The lines of a text: CR, LF or CR LF end a line, a last line without an
// ending is still a line, and a NUL byte ends the text.
QList<QByteArray> SplitLines(const QByteArray& text);

// Replaces `rows` by the table in the file at `path`: lines shorter than
// three bytes and lines that fail the check are dropped, names lose their
// control characters (CleanName), the rest are ordered by score, highest
// first (equal scores keep their file order), and ranked 1st, 2nd, ... in
// that order. Only a regular file is read (a symbolic link to one too):
// nothing there, a directory, a FIFO or a device gives an empty table. Returns
// an empty text, or, when the file exists but cannot be read, the error's
// text (the table is then empty). `bytes`, when given, receives the file's
// content, or stays null when there is no regular file to read.
QString LoadScores(TScoreRows& rows, const QString& path, QByteArray* bytes = nullptr);

// The whole content of the file for these rows, in their order.
QByteArray TableBytes(const TScoreRows& rows);

// Writes the rows in their order as the whole new content of the file.
// Never writes through a symbolic link, nor into or over anything that is
// not a regular file. The new content goes to a file beside the old one that
// then replaces it, so the old file stays whole until the new one is
// complete; the file keeps its mode and, where the process may, its owner.
// Only where the folder takes no new file but the file itself may be written
// is it written in place. Returns false if the file could not be written
// (the old file is then unchanged) and puts the reason into `error`.
bool SaveScores(const TScoreRows& rows, const QString& path, QString* error = nullptr);

// What a board writes: the rows the file holds now (`current`), with the
// changes of the board applied, that is the difference between the rows it
// read (`read`) and the rows it shows (`shown`). A row counts as the same
// row when score and name are equal. Rows of `shown` keep their order; rows
// only `current` holds (written by another copy meanwhile) are sorted in by
// score. When `current` equals `read`, the result is `shown`.
TScoreRows MergeRows(const TScoreRows& read, const TScoreRows& shown, const TScoreRows& current);

// Saves a board's changes: takes the lock beside the file (a lock left by
// a copy that died is taken over), reads the file again, merges (MergeRows)
// and writes the result unless the file already holds exactly that. Returns
// an empty text, or why nothing was written. `written`, when given,
// receives the rows the file holds afterwards.
QString SaveChanges(const TScoreRows& read, const TScoreRows& shown, const QString& path, TScoreRows* written = nullptr);

// Appends a row for a finished game to `rows` (the table as read from the
// file), saves that change (SaveChanges) and reads the file back. Returns
// why the save failed, else what LoadScores returned.
QString AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score);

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

    QString m_path;
    TScoreRows m_read; // the rows as last read from the file
    bool m_readFailed = false;
    QString m_saveError;
    QStringList m_reported; // each error is reported once per window
};
