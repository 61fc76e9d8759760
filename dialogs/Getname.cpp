#include "dialogs/Getname.h"

#include "dialogs/Hs.h"
#include "widgets/fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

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
    Name->setMaxLength(200);
    // The name becomes one line of the score file and of the board: no
    // control characters, no line or paragraph separators.
    connect(Name, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString clean = CleanName(text);
        if (clean != text) {
            const int cursor = Name->cursorPosition();
            Name->setText(clean);
            Name->setCursorPosition(std::min(cursor, int(clean.size())));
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
    // Any character counts, a blank too.
    if (!Name->text().isEmpty()) {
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
