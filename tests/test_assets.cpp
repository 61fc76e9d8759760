// The pictures built at start-up: splat and glow stamps, the gradient behind
// the display, the seat row and the staggered gallery, the mirror images,
// ResetScene; and the canvas rasterisers they are drawn with.
#include "support/fake_waveout.h"
#include "support/fakes.h"
#include "support/pixels.h"
#include "support/probe.h"
#include "widgets/link.h"

#include <QtTest>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

using platform::TBitmap;
using platform::TColor;

namespace {

bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerPixel() != b.BytesPerPixel())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width() * a.BytesPerPixel())) != 0)
            return false;
    return true;
}

bool SameColour(const TBitmap& a, int ax, int ay, const TBitmap& b, int bx, int by)
{
    return std::memcmp(a.ScanLine(ay) + ax * 4, b.ScanLine(by) + bx * 4, 3) == 0;
}

// The pixels of `b` that are `colour`, as a picture of '#' and '.'.
QStringList Pattern(const TBitmap& b, TColor colour)
{
    QStringList rows;
    for (int y = 0; y < b.Height(); ++y) {
        QString row;
        for (int x = 0; x < b.Width(); ++x)
            row += b.Pixel(x, y) == colour ? QLatin1Char('#') : QLatin1Char('.');
        rows << row;
    }
    return rows;
}

// The splat recipe restated on a plain pixel array: 577 rays with their two
// reach draws each, then per inner pixel Random(5), Random(80) only when the
// first test fails, and Random(128) for a speck; then the colouring. Rays are
// drawn with the canvas line (tested below) onto a bitmap first.
struct ModelPixel {
    int b = 0, g = 0, r = 255, a = 0;
};

std::vector<ModelPixel> ModelSplat(platform::TRandom& random, int w, int h)
{
    TBitmap rays(w, h);
    const int cx = w / 2, cy = h / 2;
    for (int j = 0; j <= 576; ++j) {
        const int rx = random.Random(cx);
        const int ry = random.Random(cy);
        const long double theta = j * std::numbers::pi_v<long double> / 288;
        rays.Line(cx, cy, cx + int(std::cos(theta) * rx), cy + int(std::sin(theta) * ry), platform::clBlue);
    }
    std::vector<ModelPixel> px(std::size_t(w * h));
    const auto at = [&](int x, int y) -> ModelPixel& { return px[std::size_t(y * w + x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rays.Pixel(x, y) == platform::clBlue)
                at(x, y) = ModelPixel{255, 0, 0, 0};
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const bool onRay = at(x, y).b == 255;
            bool speck = random.Random(5) == 1 && onRay;
            if (!speck)
                speck = random.Random(80) == 1;
            if (!speck)
                continue;
            const int v = random.Random(128) + 127;
            at(x, y).g = v;
            at(x, y).r = 0;
            for (const QPoint n : {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)}) {
                at(n.x(), n.y()).g = v / 4;
                at(n.x(), n.y()).r = 0;
            }
        }
    }
    for (ModelPixel& m : px) {
        if (m.r == 255)
            continue;
        m = ModelPixel{m.g / 2, 0, m.g, m.g / 2};
    }
    return px;
}

// Two windows on clocks that read alike: one whose start-up the test
// finishes at once, the other left to its first paint (or to the first thing
// that needs it), as the program leaves it. The display's cursors are the
// program's, not the window's: they are forgotten once both are made, so
// that what the second window loads shows.
struct SideBySide {
    TestForm atOnce, late;
    PelmarProbe pa, pl;

    explicit SideBySide(std::uint64_t counter)
        : atOnce(TestFormSetup{.perf = counter}), late(TestFormSetup{.perf = counter, .finishStartup = false}),
          pa{*atOnce.form}, pl{*late.form}
    {
        ForgetCursors();
    }

    static void ForgetCursors()
    {
        platform::SetScreenCursor(CursorPointingLeft, QCursor(Qt::ArrowCursor));
        platform::SetScreenCursor(CursorPointingRight, QCursor(Qt::ArrowCursor));
    }
    // The display's two cursors are the game's own.
    static bool CursorsLoaded()
    {
        const auto same = [](int number, const char* name) {
            const QPixmap loaded = platform::LoadCursor(QLatin1String(name)).pixmap();
            const QPixmap screen = platform::ScreenCursor(number).pixmap();
            return !screen.isNull() && screen.toImage() == loaded.toImage();
        };
        return same(CursorPointingLeft, "CUR_LEFT") && same(CursorPointingRight, "CUR_RIGHT");
    }
};

} // namespace

Q_DECLARE_METATYPE(Px)

class TestAssets : public QObject {
    Q_OBJECT
private slots:
    // --- splats -------------------------------------------------------------------------
    void splatStampsAreSizedAndColoured()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        for (int i = 1; i <= 4; ++i) {
            const TBitmap& s = *p.SplatBitmaps()[std::size_t(i)];
            QCOMPARE(s.Width(), 168);
            QCOMPARE(s.Height(), 170);
            int specks = 0, centre = 0, corner = 0;
            for (int y = 0; y < s.Height(); ++y) {
                for (int x = 0; x < s.Width(); ++x) {
                    const Px v = At(s, x, y);
                    if (v[2] == 255) {
                        // Untouched background: red, nothing else, transparent.
                        QCOMPARE(v, (Px{0, 0, 255, 0}));
                        continue;
                    }
                    // Purple: red g, blue and alpha g / 2, no green.
                    QCOMPARE(v[1], 0);
                    QCOMPARE(v[0], v[2] >> 1);
                    QCOMPARE(v[3], v[2] >> 1);
                    const bool border = x == 0 || y == 0 || x == s.Width() - 1 || y == s.Height() - 1;
                    if (border)
                        QVERIFY2(v[2] <= 63, "a border pixel is never a speck's centre, only a halo");
                    if (v[2] >= 127) {
                        ++specks;
                        if (std::abs(x - 84) < 20 && std::abs(y - 85) < 20)
                            ++centre;
                        if (x < 40 && y < 40)
                            ++corner;
                    }
                }
            }
            QVERIFY2(specks > 200, qPrintable(QString::number(specks)));
            QVERIFY2(centre > corner, "the specks cluster along the rays, densest at the centre");
        }
    }

    void splatStampsAreTheSameAtEveryStart()
    {
        TestForm a({.start = 100000, .perf = 111}), b({.start = 700000, .perf = 98765});
        PelmarProbe pa{*a.form}, pb{*b.form};
        for (int i = 1; i <= 4; ++i)
            QVERIFY(SameBytes(*pa.SplatBitmaps()[std::size_t(i)], *pb.SplatBitmaps()[std::size_t(i)]));
        QVERIFY(SameBytes(*pa.GlowBitmap(), *pb.GlowBitmap()));
        // The four differ from one another.
        QVERIFY(!SameBytes(*pa.SplatBitmaps()[1], *pa.SplatBitmaps()[2]));
        QVERIFY(!SameBytes(*pa.SplatBitmaps()[3], *pa.SplatBitmaps()[4]));
        // The chance after the seeding differs between the two runs.
        QVERIFY(pa.m_random().Seed() != pb.m_random().Seed());
        QVERIFY(pa.Random(1000000) != pb.Random(1000000));
    }

    // --- what waits for the first paint -------------------------------------------------
    // The same clock for both: the one left to its first paint, as the
    // program leaves it, must match the one finished at once, stamp for stamp
    // and draw for draw.
    void stampsBuiltAfterTheFirstPaintAreTheSame()
    {
        SideBySide w(4242);
        auto [atOnce, late, pa, pl] = std::tie(w.atOnce.form, w.late.form, w.pa, w.pl);

        // Before the paint, once the queue has run: none of it yet, but the
        // complete idle frame, and the game's generator where it would have been.
        QCoreApplication::sendPostedEvents(late.get(), QEvent::MetaCall);
        QVERIFY(!pl.GlowBitmap());
        for (int i = 1; i <= 4; ++i)
            QVERIFY(!pl.SplatBitmaps()[std::size_t(i)]);
        QVERIFY(late->Website->URL_Caption().isEmpty());
        QVERIFY(late->windowIcon().isNull());
        QCOMPARE(pl.m_cursorScale(), 0.0);
        QVERIFY(!SideBySide::CursorsLoaded());
        QVERIFY(SameBytes(*pl.FrameBitmap(), *pa.FrameBitmap()));
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());

        late->show();
        QVERIFY(QTest::qWaitForWindowExposed(late.get()));
        QTRY_VERIFY(pl.GlowBitmap());
        for (int i = 1; i <= 4; ++i)
            QVERIFY(SameBytes(*pl.SplatBitmaps()[std::size_t(i)], *pa.SplatBitmaps()[std::size_t(i)]));
        QVERIFY(SameBytes(*pl.GlowBitmap(), *pa.GlowBitmap()));
        QCOMPARE(late->Website->URL_Caption(), QuillfenWebsite);
        QCOMPARE(late->windowIcon().availableSizes(), atOnce->windowIcon().availableSizes());
        QCOMPARE(pl.m_cursorScale(), late->devicePixelRatioF());
        QVERIFY(SideBySide::CursorsLoaded());
        // Building them drew nothing from the game's generator.
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());
    }

    // The first frame composed once the window has been asked to show: none
    // before, and then the same frame, gallery and generator as a window that
    // composed it at once; whether the queued composing or the first paint
    // comes first.
    void firstFrameComposedWhenShownIsTheSame()
    {
        SideBySide w(5150);
        auto [atOnce, late, pa, pl] = std::tie(w.atOnce.form, w.late.form, w.pa, w.pl);
        QVERIFY(!pl.ViewBitmap() && !pl.FrameBitmap() && !pl.GalleryBitmap());
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());

        late->show();
        QVERIFY(QTest::qWaitForWindowExposed(late.get()));
        QTRY_VERIFY(pl.GlowBitmap()); // the first paint has come and gone
        QVERIFY(pl.ViewBitmap());
        QVERIFY(SameBytes(*pl.ViewBitmap(), *pa.ViewBitmap()));
        QVERIFY(SameBytes(*pl.FrameBitmap(), *pa.FrameBitmap()));
        QVERIFY(SameBytes(*pl.GalleryBitmap(), *pa.GalleryBitmap()));
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());
        // What the display shows is that frame.
        QImage shown(late->Pb->size(), QImage::Format_RGB32);
        late->Pb->render(&shown);
        QCOMPARE(shown, pa.ViewBitmap()->Image().convertToFormat(QImage::Format_RGB32));
    }

    // The mouse moved over the display, a game started and a hit, all before
    // the window has shown anything: the game starts and scores exactly as on
    // a window made at once, taking only what it needs (the first frame, the
    // bank, the hit's stamps); the sound device stays closed and the cursor
    // waits, both until the first paint.
    void inputBeforeTheFirstPaintTakesOnlyWhatItNeeds()
    {
        FakeWaveOut device;
        TestForm atOnce(TestFormSetup{.perf = 8080}),
            late(TestFormSetup{.perf = 8080, .device = &device, .finishStartup = false});
        PelmarProbe pa{*atOnce.form}, pl{*late.form};
        SideBySide::ForgetCursors();

        late.form->DisplayMouseMove(100, 200);
        QVERIFY(!SideBySide::CursorsLoaded());
        QCOMPARE(pl.m_cursorScale(), 0.0);
        QVERIFY(late.form->Display->cursor().pixmap().isNull());

        late.form->PlayButMouseUp();
        atOnce.form->PlayButMouseUp();
        QVERIFY(pl.Playing() && pa.Playing());
        QCOMPARE(pl.TargetRow(), pa.TargetRow());
        QCOMPARE(pl.TargetX(), pa.TargetX());
        QCOMPARE(pl.TargetSpeed(), pa.TargetSpeed());
        QCOMPARE(pl.ThrowerX(), pa.ThrowerX());
        QVERIFY(SameBytes(*pl.ViewBitmap(), *pa.ViewBitmap()));
        QVERIFY(SameBytes(*pl.GalleryBitmap(), *pa.GalleryBitmap()));
        // The game's sounds on their channels, for the device to play once open.
        QCOMPARE(int(pl.Sounds().size()), 8);
        QCOMPARE(pl.Channels()[ChannelFanfare], &pl.Sounds()[SoundGameStart]);
        QCOMPARE(pl.Channels()[ChannelLoop], &pl.Sounds()[SoundBackground]);

        for (const QPoint at : {QPoint(75, 75), QPoint(20, 130)}) {
            pa.ResolveHit(at.x(), at.y());
            pl.ResolveHit(at.x(), at.y());
        }
        QVERIFY(pl.GlowBitmap());
        QVERIFY(SameBytes(*pl.TargetLeftBitmap(), *pa.TargetLeftBitmap()));
        QVERIFY(SameBytes(*pl.TargetRightBitmap(), *pa.TargetRightBitmap()));
        QVERIFY(SameBytes(*pl.GalleryBitmap(), *pa.GalleryBitmap()));
        QVERIFY(!SameBytes(*pl.TargetRightBitmap(), late.form->QuandelIm->Picture)); // a hit did mark him
        QCOMPARE(pl.ScoreValue(), pa.ScoreValue());
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());

        // The composing that was waiting in the queue changes nothing now,
        // and nothing of it has opened the device.
        QCoreApplication::processEvents();
        QVERIFY(SameBytes(*pl.ViewBitmap(), *pa.ViewBitmap()));
        QVERIFY(pl.Playing());
        QVERIFY(device.calls.isEmpty());
        QVERIFY(!late.form->BGS->isEnabled());

        // The first paint: the device, and the cursor of the last move.
        late.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(late.form.get()));
        QTRY_COMPARE(device.count("Open"), 1);
        QVERIFY(late.form->BGS->isEnabled());
        QVERIFY(SideBySide::CursorsLoaded());
        QCOMPARE(pl.m_cursorScale(), late.form->devicePixelRatioF());
        // The move came before the game, with the thrower at 0: the cursor
        // that points right, as it was chosen then.
        QCOMPARE(late.form->Display->cursor().pixmap().toImage(),
            platform::ScreenCursor(CursorPointingRight).pixmap().toImage());
        QCOMPARE(pl.Channels()[ChannelLoop], &pl.Sounds()[SoundBackground]);
        QCOMPARE(pl.m_random().Seed(), pa.m_random().Seed());
    }

    void splatsComeFromTheUnseededGenerator()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        std::array<TBitmap, 5> built;
        for (int i = 1; i <= 4; ++i)
            built[std::size_t(i)] = *p.SplatBitmaps()[std::size_t(i)];
        p.m_random().Randomize(0);
        p.BuildSplatBitmaps();
        for (int i = 1; i <= 4; ++i)
            QVERIFY(SameBytes(*p.SplatBitmaps()[std::size_t(i)], built[std::size_t(i)]));
        // From another state they come out otherwise.
        p.m_random().Randomize(1);
        p.BuildSplatBitmaps();
        QVERIFY(!SameBytes(*p.SplatBitmaps()[1], built[1]));
    }

    void splatsFollowTheRecipeDrawForDraw()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        platform::TRandom random; // seed 0, as at start-up
        for (int i = 1; i <= 4; ++i) {
            const TBitmap& built = *p.SplatBitmaps()[std::size_t(i)];
            const std::vector<ModelPixel> model = ModelSplat(random, 168, 170);
            for (int y = 0; y < 170; ++y)
                for (int x = 0; x < 168; ++x) {
                    const ModelPixel& m = model[std::size_t(y * 168 + x)];
                    if (At(built, x, y) != (Px{m.b, m.g, m.r, m.a}))
                        QFAIL(qPrintable(QStringLiteral("splat %1 pixel %2,%3").arg(i).arg(x).arg(y)));
                }
        }
    }

    // --- glow ---------------------------------------------------------------------------------
    void glowStampBounds()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap& g = *p.GlowBitmap();
        QCOMPARE(g.Width(), 336);
        QCOMPARE(g.Height(), 340);
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.Width(); ++x) {
                const Px v = At(g, x, y);
                QVERIFY(v[3] <= 62);
                QCOMPARE(v[1], 0);
                QCOMPARE(v[0], v[2] >> 1);
                QCOMPARE(v[3], v[2] >> 2);
            }
        for (const QPoint c : {QPoint(0, 0), QPoint(335, 0), QPoint(0, 339), QPoint(335, 339)})
            QCOMPARE(At(g, c.x(), c.y()), (Px{0, 0, 0, 0}));
        QCOMPARE(At(g, 168, 170), (Px{124, 0, 249, 62}));
        // It fades from the centre outward, and the rim is empty.
        for (int x = 168; x < 335; ++x)
            QVERIFY(At(g, x + 1, 170)[2] <= At(g, x, 170)[2]);
        for (int y = 170; y < 339; ++y)
            QVERIFY(At(g, 168, y + 1)[2] <= At(g, 168, y)[2]);
        QCOMPARE(At(g, 0, 170)[2], 0);
        QCOMPARE(At(g, 168, 0)[2], 0);
        QVERIFY(At(g, 100, 170)[2] > 0);
    }

    // --- gradient -------------------------------------------------------------------------------
    void blueFadeRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("red");
        QTest::newRow("0: black") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("255: full red") << 255 << 255;
        QTest::newRow("256: full red") << 256 << 255;
        QTest::newRow("257") << 257 << 254;
        QTest::newRow("510: red 1") << 510 << 1;
    }
    void blueFadeRows()
    {
        QFETCH(int, row);
        QFETCH(int, red);
        TestForm tf;
        const TBitmap& fade = tf.form->BlueFade->Picture;
        QCOMPARE(fade.Width(), 10);
        QCOMPARE(fade.Height(), 511);
        QCOMPARE(fade.BytesPerPixel(), 3);
        for (int x = 0; x < 10; ++x)
            QCOMPARE(fade.Pixel(x, row), platform::RGBColor(red, 0, 0));
    }

    void blueFadeIsOneColourARow()
    {
        TestForm tf;
        const TBitmap& fade = tf.form->BlueFade->Picture;
        for (int y = 0; y < 511; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(fade.Pixel(x, y), platform::RGBColor(y <= 255 ? y : 511 - y, 0, 0));
    }

    // --- stored pictures, mirrors, seats --------------------------------------------------------
    void storedPicturesAre32BitOnPureRed()
    {
        TestForm tf;
        const struct {
            platform::TImage* img;
            int w, h;
            bool keyed;
        } pictures[] = {{tf.form->Seat, 60, 86, false}, {tf.form->ConHands, 53, 21, false},
            {tf.form->QuandelIm, 150, 160, true}, {tf.form->ConAnim, 416, 23, true},
            {tf.form->SnelkImg, 150, 183, true}};
        for (const auto& pic : pictures) {
            QVERIFY(pic.img->Picture.Is32());
            QCOMPARE(pic.img->Picture.Width(), pic.w);
            QCOMPARE(pic.img->Picture.Height(), pic.h);
            if (pic.keyed)
                QCOMPARE(pic.img->Picture.Pixel(0, 0), platform::clRed);
        }
    }

    void mirrorsAreExact()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        const struct {
            const TBitmap& mirror;
            const TBitmap& picture;
        } pairs[] = {{*p.HandsMirrorBitmap(), tf.form->ConHands->Picture},
            {*p.ThrowerMirrorBitmap(), tf.form->SnelkImg->Picture},
            {*p.TargetLeftBitmap(), tf.form->QuandelIm->Picture}};
        for (const auto& pair : pairs) {
            const int w = pair.picture.Width();
            QCOMPARE(pair.mirror.Width(), w);
            QCOMPARE(pair.mirror.Height(), pair.picture.Height());
            for (int y = 0; y < pair.picture.Height(); ++y)
                for (int x = 0; x < w; ++x)
                    QCOMPARE(At(pair.mirror, x, y), At(pair.picture, w - 1 - x, y));
        }
        QVERIFY(!SameBytes(*p.ThrowerMirrorBitmap(), tf.form->SnelkImg->Picture));
    }

    void seatRowRepeatsTheSeat()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap& row = *p.SeatRowBitmap();
        const TBitmap& seat = tf.form->Seat->Picture;
        QCOMPARE(row.Width(), 840);
        QCOMPARE(row.Height(), 86);
        for (int y = 0; y < 86; ++y)
            for (int x = 0; x < 840; ++x)
                QCOMPARE(At(row, x, y), At(seat, x % 60, y));
    }

    void galleryRowsAreStaggered()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap& g = *p.GalleryBitmap();
        const TBitmap& seat = tf.form->Seat->Picture;
        QCOMPARE(g.Width(), 780);
        QCOMPARE(g.Height(), 516);
        for (int y = 0; y < 516; ++y) {
            const int k = y / 86 + 1;
            const int shift = (k % 2 == 1) ? 30 : 0; // rows 1, 3, 5 start with the right half of a seat
            for (int x = 0; x < 780; ++x)
                QVERIFY(SameColour(g, x, y, seat, (x + shift) % 60, y % 86));
        }
        // The seat picture is not symmetric under a half-seat shift, so the
        // stagger shows: row 1 and row 2 differ at the left edge.
        bool differ = false;
        for (int x = 0; x < 60 && !differ; ++x)
            for (int y = 0; y < 86 && !differ; ++y)
                differ = !SameColour(g, x, y, g, x, y + 86);
        QVERIFY(differ);
    }

    void resetSceneRestoresEverything()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap gallery = *p.GalleryBitmap();
        const TBitmap& target = tf.form->QuandelIm->Picture;
        p.TargetRightBitmap()->FillRect(10, 10, 90, 90, platform::RGBColor(1, 2, 3));
        p.TargetLeftBitmap()->FillRect(0, 0, 150, 160, platform::RGBColor(4, 5, 6));
        p.GalleryBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(7, 8, 9));
        p.ResetScene();
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 150; ++x) {
                QVERIFY(SameColour(*p.TargetRightBitmap(), x, y, target, x, y));
                QVERIFY(SameColour(*p.TargetLeftBitmap(), x, y, target, 149 - x, y));
            }
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x)
                QVERIFY(SameColour(*p.GalleryBitmap(), x, y, gallery, x, y));
    }

    // --- canvas rasterisers ------------------------------------------------------------------
    void lineLeavesOutItsEndPoint()
    {
        TBitmap b(8, 8);
        const TColor pen = platform::RGBColor(9, 8, 7);
        b.Line(1, 2, 6, 2, pen); // across: 1..5
        b.Line(0, 0, 0, 0, pen); // nothing
        b.Line(7, 7, 4, 4, pen); // diagonal, backwards: 7,7 6,6 5,5
        b.Line(2, 7, 3, 3, pen); // steep: one pixel a row, rows 7 to 4
        const QStringList want{
            "........",
            "........",
            ".#####..",
            "........",
            "...#....",
            "..#..#..",
            "..#...#.",
            "..#....#",
        };
        QCOMPARE(Pattern(b, pen), want);
        QCOMPARE(At(b, 1, 2), (Px{7, 8, 9, 255}));
        b.Line(-5, 1, 20, 1, pen); // clipped, no harm
        QCOMPARE(Pattern(b, pen)[1], QStringLiteral("########"));
    }

    void lineOn24Bits()
    {
        TBitmap b;
        b.SetSize24(4, 2);
        b.Line(0, 1, 4, 1, platform::RGBColor(200, 0, 0));
        QCOMPARE(b.Pixel(3, 1), platform::RGBColor(200, 0, 0));
        QCOMPARE(b.Pixel(3, 0), TColor(0));
        const std::uint8_t* row = b.ScanLine(1);
        QCOMPARE(int(row[0]), 0);   // blue
        QCOMPARE(int(row[2]), 200); // red
        QCOMPARE(int(row[3]), 0);   // the next pixel's blue
    }

    void ellipseFillsItsBoxWithoutCorners()
    {
        TBitmap b(8, 8);
        const TColor brush = platform::RGBColor(0, 0, 200), pen = platform::RGBColor(0, 150, 0);
        b.Ellipse(1, 1, 7, 7, brush, pen); // 6 x 6
        const QStringList pens{
            "........",
            "..####..",
            ".#....#.",
            ".#....#.",
            ".#....#.",
            ".#....#.",
            "..####..",
            "........",
        };
        const QStringList brushes{
            "........",
            "........",
            "..####..",
            "..####..",
            "..####..",
            "..####..",
            "........",
            "........",
        };
        QCOMPARE(Pattern(b, pen), pens);
        QCOMPARE(Pattern(b, brush), brushes);

        TBitmap small(4, 4);
        small.Ellipse(0, 0, 4, 4, brush, brush);
        QCOMPARE(Pattern(small, brush), (QStringList{".##.", "####", "####", ".##."}));

        TBitmap none(4, 4);
        none.Ellipse(2, 0, 2, 4, brush, brush); // no width
        QCOMPARE(Pattern(none, brush), (QStringList{"....", "....", "....", "...."}));
    }

    void largeEllipseIsSymmetricAndTouchesItsBox()
    {
        TBitmap b(40, 30);
        const TColor c = platform::RGBColor(1, 1, 1);
        b.Ellipse(3, 2, 37, 28, c, c);
        const QStringList rows = Pattern(b, c);
        for (int y = 0; y < 30; ++y) {
            QString mirrored = rows[y];
            std::reverse(mirrored.begin(), mirrored.end());
            QCOMPARE(mirrored, rows[y]);     // 3 + 37 = 40: symmetric about x = 20
            QCOMPARE(rows[y], rows[29 - y]); // 2 + 28 = 30: symmetric about y = 15
        }
        QVERIFY(rows[2].contains(QLatin1Char('#')));
        QVERIFY(!rows[1].contains(QLatin1Char('#')));
        QCOMPARE(rows[15].indexOf(QLatin1Char('#')), 3);
        QCOMPARE(rows[15].lastIndexOf(QLatin1Char('#')), 36);
    }
};

QTEST_MAIN(TestAssets)
#include "test_assets.moc"
