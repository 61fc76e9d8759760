// Writes seed files for fuzz_scores.
//   make_seeds small DIR   the small seeds kept in tests/fuzz/corpus
//   make_seeds big DIR     a 1 MB line and a file of 100 000 lines, made
//                          afresh for each run rather than kept in the tree
// Lines are built with the game's own check code, so that most of them are
// taken by the loader and the fuzzer starts from files the game accepts.
#include "dialogs/HsTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

QString g_dir;

void Put(const char* name, const QByteArray& bytes)
{
    QFile f(QDir(g_dir).filePath(QLatin1String(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", name);
        std::exit(1);
    }
}

// A line as the game writes it, without its ending.
QByteArray Line(const char* score, const QString& name) { return hs::ScoreLine(QLatin1String(score), name); }

// A line made of any bytes, with the check code that makes it pass.
QByteArray Raw(const QByteArray& body) { return body + CheckCode(body); }

QByteArray Join(const QList<QByteArray>& lines, const char* ending)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + ending;
    return out;
}

void Small()
{
    const QList<QByteArray> three{Line("1500", "Ann"), Line("320", "Bob"), Line("45", "Cy")};
    Put("valid-crlf.dat", Join(three, "\r\n"));
    Put("valid-lf.dat", Join(three, "\n"));
    Put("valid-cr.dat", Join(three, "\r"));
    Put("mixed-endings.dat", three[0] + "\r\n" + three[1] + "\n" + three[2] + "\r" + Line("7", "Dee") + "\n\r");
    Put("no-final-ending.dat", three[0] + "\r\n" + three[1] + "\r\n" + three[2]);

    // Changed outside the game: a letter of a name, a check character, a
    // digit of a score, a line cut short.
    QByteArray name = three[1], check = three[2], digit = three[0];
    name[17] = 'o' + 1;
    check[check.size() - 1] = check.at(check.size() - 1) == 'Q' ? '7' : 'Q';
    digit[13] = '9';
    Put("altered.dat", Join({three[0], name, check, digit, three[1].left(10), Line("9", "Eve")}, "\r\n"));

    // A NUL ends a line: the lines around it are read, the one it cuts is not.
    Put("nul-after-line.dat", three[0] + "\r\n" + QByteArray(1, '\0') + three[1] + "\r\n");
    Put("nul-in-line.dat", three[0] + "\r\n" + three[1].left(5) + QByteArray(1, '\0') + three[1].mid(5) + "\r\n");
    Put("nul-only.dat", QByteArray(64, '\0'));
    Put("nul-padding.dat", Join(three, "\r\n") + QByteArray(512, '\0') + Line("7", "Dee") + QByteArray(1, '\0'));

    // Byte-order marks at the start of lines (an editor's, files joined)
    // are not part of them; elsewhere they are.
    const QByteArray bom("\xEF\xBB\xBF");
    Put("byte-order-marks.dat",
        bom + three[0] + "\r\n" + bom + bom + three[1] + "\n" + three[2].left(20) + bom + three[2].mid(20) + "\r\n"
            + bom);

    // Garbage and invalid UTF-8 on lines of their own, between valid rows.
    Put("garbage-between.dat",
        "\xff\xfe#junk\r\n" + three[0] + "\r\x80\xc0\x80\r" + three[1] + "\n\xed\xa0\x80\n" + three[2] + "\n\xf8");

    // Names that are no valid UTF-8, with check codes that let them in.
    Put("invalid-utf8.dat",
        Join({Raw("0000000000000010\xff\xfe"), Raw("0000000000000011\xc0\x80overlong"),
                 Raw("0000000000000012\x80\xbf lone continuations"), Raw("0000000000000013cut \xe6\x97"),
                 Raw("0000000000000014\xed\xa0\x80surrogate"), Raw("000000000000015\xe6\x97\xa5split field")},
            "\r\n"));
    // Names an older copy of the game wrote in its 8-bit code page
    // (Windows-1252), shown as such and written back as they are.
    Put("cp1252-names.dat",
        Join({Raw("0000000000000030Jos\xe9"), Raw("0000000000000031\x80\x85\x8a\x9f\xff"),
                 Raw("0000000000000032\x81\x8d\x8f\x90\x9d unused"), Raw("0000000000000033Zo\xc3"),
                 Line("34", QStringLiteral(u"Jos\u00e9"))},
            "\r\n"));
    Put("utf8-names.dat",
        Join({Line("100", QStringLiteral(u"Zo\u00eb")), Line("200", QStringLiteral(u"\u65e5\u672c")),
                 Line("300", QStringLiteral(u"\U0001F600 grin")),
                 Raw("\xef\xbb\xbf"
                     "000000000000050bom")},
            "\r\n"));

    // Names with control characters and line separators, with check codes
    // that let them in: the board shows them without.
    Put("control-names.dat",
        Join({Raw("0000000000000020tab\there"),
                 Raw("0000000000000021\x1b[2J\x1b]0;title\x07"
                     "bell"),
                 Raw("0000000000000022del\x7f c1 \xc2\x85\xc2\x9b"),
                 Raw("0000000000000023two\xe2\x80\xa8lines\xe2\x80\xa9"), Raw("0000000000000024lone \x85 byte"),
                 Raw("0000000000000025\x01\x1f")},
            "\r\n"));

    Put("empty.dat", QByteArray());
    Put("empty-lines.dat", "\r\n\r\n\n\r\r\n" + three[0] + "\r\n\n");
    Put("short-lines.dat",
        Join({"a", "ab", Raw("a"), Raw(""), Raw("0000000000000000"), Raw("00000000000000000")}, "\r\n"));
    Put("scores.dat",
        Join({Line("0", "zero"), Line("5", "007"), Line("-5", "minus"), Line("2147483647", "max"),
                 Line("9999999999999999", "sixteen nines"), Raw("12345678901234567890long score"),
                 Raw("00000000000000x1letters"), Line("45", "same"), Line("45", "same")},
            "\r\n"));
    Put("long-name.dat",
        Line("777", QString(200, QChar(u'w'))) + "\r\n" + Line("778", QString(5000, QChar(u'n'))) + "\r\n");
}

void Big()
{
    // One line of a megabyte, taken by the loader.
    QByteArray name(1 << 20, 'a');
    for (int i = 0; i < name.size(); ++i)
        name[i] = char('a' + i % 26);
    Put("line-1mb.dat", Raw("0000000000000042" + name) + "\r\n");

    // 100 000 lines, with the three kinds of line ending: a quarter
    // of them good rows, a quarter damaged ones, a quarter empty, a quarter
    // too short to hold a check code.
    QByteArray text;
    text.reserve(100000 * 20);
    const char* endings[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 100000; ++i) {
        QByteArray line;
        switch (i % 4) {
        case 0:
        case 1:
            line = hs::ScoreLine(QString::number((i * 7919) % 100003), QStringLiteral("P%1").arg(i));
            if (i % 4 == 1)
                line[17] = '#';
            break;
        case 2: break;
        default: line = QByteArray::number(i % 100); break;
        }
        // An empty line after one ended by CR must not end with LF alone,
        // or the two endings would read as one CR LF.
        text += line + (line.isEmpty() ? "\r\n" : endings[i % 3]);
    }
    qsizetype lines = 0;
    hs::ForEachLine(text, [&](QByteArrayView) { ++lines; });
    if (lines != 100000) {
        std::fprintf(stderr, "make_seeds: the long file does not have 100 000 lines\n");
        std::exit(1);
    }
    Put("lines-100000.dat", text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "small") != 0 && std::strcmp(argv[1], "big") != 0)) {
        std::fprintf(stderr, "usage: make_seeds small|big DIR\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_dir);
    if (std::strcmp(argv[1], "small") == 0)
        Small();
    else
        Big();
    return 0;
}
