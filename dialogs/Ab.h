#pragma once
// TAbout: the about window, with the game's icon, its title and makers, its
// aim, and the link to the makers' website.
#include "dialogs/Dialog.h"
#include "platform/toolkit/controls.h"

class QFrame;
class QLabel;
class QPushButton;
class TLink;

class TAbout : public TDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* owner = nullptr);

    QFrame* Panel1 = nullptr;
    platform::TImage* Ico = nullptr; // the application's icon, 32 x 32
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TLink* Website = nullptr;
    QPushButton* Button1 = nullptr; // "&OK"
    QLabel* Label5 = nullptr;

    void FormCreate();
    void Button1Click();
};
