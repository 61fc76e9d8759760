// The game's own pictures, cursors, icon and sounds, as the program finds
// them in its embedded resources: sizes, the purity of the red key, the
// hands lining up with the thrower, the header ramp, the cursors, the icon
// and the format of the samples; the packing of the pictures.
#include "platform/toolkit/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr QRgb kKey = 0xFF0000; // pure red, as RGB bytes

QRgb Rgb(QRgb c) { return c & 0xFFFFFF; }

// How far a colour lies from pure red (Euclidean, in RGB bytes).
double DistanceToKey(QRgb c)
{
    const double dr = 255 - qRed(c), dg = qGreen(c), db = qBlue(c);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// A colour that a player would see as "red like the background": strongly
// red-dominant. A figure colour like this would be an anti-aliased fringe of
// red mixed into the figure's edge.
bool RedDominant(QRgb c) { return qRed(c) >= 120 && qRed(c) - std::max(qGreen(c), qBlue(c)) >= 110; }

QImage Picture(const QString& name)
{
    return platform::EmbeddedResources().LoadPicture(name).convertToFormat(QImage::Format_ARGB32);
}

QByteArray Sound(int id)
{
    const auto bytes = platform::EmbeddedResources().FindResource(QStringLiteral("SFX"), id);
    return bytes ? *bytes : QByteArray();
}

int KeyPixelsIn(const QImage& im, const QRect& box)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (Rgb(im.pixel(x, y)) == kKey)
                ++n;
    return n;
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT
private slots:
    void picturesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Seat") << "Seat" << QSize(60, 86);
        QTest::newRow("QuandelIm") << "QuandelIm" << QSize(150, 160);
        QTest::newRow("SnelkImg") << "SnelkImg" << QSize(150, 183);
        QTest::newRow("ConHands") << "ConHands" << QSize(53, 21);
        QTest::newRow("ConAnim") << "ConAnim" << QSize(416, 23);
        QTest::newRow("But") << "But" << QSize(83, 72);
        QTest::newRow("PlayBut") << "PlayBut" << QSize(65, 72);
        QTest::newRow("Image1") << "Image1" << QSize(10, 40);
    }
    void picturesHaveTheirSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage im = Picture(name);
        QVERIFY2(!im.isNull(), qPrintable(name));
        QCOMPARE(im.size(), size);
        // No picture relies on transparency: the game ignores the fourth byte.
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                QVERIFY2(qAlpha(im.pixel(x, y)) == 255,
                    qPrintable(QStringLiteral("%1 (%2,%3)").arg(name).arg(x).arg(y)));
    }

    void keyedPicturesArePure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("QuandelIm") << "QuandelIm";
        QTest::newRow("SnelkImg") << "SnelkImg";
        QTest::newRow("ConAnim") << "ConAnim";
    }
    void keyedPicturesArePure()
    {
        QFETCH(QString, name);
        const QImage im = Picture(name);
        QVERIFY(!im.isNull());
        int key = 0, figure = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QRgb c = Rgb(im.pixel(x, y));
                if (c == kKey) {
                    ++key;
                    continue;
                }
                ++figure;
                const QString where = QStringLiteral("%1 (%2,%3) = %4,%5,%6")
                                          .arg(name)
                                          .arg(x)
                                          .arg(y)
                                          .arg(qRed(c))
                                          .arg(qGreen(c))
                                          .arg(qBlue(c));
                QVERIFY2(DistanceToKey(c) >= 60, qPrintable(where + " lies next to the key"));
                QVERIFY2(!RedDominant(c), qPrintable(where + " is a red fringe"));
            }
        // Both the background and the figure are there in earnest.
        const int total = im.width() * im.height();
        QVERIFY2(key > total / 5, qPrintable(QString::number(key)));
        QVERIFY2(figure > total / 5, qPrintable(QString::number(figure)));
    }

    void figuresStandFree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("QuandelIm") << "QuandelIm";
        QTest::newRow("SnelkImg") << "SnelkImg";
    }
    void figuresStandFree()
    {
        // No figure is cut by the picture's edge: its top row and its left
        // and right columns are background (the feet may touch the bottom).
        QFETCH(QString, name);
        const QImage im = Picture(name);
        QCOMPARE(KeyPixelsIn(im, QRect(0, 0, im.width(), 1)), im.width());
        QCOMPARE(KeyPixelsIn(im, QRect(0, 0, 1, im.height())), im.height());
        QCOMPARE(KeyPixelsIn(im, QRect(im.width() - 1, 0, 1, im.height())), im.height());
    }

    void bombCellsEachHoldABomb()
    {
        const QImage im = Picture(QStringLiteral("ConAnim"));
        for (int cell = 0; cell < 8; ++cell) {
            const QRect box(cell * 52, 0, 52, 23);
            const int figure = box.width() * box.height() - KeyPixelsIn(im, box);
            QVERIFY2(figure > 150, qPrintable(QStringLiteral("cell %1: %2").arg(cell).arg(figure)));
            // The bomb stays inside its cell: the cell's side columns are key.
            QCOMPARE(KeyPixelsIn(im, QRect(box.left(), 0, 1, 23)), 23);
            QCOMPARE(KeyPixelsIn(im, QRect(box.right(), 0, 1, 23)), 23);
        }
    }

    void handsAreOpaqueAndLineUp()
    {
        const QImage hands = Picture(QStringLiteral("ConHands"));
        const QImage thrower = Picture(QStringLiteral("SnelkImg"));
        // Drawn opaque: the background of the hands picture must never look
        // like the key, which would show as a red block.
        for (int y = 0; y < hands.height(); ++y)
            for (int x = 0; x < hands.width(); ++x)
                QVERIFY2(DistanceToKey(hands.pixel(x, y)) >= 60, qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
        // The hands go at (47, 154) of the thrower and, on the mirrored
        // pair, at (50, 154): both places must lie wholly on his figure, or
        // the hands' rectangle shows against the benches.
        QCOMPARE(KeyPixelsIn(thrower, QRect(QPoint(47, 154), hands.size())), 0);
        const QImage mirrored = thrower.mirrored(true, false);
        QCOMPARE(KeyPixelsIn(mirrored, QRect(QPoint(50, 154), hands.size())), 0);
        // And the hands' edges run on into the body around them: across
        // the rectangle's edge the colours change no more than they do one
        // pixel further out, between two neighbours of the thrower's own.
        auto diff = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        const int w = hands.width(), h = hands.height();
        long across = 0, outside = 0;
        for (int x = 0; x < w; ++x) {
            across += diff(hands.pixel(x, 0), thrower.pixel(47 + x, 153));
            outside += diff(thrower.pixel(47 + x, 153), thrower.pixel(47 + x, 152));
            across += diff(hands.pixel(x, h - 1), thrower.pixel(47 + x, 154 + h));
            outside += diff(thrower.pixel(47 + x, 154 + h), thrower.pixel(47 + x, 155 + h));
        }
        for (int y = 0; y < h; ++y) {
            across += diff(hands.pixel(0, y), thrower.pixel(46, 154 + y));
            outside += diff(thrower.pixel(46, 154 + y), thrower.pixel(45, 154 + y));
            across += diff(hands.pixel(w - 1, y), thrower.pixel(47 + w, 154 + y));
            outside += diff(thrower.pixel(47 + w, 154 + y), thrower.pixel(48 + w, 154 + y));
        }
        const long n = 2 * (w + h);
        QVERIFY2(across / n <= 2 * outside / n + 30,
            qPrintable(QStringLiteral("across %1, outside %2").arg(across / n).arg(outside / n)));
    }

    void seatTilesWithoutSeams()
    {
        const QImage seat = Picture(QStringLiteral("Seat"));
        // Side by side, the last column runs into the first as smoothly as
        // neighbouring columns inside the picture do.
        auto columnStep = [&](int a, int b) {
            long d = 0;
            for (int y = 0; y < seat.height(); ++y) {
                const QRgb p = seat.pixel(a, y), q = seat.pixel(b, y);
                d += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
            return d;
        };
        long worstInside = 0;
        for (int x = 0; x + 1 < seat.width(); ++x)
            worstInside = std::max(worstInside, columnStep(x, x + 1));
        QVERIFY2(columnStep(seat.width() - 1, 0) <= worstInside,
            qPrintable(QStringLiteral("%1 > %2").arg(columnStep(seat.width() - 1, 0)).arg(worstInside)));
        // Nothing of the key colour in the backdrop.
        QCOMPARE(KeyPixelsIn(seat, seat.rect()), 0);
    }

    void headerRampFallsEvenly()
    {
        const QImage ramp = Picture(QStringLiteral("Image1"));
        for (int y = 0; y < ramp.height(); ++y) {
            const QRgb first = ramp.pixel(0, y);
            QCOMPARE(qRed(first), qGreen(first));
            QCOMPARE(qRed(first), qBlue(first));
            for (int x = 1; x < ramp.width(); ++x)
                QCOMPARE(Rgb(ramp.pixel(x, y)), Rgb(first));
            const double expected = 208.0 * (39 - y) / 39.0;
            QVERIFY2(std::abs(qRed(first) - expected) <= 1.0,
                qPrintable(QStringLiteral("row %1: %2").arg(y).arg(qRed(first))));
        }
        QCOMPARE(qRed(ramp.pixel(0, 0)), 208);
        QCOMPARE(qRed(ramp.pixel(0, 39)), 0);
    }

    void buttonsShowYellowOnPurple_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("But") << "But";
        QTest::newRow("PlayBut") << "PlayBut";
    }
    void buttonsShowYellowOnPurple()
    {
        QFETCH(QString, name);
        const QImage im = Picture(name);
        for (int half = 0; half < 2; ++half) {
            int yellow = 0, purple = 0;
            for (int y = half * 36; y < half * 36 + 36; ++y)
                for (int x = 0; x < im.width(); ++x) {
                    const QRgb c = im.pixel(x, y);
                    if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80)
                        ++yellow;
                    else if (qBlue(c) > qGreen(c) + 40 && qRed(c) > qGreen(c) + 20)
                        ++purple;
                }
            QVERIFY2(yellow > 40, qPrintable(QStringLiteral("half %1: %2 yellow").arg(half).arg(yellow)));
            QVERIFY2(purple > im.width() * 36 / 2,
                qPrintable(QStringLiteral("half %1: %2 purple").arg(half).arg(purple)));
        }
        // The two halves differ (pressed / Stop).
        QVERIFY(im.copy(0, 0, im.width(), 36) != im.copy(0, 36, im.width(), 36));
    }

    // Each cursor at each scale: the picture drawn for it, 32 units with the
    // hot spot at the centre, black ringed in white on transparency.
    void cursorsAreTwoColourArrows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pointsLeft");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("side"); // pixels of the picture chosen
        for (const auto& [name, left] : {std::pair{"CUR_LEFT", true}, std::pair{"CUR_RIGHT", false}}) {
            const auto row = [&](const char* what, qreal scale, int side) {
                QTest::addRow("%s %s", name, what) << QString::fromLatin1(name) << left << scale << side;
            };
            row("scale 1", 1.0, 32);
            row("below 1", 0.75, 32);
            row("scale 1.25", 1.25, 48);
            row("scale 1.5", 1.5, 48);
            row("scale 1.75", 1.75, 64);
            row("scale 2", 2.0, 64);
            row("scale 3: the largest", 3.0, 64);
        }
    }
    void cursorsAreTwoColourArrows()
    {
        QFETCH(QString, name);
        QFETCH(bool, pointsLeft);
        QFETCH(qreal, scale);
        QFETCH(int, side);
        const QCursor cursor = platform::LoadCursor(name, scale);
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), QPoint(16, 16)); // in units off X11
        QCOMPARE(cursor.pixmap().deviceIndependentSize(), QSizeF(32, 32));
        const QImage im = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(im.size(), QSize(side, side));
        int black = 0, white = 0;
        std::vector<int> height(std::size_t(side), 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb c = im.pixel(x, y);
                if (qAlpha(c) == 0)
                    continue;
                QVERIFY2(qAlpha(c) == 255, qPrintable(QStringLiteral("(%1,%2) half transparent").arg(x).arg(y)));
                if (Rgb(c) == 0x000000) {
                    ++black;
                    ++height[std::size_t(x)];
                } else {
                    QVERIFY2(Rgb(c) == 0xFFFFFF,
                        qPrintable(QStringLiteral("(%1,%2) neither black nor white").arg(x).arg(y)));
                    ++white;
                }
            }
        // As much arrow and ring for the area, at every size.
        const int area = side * side;
        QVERIFY2(black * 1024 > 100 * area, qPrintable(QString::number(black)));
        QVERIFY2(white * 1024 > 40 * area, qPrintable(QString::number(white)));
        // The hot spot lies on the arrow, and its head - the tallest
        // column - lies on the side it points to.
        QCOMPARE(Rgb(im.pixel(side / 2, side / 2)), QRgb(0x000000));
        const int head = int(std::max_element(height.begin(), height.end()) - height.begin());
        QVERIFY2(pointsLeft ? head < side / 2 : head > side / 2, qPrintable(QString::number(head)));
        // The arrow fills the same part of the picture at every size.
        const int blackAt32 = [&] {
            const QImage small = platform::LoadCursor(name).pixmap().toImage();
            int n = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    n += qAlpha(small.pixel(x, y)) == 255 && Rgb(small.pixel(x, y)) == 0;
            return n;
        }();
        const double ratio = double(black) / area / (double(blackAt32) / 1024);
        QVERIFY2(ratio > 0.85 && ratio < 1.15, qPrintable(QString::number(ratio)));
    }

    void iconHasEverySize()
    {
        const QIcon icon = platform::MainIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int s : {16, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            const QImage im(QStringLiteral(":/icon/MAINICON-%1.png").arg(s));
            QCOMPARE(im.size(), QSize(s, s));
            // A face fills most of it: at least half the pixels are opaque.
            int opaque = 0;
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    opaque += qAlpha(im.pixel(x, y)) > 200;
            QVERIFY2(opaque > s * s / 2, qPrintable(QString::number(opaque)));
        }
    }

    void windowIconStopsAtTheTaskBarsSize()
    {
        // Every size the toolkit has goes to the window manager when the
        // window shows; the larger ones are for the desktop's menu only.
        QList<QSize> sizes = platform::MainIcon(platform::WindowIconLargest).availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
    }

    void soundsHaveTheirFormat_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("loops");
        QTest::newRow("101 about") << 101 << 169600 << false;
        QTest::newRow("102 game over") << 102 << 40768 << false;
        QTest::newRow("103 splat") << 103 << 3407 << false;
        QTest::newRow("104 background") << 104 << 112384 << true;
        QTest::newRow("105 ooh") << 105 << 57407 << false;
        QTest::newRow("106 countdown") << 106 << 12816 << true;
        QTest::newRow("107 start") << 107 << 44064 << false;
    }
    void soundsHaveTheirFormat()
    {
        QFETCH(int, id);
        QFETCH(int, samples);
        QFETCH(bool, loops);
        const QByteArray raw = Sound(id);
        const auto* s = reinterpret_cast<const unsigned char*>(raw.constData());
        const int n = int(raw.size());
        // Raw samples at 11025 a second, about as long as the table says.
        QVERIFY2(std::abs(n - samples) <= samples / 20, qPrintable(QString::number(n)));
        QVERIFY2(!raw.startsWith("RIFF"), "a header where raw samples belong");
        int lo = 255, hi = 0, rails = 0;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            lo = std::min<int>(lo, s[i]);
            hi = std::max<int>(hi, s[i]);
            rails += s[i] == 0 || s[i] == 255;
            sum += s[i];
        }
        // Unsigned around 128 (a signed sample would sit near 0 or wrap).
        QVERIFY2(std::abs(sum / n - 128.0) < 4.0, qPrintable(QString::number(sum / n)));
        // The mixer plays each at a quarter swing: the whole range is used,
        QVERIFY2(lo <= 8 || hi >= 247, qPrintable(QStringLiteral("%1..%2").arg(lo).arg(hi)));
        QVERIFY2(lo < 100 && hi > 156, qPrintable(QStringLiteral("%1..%2").arg(lo).arg(hi)));
        // without clipping flat on the rails.
        QVERIFY2(rails <= std::max(3, n / 2000), qPrintable(QString::number(rails)));
        if (loops) {
            // The end runs into the start without a click.
            QVERIFY2(std::abs(int(s[n - 1]) - int(s[0])) <= 6,
                qPrintable(QStringLiteral("%1 -> %2").arg(s[n - 1]).arg(s[0])));
        } else {
            // A one-shot begins and ends near silence.
            QVERIFY2(std::abs(int(s[0]) - 128) <= 6, qPrintable(QString::number(s[0])));
            QVERIFY2(std::abs(int(s[n - 1]) - 128) <= 6, qPrintable(QString::number(s[n - 1])));
        }
    }

    // --- packed pictures -----------------------------------------------------------
    // Every stored picture comes out of the program with exactly the pixels
    // of its PNG source, and packing keeps any picture whole: opaque or not,
    // grey, paletted, one bit or 16 bits a channel.
    void packedPicturesKeepTheirPixels_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QString>("name");
        const QDir sources(QStringLiteral(PELMAR_SOURCE_DIR "/resources/pictures"));
        const QStringList pngs = sources.entryList({QStringLiteral("*.png")}, QDir::Files);
        QCOMPARE(pngs.size(), 8);
        for (const QString& png : pngs)
            QTest::newRow(qPrintable(png)) << QImage(sources.filePath(png)) << QFileInfo(png).completeBaseName();
        QImage scene(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 0xFF, (x + y) * 5));
        QTest::newRow("with alpha") << scene << QString();
        QTest::newRow("opaque") << scene.convertToFormat(QImage::Format_RGB32) << QString();
        QTest::newRow("grey") << scene.convertToFormat(QImage::Format_Grayscale8) << QString();
        QTest::newRow("palette") << scene.convertToFormat(QImage::Format_Indexed8) << QString();
        QTest::newRow("one bit") << scene.convertToFormat(QImage::Format_Mono) << QString();
        QTest::newRow("16 bits a channel") << scene.convertToFormat(QImage::Format_RGBA64) << QString();
    }
    void packedPicturesKeepTheirPixels()
    {
        QFETCH(QImage, source);
        QFETCH(QString, name);
        QVERIFY(!source.isNull());
        const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage expected = source.convertToFormat(format);
        const QImage unpacked = platform::UnpackPicture(platform::PackPicture(source));
        QCOMPARE(unpacked.format(), format);
        QCOMPARE(unpacked, expected);
        if (!name.isEmpty()) {
            // What the build embedded.
            const QImage embedded = platform::EmbeddedResources().LoadPicture(name);
            QCOMPARE(embedded.format(), format);
            QCOMPARE(embedded, expected);
        }
    }

    // Anything that is not a whole packed picture gives a null picture.
    void brokenPackedPictureGivesNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QImage small(5, 3, QImage::Format_RGB32);
        small.fill(Qt::green);
        const QByteArray good = platform::PackPicture(small);
        QVERIFY(!platform::UnpackPicture(good).isNull());
        QCOMPARE(good.size(), 16 + 5 * 3 * 4);
        const auto withHeader = [&good](int at, quint32 value) {
            QByteArray b = good;
            qToLittleEndian<quint32>(value, b.data() + at);
            return b;
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n and more bytes than a header");
        QTest::newRow("header only") << good.left(16);
        QTest::newRow("a pixel short") << good.left(good.size() - 4);
        QTest::newRow("a byte too many") << good + QByteArray(1, '\0');
        QTest::newRow("no width") << withHeader(4, 0);
        QTest::newRow("no height") << withHeader(8, 0);
        QTest::newRow("transparency flag 2") << withHeader(12, 2);
        QTest::newRow("9000 wide") << withHeader(4, 9000);
        QTest::newRow("sizes that overflow") << withHeader(4, 0xFFFFFFFFu);
    }
    void brokenPackedPictureGivesNoPicture()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(platform::UnpackPicture(bytes).isNull());
    }
};

QTEST_MAIN(TestResources)
#include "test_resources.moc"
