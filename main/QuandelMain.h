#pragma once
// The main window of Pelmar Quandle. One class holds the whole game: its
// controls, its pictures, its sound and the state of the game in play. The
// member functions are spread over main/gameplay, main/graphics and
// main/sound; each file says which of them it holds.
#include "platform/audio/waveout.h"
#include "platform/toolkit/bitmap.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/random.h"
#include "platform/toolkit/resources.h"
#include "platform/toolkit/ticks.h"
#include "platform/toolkit/timer.h"

#include <QRegion>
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

// The sound bank, in the order LoadSound fills it at start-up; the resource
// id ("SFX", resources/SFX/<id>.u8) of each entry is in brackets. The two
// jeers are one recording loaded twice, each copy with its own read position,
// so that one hit's jeer plays on through the next.
enum TSound : int {
    SoundAbout = 0,      // [101] the about window's tune, 15.4 s
    SoundGameOver = 1,   // [102] the game-over window's tune, 3.7 s
    SoundSplat = 2,      // [103] the splat of every hit, 0.3 s
    SoundBackground = 3, // [104] the background loop of a game, 10.2 s
    SoundJeerEven = 4,   // [105] the crowd's jeer at the 2nd, 4th, 6th ... hit of a game, 5.2 s
    SoundJeerOdd = 5,    // [105] the same jeer, second copy: the 1st, 3rd, 5th ... hit
    SoundWarning = 6,    // [106] the countdown warning of the last five seconds, 1.2 s, looped
    SoundGameStart = 7,  // [107] the fanfare at the start of a game, 4.0 s
};
// The resource ids in bank order: entry i is loaded from SoundResourceIds[i].
inline constexpr int SoundResourceIds[] = {101, 102, 103, 104, 105, 105, 106, 107};

// The four channels of the mixer (main/sound/mixer.cpp); each carries at most
// one sound. The loop channel repeats its sound and is heard while "Background
// Sounds" is checked; the other three play their sound once and are heard
// while "Sound Effects" is checked.
enum TChannel : std::uint8_t {
    ChannelLoop = 0,    // the background loop, replaced by the countdown warning
    ChannelTune = 1,    // the about and game-over tunes; the jeer of odd hits
    ChannelFanfare = 2, // the game-start fanfare; the jeer of even hits
    ChannelSplat = 3,   // the splat of every hit
};
inline constexpr int ChannelCount = 4;

// After a throw the thrower's hands are empty until more than this many
// milliseconds have passed (RenderFrame re-arms him; StartGame sets the last
// throw this far back, so that he holds a sack from the first frame).
inline constexpr platform::Tick ArmDelayMs = 500;

// The screen cursors over the display (loaded in startup.cpp, chosen in
// input.cpp): arrows from the thrower towards the mouse.
inline constexpr int CursorPointingLeft = 1;  // "CUR_LEFT": the mouse is left of the thrower's centre
inline constexpr int CursorPointingRight = 2; // "CUR_RIGHT": at or right of it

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

// The samples in one buffer of the wave-out ring: 39.9 ms at 11025 Hz.
inline constexpr std::uint32_t WaveBufferSamples = 440;

// One slot of the wave-out ring: a sample block and its header, members of
// the window and so at one address for the window's life. OpenAudio points
// the header at the block; CloseAudio clears both.
struct TWaveSlot {
    std::array<std::uint8_t, WaveBufferSamples> SampleBlock{};
    platform::WaveHeader WaveHeader{};
};

// What the window is given from outside: the clock, the audio device and the
// program's resources. Anything left null is the system's own.
struct TPelmarServices {
    platform::TickSource* Ticks = nullptr;
    platform::WaveOutDevice* WaveOut = nullptr;
    const platform::ResourceStore* Resources = nullptr;
};

// The window is made in two steps. Creating it makes what its first paint
// shows: the controls, the pictures at 32 bits, the gradient, the seat row,
// the mirror images, the sound ring (the device still closed, the audio
// switches greyed), and it seeds the generator. The first frame follows from
// the event queue, so that the window manager maps the window meanwhile.
// Everything else is FinishStartup, run once, just after the first paint has
// reached the screen, so that the window never waits for a sound server. What
// comes before that waits for it (the start-up timer's about window, a mouse
// move's cursor, the website command), or takes only what it needs at once (a
// game started: the first frame and the bank; a hit: its stamps), leaving the
// sound device closed. Tests run it through the probe.
class TPelmarForm : public QWidget {
    Q_OBJECT
    friend struct PelmarProbe; // the tests' window into the game state

public:
    explicit TPelmarForm(const TPelmarServices& services = {}, QWidget* parent = nullptr);
    ~TPelmarForm() override;

    // --- controls, in creation order -----------------------------------------
    // The numbered names are those the window was designed with; HACKING.md
    // has a table of them all.
    platform::TImage* BlueFade = nullptr;    // the red (sic) gradient around the display in a larger window
    platform::TImage* Seat = nullptr;        // hidden: the seat picture the gallery is tiled from
    platform::TImage* QuandelIm = nullptr;   // hidden: the target's picture, walking right
    platform::TImage* SnelkImg = nullptr;    // hidden: the thrower's picture, facing left
    platform::TImage* ConHands = nullptr;    // hidden: his hands holding a sack
    platform::TImage* ConAnim = nullptr;     // hidden: the eight cells of a falling sack
    platform::TPanel* BlackBorder = nullptr; // the black frame behind the display
    platform::TPanel* Display = nullptr;     // the area of the game scene; takes the mouse
    platform::TPaintBox* Pb = nullptr;       // the paint box covering Display: paints the last frame
    platform::TPanel* Header = nullptr;      // the strip across the top
    platform::TImage* Image1 = nullptr;      // the header's grey ramp, stretched
    QLabel* Label3 = nullptr;                // the "Score:" caption
    QLabel* Score = nullptr;                 // the score, "000000"
    QLabel* Label2 = nullptr;                // the "Time:" caption; blinks with Time
    QLabel* Time = nullptr;                  // the seconds left, "30" to "00"; "00" ends a game
    QLabel* Label4 = nullptr;                // the title's shadow, "Pelmar Quandle" in dark purple
    QLabel* Label1 = nullptr;                // the title, "Pelmar Quandle" in light purple
    QLabel* Label5 = nullptr;                // the "Hits:" caption
    QLabel* Hits = nullptr;                  // the hits, "00"
    TLink* Website = nullptr;                // hidden link; the menu's website command clicks it
    platform::TPanel* ButHolder = nullptr;   // the menu button's frame, half the picture high
    platform::TImage* But = nullptr;         // the menu button's picture: raised half above, pressed below
    platform::TPanel* PlayPan = nullptr;     // the play button's frame
    // The play button's picture: "Play!" above, "Stop" below; moved up (Top < 0) while a game runs.
    platform::TImage* PlayBut = nullptr;
    platform::TTimer* GameTimer = nullptr; // polls for the next frame while a game runs
    QMenu* Options = nullptr;              // the menu of the menu button
    platform::TTimer* Startup = nullptr;   // opens the about window once, after start-up
    platform::TTimer* TimeFlash = nullptr; // blinks the time display; Tag 1 while it is to blink

    // The menu's items.
    QMenu* Audio1 = nullptr;                  // "Audio"
    QAction* BGS = nullptr;                   // "Background Sounds": the loop channel on or off
    QAction* SFX = nullptr;                   // "Sound Effects": the other three channels on or off
    QAction* ViewLocalScoreboard1 = nullptr;  // "View Local Scoreboard..."
    QAction* About1 = nullptr;                // "&About This Game!"
    QAction* GotoQuillfensWebsite1 = nullptr; // "Goto Quillfen's Website..."
    QAction* Quit1 = nullptr;                 // "&Quit"

    // --- event handlers ----------------------------------------------------------
    void FormCreate();                   // gameplay/startup.cpp
    void FormDestroy();                  // gameplay/startup.cpp
    void FormResize();                   // gameplay/startup.cpp
    void FormPaint();                    // graphics/frame.cpp
    void GameTimerTimer();               // gameplay/clock.cpp
    void TimeFlashTimer();               // gameplay/clock.cpp
    void StartupTimer();                 // gameplay/commands.cpp
    void DisplayMouseMove(int X, int Y); // gameplay/input.cpp
    void DisplayMouseDown();             // gameplay/input.cpp
    void ButMouseDown();                 // gameplay/startup.cpp
    void PlayButMouseUp();               // gameplay/clock.cpp
    void ViewLocalScoreboard1Click();    // gameplay/commands.cpp
    void GotoQuillfensWebsite1Click();   // gameplay/commands.cpp
    void Quit1Click();                   // gameplay/startup.cpp
    void WaveOutDone();                  // sound/mixer.cpp

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // --- sound (sound/bank.cpp, sound/mixer.cpp) ------------------------------
    void LoadSound(int resourceId);
    void LoadSoundBank(); // every sound of SoundResourceIds, in order
    void StopChannel(int channel);
    void PlaySound(int soundIndex, std::uint8_t channel); // a TSound on a TChannel
    void StopAllChannels();
    void CloseAudio();
    void OpenAudio();
    void OpenWaveOutDevice(); // the device opened, the ring started on it (FinishStartup)

    // --- clock (gameplay/clock.cpp) -------------------------------------------
    void UpdateHeader();
    void StartGame();
    void ShowGameOver(); // the game-over window with the result (gameplay/commands.cpp)

    // --- pixel operations (graphics/pixelops.cpp) -------------------------------
    // BlitKeyed, BlitKeyedRect and DrawBomb return a box that holds every
    // pixel they drew, in Dst's coordinates: that of each row's first to last
    // pixel not the key (empty when they drew none).
    QRect BlitKeyed(const platform::TBitmap& Src, platform::TBitmap& Dst, std::int32_t DstX, std::int32_t DstY,
        std::uint8_t Opacity, platform::TColor Key);
    QRect BlitKeyedRect(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, std::uint8_t Opacity, platform::TColor Key);
    QRect DrawBomb(platform::TBitmap& Dst, std::int32_t X, std::int32_t Y, std::int32_t Frame);
    struct TColumns {
        std::int32_t First = 0, Last = -1; // of a row, first and last not the key; none when First > Last
    };
    const std::vector<TColumns>& KeyedColumns(const platform::TBitmap& Src, platform::TColor Key);
    void BlendAlphaOntoOpaque(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, platform::TColor Key);
    void MaskOpaque(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, platform::TColor Key);
    void ResetMask(platform::TBitmap& Bitmap);
    void BlendAlphaMasked(const platform::TBitmap& Src, platform::TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
        std::int32_t DstY, platform::TColor Key);

    // --- pictures built at start-up (graphics/assets.cpp) ------------------------
    void BuildSplatBitmaps(platform::TRandom& random); // the four splat stamps, drawn from `random`
    void BuildGlowBitmap();                            // the glow stamp (after the splats: it takes their size)
    void BuildHitStamps();                             // the splats from a generator at seed 0, and the glow
    void ConvertPictures();                            // Seat, ConHands, QuandelIm, ConAnim, SnelkImg to 32 bits
    void BuildHandsMirror();                           // HandsMirrorBitmap created and mirrored
    void FillSeatRow();                                // SeatRowBitmap filled with seats
    void DrawBlueFade();                               // the gradient picture of BlueFade
    void BuildThrowerMirror();                         // ThrowerMirrorBitmap created and mirrored
    void ResetScene();

    // --- frame (graphics/frame.cpp) and hits (graphics/hits.cpp) ------------------
    void RenderFrame();
    void RequestPaint(const QRegion& changed); // asks Pb to paint where the view changed (graphics/frame.cpp)
    void PaintView(QPainter& canvas, const QRegion& area); // draws ViewBitmap on Pb there (graphics/frame.cpp)
    QRegion BombPass();                                    // gameplay/input.cpp; returns where it drew the sacks
    void ResolveHit(std::int32_t x, std::int32_t y);

    // --- platform -------------------------------------------------------------------
    platform::Tick GetTickCount() { return m_ticks->GetTickCount(); }
    std::int32_t Random(std::int32_t n) { return m_random.Random(n); }
    void CreateControls();     // gameplay/startup.cpp
    void ComposeFirstFrame();  // gameplay/startup.cpp: the three frame bitmaps, the gallery and the idle frame; once
    void FinishStartup();      // gameplay/startup.cpp: what the first paint does not need; once
    void CreateWebsiteLabel(); // gameplay/commands.cpp
    // gameplay/commands.cpp: the display's two cursors, for the screen's scale; again when it changes.
    void LoadDisplayCursors();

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
    std::vector<tConBom> Bombs;                                     // oldest first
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
    std::vector<TMemoryStream> Sounds;      // the bank, in TSound order
    std::array<TWaveSlot, 8> WaveBuffers{}; // slots [1..7]; [0] unused
    platform::WaveFormatEx WaveFormat{};
    platform::WaveOutDevice* WaveOut = nullptr;
    std::int32_t NextBuffer = 0;
    std::array<TMemoryStream*, ChannelCount> Channels{}; // indexed by TChannel; null: silent
    bool SoundReady = false;
    bool Playing = false;
    bool HitAlternate = false;

    // --- what stands in for the platform ---------------------------------------------------
    platform::TRandom m_random; // the one generator
    platform::TickSource* m_ticks = nullptr;
    std::unique_ptr<platform::TickSource> m_ownTicks;
    platform::WaveOutDevice* m_device = nullptr; // what OpenAudio opens
    std::unique_ptr<platform::WaveOutDevice> m_ownDevice;
    const platform::ResourceStore* m_resources = nullptr;
    std::unique_ptr<platform::ResourceStore> m_ownResources;
    qreal m_cursorScale = 0; // the scale LoadDisplayCursors drew the cursors for; 0 before it ran
    bool m_destroyed = false;
    bool m_startupFinished = false; // FinishStartup has run
    struct {
        bool about = false;   // the start-up timer came first: the about window
        int cursor = 0;       // a mouse move came first: its cursor (CursorPointingLeft or ...Right)
        bool website = false; // the website command came first
    } m_waiting;              // what came before FinishStartup, for it to do

    // --- what the keyed blit knows of the pictures it drew last (graphics/pixelops.cpp) ----------
    struct TKeyedColumns {
        qint64 Picture = 0; // the picture's cache key, which changes with every write to it; 0: none
        platform::TColor Key = 0;
        std::vector<TColumns> Rows;
    };
    std::array<TKeyedColumns, 8> m_keyedColumns; // taken in turn
    std::size_t m_keyedColumnsNext = 0;

    // --- what the last two frames left (graphics/frame.cpp) ---------------------------------
    // A bitmap's cache key changes with every write to it: one that differs
    // from the key kept here has been written since.
    struct TComposed {
        qint64 BitmapKey = 0;  // the frame's bitmap as the frame left it
        qint64 GalleryKey = 0; // GalleryBitmap as the frame copied its bands
        QRegion Drawn;         // where the frame differs from that gallery: what it drew
    };
    TComposed m_beforeLast; // the frame that FrameBitmap holds
    TComposed m_shown;      // the frame that ViewBitmap holds, the last
    // Where the hits of this frame's bomb pass changed the gallery's colours (graphics/hits.cpp).
    QRegion m_galleryStamped;
};
