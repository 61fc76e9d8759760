// The high-score file: check codes, ordinals, the line layout, reading with
// its checks and order, adding a score, and what a failed save leaves.
#include "dialogs/HsTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/scores.h"
#include "support/unprivileged.h"

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable or absent file comes back as a marker text, so a comparison against it fails with
// a telling message and cannot pass for an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// The QVERIFY and QCOMPARE here return from this helper, not from the test that called it: a
// failed write is recorded, but the calling test runs on. The QFile closes on return, so buffered
// bytes have been handed to the system before the caller reads the file back.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A stored line for a score and a name, with its line ending.
QByteArray Line(const QString& score, const QString& name) { return hs::ScoreLine(score, name) + "\r\n"; }

// The rank is left "" where a row is just to be saved, because ranks are not part of the stored
// line; loading works them out from the position.
TScoreRow Row(const QString& score, const QString& name, const QString& rank) { return {score, name, rank}; }

} // namespace

// Lets the row list be a test-data column for writtenBytes. The macro specialises a template of
// Qt's, so it has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(TScoreRows)

class TestScores : public QObject {
    Q_OBJECT
    QTemporaryDir* m_dir = nullptr;
    // The working directory before the test, put back by cleanup. The tests use relative file
    // names, so the current directory decides which file they touch.
    QString m_oldCwd;
    // A bare name without a folder: several tests compare it directly with the directory listing
    // from FilesInDir.
    const QString file = ScoreFileName;

    // Hidden entries and directories are listed too, so that a temporary or lock file left beside
    // the score file shows up in the comparison.
    QStringList FilesInDir() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private slots:
    // Qt Test runs this before every test function and again for each of its data rows, so no row
    // sees a file that an earlier one wrote.
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_dir = new QTemporaryDir();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        // Leave the folder before deleting it. The destructor of QTemporaryDir removes it, and the
        // process would otherwise be left in a working directory that no longer exists.
        QDir::setCurrent(m_oldCwd);
        delete m_dir;
        m_dir = nullptr;
    }

    // --- check code and ordinals -------------------------------------------------
    void checkCode_data()
    {
        // The expected codes are written out as literals. Most other tests make their lines with
        // the same CheckCode they then read with, so a changed algorithm would go unnoticed there
        // and has to fail here.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("empty: first character twice") << QByteArray() << QByteArray("QQ");
        QTest::newRow("one character") << QByteArray("A") << QByteArray("2B");
        QTest::newRow("two characters") << QByteArray("AB") << QByteArray("WM");
        QTest::newRow("Ann's line") << QByteArray("0000000000001500Ann") << QByteArray("98");
        QTest::newRow("Bob's line") << QByteArray("0000000000000320Bob") << QByteArray("4T");
        QTest::newRow("zero score, no name") << QByteArray("0000000000000000") << QByteArray("Q7");
        QTest::newRow("name 007") << QByteArray("0000000000000005007") << QByteArray("2K");
        // The code is worked out over UTF-8 bytes, not characters: the last letter of this name is
        // the two bytes C3 AB. Both are negative where char is signed, which must not change the
        // result.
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
        // Entry n - 1 belongs to n, and the same text serves as row name and as expected value.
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
        // The last two digits decide before the last one does: 101 ends in 1 and takes "st", but
        // 111, 112 and 113 take "th" as 11, 12 and 13 do.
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
        // Each line is 16 bytes of score, 3 of name, 2 of check code and 2 of line ending, which
        // makes 23, and twice that is 46. The ranks given here leave no trace in the bytes.
        QTest::newRow("Ann and Bob, 46 bytes") << TScoreRows{Row("1500", "Ann", "1st"), Row("320", "Bob", "2nd")}
                                               << QByteArray("0000000000001500Ann98\r\n0000000000000320Bob4T\r\n");
        QTest::newRow("score 0 as sixteen zeros")
            << TScoreRows{Row("0", "", "1st")} << QByteArray("0000000000000000Q7\r\n");
        // Nothing separates score and name, so the digits run together. The fixed width of 16
        // alone tells that the score is 5 and the name 007.
        QTest::newRow("name 007, score 5")
            << TScoreRows{Row("5", "007", "")} << QByteArray("00000000000000050072K\r\n");
        QTest::newRow("UTF-8 name") << TScoreRows{Row("42", QStringLiteral("Zo\u00eb"), "")}
                                    << QByteArray("0000000000000042Zo\xc3\xabTW\r\n");
        // Saving no rows still has to create the file; without one ReadAll would return its marker
        // instead of an empty array.
        QTest::newRow("no rows, no bytes") << TScoreRows{} << QByteArray();
    }
    void writtenBytes()
    {
        QFETCH(TScoreRows, rows);
        QFETCH(QByteArray, bytes);
        // SaveRows returns the error text, so an empty string means that the save succeeded.
        QVERIFY(SaveRows(rows, file).isEmpty());
        QCOMPARE(ReadAll(file), bytes);
        QVERIFY(QFileInfo(file).isFile());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("name");
        QString longName;
        // Runs through a to z again and again up to 200 characters, longer than any fixed name
        // field of a usual size would hold.
        for (int i = 0; i < 200; ++i)
            longName += QChar(u'a' + i % 26);
        longName[0] = u'0'; // a name that begins like a score
        QTest::newRow("score 0") << "0"
                                 << "Zero";
        QTest::newRow("name 007") << "5"
                                  << "007";
        QTest::newRow("200 characters") << "123456" << longName;
        // This row and the next show that blanks are part of the name: neither writing nor reading
        // may trim them.
        QTest::newRow("one blank") << "77"
                                   << " ";
        QTest::newRow("blanks around") << "8"
                                       << "  Al  ";
        QTest::newRow("non-ASCII") << "9" << QStringLiteral("J\u00fcrgen \u00c5se \u2603");
        // Fills the score field completely, so no padding is added: 16 - 16 gives zero leading
        // zeros.
        QTest::newRow("sixteen digits") << "9999999999999999"
                                        << "Max";
    }
    void roundTrip()
    {
        QFETCH(QString, score);
        QFETCH(QString, name);
        QVERIFY(SaveRows({Row(score, name, "")}, file).isEmpty());
        const QByteArray bytes = ReadAll(file);
        // Score field, name in UTF-8 bytes, check code and line ending. For score 5 and name 007
        // that is 16 + 3 + 2 + 2 = 23. Counting characters instead of bytes would fail on the
        // non-ASCII name.
        QCOMPARE(bytes.size(), 16 + name.toUtf8().size() + 2 + 2);
        QVERIFY(bytes.startsWith(QByteArray(16 - score.size(), '0') + score.toUtf8() + name.toUtf8()));
        TScoreRows rows;
        QCOMPARE(LoadRows(rows, file), QString());
        // The row went in without a rank and comes back as "1st", since loading assigns the rank.
        QCOMPARE(rows, (TScoreRows{Row(score, name, "1st")}));
    }

    void namesKeepNoControlCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Makes a string of one character from its code. This also works for NUL, which would end
        // an ordinary literal converted to a QString.
        const auto u = [](char16_t c) { return QString(QChar(c)); };
        QTest::newRow("line breaks and NUL") << "A\r\nB\nC\rD" + u(0) + "E" << "ABCDE";
        QTest::newRow("tab, bell, backspace") << "A\tB" + u(7) + "C" + u(8) << "ABC";
        // The escape and bell characters go, but the printable rest of each sequence stays. The
        // result looks odd, yet it can no longer drive a terminal.
        QTest::newRow("escape sequence") << u(0x1B) + "[2J" + u(0x1B) + "]0;title" + u(7) + "Eve" << "[2J]0;titleEve";
        // The C1 block runs from U+0080 to U+009F, so both of its ends are tried, with two values
        // from between.
        QTest::newRow("DEL and the C1 block")
            << "A" + u(0x7F) + "B" + u(0x80) + u(0x85) + u(0x9B) + u(0x9F) + "C" << "ABC";
        QTest::newRow("line and paragraph separators") << "A" + u(0x2028) + "B" + u(0x2029) + "C" << "ABC";
        // The no-break space U+00A0 comes directly after the C1 block and must survive, as must
        // the blanks at both ends.
        QTest::newRow("kept: blanks, accents, no-break space, symbols") << QStringLiteral(
            " J\u00fcrgen\u00a0\u00c5se \u2603 ") << QStringLiteral(" J\u00fcrgen\u00a0\u00c5se \u2603 ");
        // Both characters are removed, which leaves an empty name. The row is still added, saved
        // and ranked, just without a name.
        QTest::newRow("nothing left") << u(1) + u(0x1F) << "";
    }
    void namesKeepNoControlCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(CleanName(typed), kept);

        // Entered by the game.
        hs::ScoreTable table;
        // The table is empty and no file exists yet, so this one row becomes the whole file and
        // gets the first rank.
        QCOMPARE(AddRow(table, file, typed, 3).Error(), QString());
        QCOMPARE(RowsOf(table), (TScoreRows{Row("3", kept, "1st")}));
        QCOMPARE(ReadAll(file), Line("3", kept));
        // ScoreLine cleans the name itself, so a caller that passes the raw text gets the same
        // bytes and the same check code.
        QCOMPARE(hs::ScoreLine("1", typed), hs::ScoreLine("1", kept));

        // Written into the file by hand, with a check code that passes: shown
        // without them, and written back as it was by the next save, with a
        // row added. (Line breaks and NUL end a line or the text there, so
        // never reach a name.)
        if (typed.contains(u'\r') || typed.contains(u'\n') || typed.contains(QChar(u'\0')))
            return;
        // The name goes in uncleaned and the check code covers those raw bytes. A reader that
        // cleaned the name first and checked afterwards would reject this line.
        const QByteArray body = QByteArray("0000000000000009") + typed.toUtf8();
        const QByteArray handMade = body + CheckCode(body) + "\r\n";
        WriteAll(file, handMade);
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(RowsOf(table), (TScoreRows{Row("9", kept, "1st")}));
        QCOMPARE(AddRow(table, file, QStringLiteral("Eve"), 5).Error(), QString());
        // The hand-made row comes back with its control characters although RowsOf showed it
        // without them: a save has to write the stored bytes, not the shown name encoded afresh.
        QCOMPARE(ReadAll(file), handMade + Line("5", "Eve"));
    }

    void eightBitNamesAreKept_data()
    {
        // A name as an older copy of the game wrote it, and as it is shown.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        // A lone E9 is not valid UTF-8, so the name is read as Windows-1252, where that byte is an
        // e with an acute accent.
        QTest::newRow("Windows-1252: Jos\xE9") << QByteArray("Jos\xE9") << QStringLiteral("Jos\u00e9");
        QTest::newRow("Windows-1252: the 0x80 block")
            << QByteArray("\x80 \x85 \x8A\x8C \x93q\x94 \x99 \x9F")
            << QStringLiteral("\u20ac \u2026 \u0160\u0152 \u201cq\u201d \u2122 \u0178");
        // Windows-1252 assigns no character to 81, 8D, 8F, 90 and 9D. They vanish from the shown
        // name, but the test below expects them to be still in the file after each save.
        QTest::newRow("Windows-1252: its unused bytes are controls, not shown")
            << QByteArray("A\x81\x8D\x8F\x90\x9D\xFF") << QStringLiteral("A\u00ff");
        // C3 opens a two-byte sequence, but the name ends there. It is shown as the Windows-1252
        // letter for C3, not as a replacement character.
        QTest::newRow("UTF-8 cut short") << QByteArray("Zo\xC3") << QStringLiteral("Zo\u00c3");
        // The first two bytes alone would be a valid accented e. The extra A9 makes the name as a
        // whole invalid, so every byte of it is read as Windows-1252: one encoding per name, never
        // a mixture.
        QTest::newRow("UTF-8, a stray continuation byte")
            << QByteArray("\xC3\xA9\xA9") << QStringLiteral("\u00c3\u00a9\u00a9");
        // C0 AF would spell a slash in more bytes than needed, which UTF-8 forbids, so a strict
        // decoder has to refuse it and the name falls back to single bytes.
        QTest::newRow("overlong UTF-8") << QByteArray("\xC0\xAF") << QStringLiteral("\u00c0\u00af");
        QTest::newRow("a surrogate in UTF-8") << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ed\u00a0\u20ac");
        // Valid sequences of two, three and four bytes. The last one lies above U+FFFF and takes
        // two UTF-16 units in a QString.
        QTest::newRow("UTF-8: read as UTF-8") << QByteArray("J\xC3\xBCrgen \xE2\x98\x83 \xF0\x9F\x98\x80")
                                              << QStringLiteral("J\u00fcrgen \u2603 \U0001F600");
    }
    void eightBitNamesAreKept()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const QByteArray body = "0000000000000042" + stored;
        const QByteArray old = body + CheckCode(body) + "\r\n";
        // Ann's higher score stands first, so file order and display order agree, and the
        // comparisons below see just what saving does to the bytes.
        WriteAll(file, Line("900", "Ann") + old);
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(RowsOf(table), (TScoreRows{Row("900", "Ann", "1st"), Row("42", shown, "2nd")}));

        // Opened and closed unchanged, with a row added, and with another
        // row taken away: the row goes back byte for byte each time.
        QCOMPARE(hs::SaveChanges(table, table, file), QString());
        QCOMPARE(ReadAll(file), Line("900", "Ann") + old);
        // Shown, this new name equals that of the first data row, but its stored bytes differ. The
        // old row must not be rewritten to match it.
        QCOMPARE(AddRow(table, file, QStringLiteral("Jos\u00e9"), 7).Error(), QString());
        QCOMPARE(ReadAll(file), Line("900", "Ann") + old + Line("7", QStringLiteral("Jos\u00e9")));
        hs::ScoreTable shownRows = table;
        // Removing from a copy keeps table as it was read. SaveChanges needs both to see that
        // Ann's row was taken away.
        shownRows.RemoveRows(0, 1);
        QCOMPARE(hs::SaveChanges(table, shownRows, file), QString());
        QCOMPARE(ReadAll(file), old + Line("7", QStringLiteral("Jos\u00e9")));
        // Typed in the game, the name is written in UTF-8.
        QVERIFY(ReadAll(file).endsWith("Jos\xC3\xA9" + CheckCode("0000000000000007Jos\xC3\xA9") + "\r\n"));
    }

    // --- reading --------------------------------------------------------------------
    void lineEndings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        const QByteArray a = hs::ScoreLine("30", "Ann"), b = hs::ScoreLine("20", "Bob"), c = hs::ScoreLine("10", "Cid");
        const QStringList all{"Ann", "Bob", "Cid"};
        QTest::newRow("CR LF") << a + "\r\n" + b + "\r\n" + c + "\r\n" << all;
        QTest::newRow("LF") << a + "\n" + b + "\n" + c + "\n" << all;
        QTest::newRow("CR") << a + "\r" + b + "\r" + c + "\r" << all;
        QTest::newRow("mixed") << a + "\n" + b + "\r" + c + "\r\n" << all;
        QTest::newRow("last line without ending") << a + "\r\n" + b + "\r\n" + c << all;
        // LF and CR count as an ending each in this order, so an empty line lies between the rows.
        // It is dropped without an error and without taking a rank.
        QTest::newRow("LF CR is two endings") << a + "\n\r" + b + "\n\r" + c << all;
        // After Bob's line the NUL ends the line, and the CR LF behind it ends an empty one. The
        // last NUL takes the place of the missing line ending.
        QTest::newRow("NUL ends a line") << a + "\r\n" + b + '\0' + "\r\n" + c + '\0' << all;
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void lineEndings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        WriteAll(file, content);
        TScoreRows rows;
        QCOMPARE(LoadRows(rows, file), QString());
        // Comparing the names is enough here: a line split or joined in the wrong place would fail
        // its check code, and its name would be missing.
        QStringList got;
        for (const TScoreRow& r : rows)
            got << r.Name;
        QCOMPARE(got, names);
    }

    void badLinesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QByteArray altered = hs::ScoreLine("1500", "Ann");
        // The field is 0000000000001500, so index 12 holds the 1, the first digit that is not
        // padding. The check code still belongs to 1500.
        altered[12] = '9'; // 9500 instead of 1500
        QByteArray renamed = hs::ScoreLine("15", "Ann");
        // Index 16 is the first byte after the score field, so the name becomes Bnn while the
        // check code stays that of Ann.
        renamed[16] = 'B';
        QByteArray lowerCase = hs::ScoreLine("320", "Bob");
        // The check code of this line is 4T, as the checkCode data shows. It ends in a letter, so
        // lower case really changes the byte; a digit would leave the line valid.
        lowerCase[lowerCase.size() - 1] = char(std::tolower(lowerCase.back()));
        QTest::newRow("empty line") << QByteArray();
        QTest::newRow("score changed") << altered;
        QTest::newRow("name changed") << renamed;
        QTest::newRow("check code in lower case") << lowerCase;
        QTest::newRow("one byte") << QByteArray("Q");
        // These two bytes are a correct check code for an empty text, so the check alone would let
        // them pass. The line must still be dropped, as it has no score field.
        QTest::newRow("two bytes, the check code of nothing") << CheckCode(QByteArray());
        // With the code cut off, the last two letters of the name stand where the code should be,
        // and they do not match.
        QTest::newRow("check code missing") << hs::ScoreLine("5", "Eve").chopped(2);
    }
    void badLinesAreDropped()
    {
        QFETCH(QByteArray, bad);
        // The bad line stands between two good ones, so the test also sees whether reading goes on
        // after it.
        WriteAll(file, Line("40", "First") + bad + "\r\n" + Line("20", "Third"));
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        // The dropped line leaves no gap in the ranks.
        QCOMPARE(RowsOf(table), (TScoreRows{Row("40", "First", "1st"), Row("20", "Third", "2nd")}));
        // The next save, even of a board that changed nothing, writes only
        // what was kept.
        QCOMPARE(hs::SaveChanges(table, table, file), QString());
        QCOMPARE(ReadAll(file), Line("40", "First") + Line("20", "Third"));
    }

    void damagedBytesCostNoRow_data()
    {
        // What stands before, after or between the lines of Ann's, Bob's and
        // Cid's rows, and which of the rows are read.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        const QByteArray a = hs::ScoreLine("30", "Ann"), b = hs::ScoreLine("20", "Bob"), c = hs::ScoreLine("10", "Cid");
        // The NUL is made by count, because a QByteArray built from the literal "\0" would be
        // empty.
        const QByteArray bom("\xEF\xBB\xBF"), nul(1, '\0');
        const QStringList all{"Ann", "Bob", "Cid"};
        QTest::newRow("byte-order mark before the first line") << bom + a + "\r\n" + b + "\r\n" + c + "\r\n" << all;
        // Bob's line has two marks in a row, so a reader that skips at most one at the start of a
        // line would lose it.
        QTest::newRow("byte-order marks before every line (files joined)")
            << bom + a + "\r\n" + bom + bom + b + "\n" + bom + c << all;
        QTest::newRow("byte-order mark alone on a line") << a + "\r\n" + bom + "\r\n" + b + "\r\n" + c << all;
        QTest::newRow("NUL before the first line") << nul + a + "\r\n" + b + "\r\n" + c << all;
        QTest::newRow("NUL in place of line endings") << a + nul + b + nul + c << all;
        // Each of the 300 NUL bytes ends a line, which gives a long run of empty lines. None of
        // them may count as a row or use up a rank.
        QTest::newRow("NUL bytes between lines") << a + "\r\n" + QByteArray(300, '\0') + b + "\r\n" + nul + c << all;
        QTest::newRow("NUL bytes after the last line (a crash)")
            << a + "\r\n" + b + "\r\n" + c + "\r\n" + QByteArray(4096, '\0') << all;
        QTest::newRow("CR alone, several") << a + "\r\r\r" + b + "\r\n\r" + c << all;
        QTest::newRow("garbage lines") << "#scores\r\n" + a + "\r\n== x ==\n" + b + "\r\n" + c + "\r\ntrailing junk"
                                       << all;
        QTest::newRow("invalid UTF-8 lines")
            << QByteArray("\xff\xfe\r\n") + a + "\n\xc0\x80\x80\xed\xa0\x80\n" + b + "\n" + c + "\r\xf8\x88" << all;
        // The junk holds the values 1 to 255 without CR and LF, 253 bytes on one line. Zero is
        // left out because it too would end the line; it is used once, to end the second junk
        // line.
        QTest::newRow("every other byte on a line of its own") << [&] {
            QByteArray junk;
            for (int v = 1; v < 256; ++v)
                if (v != '\r' && v != '\n')
                    junk += char(v);
            return a + "\r\n" + junk + "\r\n" + b + "\r\n" + junk + '\0' + c;
        }() << all;
        // A line with anything added to it fails its check, as any changed
        // line does, wherever the addition stands.
        QTest::newRow("garbage on the line itself") << "x" + a + "\r\n" + b + "y\r\n" + c << QStringList{"Cid"};
        // A mark is skipped just at the start of a line. Here one stands between Ann's score and
        // name and another after Cid's check code, so both lines fail and Bob's alone is left.
        QTest::newRow("byte-order mark inside a line")
            << a.left(16) + bom + a.mid(16) + "\r\n" + b + "\r\n" + c + bom << QStringList{"Bob"};
    }
    void damagedBytesCostNoRow()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        WriteAll(file, content);
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        // The expected table and the expected file are built together from the surviving names.
        // The rank follows from the place in that list: if Bob alone survives, he is 1st, not 2nd.
        TScoreRows want;
        QByteArray kept;
        for (const QString& name : names) {
            // These are the scores given to the three lines in the data function; a name added
            // there needs its score here.
            const QString score = name == "Ann" ? "30" : name == "Bob" ? "20" : "10";
            want.append(Row(score, name, OrdinalText(int(want.size()) + 1)));
            kept += Line(score, name);
        }
        QCOMPARE(RowsOf(table), want);

        // Opened and closed, the board writes back only the rows it read.
        QCOMPARE(hs::SaveChanges(table, table, file), QString());
        QCOMPARE(ReadAll(file), kept);
    }

    void orderIsByScoreHighestFirst_data()
    {
        QTest::addColumn<QStringList>("fileScores");
        QTest::addColumn<QStringList>("shown");
        // Compared as text, 45 would come first and 1500 last.
        QTest::newRow("numbers, not text")
            << QStringList{"320", "1500", "45"} << QStringList{"1500:1", "320:0", "45:2"};
        QTest::newRow("equal scores keep file order")
            << QStringList{"10", "20", "10", "20"} << QStringList{"20:1", "20:3", "10:0", "10:2"};
        // Sixteen nines are the largest number the field holds. It exceeds 32 bits, so the
        // comparison needs a wider type.
        QTest::newRow("zero and the largest field")
            << QStringList{"0", "9999999999999999", "7"} << QStringList{"9999999999999999:1", "7:2", "0:0"};
        // Only a hand-made line holds a score that is no number.
        QTest::newRow("texts that are no number after all numbers, in file order") << QStringList{"abc", "5", "-", "7",
            "1e3", "+", "-2", "x10"} << QStringList{"7:3", "5:1", "-2:6", "abc:0", "-:2", "1e3:4", "+:5", "x10:7"};
    }
    // In the last data row 7, 5 and -2 count as numbers and sort by value. The text 1e3 does not,
    // although some parsers would read it as 1000, and stays among the texts in file order.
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
        QCOMPARE(LoadRows(rows, file), QString());
        QStringList got;
        for (const TScoreRow& r : rows)
            got << r.Score + ':' + r.Name;
        QCOMPARE(got, shown);
        // Ranks follow the position, so equal scores get different ranks: the two rows with 20 are
        // 1st and 2nd.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].Rank, OrdinalText(i + 1));

        // Saved in display order, read back the same.
        QVERIFY(SaveRows(rows, file).isEmpty());
        TScoreRows again;
        LoadRows(again, file);
        QCOMPARE(again, rows);
    }

    void addScore()
    {
        // Bob's higher score stands second in the file, so loading has to reorder the rows, and
        // the later file check can tell display order from file order.
        WriteAll(file, Line("1000", "Ann") + Line("2000", "Bob"));
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(RowsOf(table), (TScoreRows{Row("2000", "Bob", "1st"), Row("1000", "Ann", "2nd")}));

        QCOMPARE(AddRow(table, file, QStringLiteral("Cid"), 1500).Error(), QString());
        QCOMPARE(RowsOf(table),
            (TScoreRows{Row("2000", "Bob", "1st"), Row("1500", "Cid", "2nd"), Row("1000", "Ann", "3rd")}));
        // The file holds the earlier rows in their display order, the new one last.
        QCOMPARE(ReadAll(file), Line("2000", "Bob") + Line("1000", "Ann") + Line("1500", "Cid"));

        // Equal names and equal scores are both kept.
        AddRow(table, file, QStringLiteral("Cid"), 1500);
        // Four rows now: Bob with 2000, the two of Cid with 1500 at index 1 and 2, and Ann. The
        // equal rows take the 2nd and 3rd rank rather than share one.
        const TScoreRows rows = RowsOf(table);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[2], Row("1500", "Cid", "3rd"));
        QCOMPARE(rows[1], Row("1500", "Cid", "2nd"));

        // A score of 0 goes in too.
        AddRow(table, file, QStringLiteral("Nil"), 0);
        // Bob, Cid twice and Ann stand above it, which makes the row with 0 the 5th and last.
        QCOMPARE(RowsOf(table).last(), Row("0", "Nil", "5th"));
    }

    void aMillionRows()
    {
        // A lifetime of play at a fair's stand: a million games, some 30 MB.
        constexpr int Games = 1000000;
        QByteArray content;
        // 32 bytes a row are enough: 16 for the score, at most 10 for a name such as "Player 999",
        // and 4 for check code and line ending. The array does not have to grow while it is
        // filled.
        content.reserve(qsizetype(Games) * 32);
        for (int i = 0; i < Games; ++i) {
            // What hs::ScoreLine makes (checked below), in fewer steps.
            char body[64];
            // Scores fall by one from a million to 1, so the file is already in display order and
            // has no ties. A body takes at most 26 characters, well within the buffer, and n
            // leaves out the closing NUL.
            const int n = std::snprintf(body, sizeof body, "%016dPlayer %d", Games - i, i % 1000);
            content.append(body, n).append(CheckCode(QByteArrayView(body, n))).append("\r\n");
        }
        // Ties the short cut to the real layout: if ScoreLine changes, this fails at once, before
        // a million lines are rejected for a less obvious reason.
        QVERIFY(content.startsWith(
            Line(QString::number(Games), "Player 0") + Line(QString::number(Games - 1), "Player 1")));
        WriteAll(file, content);
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(table.Size(), Games);
        // The last row comes from i = 999999, so its score is 1000000 - 999999 = 1 and its name
        // ends in 999999 % 1000 = 999.
        QCOMPARE(table.Score(Games - 1), QStringLiteral("1"));
        QCOMPARE(table.Name(Games - 1), QStringLiteral("Player 999"));
        QCOMPARE(table.Rank(Games - 1), QStringLiteral("1000000th"));

        // The board opened and closed: the file is in its order already,
        // and nothing is written.
        struct stat before{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &before), 0);
        QCOMPARE(hs::SaveChanges(table, table, file), QString());
        struct stat after{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &after), 0);
        // A save through a new file would change the inode, and one written in place would change
        // the time. The test needs both comparisons to cover both ways of writing.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        // A game between the first two: its rank, and the file as it was
        // with the new row at its end.
        QCOMPARE(AddRow(table, file, QStringLiteral("Eve"), Games).Error(), QString());
        QCOMPARE(table.Size(), Games + 1);
        QCOMPARE(table.Score(1), QString::number(Games));
        QCOMPARE(table.Name(1), QStringLiteral("Eve"));
        QCOMPARE(table.Rank(1), QStringLiteral("2nd"));
        // The former last row has moved down by one, from index Games - 1 to Games.
        QCOMPARE(table.Name(Games), QStringLiteral("Player 999"));
        const QByteArray first = Line(QString::number(Games), "Player 0"), eve = Line(QString::number(Games), "Eve");
        QCOMPARE(ReadAll(file), content + eve);
        // Closed, the board writes its order; opened again and reset, an
        // empty file.
        QCOMPARE(hs::SaveChanges(table, table, file), QString());
        // The new row moves from the end of the file to second place: first line, Eve's line, then
        // the old content without its first line.
        QCOMPARE(ReadAll(file), first + eve + content.sliced(first.size()));
        QCOMPARE(hs::LoadScores(table, file), QString());
        // The emptied table is the shown one, so each row that was read counts as removed. The
        // file stays and has no bytes.
        QCOMPARE(hs::SaveChanges(table, Emptied(table), file), QString());
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    // --- missing, odd and failing files ----------------------------------------------
    void noFile()
    {
        // The list starts with an old row, to show that loading clears it even when there is
        // nothing to read.
        TScoreRows rows{Row("1", "stale", "1st")};
        QCOMPARE(LoadRows(rows, file), QString());
        QVERIFY(rows.isEmpty());
        // Loading must not create the file as a side effect; the save on the next line does that,
        // even for no rows.
        QVERIFY(!QFile::exists(file));
        QVERIFY(SaveRows(rows, file).isEmpty());
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    void directoryOfThatNameCountsAsAbsent()
    {
        // Reading treats the directory as no file at all: no error and no rows. Saving cannot do
        // the same, so it reports an error and leaves the directory standing.
        QVERIFY(QDir().mkdir(file));
        TScoreRows rows{Row("1", "stale", "1st")};
        QCOMPARE(LoadRows(rows, file), QString());
        QVERIFY(rows.isEmpty());
        QVERIFY(!SaveRows({Row("5", "Ann", "")}, file).isEmpty());
        QVERIFY(QFileInfo(file).isDir());
    }

    void readOnlyFileOrFolder_data()
    {
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("saved");
        // The folder is writable, so the system would allow a new file to be renamed over this
        // one. The save must still refuse, because the file itself is marked read-only.
        QTest::newRow("read-only file") << false << true << false;
        QTest::newRow("read-only file and folder") << false << false << false;
        // No new file can be created beside this one, so the save has to write into the existing
        // one.
        QTest::newRow("read-only folder, writable file: written in place") << true << false << true;
    }
    void readOnlyFileOrFolder()
    {
        QFETCH(bool, fileWritable);
        QFETCH(bool, folderWritable);
        QFETCH(bool, saved);
        // Permission bits do not hold root back, so the test means something only when it runs as
        // an ordinary user, and is skipped otherwise.
        Unprivileged user(m_dir->path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        const QByteArray old = Line("900", "Old") + Line("800", "Older");
        WriteAll(file, old);
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(file, fileWritable ? readable | QFile::WriteOwner : readable));
        // Reading and entering stay allowed, writing does not: existing files can be opened, but
        // none can be created, renamed or deleted in the folder.
        if (!folderWritable)
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        const auto unlockFolder = [&] {
            QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // A failed QCOMPARE returns at once. The guard still makes the folder writable then,
        // without which QTemporaryDir could not delete what is inside. Running it a second time
        // after the explicit call further down does no harm.
        auto unlock = qScopeGuard(unlockFolder);
        // Gives 0 when stat fails. The inode tells writing in place, which keeps it, from
        // replacing the file, which does not.
        const auto inodeOf = [](const QString& path) {
            struct stat st{};
            return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t inode = inodeOf(file);

        // The game adds a score: it is in the file and read back, or the
        // save says why not and the table read back is the old one.
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        const TScoreRows before = RowsOf(table);
        // 1000 beats both stored scores, so the new row is 1st on the board if the save works,
        // while in the file it goes last.
        const QString error = AddRow(table, file, QStringLiteral("Eve"), 1000).Error();
        if (saved) {
            QCOMPARE(error, QString());
            QCOMPARE(RowsOf(table),
                (TScoreRows{Row("1000", "Eve", "1st"), Row("900", "Old", "2nd"), Row("800", "Older", "3rd")}));
            QCOMPARE(ReadAll(file), old + Line("1000", "Eve"));
            QCOMPARE(inodeOf(file), inode); // the same file, written in place
            // A shorter table leaves nothing of the longer one behind.
            QVERIFY(SaveRows({Row("1", "A", "")}, file).isEmpty());
            QCOMPARE(ReadAll(file), Line("1", "A"));
        } else {
            QVERIFY2(error.contains(QStringLiteral("Permission denied")), qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(error));
            QCOMPARE(RowsOf(table), before);
            QCOMPARE(ReadAll(file), old);
            const QString why = SaveRows({Row("5", "New", "")}, file);
            QVERIFY(!why.isEmpty());
            // Adding a score and saving a whole table fail with the same text, so the player is
            // told the same thing either way.
            QCOMPARE(why, error);
            QCOMPARE(ReadAll(file), old);
            // A board that changed nothing has nothing to save: no failure.
            QCOMPARE(hs::SaveChanges(table, table, file), QString());
            // One that did, has.
            QCOMPARE(hs::SaveChanges(table, Emptied(table), file), error);
            QCOMPARE(ReadAll(file), old);
        }
        unlockFolder();
        QCOMPARE(FilesInDir(), QStringList{file}); // nothing half-written, no lock, left beside it
    }

    void saveKeepsModeAndOwner_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::newRow("0640") << 0640 << false;
        QTest::newRow("0600") << 0600 << false;
        QTest::newRow("another user's 0444 file, saved by root") << 0444 << true;
    }
    void saveKeepsModeAndOwner()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        constexpr uid_t Nobody = 65534;
        // Giving a file to another user takes root, and so does writing to one marked 0444 that
        // belongs to someone else.
        if (otherOwner && geteuid() != 0)
            QSKIP("only root can write another user's read-only file");
        WriteAll(file, Line("900", "Old"));
        if (otherOwner)
            QCOMPARE(chown(QFile::encodeName(file).constData(), Nobody, Nobody), 0);
        // Set with chmod, so the mode is exact whatever the umask. A save that made a new file and
        // did not copy the mode would end up with the default one.
        QCOMPARE(chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        struct stat before{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &before), 0);

        QVERIFY(SaveRows({Row("5", "New", "")}, file).isEmpty());
        QCOMPARE(ReadAll(file), Line("5", "New"));
        struct stat after{};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &after), 0);
        // The mask drops the file type and keeps the permission bits together with set-user,
        // set-group and sticky.
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }

    void mergeWithAnotherCopysSave_data()
    {
        // Each table is a list of "score name" texts: the file as the board
        // read it (in display order), which of its rows the board removed
        // and which it added, the file when the board saves (another copy
        // may have saved meanwhile), and the file after the save.
        QTest::addColumn<QStringList>("read");
        // These are row indexes into the table as read, counted from 0. The read column is given
        // in display order so that they name the same rows after loading.
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("merged");
        const QStringList t{"30 Ann", "20 Bob", "10 Cid"};
        const QList<int> none, all{0, 1, 2};
        QTest::newRow("nothing changed anywhere") << t << none << QStringList{} << t << t;
        QTest::newRow("alone: a row removed")
            << t << QList<int>{1} << QStringList{} << t << QStringList{"30 Ann", "10 Cid"};
        // The file still holds what was read, so it needs no sorting in: Eve goes last although 25
        // would place her second. Compare the row below where both copies added.
        QTest::newRow("alone: an added row goes last")
            << t << none << QStringList{"25 Eve"} << t << t + QStringList{"25 Eve"};
        QTest::newRow("alone: reset") << t << all << QStringList{} << t << QStringList{};
        // The file has changed since it was read, so the result is sorted: 15 goes between 20 and
        // 10, although it stood last.
        QTest::newRow("another copy added: kept, in order") << t << none << QStringList{} << t + QStringList{"15 Dan"}
                                                            << QStringList{"30 Ann", "20 Bob", "15 Dan", "10 Cid"};
        QTest::newRow("both added: this one's sorted in")
            << t << none << QStringList{"25 Eve"} << t + QStringList{"99 Dan"}
            << QStringList{"99 Dan", "30 Ann", "25 Eve", "20 Bob", "10 Cid"};
        // A reset removes the rows this board had read, not whatever the file holds now, so a
        // score it never showed is kept.
        QTest::newRow("reset here, another copy added: its row stays")
            << t << all << QStringList{} << t + QStringList{"5 Dan"} << QStringList{"5 Dan"};
        QTest::newRow("another copy reset: stays reset")
            << t << none << QStringList{} << QStringList{} << QStringList{};
        // Rows missing from the current file were removed by the other copy. They are not brought
        // back, although this board still shows them.
        QTest::newRow("another copy reset, this one added: only the new row")
            << t << none << QStringList{"25 Eve"} << QStringList{} << QStringList{"25 Eve"};
        // One row was read and the file now has two, so the other copy added one. This board adds
        // one as well, and three equal rows remain. Treating equal rows as one would lose games.
        QTest::newRow("equal rows are counted") << QStringList{"7 Al"} << none << QStringList{"7 Al"}
                                                << QStringList{"7 Al", "7 Al"} << QStringList{"7 Al", "7 Al", "7 Al"};
        QTest::newRow("the same row added by two copies")
            << QStringList{} << none << QStringList{"7 Al"} << QStringList{"7 Al"} << QStringList{"7 Al", "7 Al"};
        // Two equal rows were read and one was removed, so one is taken from the file: of its two,
        // one remains, next to the other copy's new row.
        QTest::newRow("one of two equal rows removed: one goes")
            << QStringList{"7 Al", "7 Al"} << QList<int>{1} << QStringList{} << QStringList{"7 Al", "7 Al", "5 Dan"}
            << QStringList{"7 Al", "5 Dan"};
        QTest::newRow("another copy's rows: numbers before scores that are no number")
            << QStringList{"x Eve"} << none << QStringList{} << QStringList{"x Eve", "5 Dan", "y Fay"}
            << QStringList{"5 Dan", "x Eve", "y Fay"};
        QTest::newRow("an added score that is no number goes last")
            << t << none << QStringList{"x Zed"} << t + QStringList{"15 Dan"}
            << QStringList{"30 Ann", "20 Bob", "15 Dan", "10 Cid", "x Zed"};
    }
    void mergeWithAnotherCopysSave()
    {
        QFETCH(QStringList, read);
        QFETCH(QList<int>, removed);
        QFETCH(QStringList, added);
        QFETCH(QStringList, current);
        QFETCH(QStringList, merged);
        // Splits a text such as "30 Ann" at the blank into score and name, so names in the data
        // must not contain blanks themselves.
        const auto rowsOf = [](const QStringList& texts) {
            TScoreRows rows;
            for (const QString& t : texts) {
                const QStringList parts = t.split(u' ');
                rows.append(Row(parts.value(0), parts.value(1), ""));
            }
            return rows;
        };
        WriteAll(file, Bytes(rowsOf(read)));
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        hs::ScoreTable shown = table;
        // Highest index first, because removing a row shifts those after it. With 0, 1 and 2 taken
        // in rising order, the second step would already hit the wrong row.
        std::sort(removed.begin(), removed.end(), std::greater<>());
        for (const int row : removed)
            shown.RemoveRows(row, 1);
        WriteAll(file, Bytes(rowsOf(current))); // another copy's save
        // The added rows are passed as lines of their own and not put into the shown table, which
        // here differs from the read one by removals alone.
        QCOMPARE(hs::SaveChanges(table, shown, file, LinesOf(rowsOf(added))), QString());
        QCOMPARE(ReadAll(file), Bytes(rowsOf(merged)));
    }

    void interruptedSaveLeavesOldFileWhole_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("limit");
        // A small table is written out only when the save completes; a big
        // one breaks off half-way through the writing.
        QTest::newRow("small table") << 1 << 16;
        // Each line takes 16 + 200 + 2 + 2 = 220 bytes. One row already exceeds the limit of 16,
        // and 300 rows make 66000 bytes, far past 4096.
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
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, which is what the save has to handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowering the soft limit alone keeps the hard one as it was, so an ordinary user can
        // raise it again afterwards.
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked later: a failing QVERIFY at this point would return with
        // the limit still in force and disturb the tests that follow.
        const bool savedOk = SaveRows(table, file).isEmpty();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!savedOk);
        // The old content is whole and nothing lies beside it, so the failed attempt neither cut
        // the file short nor left its own partial output.
        QCOMPARE(ReadAll(file), old);
        QCOMPARE(FilesInDir(), QStringList{file});

        // With room again the same save goes through whole.
        QVERIFY(SaveRows(table, file).isEmpty());
        TScoreRows rows;
        LoadRows(rows, file);
        QCOMPARE(rows.size(), rowCount);
    }

    void largeFileIsRefusedAndLeftAlone_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // The limit itself is still accepted and one byte more is refused, which pins down the
        // comparison at its edge.
        QTest::newRow("as large as the board reads") << MaxFileBytes << false;
        QTest::newRow("one byte more") << MaxFileBytes + 1 << true;
        // The shift is done in 64 bits, since 2 << 30 is 2147483648 and does not fit a 32-bit int.
        QTest::newRow("2 GB") << (qint64(2) << 30) << true;
    }
    void largeFileIsRefusedAndLeftAlone()
    {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        // Two rows, then NUL bytes up to the size (a file with holes: no
        // time spent writing them).
        {
            // The inner block closes the file before the size is checked and the table is loaded.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Line("900", "Old") + Line("800", "Older"));
            QVERIFY(f.resize(size));
        }
        // Compares the size and the first two lines without reading the rest, which for the
        // largest row would be 2 GB.
        const auto unchanged = [&] {
            const QByteArray rowsAtTheStart = Line("900", "Old") + Line("800", "Older");
            QFile f(file);
            return f.size() == size && f.open(QIODevice::ReadOnly) && f.read(rowsAtTheStart.size()) == rowsAtTheStart;
        };
        QVERIFY(unchanged());
        hs::ScoreTable table;
        const QString error = hs::LoadScores(table, file);
        if (!refused) {
            QCOMPARE(error, QString());
            // The NUL bytes after the two rows count as empty lines, so a file of the full
            // permitted size yields just these rows.
            QCOMPARE(RowsOf(table), (TScoreRows{Row("900", "Old", "1st"), Row("800", "Older", "2nd")}));
            return;
        }
        QVERIFY2(error.contains(QStringLiteral("larger than 256 MB")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(error));
        QVERIFY(table.IsEmpty());

        // Nothing is written over it: neither a new score nor a reset.
        const AddResult added = AddRow(table, file, QStringLiteral("Eve"), 1000);
        // The save reports the same text as the load: it meets the same oversized file and gives
        // up before writing.
        QCOMPARE(added.saveError, error);
        QVERIFY(table.IsEmpty());
        // Even a reset, which would make the file small, is refused, since rows that could not be
        // read would be lost with it.
        QCOMPARE(hs::SaveChanges(table, Emptied(table), file), error);
        QVERIFY(unchanged());
        QCOMPARE(FilesInDir(), QStringList{file});
    }

    void saveNeverMakesAFileTooLargeToRead()
    {
        // One hand-made row a little short of the largest file the board
        // reads: a new row would take the file past it, and is not saved.
        const QByteArray body = "0000000000000005" + QByteArray(MaxFileBytes - 16 - 2 - 2 - 10, 'x');
        WriteAll(file, body + CheckCode(body) + "\r\n");
        hs::ScoreTable table;
        QCOMPARE(hs::LoadScores(table, file), QString());
        QCOMPARE(table.Size(), 1);
        const AddResult added = AddRow(table, file, QStringLiteral("Eve"), 1000);
        QVERIFY2(added.saveError.contains(QStringLiteral("larger than 256 MB")), qPrintable(added.saveError));
        QVERIFY2(added.saveError.contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(added.saveError));
        // Saving failed, but reading the old file back worked, and the result reports the two
        // separately.
        QCOMPARE(added.readError, QString());
        QCOMPARE(table.Size(), 1); // read back without the new row
        QCOMPARE(QFileInfo(file).size(), MaxFileBytes - 10);
        QCOMPARE(FilesInDir(), QStringList{file});
        // The board shows the long name cut.
        const QString shown = table.Name(0, 256);
        // Up to 256 characters are shown and an ellipsis is put after them, so the cut text is 257
        // characters long.
        QCOMPARE(shown, QString(256, u'x') + QChar(0x2026));
    }

    void unreadableFileReportsTheError()
    {
        Unprivileged user(m_dir->path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        WriteAll(file, Line("900", "Old"));
        // Takes away every permission, the owner's too, so opening the file fails although it
        // exists. Unlike an absent file, this has to be reported.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
        hs::ScoreTable table;
        // Fills the table from another file first, to show that a failed load empties it rather
        // than leaving the earlier rows on view.
        WriteAll(QStringLiteral("other.dat"), Line("1", "stale"));
        QCOMPARE(hs::LoadScores(table, QStringLiteral("other.dat")), QString());
        const QString error = hs::LoadScores(table, file);
        QVERIFY(table.IsEmpty());
        QVERIFY2(error.contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(error));
        // The first letter is left out so that the text matches with a capital or a small p.
        QVERIFY2(error.contains(QStringLiteral("ermission denied")), qPrintable(error));
        // ReadAll needs the file to be readable again; the comparison then shows that the failed
        // load did not alter it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ReadAll(file), Line("900", "Old"));
    }
};

// Runs the tests with a core application and no window system, so they also work without a
// display. The moc file is included below because the test class is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestScores)
#include "test_scores.moc"
