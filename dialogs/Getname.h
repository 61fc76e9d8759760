#pragma once
// TLeader: asks for the player's name before a score is entered.
#include "dialogs/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLeader : public TDialog {
    Q_OBJECT
public:
    explicit TLeader(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Name = nullptr;      // at most 200 characters
    QPushButton* Button1 = nullptr; // "&Ok", the default button
    QPushButton* Button2 = nullptr; // "&Cancel"

    void Button2Click();
    void Button1Click();
    void FormShow();

    static constexpr int ModalResultCancel = 2;

protected:
    void showEvent(QShowEvent* e) override;
};
