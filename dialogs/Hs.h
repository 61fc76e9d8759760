#pragma once
// The score board window Tscores: shows the high-score table (the file and
// its rows: dialogs/HsTable.h) in its list, lets the player empty it, and
// writes the board's changes back whenever it closes.
#include "dialogs/Dialog.h"
#include "dialogs/HsTableSave.h"
#include "platform/toolkit/ticks.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFrame;
class QPushButton;
class QTreeView;
class TScoresModel;

class Tscores : public TDialog {
    Q_OBJECT
public:
    // `ticks` times a wait for another copy's save: the system's counter
    // when null.
    explicit Tscores(QWidget* owner = nullptr, QString path = ScoreFileName, platform::TickSource* ticks = nullptr);

    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr; // "&Ok"
    QPushButton* Button2 = nullptr; // "&Reset Score-board"
    // The list: score, name and rank of each row, from a model that hands
    // the view the rows it draws, straight from the file's bytes. Removing
    // rows from the model is what a reset does.
    QTreeView* Results = nullptr;

    // The file operations on the rows of Results.
    void LoadScores();
    void SaveScores();
    // Enters a finished game. Returns false, and enters nothing, when the
    // table could not be read.
    bool AddScore(const QString& name, std::int32_t score);

    void Button1Click();
    void Button2Click();
    void FormCreate();

    void done(int r) override; // every way of closing ends here

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormClose();
    void Report(const QString& objectName, QMessageBox::Icon icon, const QString& text);
    void ReportSaveError(const QString& why);
    QWidget* BoxParent();   // the window a box stands over
    hs::LockWait Waiting(); // how the board waits for another copy
    void WaitAWhile(int ms);
    bool OfferRetry(const QString& why);

    QString m_path;
    TScoresModel* m_model = nullptr; // the rows shown
    hs::ScoreTable m_read;           // the table as last read from the file
    bool m_readFailed = false;       // closing then leaves the file alone
    QString m_readError;
    QStringList m_reported; // each error is reported once per window
    platform::SystemTicks m_systemTicks;
    platform::TickSource* m_ticks; // m_systemTicks unless one was handed in
    bool m_saving = false;         // a save is under way (and may wait)
};
