// The score board on the file systems of USB sticks and memory cards: FAT,
// exFAT and NTFS, each made in an image file by its own mkfs and mounted
// through FUSE (fusefat, exfat-fuse, ntfs-3g) by the test itself. These keep
// no owner or mode of their own, no extended attributes, no unnamed files,
// and FAT and exFAT no hard links: every save must still go through, from a
// new board on, for any number of saves, and leave nothing beside the board.
//
// The mounts are made in a mount namespace of this process's own, so nothing
// outside the test sees them; the file system programs run in the
// foreground as children that end with the test (PR_SET_PDEATHSIG), and
// each mount is taken down when its test ends, also when a check fails.
#include "dialogs/Hs.h"
#include "support/board.h"
#include "support/modal.h"
#include "support/scores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <memory>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr long FuseMagic = 0x65735546; // statfs's f_type of a FUSE file system

QString Errno() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A program of the system, wherever Debian puts it.
QString Program(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) : found;
}

// Runs a program to its end; returns its output on failure, else nothing.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + ": " + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    return {};
}

// A loop device showing an image file as a block device (exfat-fuse run by
// root mounts only those). It goes away by itself once nothing holds it
// open (LO_FLAGS_AUTOCLEAR): its file system program holds it while the
// mount lives.
class LoopDevice {
public:
    bool Attach(const QString& image, QString& why)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            why = "/dev/loop-control: " + Errno();
            return false;
        }
        const int backing = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
        for (int tries = 0; tries < 20 && m_fd < 0 && backing >= 0; ++tries) {
            const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0)
                break;
            m_path = QStringLiteral("/dev/loop%1").arg(n);
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CLOEXEC);
            loop_config config{};
            config.fd = std::uint32_t(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (m_fd >= 0 && ::ioctl(m_fd, LOOP_CONFIGURE, &config) != 0) {
                ::close(m_fd); // taken by someone else meanwhile: another one
                m_fd = -1;
            }
        }
        why = m_fd < 0 ? "no loop device: " + Errno() : QString();
        if (backing >= 0)
            ::close(backing);
        ::close(control);
        return m_fd >= 0;
    }
    QString Path() const { return m_path; }
    // Lets go of the device: it ends with its last user.
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~LoopDevice() { Release(); }

private:
    QString m_path;
    int m_fd = -1;
};

// One file system in an image, mounted through FUSE at Path() while the
// object lives.
class FuseMount {
public:
    explicit FuseMount(QString kind) : m_kind(std::move(kind)) {}
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    QString Path() const { return m_at; }

    // Makes the image with its file system (only once) and mounts it.
    bool Mount(const QString& folder, QString& why)
    {
        const QString image = QDir(folder).filePath(m_kind + ".img");
        m_at = QDir(folder).filePath(m_kind);
        if (!QFileInfo::exists(image)) {
            QFile f(image);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(32) << 20)) {
                why = image + ": " + f.errorString();
                return false;
            }
            f.close();
            const auto [mkfs, options] = MakeFileSystem();
            if (mkfs.isEmpty()) {
                why = "no mkfs for " + m_kind + " (tools/setup.sh installs dosfstools, exfatprogs and ntfs-3g)";
                return false;
            }
            if (why = Run(mkfs, options + QStringList{image}); !why.isEmpty())
                return false;
            QDir().mkpath(m_at);
        }
        QString device = image;
        if (m_kind == QLatin1String("exfat")) {
            if (!m_loop.Attach(image, why))
                return false;
            device = m_loop.Path();
        }
        const auto [program, arguments] = FileSystemProgram(device);
        if (program.isEmpty()) {
            why = "no FUSE program for " + m_kind + " (tools/setup.sh installs fusefat, exfat-fuse and ntfs-3g)";
            return false;
        }
        // Dev and inode of the empty folder: the mount shows another.
        struct stat before{};
        ::stat(QFile::encodeName(m_at).constData(), &before);
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProgram(program);
        m_daemon->setArguments(arguments);
        m_daemon->setStandardOutputFile(QProcess::nullDevice());
        m_daemon->setStandardErrorFile(QProcess::nullDevice());
        m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon->start();
        if (!m_daemon->waitForStarted()) {
            why = program + ": " + m_daemon->errorString();
            return false;
        }
        // Waits for the mount to show, as long as the program runs.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            struct stat now{};
            if (::stat(QFile::encodeName(m_at).constData(), &now) == 0 && now.st_dev != before.st_dev)
                break;
            if (m_daemon->state() != QProcess::Running || m_daemon->waitForFinished(20)) {
                why = program + " ended without mounting " + m_kind;
                return false;
            }
            if (waited.elapsed() > 30000) {
                why = program + " did not mount " + m_kind + " in 30 s";
                return false;
            }
        }
        m_loop.Release();
        // A FUSE file system, not the kernel's own.
        struct statfs fs{};
        if (::statfs(QFile::encodeName(m_at).constData(), &fs) != 0 || fs.f_type != FuseMagic) {
            why = m_at + " is no FUSE mount";
            return false;
        }
        return true;
    }

    // Takes the mount down; the program then ends by itself.
    void Unmount()
    {
        if (!m_daemon)
            return;
        const QByteArray at = QFile::encodeName(m_at);
        if (::umount2(at.constData(), 0) != 0)
            ::umount2(at.constData(), MNT_DETACH);
        if (!m_daemon->waitForFinished(30000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
        m_daemon.reset();
    }

private:
    std::pair<QString, QStringList> MakeFileSystem() const
    {
        if (m_kind == QLatin1String("fat"))
            return {Program("mkfs.fat"), {}};
        if (m_kind == QLatin1String("exfat"))
            return {Program("mkfs.exfat"), {}};
        return {Program("mkntfs"), {"-F", "-q", "-f"}};
    }
    std::pair<QString, QStringList> FileSystemProgram(const QString& device) const
    {
        if (m_kind == QLatin1String("fat"))
            return {Program("fusefat"), {"-f", "-o", "rw+", device, m_at}};
        if (m_kind == QLatin1String("exfat"))
            return {Program("mount.exfat-fuse"), {"-d", device, m_at}};
        return {Program("ntfs-3g"), {"-o", "no_detach", device, m_at}};
    }

    QString m_kind, m_at;
    LoopDevice m_loop;
    std::unique_ptr<QProcess> m_daemon;
};

// Notes every message box that shows while it lives, and closes it.
struct BoxWatcher {
    QStringList texts;
    ModalCloser closer{[this](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            texts << box->text();
        Dismiss(w);
    }};
};

// Waits for what FUSE keeps of a replaced file while it is open
// (".fuse_hidden...") to go once it is closed.
QStringList EntriesOnceSettled(const QString& folder)
{
    QElapsedTimer waited;
    waited.start();
    QStringList entries = Entries(folder);
    while (entries.filter(QStringLiteral(".fuse_hidden")).size() > 0 && waited.elapsed() < 5000) {
        QThread::msleep(20);
        entries = Entries(folder);
    }
    return entries;
}

} // namespace

class TestFileSystems : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            QSKIP("THIS MACHINE HAS NO /dev/fuse: the score board was NOT tried on FAT, exFAT and NTFS");
        if (geteuid() != 0)
            QSKIP("the file systems are mounted in a mount namespace of the test's own, which needs root");
        // A mount namespace of our own, private all the way down, so that
        // the mounts below stay within this process and its children.
        QVERIFY2(unshare(CLONE_NEWNS) == 0, qPrintable(Errno()));
        QVERIFY2(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, qPrintable(Errno()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void boardOnAUsbStick_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hardLinks"); // the file system has them
        QTest::newRow("FAT, through fusefat") << "fat" << false;
        QTest::newRow("exFAT, through exfat-fuse") << "exfat" << false;
        QTest::newRow("NTFS, through ntfs-3g") << "ntfs" << true;
    }
    void boardOnAUsbStick()
    {
        QFETCH(QString, kind);
        QFETCH(bool, hardLinks);
        auto mounted = std::make_unique<FuseMount>(kind);
        QString why;
        QVERIFY2(mounted->Mount(m_dir->path(), why), qPrintable(why));
        const QString folder = mounted->Path();
        const QString file = QDir(folder).filePath(ScoreFileName);
        BoxWatcher boxes;

        // A new board, then one game after another entered through the
        // board as the game-over window does, each board closed again.
        TScoreRows entered;
        for (int game = 0; game < 12; ++game) {
            const int score = (game * 37) % 50;
            Tscores board(nullptr, file);
            QVERIFY(board.AddScore(QStringLiteral("Player %1").arg(game), score));
            QCOMPARE(board.SaveError(), QString());
            board.done(QDialog::Accepted); // closing writes the board's order
            entered.append({QString::number(score), QStringLiteral("Player %1").arg(game), {}});
        }
        QCOMPARE(boxes.texts, QStringList());
        TScoreRows rows;
        QCOMPARE(LoadRows(rows, file), QString());
        QCOMPARE(rows.size(), entered.size());
        QCOMPARE(ReadAll(file), Bytes(rows)); // in the board's order, as closing wrote it
        std::sort(entered.begin(), entered.end(),
            [](const TScoreRow& a, const TScoreRow& b) { return a.Name < b.Name; });
        TScoreRows sorted = rows;
        std::sort(sorted.begin(), sorted.end(), [](const TScoreRow& a, const TScoreRow& b) { return a.Name < b.Name; });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(sorted[i].Name, entered[i].Name);
            QCOMPARE(sorted[i].Score, entered[i].Score);
        }
        QCOMPARE(EntriesOnceSettled(folder), QStringList{ScoreFileName}); // no lock, no new file left

        // A lock left by a copy that was killed is taken over.
        const QString lockName = file + QStringLiteral(".lock");
        {
            QProcess ended;
            ended.start(QStringLiteral("true"), QStringList());
            QVERIFY(ended.waitForStarted());
            const QByteArray text = QByteArray::number(ended.processId()) + "\npelmar-quandle\n";
            QVERIFY(ended.waitForFinished());
            QFile lock(lockName);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            QCOMPARE(lock.write(text), text.size());
        }
        {
            Tscores board(nullptr, file);
            QVERIFY(board.AddScore(QStringLiteral("After the crash"), 99));
            QCOMPARE(board.SaveError(), QString());
            QCOMPARE(RowCount(board), int(entered.size()) + 1);
        }
        QVERIFY(!QFileInfo::exists(lockName));

        // A board with a second name stays one file under both.
        const QString second = QDir(folder).filePath(QStringLiteral("family.dat"));
        if (hardLinks) {
            QCOMPARE(link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
            Tscores board(nullptr, file);
            QVERIFY(board.AddScore(QStringLiteral("Linked"), 7));
            QCOMPARE(board.SaveError(), QString());
            QCOMPARE(ReadAll(second), ReadAll(file));
            QVERIFY(QFile::remove(second));
        }

        // What the image holds once it is mounted again.
        const QByteArray before = ReadAll(file);
        mounted->Unmount();
        mounted = std::make_unique<FuseMount>(kind);
        QVERIFY2(mounted->Mount(m_dir->path(), why), qPrintable(why));
        QCOMPARE(ReadAll(file), before);
        QCOMPARE(EntriesOnceSettled(folder), QStringList{ScoreFileName});

        // Reset and closed: an empty board.
        {
            Tscores board(nullptr, file);
            QVERIFY(RowCount(board) > 0);
            QVERIFY(board.Results->model()->removeRows(0, RowCount(board)));
            board.done(QDialog::Accepted);
            QCOMPARE(board.SaveError(), QString());
        }
        QCOMPARE(ReadAll(file), QByteArray());
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(EntriesOnceSettled(folder), QStringList{ScoreFileName});
    }
};

QTEST_MAIN(TestFileSystems)
#include "test_file_systems.moc"
