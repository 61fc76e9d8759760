// The high-score table: its rows, in the board's order, read from the
// file's bytes. A line's format is in HsTableLine.cpp, the save in
// HsTableSave.cpp.
#include "dialogs/HsTable.h"

#include "platform/disk/files.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace hs {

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
        if (!LinePasses(line))
            return; // empty, too short, changed outside the game or damaged
        m_rows.append({std::uint32_t(line.data() - bytes.constData()), std::uint32_t(line.size())});
        values.push_back(ScoreValue(line));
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
    const QByteArrayView score = ScoreText(Line(row));
    return Decode(score, IsUtf8(score));
}

QString ScoreTable::Name(qsizetype row, qsizetype most) const
{
    const QByteArrayView name = NameBytes(Line(row));
    const bool utf8 = IsUtf8(name);
    if (most < 0)
        return CleanName(Decode(name, utf8));
    // A piece at a time, each ending on a whole character, until the name
    // ends or is longer than `most` characters (or than `most` times
    // MostUnits UTF-16 units: a hand-made line may join any number).
    constexpr qsizetype MostUnits = 32;
    QString out;
    qsizetype at = 0;
    while (at < name.size() && out.size() <= most * MostUnits && CharacterCount(out) <= most) {
        qsizetype end = std::min(name.size(), at + 1024);
        while (utf8 && end < name.size() && (std::uint8_t(name[end]) & 0xC0) == 0x80)
            ++end;
        out += CleanName(Decode(name.sliced(at, end - at), utf8));
        at = end;
    }
    const qsizetype end = std::min(CharacterEnd(out, most), most * MostUnits);
    if (end == out.size() && at >= name.size())
        return out;
    out.truncate(end);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out + QChar(0x2026);
}

void ScoreTable::RemoveRows(qsizetype first, qsizetype count)
{
    m_rows.remove(first, count);
    m_whole = m_whole && count == 0;
}

QString ShownPath(const QString& path)
{
    return QDir::toNativeSeparators(platform::FolderOf(path).path + QLatin1Char('/') + QFileInfo(path).fileName());
}

QString MaxFileText() { return QStringLiteral("%1 MB").arg(MaxFileBytes >> 20); }

QString LoadScores(ScoreTable& table, const QString& path)
{
    platform::ReturnLargeBlocks(); // a long table's memory goes back when it is let go of
    // Only a regular file counts (platform::ReadRegularFile): nothing there,
    // a directory, a FIFO or a device means an empty table.
    QByteArray text;
    using Fault = platform::FileResult::Fault;
    const platform::FileResult r = platform::ReadRegularFile(path, text, MaxFileBytes, table.Bytes());
    if (!r.Ok()) {
        table = ScoreTable();
        if (r.fault == Fault::TooLarge)
            return QStringLiteral(
                "Cannot read file \"%1\": it is larger than %2, the most the score board reads. It is left as it is.")
                .arg(ShownPath(path), MaxFileText());
        const QString what = r.fault == Fault::Open ? QStringLiteral("Cannot open file \"%1\". %2")
                                                    : QStringLiteral("Cannot read file \"%1\". %2");
        return what.arg(ShownPath(path), platform::ErrorText(r.error));
    }
    // The same content as before: the same table, unless rows were dropped
    // from it since.
    if (text.isNull() || text.constData() != table.Bytes().constData() || !table.IsWhole())
        table = ScoreTable(text);
    return {};
}

} // namespace hs
