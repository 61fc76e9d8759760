// Saving the high-score table never loses it.
//
//  - A save killed at any moment (SIGKILL, no chance to clean up) leaves the
//    old table or the new one, byte for byte, and the lock it held is taken
//    over by the next save. A child process saves two tables in turn,
//    endlessly, the way the score board saves; it is killed at a random
//    moment, over and over, and the file is checked after each kill.
//  - A save onto a full disk, onto a read-only medium, into a deleted folder,
//    or over a folder that has taken the file's name fails, the score board
//    says so, and the old file stays as it was. A folder that takes no new
//    file but holds a writable table gets the table written in place.
//  - Whatever lies at the file's name (a link, a FIFO, a device, a folder)
//    is never written through, replaced or written into.
//  - Two score boards open at once lose no row of each other's, nor do
//    copies of the game that enter scores at the same moment.
//
// The faults that need root (a tiny tmpfs, a read-only bind mount) are set up
// in a mount namespace of this process's own, so nothing outside the test
// ever sees them, even if the test dies half-way.
#include "dialogs/Hs.h"
#include "support/modal.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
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
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <vector>
#include <unistd.h>

namespace {

constexpr char ChildFlag[] = "--save-forever";
constexpr char AdderFlag[] = "--add-scores";
constexpr int ScoresEachAdds = 40;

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

// The child: saves table A, then table B, then A again, for ever, as a score
// board saves (under the lock, reading the file again and merging): a board
// that read one table and shows the other. Tells the parent once it is under
// way. Exits with 3 if a save ever fails.
int SaveForever(const char* path)
{
    const TScoreRows a = Table('A'), b = Table('B');
    const QString file = QString::fromLocal8Bit(path);
    TScoreRows read; // what the last kill left
    if (!hs::LoadScores(read, file).isEmpty())
        return 3;
    const auto save = [&](const TScoreRows& rows) {
        if (!hs::SaveChanges(read, rows, file).isEmpty())
            return false;
        read = rows;
        return true;
    };
    // One round first, to tell the parent how long a round of two saves
    // takes on this machine and in this build (a sanitizer build is slower).
    QElapsedTimer round;
    round.start();
    if (!save(a) || !save(b))
        return 3;
    std::printf("saving %lld\n", static_cast<long long>(round.nsecsElapsed() / 1000));
    std::fflush(stdout);
    for (;;) {
        if (!save(a) || !save(b))
            return 3;
    }
}

// A child that plays the game-over window's part over and over: reads the
// table, as a new board does, and adds one score to it. Exits with 3 if a
// save fails.
int AddScores(const char* path, const char* who)
{
    const QString file = QString::fromLocal8Bit(path);
    for (int i = 0; i < ScoresEachAdds; ++i) {
        TScoreRows rows;
        if (!hs::LoadScores(rows, file).isEmpty())
            return 3;
        if (!hs::AddScore(rows, file, QStringLiteral("%1 %2").arg(QLatin1String(who)).arg(i), 100 + i).Error().isEmpty())
            return 3;
    }
    return 0;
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

// Whether the process holds a new table open in `folder` (a file other than
// the table it reads and the lock): it does only while it writes one.
bool HasNewFileOpenIn(pid_t pid, const QString& folder)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QString table = QDir(folder).filePath(ScoreFileName), lock = table + QStringLiteral(".lock");
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + QLatin1Char('/')) && target != table && target != lock)
            return true;
    }
    return false;
}

// Answers every message box that shows up while it lives with its first
// button (OK), after noting its name (or its title) and text.
struct BoxAnswerer {
    QStringList names, texts;
    bool allPlain = true;
    ModalCloser closer{[this](QWidget* w) {
        names << (w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        texts << box->text();
        allPlain = allPlain && box->textFormat() == Qt::PlainText;
        QTimer::singleShot(0, box, [box] { box->buttons().constFirst()->click(); });
    }};
};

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
        QVERIFY(hs::SaveScores(a, file).isEmpty());

        constexpr int Trials = 120;
        int foundA = 0, foundB = 0, insideSave = 0, leftBeside = 0, locksLeft = 0;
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
            if (HasNewFileOpenIn(pid, dir.path()))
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
            // instant leaves it beside the table, never in its place. A lock
            // left by the killed child stays: the next child takes it over.
            const QStringList entries = Entries(dir.path());
            QVERIFY(entries.contains(ScoreFileName));
            for (const QString& e : entries) {
                if (e == ScoreFileName + QStringLiteral(".lock")) {
                    ++locksLeft;
                } else if (e != ScoreFileName) {
                    ++leftBeside;
                    QVERIFY(QFile::remove(dir.filePath(e)));
                }
            }
        }
        qInfo("%d kills: %d left table A, %d table B; %d came while the new file was open, %d left it beside the table; "
              "%d left their lock",
            Trials, foundA, foundB, insideSave, leftBeside, locksLeft);
        // Some kills must have hit a save half-way, or the test proved nothing;
        // and some must have left a lock that the next child had to take over.
        QVERIFY(insideSave > 0);
        QVERIFY(locksLeft > 0);
        QVERIFY(foundA > 0 && foundB > 0);
    }

    // --- copies saving at the same time -----------------------------------------------------
    void copiesAddingAtOnceLoseNoRow()
    {
        // Three copies of the game each enter scores as fast as they can into
        // one file; every score entered is there at the end.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        const QStringList who{"Ann", "Bob", "Cid"};
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QString& name : who) {
            auto& child = copies.emplace_back(std::make_unique<QProcess>());
            child->setProgram(QCoreApplication::applicationFilePath());
            child->setArguments({QLatin1String(AdderFlag), file, name});
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start();
        }
        for (auto& child : copies) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }
        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QStringList names;
        for (const TScoreRow& r : rows)
            names << r.Name;
        names.sort();
        QStringList entered;
        for (const QString& name : who)
            for (int i = 0; i < ScoresEachAdds; ++i)
                entered << QStringLiteral("%1 %2").arg(name).arg(i);
        entered.sort();
        QCOMPARE(names, entered);
        QCOMPARE(Entries(dir.path()), QStringList{ScoreFileName});
    }

    // --- saves that cannot succeed ----------------------------------------------------------
    void failedSaveIsReportedAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason"); // what the box says, or nothing when the save goes through
        QTest::newRow("full disk") << QStringLiteral("full") << QStringLiteral("No space left on device");
        QTest::newRow("read-only medium") << QStringLiteral("readonly") << QStringLiteral("Read-only file system");
        QTest::newRow("a folder has the file's name") << QStringLiteral("folder") << QStringLiteral("is not a regular file");
        QTest::newRow("the folder was deleted") << QStringLiteral("deleted") << QStringLiteral("No such file or directory");
        QTest::newRow("locked folder, writable file: written in place") << QStringLiteral("locked") << QString();
    }
    void failedSaveIsReportedAndKeepsTheOldFile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const bool saved = reason.isEmpty();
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
            QVERIFY(hs::SaveScores(oldRows, file).isEmpty());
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
            QVERIFY(hs::SaveScores(oldRows, file).isEmpty());
            const QByteArray path = QFile::encodeName(folder);
            QVERIFY2(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, qPrintable(Errno()));
            undo = [path] { umount2(path.constData(), MNT_DETACH); };
            QVERIFY2(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                qPrintable(Errno()));
        } else if (fault == QLatin1String("locked")) {
            QVERIFY(hs::SaveScores(oldRows, file).isEmpty());
            if (geteuid() == 0) {
                // Root ignores permissions; the immutable flag stops it too.
                if (!SetImmutable(folder, true))
                    QSKIP(qPrintable("this file system cannot lock a folder against root: " + Errno()));
                undo = [folder] { SetImmutable(folder, false); };
            } else {
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                undo = [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
            }
        } else if (fault == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
            QFile inside(QDir(file).filePath(QStringLiteral("inside")));
            QVERIFY(inside.open(QIODevice::WriteOnly));
            QCOMPARE(inside.write(old), old.size());
        } else if (fault == QLatin1String("deleted")) {
            // The folder the game was started in is removed while it runs.
            QVERIFY(hs::SaveScores(oldRows, file).isEmpty());
            QVERIFY(QDir(folder).removeRecursively());
        }
        const QStringList before = Entries(folder);

        // Straight through the file functions: the save reports failure, for
        // a table that fits a write buffer and for one that does not.
        const TScoreRows mine = oldRows + TScoreRows{{QStringLiteral("5000"), QStringLiteral("Eve"), {}}};
        const TScoreRows big = oldRows + Table('B');
        if (!saved) {
            const QString why = hs::SaveScores(mine, file);
            QVERIFY(!why.isEmpty());
            QVERIFY2(why.contains(reason), qPrintable(why));
            QVERIFY(!hs::SaveScores(big, file).isEmpty());
        }

        // Through the score board, as the player meets it: the game adds a
        // score and the window closes. A failed save is said once, on the
        // board, in plain text, and the board does not show the row.
        {
            BoxAnswerer boxes;
            {
                Tscores board(nullptr, file);
                QVERIFY(board.AddScore(QStringLiteral("Eve"), 5000));
                QStringList names;
                for (const TScoreRow& r : board.Rows())
                    names << r.Name;
                const bool nothingThere = fault == QLatin1String("folder") || fault == QLatin1String("deleted");
                const QStringList expected = saved ? QStringList{"Eve", "Old", "Older"}
                    : nothingThere                 ? QStringList()
                                                   : QStringList{"Old", "Older"};
                QCOMPARE(names, expected);
                QCOMPARE(board.SaveError().isEmpty(), saved);
                board.done(QDialog::Accepted);
            }
            QCoreApplication::processEvents();
            QCOMPARE(boxes.names, saved ? QStringList() : QStringList{QStringLiteral("SaveFailed")});
            QVERIFY(boxes.allPlain);
            if (!saved) {
                QVERIFY2(boxes.texts.constFirst().startsWith(QStringLiteral("The scores could not be saved.")),
                    qPrintable(boxes.texts.constFirst()));
                QVERIFY2(boxes.texts.constFirst().contains(reason), qPrintable(boxes.texts.constFirst()));
            }
        }

        // The old file is as it was (or holds the new row, written in place),
        // and nothing half-written or locked lies beside it.
        if (fault == QLatin1String("deleted")) {
            QVERIFY(!QFileInfo::exists(folder)); // not made again
            return;
        }
        if (fault == QLatin1String("folder")) {
            QVERIFY(QFileInfo(file).isDir());
            QCOMPARE(Entries(file), QStringList{QStringLiteral("inside")});
        } else {
            // Written in place: closing wrote the table in the order the board shows.
            QCOMPARE(ReadAll(file), saved ? Bytes({mine.constLast()}) + old : old);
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
        QVERIFY(hs::SaveScores(mine, file).isEmpty());
        QCOMPARE(ReadAll(file), Bytes(mine));
        QVERIFY(hs::SaveScores(big, file).isEmpty());
        QCOMPARE(ReadAll(file), Bytes(big));
    }

    // --- what lies at the file's name --------------------------------------------------------
    void whatLiesAtTheName_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("shown"); // names on the board after the game adds Eve's score
        QTest::addColumn<QString>("box");       // the one box the board shows, if any
        QTest::addColumn<QString>("reason");    // and what it says
        const QStringList table{QStringLiteral("Old"), QStringLiteral("Older")};
        QTest::newRow("ordinary file") << "file" << QStringList{"Eve", "Old", "Older"} << QString() << QString();
        QTest::newRow("link to a file: read, never written through")
            << "link" << table << "SaveFailed" << "is a symbolic link";
        QTest::newRow("dangling link") << "dangling" << QStringList{} << "SaveFailed" << "is a symbolic link";
        QTest::newRow("FIFO") << "fifo" << QStringList{} << "SaveFailed" << "is not a regular file";
        QTest::newRow("folder") << "folder" << QStringList{} << "SaveFailed" << "is not a regular file";
        QTest::newRow("device") << "device" << QStringList{} << "SaveFailed" << "is not a regular file";
        QTest::newRow("unreadable file: reported, left alone") << "unreadable" << QStringList{} << "ReadFailed"
                                                               << "Permission denied";
    }
    void whatLiesAtTheName()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, shown);
        QFETCH(QString, box);
        QFETCH(QString, reason);
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        std::optional<Unprivileged> user;
        if (what == QLatin1String("unreadable")) {
            user.emplace(outer.path());
            if (!user->Ok())
                QSKIP("cannot run as an ordinary user");
        }
        // A folder name that is markup: every box must show it as it is.
        const QString folder = outer.filePath(QStringLiteral("<b>scores"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = QDir(folder).filePath(ScoreFileName);
        const QByteArray name = QFile::encodeName(file);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}},
            {QStringLiteral("800"), QStringLiteral("Older"), {}}};
        const QByteArray old = Bytes(oldRows);
        const QString target = outer.filePath(QStringLiteral("target.dat"));
        const QString missing = outer.filePath(QStringLiteral("missing.dat"));

        if (what == QLatin1String("file") || what == QLatin1String("unreadable")) {
            QVERIFY(hs::SaveScores(oldRows, file).isEmpty());
            if (what == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        } else if (what == QLatin1String("link")) {
            QVERIFY(hs::SaveScores(oldRows, target).isEmpty());
            QVERIFY(QFile::link(target, file));
        } else if (what == QLatin1String("dangling")) {
            QVERIFY(QFile::link(missing, file));
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(name.constData(), 0644), 0);
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
            QVERIFY(hs::SaveScores(oldRows, QDir(file).filePath(QStringLiteral("inside"))).isEmpty());
        } else if (what == QLatin1String("device")) {
            if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) // what /dev/null is
                QSKIP(qPrintable("a device node can be made only as root with the right to make one: " + Errno()));
        }
        struct stat before {};
        QCOMPARE(lstat(name.constData(), &before), 0);
        const QStringList entries = Entries(folder);

        BoxAnswerer boxes;
        {
            Tscores board(nullptr, file);
            const bool added = board.AddScore(QStringLiteral("Eve"), 5000);
            QCOMPARE(added, what != QLatin1String("unreadable"));
            QStringList names;
            for (const TScoreRow& r : board.Rows())
                names << r.Name;
            QCOMPARE(names, shown);
            board.done(QDialog::Accepted); // closing saves again: nothing more is said
        }
        QCoreApplication::processEvents();
        QCOMPARE(boxes.names, box.isEmpty() ? QStringList() : QStringList{box});
        QVERIFY(boxes.allPlain);
        if (!box.isEmpty()) {
            const QString text = boxes.texts.constFirst();
            QVERIFY2(text.contains(reason), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("<b>scores/PelmarQuandle.dat")), qPrintable(text));
        }

        // What is left on disk: the same kind of thing, untouched.
        struct stat after {};
        QCOMPARE(lstat(name.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(Entries(folder), entries); // no lock, no new file left beside it
        if (what == QLatin1String("file")) {
            // Closing wrote the table in the order the board shows.
            QCOMPARE(ReadAll(file), Bytes({{QStringLiteral("5000"), QStringLiteral("Eve"), {}}}) + old);
            return;
        }
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (what == QLatin1String("link")) {
            QCOMPARE(QFile::symLinkTarget(file), target);
            QCOMPARE(ReadAll(target), old);
        } else if (what == QLatin1String("dangling")) {
            QCOMPARE(QFile::symLinkTarget(file), missing);
            QVERIFY(!QFileInfo::exists(missing));
        } else if (what == QLatin1String("folder")) {
            QCOMPARE(Entries(file), QStringList{QStringLiteral("inside")});
            QCOMPARE(ReadAll(QDir(file).filePath(QStringLiteral("inside"))), old);
        } else if (what == QLatin1String("device")) {
            QCOMPARE(after.st_rdev, before.st_rdev);
        } else if (what == QLatin1String("unreadable")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(ReadAll(file), old);
        }
    }

    // --- two boards at once -------------------------------------------------------------------
    void twoBoardsLoseNoRow_data()
    {
        QTest::addColumn<bool>("reset");       // the first board is reset, or only viewed
        QTest::addColumn<bool>("firstEarly"); // it opens before the second board adds a score
        QTest::addColumn<bool>("firstCloses"); // it closes first
        QTest::addColumn<QStringList>("left"); // the names in the file at the end
        const QStringList all{"Eve", "Old", "Older"};
        QTest::newRow("view; opened before the add; closed first") << false << true << true << all;
        QTest::newRow("view; opened before the add; closed last") << false << true << false << all;
        QTest::newRow("view; opened after the add; closed first") << false << false << true << all;
        QTest::newRow("view; opened after the add; closed last") << false << false << false << all;
        // A reset removes the rows its board showed, and no others.
        QTest::newRow("reset; opened before the add; closed first") << true << true << true << QStringList{"Eve"};
        QTest::newRow("reset; opened before the add; closed last") << true << true << false << QStringList{"Eve"};
        QTest::newRow("reset; opened after the add; closed first") << true << false << true << QStringList{};
        QTest::newRow("reset; opened after the add; closed last") << true << false << false << QStringList{};
    }
    void twoBoardsLoseNoRow()
    {
        QFETCH(bool, reset);
        QFETCH(bool, firstEarly);
        QFETCH(bool, firstCloses);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        QVERIFY(hs::SaveScores({{QStringLiteral("900"), QStringLiteral("Old"), {}}, {QStringLiteral("800"), QStringLiteral("Older"), {}}}, file).isEmpty());

        BoxAnswerer boxes; // answers the reset's question with OK
        std::optional<Tscores> first, second;
        if (firstEarly)
            first.emplace(nullptr, file);
        second.emplace(nullptr, file);
        QVERIFY(second->AddScore(QStringLiteral("Eve"), 5000)); // the game-over window's board
        if (!firstEarly)
            first.emplace(nullptr, file);
        if (reset) {
            first->Button2Click();
            QCOMPARE(first->Results->topLevelItemCount(), 0);
        }
        for (std::optional<Tscores>* board : firstCloses ? std::array{&first, &second} : std::array{&second, &first}) {
            (*board)->done(QDialog::Accepted);
            board->reset();
        }
        QCoreApplication::processEvents();
        QCOMPARE(boxes.names, reset ? QStringList{QStringLiteral("Really delete score board?")} : QStringList());

        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QStringList names;
        for (const TScoreRow& r : rows)
            names << r.Name;
        QCOMPARE(names, left);
        QCOMPARE(Entries(dir.path()), QStringList{ScoreFileName});
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildFlag) == 0)
        return SaveForever(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], AdderFlag) == 0)
        return AddScores(argv[2], argv[3]);
    QApplication app(argc, argv);
    TestSaveSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_safety.moc"
