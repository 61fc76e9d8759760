// Fuzzing the reading of the high-score file.
//
// Every input is taken as the whole content of "PelmarQuandle.dat": it is
// written to a scratch file and read back with hs::LoadScores, and it goes
// through the line splitter and the table on its own. Besides "no crash,
// no sanitizer report, no hang", each input is checked against a plain model
// of the file format:
//  - ForEachLine gives exactly the lines of a straightforward splitter (CR,
//    LF, CR LF and NUL end a line, a last line without an ending counts,
//    UTF-8 byte-order marks at the start of a line are not part of it);
//  - the table keeps exactly the lines of three bytes or more whose last two
//    bytes are the check code of the rest, each decoded as score (first 16
//    bytes, leading zeros dropped) and name (the rest, less its control
//    characters and line and paragraph separators), both read as UTF-8 where
//    they are valid UTF-8 and as Windows-1252 where not (Qt's own decoders
//    stand in for the model), in some order, with distinct ranks;
//  - every valid row line survives whatever surrounds it: valid rows put
//    into the input between any two of its bytes, each with a line ending
//    (and at times a byte-order mark) before and after it, are all read;
//  - the file gives the table of its text;
//  - a save of a board that changed nothing writes each row's line as it
//    was read, in the board's order, and the table read back is the same,
//    ranks and all; a second save leaves the file as it is.
#include "dialogs/HsTable.h"
#include "tests/support/scores.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "fuzz_scores: check failed at line %d: %s\n", __LINE__, #cond); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace {

constexpr int ScoreWidth = 16;

// One folder for the whole run, in memory where the system offers it.
const QTemporaryDir& Scratch()
{
    static const QTemporaryDir dir(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/pelmar-fuzz-XXXXXX"));
    return dir;
}

void WriteFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The lines of a text, the plain way.
std::vector<std::string> ModelLines(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines;
    std::string current;
    bool pending = false; // characters since the last line ending
    const auto endLine = [&] {
        static const std::string bom = "\xEF\xBB\xBF";
        while (current.compare(0, bom.size(), bom) == 0)
            current.erase(0, bom.size());
        lines.push_back(current);
        current.clear();
        pending = false;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\r' || c == '\n' || c == '\0') {
            endLine();
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        endLine();
    return lines;
}

using Entry = std::pair<QString, QString>; // score text, name

// A text of the file: UTF-8 where it is valid UTF-8, else Windows-1252.
QString ModelDecode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8,
        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    FUZZ_CHECK(cp1252.isValid());
    return cp1252.decode(bytes);
}

// A name as the board shows it: no C0 or C1 control character, no DEL, no
// line or paragraph separator.
QString ModelName(const QByteArray& bytes)
{
    QString name;
    for (const QChar c : ModelDecode(bytes)) {
        const unsigned u = c.unicode();
        const bool control = u <= 0x1F || (u >= 0x7F && u <= 0x9F);
        if (!control && u != 0x2028 && u != 0x2029)
            name += c;
    }
    return name;
}

// What the table must hold for these lines, in file order.
std::vector<Entry> ModelEntries(const std::vector<std::string>& lines)
{
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        // A line too short to hold a check code and anything before it is
        // dropped, even one that is the check code of an empty text.
        if (line.size() < 3)
            continue;
        const QByteArray body = QByteArray::fromStdString(line.substr(0, line.size() - 2));
        if (body + CheckCode(body) != QByteArray::fromStdString(line))
            continue;
        QByteArray score = body.left(ScoreWidth);
        while (score.size() > 1 && score.at(0) == '0')
            score.remove(0, 1);
        entries.emplace_back(ModelDecode(score), ModelName(body.mid(ScoreWidth)));
    }
    return entries;
}

std::vector<Entry> EntriesOf(const TScoreRows& rows)
{
    std::vector<Entry> entries;
    for (const TScoreRow& row : rows)
        entries.emplace_back(row.Score, row.Name);
    return entries;
}

void CheckRanks(const TScoreRows& rows)
{
    std::set<QString> ranks;
    for (const TScoreRow& row : rows) {
        FUZZ_CHECK(!row.Rank.isEmpty());
        FUZZ_CHECK(ranks.insert(row.Rank).second);
    }
}

// The input with valid rows put in at places the input itself chooses, each
// between line endings of the kinds the input chooses; `rows` receives the
// rows put in.
QByteArray WithRowsPutIn(const QByteArray& text, std::vector<Entry>& rows)
{
    static const char* const endings[] = {"\r\n", "\n", "\r", "\0", "\r\n\xEF\xBB\xBF", "\n\xEF\xBB\xBF\xEF\xBB\xBF"};
    constexpr std::size_t kinds = sizeof endings / sizeof endings[0];
    const auto ending = [&](unsigned n) { return QByteArray(endings[n % kinds], n % kinds == 3 ? 1 : -1); };
    const auto byte = [&](qsizetype i) { return text.isEmpty() ? 0u : unsigned(std::uint8_t(text[i % text.size()])); };
    // Up to four places, in order, the first at the very start.
    std::vector<qsizetype> places{0};
    for (int i = 0; i < 3; ++i)
        places.push_back((places.back() + qsizetype(byte(2 * i) * 251 + byte(2 * i + 1))) % (text.size() + 1));
    std::sort(places.begin(), places.end());
    QByteArray out;
    qsizetype taken = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        out += text.mid(taken, places[i] - taken);
        taken = places[i];
        const QString score = QString::number(std::int32_t(byte(qsizetype(i)) * 7919 + i));
        const QString name = QStringLiteral("Kept %1").arg(i);
        out += ending(byte(qsizetype(i) + 1)) + hs::ScoreLine(score, name) + ending(byte(qsizetype(i) + 2) / 3);
        rows.emplace_back(score, name);
    }
    out += text.mid(taken);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(Scratch().isValid());
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    // The line splitter against the model.
    const std::vector<std::string> model = ModelLines(data, size);
    QList<QByteArray> lines;
    hs::ForEachLine(text, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    FUZZ_CHECK(std::size_t(lines.size()) == model.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].toStdString() == model[std::size_t(i)]);
        // The check code: always two characters, letters or digits.
        const QByteArray code = CheckCode(lines[i]);
        FUZZ_CHECK(code.size() == 2);
        for (char c : code)
            FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }

    // The table the text holds.
    const hs::ScoreTable parsed(text);
    std::vector<Entry> got = EntriesOf(RowsOf(parsed)), want = ModelEntries(model);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    FUZZ_CHECK(got == want);
    CheckRanks(RowsOf(parsed));

    // The file as the game reads it: that table.
    const QString file = Scratch().filePath(ScoreFileName);
    WriteFile(file, data, size);
    hs::ScoreTable table(hs::ScoreLine(QStringLiteral("1"), QStringLiteral("stale")));
    FUZZ_CHECK(hs::LoadScores(table, file).isEmpty());
    FUZZ_CHECK(RowsOf(table) == RowsOf(parsed));

    // Valid rows keep whatever surrounds them.
    std::vector<Entry> putIn;
    const QByteArray surrounded = WithRowsPutIn(text, putIn);
    std::vector<Entry> read = EntriesOf(RowsOf(hs::ScoreTable(surrounded)));
    std::sort(read.begin(), read.end());
    std::sort(putIn.begin(), putIn.end());
    FUZZ_CHECK(std::includes(read.begin(), read.end(), putIn.begin(), putIn.end()));

    // The board opened and closed: each row's line as it was read, in the
    // board's order, and the same table read back; closed again, nothing
    // changes.
    FUZZ_CHECK(hs::SaveChanges(table, table, file).isEmpty());
    QByteArray expected;
    for (qsizetype i = 0; i < table.Size(); ++i)
        expected += table.Line(i).toByteArray() + "\r\n";
    const QByteArray saved = ReadFile(file);
    FUZZ_CHECK(saved == expected);
    hs::ScoreTable again;
    FUZZ_CHECK(hs::LoadScores(again, file).isEmpty());
    FUZZ_CHECK(RowsOf(again) == RowsOf(table));
    FUZZ_CHECK(hs::SaveChanges(again, again, file).isEmpty());
    FUZZ_CHECK(ReadFile(file) == saved);
    return 0;
}
