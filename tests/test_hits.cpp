// What a hit does: points and hits in the header, the two splat channels in
// turn, and the flour on both target pictures and on the seats around the
// figure (never under it).
#include "support/fakes.h"
#include "support/pixels.h"
#include "support/probe.h"

#include <QLabel>
#include <QtTest>
#include <array>

using platform::TBitmap;
using platform::TColor;

namespace {

// Compares row by row through ScanLine, four bytes a pixel, so the fourth channel counts as well.
// Differing sizes return false before a row is read, which keeps memcmp inside both bitmaps.
bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 4) != 0)
            return false;
    return true;
}

// Looks at the colour only: the fourth channel is ignored, so a key pixel counts as one whatever
// its alpha.
bool IsKey(const Px& v) { return v[0] == 0 && v[1] == 0 && v[2] == 255; }

// One stamp pixel blended onto one colour, as the game's blend does it.
Px BlendOnto(const Px& stamp, Px under)
{
    // The shift divides by 256, not 255, so even full alpha loses a little: 200 at alpha 255 gives
    // 51000 >> 8 = 199. At alpha 0 an under value of 100 would still drop to 99, which is why
    // callers skip such stamp pixels. under[3] is left as it was.
    const int a = stamp[3];
    for (std::size_t c = 0; c < 3; ++c)
        under[c] = (stamp[c] * a + under[c] * (255 - a)) >> 8;
    return under;
}

// A game in progress with the target standing at a known place.
struct Game {
    TestForm tf;
    // Must stay below tf: members are built in this order, and the probe is bound to the form that
    // tf holds.
    PelmarProbe p{*tf.form};
    explicit Game(int targetX = 390, int targetY = 420, int speed = 4)
    {
        // The game is started first, so the position and speed written below are the ones in force
        // when a test begins.
        p.StartGame();
        p.TargetX() = targetX;
        p.TargetY() = targetY;
        p.TargetSpeed() = speed;
    }
};

} // namespace

class TestHits : public QObject {
    Q_OBJECT
private slots:
    // --- points ----------------------------------------------------------------------------
    void points_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("points");
        // Points grow with the distance from (75, 75), which is not the picture's centre (75, 80).
        // Three pixels off on both axes still scores 1, while four across already scores 2.
        QTest::newRow("(75, 75)") << 75 << 75 << 1;
        QTest::newRow("(75, 80), the picture's centre") << 75 << 80 << 2;
        QTest::newRow("(10, 20)") << 10 << 20 << 120;
        QTest::newRow("(0, 0)") << 0 << 0 << 181;
        // 158 lies 83 below 75, past the limit, so the vertical distance counts as 80.
        QTest::newRow("(140, 158): dy clamped to 80") << 140 << 158 << 179;
        QTest::newRow("(149, 159): the most") << 149 << 159 << 200;
        QTest::newRow("(72, 78): within 3 of (75, 75)") << 72 << 78 << 1;
        QTest::newRow("(79, 75): 4 across") << 79 << 75 << 2;
    }
    void points()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, points);
        Game g;
        // Starting from non-zero values shows that a hit adds to the totals. The score label is
        // padded to six digits, so 1000 + 120 reads 001120, while the hit count is shown without
        // padding.
        g.p.ScoreValue() = 1000;
        g.p.HitCount() = 9;
        g.p.ResolveHit(x, y);
        QCOMPARE(g.p.ScoreValue(), 1000 + points);
        QCOMPARE(g.p.HitCount(), 10);
        QCOMPARE(g.tf.form->Score->text(), QStringLiteral("%1").arg(1000 + points, 6, 10, QLatin1Char('0')));
        QCOMPARE(g.tf.form->Hits->text(), QStringLiteral("10"));
    }

    void pointsStayBetween1And200()
    {
        Game g;
        int last = 0;
        for (int y = 0; y < 160; y += 13) {
            for (int x = 0; x < 150; x += 11) {
                g.p.ResolveHit(x, y);
                // The score is a running total, so the difference from the previous one isolates
                // this hit. Starting last at 0 relies on a new game having no points.
                const int points = g.p.ScoreValue() - last;
                last = g.p.ScoreValue();
                QVERIFY(points >= 1 && points <= 200);
            }
        }
    }

    // --- sounds ----------------------------------------------------------------------------------
    void hitSoundsAlternate()
    {
        Game g;
        auto& ch = g.p.Channels();
        auto& bank = g.p.Sounds();
        // With the channels emptied first, whatever stands in one afterwards was put there by a
        // hit, and the null check on channel 2 means something.
        g.p.StopAllChannels();
        QVERIFY(!g.p.HitAlternate());

        g.p.ResolveHit(30, 30);
        QCOMPARE(ch[3], &bank[2]);
        QCOMPARE(ch[1], &bank[5]);
        QVERIFY(ch[2] == nullptr);
        QVERIFY(g.p.HitAlternate());

        g.p.ResolveHit(30, 30);
        QCOMPARE(ch[2], &bank[4]);
        QCOMPARE(ch[1], &bank[5]); // the first hit's sample plays on
        QVERIFY(!g.p.HitAlternate());

        // A non-zero position is planted because a sample already at 0 could not show that the
        // third hit restarts it. Channels 2 and 3 are checked after it to show that each alternate
        // sample stays in its own channel.
        bank[5].Position = 1234;
        g.p.ResolveHit(30, 30);
        QCOMPARE(ch[1], &bank[5]);
        QCOMPARE(bank[5].Position, std::int64_t(0)); // restarted
        QCOMPARE(ch[2], &bank[4]);
        QCOMPARE(ch[3], &bank[2]);
        QVERIFY(g.p.HitAlternate());
    }

    // --- flour on the target ----------------------------------------------------------------------
    void targetRedNeverChanges()
    {
        Game g;
        const TBitmap left0 = *g.p.TargetLeftBitmap(), right0 = *g.p.TargetRightBitmap();
        const QPoint hits[] = {{0, 0}, {149, 159}, {75, 80}, {10, 150}, {140, 5}, {60, 40}, {90, 120}};
        for (int round = 0; round < 6; ++round)
            for (const QPoint& h : hits)
                g.p.ResolveHit(h.x(), h.y());
        int changed = 0;
        for (const auto& [now, before] :
            {std::pair{g.p.TargetLeftBitmap().get(), &left0}, std::pair{g.p.TargetRightBitmap().get(), &right0}}) {
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 150; ++x) {
                    // Checked in both directions: a red pixel must stay red, and flour must not
                    // turn a figure pixel into pure red, which would change the outline that bombs
                    // are tested against.
                    QCOMPARE(IsKey(At(*now, x, y)), IsKey(At(*before, x, y)));
                    if (IsKey(At(*before, x, y)))
                        QCOMPARE(At(*now, x, y), At(*before, x, y));
                    else if (At(*now, x, y) != At(*before, x, y))
                        ++changed;
                }
        }
        QVERIFY(changed > 1000); // the figure did get floured
    }

    void marksLandAtTheSameXOnBothPictures()
    {
        // Both pictures one colour: the marks of a hit at x = 20 are the same
        // on both, not mirrored.
        Game g;
        const TColor skin = platform::RGBColor(220, 180, 150);
        g.p.TargetLeftBitmap()->FillRect(0, 0, 150, 160, skin);
        g.p.TargetRightBitmap()->FillRect(0, 0, 150, 160, skin);
        g.p.ResolveHit(20, 30);
        QVERIFY(SameBytes(*g.p.TargetLeftBitmap(), *g.p.TargetRightBitmap()));
        // Strongest at the hit: the glow peaks there (weight 62).
        const Px hit = At(*g.p.TargetRightBitmap(), 20, 30);
        // This pixel is 129 columns from the hit. The fill gave both pixels a green value of 180,
        // so a lower value here can only come from a mark that reaches this far.
        const Px far = At(*g.p.TargetRightBitmap(), 149, 30);
        QVERIFY(hit[1] < far[1]);
        QVERIFY(far[1] < 180); // the glow is larger than the figure
    }

    void splatIsTheFirstDrawAndEachHitDrawsAgain()
    {
        // Two hits in one bomb pass are the same as two hits one after the
        // other, each with its own splat draw: compare with a twin window.
        Game a, b;
        // The twins must start from the same seed, otherwise they could draw different splats and
        // the byte comparisons below would mean nothing.
        QCOMPARE(a.p.m_random().Seed(), b.p.m_random().Seed());
        for (Game* g : {&a, &b}) {
            // A solid fill leaves no red gap in the box, so both bombs are sure to strike in the
            // single pass.
            g->p.TargetLeftBitmap()->FillRect(0, 0, 150, 160, platform::RGBColor(220, 180, 150));
            g->p.TargetRightBitmap()->FillRect(0, 0, 150, 160, platform::RGBColor(220, 180, 150));
        }
        // Works on a copy, so the game's own generator is not advanced. Two draws of Random(4)
        // must leave the same seed as the pass, which rules out any extra draw per hit.
        platform::TRandom expected = a.p.m_random();
        expected.Random(4);
        expected.Random(4);

        // Window a: two bombs land in the same pass (target box 315..464 x 260..419).
        for (int x : {330, 440}) {
            tConBom bomb;
            bomb.X = x;
            bomb.Y = x == 330 ? 292 : 380; // 300 and 388 after the fall
            a.p.Bombs().push_back(bomb);
        }
        a.p.BombPass();
        QCOMPARE(a.p.HitCount(), 2);
        QCOMPARE(a.p.m_random().Seed(), SeedOf(expected));

        // Window b: the same two hits by hand, in list order.
        b.p.ResolveHit(330 - 315, 300 - 260);
        // Less the box corner (315, 260), the second bomb strikes at (125, 128). The order
        // matters, since each hit takes the next draw and blends over the marks already there.
        b.p.ResolveHit(440 - 315, 388 - 260);
        QCOMPARE(a.p.ScoreValue(), b.p.ScoreValue());
        QVERIFY(SameBytes(*a.p.TargetRightBitmap(), *b.p.TargetRightBitmap()));
        QVERIFY(SameBytes(*a.p.TargetLeftBitmap(), *b.p.TargetLeftBitmap()));
        QVERIFY(SameBytes(*a.p.GalleryBitmap(), *b.p.GalleryBitmap()));
    }

    // --- flour on the seats -------------------------------------------------------------------------
    void galleryFlourAroundTheSilhouetteOnly()
    {
        Game g(400, 430, -5); // walking left: the left picture is shown
        const int hitX = 40, hitY = 50;
        const TBitmap before = *g.p.GalleryBitmap();
        const TBitmap shown = *g.p.TargetLeftBitmap();
        // A copy taken before the hit foretells its splat. Random(4) gives 0 to 3, so k runs from
        // 1 to 4 and slot 0 is never chosen here.
        platform::TRandom r = g.p.m_random();
        const int k = r.Random(4) + 1;
        g.p.ResolveHit(hitX, hitY);

        const TBitmap& glow = *g.p.GlowBitmap();
        const TBitmap& splat = *g.p.SplatBitmaps()[std::size_t(k)];
        const TBitmap& after = *g.p.GalleryBitmap();
        // The figure's corner is (325, 270). The glow starts at (232, 180) and is centred on the
        // figure, at (400, 350); the splat starts at (281, 235) and is centred on the hit, at
        // (365, 320). The glow would end at row 520, so its last four rows fall below the 516 rows
        // of the gallery.
        const int figX = 400 - 75, figY = 430 - 160;
        const int glowX = 400 - 168, glowY = 430 - 80 - 170;
        const int splatX = figX + hitX - 84, splatY = figY + hitY - 85;
        const TBitmap& figure = *g.p.TargetLeftBitmap(); // already floured: same outline
        int under = 0, specked = 0;
        for (int y = 0; y < 516; ++y) {
            for (int x = 0; x < 780; ++x) {
                const bool inFigure = x >= figX && x < figX + 150 && y >= figY && y < figY + 160;
                // inFigure has to be tested first, as it keeps At within the 150 x 160 picture.
                const bool silhouette = inFigure && !IsKey(At(shown, x - figX, y - figY));
                if (inFigure)
                    QCOMPARE(IsKey(At(figure, x - figX, y - figY)), !silhouette);

                Px want = At(before, x, y);
                const bool inGlow = x >= glowX && x < glowX + 336 && y >= glowY && y < glowY + 340;
                const Px gp = inGlow ? At(glow, x - glowX, y - glowY) : Px{0, 0, 0, 0};
                const bool glows = gp[3] > 0 && !(gp[0] == 0 && gp[1] == 0 && gp[2] == 0);
                if (glows)
                    want = BlendOnto(gp, want);
                // Outside the silhouette the order is glow, splat, glow again; behind it only the
                // first glow lands. The blend truncates at each step, so another order would give
                // other bytes.
                if (!silhouette) {
                    const bool inSplat = x >= splatX && x < splatX + 168 && y >= splatY && y < splatY + 170;
                    const Px sp = inSplat ? At(splat, x - splatX, y - splatY) : Px{0, 0, 255, 0};
                    if (sp[3] > 0 && !IsKey(sp)) {
                        want = BlendOnto(sp, want);
                        ++specked;
                    }
                    if (glows)
                        want = BlendOnto(gp, want);
                } else {
                    ++under;
                }
                // A hit also writes the fourth channel: 0 behind the silhouette and 255 everywhere
                // else.
                want[3] = silhouette ? 0 : 255;
                if (At(after, x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("gallery pixel %1,%2").arg(x).arg(y)));
            }
        }
        // Guards against an empty pass: both the masked area and the splat must have covered a
        // fair number of pixels.
        QVERIFY(under > 1000);
        QVERIFY(specked > 100);
    }

    void hitNearTheEdgesStampsWhatIsInside()
    {
        // The figure half out of the display on the left, a hit at its corner.
        Game g(-20, 100, 3);
        const TBitmap before = *g.p.GalleryBitmap();
        // The box corner is (-95, -60), so this hit's splat, 84 columns to either side, lies
        // wholly off the gallery. The next hit falls at (54, 99), inside it.
        g.p.ResolveHit(0, 0);
        g.p.ResolveHit(149, 159);
        QCOMPARE(g.p.HitCount(), 2);
        QVERIFY(!SameBytes(before, *g.p.GalleryBitmap()));
    }

    void resetSceneWipesAllMarks()
    {
        Game g;
        const TBitmap left = *g.p.TargetLeftBitmap(), right = *g.p.TargetRightBitmap();
        const TBitmap gallery = *g.p.GalleryBitmap();
        for (int i = 0; i < 5; ++i)
            g.p.ResolveHit(20 + 20 * i, 30 + 20 * i);
        // Proves that marks were there to wipe; without it a hit that draws nothing would let the
        // test pass.
        QVERIFY(!SameBytes(left, *g.p.TargetLeftBitmap()));
        g.p.ResetScene();
        QVERIFY(SameBytes(left, *g.p.TargetLeftBitmap()));
        QVERIFY(SameBytes(right, *g.p.TargetRightBitmap()));
        // Only the three colour bytes are compared, because hits rewrite the fourth one too.
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x)
                QVERIFY(std::memcmp(g.p.GalleryBitmap()->ScanLine(y) + x * 4, gallery.ScanLine(y) + x * 4, 3) == 0);
    }
};

QTEST_MAIN(TestHits)
#include "test_hits.moc"
