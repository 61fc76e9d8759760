// artgen <resources dir> [--preview <png>]
// Writes every picture, cursor, icon and sound of the game below the given
// directory (pictures/, cursors/, icon/, SFX/), and optionally a picture of
// the scene composed as the game composes it.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {

bool Save(const QImage& im, const QString& path)
{
    // The explicit format makes the output PNG whatever extension the path has, which matters for
    // the preview path the user types.
    if (!im.save(path, "PNG")) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%-40s %4d x %d\n", qPrintable(QDir::current().relativeFilePath(path)), im.width(), im.height());
    return true;
}

// Writes the samples as bare bytes with no header, then prints figures for checking by eye. The
// sound must hold at least one sample, because front() and back() are read for the report.
bool SaveSound(const std::vector<uint8_t>& s, const QString& path)
{
    QFile f(path);
    // A short write counts as failure too, so a full disk is not reported as success.
    if (!f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size())) != qint64(s.size())) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    // Both limits start at the wrong end, so the first sample sets them both.
    int lo = 255, hi = 0;
    for (uint8_t v : s) {
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    std::printf("%-40s %6zu samples %6.3f s  range %3d..%3d  ends %d/%d\n",
        qPrintable(QDir::current().relativeFilePath(path)), s.size(), s.size() / double(art::kRate), lo, hi, s.front(),
        s.back());
    return true;
}

// The thrower with and without the bomb must differ only where the hands
// picture is laid over him.
bool HandsLineUp()
{
    const QImage empty = art::Snelk(), armed = art::SnelkArmed(), hands = art::ConHands();
    // Covers x 47..99 and y 154..174. The hands picture must be at least 53 x 21, as armed pixel
    // (99, 174) is compared with hands pixel (52, 20).
    const QRect box(47, 154, 53, 21);
    int outside = 0, inside = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) {
            if (box.contains(x, y)) {
                // Pure red in the armed picture is key, not figure, so it is not counted as a
                // mismatch.
                if (armed.pixel(x, y) != hands.pixel(x - 47, y - 154) && armed.pixel(x, y) != qRgb(255, 0, 0))
                    ++inside;
            } else if (empty.pixel(x, y) != armed.pixel(x, y)) {
                ++outside;
            }
        }
    int keyed = 0;
    for (int y = 0; y < hands.height(); ++y)
        for (int x = 0; x < hands.width(); ++x)
            if (empty.pixel(47 + x, 154 + y) == qRgb(255, 0, 0))
                ++keyed;
    std::printf("hands: %d pixels differ outside the box, %d inside; %d key pixels behind the box\n", outside, inside,
        keyed);
    // Only differences outside the box fail the run; the other two counts are just printed.
    return outside == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must come before the QGuiApplication is built, since that is when Qt picks its platform
    // plugin. Offscreen lets the tool run without a display, and a value already set by the user
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: artgen <resources dir> [--preview <png>]\n");
        return 2;
    }
    const QDir root(args[1]);
    for (const char* sub : {"pictures", "cursors", "icon", "SFX"})
        root.mkpath(QString::fromLatin1(sub));
    auto at = [&](const QString& rel) { return root.filePath(rel); };

    // The &= does not short-circuit, so after one failure the remaining files are still written,
    // and the exit code reports it at the end.
    bool ok = true;
    ok &= Save(art::Seat(), at("pictures/Seat.png"));
    ok &= Save(art::Quandel(), at("pictures/QuandelIm.png"));
    ok &= Save(art::Snelk(), at("pictures/SnelkImg.png"));
    ok &= Save(art::ConHands(), at("pictures/ConHands.png"));
    ok &= Save(art::ConAnim(), at("pictures/ConAnim.png"));
    ok &= Save(art::MenuButton(), at("pictures/But.png"));
    ok &= Save(art::PlayButton(), at("pictures/PlayBut.png"));
    ok &= Save(art::HeaderRamp(), at("pictures/Image1.png"));
    ok &= Save(art::Cursor(true), at("cursors/CUR_LEFT.png"));
    ok &= Save(art::Cursor(false), at("cursors/CUR_RIGHT.png"));
    for (int size : {48, 64}) {
        ok &= Save(art::Cursor(true, size), at(QStringLiteral("cursors/CUR_LEFT-%1.png").arg(size)));
        ok &= Save(art::Cursor(false, size), at(QStringLiteral("cursors/CUR_RIGHT-%1.png").arg(size)));
    }
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= Save(art::Icon(size), at(QStringLiteral("icon/MAINICON-%1.png").arg(size)));
    ok &= HandsLineUp();

    ok &= SaveSound(art::AboutTune(), at("SFX/101.u8"));
    ok &= SaveSound(art::GameOverJingle(), at("SFX/102.u8"));
    ok &= SaveSound(art::Splat(), at("SFX/103.u8"));
    ok &= SaveSound(art::BackgroundLoop(), at("SFX/104.u8"));
    ok &= SaveSound(art::CrowdOoh(), at("SFX/105.u8"));
    ok &= SaveSound(art::Countdown(), at("SFX/106.u8"));
    ok &= SaveSound(art::StartFanfare(), at("SFX/107.u8"));

    const int p = args.indexOf(QStringLiteral("--preview"));
    // indexOf gives -1 when the option is absent, and an option with no path after it writes no
    // preview. The path is used as typed, not placed below the resources directory.
    if (p > 0 && p + 1 < args.size())
        ok &= Save(art::ScenePreview(), args[p + 1]);
    return ok ? 0 : 1;
}
