#include "dialogs/Ab.h"

#include "platform/toolkit/resources.h"
#include "widgets/fonts.h"
#include "widgets/label.h"
#include "widgets/link.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

QFont Font(const char* family, int pixelHeight, bool bold)
{
    return DesignFont(QString::fromLatin1(family), pixelHeight, bold);
}

} // namespace

// A dialog border with a title and no buttons, over the main window; "&OK"
// is the only way out.
TAbout::TAbout(QWidget* owner) : TDialog(owner, platform::TitleBar::TitleOnly, Placement::OverMainWindow)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Pelmar Tovo Quandle"));
    setFixedSize(402, 194);
    setFont(Font("MS Sans Serif", 11, false));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(12, 16, 34, 34);

    Ico = new platform::TImage(Panel1);
    Ico->setObjectName(QStringLiteral("Ico"));
    Ico->setGeometry(1, 1, 32, 32);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Pelmar Tovo Quandle, V1.01"), {60, 16, 158, 16});
    Label1->setFont(Font("Arial", 13, true));
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Created by The Quillfen"), {60, 36, 156, 16});
    Label2->setFont(Font("Arial", 13, true));
    Label1->adjustSize(); // the labels are sized to their captions
    Label2->adjustSize();
    Label3 = MakeLabel(this, "Label3",
        QStringLiteral("AIM: The aim of the game is to drop as many condoms containing purple flour on Tovo "
                       "Quandle's head in 30 seconds!"),
        {12, 64, 343, 26});
    Label3->setWordWrap(true);
    Label3->resize(Label3->width(), Label3->heightForWidth(Label3->width()));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("To play more topical games visit:"), {12, 104, 153, 13});
    Label4->adjustSize();

    Website = new TLink(this);
    Website->setObjectName(QStringLiteral("Website"));
    Website->setGeometry(176, 103, 160, 13);
    Website->SetURL_Caption(QuillfenWebsite);

    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(164, 140, 75, 25);
    // Not the default button, but the only control that takes the focus, so
    // Enter and Space press it.
    Button1->setFocus();

    Label5 = MakeLabel(this, "Label5",
        QStringLiteral("This game was made for fun and is not connected in any way with Grelling Front."),
        {0, 181, 402, 13});
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The colour of an active title bar: the desktop's highlight colour.
    QPalette pal = Label5->palette();
    pal.setColor(QPalette::WindowText, palette().color(QPalette::Active, QPalette::Highlight));
    Label5->setPalette(pal);

    connect(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);

    FormCreate();
}

void TAbout::FormCreate()
{
    // The application's icon at its own size, from the top-left corner.
    Ico->Picture = platform::TBitmap(platform::MainIcon().pixmap(32, 32).toImage());
    Ico->PictureChanged();
}

void TAbout::Button1Click() { done(QDialog::Accepted); }
