// The clock of the game: the play button, the start of a game, the frame
// timer with the walks of thrower and target, the header and the countdown.
#include "main/QuandelMain.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

QString ZeroPadded(std::int32_t value, int width)
{
    QString text = QString::number(value);
    while (text.size() < width)
        text.prepend(QLatin1Char('0'));
    return text;
}

// The clock. GameTimer polls every 10 ms (set in startup.cpp); a poll runs a
// frame only when the frame gate has passed.
constexpr Tick FrameGateMs = 40;           // ms: at most one frame in this time, 25 a second
constexpr std::int32_t GameSeconds = 30;   // s: the length of a game
constexpr std::int32_t WarningSeconds = 5; // s: from here on every change of the time display warns and blinks
const QLatin1String TimeUp("00");          // the time display at the end of a game

// The target's walk. Chances are per frame.
constexpr std::int32_t TurnOdds = 60;         // 1 in 60: he turns, inside the turning zone only
constexpr std::int32_t SpeedUpOdds = 10;      // 1 in 10: he walks 1 pixel a frame faster
constexpr std::int32_t SlowestEntrySpeed = 4; // pixels a frame: his speed as he comes in is
constexpr std::int32_t EntrySpeeds = 8;       //   4 + Random(8), that is 4 to 11
constexpr double BobPixels = 20.0;            // pixels: he rises and sinks by up to this
constexpr double BobMsPerRadian = 150.0;      // ms: the bob is sin(tick / 150), one period in about 942 ms
constexpr std::int32_t FirstRowBand = 4;      // row r stands on seat band r + 4 (bands counted from 0) ...
constexpr std::int32_t FeetBelowBandTop = 20; // ... his feet 20 pixels below that band's top edge

// GameTimer on again for its next poll. The polls before the frame gate
// opens would find it shut and do nothing (all that changes it is the frame
// itself), so the timer wakes first at the poll that can pass it: the same
// frames at the same ticks, a quarter of the wake-ups.
void PollAgain(TTimer& gameTimer, Tick sinceFrame)
{
    const auto interval = Tick(std::max(1, gameTimer.Interval()));
    const Tick shut = sinceFrame < FrameGateMs ? FrameGateMs - sinceFrame : 0;
    gameTimer.EnableAfter(int(std::max<Tick>(1, (shut + interval - 1) / interval)));
}

} // namespace

void TPelmarForm::PlayButMouseUp()
{
    // The button decides by the half it shows: Stop (moved up) while a game
    // it started runs. The menu button asks it the same way.
    if (PlayBut->Top() < 0) {
        TimeFlash->Tag = 0;
        GameTimer->SetEnabled(false);
        Playing = false;
        PlayBut->SetTop(0);
        ResetScene();
        RenderFrame();
        StopAllChannels();
    } else {
        StopAllChannels();
        StartGame();
        PlayBut->SetTop(-PlayPan->height());
    }
}

void TPelmarForm::StartGame()
{
    ComposeFirstFrame(); // the frames, if this comes before the first paint
    ResetScene();
    ScoreValue = 0;
    HitCount = 0;
    TargetRow = Random(3);
    const std::int32_t figureWidth = QuandelIm->Picture.Width();
    if (Random(2) == 1) {
        TargetSpeed = Random(EntrySpeeds) + SlowestEntrySpeed;
        TargetX = -(figureWidth / 2);
    } else {
        TargetSpeed = -(Random(EntrySpeeds) + SlowestEntrySpeed);
        TargetX = Display->width() + (figureWidth / 2);
    }
    ThrowerX = Display->width() - (SnelkImg->Picture.Width() / 2);
    ThrowerDir = -1;
    ThrowerStep = 0;
    // The display goes on showing the last composed frame, ViewBitmap, until
    // the first frame of the game.
    GameStartTick = GetTickCount();
    UpdateHeader();
    Playing = true;
    GameTimer->SetEnabled(true);
    FormPaint();
    LastThrowTick = GetTickCount() - ArmDelayMs; // armed at the first frame
    HitAlternate = false;
    PlaySound(SoundGameStart, ChannelFanfare);
    PlaySound(SoundBackground, ChannelLoop);
}

void TPelmarForm::GameTimerTimer()
{
    GameTimer->SetEnabled(false);

    if (Elapsed(GetTickCount(), LastFrameTick) < FrameGateMs) {
        if (Playing)
            PollAgain(*GameTimer, Elapsed(GetTickCount(), LastFrameTick));
        return;
    }
    LastFrameTick = GetTickCount();
    UpdateHeader();

    // The thrower walks towards the aim point and never leaves the display.
    const std::int32_t halfThrower = SnelkImg->Picture.Width() / 2;
    ThrowerX = ThrowerX + ThrowerStep * ThrowerDir;
    if (ThrowerX < halfThrower)
        ThrowerX = halfThrower;
    if (ThrowerX > Display->width() - halfThrower)
        ThrowerX = Display->width() - halfThrower;
    if (ThrowerStep != 0) {
        if (ThrowerDir < 0 && ThrowerX < AimX)
            ThrowerStep = 0;
        if (ThrowerDir > 0 && ThrowerX > AimX)
            ThrowerStep = 0;
    }

    // The target walks its row, turns at random in the turning zone (more
    // than one figure's width from either edge), speeds up, and comes back in
    // on another row, at a fresh speed, once he has left the picture.
    const std::int32_t figureWidth = QuandelIm->Picture.Width();
    const std::int32_t displayWidth = Display->width();
    bool cameBack = false;
    TargetX = TargetX + TargetSpeed;
    if (figureWidth < TargetX && TargetX < displayWidth - figureWidth) {
        if (Random(TurnOdds) == 1)
            TargetSpeed = -TargetSpeed;
    }
    if (TargetSpeed > 0) {
        if (Random(SpeedUpOdds) == 1)
            TargetSpeed = TargetSpeed + 1; // speeds up, walking right
        if (TargetX > displayWidth + (figureWidth / 2)) {
            TargetSpeed = -(Random(EntrySpeeds) + SlowestEntrySpeed);
            TargetX = displayWidth + (figureWidth / 2);
            cameBack = true;
        }
    } else {
        if (Random(SpeedUpOdds) == 1)
            TargetSpeed = TargetSpeed - 1; // speeds up, walking left
        if (TargetX < -(figureWidth / 2)) {
            TargetSpeed = Random(EntrySpeeds) + SlowestEntrySpeed;
            TargetX = -(figureWidth / 2);
            cameBack = true;
        }
    }
    if (cameBack) {
        if (TargetRow == 0 || TargetRow == 2)
            TargetRow = 1;
        else
            TargetRow = (Random(2) == 1) ? 2 : 0;
    }

    // The bob follows the running tick, not the game's time.
    const double t = double(GetTickCount());
    TargetY = std::int32_t(std::trunc(BobPixels * std::sin(t / BobMsPerRadian)))
        + SeatRowBitmap->Height() * (TargetRow + FirstRowBand) + FeetBelowBandTop;

    RenderFrame();

    // End of the game: in the frame whose time display reads "00". The
    // label is the game's clock as the player sees it, so the game ends
    // exactly when he sees it run out (and the warning at "00" is cut off).
    if (Time->text() == TimeUp) {
        PlayButMouseUp();
        ShowGameOver();
    }

    if (Playing)
        PollAgain(*GameTimer, Elapsed(GetTickCount(), LastFrameTick));
}

void TPelmarForm::UpdateHeader()
{
    const QString scoreText = ZeroPadded(ScoreValue, 6);
    if (Score->text() != scoreText)
        Score->setText(scoreText);
    const QString hitsText = ZeroPadded(HitCount, 2);
    if (Hits->text() != hitsText)
        Hits->setText(hitsText);

    std::int64_t n = GameSeconds - std::int64_t(Elapsed(GetTickCount(), GameStartTick) / 1000);
    n = std::clamp<std::int64_t>(n, 0, GameSeconds);
    const QString timeText = ZeroPadded(std::int32_t(n), 2);
    if (Time->text() == timeText)
        return;
    if (n <= WarningSeconds && Time->text() != TimeUp) {
        PlaySound(SoundWarning, ChannelLoop);
        TimeFlash->Tag = 1;
        TimeFlash->SetEnabled(true);
    }
    Time->setText(timeText);
}

void TPelmarForm::TimeFlashTimer()
{
    TimeFlash->SetEnabled(false);
    if (TimeFlash->Tag != 0 && Label2->isVisibleTo(Header))
        Label2->setVisible(false);
    else
        Label2->setVisible(true);
    Time->setVisible(Label2->isVisibleTo(Header));
    if (TimeFlash->Tag == 1)
        TimeFlash->SetEnabled(true);
}
