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
#include "platform/disk/filelock.h"
#include "support/board.h"
#include "support/failing_sync.h"
#include "support/modal.h"
#include "support/scores.h"
#include "support/unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char ChildFlag[] = "--save-forever";
constexpr char AdderFlag[] = "--add-scores";
constexpr int ScoresEachAdds = 100;

// The two tables the child saves in turn: different sizes, different names,
// large enough that a save takes a moment.
TScoreRows Table(char which)
{
    TScoreRows rows;
    const int count = which == 'A' ? 1500 : 2300;
    for (int i = 0; i < count; ++i)
        rows.append(
            {QString::number((i * 7919) % 100003), QStringLiteral("%1 player %2 of table %1").arg(which).arg(i), {}});
    return rows;
}

// What a table looks like once it has been saved and read back.
TScoreRows Loaded(const TScoreRows& rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(ScoreFileName);
    SaveRows(rows, path);
    TScoreRows back;
    LoadRows(back, path);
    return back;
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
// that read one table, was reset and got the other's rows. Tells the parent
// once it is under way. Exits with 3 if a save ever fails.
int SaveForever(const char* path)
{
    const QList<QByteArray> a = LinesOf(Table('A')), b = LinesOf(Table('B'));
    const QString file = QString::fromLocal8Bit(path);
    hs::ScoreTable read; // what the last kill left
    if (!hs::LoadScores(read, file).isEmpty())
        return 3;
    const auto save = [&](const QList<QByteArray>& lines) {
        return hs::SaveChanges(read, Emptied(read), file, lines).isEmpty() && hs::LoadScores(read, file).isEmpty();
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
        hs::ScoreTable table;
        if (!hs::LoadScores(table, file).isEmpty())
            return 3;
        if (!AddRow(table, file, QStringLiteral("%1 %2").arg(QLatin1String(who)).arg(i), 100 + i).Error().isEmpty())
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

// Makes a folder take no new file (nor a removal or a rename), whoever runs
// the test: the immutable flag for root, which ignores permissions, the
// permissions for anyone else. `undo` receives what takes it back.
bool LockFolder(const QString& folder, std::function<void()>& undo)
{
    if (geteuid() == 0) {
        if (!SetImmutable(folder, true)) {
            qWarning("this file system cannot lock a folder against root: %s", qPrintable(Errno()));
            return false;
        }
        undo = [folder] { SetImmutable(folder, false); };
        return true;
    }
    undo = [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
}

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
// button (OK), or an offer to try again with Cancel, after noting its name
// (or its title) and text.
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
        // An offer to try again is declined; anything else gets its first button.
        QAbstractButton* answer = box->button(QMessageBox::Retry) ? box->button(QMessageBox::Cancel)
                                                                  : box->buttons().constFirst();
        QTimer::singleShot(0, box, [answer] { answer->click(); });
    }};
};

// A tick counter that moves on by `step` ms each time it is read, and by
// whatever the test adds.
class RunningTicks final : public platform::TickSource {
public:
    explicit RunningTicks(platform::Tick step = 20000) : step(step) {}
    platform::Tick GetTickCount() override { return now += step; }
    std::uint64_t PerformanceCounter() override { return 0; }
    platform::Tick step;
    platform::Tick now = 0;
};

// The names and values of a file's extended attributes.
QMap<QByteArray, QByteArray> AttributesOf(const QString& path)
{
    QMap<QByteArray, QByteArray> all;
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t n = listxattr(name.constData(), names.data(), size_t(names.size()));
    if (n <= 0)
        return all;
    names.resize(n);
    for (const QByteArray& key : names.split('\0')) {
        if (key.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size = getxattr(name.constData(), key.constData(), value.data(), size_t(value.size()));
        value.resize(size > 0 ? size : 0);
        all.insert(key, value);
    }
    return all;
}

// An access ACL in the form the kernel keeps it (system.posix_acl_access):
// the owner, the group and others as the mode has them, and `user` with
// read and write.
QByteArray AccessAcl(uid_t user)
{
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t None = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 6, None}, {0x02, 6, user}, {0x04, 4, None}, {0x10, 6, None}, {0x20, 4, None}};
    QByteArray acl;
    const std::uint32_t version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& e : entries) {
        acl.append(reinterpret_cast<const char*>(&e.tag), 2);
        acl.append(reinterpret_cast<const char*>(&e.perm), 2);
        acl.append(reinterpret_cast<const char*>(&e.id), 4);
    }
    return acl;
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
        QVERIFY(SaveRows(a, file).isEmpty());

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
                QFAIL(qPrintable(
                    QStringLiteral("trial %1: the file holds %2 bytes, neither table").arg(trial).arg(now.size())));
            TScoreRows rows;
            QCOMPARE(LoadRows(rows, file), QString());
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
        qInfo(
            "%d kills: %d left table A, %d table B; %d came while the new file was open, %d left it beside the table; "
            "%d left their lock",
            Trials, foundA, foundB, insideSave, leftBeside, locksLeft);
        // Some kills must have hit a save half-way, or the test proved nothing;
        // and some must have left a lock that the next child had to take over.
        QVERIFY(insideSave > 0);
        QVERIFY(locksLeft > 0);
        QVERIFY(foundA > 0 && foundB > 0);
    }

    // --- copies saving at the same time -----------------------------------------------------
    void copiesAddingAtOnceLoseNoRow_data()
    {
        QTest::addColumn<bool>("lockedFolder"); // the folder takes no new file, not even a lock file
        QTest::newRow("a folder the players may write to") << false;
        QTest::newRow("a folder that takes no new file, the board written in place") << true;
    }
    void copiesAddingAtOnceLoseNoRow()
    {
        // Three copies of the game each enter scores as fast as they can into
        // one file; every score entered is there at the end. Where no lock
        // file can be made beside the board, the board itself is locked.
        QFETCH(bool, lockedFolder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        std::function<void()> undo = [] {};
        const auto guard = qScopeGuard([&] { undo(); });
        if (lockedFolder) {
            QVERIFY(SaveRows({}, file).isEmpty());
            QVERIFY(LockFolder(dir.path(), undo));
        }
        const QStringList who{"Ann", "Bob", "Cid", "Dee"};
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
        QCOMPARE(LoadRows(rows, file), QString());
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
        undo();
        undo = [] {};
        QCOMPARE(Entries(dir.path()), QStringList{ScoreFileName});
    }

    // --- saves that cannot succeed ----------------------------------------------------------
    void failedSaveIsReportedAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason"); // what the box says, or nothing when the save goes through
        QTest::newRow("full disk") << QStringLiteral("full") << QStringLiteral("No space left on device");
        QTest::newRow("read-only medium") << QStringLiteral("readonly") << QStringLiteral("Read-only file system");
        QTest::newRow("a folder has the file's name")
            << QStringLiteral("folder") << QStringLiteral("is not a regular file");
        QTest::newRow("the folder was deleted") << QStringLiteral("deleted") << QStringLiteral("the folder is gone");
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
            QVERIFY2(mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0,
                qPrintable(Errno()));
            undo = [folder] { umount2(QFile::encodeName(folder).constData(), MNT_DETACH); };
            QVERIFY(SaveRows(oldRows, file).isEmpty());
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
            QVERIFY(SaveRows(oldRows, file).isEmpty());
            const QByteArray path = QFile::encodeName(folder);
            QVERIFY2(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, qPrintable(Errno()));
            undo = [path] { umount2(path.constData(), MNT_DETACH); };
            QVERIFY2(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                qPrintable(Errno()));
        } else if (fault == QLatin1String("locked")) {
            QVERIFY(SaveRows(oldRows, file).isEmpty());
            QVERIFY(LockFolder(folder, undo));
        } else if (fault == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
            QFile inside(QDir(file).filePath(QStringLiteral("inside")));
            QVERIFY(inside.open(QIODevice::WriteOnly));
            QCOMPARE(inside.write(old), old.size());
        } else if (fault == QLatin1String("deleted")) {
            // The folder the game was started in is removed while it runs.
            QVERIFY(SaveRows(oldRows, file).isEmpty());
            QVERIFY(QDir(folder).removeRecursively());
        }
        const QStringList before = Entries(folder);

        // Straight through the file functions: the save reports failure, for
        // a table that fits a write buffer and for one that does not.
        const TScoreRows mine = oldRows + TScoreRows{{QStringLiteral("5000"), QStringLiteral("Eve"), {}}};
        const TScoreRows big = oldRows + Table('B');
        if (!saved) {
            const QString why = SaveRows(mine, file);
            QVERIFY(!why.isEmpty());
            QVERIFY2(why.contains(reason), qPrintable(why));
            QVERIFY(!SaveRows(big, file).isEmpty());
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
                for (const TScoreRow& r : ShownRows(board))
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
        QVERIFY(SaveRows(mine, file).isEmpty());
        QCOMPARE(ReadAll(file), Bytes(mine));
        QVERIFY(SaveRows(big, file).isEmpty());
        QCOMPARE(ReadAll(file), Bytes(big));
    }

    // --- what lies at the file's name, and at the lock's ------------------------------------
    void whatLiesAtTheName_data()
    {
        QTest::addColumn<QString>("at"); // "file" or "lock": whose name it takes
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("shown"); // names on the board after the game adds Eve's score
        QTest::addColumn<QString>("box");       // the one box the board shows, if any
        QTest::addColumn<QString>("reason");    // and what it says
        const QStringList table{QStringLiteral("Old"), QStringLiteral("Older")};
        const QString file = QStringLiteral("file"), lock = QStringLiteral("lock");
        QTest::newRow("ordinary file") << file << "file" << QStringList{"Eve", "Old", "Older"} << QString()
                                       << QString();
        QTest::newRow("link to a file: read, never written through") << file << "link" << table << "SaveFailed"
                                                                     << "is a symbolic link";
        QTest::newRow("dangling link") << file << "dangling" << QStringList{} << "SaveFailed"
                                       << "is a symbolic link";
        QTest::newRow("FIFO") << file << "fifo" << QStringList{} << "SaveFailed"
                              << "is not a regular file";
        QTest::newRow("folder") << file << "folder" << QStringList{} << "SaveFailed"
                                << "is not a regular file";
        QTest::newRow("device") << file << "device" << QStringList{} << "SaveFailed"
                                << "is not a regular file";
        QTest::newRow("unreadable file: reported, left alone") << file << "unreadable" << QStringList{} << "ReadFailed"
                                                               << "Permission denied";
        // The lock's name: never opened, followed or waited for when it holds
        // no lock; the save says what is there and leaves it.
        const QString lockBox = QStringLiteral("SaveFailed");
        QTest::newRow("lock: folder") << lock << "folder" << table << lockBox << "is a folder, where the lock";
        QTest::newRow("lock: dangling link")
            << lock << "dangling" << table << lockBox << "is a symbolic link, where the lock";
        QTest::newRow("lock: link to a read-only file")
            << lock << "link" << table << lockBox << "is a symbolic link, where the lock";
        QTest::newRow("lock: link to /dev/zero")
            << lock << "zero" << table << lockBox << "is a symbolic link, where the lock";
        QTest::newRow("lock: FIFO") << lock << "fifo" << table << lockBox << "is a FIFO, where the lock";
        QTest::newRow("lock: device") << lock << "device" << table << lockBox << "is a device, where the lock";
        QTest::newRow("lock: a file that is no lock")
            << lock << "garbage" << table << lockBox << "is a file that is no lock";
    }
    void whatLiesAtTheName()
    {
        QFETCH(QString, at);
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
        const QString thing = at == QLatin1String("lock") ? file + QStringLiteral(".lock") : file;
        const QByteArray name = QFile::encodeName(thing);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}},
            {QStringLiteral("800"), QStringLiteral("Older"), {}}};
        const QByteArray old = Bytes(oldRows);
        const QString target = outer.filePath(QStringLiteral("target.dat"));
        const QString missing = outer.filePath(QStringLiteral("missing.dat"));
        if (at == QLatin1String("lock"))
            QVERIFY(SaveRows(oldRows, file).isEmpty());

        if (what == QLatin1String("file") || what == QLatin1String("unreadable")) {
            QVERIFY(SaveRows(oldRows, file).isEmpty());
            if (what == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        } else if (what == QLatin1String("link")) {
            QVERIFY(SaveRows(oldRows, target).isEmpty());
            if (at == QLatin1String("lock"))
                QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
            QVERIFY(QFile::link(target, thing));
        } else if (what == QLatin1String("dangling")) {
            QVERIFY(QFile::link(missing, thing));
        } else if (what == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), thing));
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(name.constData(), 0644), 0);
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(thing));
            QVERIFY(SaveRows(oldRows, QDir(thing).filePath(QStringLiteral("inside"))).isEmpty());
        } else if (what == QLatin1String("device")) {
            if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) // what /dev/null is
                QSKIP(qPrintable("a device node can be made only as root with the right to make one: " + Errno()));
        } else if (what == QLatin1String("garbage")) {
            QFile f(thing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a lock\n");
        }
        struct stat before{};
        QCOMPARE(lstat(name.constData(), &before), 0);
        const QStringList entries = Entries(folder);

        // A clock that runs 20 s a look: a save that waited for a lock that
        // is none would run out at once and ask to try again.
        RunningTicks ticks;
        BoxAnswerer boxes;
        {
            Tscores board(nullptr, file);
            board.SetTicks(&ticks);
            const bool added = board.AddScore(QStringLiteral("Eve"), 5000);
            QCOMPARE(added, what != QLatin1String("unreadable"));
            QStringList names;
            for (const TScoreRow& r : ShownRows(board))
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
            QVERIFY2(text.contains(QDir::cleanPath(thing)), qPrintable(text)); // named by its full path
            QVERIFY2(text.contains(QStringLiteral("not saved")) || text.contains(QStringLiteral("could not be saved")),
                qPrintable(text)); // says that the score is lost
        }

        // What is left on disk: the same kind of thing, untouched.
        struct stat after{};
        QCOMPARE(lstat(name.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(Entries(folder), entries); // no lock, no new file left beside it
        if (what == QLatin1String("file")) {
            // Closing wrote the table in the order the board shows.
            QCOMPARE(ReadAll(file), Bytes({{QStringLiteral("5000"), QStringLiteral("Eve"), {}}}) + old);
            return;
        }
        if (at == QLatin1String("lock"))
            QCOMPARE(ReadAll(file), old);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (what == QLatin1String("link")) {
            QCOMPARE(QFile::symLinkTarget(thing), target);
            QCOMPARE(ReadAll(target), old);
        } else if (what == QLatin1String("dangling")) {
            QCOMPARE(QFile::symLinkTarget(thing), missing);
            QVERIFY(!QFileInfo::exists(missing));
        } else if (what == QLatin1String("folder")) {
            QCOMPARE(Entries(thing), QStringList{QStringLiteral("inside")});
            QCOMPARE(ReadAll(QDir(thing).filePath(QStringLiteral("inside"))), old);
        } else if (what == QLatin1String("device")) {
            QCOMPARE(after.st_rdev, before.st_rdev);
        } else if (what == QLatin1String("garbage")) {
            QCOMPARE(ReadAll(thing), QByteArray("not a lock\n"));
        } else if (what == QLatin1String("unreadable")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(ReadAll(file), old);
        }
    }

    // --- waiting for another copy -----------------------------------------------------------
    void waitForASlowCopy_data()
    {
        QTest::addColumn<bool>("retry"); // the player tries again once the other copy is done, or gives up
        QTest::newRow("tried again: saved") << true;
        QTest::newRow("given up: said once, not saved") << false;
    }
    void waitForASlowCopy()
    {
        QFETCH(bool, retry);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}}};
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        // Another copy, in the middle of a long save.
        auto other = std::make_unique<platform::FileLock>(file);
        QVERIFY(other->TryTake(hs::StaleLockMs, 0).Ok());

        Tscores board(nullptr, file);
        RunningTicks ticks(100); // a frozen wait would still run out, with no beat
        board.SetTicks(&ticks);
        board.show();
        // The game's timers go on while the board waits: each beat moves the
        // clock half a second; one beat clicks "&Reset Score-board", which
        // must come to nothing (input waits, as under a modal wait).
        int beats = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            ticks.now += 500;
            if (++beats == 3)
                QTest::mouseClick(board.Button2, Qt::LeftButton);
        });
        beat.start();
        int offers = 0, beatsAtOffer = 0;
        QWidget* parent = nullptr;
        QString text;
        ModalCloser closer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->button(QMessageBox::Retry) || !box->button(QMessageBox::Cancel)) {
                text = QStringLiteral("unexpected window: ") + w->objectName();
                Dismiss(w);
                return;
            }
            ++offers;
            beatsAtOffer = beats;
            parent = box->parentWidget();
            text = box->text();
            if (retry)
                other.reset(); // the other copy is done now
            QTimer::singleShot(0, box,
                [box, retry] { box->button(retry ? QMessageBox::Retry : QMessageBox::Cancel)->click(); });
        });
        QVERIFY(board.AddScore(QStringLiteral("Eve"), 5000));
        beat.stop();
        QCOMPARE(offers, 1);
        QVERIFY2(closer.names == QStringList{QStringLiteral("SaveFailed")}, qPrintable(closer.names.join(',') + text));
        QCOMPARE(parent, &board); // over the board, not behind it
        QVERIFY2(text.contains(QStringLiteral("Another copy of the game is still saving")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"%1.lock\"").arg(file)),
            qPrintable(text));       // the lock, by its full path
        QVERIFY(beatsAtOffer >= 20); // the window went on for the whole wait
        QCOMPARE(RowCount(board), retry ? 2 : 1);
        QCOMPARE(board.SaveError().isEmpty(), retry);
        // The new row goes in last; the order of the board comes with the next save.
        QCOMPARE(ReadAll(file),
            retry ? Bytes(oldRows) + Bytes({{QStringLiteral("5000"), QStringLiteral("Eve"), {}}}) : Bytes(oldRows));
        other.reset();
        board.done(QDialog::Accepted);
        QCOMPARE(closer.seen, 1); // giving up was said once, by the offer
        QCOMPARE(Entries(dir.path()), QStringList{ScoreFileName});
    }

    // --- the lock's owner --------------------------------------------------------------------
    void lockLeftBehind_data()
    {
        QTest::addColumn<QString>("owner");  // whom the lock names
        QTest::addColumn<QString>("holder"); // who holds its advisory lock
        QTest::addColumn<int>("takenAfter"); // ms on the clock of the save that waits; -1: never
        const int stale = hs::StaleLockMs;
        // Every copy holds its lock's advisory lock: where nobody does, the
        // lock was left behind, whatever it names.
        QTest::newRow("an owner that has ended") << "ended"
                                                 << "nobody" << 0;
        QTest::newRow("a live process of another program (pid 1)") << "init"
                                                                   << "nobody" << 0;
        QTest::newRow("a live copy: this very process") << "this"
                                                        << "nobody" << 0;
        QTest::newRow("another host") << "elsewhere"
                                      << "nobody" << 0;
        QTest::newRow("made before the host last started") << "earlier boot"
                                                           << "nobody" << 0;
        // A copy makes the file, takes the advisory lock, then writes: one
        // that died before it wrote is waited for the stale time, not sooner.
        QTest::newRow("nothing written") << "empty"
                                         << "nobody" << stale;
        // Held: busy, whatever the file says.
        QTest::newRow("held, naming an owner that has ended") << "ended"
                                                              << "a live copy" << -1;
        QTest::newRow("held, nothing written yet") << "empty"
                                                   << "a live copy" << -1;
        // Another user's lock that the player may not open: its owner
        // cannot be checked, and the stale time decides.
        QTest::newRow("another user's unreadable lock") << "ended"
                                                        << "unreadable" << stale;
    }
    void lockLeftBehind()
    {
        QFETCH(QString, owner);
        QFETCH(QString, holder);
        QFETCH(int, takenAfter);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName), lockName = file + QStringLiteral(".lock");
        QVERIFY(SaveRows({{QStringLiteral("900"), QStringLiteral("Old"), {}}}, file).isEmpty());
        qint64 pid = owner == QLatin1String("init") ? 1 : QCoreApplication::applicationPid();
        if (owner == QLatin1String("ended")) {
            QProcess ended;
            ended.start(QStringLiteral("true"), QStringList());
            QVERIFY(ended.waitForStarted());
            pid = ended.processId();
            QVERIFY(ended.waitForFinished());
        }
        const QByteArray program = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        const QByteArray host = owner == QLatin1String("elsewhere") ? QByteArray("elsewhere")
                                                                    : QSysInfo::machineHostName().toUtf8();
        const QByteArray machine = owner == QLatin1String("elsewhere") ? QByteArray("0123456789abcdef")
                                                                       : QSysInfo::machineUniqueId();
        const QByteArray boot = owner == QLatin1String("earlier boot") ? QByteArray("an-earlier-boot")
                                                                       : QSysInfo::bootUniqueId();
        const QByteArray text = owner == QLatin1String("empty")
            ? QByteArray()
            : QByteArray::number(pid) + '\n' + program + '\n' + host + '\n' + machine + '\n' + boot + '\n';
        QFile lockFile(lockName);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QCOMPARE(lockFile.write(text), text.size());
        QVERIFY(lockFile.flush());
        if (holder == QLatin1String("a live copy"))
            QCOMPARE(flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
        else
            lockFile.close();
        std::optional<Unprivileged> user;
        if (holder == QLatin1String("unreadable")) {
            if (geteuid() != 0)
                QSKIP("another user's lock is made as root");
            QVERIFY(QFile::setPermissions(lockName, QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(QFile::setPermissions(file,
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
            user.emplace(dir.path());
            if (!user->Ok())
                QSKIP("cannot run as an ordinary user");
        }

        // The save's clock starts just before it wraps, and moves only as
        // the save pauses between its tries.
        const std::uint32_t start = 0xFFFFFFFFU - 2000;
        std::uint32_t clock = start;
        QString offer;
        const hs::LockWait wait{[&] { return clock; }, [&](int ms) { clock += std::uint32_t(ms); },
            [&](const QString& why) {
                offer = why;
                return false;
            }};
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        const AddResult added = AddRow(table, file, QStringLiteral("Eve"), 5000, wait);
        const std::uint32_t waited = clock - start;
        if (takenAfter < 0) {
            QVERIFY2(added.saveError.contains(QStringLiteral("Another copy of the game is still saving")),
                qPrintable(added.saveError));
            QVERIFY2(added.saveError.contains(QStringLiteral("\"%1\"").arg(lockName)), qPrintable(added.saveError));
            QCOMPARE(offer, added.saveError);
            QVERIFY(waited >= std::uint32_t(hs::LockWaitMs));
            QCOMPARE(ReadAll(lockName), text);
            QCOMPARE(RowsOf(table).size(), 1);
        } else {
            QCOMPARE(added.Error(), QString());
            QVERIFY2(waited >= std::uint32_t(takenAfter) && waited < std::uint32_t(takenAfter + hs::LockPauseMs),
                qPrintable(QStringLiteral("taken after %1 ms").arg(waited)));
            QVERIFY(offer.isEmpty());
            QCOMPARE(RowsOf(table).size(), 2);
            QVERIFY(!QFileInfo::exists(lockName)); // taken over, then released
        }
    }

    void lockIsSharedWithQLockFile()
    {
        // Copies of the game that lock with QLockFile and copies that lock
        // with FileLock keep out of each other's way.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName), lockName = file + QStringLiteral(".lock");
        {
            platform::FileLock ours(file);
            QVERIFY(ours.TryTake(hs::StaleLockMs, 0).Ok());
            QLockFile theirs(lockName);
            theirs.setStaleLockTime(1); // even an impatient one does not take it
            QVERIFY(!theirs.tryLock(0));
            QCOMPARE(theirs.error(), QLockFile::LockFailedError);
            qint64 pid = 0;
            QString host, app;
            QVERIFY(theirs.getLockInfo(&pid, &host, &app));
            QCOMPARE(pid, QCoreApplication::applicationPid());
            QCOMPARE(host, QSysInfo::machineHostName());
            QCOMPARE(app, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        }
        QVERIFY(!QFileInfo::exists(lockName)); // released with its owner
        QLockFile theirs(lockName);
        QVERIFY(theirs.tryLock(0));
        const QByteArray held = ReadAll(lockName);
        platform::FileLock ours(file);
        QCOMPARE(ours.TryTake(hs::StaleLockMs, 0).fault, platform::FileResult::Fault::Busy);
        QCOMPARE(ReadAll(lockName), held);
        theirs.unlock();
        QVERIFY(ours.TryTake(hs::StaleLockMs, 0).Ok());
    }

    // --- what a save keeps, and what it leaves -------------------------------------------------
    void failedFlushIsSaid_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("a new file beside the old one: the old one kept") << false;
        QTest::newRow("written in place (a board with a second name)") << true;
    }
    void failedFlushIsSaid()
    {
        // The disk fails to flush the new table: the save says so.
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName), second = dir.filePath(QStringLiteral("second name.dat"));
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}}};
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        if (inPlace)
            QCOMPARE(link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);

        BoxAnswerer boxes;
        {
            const FailingSync failing;
            Tscores board(nullptr, file);
            QVERIFY(board.AddScore(QStringLiteral("Eve"), 5000));
            QVERIFY(failing.Failed() > 0);
            // The board claims no row the file lacks.
            TScoreRows inFile;
            QCOMPARE(LoadRows(inFile, file), QString());
            QCOMPARE(ShownRows(board), inFile);
        }
        QCOMPARE(boxes.names, QStringList{QStringLiteral("SaveFailed")});
        const QString text = boxes.texts.value(0);
        QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(EIO))), qPrintable(text));
        QVERIFY2(text.contains(file), qPrintable(text));
        if (inPlace) {
            QCOMPARE(QFileInfo(second).size(), QFileInfo(file).size()); // one file under both names
            QCOMPARE(Entries(dir.path()), (QStringList{ScoreFileName, QFileInfo(second).fileName()}));
        } else {
            QCOMPARE(ReadAll(file), Bytes(oldRows));
            QCOMPARE(Entries(dir.path()), QStringList{ScoreFileName}); // no new file, no lock
        }
    }

    void hardLinkedBoardStaysOneFile()
    {
        // A board under two names (a hard link) is written in place: both
        // names show every save.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName), second = dir.filePath(QStringLiteral("family.dat"));
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}}};
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        QCOMPARE(link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
        struct stat was{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &was), 0);

        {
            Tscores board(nullptr, file);
            QVERIFY(board.AddScore(QStringLiteral("Eve"), 5000));
            QCOMPARE(board.SaveError(), QString());
            board.done(QDialog::Accepted); // closing writes the board's order
        }
        const QByteArray both = Bytes({{QStringLiteral("5000"), QStringLiteral("Eve"), {}}}) + Bytes(oldRows);
        QCOMPARE(ReadAll(file), both);
        QCOMPARE(ReadAll(second), both);
        // A shorter table leaves nothing of the longer one behind.
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        QCOMPARE(ReadAll(second), Bytes(oldRows));
        struct stat now{};
        QCOMPARE(stat(QFile::encodeName(second).constData(), &now), 0);
        QCOMPARE(now.st_ino, was.st_ino);
        QCOMPARE(now.st_nlink, nlink_t(2));
        QCOMPARE(Entries(dir.path()), (QStringList{ScoreFileName, QFileInfo(second).fileName()}));
    }

    void saveKeepsAclAndAttributes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        const QByteArray name = QFile::encodeName(file);
        QVERIFY(SaveRows({{QStringLiteral("900"), QStringLiteral("Old"), {}}}, file).isEmpty());
        if (setxattr(name.constData(), "user.pelmar.note", "shared", 6, 0) != 0)
            QSKIP(qPrintable("this file system keeps no user attributes: " + Errno()));
        const QByteArray acl = AccessAcl(65534); // another player may write the file
        if (setxattr(name.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP(qPrintable("this file system keeps no ACLs: " + Errno()));
        const QMap<QByteArray, QByteArray> before = AttributesOf(file);
        QVERIFY(before.contains("system.posix_acl_access"));
        struct stat was{};
        QCOMPARE(stat(name.constData(), &was), 0);

        const TScoreRows mine{{QStringLiteral("5000"), QStringLiteral("Eve"), {}}};
        QVERIFY(SaveRows(mine, file).isEmpty());
        struct stat now{};
        QCOMPARE(stat(name.constData(), &now), 0);
        QVERIFY(now.st_ino != was.st_ino);    // a new file took the old one's place...
        QCOMPARE(AttributesOf(file), before); // ...with everything the old one carried
        QCOMPARE(now.st_mode, was.st_mode);
        QCOMPARE(ReadAll(file), Bytes(mine));
    }

    void stickyFolder_data()
    {
        QTest::addColumn<int>("mode");       // of another user's file in a sticky folder
        QTest::addColumn<bool>("lockLeft");  // that user's copy died holding the lock
        QTest::addColumn<QString>("reason"); // why the save fails, or nothing when it goes through
        QTest::newRow("writable: written in place") << 0666 << false << QString();
        QTest::newRow("read-only: refused") << 0644 << false << QStringLiteral("Permission denied");
        QTest::newRow("another user's lock left behind: said, not waited for")
            << 0666 << true << QStringLiteral("was left by a copy of the game that has ended, and cannot be removed");
    }
    void stickyFolder()
    {
        QFETCH(int, mode);
        QFETCH(bool, lockLeft);
        QFETCH(QString, reason);
        if (geteuid() != 0)
            QSKIP("another user's file is made as root");
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        const QString folder = outer.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 01777), 0); // as /tmp
        const QString file = QDir(folder).filePath(ScoreFileName);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}}};
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        QCOMPARE(chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        struct stat was{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &was), 0);
        const QString lockName = file + QStringLiteral(".lock");
        QByteArray lockText;
        if (lockLeft) {
            QProcess ended; // the other user's copy, long gone
            ended.start(QStringLiteral("true"), QStringList());
            QVERIFY(ended.waitForStarted());
            lockText = QByteArray::number(ended.processId()) + "\npelmar-quandle\n"
                + QSysInfo::machineHostName().toUtf8() + '\n';
            QVERIFY(ended.waitForFinished());
            QFile f(lockName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lockText);
        }

        QString error;
        {
            Unprivileged user(outer.path()); // the player is not the file's owner
            if (!user.Ok())
                QSKIP("cannot run as an ordinary user");
            hs::ScoreTable table;
            QCOMPARE(hs::LoadScores(table, file), QString());
            error = AddRow(table, file, QStringLiteral("Eve"), 5000).Error();
        }
        struct stat now{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &now), 0);
        QCOMPARE(now.st_ino, was.st_ino);
        QCOMPARE(now.st_uid, was.st_uid);
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(ReadAll(file), Bytes(oldRows) + Bytes({{QStringLiteral("5000"), QStringLiteral("Eve"), {}}}));
        } else {
            QVERIFY2(error.contains(reason), qPrintable(error));
            QCOMPARE(ReadAll(file), Bytes(oldRows));
        }
        if (lockLeft) {
            QCOMPARE(ReadAll(lockName), lockText);
            QVERIFY(QFile::remove(lockName));
        }
        QCOMPARE(Entries(folder), QStringList{ScoreFileName});
    }

    void leftoverOfAKilledSaveIsRemoved()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(ScoreFileName);
        const TScoreRows oldRows{{QStringLiteral("900"), QStringLiteral("Old"), {}}};
        QVERIFY(SaveRows(oldRows, file).isEmpty());
        // What a copy killed after naming its new file left, and two things
        // that only look like it: a link with such a name, and a note.
        const QString leftover = dir.filePath(QStringLiteral(".PelmarQuandle.dat.k1ll3d.new"));
        QFile lost(leftover);
        QVERIFY(lost.open(QIODevice::WriteOnly));
        lost.write(Bytes({{QStringLiteral("100"), QStringLiteral("Lost"), {}}}));
        lost.close();
        const QString link = dir.filePath(QStringLiteral(".PelmarQuandle.dat.l1nk.new"));
        QVERIFY(QFile::link(file, link));
        const QString note = dir.filePath(QStringLiteral(".PelmarQuandle.dat.note"));
        QVERIFY(QFile::copy(file, note));
        const QStringList lookalikes{QFileInfo(link).fileName(), QFileInfo(note).fileName()};

        // While another copy holds the lock, its new file may be one being
        // written: it stays.
        RunningTicks ticks;
        const hs::LockWait quick{[&] { return ticks.GetTickCount(); }, [](int) {}, {}};
        {
            platform::FileLock other(file);
            QVERIFY(other.TryTake(hs::StaleLockMs, 0).Ok());
            hs::ScoreTable table;
            QCOMPARE(hs::LoadScores(table, file), QString());
            QVERIFY(!AddRow(table, file, QStringLiteral("Eve"), 5000, quick).saveError.isEmpty());
            QVERIFY(QFileInfo::exists(leftover));
        }
        // The next save that holds the lock removes it.
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(AddRow(table, file, QStringLiteral("Eve"), 5000, quick).Error(), QString());
        QCOMPARE(Entries(dir.path()), (QStringList{lookalikes.at(0), lookalikes.at(1), ScoreFileName}));
        QCOMPARE(QFile::symLinkTarget(link), file);
    }

    void deletedWorkingFolderIsNamed()
    {
        // The game was started in a folder that is deleted while it runs.
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        const QString folder = QDir(outer.path()).canonicalPath() + QStringLiteral("/started here");
        QVERIFY(QDir().mkdir(folder));
        const QString was = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        const auto back = qScopeGuard([was] { QDir::setCurrent(was); });
        QVERIFY(QDir(folder).removeRecursively());

        hs::ScoreTable table;
        const QString error = AddRow(table, ScoreFileName, QStringLiteral("Eve"), 5000).saveError;
        QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(folder)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("the folder is gone")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(folder)); // not made again
    }

    // --- two boards at once -------------------------------------------------------------------
    void twoBoardsLoseNoRow_data()
    {
        QTest::addColumn<bool>("reset");       // the first board is reset, or only viewed
        QTest::addColumn<bool>("firstEarly");  // it opens before the second board adds a score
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
        QVERIFY(SaveRows(
            {{QStringLiteral("900"), QStringLiteral("Old"), {}}, {QStringLiteral("800"), QStringLiteral("Older"), {}}},
            file)
                .isEmpty());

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
            QCOMPARE(RowCount(*first), 0);
        }
        for (std::optional<Tscores>* board : firstCloses ? std::array{&first, &second} : std::array{&second, &first}) {
            (*board)->done(QDialog::Accepted);
            board->reset();
        }
        QCoreApplication::processEvents();
        QCOMPARE(boxes.names, reset ? QStringList{QStringLiteral("Really delete score board?")} : QStringList());

        TScoreRows rows;
        QCOMPARE(LoadRows(rows, file), QString());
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
