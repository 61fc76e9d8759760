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
#include <QSaveFile>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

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
    QString clean = name;
    clean.remove(QChar(u'\r'));
    clean.remove(QChar(u'\n'));
    clean.remove(QChar(u'\0'));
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

QString LoadScores(TScoreRows& rows, const QString& path)
{
    rows.clear();

    // Only a file counts: nothing there, or a directory of that name, means
    // an empty table.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open file \"%1\". %2")
            .arg(QDir::toNativeSeparators(info.absoluteFilePath()), file.errorString());
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read file \"%1\". %2")
            .arg(QDir::toNativeSeparators(info.absoluteFilePath()), file.errorString());

    for (const QByteArray& line : SplitLines(text)) {
        const QByteArray body = line.size() >= 3 ? line.left(line.size() - 2) : QByteArray();
        if (body + CheckCode(body) != line)
            continue; // changed outside the game, damaged, empty or too short
        QByteArray score = body.left(ScoreWidth);
        while (score.size() > 1 && score.at(0) == '0')
            score.remove(0, 1);
        rows.append({QString::fromUtf8(score), QString::fromUtf8(body.mid(ScoreWidth)), QString()});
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

bool SaveScores(const TScoreRows& rows, const QString& path)
{
    QByteArray text;
    for (const TScoreRow& row : rows)
        text += ScoreLine(row) + "\r\n";

    // The new table goes into a file beside the old one and replaces it only
    // when complete: a failed or interrupted save leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A small table sits in the file's write buffer until commit(), and
    // commit() does not notice when that last write fails (a full disk): it
    // would put the empty new file in place of the table. So the buffer is
    // written out here, where a failure can still cancel the save.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score)
{
    rows.append({QString::number(score), CleanName(name), QString()});
    SaveScores(rows, path);
    return LoadScores(rows, path);
}

} // namespace hs

// --- the window -------------------------------------------------------------------

namespace {

constexpr int ModalResultOk = QDialog::Accepted; // 1

} // namespace

Tscores::Tscores(QWidget* owner, QString path) : QDialog(owner), m_path(std::move(path))
{
    setObjectName(QStringLiteral("scores"));
    setWindowTitle(QStringLiteral("Local Highscore Table..."));
    // A dialog border with only the close button.
    platform::SetTitleBar(this, platform::TitleBar::CloseOnly, owner);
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
    QDialog::showEvent(e);
    if (!e->spontaneous()) {
        // Centred on the screen, frame and all.
        platform::PlaceCentred(this, platform::DesktopArea(platform::MainWindowOf(this)));
        FormCreate();
    }
}

void Tscores::keyPressEvent(QKeyEvent* e)
{
    // Escape does not close the board; Enter presses "&Ok".
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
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

void Tscores::LoadScores()
{
    TScoreRows rows;
    const QString error = hs::LoadScores(rows, m_path);
    ShowRows(rows);
    m_readFailed = !error.isEmpty();
    if (m_readFailed && error != m_lastReported) {
        m_lastReported = error;
        QMessageBox::critical(isVisible() ? this : nullptr, QGuiApplication::applicationDisplayName(), error);
    }
}

void Tscores::SaveScores()
{
    // A table that could not be read is not written back over the file: the
    // window never saw what the file holds.
    if (m_readFailed)
        return;
    hs::SaveScores(Rows(), m_path); // a failed save passes silently
}

bool Tscores::AddScore(const QString& name, std::int32_t score)
{
    if (m_readFailed)
        return false;
    TScoreRows rows = Rows();
    rows.append({QString::number(score), CleanName(name), QString()});
    ShowRows(rows);
    SaveScores();
    LoadScores();
    return !m_readFailed;
}

void Tscores::Button1Click() { done(ModalResultOk); }

void Tscores::Button2Click()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Really delete score board?"),
        QStringLiteral("Remove all entires from score board? really?"), QMessageBox::Ok | QMessageBox::Cancel, this);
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
