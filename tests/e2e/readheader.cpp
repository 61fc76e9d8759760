// Reads the header of a screenshot of the running game: the score, the hits
// and the remaining time, as a person reads them off the screen.
//
// Usage: pelmar-readheader SHOT.png X Y
//   X, Y: the screen position of the main window's client area.
// Prints one line: "score=000120 hits=02 time=27". It must run on the same X
// server as the game, so that its text is drawn by the same fonts: it builds
// a window of its own (never shown), puts candidate texts into the header's
// labels, draws the header and keeps, for each label, the candidate whose
// picture is nearest to the screenshot. A label that is hidden (the time
// blinks in the last seconds) reads as "--".
//
// pelmar-readheader --cursor
//   Prints which of the game's two cursors the X server shows now: "left",
//   "right", or "other".
#include "dialogs/Gameend.h"
#include "dialogs/HsTable.h"
#include "main/QuandelMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cmath>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdio>
#include <limits>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// Sum of absolute differences of the colour bytes over a rectangle.
qint64 Distance(const QImage& a, const QImage& b, int width)
{
    qint64 d = 0;
    const int w = std::min({a.width(), b.width(), width});
    const int h = std::min(a.height(), b.height());
    for (int y = 0; y < h; ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            d += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x]))
                + std::abs(qBlue(pa[x]) - qBlue(pb[x]));
        }
    }
    return d;
}

struct Reader {
    TPelmarForm& form;
    QImage shot;
    QPoint origin;

    QRect Area(QLabel* label) const { return label->geometry().intersected(QRect(0, 0, form.Header->width(), 40)); }

    QImage Seen(QLabel* label) const
    {
        const QRect r = Area(label).translated(origin);
        return shot.copy(r).convertToFormat(QImage::Format_RGB32);
    }

    QImage Drawn(QLabel* label, const QString& text, bool visible = true) const
    {
        label->setText(text);
        label->setVisible(visible);
        const QImage img = form.Header->grab(Area(label)).toImage().convertToFormat(QImage::Format_RGB32);
        label->setVisible(true);
        return img;
    }

    // The nearest of a list of whole texts ("" stands for a hidden label).
    QString Nearest(QLabel* label, const QStringList& candidates) const
    {
        const QImage seen = Seen(label);
        QString best;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QString& c : candidates) {
            const qint64 d = Distance(seen, Drawn(label, c, !c.isEmpty()), seen.width());
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
        return best.isEmpty() ? QStringLiteral("--") : best;
    }

    // A number of any length, digit by digit from the left.
    QString Digits(QLabel* label, int count) const
    {
        const QImage seen = Seen(label);
        const QFontMetrics fm(label->font());
        QString text;
        for (int i = 0; i < count; ++i) {
            QChar bestDigit('0');
            qint64 bestDistance = std::numeric_limits<qint64>::max();
            for (char d = '0'; d <= '9'; ++d) {
                const QString prefix = text + QLatin1Char(d);
                const int upTo = fm.horizontalAdvance(prefix);
                const qint64 dist = Distance(seen, Drawn(label, prefix), upTo);
                if (dist < bestDistance) {
                    bestDistance = dist;
                    bestDigit = QLatin1Char(d);
                }
            }
            text += bestDigit;
        }
        return text;
    }
};

// The shape of a cursor picture: which pixels are opaque.
QImage Shape(const QImage& picture)
{
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            mask.setPixel(x, y, qAlpha(picture.pixel(x, y)) > 127 ? 0xFFFFFFFF : 0xFF000000);
    return mask;
}

// The target's horizontal centre in display pixels, or -1. Looked for in
// two passes, so that a look costs little even on a busy machine (the
// player stand-in aims from it): every fourth place with a quarter of the
// samples, then around the best few of those, every second place with all.
int LocateTarget(const QImage& shot, QPoint origin)
{
    struct Sample {
        int x, y;
        QRgb c;
    };
    struct Figure {
        int width = 0;
        std::vector<Sample> sets[2];
    };
    static const Figure fig = [] {
        Figure f;
        platform::EmbeddedResources res;
        const QImage figure = res.LoadPicture(QStringLiteral("QuandelIm")).convertToFormat(QImage::Format_RGB32);
        const auto samplesOf = [](const QImage& img) {
            std::vector<Sample> out;
            // The head and shoulders: the lower part hides behind the seats.
            for (int y = 0; y < std::min(110, img.height()); y += 5)
                for (int x = 0; x < img.width(); x += 5) {
                    const QRgb c = img.pixel(x, y) & 0xFFFFFF;
                    if (c != 0xFF0000)
                        out.push_back({x, y, c});
                }
            return out;
        };
        f.width = figure.width();
        if (!figure.isNull()) {
            f.sets[0] = samplesOf(figure);
            f.sets[1] = samplesOf(figure.mirrored(true, false));
        }
        return f;
    }();
    if (fig.sets[0].empty())
        return -1;
    const QImage area = shot.copy(QRect(origin + QPoint(0, 40), QSize(780, 516))).convertToFormat(QImage::Format_RGB32);
    const auto scoreAt = [&](const std::vector<Sample>& samples, int left, int top, std::size_t stride) {
        int score = 0;
        for (std::size_t i = 0; i < samples.size(); i += stride) {
            const Sample& s = samples[i];
            const int x = left + s.x, y = top + s.y;
            if (x < 0 || x >= 780 || y < 0 || y >= 516)
                continue;
            const QRgb c = area.pixel(x, y);
            const int d = std::abs(qRed(c) - qRed(s.c)) + std::abs(qGreen(c) - qGreen(s.c))
                + std::abs(qBlue(c) - qBlue(s.c));
            score += d < 90;
        }
        return score;
    };
    constexpr int Top0 = 258 - 110, Top1 = 516 - 60, Left0 = -60, Left1 = 780 - 90;
    struct Place {
        int score, set, left, top;
    };
    std::vector<Place> coarse;
    for (int set = 0; set < 2; ++set)
        for (int top = Top0; top <= Top1; top += 4)
            for (int left = Left0; left <= Left1; left += 4)
                coarse.push_back({scoreAt(fig.sets[set], left, top, 4), set, left, top});
    const std::size_t keep = std::min<std::size_t>(6, coarse.size());
    std::partial_sort(coarse.begin(), coarse.begin() + std::ptrdiff_t(keep), coarse.end(),
        [](const Place& a, const Place& b) { return a.score > b.score; });
    int bestScore = 0, bestX = -1;
    for (std::size_t k = 0; k < keep; ++k) {
        const Place& c = coarse[k];
        for (int top = std::max(Top0, c.top - 4); top <= std::min(Top1, c.top + 4); top += 2)
            for (int left = std::max(Left0, c.left - 4); left <= std::min(Left1, c.left + 4); left += 2) {
                const int score = scoreAt(fig.sets[c.set], left, top, 1);
                if (score > bestScore) {
                    bestScore = score;
                    bestX = left + fig.width / 2;
                }
            }
    }
    const int needed = int(fig.sets[0].size()) / 4;
    return bestScore >= needed ? bestX : -1;
}

int FindTarget(const QImage& shot, QPoint origin)
{
    std::printf("%d\n", LocateTarget(shot, origin));
    return 0;
}

bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Plays a game as a person would: looks at the screen, moves the mouse to
// where the target will be and presses, until the game-over window shows or
// `limitMs` have passed. In the last seconds it also reads the time display,
// to see it blink, and watches the hits display for the first hit. Prints
// "throws=N blank=B shown=S hitafter=A hitby=B": the first hit came after
// the look at A ms since the play button and before the look at B ms (both
// -1 when no hit was seen).
int Play(TPelmarForm& form, QPoint origin, int limitMs, qint64 sincePlay)
{
    QElapsedTimer clock;
    clock.start();
    int throws = 0, blank = 0, shown = 0, prev = -1;
    qint64 hitAfter = -1, hitBy = -1, lastLook = -1;
    QScreen* screen = QGuiApplication::primaryScreen();
    Reader reader{form, QImage(), origin};
    QImage noHits;
    QStringList times{QString()};
    for (int n = 0; n <= 30; ++n)
        times << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    // Where the game's windows cannot be listed (a native Wayland client),
    // PELMAR_E2E_GAME_MS says when to stop instead: that long after Play.
    const qint64 gameMs = qEnvironmentVariableIntValue("PELMAR_E2E_GAME_MS");
    qint64 lastOverCheck = -1000;
    while (clock.elapsed() < limitMs) {
        if (gameMs > 0) {
            if (clock.elapsed() + sincePlay >= gameMs)
                break;
        } else if (clock.elapsed() + sincePlay >= 29000 || clock.elapsed() - lastOverCheck >= 1000) {
            // The game-over window is looked for once a second until the last
            // seconds: on a busy machine every program started costs a throw.
            lastOverCheck = clock.elapsed();
            if (Run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Game Over!$"}))
                break;
        }
        const qint64 before = clock.elapsed() + sincePlay;
        const QImage shot = screen->grabWindow(0).toImage();
        const qint64 ms = clock.elapsed() + sincePlay;
        if (hitBy < 0) {
            // The hits display as it read at the first look ("00"); its
            // first change is the first hit.
            reader.shot = shot;
            const QImage hits = reader.Seen(form.Hits);
            if (noHits.isNull()) {
                noHits = hits;
            } else if (Distance(hits, noHits, hits.width()) > 0) {
                hitAfter = lastLook;
                hitBy = ms;
            }
            lastLook = before;
        }
        if (ms >= 25500 && ms <= 29500) {
            // Two looks a quarter of a second apart: the display blinks at
            // 250 ms, so they fall on both of its halves.
            reader.shot = shot;
            (reader.Nearest(form.Time, times) == QLatin1String("--") ? blank : shown) += 1;
            QThread::msleep(250);
            reader.shot = screen->grabWindow(0).toImage();
            (reader.Nearest(form.Time, times) == QLatin1String("--") ? blank : shown) += 1;
            // Looks first in the last seconds, until both halves have been
            // seen: on a busy machine looks and throws together can
            // outlast them.
            if (blank == 0 || shown == 0)
                continue;
        }
        const int x = LocateTarget(shot, origin);
        if (x < 0) {
            prev = -1;
            continue;
        }
        int aim = prev >= 0 ? x + 2 * (x - prev) : x;
        prev = x;
        aim = std::clamp(aim, 5, 775);
        Run(QStringLiteral("xdotool"),
            {"mousemove", QString::number(origin.x() + aim), QString::number(origin.y() + 40 + 300), "click", "1"});
        ++throws;
    }
    std::printf("throws=%d blank=%d shown=%d hitafter=%lld hitby=%lld\n", throws, blank, shown,
        static_cast<long long>(hitAfter), static_cast<long long>(hitBy));
    return 0;
}

QString GameOverMessage(int hits, int score)
{
    return QStringLiteral("Congratulations, in 30 seconds you managed to hit Mr. Quandle with ") + QString::number(hits)
        + QStringLiteral(" powder bombs giving you a total score of ") + QString::number(score)
        + QStringLiteral("\n\r\n\r") + QStringLiteral("....But I know you can do better...");
}

int CheckGameOverText(const QImage& shot, QPoint origin, int hits, int score)
{
    auto device = platform::CreateNullWaveOut();
    TPelmarServices services;
    services.WaveOut = device.get();
    TPelmarForm form(services);
    form.Startup->SetEnabled(false);
    TEndOfGame over;
    over.ImBG->Picture = form.BlueFade->Picture;
    over.ImBG->PictureChanged();
    over.Timer1->SetEnabled(false);
    const QRect area = over.Text->geometry();
    const QImage seen = shot.copy(area.translated(origin)).convertToFormat(QImage::Format_RGB32);
    const auto distanceTo = [&](int h, int s) {
        over.Text->setText(GameOverMessage(h, s));
        const QImage drawn = over.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        return Distance(seen, drawn, seen.width());
    };
    const qint64 right = distanceTo(hits, score);
    for (const auto& [h, s] : {std::pair{hits + 1, score}, std::pair{hits, score + 1}, std::pair{hits + 2, score + 30},
             std::pair{std::max(0, hits - 1), std::max(0, score - 1)}}) {
        if (distanceTo(h, s) <= right) {
            std::printf("differs\n");
            return 0;
        }
    }
    std::printf("match\n");
    return 0;
}

// exact: the mixer's bytes over 4000 samples (or the sounds' length);
// `gaps`: the first 1000 of those bytes in the same order, with gaps of
// silence (128) in between where the output ran dry for a moment (at most
// 2000 samples in all).
int AudioFind(const char* capturePath, long from, long to, const QString& ids, bool exact, bool gaps = false)
{
    QFile f(QString::fromLocal8Bit(capturePath));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray capture = f.readAll();
    platform::EmbeddedResources res;
    std::vector<QByteArray> sounds;
    for (const QString& id : ids.split(QLatin1Char('+'))) {
        const auto bytes = res.FindResource(QStringLiteral("SFX"), id.toInt());
        if (!bytes)
            return 2;
        sounds.push_back(*bytes);
    }
    std::size_t len = SIZE_MAX;
    for (const QByteArray& s : sounds)
        len = std::min<std::size_t>(len, std::size_t(s.size()));
    const auto at = [&](std::size_t i) { return int(quint8(capture[qsizetype(i)])); };
    to = std::min<long>(to, long(capture.size()) - 1);
    from = std::max<long>(from, 0);
    if (exact) {
        // The mixer's output with these sounds and silence on the other channels.
        const std::size_t n = std::min<std::size_t>(len, gaps ? 1000 : 4000);
        std::vector<int> expected(n);
        for (std::size_t i = 0; i < n; ++i) {
            int sum = 128 * int(4 - sounds.size());
            for (const QByteArray& s : sounds)
                sum += int(quint8(s[qsizetype(i)]));
            expected[i] = sum >> 2;
        }
        for (long o = from; o <= to && o + long(n) <= long(capture.size()); ++o) {
            std::size_t i = 0, j = std::size_t(o), skipped = 0;
            while (i < n && j < std::size_t(capture.size())) {
                if (at(j) == expected[i]) {
                    ++i;
                    ++j;
                } else if (gaps && i > 0 && at(j) == 128 && skipped < 2000) {
                    ++j; // a gap of silence in the output
                    ++skipped;
                } else {
                    break;
                }
            }
            if (i == n) {
                std::printf("%ld 1\n", o);
                return 0;
            }
        }
        std::printf("-1 0\n");
        return 0;
    }
    // Over other sound: the best normalised correlation of a window of the
    // sounds' sum with the output.
    const std::size_t n = std::min<std::size_t>(len, 2048);
    std::vector<double> t(n);
    double tt = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0;
        for (const QByteArray& s : sounds)
            v += double(int(quint8(s[qsizetype(i)])) - 128);
        t[i] = v;
        tt += v * v;
    }
    double best = 0;
    long bestAt = -1;
    for (long o = from; o <= to && o + long(n) <= long(capture.size()); ++o) {
        double ct = 0, cc = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double c = double(at(std::size_t(o) + i) - 128);
            ct += c * t[i];
            cc += c * c;
        }
        if (cc <= 0 || tt <= 0)
            continue;
        const double ncc = ct / std::sqrt(cc * tt);
        if (ncc > best) {
            best = ncc;
            bestAt = o;
        }
    }
    std::printf("%ld %.3f\n", bestAt, best);
    return 0;
}

// The pointer's cursor on the screen: "left", "right" or "other"; with
// `size`, its size and hot spot in pixels, "64x64 32,32".
int ReadCursor(bool size)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 2;
    XFixesCursorImage* cur = XFixesGetCursorImage(dpy);
    if (!cur) {
        XCloseDisplay(dpy);
        return 2;
    }
    if (size) {
        std::printf("%dx%d %d,%d\n", int(cur->width), int(cur->height), int(cur->xhot), int(cur->yhot));
        XFree(cur);
        XCloseDisplay(dpy);
        return 0;
    }
    QImage shown(cur->width, cur->height, QImage::Format_ARGB32);
    for (int y = 0; y < cur->height; ++y)
        for (int x = 0; x < cur->width; ++x)
            shown.setPixel(x, y, QRgb(cur->pixels[y * cur->width + x] & 0xFFFFFFFFu));
    XFree(cur);
    XCloseDisplay(dpy);
    const QImage seen = Shape(shown);
    const QImage left = Shape(platform::LoadCursor(QStringLiteral("CUR_LEFT")).pixmap().toImage());
    const QImage right = Shape(platform::LoadCursor(QStringLiteral("CUR_RIGHT")).pixmap().toImage());
    std::printf("%s\n", seen == left ? "left" : seen == right ? "right" : "other");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--cursor")
        return ReadCursor(false);
    if (argc == 2 && QByteArray(argv[1]) == "--cursor-size")
        return ReadCursor(true);
    if (argc == 7 && QByteArray(argv[1]) == "--gameover-text") {
        const QImage over(QString::fromLocal8Bit(argv[2]));
        if (over.isNull())
            return 2;
        return CheckGameOverText(over, QPoint(std::atoi(argv[3]), std::atoi(argv[4])), std::atoi(argv[5]),
            std::atoi(argv[6]));
    }
    if (argc == 4 && QByteArray(argv[1]) == "--scoreline") {
        std::printf("%s\n",
            hs::ScoreLine(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])).constData());
        return 0;
    }
    if (argc == 7 && QByteArray(argv[1]) == "--audio") {
        return AudioFind(argv[2], std::atol(argv[3]), std::atol(argv[4]), QString::fromLocal8Bit(argv[5]),
            QByteArray(argv[6]) == "exact" || QByteArray(argv[6]) == "gaps", QByteArray(argv[6]) == "gaps");
    }
    if (argc == 5 && QByteArray(argv[1]) == "--find-target") {
        const QImage shotToSearch(QString::fromLocal8Bit(argv[2]));
        if (shotToSearch.isNull())
            return 2;
        return FindTarget(shotToSearch, QPoint(std::atoi(argv[3]), std::atoi(argv[4])));
    }
    const bool playing = argc == 5 && QByteArray(argv[1]) == "--play";
    if (argc != 4 && !playing) {
        std::fprintf(stderr, "usage: %s SHOT.png X Y\n", argv[0]);
        return 2;
    }
    const QImage shot = playing ? QImage() : QImage(QString::fromLocal8Bit(argv[1]));
    if (shot.isNull() && !playing) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    auto device = platform::CreateNullWaveOut();
    TPelmarServices services;
    services.WaveOut = device.get();
    TPelmarForm form(services);
    form.Startup->SetEnabled(false);
    form.TimeFlash->SetEnabled(false);

    if (playing)
        return Play(form, QPoint(std::atoi(argv[2]), std::atoi(argv[3])), 36000, std::atoll(argv[4]));
    Reader reader{form, shot, QPoint(std::atoi(argv[2]), std::atoi(argv[3]))};
    QStringList times{QString()};
    for (int n = 0; n <= 30; ++n)
        times << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    QStringList hits;
    for (int n = 0; n <= 99; ++n)
        hits << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));

    const QString score = reader.Digits(form.Score, 6);
    const QString hitText = reader.Nearest(form.Hits, hits);
    const QString time = reader.Nearest(form.Time, times);
    std::printf("score=%s hits=%s time=%s\n", qPrintable(score), qPrintable(hitText), qPrintable(time));
    return 0;
}
