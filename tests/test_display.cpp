// The display check before the toolkit starts: a Wayland display counts
// when its compositor answers a round trip, and the check says which
// displays it tried. A small compositor stand-in answers (or not) on a
// socket of the test's own.
#include "platform/desktop/display.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Listens on `path`; to the first client's first request it answers as
// `how` says: "done" (the sync's callback fires), "error" (wl_display.error)
// or "silent" (never a word, the connection kept open).
class FakeCompositor {
public:
    FakeCompositor(const QString& path, const QString& how) : m_how(how)
    {
        m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        ok = bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_listen, 4) == 0;
        if (ok)
            m_thread = std::thread([this] { Serve(); });
    }
    ~FakeCompositor()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            close(m_client);
    }
    bool ok = false;

private:
    void Serve()
    {
        m_client = accept(m_listen, nullptr, nullptr);
        if (m_client < 0)
            return;
        uint32_t request[3] = {};
        if (recv(m_client, request, sizeof request, MSG_WAITALL) != ssize_t(sizeof request))
            return;
        if (m_how == QLatin1String("done")) {
            const uint32_t done[3] = {request[2], (12u << 16) | 0u, 7};
            send(m_client, done, sizeof done, MSG_NOSIGNAL);
        } else if (m_how == QLatin1String("error")) {
            const uint32_t error[4] = {1, (16u << 16) | 0u, 1, 0};
            send(m_client, error, sizeof error, MSG_NOSIGNAL);
        }
    }
    QString m_how;
    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
};

// Sets an environment variable for the test's duration (unset when empty).
class EnvSetting {
public:
    EnvSetting(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~EnvSetting() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// How long the display check waits for the stand-in: a compositor that
// answers does so at once, however slow the machine (the wait ends with the
// answer); one that never does is waited for a short time.
int AnswerLimitMs(const QString& how) { return how == QLatin1String("silent") ? 400 : 60000; }

// The check of the current row's columns (asked, how, platform, problem)
// with no X display and a Wayland display "wl" that answers as `how`
// says: the platform handed on, or the refusal. Where the Wayland plugin
// is missing, a Wayland platform is refused with the package's name.
void CheckBesideFakeCompositor()
{
    QFETCH(QByteArray, asked);
    QFETCH(QString, how);
    QFETCH(QString, platform);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeCompositor compositor(dir.filePath(QStringLiteral("wl")), how);
    QVERIFY(compositor.ok);
    EnvSetting display("DISPLAY", QByteArray());
    EnvSetting wayland("WAYLAND_DISPLAY", "wl");
    EnvSetting runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    EnvSetting qpa("QT_QPA_PLATFORM", asked);
    platform::DisplayCheck check("pq", AnswerLimitMs(how));
    if (platform.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive) && !platform::WaylandPluginInstalled()) {
        QVERIFY(QString::fromStdString(check.Problem()).contains(QLatin1String("qt6-wayland")));
        return;
    }
    QCOMPARE(QString::fromStdString(check.Problem()), problem);
    QCOMPARE(QString::fromStdString(check.Platform()), platform);
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void waylandAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers the round trip") << "done" << true;
        QTest::newRow("says there is an error") << "error" << false;
        QTest::newRow("listens but never answers") << "silent" << false;
        QTest::newRow("nothing at the socket's name") << "" << false;
    }
    void waylandAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answers);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("wl"));
        std::unique_ptr<FakeCompositor> compositor;
        if (!how.isEmpty()) {
            compositor = std::make_unique<FakeCompositor>(path, how);
            QVERIFY(compositor->ok);
        }
        QElapsedTimer clock;
        clock.start();
        const int limit = AnswerLimitMs(how);
        QCOMPARE(platform::WaylandAnswers(QFile::encodeName(path).toStdString(), limit), answers);
        // A silent compositor is given its time, and then does not hold the
        // start: the check returns.
        if (how == QLatin1String("silent"))
            QVERIFY(clock.elapsed() >= limit);
    }

    // With no X display, a Wayland display that answers is enough; the
    // player's QT_QPA_PLATFORM is left alone; a refusal names both displays.
    void waylandOnItsOwn_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("problem");
        const QString head = QStringLiteral(
            "pq: needs a graphical desktop, but could not open the X display (DISPLAY is not set) nor ");
        QTest::newRow("answers") << QByteArray() << "done"
                                 << "wayland" << QString();
        QTest::newRow("silent") << QByteArray() << "silent" << QString()
                                << head + "the Wayland display \"wl\" (WAYLAND_DISPLAY, no answer)";
        QTest::newRow("player asked for wayland") << QByteArray("wayland") << "done"
                                                  << "wayland" << QString();
        QTest::newRow("player asked for offscreen") << QByteArray("offscreen") << "silent"
                                                    << "offscreen" << QString();
    }
    void waylandOnItsOwn() { CheckBesideFakeCompositor(); }

    // The player's list is read entry by entry as the toolkit reads it (split
    // at ';', empty entries skipped, names in any case, arguments after ':',
    // nothing trimmed): the first entry whose display works is handed on
    // with its arguments, each display is tried once, an entry the check
    // cannot judge hands on the rest, and only when none works does the
    // refusal name every display tried, in the list's order. There is no X
    // display here (DISPLAY unset); the Wayland one answers or not.
    void playersList_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("problem");
        const QString head = QStringLiteral("pq: needs a graphical desktop, but could not open ");
        const QString x = QStringLiteral("the X display (DISPLAY is not set)");
        const QString wl = QStringLiteral("the Wayland display \"wl\" (WAYLAND_DISPLAY, no answer)");
        QTest::newRow("wayland;xcb, Wayland answers") << QByteArray("wayland;xcb") << "done"
                                                      << "wayland" << QString();
        QTest::newRow("xcb;wayland, no X") << QByteArray("xcb;wayland") << "done"
                                           << "wayland" << QString();
        QTest::newRow("empty entries") << QByteArray(";;xcb;;wayland;") << "done"
                                       << "wayland" << QString();
        QTest::newRow("names in capitals, arguments") << QByteArray("XCB:foo=1;Wayland-EGL:bar=2") << "done"
                                                      << "Wayland-EGL:bar=2" << QString();
        QTest::newRow("wayland;xcb, neither")
            << QByteArray("wayland;xcb") << "silent" << QString() << head + wl + " nor " + x;
        QTest::newRow("xcb;wayland, neither")
            << QByteArray("xcb;wayland") << "silent" << QString() << head + x + " nor " + wl;
        QTest::newRow("each display once")
            << QByteArray("xcb;wayland;wayland-egl;xcb") << "silent" << QString() << head + x + " nor " + wl;
        QTest::newRow("Wayland fails, offscreen left") << QByteArray("wayland;offscreen;xcb") << "silent"
                                                       << "offscreen;xcb" << QString();
        QTest::newRow("a name with a blank is no display") << QByteArray(" xcb;wayland") << "silent"
                                                           << " xcb;wayland" << QString();
        QTest::newRow("only empty entries") << QByteArray(";;") << "silent" << QString() << QString();
    }
    void playersList() { CheckBesideFakeCompositor(); }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "test_display.moc"
