// Saving the high-score table never loses it.
//
//  - A save killed at any moment (SIGKILL, no chance to clean up) leaves the
//    old table or the new one, byte for byte. A child process saves two
//    tables in turn, endlessly; it is killed at a random moment, over and
//    over, and the file is checked after each kill.
//  - A save onto a full disk, onto a read-only medium, into a locked folder,
//    or over a folder that has taken the file's name fails without a word
//    from the score board, and the old file stays as it was.
//
// The faults that need root (a tiny tmpfs, a read-only bind mount) are set up
// in a mount namespace of this process's own, so nothing outside the test
// ever sees them, even if the test dies half-way.
#include "dialogs/Hs.h"
#include "support/modal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char ChildFlag[] = "--save-forever";

// The two tables the child saves in turn: different sizes, different names,
// large enough that a save takes a moment.
TScoreRows Table(char which)
{
    TScoreRows rows;
    const int count = which == 'A' ? 1500 : 2300;
    for (int i = 0; i < count; ++i)
        rows.append({QString::number((i * 7919) % 100003), QStringLiteral("%1 player %2 of table %1").arg(which).arg(i), {}});
    return rows;
}

// What a table looks like once it has been saved and read back.
TScoreRows Loaded(const TScoreRows& rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(ScoreFileName);
    hs::SaveScores(rows, path);
    TScoreRows back;
    hs::LoadScores(back, path);
    return back;
}

QByteArray Bytes(const TScoreRows& rows)
{
    QByteArray text;
    for (const TScoreRow& row : rows)
        text += hs::ScoreLine(row) + "\r\n";
    return text;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The child: saves table A, then table B, then A again, for ever. Tells the
// parent once it is under way. Exits with 3 if a save ever fails.
int SaveForever(const char* path)
{
    const TScoreRows a = Table('A'), b = Table('B');
    const QString file = QString::fromLocal8Bit(path);
    // One round first, to tell the parent how long a round of two saves
    // takes on this machine and in this build (a sanitizer build is slower).
    QElapsedTimer round;
    round.start();
    if (!hs::SaveScores(a, file) || !hs::SaveScores(b, file))
        return 3;
    std::printf("saving %lld\n", static_cast<long long>(round.nsecsElapsed() / 1000));
    std::fflush(stdout);
    for (;;) {
        if (!hs::SaveScores(a, file) || !hs::SaveScores(b, file))
            return 3;
    }
}

// Sets or clears the immutable flag of a file or folder (what chattr +i
// does). While it is set, nobody, root included, may create, remove or
// rename anything in the folder.
bool SetImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

QString Errno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Waits until a process has stopped on SIGSTOP.
bool WaitUntilStopped(pid_t pid)
{
    const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
    for (int i = 0; i < 100000; ++i) {
        QFile f(stat);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = f.readAll();
        const qsizetype after = line.lastIndexOf(')'); // the state follows the program's name
        if (after > 0 && line.size() > after + 2 && (line.at(after + 2) == 'T' || line.at(after + 2) == 't'))
            return true;
        QThread::usleep(50);
    }
    return false;
}

// Whether the process holds a file in `folder` open: the child opens one
// only while it writes a new table.
bool HasFileOpenIn(pid_t pid, const QString& folder)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

class TestSaveSafety : public QObject {
    Q_OBJECT
    bool m_ownNamespace = false;

private slots:
    void initTestCase()
    {
        // A mount namespace of our own (root only), private all the way down,
        // so that the mounts below stay within this process.
        m_ownNamespace = geteuid() == 0 && unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    // --- killed at random moments ------------------------------------------------------
    void killedSaveLeavesOneWholeTable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        const TScoreRows a = Table('A'), b = Table('B');
        const QByteArray bytesA = Bytes(a), bytesB = Bytes(b);
        const TScoreRows loadedA = Loaded(a), loadedB = Loaded(b);
        QVERIFY(bytesA != bytesB);
        QVERIFY(hs::SaveScores(a, file));

        constexpr int Trials = 120;
        int foundA = 0, foundB = 0, insideSave = 0, leftBeside = 0;
        QRandomGenerator random(20240611);
        for (int trial = 0; trial < Trials; ++trial) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QLatin1String(ChildFlag), file});
            child.start();
            QVERIFY2(child.waitForReadyRead(30000), qPrintable(child.errorString()));
            const QByteArray hello = child.readLine().trimmed();
            QVERIFY2(hello.startsWith("saving "), hello.constData());
            const qint64 roundUs = std::max<qint64>(1000, hello.mid(7).toLongLong());
            // The moment of the kill is what is random here, anywhere in two
            // rounds of saves, however long a round takes in this build.
            QThread::usleep(random.bounded(quint32(2 * roundUs)));
            QCOMPARE(child.state(), QProcess::Running);
            // Frozen first, to see where it stands; then killed on the spot.
            const pid_t pid = pid_t(child.processId());
            ::kill(pid, SIGSTOP);
            QVERIFY(WaitUntilStopped(pid));
            if (HasFileOpenIn(pid, dir.path()))
                ++insideSave;
            ::kill(pid, SIGKILL);
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());

            const QByteArray now = ReadAll(file);
            if (now == bytesA)
                ++foundA;
            else if (now == bytesB)
                ++foundB;
            else
                QFAIL(qPrintable(QStringLiteral("trial %1: the file holds %2 bytes, neither table").arg(trial).arg(now.size())));
            TScoreRows rows;
            QCOMPARE(hs::LoadScores(rows, file), QString());
            QCOMPARE(rows, now == bytesA ? loadedA : loadedB);

            // The new file is made without a name and named only once it is
            // complete, just before it replaces the table; a kill in that
            // instant leaves it beside the table, never in its place.
            const QStringList entries = Entries(dir.path());
            QVERIFY(entries.contains(ScoreFileName));
            for (const QString& e : entries) {
                if (e != ScoreFileName) {
                    ++leftBeside;
                    QVERIFY(QFile::remove(dir.filePath(e)));
                }
            }
        }
        qInfo("%d kills: %d left table A, %d table B; %d came while the new file was open, %d left it beside the table",
            Trials, foundA, foundB, insideSave, leftBeside);
        // Some kills must have hit a save half-way, or the test proved nothing.
        QVERIFY(insideSave > 0);
        QVERIFY(foundA > 0 && foundB > 0);
    }

    // --- saves that cannot succeed ----------------------------------------------------------
    void failedSaveIsSilentAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("full disk") << QStringLiteral("full");
        QTest::newRow("read-only medium") << QStringLiteral("readonly");
        QTest::newRow("locked folder") << QStringLiteral("locked");
        QTest::newRow("a folder has the file's name") << QStringLiteral("folder");
    }
    void failedSaveIsSilentAndKeepsTheOldFile()
    {
        QFETCH(QString, fault);
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        const QString folder = outer.filePath(QStringLiteral("scores"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = QDir(folder).filePath(ScoreFileName);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}},
            {QStringLiteral("800"), QStringLiteral("Older"), {}}};
        const QByteArray old = Bytes(oldRows);

        // The fault, and how it is taken away again at the end.
        std::function<void()> undo = [] {};
        const auto guard = qScopeGuard([&] { undo(); });
        if (fault == QLatin1String("full")) {
            if (!m_ownNamespace)
                QSKIP("a full disk is made with a tiny tmpfs, which needs root");
            QVERIFY2(mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0, qPrintable(Errno()));
            undo = [folder] { umount2(QFile::encodeName(folder).constData(), MNT_DETACH); };
            QVERIFY(hs::SaveScores(oldRows, file));
            // Fill every last block.
            QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
        } else if (fault == QLatin1String("readonly")) {
            if (!m_ownNamespace)
                QSKIP("a read-only medium is made with a read-only bind mount, which needs root");
            QVERIFY(hs::SaveScores(oldRows, file));
            const QByteArray path = QFile::encodeName(folder);
            QVERIFY2(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, qPrintable(Errno()));
            undo = [path] { umount2(path.constData(), MNT_DETACH); };
            QVERIFY2(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                qPrintable(Errno()));
        } else if (fault == QLatin1String("locked")) {
            QVERIFY(hs::SaveScores(oldRows, file));
            if (geteuid() == 0) {
                // Root ignores permissions; the immutable flag stops it too.
                if (!SetImmutable(folder, true))
                    QSKIP(qPrintable("this file system cannot lock a folder against root: " + Errno()));
                undo = [folder] { SetImmutable(folder, false); };
            } else {
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                undo = [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
            }
        } else {
            QVERIFY(QDir().mkdir(file));
            QFile inside(QDir(file).filePath(QStringLiteral("inside")));
            QVERIFY(inside.open(QIODevice::WriteOnly));
            QCOMPARE(inside.write(old), old.size());
        }
        const QStringList before = Entries(folder);

        // Straight through the file functions: the save reports failure, for
        // a table that fits the file's write buffer and for one that does not.
        const TScoreRows mine = oldRows + TScoreRows{{QStringLiteral("5000"), QStringLiteral("Eve"), {}}};
        const TScoreRows big = oldRows + Table('B');
        QVERIFY(!hs::SaveScores(mine, file));
        QVERIFY(!hs::SaveScores(big, file));

        // Through the score board, as the player meets it: the game adds a
        // score and the window closes; both saves fail, and nobody says so.
        ModalCloser closer;
        {
            Tscores board(nullptr, file);
            const TScoreRows shown = board.Rows();
            QVERIFY(board.AddScore(QStringLiteral("Eve"), 5000)); // read back: the old table
            QCOMPARE(board.Rows(), shown);
            board.done(QDialog::Accepted);
        }
        QCoreApplication::processEvents();
        QCOMPARE(closer.seen, 0);

        // The old file is as it was, and nothing half-written lies beside it.
        if (fault == QLatin1String("folder")) {
            QVERIFY(QFileInfo(file).isDir());
            QCOMPARE(Entries(file), QStringList{QStringLiteral("inside")});
        } else {
            QCOMPARE(ReadAll(file), old);
        }
        QCOMPARE(Entries(folder), before);

        // Once the fault is gone, the same save goes through.
        if (fault == QLatin1String("full")) {
            QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("filler"))));
        } else if (fault == QLatin1String("folder")) {
            QVERIFY(QDir(file).removeRecursively());
        } else {
            undo();
            undo = [] {};
        }
        QVERIFY(hs::SaveScores(mine, file));
        QCOMPARE(ReadAll(file), Bytes(mine));
        QVERIFY(hs::SaveScores(big, file));
        QCOMPARE(ReadAll(file), Bytes(big));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildFlag) == 0)
        return SaveForever(argv[2]);
    QApplication app(argc, argv);
    TestSaveSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_safety.moc"
