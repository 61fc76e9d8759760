#include "dialogs/Hs.h"

#include "platform/titlebar.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QLockFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

QByteArray CheckCode(const QByteArray& text)
{
    // Eight bits of accumulator; the arithmetic wraps.
    std::uint8_t acc = std::uint8_t(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t code = std::uint8_t(text.at(i));
        const std::uint8_t weight = (i % 2 == 0) ? OddWeight : EvenWeight; // position i + 1
        acc = std::uint8_t(acc + unsigned(code) * unsigned(acc) * unsigned(weight));
    }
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
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            continue;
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

QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype end = text.indexOf('\0'); // a NUL byte ends the text
    if (end < 0)
        end = text.size();
    qsizetype start = 0, i = 0;
    while (i < end) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            ++i;
            if (c == '\r' && i < end && text.at(i) == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.append(text.mid(start, end - start));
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

namespace {

QString Errno(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

QString Shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// Reads all of a file descriptor. Returns errno, 0 on success.
int ReadAllOf(int fd, QByteArray& out)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        out.append(buffer, qsizetype(n));
    }
}

// Writes all of `bytes` at the file's current offset. Returns errno, 0 on
// success.
int WriteAllTo(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Closes now and tells whether the close went well (it can report a
    // failed write on some file systems).
    int Close()
    {
        const int r = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// A name for a new file in `folder` that nobody uses yet (the caller makes
// it with O_EXCL, so a clash only means another try).
QByteArray FreshName(const QByteArray& folder)
{
    return folder + "/.PelmarQuandle.dat." + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".new";
}

} // namespace

QString LoadScores(TScoreRows& rows, const QString& path, QByteArray* bytes)
{
    rows.clear();
    if (bytes)
        *bytes = QByteArray();

    // Only a regular file counts, also at the end of a symbolic link: nothing
    // there, a directory, a FIFO or a device means an empty table. Devices
    // and FIFOs are never opened (a FIFO would block the window).
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok())
        return QStringLiteral("Cannot open file \"%1\". %2").arg(Shown(path), Errno(errno));
    // Whatever has taken the name since the look above must be a file too.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    QByteArray text;
    if (const int e = ReadAllOf(fd.get(), text))
        return QStringLiteral("Cannot read file \"%1\". %2").arg(Shown(path), Errno(e));
    if (bytes)
        *bytes = text.isNull() ? QByteArray("") : text;

    for (const QByteArray& line : SplitLines(text)) {
        if (line.size() < 3)
            continue; // empty or too short to hold a check code and anything before it
        const QByteArray body = line.left(line.size() - 2);
        if (body + CheckCode(body) != line)
            continue; // changed outside the game or damaged
        QByteArray score = body.left(ScoreWidth);
        while (score.size() > 1 && score.at(0) == '0')
            score.remove(0, 1);
        rows.append({QString::fromUtf8(score), CleanName(QString::fromUtf8(body.mid(ScoreWidth))), QString()});
    }

    // Highest score first; equal scores keep their order in the file.
    std::stable_sort(rows.begin(), rows.end(), [](const TScoreRow& a, const TScoreRow& b) {
        const std::optional<qint64> va = ScoreValue(a), vb = ScoreValue(b);
        if (va && vb)
            return *va > *vb;
        return va.has_value() && !vb.has_value();
    });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].Rank = OrdinalText(std::int32_t(i + 1));
    return {};
}

QByteArray TableBytes(const TScoreRows& rows)
{
    QByteArray text;
    for (const TScoreRow& row : rows)
        text += ScoreLine(row) + "\r\n";
    return text;
}

bool SaveScores(const TScoreRows& rows, const QString& path, QString* error)
{
    const QByteArray text = TableBytes(rows);
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The file's name and what the system said.
    const auto failErrno = [&](int e) { return fail(QStringLiteral("\"%1\": %2").arg(Shown(path), Errno(e))); };

    // What lies at the name now, without following a link: nothing, or a
    // regular file, which is then opened for writing (without changing it)
    // to learn that it may be written, and its mode and owner. Anything
    // else stays as it is.
    struct stat st {};
    Fd old;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("\"%1\" is a symbolic link; the scores are never written through one.").arg(Shown(path)));
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("\"%1\" is not a regular file.").arg(Shown(path)));
        old = Fd(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.ok())
            return fail(QStringLiteral("\"%1\": %2").arg(Shown(path), errno == ELOOP ? QStringLiteral("a symbolic link has taken its place") : Errno(errno)));
        if (::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail(QStringLiteral("\"%1\" is not a regular file.").arg(Shown(path)));
    } else if (errno != ENOENT) {
        return failErrno(errno);
    }

    // The new table goes into a new file beside the old one and replaces it
    // only when complete: a failed or interrupted save leaves the old file
    // whole. The new file is made without a name where the system can, and
    // named just before it replaces the old one, so that a save killed
    // half-way leaves nothing behind. New files get the mode the process's
    // umask gives (0666 less the umask), as any file the game creates.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    Fd fresh(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = fresh.ok();
    QByteArray freshName;
    int createError = errno;
    if (!unnamed && (createError == EOPNOTSUPP || createError == EISDIR || createError == EINVAL)) {
        // No unnamed files here: a named one, removed again on failure.
        for (int tries = 0; tries < 100 && !fresh.ok(); ++tries) {
            freshName = FreshName(folder);
            fresh = Fd(::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            createError = errno;
            if (!fresh.ok() && createError != EEXIST)
                break;
        }
    }
    if (!fresh.ok()) {
        if (old.ok() && (createError == EACCES || createError == EPERM)) {
            // The folder takes no new file, but the file itself may be
            // written: it is written in place. This save is not atomic: a
            // save cut off half-way (a full disk, a crash) can leave a
            // broken table, whose damaged lines the next read drops.
            if (::lseek(old.get(), 0, SEEK_SET) != 0)
                return failErrno(errno);
            if (const int e = WriteAllTo(old.get(), text))
                return failErrno(e);
            if (::ftruncate(old.get(), off_t(text.size())) != 0 || ::fsync(old.get()) != 0)
                return failErrno(errno);
            if (const int e = old.Close())
                return failErrno(e);
            return true;
        }
        return fail(QStringLiteral("No new file can be made in \"%1\": %2")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), Errno(createError)));
    }
    const auto discard = [&](int e) {
        fresh.Close();
        if (!freshName.isEmpty())
            ::unlink(freshName.constData());
        return failErrno(e);
    };
    if (const int e = WriteAllTo(fresh.get(), text))
        return discard(e);
    if (old.ok()) {
        // The file keeps its owner where the process may give it (as root),
        // else at least its group, and its mode.
        if (::fchown(fresh.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fresh.get(), uid_t(-1), st.st_gid) != 0) {
            // Neither is ours to give: the new file stays the process's own.
        }
        if (::fchmod(fresh.get(), st.st_mode & 07777) != 0)
            return discard(errno);
    }
    if (::fsync(fresh.get()) != 0)
        return discard(errno);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fresh.get());
        int e = EEXIST;
        for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
            freshName = FreshName(folder);
            e = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, freshName.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (e != 0) {
            freshName.clear();
            return discard(e);
        }
    }
    if (const int e = fresh.Close())
        return discard(e);
    // rename() replaces whatever has the name by then (a link itself, never
    // what it points to) and fails on a directory.
    if (::rename(freshName.constData(), name.constData()) != 0)
        return discard(errno);
    return true;
}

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

// How long a save waits for another copy's save to end, and after how long
// a lock whose owner cannot be told is taken as left behind.
constexpr int LockWaitMs = 10000;
constexpr int StaleLockMs = 5000;

} // namespace

QString SaveChanges(const TScoreRows& read, const TScoreRows& shown, const QString& path, TScoreRows* written)
{
    // One save at a time among all copies of the game. A folder that takes
    // no lock file (read-only, gone) takes no new table either, except in
    // place; the save goes on without the lock then, and fails or not by
    // itself.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!lock.tryLock(LockWaitMs) && lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("Another copy of the game is still saving \"%1\".").arg(Shown(path));

    TScoreRows current;
    QByteArray bytes;
    if (const QString error = LoadScores(current, path, &bytes); !error.isEmpty())
        return error;
    const TScoreRows merged = MergeRows(read, shown, current);
    if (written)
        *written = merged;
    // Nothing to change in a file that holds the table already.
    if (!bytes.isNull() && bytes == TableBytes(merged))
        return {};
    QString error;
    if (!SaveScores(merged, path, &error)) {
        if (written)
            *written = current;
        return error;
    }
    return {};
}

QString AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score)
{
    TScoreRows shown = rows;
    shown.append({QString::number(score), CleanName(name), QString()});
    const QString saveError = SaveChanges(rows, shown, path);
    const QString loadError = LoadScores(rows, path);
    return saveError.isEmpty() ? loadError : saveError;
}

} // namespace hs

// --- the window -------------------------------------------------------------------

namespace {

constexpr int ModalResultOk = QDialog::Accepted; // 1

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

TScoreRows Tscores::Rows() const
{
    TScoreRows rows;
    rows.reserve(Results->topLevelItemCount());
    for (int i = 0; i < Results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Results->topLevelItem(i);
        rows.append({item->text(0), item->text(1), item->text(2)});
    }
    return rows;
}

void Tscores::ShowRows(const TScoreRows& rows)
{
    Results->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TScoreRow& row : rows)
        items.append(new QTreeWidgetItem(QStringList{row.Score, row.Name, row.Rank}));
    Results->addTopLevelItems(items);
}

void Tscores::Report(const QString& objectName, QMessageBox::Icon icon, const QString& text)
{
    // Each error once per window; paths and names are shown as they are,
    // never read as markup.
    if (m_reported.contains(text))
        return;
    m_reported << text;
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Tscores::LoadScores()
{
    TScoreRows rows;
    const QString error = hs::LoadScores(rows, m_path);
    m_read = rows;
    ShowRows(rows);
    m_readFailed = !error.isEmpty();
    if (m_readFailed)
        Report(QStringLiteral("ReadFailed"), QMessageBox::Critical, error);
}

void Tscores::SaveScores()
{
    // A table that could not be read is not written back over the file: the
    // window never saw what the file holds.
    if (m_readFailed)
        return;
    // The file may have changed since it was read (another copy of the game
    // saved meanwhile): what is written is the file as it is now with this
    // board's changes, its added row or its reset.
    TScoreRows written;
    m_saveError = hs::SaveChanges(m_read, Rows(), m_path, &written);
    if (!m_saveError.isEmpty()) {
        Report(QStringLiteral("SaveFailed"), QMessageBox::Warning,
            QStringLiteral("The scores could not be saved.\n\n") + m_saveError);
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
    if (m_readFailed)
        return false;
    TScoreRows rows = Rows();
    rows.append({QString::number(score), CleanName(name), QString()});
    ShowRows(rows);
    SaveScores();
    // Read back: the board shows the row only if the file holds it.
    LoadScores();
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
    FormClose();
    QDialog::done(r);
}
