// The player's input and the bombs in flight.
#include "main/QuandelMain.h"

using namespace platform;

namespace {
constexpr std::int32_t DeadZone = 5;        // pixels: the thrower stands while the mouse is this close to his centre
constexpr std::int32_t ThrowerWalk = 10;    // pixels a frame: his step while he walks (clock.cpp moves him)
constexpr std::int32_t ReleaseHeight = 160; // display row of a sack's centre as it leaves his hands
constexpr std::int32_t FallPerFrame = 8;    // pixels a frame: how fast a sack falls
} // namespace

void TPelmarForm::DisplayMouseMove(int X, int /*Y*/)
{
    AimX = X;
    const int cursor = X < ThrowerX ? CursorPointingLeft : CursorPointingRight;
    if (m_startupFinished) {
        LoadDisplayCursors(); // drawn again when the window has moved to a screen of another scale
        Display->setCursor(ScreenCursor(cursor));
    } else {
        m_waiting.cursor = cursor; // the cursors come with FinishStartup
    }
    if (std::abs(X - ThrowerX) <= DeadZone) {
        ThrowerStep = 0;
    } else {
        ThrowerDir = (X < ThrowerX) ? -1 : +1;
        ThrowerStep = ThrowerWalk;
    }
}

void TPelmarForm::DisplayMouseDown()
{
    if (!Armed)
        return;
    tConBom bomb;
    bomb.X = ThrowerX;
    bomb.Y = ReleaseHeight;
    bomb.Frame = 0;
    bomb.Done = false;
    Bombs.push_back(bomb);
    Armed = false;
    LastThrowTick = GetTickCount();
}

QRegion TPelmarForm::BombPass()
{
    QRegion drawn;
    const std::int32_t w = QuandelIm->Picture.Width();
    const std::int32_t h = QuandelIm->Picture.Height();
    std::size_t i = 0;
    while (i < Bombs.size()) {
        tConBom& bomb = Bombs[i];
        if (bomb.Done) {
            Bombs.erase(Bombs.begin() + std::ptrdiff_t(i));
            continue;
        }
        bomb.Frame = bomb.Frame + 1; // picks the cell of its tumble (DrawBomb)
        bomb.Y = bomb.Y + FallPerFrame;
        const std::int32_t lx = bomb.X - (TargetX - (w / 2));
        const std::int32_t ly = bomb.Y - (TargetY - h);
        if (0 <= lx && lx < w && 0 <= ly && ly < h) {
            const TBitmap& shown = (TargetSpeed > 0) ? *TargetRightBitmap : *TargetLeftBitmap;
            const std::uint8_t* px = shown.ScanLine(ly) + lx * 4;
            // Key $0000FF: blue 0, green 0, red 255.
            bomb.Done = !(px[0] == 0 && px[1] == 0 && px[2] == 255);
        }
        if (bomb.Done)
            ResolveHit(lx, ly);
        drawn += DrawBomb(*FrameBitmap, bomb.X, bomb.Y, bomb.Frame);
        if (!bomb.Done)
            bomb.Done = bomb.Y > Display->height();
        ++i;
    }
    return drawn;
}
