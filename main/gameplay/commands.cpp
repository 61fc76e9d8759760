// The menu commands that open other windows, and the end of a game.
#include "main/QuandelMain.h"

#include "widgets/link.h"

void TPelmarForm::CreateWebsiteLabel()
{
    Website = new TLink(Header);
    Website->setObjectName(QStringLiteral("Website"));
    Website->setGeometry(136, 15, 160, 13);
    Website->hide();
}

void TPelmarForm::StartupTimer()
{
    Startup->SetEnabled(false);
    StopAllChannels();
    PlaySound(0, 1);
}

void TPelmarForm::ViewLocalScoreboard1Click() {}

void TPelmarForm::GotoQuillfensWebsite1Click() { Website->Click(); }

void TPelmarForm::ShowGameOver()
{
    StopAllChannels();
    PlaySound(1, 1);
}
