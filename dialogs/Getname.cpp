#include "dialogs/Getname.h"

#include "dialogs/HsTable.h"
#include "widgets/fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <iterator>

namespace {

// Unicode's default-ignorable code points: characters that are never drawn
// (format characters, fillers, variation selectors, tags).
struct CodeRange {
    char32_t first, last;
};
constexpr CodeRange Invisible[] = {
    {0x00AD, 0x00AD},   // soft hyphen
    {0x034F, 0x034F},   // combining grapheme joiner
    {0x061C, 0x061C},   // Arabic letter mark
    {0x115F, 0x1160},   // Hangul fillers
    {0x17B4, 0x17B5},   // Khmer inherent vowels
    {0x180B, 0x180F},   // Mongolian variation selectors, vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner, joiner, direction marks
    {0x202A, 0x202E},   // direction embeddings and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, direction isolates
    {0x3164, 0x3164},   // Hangul filler
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFEFF, 0xFEFF},   // byte-order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},   // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},   // unassigned, reserved as ignorable
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol format controls
    {0xE0000, 0xE0FFF}, // tags, variation selectors supplement
};

bool IsInvisible(char32_t c)
{
    return std::any_of(std::begin(Invisible), std::end(Invisible),
        [c](const CodeRange& r) { return c >= r.first && c <= r.last; });
}

} // namespace

bool NameIsEmpty(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        if (!IsInvisible(c))
            return false;
    }
    return true;
}

QString FitName(const QString& before, const QString& after, qsizetype limit, qsizetype* end)
{
    // What was put in lies between the start both texts share and the end
    // both share: [from, to) of `after`.
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype from = 0;
    while (from < common && before[from] == after[from])
        ++from;
    qsizetype tail = 0;
    while (tail < common - from && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const qsizetype to = after.size() - tail;
    if (CharacterCount(after) <= limit) {
        if (end)
            *end = to;
        return after;
    }

    // Of the new text, as many whole characters as fit beside the rest
    // (none, if even its first does not).
    const qsizetype room = std::max<qsizetype>(0, limit - CharacterCount(after.left(from) + after.mid(to)));
    qsizetype cut = from + CharacterEnd(after.mid(from, to - from), room);
    QString fitted = after.left(cut) + after.mid(to);
    if (CharacterCount(fitted) > limit) {
        // Longer than the limit before the change too: cut at its end.
        fitted.truncate(CharacterEnd(fitted, limit));
        cut = std::min(cut, fitted.size());
    }
    if (end)
        *end = cut;
    return fitted;
}

// A dialog border with no buttons in the title bar, centred on the screen.
// The window manager's close closes nothing: "&Ok" and "&Cancel" are the ways
// out, and "&Cancel" is not bound to Escape, nor is anything else.
TLeader::TLeader(QWidget* owner) : TDialog(owner, platform::TitleBar::TitleOnly, Placement::OnScreen)
{
    setObjectName(QStringLiteral("Leader"));
    setWindowTitle(QStringLiteral("Local HighScore Board"));
    setFixedSize(427, 61);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Label1 = new QLabel(QStringLiteral("Please enter your name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 114, 13);
    Label1->adjustSize(); // sized to its caption

    Name = new QLineEdit(this);
    Name->setObjectName(QStringLiteral("Name"));
    Name->setGeometry(128, 6, 293, 21);
    // The name becomes one line of the score file and of the board: no
    // control characters, no line or paragraph separators. It is cut at
    // MaxNameLength here rather than by the box, which would cut through a
    // character (half an emoji, a letter without its accent).
    connect(Name, &QLineEdit::textChanged, this, [this](const QString& text) {
        QString name = CleanName(text);
        qsizetype cursor = std::min<qsizetype>(Name->cursorPosition(), name.size());
        if (name.size() > MaxNameLength && CharacterCount(name) > MaxNameLength)
            name = FitName(m_name, name, MaxNameLength, &cursor);
        m_name = name;
        if (name != text) {
            Name->setText(name);
            Name->setCursorPosition(int(cursor));
        }
    });

    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(236, 32, 89, 25);
    Button1->setDefault(true);

    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(332, 32, 89, 25);

    setTabOrder(Name, Button1);
    setTabOrder(Button1, Button2);
    Name->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TLeader::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TLeader::Button2Click);
}

void TLeader::Button2Click() { done(ModalResultCancel); }

void TLeader::Button1Click()
{
    // Any character that is drawn counts, a blank too.
    if (!NameIsEmpty(Name->text())) {
        done(QDialog::Accepted);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
        QStringLiteral("You must enter a name to be added to the high score table..."), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TLeader::FormShow() { Name->selectAll(); }

void TLeader::showEvent(QShowEvent* e)
{
    TDialog::showEvent(e); // placed first
    if (!e->spontaneous())
        FormShow();
}
