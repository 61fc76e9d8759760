#pragma once
// TEndOfGame: the game-over window. Shows the result of a game and, after two
// seconds, offers to enter the score into the local high-score table.
#include "dialogs/Dialog.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/timer.h"

#include <cstdint>

class QLabel;
class QPushButton;
class TLink;

class TEndOfGame : public TDialog {
    Q_OBJECT
public:
    explicit TEndOfGame(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;       // "Game Over!"
    QLabel* Text = nullptr;         // the result, set by the main window
    QPushButton* Button1 = nullptr; // "Add to Local High Score Board..."
    QPushButton* Button2 = nullptr; // "&OK"
    QLabel* Label3 = nullptr;
    TLink* Website = nullptr;
    QLabel* Label4 = nullptr;
    platform::TImage* ImBG = nullptr; // the backdrop, a copy of the main window's
    platform::TTimer* Timer1 = nullptr;

    // Points of the finished game; set before the window is shown.
    std::int32_t FinalScore = 0;

    void Button2Click();
    void Button1Click(); // the name, then the score board
    void Timer1Timer();  // the buttons appear
};
