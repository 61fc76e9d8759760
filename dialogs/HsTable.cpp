// The high-score table and its file: the check code, the format, reading,
// the merge of a board's changes, and the save under the lock. The window
// that shows the table is in Hs.cpp.
#include "dialogs/HsTable.h"

#include "platform/disk/filelock.h"
#include "platform/disk/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

// --- check code, ordinals, names ----------------------------------------------------

namespace {

// The check characters, in our own order.
constexpr char CheckTable[17] = "Q7K2M9X4B6R1T8W3";
// Weights of odd and even positions. Both are even, so every step multiplies
// the accumulator by an odd number and it can never collapse to zero.
constexpr std::uint8_t OddWeight = 2;
constexpr std::uint8_t EvenWeight = 6;

constexpr int ScoreWidth = 16;

// The check byte of a text: its two check characters are the byte's low
// and high four bits, looked up in CheckTable. An accumulator of eight bits
// starts at the text's length, and each character adds the product of its
// code, the accumulator and its position's weight; the arithmetic wraps.
// Each step multiplies the accumulator by (1 + code * weight), and products
// modulo 256 may be taken in any order: four running products, one per
// position modulo 4, let the processor work on four characters at once.
std::uint8_t CheckByte(QByteArrayView text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const qsizetype n = text.size();
    unsigned f0 = 1, f1 = 1, f2 = 1, f3 = 1; // positions 1, 2, 3, 4 (modulo 4)
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        f0 *= 1U + p[i] * unsigned(OddWeight);
        f1 *= 1U + p[i + 1] * unsigned(EvenWeight);
        f2 *= 1U + p[i + 2] * unsigned(OddWeight);
        f3 *= 1U + p[i + 3] * unsigned(EvenWeight);
    }
    for (; i < n; ++i)
        f0 *= 1U + p[i] * unsigned(i % 2 == 0 ? OddWeight : EvenWeight); // position i + 1
    return std::uint8_t(unsigned(n) * f0 * f1 * f2 * f3);
}

} // namespace

QByteArray CheckCode(QByteArrayView text)
{
    const std::uint8_t acc = CheckByte(text);
    QByteArray code(2, '\0');
    code[0] = CheckTable[acc & 0x0F];
    code[1] = CheckTable[acc >> 4];
    return code;
}

QString OrdinalText(std::int32_t n)
{
    QString suffix = QStringLiteral("th");
    const std::int32_t tens = n % 100;
    if (!(tens >= 11 && tens <= 19)) {
        switch (n % 10) {
        case 1: suffix = QStringLiteral("st"); break;
        case 2: suffix = QStringLiteral("nd"); break;
        case 3: suffix = QStringLiteral("rd"); break;
        default: break;
        }
    }
    return QString::number(n) + suffix;
}

QString CleanName(const QString& name)
{
    // The name is one line of the file and one line of the board: no control
    // characters (they would reach a terminal that shows the file, and line
    // breaks would split the line) and no line or paragraph separators.
    const auto unwanted = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(name.begin(), name.end(), unwanted))
        return name;
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (!unwanted(c))
            clean += c;
    }
    return clean;
}

namespace {

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(QByteArrayView text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const std::uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        std::uint8_t low = 0x80, high = 0xBF; // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            high = b == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;  // no overlong form
            high = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        } else {
            return false;
        }
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += more + 1;
    }
    return true;
}

// Windows-1252 from 0x80 to 0x9F; its five unused bytes stand for the C1
// controls of the same number, as Windows reads them.
// clang-format off
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

// A text of the file, in UTF-8 (`utf8`: IsUtf8 of the whole text it is
// part of) or else in the 8-bit code page older copies of the game wrote in
// (Windows-1252).
QString Decode(QByteArrayView text, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(text);
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t b = std::uint8_t(text[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// The score field of a line's body: its first 16 bytes (fewer in a short
// body), without leading zeros but the last.
QByteArrayView ScoreField(QByteArrayView body)
{
    QByteArrayView score = body.first(std::min<qsizetype>(body.size(), ScoreWidth));
    while (score.size() > 1 && score[0] == '0')
        score = score.sliced(1);
    return score;
}

// The order of rows by score: a score text that is no number (only a
// hand-made line could hold one) ranks below all numbers (a score field
// holds at most 16 characters, so every number is far above this).
constexpr std::int64_t NoNumber = std::numeric_limits<std::int64_t>::min();

std::int64_t ValueOf(QByteArrayView score)
{
    if (!score.isEmpty() && std::all_of(score.begin(), score.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t v = 0;
        for (const char c : score)
            v = v * 10 + (c - '0');
        return v;
    }
    // Signs and blanks, as the number is read as text.
    bool ok = false;
    const qint64 v = Decode(score, IsUtf8(score)).toLongLong(&ok);
    return ok ? v : NoNumber;
}

} // namespace

// --- the table -----------------------------------------------------------------------

namespace hs {

QByteArray ScoreLine(const QString& score, const QString& name)
{
    QByteArray line = score.toUtf8();
    if (line.size() < ScoreWidth)
        line.prepend(QByteArray(ScoreWidth - line.size(), '0'));
    line += CleanName(name).toUtf8();
    line += CheckCode(line);
    return line;
}

namespace {

// The number of line feeds in a text.
qsizetype LineFeeds(QByteArrayView text)
{
    qsizetype n = 0;
    if (text.isEmpty())
        return n;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}

// The order of rows by their values, highest first, equal values in the
// order given: positions into `values`. A radix sort, in steps of 16 bits,
// leaving out the steps in which all values agree (scores as the game makes
// them differ only in their lowest bits).
std::vector<std::uint32_t> HighestFirst(const std::vector<std::int64_t>& values)
{
    const std::size_t n = values.size();
    // Keys that sort ascending: the sign bit flipped, then all bits
    // inverted for highest first.
    std::vector<std::uint64_t> keys(n), keysTo(n);
    std::vector<std::uint32_t> order(n), orderTo(n);
    std::uint64_t any = 0, all = ~std::uint64_t(0);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = ~(std::uint64_t(values[i]) ^ (std::uint64_t(1) << 63));
        order[i] = std::uint32_t(i);
        any |= keys[i];
        all &= keys[i];
    }
    std::vector<std::size_t> start(std::size_t(1) << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        if ((((any ^ all) >> shift) & 0xFFFF) == 0)
            continue; // every key has the same 16 bits here
        std::fill(start.begin(), start.end(), 0);
        for (const std::uint64_t k : keys)
            ++start[(k >> shift) & 0xFFFF];
        std::size_t at = 0;
        for (std::size_t& s : start)
            at += std::exchange(s, at);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t to = start[(keys[i] >> shift) & 0xFFFF]++;
            keysTo[to] = keys[i];
            orderTo[to] = order[i];
        }
        keys.swap(keysTo);
        order.swap(orderTo);
    }
    return order;
}

} // namespace

ScoreTable::ScoreTable(const QByteArray& bytes) : m_bytes(bytes)
{
    // Room for a row a line feed: as many as a file the game wrote holds,
    // and no more than a file of only line endings could.
    const qsizetype rows = std::min(LineFeeds(bytes) + 1, bytes.size() / 3 + 1);
    m_rows.reserve(rows);
    std::vector<std::int64_t> values;
    values.reserve(std::size_t(rows));
    ForEachLine(bytes, [&](QByteArrayView line) {
        if (line.size() < 3)
            return; // empty or too short to hold a check code and anything before it
        const QByteArrayView body = line.first(line.size() - 2);
        const std::uint8_t check = CheckByte(body);
        if (line[line.size() - 2] != CheckTable[check & 0x0F] || line[line.size() - 1] != CheckTable[check >> 4])
            return; // changed outside the game or damaged
        m_rows.append({std::uint32_t(line.data() - bytes.constData()), std::uint32_t(line.size())});
        values.push_back(ValueOf(ScoreField(body)));
    });
    // Highest first, equal scores in file order. A file the game wrote is in
    // that order already, but for the score it entered last.
    if (std::is_sorted(values.begin(), values.end(), std::greater<>()))
        return;
    const std::vector<std::uint32_t> order = HighestFirst(values);
    values = {};
    QList<Row> ordered;
    ordered.reserve(m_rows.size());
    for (const std::uint32_t i : order)
        ordered.append(m_rows[i]);
    m_rows = std::move(ordered);
}

QByteArrayView ScoreTable::Line(qsizetype row) const
{
    const Row& r = m_rows[row];
    return QByteArrayView(m_bytes.constData() + r.offset, r.length);
}

QString ScoreTable::Score(qsizetype row) const
{
    const QByteArrayView line = Line(row);
    const QByteArrayView score = ScoreField(line.chopped(2));
    return Decode(score, IsUtf8(score));
}

QString ScoreTable::Name(qsizetype row, qsizetype most) const
{
    const QByteArrayView body = Line(row).chopped(2);
    const QByteArrayView name = body.sliced(std::min<qsizetype>(body.size(), ScoreWidth));
    const bool utf8 = IsUtf8(name);
    if (most < 0)
        return CleanName(Decode(name, utf8));
    // A piece at a time, each ending on a whole character, until the name
    // ends or is longer than `most`.
    QString out;
    qsizetype at = 0;
    while (at < name.size() && out.size() <= most) {
        qsizetype end = std::min(name.size(), at + 1024);
        while (utf8 && end < name.size() && (std::uint8_t(name[end]) & 0xC0) == 0x80)
            ++end;
        out += CleanName(Decode(name.sliced(at, end - at), utf8));
        at = end;
    }
    if (out.size() <= most)
        return out;
    out.truncate(most);
    if (out.back().isHighSurrogate())
        out.chop(1);
    return out + QChar(0x2026);
}

void ScoreTable::RemoveRows(qsizetype first, qsizetype count)
{
    m_rows.remove(first, count);
    m_whole = m_whole && count == 0;
}

// --- the file ------------------------------------------------------------------------

namespace {

using platform::FileResult;
using Fault = FileResult::Fault;

// A file's full path, as the player is shown it.
QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(platform::FolderOf(path).path + QLatin1Char('/') + QFileInfo(path).fileName());
}

// What lies at a name, in words.
QString KindText(platform::FileKind kind)
{
    using platform::FileKind;
    switch (kind) {
    case FileKind::File: return QStringLiteral("a file that is no lock");
    case FileKind::Folder: return QStringLiteral("a folder");
    case FileKind::Link: return QStringLiteral("a symbolic link");
    case FileKind::Fifo: return QStringLiteral("a FIFO");
    case FileKind::Device: return QStringLiteral("a device");
    case FileKind::Socket: return QStringLiteral("a socket");
    default: return QStringLiteral("something that is no lock");
    }
}

// What the board says when writing the file at `path` failed.
QString WriteFailure(const QString& path, const FileResult& r)
{
    switch (r.fault) {
    case Fault::Link:
        return QStringLiteral("\"%1\" is a symbolic link; the scores are never written through one.").arg(Shown(path));
    case Fault::LinkTookPlace: return QStringLiteral("\"%1\": a symbolic link has taken its place").arg(Shown(path));
    case Fault::NotRegular: return QStringLiteral("\"%1\" is not a regular file.").arg(Shown(path));
    case Fault::NoNewFile: {
        const platform::Folder folder = platform::FolderOf(path);
        return QStringLiteral("No new file can be made in \"%1\": %2")
            .arg(QDir::toNativeSeparators(folder.path),
                folder.gone ? QStringLiteral("the folder is gone (it was deleted or moved).")
                            : platform::ErrorText(r.error));
    }
    default: return QStringLiteral("\"%1\": %2").arg(Shown(path), platform::ErrorText(r.error));
    }
}

// The largest file the board takes, in words.
QString MaxFileText() { return QStringLiteral("%1 MB").arg(MaxFileBytes >> 20); }

} // namespace

QString LoadScores(ScoreTable& table, const QString& path)
{
    platform::ReturnLargeBlocks(); // a long table's memory goes back when it is let go of
    // Only a regular file counts (platform::ReadRegularFile): nothing there,
    // a directory, a FIFO or a device means an empty table.
    QByteArray text;
    const FileResult r = platform::ReadRegularFile(path, text, MaxFileBytes, table.Bytes());
    if (!r.Ok()) {
        table = ScoreTable();
        if (r.fault == Fault::TooLarge)
            return QStringLiteral(
                "Cannot read file \"%1\": it is larger than %2, the most the score board reads. It is left as it is.")
                .arg(Shown(path), MaxFileText());
        const QString what = r.fault == Fault::Open ? QStringLiteral("Cannot open file \"%1\". %2")
                                                    : QStringLiteral("Cannot read file \"%1\". %2");
        return what.arg(Shown(path), platform::ErrorText(r.error));
    }
    // The same content as before: the same table, unless rows were dropped
    // from it since.
    if (text.isNull() || text.constData() != table.Bytes().constData() || !table.IsWhole())
        table = ScoreTable(text);
    return {};
}

namespace {

// Takes the lock for a save, waiting for another copy as `wait` says.
// Returns an empty text once the lock is held (or once it is clear that
// none can be had there: the save then goes on without it, and fails or not
// by itself), else why the save cannot go on.
QString TakeLock(platform::FileLock& lock, const LockWait& wait)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return wait.now ? wait.now() : std::uint32_t(clock.elapsed()); };
    std::uint32_t start = now();
    for (;;) {
        const FileResult r = lock.TryTake(StaleLockMs, now());
        switch (r.fault) {
        case Fault::None: return {};
        case Fault::NotALock:
            return QStringLiteral("\"%1\" is %2, where the lock that lets one copy of the game save at a time belongs. "
                                  "It was left as it is; the scores can be saved once it is removed.")
                .arg(Shown(lock.LockPath()), KindText(r.kind));
        case Fault::Stuck:
            return QStringLiteral("\"%1\" was left by a copy of the game that has ended, and cannot be removed: %2")
                .arg(Shown(lock.LockPath()), platform::ErrorText(r.error));
        case Fault::Busy: break;
        default: return QStringLiteral("\"%1\": %2").arg(Shown(lock.LockPath()), platform::ErrorText(r.error));
        }
        if (std::uint32_t(now() - start) >= std::uint32_t(LockWaitMs)) {
            QString why = QStringLiteral("Another copy of the game is still saving the scores: it holds \"%1\".")
                              .arg(Shown(lock.BusyPath()));
            if (!wait.tryAgain || !wait.tryAgain(why))
                return why;
            start = now();
            continue;
        }
        if (wait.pause)
            wait.pause(LockPauseMs);
        else
            QThread::msleep(LockPauseMs);
    }
}

using Lines = std::vector<QByteArrayView>;

bool BytesBefore(QByteArrayView a, QByteArrayView b)
{
    return std::string_view(a.data(), size_t(a.size())) < std::string_view(b.data(), size_t(b.size()));
}

std::int64_t ValueOfLine(QByteArrayView line) { return ValueOf(ScoreField(line.chopped(2))); }

// What a save writes: the rows of a table in its order, less the ones
// dropped, with lines put in before given rows.
struct Output {
    const ScoreTable* rows = nullptr;
    std::vector<bool> dropped; // by row; empty when none is
    Lines put;                 // in the order they are written
    std::vector<qsizetype> at; // before which row each goes (rows->Size() for the end)

    template <typename Each> int ForEach(Each each) const
    {
        const auto line = [&](QByteArrayView text) {
            const int e = each(text);
            return e != 0 ? e : each(QByteArrayView("\r\n"));
        };
        std::size_t next = 0;
        const auto putBefore = [&](qsizetype row) {
            for (; next < put.size() && at[next] <= row; ++next) {
                if (const int e = line(put[next]))
                    return e;
            }
            return 0;
        };
        for (qsizetype row = 0; row < rows->Size(); ++row) {
            if (const int e = putBefore(row))
                return e;
            if (!dropped.empty() && dropped[std::size_t(row)])
                continue;
            if (const int e = line(rows->Line(row)))
                return e;
        }
        return putBefore(rows->Size());
    }
    qint64 Size() const
    {
        qint64 size = 0;
        ForEach([&](QByteArrayView piece) {
            size += piece.size();
            return 0;
        });
        return size;
    }
};

// The rows the board shows, then the added ones.
Output ShownThenAdded(const ScoreTable& shown, const QList<QByteArray>& added)
{
    Output out;
    out.rows = &shown;
    for (const QByteArray& line : added) {
        out.put.push_back(line);
        out.at.push_back(shown.Size());
    }
    return out;
}

// The rows the file holds now, less as many of each as the board removed,
// with the board's own rows (added, or shown and not read) sorted in by
// score: each before the first row with a lower one.
Output Merged(const ScoreTable& read, const ScoreTable& shown, const ScoreTable& current,
    const QList<QByteArray>& added)
{
    // Which rows of `read` the board no longer shows: `shown` holds the
    // others, at the same addresses, in the same order.
    Lines removed, own;
    qsizetype j = 0;
    for (qsizetype i = 0; i < read.Size(); ++i) {
        if (j < shown.Size() && shown.Line(j).data() == read.Line(i).data())
            ++j;
        else
            removed.push_back(read.Line(i));
    }
    for (; j < shown.Size(); ++j)
        own.push_back(shown.Line(j));
    for (const QByteArray& line : added)
        own.push_back(line);

    Output out;
    out.rows = &current;
    // Each removed row takes one equal row of the file away.
    std::sort(removed.begin(), removed.end(), BytesBefore);
    std::vector<std::uint32_t> taken(removed.size(), 0);
    if (!removed.empty()) {
        out.dropped.assign(std::size_t(current.Size()), false);
        for (qsizetype row = 0; row < current.Size(); ++row) {
            const auto [first, last] = std::equal_range(removed.begin(), removed.end(), current.Line(row), BytesBefore);
            if (first == last)
                continue;
            std::uint32_t& n = taken[std::size_t(first - removed.begin())];
            if (n < std::uint32_t(last - first)) {
                ++n;
                out.dropped[std::size_t(row)] = true;
            }
        }
    }
    // The file's rows are ordered highest first, so the place of each own
    // row moves down as their scores go down. A score that is no number
    // goes last.
    std::vector<std::int64_t> values;
    for (const QByteArrayView line : own)
        values.push_back(ValueOfLine(line));
    std::vector<std::size_t> order(own.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    qsizetype row = 0;
    for (const std::size_t k : order) {
        const std::int64_t v = values[k];
        while (row < current.Size() && (v == NoNumber || ValueOfLine(current.Line(row)) >= v))
            ++row;
        out.put.push_back(own[k]);
        out.at.push_back(row);
    }
    return out;
}

// Whether `bytes` are what the output would write.
bool Holds(const QByteArray& bytes, const Output& out, qint64 size)
{
    if (size != bytes.size())
        return false;
    qsizetype at = 0;
    return out.ForEach([&](QByteArrayView piece) {
        if (std::memcmp(bytes.constData() + at, piece.data(), size_t(piece.size())) != 0)
            return 1;
        at += piece.size();
        return 0;
    }) == 0;
}

} // namespace

QString SaveChanges(const ScoreTable& read, const ScoreTable& shown, const QString& path,
    const QList<QByteArray>& added, const LockWait& wait)
{
    // One save at a time among all copies of the game.
    platform::FileLock lock(path);
    if (QString error = TakeLock(lock, wait); !error.isEmpty())
        return error;
    // With the lock file held no other copy is saving: a new file beside the
    // table is what a save killed half-way left, a save that never was.
    if (lock.Held())
        platform::RemoveLeftovers(path);

    // The file again, compared with what the board read as it is read.
    ScoreTable current = read;
    if (QString error = LoadScores(current, path); !error.isEmpty())
        return error;
    const bool unchanged = current.Bytes().isNull() == read.Bytes().isNull()
        && (current.Bytes().constData() == read.Bytes().constData() || current.Bytes() == read.Bytes());
    const Output out = unchanged ? ShownThenAdded(shown, added) : Merged(read, shown, current, added);

    const qint64 size = out.Size();
    // Never a file the board would refuse to read.
    if (size > MaxFileBytes)
        return QStringLiteral(
            "The table would be larger than %1, the most the score board reads; \"%2\" is left as it is.")
            .arg(MaxFileText(), Shown(path));
    // Nothing to change in a file that holds the table already.
    if (!current.Bytes().isNull() && Holds(current.Bytes(), out, size))
        return {};
    const FileResult r = platform::ReplaceFile(path, [&](const platform::PutPiece& put) { return out.ForEach(put); });
    return r.Ok() ? QString() : WriteFailure(path, r);
}

} // namespace hs
