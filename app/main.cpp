// Pelmar Quandle: the program's entry.
#include "main/QuandelMain.h"
#include "platform/audio/waveout.h"
#include "platform/desktop/display.h"
#include "platform/desktop/titlebar.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The desktop entry's name, which is also the icon's.
constexpr char DesktopName[] = "pelmar-quandle";

} // namespace

int main(int argc, char* argv[])
{
    // The sound's icon in the volume mixer, through the environment: before
    // any thread runs.
    platform::NameSoundStream(DesktopName);

    // Without a desktop the toolkit would abort with a hint that does not
    // help; say what is missing instead. The check's connection stays open
    // until the toolkit has its own, so that an X server with no other
    // client does not reset in between.
    platform::DisplayCheck display("pelmar-quandle");
    if (!display.Problem().empty()) {
        std::fprintf(stderr, "%s\n", display.Problem().c_str());
        return 1;
    }

    // The display picked is given to the toolkit as its -platform argument
    // (not through the environment, which the browser the website link
    // starts would inherit), unless the command line names one already.
    std::vector<char*> args(argv, argv + argc);
    bool platformGiven = false;
    for (char* a : args)
        platformGiven = platformGiven || std::strcmp(a, "-platform") == 0;
    std::string platformArg = "-platform", platformName = display.Platform();
    if (!platformName.empty() && !platformGiven) {
        args.insert(args.begin() + 1, {platformArg.data(), platformName.data()});
        argc = int(args.size());
    }
    args.push_back(nullptr);

    QApplication app(argc, args.data());
    display.Release();
    QApplication::setApplicationName(QStringLiteral("Pelmar Quandel"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopName));

    // The window shows without waiting for the sound device, and is mapped
    // while its first frame is composed (TPelmarForm, FinishStartup).
    auto* form = new TPelmarForm();
    // Centred on the screen, with the frame the window manager adds.
    platform::PlaceCentred(form, platform::DesktopArea(form));
    form->show();
    const int result = app.exec();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The toolkit's Wayland plugin (Qt 6.4) can deadlock tearing down a
        // window whose frame the compositor reports at that moment (its
        // event thread then holds a lock of the freed window, and the
        // toolkit's end waits for that thread for ever). The game's own
        // shutdown runs; the toolkit's windows and connection go with the
        // process.
        form->FormDestroy();
        std::fflush(nullptr);
        std::_Exit(result);
    }
    delete form;
    return result;
}
