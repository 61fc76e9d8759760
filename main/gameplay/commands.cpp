// The menu commands that open other windows, and the end of a game.
#include "main/QuandelMain.h"

#include "dialogs/Ab.h"
#include "dialogs/Gameend.h"
#include "dialogs/Hs.h"
#include "widgets/link.h"

#include <QLabel>
#include <memory>

// The hidden link in the header: the menu's website command clicks it.
void TPelmarForm::CreateWebsiteLabel()
{
    Website = new TLink(Header);
    Website->setObjectName(QStringLiteral("Website"));
    Website->setGeometry(136, 15, 160, 13);
    Website->hide(); // its caption: FinishStartup
}

void TPelmarForm::LoadDisplayCursors()
{
    // The window's scale: the screen's, as the toolkit draws on it; a window
    // moved to a screen of another scale gets cursors drawn for that one.
    const qreal scale = devicePixelRatioF();
    if (m_cursorScale == scale)
        return;
    m_cursorScale = scale;
    platform::SetScreenCursor(CursorPointingLeft, platform::LoadCursor(QStringLiteral("CUR_LEFT"), scale));
    platform::SetScreenCursor(CursorPointingRight, platform::LoadCursor(QStringLiteral("CUR_RIGHT"), scale));
}

// Shortly after start-up, and from the menu: the about window, with its tune.
// Before the first paint it waits for FinishStartup, which opens it.
void TPelmarForm::StartupTimer()
{
    Startup->SetEnabled(false);
    if (!m_startupFinished) {
        m_waiting.about = true;
        return;
    }
    const auto about = std::make_unique<TAbout>();
    StopAllChannels();
    PlaySound(SoundAbout, ChannelTune);
    about->exec(); // our timers and the sound go on meanwhile
}

void TPelmarForm::ViewLocalScoreboard1Click()
{
    const auto board = std::make_unique<Tscores>();
    board->exec();
}

void TPelmarForm::GotoQuillfensWebsite1Click()
{
    if (!m_startupFinished) {
        m_waiting.website = true; // FinishStartup gives the link its caption, then clicks it
        return;
    }
    Website->Click();
}

// The game-over window with the result of the game just ended.
void TPelmarForm::ShowGameOver()
{
    const auto over = std::make_unique<TEndOfGame>();
    over->FinalScore = ScoreValue;
    over->ImBG->Picture = BlueFade->Picture;
    over->ImBG->PictureChanged();
    over->Text->setText(QStringLiteral("Congratulations, in 30 seconds you managed to hit Mr. Quandle with ")
        + QString::number(HitCount) + QStringLiteral(" powder bombs giving you a total score of ")
        + QString::number(ScoreValue) + QStringLiteral("\n\r\n\r")
        + QStringLiteral("....But I know you can do better..."));
    StopAllChannels();
    PlaySound(SoundGameOver, ChannelTune);
    over->exec();
}
