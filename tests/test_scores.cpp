// The high-score file: check codes, ordinals, the line layout, reading with
// its checks and order, adding a score, and what a failed save leaves.
#include "dialogs/Hs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/unprivileged.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A stored line for a score and a name, with its line ending.
QByteArray Line(const QString& score, const QString& name) { return hs::ScoreLine({score, name, {}}) + "\r\n"; }

TScoreRow Row(const QString& score, const QString& name, const QString& rank) { return {score, name, rank}; }


} // namespace

Q_DECLARE_METATYPE(TScoreRows)

class TestScores : public QObject {
    Q_OBJECT
    QTemporaryDir* m_dir = nullptr;
    QString m_oldCwd;
    const QString file = ScoreFileName;

    QStringList FilesInDir() const { return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_dir = new QTemporaryDir();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(m_oldCwd);
        delete m_dir;
        m_dir = nullptr;
    }

    // --- check code and ordinals -------------------------------------------------
    void checkCode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("empty: first character twice") << QByteArray() << QByteArray("QQ");
        QTest::newRow("one character") << QByteArray("A") << QByteArray("2B");
        QTest::newRow("two characters") << QByteArray("AB") << QByteArray("WM");
        QTest::newRow("Ann's line") << QByteArray("0000000000001500Ann") << QByteArray("98");
        QTest::newRow("Bob's line") << QByteArray("0000000000000320Bob") << QByteArray("4T");
        QTest::newRow("zero score, no name") << QByteArray("0000000000000000") << QByteArray("Q7");
        QTest::newRow("name 007") << QByteArray("0000000000000005007") << QByteArray("2K");
        QTest::newRow("bytes over 127") << QByteArray("0000000000000042Zo\xc3\xab") << QByteArray("TW");
    }
    void checkCode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, code);
        QCOMPARE(CheckCode(text), code);
    }

    void ordinalText_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        const char* expected[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th", "11th", "12th",
            "13th"};
        for (int n = 1; n <= 13; ++n)
            QTest::newRow(expected[n - 1]) << n << QString::fromLatin1(expected[n - 1]);
        QTest::newRow("0th") << 0 << "0th";
        QTest::newRow("19th") << 19 << "19th";
        QTest::newRow("21st") << 21 << "21st";
        QTest::newRow("22nd") << 22 << "22nd";
        QTest::newRow("23rd") << 23 << "23rd";
        QTest::newRow("101st") << 101 << "101st";
        QTest::newRow("111th") << 111 << "111th";
        QTest::newRow("112th") << 112 << "112th";
        QTest::newRow("113th") << 113 << "113th";
        QTest::newRow("1002nd") << 1002 << "1002nd";
    }
    void ordinalText()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(OrdinalText(n), text);
    }

    // --- the line layout ------------------------------------------------------------
    void writtenBytes_data()
    {
        QTest::addColumn<TScoreRows>("rows");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Ann and Bob, 46 bytes")
            << TScoreRows{Row("1500", "Ann", "1st"), Row("320", "Bob", "2nd")}
            << QByteArray("0000000000001500Ann98\r\n0000000000000320Bob4T\r\n");
        QTest::newRow("score 0 as sixteen zeros") << TScoreRows{Row("0", "", "1st")}
                                                  << QByteArray("0000000000000000Q7\r\n");
        QTest::newRow("name 007, score 5") << TScoreRows{Row("5", "007", "")}
                                           << QByteArray("00000000000000050072K\r\n");
        QTest::newRow("UTF-8 name") << TScoreRows{Row("42", QStringLiteral("Zo\u00eb"), "")}
                                    << QByteArray("0000000000000042Zo\xc3\xabTW\r\n");
        QTest::newRow("no rows, no bytes") << TScoreRows{} << QByteArray();
    }
    void writtenBytes()
    {
        QFETCH(TScoreRows, rows);
        QFETCH(QByteArray, bytes);
        QVERIFY(hs::SaveScores(rows, file));
        QCOMPARE(ReadAll(file), bytes);
        QVERIFY(QFileInfo(file).isFile());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("name");
        QString longName;
        for (int i = 0; i < 200; ++i)
            longName += QChar(u'a' + i % 26);
        longName[0] = u'0'; // a name that begins like a score
        QTest::newRow("score 0") << "0" << "Zero";
        QTest::newRow("name 007") << "5" << "007";
        QTest::newRow("200 characters") << "123456" << longName;
        QTest::newRow("one blank") << "77" << " ";
        QTest::newRow("blanks around") << "8" << "  Al  ";
        QTest::newRow("non-ASCII") << "9" << QStringLiteral("J\u00fcrgen \u00c5se \u2603");
        QTest::newRow("sixteen digits") << "9999999999999999" << "Max";
    }
    void roundTrip()
    {
        QFETCH(QString, score);
        QFETCH(QString, name);
        QVERIFY(hs::SaveScores({Row(score, name, "")}, file));
        const QByteArray bytes = ReadAll(file);
        QCOMPARE(bytes.size(), 16 + name.toUtf8().size() + 2 + 2);
        QVERIFY(bytes.startsWith(QByteArray(16 - score.size(), '0') + score.toUtf8() + name.toUtf8()));
        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QCOMPARE(rows, (TScoreRows{Row(score, name, "1st")}));
    }

    void namesKeepNoLineBreaks()
    {
        TScoreRows rows;
        hs::AddScore(rows, file, QStringLiteral("A\r\nB\nC\rD") + QChar(u'\0') + QStringLiteral("E"), 3);
        QCOMPARE(rows, (TScoreRows{Row("3", "ABCDE", "1st")}));
        QCOMPARE(ReadAll(file), Line("3", "ABCDE"));
        QCOMPARE(hs::ScoreLine(Row("1", "x\ny", "")), hs::ScoreLine(Row("1", "xy", "")));
    }

    // --- reading --------------------------------------------------------------------
    void lineEndings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        const QByteArray a = hs::ScoreLine(Row("30", "Ann", "")), b = hs::ScoreLine(Row("20", "Bob", "")),
                         c = hs::ScoreLine(Row("10", "Cid", ""));
        const QStringList all{"Ann", "Bob", "Cid"};
        QTest::newRow("CR LF") << a + "\r\n" + b + "\r\n" + c + "\r\n" << all;
        QTest::newRow("LF") << a + "\n" + b + "\n" + c + "\n" << all;
        QTest::newRow("CR") << a + "\r" + b + "\r" + c + "\r" << all;
        QTest::newRow("mixed") << a + "\n" + b + "\r" + c + "\r\n" << all;
        QTest::newRow("last line without ending") << a + "\r\n" + b + "\r\n" + c << all;
        QTest::newRow("LF CR is two endings") << a + "\n\r" + b + "\n\r" + c << all;
        QTest::newRow("NUL ends the text") << a + "\r\n" + b + '\0' + "\r\n" + c + "\r\n" << QStringList{"Ann", "Bob"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void lineEndings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        WriteAll(file, content);
        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QStringList got;
        for (const TScoreRow& r : rows)
            got << r.Name;
        QCOMPARE(got, names);
    }

    void badLinesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QByteArray altered = hs::ScoreLine(Row("1500", "Ann", ""));
        altered[12] = '9'; // 9500 instead of 1500
        QByteArray renamed = hs::ScoreLine(Row("15", "Ann", ""));
        renamed[16] = 'B';
        QByteArray lowerCase = hs::ScoreLine(Row("320", "Bob", ""));
        lowerCase[lowerCase.size() - 1] = char(std::tolower(lowerCase.back()));
        QTest::newRow("empty line") << QByteArray();
        QTest::newRow("score changed") << altered;
        QTest::newRow("name changed") << renamed;
        QTest::newRow("check code in lower case") << lowerCase;
        QTest::newRow("too short") << QByteArray("Q");
        QTest::newRow("check code missing") << hs::ScoreLine(Row("5", "Eve", "")).chopped(2);
    }
    void badLinesAreDropped()
    {
        QFETCH(QByteArray, bad);
        WriteAll(file, Line("40", "First") + bad + "\r\n" + Line("20", "Third"));
        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        // The dropped line leaves no gap in the ranks.
        QCOMPARE(rows, (TScoreRows{Row("40", "First", "1st"), Row("20", "Third", "2nd")}));
        // The next save writes only what was kept.
        QVERIFY(hs::SaveScores(rows, file));
        QCOMPARE(ReadAll(file), Line("40", "First") + Line("20", "Third"));
    }

    void orderIsByScoreHighestFirst_data()
    {
        QTest::addColumn<QStringList>("fileScores");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("numbers, not text") << QStringList{"320", "1500", "45"} << QStringList{"1500:1", "320:0", "45:2"};
        QTest::newRow("equal scores keep file order") << QStringList{"10", "20", "10", "20"}
                                                      << QStringList{"20:1", "20:3", "10:0", "10:2"};
        QTest::newRow("zero and the largest field")
            << QStringList{"0", "9999999999999999", "7"} << QStringList{"9999999999999999:1", "7:2", "0:0"};
    }
    void orderIsByScoreHighestFirst()
    {
        // Each row is named after its line number, so "score:line" says which
        // line of the file a shown row came from.
        QFETCH(QStringList, fileScores);
        QFETCH(QStringList, shown);
        QByteArray content;
        for (int i = 0; i < fileScores.size(); ++i)
            content += Line(fileScores[i], QString::number(i));
        WriteAll(file, content);
        TScoreRows rows;
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QStringList got;
        for (const TScoreRow& r : rows)
            got << r.Score + ':' + r.Name;
        QCOMPARE(got, shown);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].Rank, OrdinalText(i + 1));

        // Saved in display order, read back the same.
        QVERIFY(hs::SaveScores(rows, file));
        TScoreRows again;
        hs::LoadScores(again, file);
        QCOMPARE(again, rows);
    }

    void addScore()
    {
        WriteAll(file, Line("1000", "Ann") + Line("2000", "Bob"));
        TScoreRows rows;
        hs::LoadScores(rows, file);
        QCOMPARE(rows, (TScoreRows{Row("2000", "Bob", "1st"), Row("1000", "Ann", "2nd")}));

        QCOMPARE(hs::AddScore(rows, file, QStringLiteral("Cid"), 1500), QString());
        QCOMPARE(rows, (TScoreRows{Row("2000", "Bob", "1st"), Row("1500", "Cid", "2nd"), Row("1000", "Ann", "3rd")}));
        // The file holds the earlier rows in their display order, the new one last.
        QCOMPARE(ReadAll(file), Line("2000", "Bob") + Line("1000", "Ann") + Line("1500", "Cid"));

        // Equal names and equal scores are both kept.
        hs::AddScore(rows, file, QStringLiteral("Cid"), 1500);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[2], Row("1500", "Cid", "3rd"));
        QCOMPARE(rows[1], Row("1500", "Cid", "2nd"));

        // A score of 0 goes in too.
        hs::AddScore(rows, file, QStringLiteral("Nil"), 0);
        QCOMPARE(rows.last(), Row("0", "Nil", "5th"));
    }

    // --- missing, odd and failing files ----------------------------------------------
    void noFile()
    {
        TScoreRows rows{Row("1", "stale", "1st")};
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QVERIFY(rows.isEmpty());
        QVERIFY(!QFile::exists(file));
        QVERIFY(hs::SaveScores(rows, file));
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    void directoryOfThatNameCountsAsAbsent()
    {
        QVERIFY(QDir().mkdir(file));
        TScoreRows rows{Row("1", "stale", "1st")};
        QCOMPARE(hs::LoadScores(rows, file), QString());
        QVERIFY(rows.isEmpty());
        QVERIFY(!hs::SaveScores({Row("5", "Ann", "")}, file));
        QVERIFY(QFileInfo(file).isDir());
    }

    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<bool>("lockFolder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void failedSaveChangesNothing()
    {
        QFETCH(bool, lockFolder);
        Unprivileged user(m_dir->path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        const QByteArray old = Line("900", "Old") + Line("800", "Older");
        WriteAll(file, old);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (lockFolder)
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));

        const TScoreRows mine{Row("5", "New", "")};
        QVERIFY(!hs::SaveScores(mine, file));
        QCOMPARE(ReadAll(file), old);

        // Adding a score reads the old table back: the new row is gone again.
        TScoreRows rows;
        hs::LoadScores(rows, file);
        const TScoreRows before = rows;
        QCOMPARE(hs::AddScore(rows, file, QStringLiteral("Eve"), 1000), QString());
        QCOMPARE(rows, before);
        QCOMPARE(ReadAll(file), old);

        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(FilesInDir(), QStringList{file}); // no half-written file left beside it
    }

    void interruptedSaveLeavesOldFileWhole_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("limit");
        // A small table is written out only when the save completes; a big
        // one breaks off half-way through the writing.
        QTest::newRow("small table") << 1 << 16;
        QTest::newRow("big table") << 300 << 4096;
    }
    void interruptedSaveLeavesOldFileWhole()
    {
        QFETCH(int, rowCount);
        QFETCH(int, limit);
        const QByteArray old = Line("900", "Old") + Line("800", "Older");
        WriteAll(file, old);
        TScoreRows table;
        for (int i = 0; i < rowCount; ++i)
            table.append(Row(QString::number(i), QString(200, QChar(u'x')), ""));

        // The system refuses to let any file grow past the limit, as a full
        // disk would.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool savedOk = hs::SaveScores(table, file);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!savedOk);
        QCOMPARE(ReadAll(file), old);
        QCOMPARE(FilesInDir(), QStringList{file});

        // With room again the same save goes through whole.
        QVERIFY(hs::SaveScores(table, file));
        TScoreRows rows;
        hs::LoadScores(rows, file);
        QCOMPARE(rows.size(), rowCount);
    }

    void unreadableFileReportsTheError()
    {
        Unprivileged user(m_dir->path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        WriteAll(file, Line("900", "Old"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
        TScoreRows rows{Row("1", "stale", "1st")};
        const QString error = hs::LoadScores(rows, file);
        QVERIFY(rows.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("ermission denied")), qPrintable(error));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ReadAll(file), Line("900", "Old"));
    }
};

QTEST_GUILESS_MAIN(TestScores)
#include "test_scores.moc"
