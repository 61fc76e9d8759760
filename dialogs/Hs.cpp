// The score board window, Tscores. The table and its file are in
// HsTable.cpp.
#include "dialogs/Hs.h"

#include "widgets/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <utility>

// --- the window -------------------------------------------------------------------

namespace {

constexpr int ModalResultOk = QDialog::Accepted; // 1

// Drops the player's input to every window while it lives (clicks, keys,
// the window manager's close), and nothing else.
class InputHold final : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        case QEvent::Close: return e->spontaneous();
        default: return false;
        }
    }
};

} // namespace

// A dialog border with only the close button, centred on the screen. Escape
// does not close the board; Enter presses "&Ok".
Tscores::Tscores(QWidget* owner, QString path)
    : TDialog(owner, platform::TitleBar::CloseOnly, Placement::OnScreen), m_path(std::move(path))
{
    setObjectName(QStringLiteral("scores"));
    setWindowTitle(QStringLiteral("Local Highscore Table..."));
    setFixedSize(535, 375);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(4, 4, 529, 333);

    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(404, 344, 129, 25);
    Button1->setDefault(true);

    Button2 = new QPushButton(QStringLiteral("&Reset Score-board"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(6, 344, 129, 25);

    Results = new QTreeWidget(Panel1);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setGeometry(1, 1, 527, 331);
    Results->setFrameStyle(QFrame::Box | QFrame::Plain); // flat, one thin line
    Results->setLineWidth(1);
    Results->setColumnCount(3);
    Results->setHeaderLabels({QStringLiteral("Score"), QStringLiteral("Name"), QStringLiteral("Rank")});
    Results->setRootIsDecorated(false);
    Results->setItemsExpandable(false);
    Results->setIndentation(0);
    Results->setUniformRowHeights(true);
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results->setSelectionMode(QAbstractItemView::SingleSelection);
    Results->setSortingEnabled(false);
    QHeaderView* header = Results->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch); // takes what the others leave
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(1, 350);
    header->resizeSection(2, 60);

    setTabOrder(Results, Button1);
    setTabOrder(Button1, Button2);
    Results->setFocus();

    connect(Button1, &QPushButton::clicked, this, &Tscores::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tscores::Button2Click);

    FormCreate();
}

void Tscores::FormCreate() { LoadScores(); }

void Tscores::showEvent(QShowEvent* e)
{
    TDialog::showEvent(e); // placed first
    if (!e->spontaneous())
        FormCreate();
}

namespace {

// A name longer than this (only a hand-made line can hold one) is shown cut,
// and kept whole beside it: the column shows a few dozen characters, and
// the list lays out the whole text of a row at every paint, which for a
// name of a thousand characters already holds the window up for a tenth of
// a second.
constexpr qsizetype ShownNameLength = 256;

QString NameOf(const QTreeWidgetItem* item)
{
    const QVariant whole = item->data(1, Qt::UserRole);
    return whole.isValid() ? whole.toString() : item->text(1);
}

} // namespace

TScoreRows Tscores::Rows() const
{
    TScoreRows rows;
    rows.reserve(Results->topLevelItemCount());
    for (int i = 0; i < Results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Results->topLevelItem(i);
        rows.append({item->text(0), NameOf(item), item->text(2)});
    }
    return rows;
}

void Tscores::ShowRows(const TScoreRows& rows)
{
    // Showing the same rows again (the board reads the file when it is made
    // and again when it is shown) would only cost time on a long table.
    const auto shown = [&](qsizetype i) {
        const QTreeWidgetItem* item = Results->topLevelItem(int(i));
        return item->text(0) == rows[i].Score && NameOf(item) == rows[i].Name && item->text(2) == rows[i].Rank;
    };
    qsizetype same = 0;
    if (Results->topLevelItemCount() == rows.size())
        while (same < rows.size() && shown(same))
            ++same;
    if (same == rows.size())
        return;
    Results->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TScoreRow& row : rows) {
        if (row.Name.size() <= ShownNameLength) {
            items.append(new QTreeWidgetItem(QStringList{row.Score, row.Name, row.Rank}));
            continue;
        }
        QString cut = row.Name.left(ShownNameLength);
        if (cut.back().isHighSurrogate())
            cut.chop(1);
        auto* item = new QTreeWidgetItem(QStringList{row.Score, cut + QChar(0x2026), row.Rank});
        item->setData(1, Qt::UserRole, row.Name);
        items.append(item);
    }
    Results->addTopLevelItems(items);
}

QWidget* Tscores::BoxParent()
{
    // Over the board once it shows; before that (a game being entered) over
    // the window the player is looking at, the game-over window.
    return isVisible() ? this : QApplication::activeModalWidget();
}

void Tscores::Report(const QString& objectName, QMessageBox::Icon icon, const QString& text)
{
    // Each error once per window; paths and names are shown as they are,
    // never read as markup.
    if (m_reported.contains(text))
        return;
    m_reported << text;
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, BoxParent());
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Tscores::ReportSaveError()
{
    Report(QStringLiteral("SaveFailed"), QMessageBox::Warning,
        QStringLiteral("The scores could not be saved.\n\n") + m_saveError);
}

bool Tscores::OfferRetry(const QString& why)
{
    const QString text = QStringLiteral("The scores could not be saved.\n\n") + why;
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
        text
            + QStringLiteral(
                "\n\nRetry waits for it once more; Cancel gives up, and the changes to the board are lost."),
        QMessageBox::Retry | QMessageBox::Cancel, BoxParent());
    box.setObjectName(QStringLiteral("SaveFailed"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Retry)
        return true;
    m_reported << text; // said: not again as a plain failure
    return false;
}

void Tscores::WaitAWhile(int ms)
{
    // The windows go on: paints, timers and the sound's buffer events are
    // handled. The player's input is dropped meanwhile, as under any modal
    // wait.
    const InputHold hold;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

hs::LockWait Tscores::Waiting()
{
    static platform::SystemTicks systemTicks;
    platform::TickSource* ticks = m_ticks ? m_ticks : &systemTicks;
    return {[ticks] { return ticks->GetTickCount(); }, [this](int ms) { WaitAWhile(ms); },
        [this](const QString& why) { return OfferRetry(why); }};
}

void Tscores::LoadScores()
{
    TScoreRows rows;
    const QString error = hs::LoadScores(rows, m_path);
    m_read = rows;
    ShowRows(rows);
    m_readFailed = !error.isEmpty();
    m_readError = error;
    // Said over the board when it shows; a board that enters a game says it
    // then, with what it means for the new score (AddScore).
    if (m_readFailed && isVisible())
        Report(QStringLiteral("ReadFailed"), QMessageBox::Critical, error);
}

void Tscores::SaveScores()
{
    // A table that could not be read is not written back over the file: the
    // window never saw what the file holds.
    if (m_readFailed || m_saving)
        return;
    // The file may have changed since it was read (another copy of the game
    // saved meanwhile): what is written is the file as it is now with this
    // board's changes, its added row or its reset.
    TScoreRows written;
    m_saving = true;
    m_saveError = hs::SaveChanges(m_read, Rows(), m_path, &written, Waiting());
    m_saving = false;
    if (!m_saveError.isEmpty()) {
        ReportSaveError();
        return;
    }
    // The board's changes are in the file now, and the board holds what the
    // file holds (rows of other copies too, in the file's order), so that a
    // later save changes nothing more. AddScore reads the file back at once,
    // which orders and ranks the rows; a closing board is not seen again.
    m_read = written;
    ShowRows(written);
}

bool Tscores::AddScore(const QString& name, std::int32_t score)
{
    const QString lost = QStringLiteral("\n\nThe new score was not saved.");
    if (m_readFailed) {
        Report(QStringLiteral("ReadFailed"), QMessageBox::Critical, m_readError + lost);
        return false;
    }
    if (m_saving)
        return false;
    // The board shows the row only if the file holds it: what it shows is
    // the file read back.
    TScoreRows rows = m_read;
    m_saving = true;
    const hs::AddResult added = hs::AddScore(rows, m_path, name, score, Waiting());
    m_saving = false;
    m_saveError = added.saveError;
    if (!m_saveError.isEmpty())
        ReportSaveError();
    m_read = rows;
    ShowRows(rows);
    m_readFailed = !added.readError.isEmpty();
    m_readError = added.readError;
    if (m_readFailed)
        Report(QStringLiteral("ReadFailed"), QMessageBox::Critical, m_readError);
    return !m_readFailed;
}

void Tscores::Button1Click() { done(ModalResultOk); }

void Tscores::Button2Click()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Really delete score board?"),
        QStringLiteral("Remove all entires from score board? really?"), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        Results->clear();
}

void Tscores::FormClose() { SaveScores(); }

// The title bar's close and the window manager's close request do what "&Ok"
// does: close with the modal result OK, saving the table.
void Tscores::closeEvent(QCloseEvent* e)
{
    if (!isVisible()) {
        e->accept();
        return;
    }
    Button1Click();
    if (isVisible())
        e->ignore();
    else
        e->accept();
}

void Tscores::done(int r)
{
    // A close asked for while a save waits for another copy comes to nothing:
    // that save ends the board.
    if (m_saving)
        return;
    FormClose();
    QDialog::done(r);
}
