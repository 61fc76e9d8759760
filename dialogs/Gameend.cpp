#include "dialogs/Gameend.h"

#include "dialogs/Getname.h"
#include "dialogs/Hs.h"
#include "platform/titlebar.h"
#include "widgets/fonts.h"
#include "widgets/link.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QFont& font, const QColor& color,
    Qt::Alignment align, const QRect& place)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(false); // transparent
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(align);
    l->setGeometry(place);
    return l;
}

QFont Font(const char* family, int pixelHeight, bool bold)
{
    return DesignFont(QString::fromLatin1(family), pixelHeight, bold);
}

} // namespace

TEndOfGame::TEndOfGame(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EndOfGame"));
    setWindowTitle(QStringLiteral("Game Over!"));
    // A dialog border with a title and no buttons.
    platform::SetTitleBar(this, platform::TitleBar::TitleOnly, owner);
    setFixedSize(412, 289);
    setFont(Font("MS Sans Serif", 11, false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // The backdrop lies beneath everything else.
    ImBG = new platform::TImage(this);
    ImBG->setObjectName(QStringLiteral("ImBG"));
    ImBG->Stretch = true;
    ImBG->setGeometry(0, 61, 412, 215);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Game Over!"), Font("Comic Sans MS", 48, true),
        QColor(255, 0, 255), Qt::AlignHCenter | Qt::AlignBottom, {0, 0, 412, 61});
    Text = MakeLabel(this, "Text", QString(), Font("Comic Sans MS", 16, true), QColor(255, 255, 0),
        Qt::AlignHCenter | Qt::AlignVCenter, {8, 64, 397, 149});
    Text->setWordWrap(true);

    Button1 = new QPushButton(QStringLiteral("Add to Local High Score Board..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(4, 244, 177, 25);
    Button1->hide();
    Button1->setEnabled(false);

    Button2 = new QPushButton(QStringLiteral("&OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(232, 244, 177, 25);
    Button2->setDefault(true);
    Button2->hide();
    Button2->setEnabled(false);

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Visit The Domain of the Quillfen:"),
        Font("MS Sans Serif", 11, false), Qt::white, Qt::AlignLeft | Qt::AlignTop, {28, 224, 156, 13});
    Label3->adjustSize(); // sized to its caption

    Website = new TLink(this);
    Website->setObjectName(QStringLiteral("Website"));
    Website->setGeometry(188, 223, 160, 13);
    Website->SetURL_Caption(QuillfenWebsite);

    Label4 = MakeLabel(this, "Label4",
        QStringLiteral("This game was made for fun and is not connected in any way with Grelling Front."),
        Font("MS Sans Serif", 11, false), QColor(192, 192, 192), Qt::AlignHCenter | Qt::AlignTop,
        {0, 276, 412, 13});

    connect(Button1, &QPushButton::clicked, this, &TEndOfGame::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEndOfGame::Button2Click);

    // Nothing to press for the first two seconds.
    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(2000);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer1->SetEnabled(true);
}

void TEndOfGame::CentreOver(QWidget* w) { platform::PlaceCentredOver(this, w); }

// The window manager's close closes nothing, before the buttons appear and
// after: the title bar offers no close; "&OK" (or Enter, once it is there)
// is the way out.
void TEndOfGame::closeEvent(QCloseEvent* e) { e->ignore(); }

void TEndOfGame::Timer1Timer()
{
    Timer1->SetEnabled(false);
    Button1->setEnabled(true);
    Button1->show();
    Button2->setEnabled(true);
    Button2->show();
}

void TEndOfGame::Button2Click() { done(QDialog::Accepted); }

void TEndOfGame::Button1Click()
{
    const auto leader = std::make_unique<TLeader>();
    if (leader->exec() != QDialog::Accepted)
        return; // cancelled: the player may try again

    // One game-over window enters its score once.
    Button1->setEnabled(false);
    const auto board = std::make_unique<Tscores>();
    // The name goes in as typed, blanks and all.
    if (board->AddScore(leader->Name->text(), FinalScore))
        board->exec();
}

void TEndOfGame::keyPressEvent(QKeyEvent* e)
{
    // Escape closes nothing; Enter presses "&OK" once it is there.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
