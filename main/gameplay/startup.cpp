// The main window: its controls, start-up, resizing, the menu button, Quit,
// shutdown, and the window's own events (the wave-out device's buffer-done
// notification arrives through event()).
#include "main/QuandelMain.h"

#include "platform/desktop/modal.h"
#include "platform/desktop/titlebar.h"
#include "widgets/fonts.h"
#include "widgets/label.h"
#include "widgets/link.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <utility>

using namespace platform;

namespace {

// The header was laid out for a client width of 772.
constexpr int DesignedClientWidth = 772;
constexpr int HeaderHeight = 40; // pixels

// The display is a whole number of seats: 13 across, 6 bands down (780 x 516
// with the 60 x 86 seat picture).
constexpr int SeatsAcross = 13;
constexpr int SeatBands = 6;
constexpr int BorderPixels = 4; // the black frame around the display in a larger window

// The timers' intervals.
constexpr int GameTimerMs = 10;  // ms: the game timer polls; clock.cpp's frame gate decides
constexpr int AboutDelayMs = 50; // ms: the about window opens this long after start-up
constexpr int BlinkMs = 250;     // ms: the time display blinks, this long shown and this long hidden

// Where the menu pops up, from the menu button's panel: level with the
// triangle on the button's picture.
constexpr QPoint MenuOffset(75, 18);

QFont HeaderFont(int pixelHeight) { return DesignFont(QStringLiteral("Comic Sans MS"), pixelHeight, true); }

constexpr QRgb Yellow = qRgb(255, 255, 0), Lime = qRgb(0, 255, 0);

// The header's labels, in the order they are made (later ones lie on top:
// the title over its shadow). Each is bold "Comic Sans MS", its text centred
// in height, at its place in the header as laid out for DesignedClientWidth.
// A label anchored left and right grows with the window; one anchored right
// keeps its distance from the right edge.
struct HeaderLabel {
    QLabel* TPelmarForm::* field;
    const char* name;
    const char* caption;
    QRgb color;
    int pixelHeight;
    Qt::Alignment align; // across
    QRect designed;
    bool anchoredLeft; // and right: grows; else anchored right: moves
};
const HeaderLabel HeaderLabels[] = {
    {&TPelmarForm::Label3, "Label3", "Score:", Yellow, 21, Qt::AlignLeft, {448, -2, 68, 40}, false},
    {&TPelmarForm::Score, "Score", "000000", Lime, 21, Qt::AlignLeft, {520, -2, 89, 40}, false},
    {&TPelmarForm::Label2, "Label2", "Time:", Yellow, 21, Qt::AlignLeft, {608, -2, 58, 40}, false},
    {&TPelmarForm::Time, "Time", "00", Lime, 21, Qt::AlignLeft, {668, -2, 31, 40}, false},
    {&TPelmarForm::Label4, "Label4", "Pelmar Quandle", qRgb(112, 0, 128), 27, Qt::AlignHCenter, {89, -2, 261, 40},
        true},
    {&TPelmarForm::Label1, "Label1", "Pelmar Quandle", qRgb(224, 0, 255), 27, Qt::AlignHCenter, {84, -4, 269, 40},
        true},
    {&TPelmarForm::Label5, "Label5", "Hits:", Yellow, 21, Qt::AlignLeft, {352, -2, 49, 39}, false},
    {&TPelmarForm::Hits, "Hits", "00", Lime, 21, Qt::AlignLeft, {409, -2, 31, 40}, false},
};

// The play button's panel, anchored right.
constexpr QRect PlayPanPlace(705, 1, 65, 36);

// Places a header control laid out at `designed` in a header `grow` pixels
// wider than designed.
void Anchor(QWidget* control, const QRect& designed, bool anchoredLeft, int grow)
{
    if (anchoredLeft)
        control->setGeometry(designed.x(), designed.y(), designed.width() + grow, designed.height());
    else
        control->setGeometry(designed.x() + grow, designed.y(), designed.width(), designed.height());
}

} // namespace

TPelmarForm::TPelmarForm(const TPelmarServices& services, QWidget* parent) : QWidget(parent)
{
    if (services.Ticks) {
        m_ticks = services.Ticks;
    } else {
        m_ownTicks = std::make_unique<SystemTicks>();
        m_ticks = m_ownTicks.get();
    }
    if (services.WaveOut) {
        m_device = services.WaveOut;
    } else {
        m_ownDevice = CreateSystemWaveOut();
        m_device = m_ownDevice.get();
    }
    if (services.Resources) {
        m_resources = services.Resources;
    } else {
        m_ownResources = std::make_unique<EmbeddedResources>();
        m_resources = m_ownResources.get();
    }
    CreateControls();
    FormCreate();
}

TPelmarForm::~TPelmarForm()
{
    if (!m_destroyed)
        FormDestroy();
}

void TPelmarForm::CreateControls()
{
    setObjectName(QStringLiteral("PelmarForm"));
    setWindowTitle(QStringLiteral("Welcome to Pelmar Quandle V1.01 - Created by The Quillfen"));
    // A single border without resize handles, with the system menu and the
    // minimise, maximise and close buttons.
    SetTitleBar(this, TitleBar::MainWindow);
    // The window manager is asked now what frame it will draw around the
    // window, so that its answer is there when the window is placed.
    AskFrameExtents(this);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setAutoFillBackground(true); // button face

    BlueFade = new TImage(this);
    BlueFade->setObjectName(QStringLiteral("BlueFade"));
    BlueFade->Stretch = true;

    const auto hiddenPicture = [this](const char* name) {
        auto* img = new TImage(this);
        img->setObjectName(QLatin1String(name));
        img->Picture = TBitmap(m_resources->LoadPicture(QLatin1String(name)));
        img->hide();
        return img;
    };
    Seat = hiddenPicture("Seat");
    QuandelIm = hiddenPicture("QuandelIm");
    SnelkImg = hiddenPicture("SnelkImg");
    ConHands = hiddenPicture("ConHands");
    ConAnim = hiddenPicture("ConAnim");

    BlackBorder = new TPanel(this, Qt::black);
    BlackBorder->setObjectName(QStringLiteral("BlackBorder"));

    Display = new TPanel(this);
    Display->setObjectName(QStringLiteral("Display"));
    Display->OnMouseMove = [this](int x, int y) { DisplayMouseMove(x, y); };
    Display->OnMouseDown = [this](Qt::MouseButton, int, int) { DisplayMouseDown(); };
    Pb = new TPaintBox(Display);
    Pb->setObjectName(QStringLiteral("Pb"));
    Pb->OnPaint = [this](QPainter& p, const QRegion& area) { PaintView(p, area); };
    Pb->OnMouseMove = [this](int x, int y) { DisplayMouseMove(x, y); };
    Pb->OnMouseDown = [this](Qt::MouseButton, int, int) { DisplayMouseDown(); };

    Header = new TPanel(this, Qt::black);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setGeometry(0, 0, DesignedClientWidth, HeaderHeight);
    Image1 = new TImage(Header);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->Stretch = true;
    Image1->Picture = TBitmap(m_resources->LoadPicture(QStringLiteral("Image1")));
    Image1->setGeometry(0, 0, DesignedClientWidth, HeaderHeight);

    for (const HeaderLabel& h : HeaderLabels) {
        this->*h.field = MakeLabel(Header, h.name, QString::fromLatin1(h.caption), h.designed,
            {HeaderFont(h.pixelHeight), QColor(h.color), h.align | Qt::AlignVCenter});
    }

    CreateWebsiteLabel();

    ButHolder = new TPanel(Header);
    ButHolder->setObjectName(QStringLiteral("ButHolder"));
    ButHolder->setGeometry(2, 1, 83, 36);
    But = new TImage(ButHolder);
    But->setObjectName(QStringLiteral("But"));
    But->Picture = TBitmap(m_resources->LoadPicture(QStringLiteral("But")));
    But->setGeometry(0, 0, 83, 72);
    But->setCursor(Qt::PointingHandCursor);
    But->OnMouseDown = [this](Qt::MouseButton) { ButMouseDown(); };

    PlayPan = new TPanel(Header);
    PlayPan->setObjectName(QStringLiteral("PlayPan"));
    PlayPan->setGeometry(PlayPanPlace);
    PlayBut = new TImage(PlayPan);
    PlayBut->setObjectName(QStringLiteral("PlayBut"));
    PlayBut->Picture = TBitmap(m_resources->LoadPicture(QStringLiteral("PlayBut")));
    PlayBut->setGeometry(0, 0, 65, 72);
    PlayBut->setCursor(Qt::PointingHandCursor);
    PlayBut->OnMouseUp = [this](Qt::MouseButton) { PlayButMouseUp(); };

    GameTimer = new TTimer(this);
    GameTimer->SetInterval(GameTimerMs);
    GameTimer->OnTimer = [this] { GameTimerTimer(); };

    Options = new QMenu(this);
    Options->setObjectName(QStringLiteral("Options"));
    Audio1 = Options->addMenu(QStringLiteral("Audio"));
    Audio1->setObjectName(QStringLiteral("Audio1"));
    BGS = Audio1->addAction(QStringLiteral("Background Sounds"));
    BGS->setObjectName(QStringLiteral("BGS"));
    BGS->setCheckable(true);
    BGS->setChecked(true);
    SFX = Audio1->addAction(QStringLiteral("Sound Effects"));
    SFX->setObjectName(QStringLiteral("SFX"));
    SFX->setCheckable(true);
    SFX->setChecked(true);
    Options->addSeparator()->setObjectName(QStringLiteral("N1"));
    ViewLocalScoreboard1 = Options->addAction(QStringLiteral("View Local Scoreboard..."));
    ViewLocalScoreboard1->setObjectName(QStringLiteral("ViewLocalScoreboard1"));
    Options->addSeparator()->setObjectName(QStringLiteral("N3"));
    About1 = Options->addAction(QStringLiteral("&About This Game!"));
    About1->setObjectName(QStringLiteral("About1"));
    GotoQuillfensWebsite1 = Options->addAction(QStringLiteral("Goto Quillfen's Website..."));
    GotoQuillfensWebsite1->setObjectName(QStringLiteral("GotoQuillfensWebsite1"));
    Options->addSeparator()->setObjectName(QStringLiteral("N2"));
    Quit1 = Options->addAction(QStringLiteral("&Quit"));
    Quit1->setObjectName(QStringLiteral("Quit1"));

    Startup = new TTimer(this);
    Startup->SetInterval(AboutDelayMs);
    Startup->OnTimer = [this] { StartupTimer(); };

    TimeFlash = new TTimer(this);
    TimeFlash->SetInterval(BlinkMs);
    TimeFlash->Tag = 0;
    TimeFlash->OnTimer = [this] { TimeFlashTimer(); };
    TimeFlash->SetEnabled(true);
}

void TPelmarForm::FormCreate()
{
    // The sound ring and the channels; the device opens, and the bank is
    // loaded, in FinishStartup. Until then the audio switches are greyed.
    OpenAudio();
    SFX->setEnabled(SoundReady);
    BGS->setEnabled(SoundReady);
    // The first paint finishes the start-up (eventFilter).
    Pb->installEventFilter(this);

    Bombs.clear();
    ConvertPictures();

    // The display: 13 seats across and 6 bands down.
    LastFrameTick = GetTickCount();
    Display->resize(SeatsAcross * Seat->Picture.Width(), SeatBands * Seat->Picture.Height());
    Pb->setGeometry(0, 0, Display->width(), Display->height());

    // One band of seats, a seat wider than the display.
    SeatRowBitmap = std::make_unique<TBitmap>(Display->width() + Seat->Picture.Width(), Seat->Picture.Height());

    resize(Display->width(), Display->height() + Header->height());
    setMinimumSize(size());
    FormResize();

    BuildHandsMirror();
    FillSeatRow();
    DrawBlueFade();

    // The target's working pictures, the thrower's mirror image.
    TargetSpeed = -1;
    TargetLeftBitmap = std::make_unique<TBitmap>(QuandelIm->Picture.Width(), QuandelIm->Picture.Height());
    TargetRightBitmap = std::make_unique<TBitmap>(QuandelIm->Picture.Width(), QuandelIm->Picture.Height());
    BuildThrowerMirror();

    // The generator is seeded from the clock; the splats do not draw from it.
    m_random.Randomize(static_cast<std::uint32_t>(m_ticks->PerformanceCounter()));

    // The frame bitmaps and the first, idle frame, from the event queue: by
    // then `main` has asked the window to show, and the window manager maps
    // it while the frame is composed. The first paint, or FinishStartup,
    // composes it if they come first.
    QMetaObject::invokeMethod(this, [this] { ComposeFirstFrame(); }, Qt::QueuedConnection);

    // The about window shortly after the window shows.
    Startup->SetEnabled(true);
}

void TPelmarForm::ComposeFirstFrame()
{
    if (ViewBitmap || m_destroyed)
        return;

    // The frame shown, the frame being composed, and the gallery, in one
    // block (TBitmap::SideBySide32).
    std::vector<TBitmap> pictures = TBitmap::SideBySide32(3, Display->width(), Display->height());
    ViewBitmap = std::make_unique<TBitmap>(std::move(pictures[0]));
    FrameBitmap = std::make_unique<TBitmap>(std::move(pictures[1]));
    GalleryBitmap = std::make_unique<TBitmap>(std::move(pictures[2]));

    // The first, idle frame.
    ResetScene();
    RenderFrame();
}

// What the first paint does not need, once, just after that paint: the
// first frame if it is still missing; the sound bank, the device with the
// ring started on it, and the audio switches, usable if it opened; the splat
// and glow stamps (drawn from a generator of their own at seed 0, so the
// game's Random is untouched); the hidden website link's caption (measuring
// it loads a font the window does not show yet); the window's icon; and the
// display's two cursors. Then what came before it and waited: the about
// window of the start-up timer, the cursor of a mouse move, the website.
void TPelmarForm::FinishStartup()
{
    if (m_destroyed || m_startupFinished)
        return;
    m_startupFinished = true;
    ComposeFirstFrame();

    LoadSoundBank();
    OpenWaveOutDevice();
    SFX->setEnabled(SoundReady);
    BGS->setEnabled(SoundReady);

    if (!GlowBitmap)
        BuildHitStamps();
    Website->SetURL_Caption(QuillfenWebsite);
    setWindowIcon(platform::MainIcon(platform::WindowIconLargest));
    LoadDisplayCursors();

    if (m_waiting.cursor != 0)
        Display->setCursor(ScreenCursor(std::exchange(m_waiting.cursor, 0)));
    if (std::exchange(m_waiting.about, false))
        QMetaObject::invokeMethod(this, [this] { StartupTimer(); }, Qt::QueuedConnection);
    if (std::exchange(m_waiting.website, false))
        Website->Click();
}

void TPelmarForm::FormDestroy()
{
    m_destroyed = true;
    GameTimer->SetEnabled(false);
    Startup->SetEnabled(false);
    TimeFlash->SetEnabled(false);
    CloseAudio();
    ViewBitmap.reset();
    FrameBitmap.reset();
    GalleryBitmap.reset();
    TargetRightBitmap.reset();
    TargetLeftBitmap.reset();
    ThrowerMirrorBitmap.reset();
    HandsMirrorBitmap.reset();
    GlowBitmap.reset();
    SeatRowBitmap.reset();
    for (int i = 1; i <= 4; ++i)
        SplatBitmaps[i].reset();
    Bombs.clear();
    Bombs.shrink_to_fit();
}

void TPelmarForm::FormResize()
{
    const int cw = width(), ch = height();
    const int hh = Header->height();

    // The header runs across the whole client width; its right-anchored
    // controls keep their distance from its right edge.
    Header->setGeometry(0, 0, cw, hh);
    Image1->setGeometry(0, 0, cw, hh);
    const int grow = cw - DesignedClientWidth;
    for (const HeaderLabel& h : HeaderLabels)
        Anchor(this->*h.field, h.designed, h.anchoredLeft, grow);
    Anchor(PlayPan, PlayPanPlace, false, grow);

    BlueFade->setGeometry(0, hh, cw, std::max(0, ch - hh));

    // The display, centred below the header, inside a black border.
    const int left = (cw / 2) - (Display->width() / 2);
    const int top = ((ch - hh) / 2) + hh - (Display->height() / 2);
    Display->move(left, top);
    BlackBorder->setGeometry(left - BorderPixels, top - BorderPixels, Display->width() + 2 * BorderPixels,
        Display->height() + 2 * BorderPixels);
}

void TPelmarForm::ButMouseDown()
{
    // The menu ends a running game, without the game-over window.
    if (PlayBut->Top() < 0)
        PlayButMouseUp();

    // The pressed button while the menu is open.
    But->SetTop(-ButHolder->height());
    const QPoint at = ButHolder->mapToGlobal(ButHolder->pos() + MenuOffset);
    QAction* chosen = Options->exec(at);
    But->SetTop(0);

    // After the menu, whatever was chosen: a fresh game, not running.
    StartGame();
    Playing = false;

    // The chosen command runs after this handler has finished.
    void (TPelmarForm::*command)() = nullptr;
    if (chosen == ViewLocalScoreboard1)
        command = &TPelmarForm::ViewLocalScoreboard1Click;
    else if (chosen == About1)
        command = &TPelmarForm::StartupTimer;
    else if (chosen == GotoQuillfensWebsite1)
        command = &TPelmarForm::GotoQuillfensWebsite1Click;
    else if (chosen == Quit1)
        command = &TPelmarForm::Quit1Click;
    if (command)
        QMetaObject::invokeMethod(this, [this, command] { (this->*command)(); }, Qt::QueuedConnection);
}

void TPelmarForm::Quit1Click() { close(); }

bool TPelmarForm::event(QEvent* e)
{
    if (e->type() == WaveOutDoneEventType) {
        WaveOutDone();
        return true;
    }
    return QWidget::event(e);
}

bool TPelmarForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Pb && e->type() == QEvent::Paint) {
        // The first paint shows the first frame, composed now if the paint
        // came before it; the rest right after this paint has reached the
        // screen, so that the window never waits for the sound device.
        ComposeFirstFrame();
        Pb->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { FinishStartup(); });
    }
    return QWidget::eventFilter(watched, e);
}

void TPelmarForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

// The title bar's close and the window manager's close request end the
// program, as "&Quit" does; while a modal window is open they are refused
// (the toolkit refuses them itself on X11, but on Wayland a compositor's
// close reaches the window anyway) and the modal window is brought forward.
void TPelmarForm::closeEvent(QCloseEvent* e)
{
    if (QWidget* modal = platform::OpenModalWindow()) {
        e->ignore();
        platform::BringBack(modal);
        return;
    }
    e->accept();
}

// Activated while a modal window is open (clicked, or handed the focus),
// the main window brings it back: the player cannot lose it behind the main
// window or by minimising it.
void TPelmarForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    platform::KeepModalInFront(this, e);
}
