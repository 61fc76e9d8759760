// The clock of the game: the play button, the start of a game, the frame
// timer with the walks of thrower and target, the header and the countdown.
#include "main/QuandelMain.h"

#include <QLabel>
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

constexpr Tick FrameGateMs = 40;
constexpr std::int32_t GameSeconds = 30;

} // namespace

void TPelmarForm::PlayButMouseUp()
{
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
    ResetScene();
    ScoreValue = 0;
    HitCount = 0;
    TargetRow = Random(3);
    const std::int32_t figureWidth = QuandelIm->Picture.Width();
    if (Random(2) == 1) {
        TargetSpeed = Random(8) + 4;
        TargetX = -(figureWidth / 2);
    } else {
        TargetSpeed = -(Random(8) + 4);
        TargetX = Display->width() + (figureWidth / 2);
    }
    ThrowerX = Display->width() - (SnelkImg->Picture.Width() / 2);
    ThrowerDir = -1;
    ThrowerStep = 0;
    ViewBitmap->DrawOpaque(0, 0, *FrameBitmap);
    GameStartTick = GetTickCount();
    UpdateHeader();
    Playing = true;
    GameTimer->SetEnabled(true);
    FormPaint();
    LastThrowTick = GetTickCount() - 500;
    HitAlternate = false;
    PlaySound(SoundGameStart, ChannelFanfare);
    PlaySound(SoundBackground, ChannelLoop);
}

void TPelmarForm::GameTimerTimer()
{
    GameTimer->SetEnabled(false);

    // Frame gate: at most one frame every 40 ms.
    if (Elapsed(GetTickCount(), LastFrameTick) < FrameGateMs) {
        if (Playing)
            GameTimer->SetEnabled(true);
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

    // The target walks its row, turns at random in the middle zone, speeds up,
    // and comes back in on another row once it has left the picture.
    const std::int32_t figureWidth = QuandelIm->Picture.Width();
    const std::int32_t displayWidth = Display->width();
    bool cameBack = false;
    TargetX = TargetX + TargetSpeed;
    if (figureWidth < TargetX && TargetX < displayWidth - figureWidth) {
        if (Random(60) == 1)
            TargetSpeed = -TargetSpeed;
    }
    if (TargetSpeed > 0) {
        if (Random(10) == 1)
            TargetSpeed = TargetSpeed + 1;
        if (TargetX > displayWidth + (figureWidth / 2)) {
            TargetSpeed = -(Random(8) + 4);
            TargetX = displayWidth + (figureWidth / 2);
            cameBack = true;
        }
    } else {
        if (Random(10) == 1)
            TargetSpeed = TargetSpeed - 1;
        if (TargetX < -(figureWidth / 2)) {
            TargetSpeed = Random(8) + 4;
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

    // The bob follows the running tick.
    const double t = double(GetTickCount());
    TargetY = std::int32_t(std::trunc(20.0 * std::sin(t / 150.0))) + SeatRowBitmap->Height() * (TargetRow + 4) + 20;

    RenderFrame();

    // End of the game.
    if (Time->text() == QLatin1String("00")) {
        PlayButMouseUp();
        ShowGameOver();
    }

    if (Playing)
        GameTimer->SetEnabled(true);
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
    if (n <= 5 && Time->text() != QLatin1String("00")) {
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
