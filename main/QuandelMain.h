#pragma once
// The main window of Pelmar Quandle. One class holds the whole game: its
// controls, its pictures, its sound and the state of the game in play. The
// member functions are spread over main/gameplay, main/graphics and
// main/sound; each file says which of them it holds.
#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/ticks.h"
#include "platform/timer.h"
#include "platform/waveout.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class TLink;

// One bomb in flight.
class tConBom {
public:
    std::int32_t X = 0;     // horizontal centre, display pixels; never changes
    std::int32_t Y = 0;     // vertical centre, display pixels
    std::int32_t Frame = 0; // frames since the release; picks the animation cell
    bool Done = false;      // hit or fell out; removed at the next bomb pass
};

// One sound of the bank: its sample bytes and one read position.
struct TMemoryStream {
    std::vector<std::uint8_t> Data;
    std::int64_t Position = 0;
    std::int64_t Size() const { return std::int64_t(Data.size()); }
};

// One slot of the wave-out ring: a sample block and its header, both at a
// fixed address from OpenAudio to CloseAudio.
struct TWaveSlot {
    std::uint8_t* SampleBlock = nullptr;
    void* SampleBlockHandle = nullptr;
    platform::WaveHeader* WaveHeader = nullptr;
    void* WaveHeaderHandle = nullptr;
};

// What the window is given from outside: the clock, the audio device and the
// program's resources. Anything left null is the system's own.
struct TPelmarServices {
    platform::TickSource* Ticks = nullptr;
    platform::WaveOutDevice* WaveOut = nullptr;
    const platform::ResourceStore* Resources = nullptr;
    // Open the sound device once the window is on screen (just after its
    // first paint, or when the start-up timer fires, whichever comes first)
    // rather than while the window is created: the program does, so that the
    // window does not wait for the device. Everything else of the sound is
    // set up at creation; sounds started before the device opens are mixed
    // into the first buffers it plays, as they would be right after an open.
    bool OpenSoundWhenShown = false;
};

class TPelmarForm : public QWidget {
    Q_OBJECT
    friend struct PelmarProbe; // the tests' window into the game state

public:
    explicit TPelmarForm(const TPelmarServices& services = {}, QWidget* parent = nullptr);
    ~TPelmarForm() override;

    // --- controls, in creation order -----------------------------------------
    platform::TImage* BlueFade = nullptr;
    platform::TImage* Seat = nullptr;
    platform::TImage* QuandelIm = nullptr;
    platform::TImage* SnelkImg = nullptr;
    platform::TImage* ConHands = nullptr;
    platform::TImage* ConAnim = nullptr;
    platform::TPanel* BlackBorder = nullptr;
    platform::TPanel* Display = nullptr;
    platform::TPaintBox* Pb = nullptr;
    platform::TPanel* Header = nullptr;
    platform::TImage* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Score = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Time = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Hits = nullptr;
    TLink* Website = nullptr;
    platform::TPanel* ButHolder = nullptr;
    platform::TImage* But = nullptr;
    platform::TPanel* PlayPan = nullptr;
    platform::TImage* PlayBut = nullptr;
    platform::TTimer* GameTimer = nullptr;
    QMenu* Options = nullptr;
    platform::TTimer* Startup = nullptr;
    platform::TTimer* TimeFlash = nullptr;

    // The menu's items.
    QMenu* Audio1 = nullptr;
    QAction* BGS = nullptr;
    QAction* SFX = nullptr;
    QAction* ViewLocalScoreboard1 = nullptr;
    QAction* About1 = nullptr;
    QAction* GotoQuillfensWebsite1 = nullptr;
    QAction* Quit1 = nullptr;

    // --- event handlers ----------------------------------------------------------
    void FormCreate();                                    // gameplay/startup.cpp
    void FormDestroy();                                   // gameplay/startup.cpp
    void FormResize();                                    // gameplay/startup.cpp
    void FormPaint();                                     // graphics/frame.cpp
    void GameTimerTimer();                                // gameplay/clock.cpp
    void TimeFlashTimer();                                // gameplay/clock.cpp
    void StartupTimer();                                  // gameplay/commands.cpp
    void DisplayMouseMove(int X, int Y);                  // gameplay/input.cpp
    void DisplayMouseDown();                              // gameplay/input.cpp
    void ButMouseDown();                                  // gameplay/startup.cpp
    void PlayButMouseUp();                                // gameplay/clock.cpp
    void ViewLocalScoreboard1Click();                     // gameplay/commands.cpp
    void GotoQuillfensWebsite1Click();                    // gameplay/commands.cpp
    void Quit1Click();                                    // gameplay/startup.cpp
    void WaveOutDone();                                   // sound/mixer.cpp

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // --- sound (sound/bank.cpp, sound/mixer.cpp) ------------------------------
    void LoadSound(int resourceId);
    void StopChannel(int channel);
    void PlaySound(int soundIndex, std::uint8_t channel);
    void StopAllChannels();
    void CloseAudio();
    void OpenAudio();
    void OpenWaveOutDevice(); // steps 6-8 of OpenAudio: the device and the ring on it
    void OpenSoundDevice();   // the deferred open: the device, then the audio switches

    // --- clock (gameplay/clock.cpp) -------------------------------------------
    void UpdateHeader();
    void StartGame();
    void ShowGameOver(); // steps 2 to 7 of the end of a game (gameplay/commands.cpp)

    // --- pixel operations (graphics/pixelops.cpp) -------------------------------
    void BlitKeyed(const platform::TBitmap& Src, platform::TBitmap& Dst, std::int32_t DstX, std::int32_t DstY,
        std::uint8_t Opacity, platform::TColor Key);
    void BlitKeyedRect(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, std::uint8_t Opacity, platform::TColor Key);
    void DrawBomb(platform::TBitmap& Dst, std::int32_t X, std::int32_t Y, std::int32_t Frame);
    void BlendAlphaOntoOpaque(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect,
        std::int32_t DstX, std::int32_t DstY, platform::TColor Key);
    void MaskOpaque(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, platform::TColor Key);
    void ResetMask(platform::TBitmap& Bitmap);
    void BlendAlphaMasked(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, platform::TColor Key);

    // --- pictures built at start-up (graphics/assets.cpp) ------------------------
    void BuildSplatBitmaps();    // the four splat stamps
    void BuildGlowBitmap();      // the glow stamp
    void ConvertPictures();      // Seat, ConHands, QuandelIm, ConAnim, SnelkImg to 32 bits
    void BuildHandsMirror();     // HandsMirrorBitmap created and mirrored
    void FillSeatRow();          // SeatRowBitmap filled with seats
    void DrawBlueFade();         // the gradient picture of BlueFade
    void BuildThrowerMirror();   // ThrowerMirrorBitmap created and mirrored
    void ResetScene();

    // --- frame (graphics/frame.cpp) and hits (graphics/hits.cpp) ------------------
    void RenderFrame();
    void PaintView(QPainter& canvas); // draws ViewBitmap on Pb (graphics/frame.cpp)
    void BombPass();             // gameplay/input.cpp
    void ResolveHit(std::int32_t x, std::int32_t y);

    // --- platform -------------------------------------------------------------------
    platform::Tick GetTickCount() { return m_ticks->GetTickCount(); }
    std::int32_t Random(std::int32_t n) { return m_random.Random(n); }
    void CreateControls();       // gameplay/startup.cpp
    void CreateWebsiteLabel();   // gameplay/commands.cpp

    // --- fields, in declaration order ---------------------------------------------------
    std::unique_ptr<platform::TBitmap> ViewBitmap;
    std::unique_ptr<platform::TBitmap> FrameBitmap;
    std::unique_ptr<platform::TBitmap> GalleryBitmap;
    std::unique_ptr<platform::TBitmap> TargetRightBitmap;
    std::unique_ptr<platform::TBitmap> TargetLeftBitmap;
    std::unique_ptr<platform::TBitmap> ThrowerMirrorBitmap;
    std::unique_ptr<platform::TBitmap> HandsMirrorBitmap;
    std::unique_ptr<platform::TBitmap> GlowBitmap;
    std::unique_ptr<platform::TBitmap> SeatRowBitmap;
    std::array<std::unique_ptr<platform::TBitmap>, 5> SplatBitmaps; // [1..4]; [0] unused
    std::unique_ptr<std::vector<std::unique_ptr<tConBom>>> Bombs;
    std::int32_t TargetX = 0;
    std::int32_t TargetY = 0;
    std::int32_t ThrowerX = 0;
    std::int32_t AimX = 0;
    std::int32_t ThrowerDir = 0;
    std::int32_t ThrowerStep = 0;
    std::int32_t TargetSpeed = 0;
    std::int32_t TargetRow = 0;
    platform::Tick LastFrameTick = 0;
    bool Armed = false;
    platform::Tick LastThrowTick = 0;
    std::int32_t ScoreValue = 0;
    std::int32_t HitCount = 0;
    platform::Tick GameStartTick = 0;
    std::unique_ptr<std::vector<std::unique_ptr<TMemoryStream>>> Sounds;
    std::array<TWaveSlot, 8> WaveBuffers{}; // slots [1..7]; [0] unused
    platform::WaveFormatEx WaveFormat{};
    platform::WaveOutDevice* WaveOut = nullptr;
    std::int32_t NextBuffer = 0;
    std::array<TMemoryStream*, 4> Channels{};
    bool SoundReady = false;
    bool Playing = false;
    bool HitAlternate = false;

    // --- what stands in for the platform ---------------------------------------------------
    platform::TRandom m_random;                         // the one generator
    platform::TickSource* m_ticks = nullptr;
    std::unique_ptr<platform::TickSource> m_ownTicks;
    platform::WaveOutDevice* m_device = nullptr;        // what OpenAudio opens
    std::unique_ptr<platform::WaveOutDevice> m_ownDevice;
    const platform::ResourceStore* m_resources = nullptr;
    std::unique_ptr<platform::ResourceStore> m_ownResources;
    bool m_openSoundWhenShown = false;
    bool m_soundDevicePending = false; // OpenAudio left the device to OpenSoundDevice
    bool m_destroyed = false;
};
