// The score board window, Tscores, and the model its list shows the rows
// through. The table and its file are in HsTable.cpp.
#include "dialogs/Hs.h"

#include "widgets/fonts.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <utility>

// The rows of a table as the list shows them: the view asks for the texts
// of the rows it draws, and nothing is made for the others. A name longer
// than ShownNameLength characters (only a hand-made line can hold one) is
// shown cut: the column shows a few dozen characters, and the list lays out
// the whole text of a row at every paint, which for a name of a thousand
// characters already holds the window up for a tenth of a second.
class TScoresModel final : public QAbstractTableModel {
public:
    static constexpr qsizetype ShownNameLength = 256;

    using QAbstractTableModel::QAbstractTableModel;

    const hs::ScoreTable& Table() const { return m_table; }

    // Shows a table; the same rows again leave the list as it is (the board
    // reads the file when it is made and again when it is shown).
    void SetTable(const hs::ScoreTable& table)
    {
        const bool same = table.IsWhole() && m_table.IsWhole() && table.Size() == m_table.Size()
            && table.Bytes().constData() == m_table.Bytes().constData();
        if (same)
            return;
        beginResetModel();
        m_table = table;
        m_names.clear();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_table.Size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const qsizetype row = index.row();
        switch (index.column()) {
        case 0: return m_table.Score(row);
        case 1: {
            // Worked out once per row: a long hand-made name is read whole
            // to tell its encoding.
            if (m_names.size() > 4096)
                m_names.clear();
            auto it = m_names.find(index.row());
            if (it == m_names.end())
                it = m_names.insert(index.row(), m_table.Name(row, ShownNameLength));
            return *it;
        }
        default: return m_table.Rank(row);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0: return QStringLiteral("Score");
        case 1: return QStringLiteral("Name");
        default: return QStringLiteral("Rank");
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    bool removeRows(int row, int count, const QModelIndex& parent) override
    {
        if (parent.isValid() || row < 0 || count < 0 || row + count > m_table.Size())
            return false;
        if (count == 0)
            return true;
        m_names.clear();
        if (count == m_table.Size()) {
            // All of them: the list starts afresh rather than drop a row at a time.
            beginResetModel();
            m_table.RemoveRows(row, count);
            endResetModel();
            return true;
        }
        beginRemoveRows(parent, row, row + count - 1);
        m_table.RemoveRows(row, count);
        endRemoveRows();
        return true;
    }

private:
    hs::ScoreTable m_table;
    mutable QHash<int, QString> m_names; // shown names of rows drawn so far
};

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
Tscores::Tscores(QWidget* owner, QString path, platform::TickSource* ticks)
    : TDialog(owner, platform::TitleBar::CloseOnly, Placement::OnScreen), m_path(std::move(path)),
      m_ticks(ticks ? ticks : &m_systemTicks)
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

    m_model = new TScoresModel(this);
    Results = new QTreeView(Panel1);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setGeometry(1, 1, 527, 331);
    Results->setFrameStyle(QFrame::Box | QFrame::Plain); // flat, one thin line
    Results->setLineWidth(1);
    Results->setModel(m_model);
    Results->setRootIsDecorated(false);
    Results->setItemsExpandable(false);
    Results->setIndentation(0);
    Results->setUniformRowHeights(true); // the view asks only for the rows it draws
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

void Tscores::ReportSaveError(const QString& why)
{
    Report(QStringLiteral("SaveFailed"), QMessageBox::Warning,
        QStringLiteral("The scores could not be saved.\n\n") + why);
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
    return {[this] { return m_ticks->GetTickCount(); }, [this](int ms) { WaitAWhile(ms); },
        [this](const QString& why) { return OfferRetry(why); }};
}

void Tscores::LoadScores()
{
    // Compared with the table read before as it is read, and read anew only
    // when it changed.
    hs::ScoreTable table = m_read;
    const QString error = hs::LoadScores(table, m_path);
    m_read = table;
    m_model->SetTable(table);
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
    // board's changes, its reset or the rows it dropped.
    m_saving = true;
    const QString error = hs::SaveChanges(m_read, m_model->Table(), m_path, {}, Waiting());
    m_saving = false;
    if (!error.isEmpty()) {
        ReportSaveError(error);
        return;
    }
    // The board's changes are in the file now: a later save has none of
    // them to make again.
    m_read = m_model->Table();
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
    m_saving = true;
    const QString error = hs::SaveChanges(m_read, m_read, m_path, {hs::ScoreLine(QString::number(score), name)},
        Waiting());
    m_saving = false;
    if (!error.isEmpty())
        ReportSaveError(error);
    // The board shows the row only if the file holds it: what it shows is
    // the file read back, ordered and ranked. The rows read before are let
    // go of first, so that a long table is not held twice.
    m_model->SetTable({});
    m_read = {};
    hs::ScoreTable table;
    m_readError = hs::LoadScores(table, m_path);
    m_read = table;
    m_model->SetTable(table);
    m_readFailed = !m_readError.isEmpty();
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
    if (box.exec() != QMessageBox::Ok)
        return;
    // A board that could not be read shows nothing of the file, and its
    // closing leaves the file alone: nothing is reset.
    if (m_readFailed) {
        Report(QStringLiteral("ResetFailed"), QMessageBox::Warning,
            QStringLiteral("The score board could not be reset.\n\n") + m_readError);
        return;
    }
    m_model->removeRows(0, m_model->rowCount({}), {});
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
