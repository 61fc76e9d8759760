#include "dialogs/Hs.h"

#include "platform/files.h"
#include "platform/titlebar.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// --- check code -------------------------------------------------------------------

namespace {

// The check characters, in our own order.
constexpr char CheckTable[17] = "Q7K2M9X4B6R1T8W3";
// Weights of odd and even positions. Both are even, so every step multiplies
// the accumulator by an odd number and it can never collapse to zero.
constexpr std::uint8_t OddWeight = 2;
constexpr std::uint8_t EvenWeight = 6;

constexpr int ScoreWidth = 16;

} // namespace

namespace {

// The check byte of a text: its two check characters are the byte's low
// and high four bits, looked up in CheckTable.
std::uint8_t CheckByte(QByteArrayView text)
{
    // Eight bits of accumulator; the arithmetic wraps.
    std::uint8_t acc = std::uint8_t(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t code = std::uint8_t(text[i]);
        const std::uint8_t weight = (i % 2 == 0) ? OddWeight : EvenWeight; // position i + 1
        acc = std::uint8_t(acc + unsigned(code) * unsigned(acc) * unsigned(weight));
    }
    return acc;
}

} // namespace

QByteArray CheckCode(const QByteArray& text)
{
    const std::uint8_t acc = CheckByte(text);
    QByteArray code(2, '\0');
    code[0] = CheckTable[acc & 0x0F];
    code[1] = CheckTable[acc >> 4];
    return code;
}

QString OrdinalText(std::int32_t n)
{
    QString suffix = QStringLiteral("th");
    const std::int32_t tens = n % 100;
    if (!(tens >= 11 && tens <= 19)) {
        switch (n % 10) {
        case 1: suffix = QStringLiteral("st"); break;
        case 2: suffix = QStringLiteral("nd"); break;
        case 3: suffix = QStringLiteral("rd"); break;
        default: break;
        }
    }
    return QString::number(n) + suffix;
}

QString CleanName(const QString& name)
{
    // The name is one line of the file and one line of the board: no control
    // characters (they would reach a terminal that shows the file, and line
    // breaks would split the line) and no line or paragraph separators.
    const auto unwanted = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(name.begin(), name.end(), unwanted))
        return name;
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (!unwanted(c))
            clean += c;
    }
    return clean;
}

// --- the file ----------------------------------------------------------------------

namespace hs {

QByteArray ScoreLine(const TScoreRow& row)
{
    QByteArray line = row.Score.toUtf8();
    if (line.size() < ScoreWidth)
        line.prepend(QByteArray(ScoreWidth - line.size(), '0'));
    line += CleanName(row.Name).toUtf8();
    line += CheckCode(line);
    return line;
}

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Calls `take` with each line of `text`, as SplitLines tells them, without
// copying them.
template <typename Take> void ForEachLine(QByteArrayView text, Take take)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        QByteArrayView line(p, stop - p);
        while (line.startsWith(ByteOrderMark))
            line = line.sliced(3);
        take(line);
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

} // namespace

QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    ForEachLine(text, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

namespace {

// The score of a row as a number, for the order of the table. A score text
// that is no number (only a hand-made line could hold one) ranks below all.
std::optional<qint64> ScoreValue(const TScoreRow& row)
{
    bool ok = false;
    const qint64 v = row.Score.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

TScoreRows ParseTable(const QByteArray& text)
{
    TScoreRows kept;
    // Where each kept row goes: by score, highest first; equal scores in
    // file order, and so are score texts that are no number, after all the
    // numbers. (Sorted as small keys: moving whole rows costs more.)
    struct Place {
        bool number;
        qint64 value;
        qsizetype line;
        bool operator<(const Place& o) const
        {
            if (number != o.number)
                return number;
            if (number && value != o.value)
                return value > o.value;
            return line < o.line;
        }
    };
    std::vector<Place> order;
    ForEachLine(text, [&](QByteArrayView line) {
        if (line.size() < 3)
            return; // empty or too short to hold a check code and anything before it
        const QByteArrayView body = line.first(line.size() - 2);
        const std::uint8_t check = CheckByte(body);
        if (line[line.size() - 2] != CheckTable[check & 0x0F] || line[line.size() - 1] != CheckTable[check >> 4])
            return; // changed outside the game or damaged
        const QByteArrayView field = body.first(std::min<qsizetype>(body.size(), ScoreWidth));
        QByteArrayView score = field;
        while (score.size() > 1 && score[0] == '0')
            score = score.sliced(1);
        kept.append({QString::fromUtf8(score), CleanName(QString::fromUtf8(body.sliced(field.size()))), QString()});
        const std::optional<qint64> value = ScoreValue(kept.back());
        order.push_back({value.has_value(), value.value_or(0), kept.size() - 1});
    });
    std::sort(order.begin(), order.end());

    TScoreRows rows;
    rows.reserve(kept.size());
    for (const Place& p : order) {
        rows.append(std::move(kept[p.line]));
        rows.back().Rank = OrdinalText(std::int32_t(rows.size()));
    }
    return rows;
}

namespace {

using platform::FileResult;
using Fault = FileResult::Fault;

// A file's full path, as the player is shown it.
QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(platform::FolderOf(path).path + QLatin1Char('/') + QFileInfo(path).fileName());
}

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
        return QStringLiteral("\"%1\" is a symbolic link; the scores are never written through one.").arg(Shown(path));
    case Fault::LinkTookPlace:
        return QStringLiteral("\"%1\": a symbolic link has taken its place").arg(Shown(path));
    case Fault::NotRegular:
        return QStringLiteral("\"%1\" is not a regular file.").arg(Shown(path));
    case Fault::NoNewFile: {
        const platform::Folder folder = platform::FolderOf(path);
        return QStringLiteral("No new file can be made in \"%1\": %2")
            .arg(QDir::toNativeSeparators(folder.path),
                folder.gone ? QStringLiteral("the folder is gone (it was deleted or moved).") : platform::ErrorText(r.error));
    }
    default:
        return QStringLiteral("\"%1\": %2").arg(Shown(path), platform::ErrorText(r.error));
    }
}

// The largest file the board takes, in words.
QString MaxFileText() { return QStringLiteral("%1 KB").arg(MaxFileBytes / 1024); }

// Writes a table's bytes; returns an empty text or why it failed.
QString WriteTable(const QByteArray& bytes, const QString& path)
{
    // Never a file the board would refuse to read.
    if (bytes.size() > MaxFileBytes)
        return QStringLiteral("The table would be larger than %1, the most the score board reads; \"%2\" is left as it is.")
            .arg(MaxFileText(), Shown(path));
    const FileResult r = platform::ReplaceFile(path, bytes);
    return r.Ok() ? QString() : WriteFailure(path, r);
}

} // namespace

QString LoadScores(TScoreRows& rows, const QString& path, QByteArray* bytes)
{
    rows.clear();
    if (bytes)
        *bytes = QByteArray();

    // Only a regular file counts (platform::ReadRegularFile): nothing there,
    // a directory, a FIFO or a device means an empty table.
    QByteArray text;
    if (const FileResult r = platform::ReadRegularFile(path, text, MaxFileBytes); !r.Ok()) {
        if (r.fault == Fault::TooLarge)
            return QStringLiteral("Cannot read file \"%1\": it is larger than %2, the most the score board reads. It is left as it is.")
                .arg(Shown(path), MaxFileText());
        const QString what = r.fault == Fault::Open ? QStringLiteral("Cannot open file \"%1\". %2")
                                                    : QStringLiteral("Cannot read file \"%1\". %2");
        return what.arg(Shown(path), platform::ErrorText(r.error));
    }
    if (text.isNull())
        return {};
    if (bytes)
        *bytes = text;

    rows = ParseTable(text);
    return {};
}

QByteArray TableBytes(const TScoreRows& rows)
{
    QByteArray text;
    for (const TScoreRow& row : rows)
        text += ScoreLine(row) + "\r\n";
    return text;
}

QString SaveScores(const TScoreRows& rows, const QString& path) { return WriteTable(TableBytes(rows), path); }

namespace {

using RowKey = std::pair<QString, QString>; // score text, name
RowKey KeyOf(const TScoreRow& row) { return {row.Score, row.Name}; }

} // namespace

TScoreRows MergeRows(const TScoreRows& read, const TScoreRows& shown, const TScoreRows& current)
{
    // For each row, how many the result holds: as many as the file holds
    // now, plus what the board added, less what it removed.
    std::map<RowKey, qsizetype> want;
    for (const TScoreRow& r : current)
        ++want[KeyOf(r)];
    for (const TScoreRow& r : shown)
        ++want[KeyOf(r)];
    for (const TScoreRow& r : read)
        --want[KeyOf(r)];

    // The board's rows first, in its order...
    TScoreRows result;
    result.reserve(current.size() + shown.size());
    for (const TScoreRow& r : shown) {
        qsizetype& n = want[KeyOf(r)];
        if (n > 0) {
            result.append(r);
            --n;
        }
    }
    // ...then the rows that only the file holds, each before the first row
    // with a lower score.
    for (const TScoreRow& r : current) {
        qsizetype& n = want[KeyOf(r)];
        if (n <= 0)
            continue;
        --n;
        const std::optional<qint64> v = ScoreValue(r);
        const auto lower = std::find_if(result.begin(), result.end(), [&](const TScoreRow& other) {
            const std::optional<qint64> o = ScoreValue(other);
            return v && (!o || *o < *v);
        });
        result.insert(lower, r);
    }
    return result;
}

namespace {

// Takes the lock for a save, waiting for another copy as `wait` says.
// Returns an empty text once the lock is held, or once it is clear that the
// folder takes no lock file (the save then goes on without it, and fails or
// not by itself), else why the save cannot go on.
QString TakeLock(platform::FileLock& lock, const QString& path, const LockWait& wait)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return wait.now ? wait.now() : std::uint32_t(clock.elapsed()); };
    std::uint32_t start = now();
    for (;;) {
        const FileResult r = lock.TryTake(StaleLockMs);
        switch (r.fault) {
        case Fault::None:
        case Fault::NoNewFile:
            return {};
        case Fault::NotALock:
            return QStringLiteral("\"%1\" is %2, where the lock that lets one copy of the game save at a time belongs. "
                                  "It was left as it is; the scores can be saved once it is removed.")
                .arg(Shown(lock.LockPath()), KindText(r.kind));
        case Fault::Stuck:
            return QStringLiteral("\"%1\" was left by a copy of the game that has ended, and cannot be removed: %2")
                .arg(Shown(lock.LockPath()), platform::ErrorText(r.error));
        case Fault::Busy:
            break;
        default:
            return QStringLiteral("\"%1\": %2").arg(Shown(lock.LockPath()), platform::ErrorText(r.error));
        }
        if (std::uint32_t(now() - start) >= std::uint32_t(LockWaitMs)) {
            const QString why = QStringLiteral("Another copy of the game is still saving \"%1\".").arg(Shown(path));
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

} // namespace

QString SaveChanges(const TScoreRows& read, const TScoreRows& shown, const QString& path, TScoreRows* written,
    const LockWait& wait)
{
    // One save at a time among all copies of the game.
    platform::FileLock lock(path);
    if (QString error = TakeLock(lock, path, wait); !error.isEmpty())
        return error;
    // With the lock held no other copy is saving: a new file beside the
    // table is what a save killed half-way left, a save that never was.
    if (lock.Held())
        platform::RemoveLeftovers(path);

    TScoreRows current;
    QByteArray bytes;
    if (QString error = LoadScores(current, path, &bytes); !error.isEmpty())
        return error;
    const TScoreRows merged = MergeRows(read, shown, current);
    if (written)
        *written = merged;
    // Nothing to change in a file that holds the table already.
    const QByteArray table = TableBytes(merged);
    if (!bytes.isNull() && bytes == table)
        return {};
    if (QString error = WriteTable(table, path); !error.isEmpty()) {
        if (written)
            *written = current;
        return error;
    }
    return {};
}

AddResult AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score, const LockWait& wait)
{
    TScoreRows shown = rows;
    shown.append({QString::number(score), CleanName(name), QString()});
    AddResult result;
    result.saveError = SaveChanges(rows, shown, path, nullptr, wait);
    result.readError = LoadScores(rows, path);
    return result;
}

} // namespace hs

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
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            return e->spontaneous();
        default:
            return false;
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
    Report(QStringLiteral("SaveFailed"), QMessageBox::Warning, QStringLiteral("The scores could not be saved.\n\n") + m_saveError);
}

bool Tscores::OfferRetry(const QString& why)
{
    const QString text = QStringLiteral("The scores could not be saved.\n\n") + why;
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
        text + QStringLiteral("\n\nRetry waits for it once more; Cancel gives up, and the changes to the board are lost."),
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
