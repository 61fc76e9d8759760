#include "dialogs/Gameend.h"

#include "dialogs/Getname.h"
#include "dialogs/Hs.h"
#include "widgets/fonts.h"
#include "widgets/label.h"
#include "widgets/link.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace {

QFont Font(const char* family, int pixelHeight, bool bold)
{
    return DesignFont(QString::fromLatin1(family), pixelHeight, bold);
}

} // namespace

// A dialog border with a title and no buttons, over the main window. The
// window manager's close closes nothing, before the buttons appear and after;
// "&OK" (or Enter, once it is there) is the way out, and Escape closes nothing.
TEndOfGame::TEndOfGame(QWidget* owner) : TDialog(owner, platform::TitleBar::TitleOnly, Placement::OverMainWindow)
{
    setObjectName(QStringLiteral("EndOfGame"));
    setWindowTitle(QStringLiteral("Game Over!"));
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

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Game Over!"), {0, 0, 412, 61},
        {Font("Comic Sans MS", 48, true), QColor(255, 0, 255), Qt::AlignHCenter | Qt::AlignBottom});
    Text = MakeLabel(this, "Text", QString(), {8, 64, 397, 149},
        {Font("Comic Sans MS", 16, true), QColor(255, 255, 0), Qt::AlignHCenter | Qt::AlignVCenter});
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

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Visit The Domain of the Quillfen:"), {28, 224, 156, 13},
        {Font("MS Sans Serif", 11, false), QColor(Qt::white)});
    Label3->adjustSize(); // sized to its caption

    Website = new TLink(this);
    Website->setObjectName(QStringLiteral("Website"));
    Website->setGeometry(188, 223, 160, 13);
    Website->SetURL_Caption(QuillfenWebsite);

    Label4 = MakeLabel(this, "Label4",
        QStringLiteral("This game was made for fun and is not connected in any way with Grelling Front."),
        {0, 276, 412, 13}, {Font("MS Sans Serif", 11, false), QColor(192, 192, 192), Qt::AlignHCenter | Qt::AlignTop});

    connect(Button1, &QPushButton::clicked, this, &TEndOfGame::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEndOfGame::Button2Click);

    // Nothing to press for the first two seconds.
    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(2000);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer1->SetEnabled(true);
}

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
