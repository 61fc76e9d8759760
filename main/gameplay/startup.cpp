// The main window: its controls, start-up, resizing, the menu button, Quit,
// shutdown, and the window's own events (the wave-out device's buffer-done
// notification arrives through event()).
#include "main/QuandelMain.h"

#include "platform/modal.h"
#include "platform/titlebar.h"
#include "widgets/fonts.h"
#include "widgets/label.h"
#include "widgets/link.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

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

// A header label: bold "Comic Sans MS", its text centred in height.
QLabel* MakeHeaderLabel(QWidget* parent, const char* name, const QString& caption, const QColor& color,
    int pixelHeight, Qt::Alignment align, const QRect& place)
{
    return MakeLabel(parent, name, caption, place, {HeaderFont(pixelHeight), color, align | Qt::AlignVCenter});
}

struct Anchor {
    QWidget* control;
    QRect designed;
    bool left; // anchored left and right: grows; else anchored right: moves
};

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
    m_openSoundWhenShown = services.OpenSoundWhenShown;
    m_preparePending = services.PrepareAfterFirstPaint;
    m_composePending = services.ComposeWhenShown;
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
    Pb->OnPaint = [this](QPainter& p) { PaintView(p); };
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

    const QColor yellow(255, 255, 0), lime(0, 255, 0);
    Label3 = MakeHeaderLabel(Header, "Label3", QStringLiteral("Score:"), yellow, 21, Qt::AlignLeft, {448, -2, 68, 40});
    Score = MakeHeaderLabel(Header, "Score", QStringLiteral("000000"), lime, 21, Qt::AlignLeft, {520, -2, 89, 40});
    Label2 = MakeHeaderLabel(Header, "Label2", QStringLiteral("Time:"), yellow, 21, Qt::AlignLeft, {608, -2, 58, 40});
    Time = MakeHeaderLabel(Header, "Time", QStringLiteral("00"), lime, 21, Qt::AlignLeft, {668, -2, 31, 40});
    Label4 = MakeHeaderLabel(Header, "Label4", QStringLiteral("Pelmar Quandle"), QColor(112, 0, 128), 27,
        Qt::AlignHCenter, {89, -2, 261, 40});
    Label1 = MakeHeaderLabel(Header, "Label1", QStringLiteral("Pelmar Quandle"), QColor(224, 0, 255), 27,
        Qt::AlignHCenter, {84, -4, 269, 40});
    Label5 = MakeHeaderLabel(Header, "Label5", QStringLiteral("Hits:"), yellow, 21, Qt::AlignLeft, {352, -2, 49, 39});
    Hits = MakeHeaderLabel(Header, "Hits", QStringLiteral("00"), lime, 21, Qt::AlignLeft, {409, -2, 31, 40});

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
    PlayPan->setGeometry(705, 1, 65, 36);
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
    // The sound device, the bank (with the device, when that waits for the
    // window to show), and the audio switches.
    OpenAudio();
    if (!m_soundDevicePending)
        LoadSoundBank();
    SFX->setEnabled(SoundReady);
    BGS->setEnabled(SoundReady);
    // The device and what the first frame does not show can wait until the
    // scene has been painted; the first frame itself is composed at the
    // latest then.
    if (m_soundDevicePending || m_preparePending || m_composePending)
        Pb->installEventFilter(this);

    // The bombs.
    Bombs = std::make_unique<std::vector<std::unique_ptr<tConBom>>>();

    // The stamps a hit needs, the website link's caption, the icon and the
    // cursors (unless they wait for the first paint), then the stored
    // pictures at 32 bits.
    if (!m_preparePending)
        PrepareRest();
    ConvertPictures();

    // The display: 13 seats across and 6 bands down.
    LastFrameTick = GetTickCount();
    Display->resize(SeatsAcross * Seat->Picture.Width(), SeatBands * Seat->Picture.Height());
    Pb->setGeometry(0, 0, Display->width(), Display->height());

    // One band of seats, a seat wider than the display.
    SeatRowBitmap = std::make_unique<TBitmap>(Display->width() + Seat->Picture.Width(), Seat->Picture.Height());

    // The client size, and no smaller than that.
    resize(Display->width(), Display->height() + Header->height());
    setMinimumSize(size());
    FormResize();

    // The thrower's mirrored hands, the seats of a band, the gradient.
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

    // The frame bitmaps and the first, idle frame: now, or once the window
    // has been asked to show (this call then waits in the event queue).
    if (m_composePending)
        QMetaObject::invokeMethod(this, [this] { ComposeFirstFrame(); }, Qt::QueuedConnection);
    else
        ComposeFirstFrame();

    // The about window shortly after the window shows.
    Startup->SetEnabled(true);
}

void TPelmarForm::ComposeFirstFrame()
{
    if (ViewBitmap)
        return;
    m_composePending = false;

    // The frame being composed, the frame shown, and the gallery.
    ViewBitmap = std::make_unique<TBitmap>(Display->width(), Display->height());
    FrameBitmap = std::make_unique<TBitmap>(Display->width(), Display->height());
    GalleryBitmap = std::make_unique<TBitmap>(Display->width(), Display->height());

    // The first, idle frame.
    ResetScene();
    RenderFrame();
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
    Bombs.reset();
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
    const Anchor anchors[] = {
        {Label3, {448, -2, 68, 40}, false},
        {Score, {520, -2, 89, 40}, false},
        {Label2, {608, -2, 58, 40}, false},
        {Time, {668, -2, 31, 40}, false},
        {Label4, {89, -2, 261, 40}, true},
        {Label1, {84, -4, 269, 40}, true},
        {Label5, {352, -2, 49, 39}, false},
        {Hits, {409, -2, 31, 40}, false},
        {PlayPan, {705, 1, 65, 36}, false},
    };
    for (const Anchor& a : anchors) {
        if (a.left)
            a.control->setGeometry(a.designed.x(), a.designed.y(), a.designed.width() + grow, a.designed.height());
        else
            a.control->setGeometry(a.designed.x() + grow, a.designed.y(), a.designed.width(), a.designed.height());
    }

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
    if (watched == Pb && e->type() == QEvent::Paint
        && (m_soundDevicePending || m_preparePending || m_composePending)) {
        // The first paint shows the first frame, composed now if it waited
        // for the window to show and the paint came first.
        ComposeFirstFrame();
        // Right after this first paint has reached the screen.
        Pb->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { OpenSoundDevice(); });
        QTimer::singleShot(0, this, [this] { PrepareRest(); });
    }
    return QWidget::eventFilter(watched, e);
}

void TPelmarForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void TPelmarForm::paintEvent(QPaintEvent* e)
{
    // The window's own surface is covered by its controls; the scene is
    // painted by Pb.
    QWidget::paintEvent(e);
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

// Clicked while a modal window is open, the main window brings it back:
// the player cannot lose it behind the main window or by minimising it.
void TPelmarForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (QWidget* modal = platform::OpenModalWindow(); modal && modal != this)
            QTimer::singleShot(0, modal, [modal] { platform::BringBack(modal); });
    }
}
