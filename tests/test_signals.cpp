// The real program ends at once, by the signal itself, on SIGTERM and on
// Ctrl-C (SIGINT), also while its sound runs: nothing in it (SDL's audio
// above all) takes these signals over.
//
// The program is PELMAR_PROGRAM if set, else pelmar-quandle in the build
// directory above this test's own directory.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QString ProgramPath()
{
    const QByteArray fromEnv = qgetenv("PELMAR_PROGRAM");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../pelmar-quandle"));
}

qint64 FileSize(const QString& path) { return QFileInfo(path).size(); }

// How long the test waits for the program before it calls it stuck: only a
// guard against a hang, far beyond what any machine needs (a start-up with
// the sanitizers, a fresh font cache and a busy processor takes seconds), and
// inside CTest's limit for both rows. The time a step took is said, not
// checked: that the program ends by the signal itself is what its status says.
constexpr int StartGuardMs = 100000;
constexpr int EndGuardMs = 30000;

// Polls the child for up to `ms`; true with its status once it has ended.
bool WaitEnded(pid_t pid, int ms, int* status)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 || clock.elapsed() > ms)
            return false;
        usleep(10 * 1000);
    }
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void programEndsBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void programEndsBySignal()
    {
        QFETCH(int, signal);
        const QString program = ProgramPath();
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString audio = dir.filePath(QStringLiteral("audio.raw"));

        // The environment, with the offscreen platform and the file-writing
        // audio driver.
        QList<QByteArray> env;
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("QT_QPA_PLATFORM=") && !entry.startsWith("SDL_AUDIODRIVER=")
                && !entry.startsWith("SDL_DISKAUDIOFILE="))
                env << entry;
        }
        env << "QT_QPA_PLATFORM=offscreen"
            << "SDL_AUDIODRIVER=disk"
            << "SDL_DISKAUDIOFILE=" + QFile::encodeName(audio);
        std::vector<char*> envp;
        for (QByteArray& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        QByteArray path = QFile::encodeName(program);
        char* argv[] = {path.data(), nullptr};

        // As from a terminal: both signals at their default action, none blocked
        // (a test runner may have been started with SIGINT ignored).
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.constData(), nullptr, &attr, argv, envp.data());
        posix_spawnattr_destroy(&attr);
        QCOMPARE(spawned, 0);

        // Running: its sound has played a second (the driver writes in real time).
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        bool ended = false;
        while (FileSize(audio) < 11025 && clock.elapsed() < StartGuardMs) {
            if ((ended = WaitEnded(pid, 0, &status)))
                break;
            usleep(20 * 1000);
        }
        if (ended)
            QFAIL(qPrintable(QStringLiteral("the program ended by itself, status %1").arg(status)));
        if (FileSize(audio) < 11025) {
            kill(pid, SIGKILL);
            WaitEnded(pid, EndGuardMs, &status);
            QFAIL(qPrintable(QStringLiteral("the program's sound did not start in %1 s").arg(StartGuardMs / 1000)));
        }
        qInfo("a second of sound %lld ms after the start", static_cast<long long>(clock.elapsed()));

        clock.restart();
        QCOMPARE(kill(pid, signal), 0);
        if (!WaitEnded(pid, EndGuardMs, &status)) {
            kill(pid, SIGKILL);
            WaitEnded(pid, EndGuardMs, &status);
            QFAIL(
                qPrintable(QStringLiteral("the program did not end within %1 s of the signal").arg(EndGuardMs / 1000)));
        }
        qInfo("ended %lld ms after the signal", static_cast<long long>(clock.elapsed()));
        QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(status)));
        QCOMPARE(WTERMSIG(status), signal);
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "test_signals.moc"
