// The game's own opener, as the website link uses it, finds the desktop's
// "xdg-open" on PATH and hands it the address as exactly one argument,
// verbatim, with no shell in between: spaces, quotes, semicolons and the
// rest of a shell's syntax arrive as plain characters. A stand-in xdg-open
// first on PATH writes each argument it gets into a file of its own.
#include "platform/desktop/shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopOpen : public QObject {
    Q_OBJECT
    QTemporaryDir m_bin;
    QByteArray m_oldPath;

    QString Out() const { return m_bin.filePath(QStringLiteral("out")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        const QString script = m_bin.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/out\"\n"
                "mkdir \"$out.part\" || exit 1\n"
                "printf '%s' \"$#\" > \"$out.part/count\"\n"
                "i=0\n"
                "for a in \"$@\"; do i=$((i + 1)); printf '%s' \"$a\" > \"$out.part/arg$i\"; done\n"
                "mv \"$out.part\" \"$out\"\n");
        f.close();
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_oldPath);
        platform::SetShell(nullptr); // the desktop's own opener
    }
    void cleanupTestCase() { qputenv("PATH", m_oldPath); }

    void addressArrivesAsOneArgument_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("the game's own") << QStringLiteral("http://www.quillfen.example/");
        QTest::newRow("spaces") << QStringLiteral("http://q.example/a b  c ");
        QTest::newRow("quotes") << QStringLiteral("http://q.example/'single' \"double\" \\back");
        QTest::newRow("command separators") << QStringLiteral("http://q.example/;touch PWNED;&& rm -rf x || y | z &");
        QTest::newRow("substitutions") << QStringLiteral("http://q.example/$(touch PWNED)`touch PWNED`${HOME}$PATH");
        QTest::newRow("globs and redirections") << QStringLiteral("http://q.example/* ? [a] ~ > PWNED < in 2>&1");
        QTest::newRow("a line break and a tab") << QStringLiteral("http://q.example/one\ntwo\tthree");
        QTest::newRow("not ASCII") << QStringLiteral(u"http://q.example/caf\u00e9/\u65e5\u672c");
    }
    void addressArrivesAsOneArgument()
    {
        QFETCH(QString, address);
        QVERIFY(QDir(Out()).removeRecursively());
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_bin.path())); // where a shell would have made PWNED

        platform::Shell().Open(address);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Out()).isDir(), 20000); // waits for the started program only
        QDir::setCurrent(cwd);

        const auto read = [&](const QString& name) {
            QFile f(QDir(Out()).filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(read(QStringLiteral("count")), QByteArray("1"));
        QCOMPARE(QString::fromUtf8(read(QStringLiteral("arg1"))), address);
        QVERIFY(!QFile::exists(m_bin.filePath(QStringLiteral("PWNED"))));
    }
};

QTEST_GUILESS_MAIN(TestDesktopOpen)
#include "test_desktop_open.moc"
