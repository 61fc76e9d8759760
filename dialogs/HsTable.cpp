// The high-score table and its file: the check code, the format, reading,
// the merge of a board's changes, and the save under the lock. The window
// that shows the table is in Hs.cpp.
#include "dialogs/Hs.h"

#include "platform/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// --- check code -------------------------------------------------------------------

namespace {

// The check characters, in our own order.
constexpr char CheckTable[17] = "Q7K2M9X4B6R1T8W3";
// Weights of odd and even positions. Both are even, so every step multiplies
// the accumulator by an odd number and it can never collapse to zero.
constexpr std::uint8_t OddWeight = 2;
constexpr std::uint8_t EvenWeight = 6;

constexpr int ScoreWidth = 16;

} // namespace

namespace {

// The check byte of a text: its two check characters are the byte's low
// and high four bits, looked up in CheckTable.
std::uint8_t CheckByte(QByteArrayView text)
{
    // Eight bits of accumulator; the arithmetic wraps.
    std::uint8_t acc = std::uint8_t(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t code = std::uint8_t(text[i]);
        const std::uint8_t weight = (i % 2 == 0) ? OddWeight : EvenWeight; // position i + 1
        acc = std::uint8_t(acc + unsigned(code) * unsigned(acc) * unsigned(weight));
    }
    return acc;
}

} // namespace

QByteArray CheckCode(const QByteArray& text)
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

// --- the file ----------------------------------------------------------------------

namespace hs {

QByteArray ScoreLine(const TScoreRow& row)
{
    QByteArray line = row.Score.toUtf8();
    if (line.size() < ScoreWidth)
        line.prepend(QByteArray(ScoreWidth - line.size(), '0'));
    line += CleanName(row.Name).toUtf8();
    line += CheckCode(line);
    return line;
}

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Calls `take` with each line of `text`, as SplitLines tells them, without
// copying them.
template <typename Take> void ForEachLine(QByteArrayView text, Take take)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        QByteArrayView line(p, stop - p);
        while (line.startsWith(ByteOrderMark))
            line = line.sliced(3);
        take(line);
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

} // namespace

QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    ForEachLine(text, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

namespace {

// The score of a row as a number, for the order of the table. A score text
// that is no number (only a hand-made line could hold one) ranks below all.
std::optional<qint64> ScoreValue(const TScoreRow& row)
{
    bool ok = false;
    const qint64 v = row.Score.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

TScoreRows ParseTable(const QByteArray& text)
{
    TScoreRows kept;
    // Where each kept row goes: by score, highest first; equal scores in
    // file order, and so are score texts that are no number, after all the
    // numbers. (Sorted as small keys: moving whole rows costs more.)
    struct Place {
        bool number;
        qint64 value;
        qsizetype line;
        bool operator<(const Place& o) const
        {
            if (number != o.number)
                return number;
            if (number && value != o.value)
                return value > o.value;
            return line < o.line;
        }
    };
    std::vector<Place> order;
    ForEachLine(text, [&](QByteArrayView line) {
        if (line.size() < 3)
            return; // empty or too short to hold a check code and anything before it
        const QByteArrayView body = line.first(line.size() - 2);
        const std::uint8_t check = CheckByte(body);
        if (line[line.size() - 2] != CheckTable[check & 0x0F] || line[line.size() - 1] != CheckTable[check >> 4])
            return; // changed outside the game or damaged
        const QByteArrayView field = body.first(std::min<qsizetype>(body.size(), ScoreWidth));
        QByteArrayView score = field;
        while (score.size() > 1 && score[0] == '0')
            score = score.sliced(1);
        kept.append({QString::fromUtf8(score), CleanName(QString::fromUtf8(body.sliced(field.size()))), QString()});
        const std::optional<qint64> value = ScoreValue(kept.back());
        order.push_back({value.has_value(), value.value_or(0), kept.size() - 1});
    });
    std::sort(order.begin(), order.end());

    TScoreRows rows;
    rows.reserve(kept.size());
    for (const Place& p : order) {
        rows.append(std::move(kept[p.line]));
        rows.back().Rank = OrdinalText(std::int32_t(rows.size()));
    }
    return rows;
}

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
QString MaxFileText() { return QStringLiteral("%1 KB").arg(MaxFileBytes / 1024); }

// Writes a table's bytes; returns an empty text or why it failed.
QString WriteTable(const QByteArray& bytes, const QString& path)
{
    // Never a file the board would refuse to read.
    if (bytes.size() > MaxFileBytes)
        return QStringLiteral(
            "The table would be larger than %1, the most the score board reads; \"%2\" is left as it is.")
            .arg(MaxFileText(), Shown(path));
    const FileResult r = platform::ReplaceFile(path, bytes);
    return r.Ok() ? QString() : WriteFailure(path, r);
}

} // namespace

QString LoadScores(TScoreRows& rows, const QString& path, QByteArray* bytes)
{
    rows.clear();
    if (bytes)
        *bytes = QByteArray();

    // Only a regular file counts (platform::ReadRegularFile): nothing there,
    // a directory, a FIFO or a device means an empty table.
    QByteArray text;
    if (const FileResult r = platform::ReadRegularFile(path, text, MaxFileBytes); !r.Ok()) {
        if (r.fault == Fault::TooLarge)
            return QStringLiteral(
                "Cannot read file \"%1\": it is larger than %2, the most the score board reads. It is left as it is.")
                .arg(Shown(path), MaxFileText());
        const QString what = r.fault == Fault::Open ? QStringLiteral("Cannot open file \"%1\". %2")
                                                    : QStringLiteral("Cannot read file \"%1\". %2");
        return what.arg(Shown(path), platform::ErrorText(r.error));
    }
    if (text.isNull())
        return {};
    if (bytes)
        *bytes = text;

    rows = ParseTable(text);
    return {};
}

QByteArray TableBytes(const TScoreRows& rows)
{
    QByteArray text;
    for (const TScoreRow& row : rows)
        text += ScoreLine(row) + "\r\n";
    return text;
}

QString SaveScores(const TScoreRows& rows, const QString& path) { return WriteTable(TableBytes(rows), path); }

namespace {

using RowKey = std::pair<QString, QString>; // score text, name
RowKey KeyOf(const TScoreRow& row) { return {row.Score, row.Name}; }

} // namespace

TScoreRows MergeRows(const TScoreRows& read, const TScoreRows& shown, const TScoreRows& current)
{
    // For each row, how many the result holds: as many as the file holds
    // now, plus what the board added, less what it removed.
    std::map<RowKey, qsizetype> want;
    for (const TScoreRow& r : current)
        ++want[KeyOf(r)];
    for (const TScoreRow& r : shown)
        ++want[KeyOf(r)];
    for (const TScoreRow& r : read)
        --want[KeyOf(r)];

    // The board's rows first, in its order...
    TScoreRows result;
    result.reserve(current.size() + shown.size());
    for (const TScoreRow& r : shown) {
        qsizetype& n = want[KeyOf(r)];
        if (n > 0) {
            result.append(r);
            --n;
        }
    }
    // ...then the rows that only the file holds, each before the first row
    // with a lower score.
    for (const TScoreRow& r : current) {
        qsizetype& n = want[KeyOf(r)];
        if (n <= 0)
            continue;
        --n;
        const std::optional<qint64> v = ScoreValue(r);
        const auto lower = std::find_if(result.begin(), result.end(), [&](const TScoreRow& other) {
            const std::optional<qint64> o = ScoreValue(other);
            return v && (!o || *o < *v);
        });
        result.insert(lower, r);
    }
    return result;
}

namespace {

// Takes the lock for a save, waiting for another copy as `wait` says.
// Returns an empty text once the lock is held, or once it is clear that the
// folder takes no lock file (the save then goes on without it, and fails or
// not by itself), else why the save cannot go on.
QString TakeLock(platform::FileLock& lock, const QString& path, const LockWait& wait)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return wait.now ? wait.now() : std::uint32_t(clock.elapsed()); };
    std::uint32_t start = now();
    for (;;) {
        const FileResult r = lock.TryTake(StaleLockMs);
        switch (r.fault) {
        case Fault::None:
        case Fault::NoNewFile: return {};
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
            const QString why = QStringLiteral("Another copy of the game is still saving \"%1\".").arg(Shown(path));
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

} // namespace

QString SaveChanges(const TScoreRows& read, const TScoreRows& shown, const QString& path, TScoreRows* written,
    const LockWait& wait)
{
    // One save at a time among all copies of the game.
    platform::FileLock lock(path);
    if (QString error = TakeLock(lock, path, wait); !error.isEmpty())
        return error;
    // With the lock held no other copy is saving: a new file beside the
    // table is what a save killed half-way left, a save that never was.
    if (lock.Held())
        platform::RemoveLeftovers(path);

    TScoreRows current;
    QByteArray bytes;
    if (QString error = LoadScores(current, path, &bytes); !error.isEmpty())
        return error;
    const TScoreRows merged = MergeRows(read, shown, current);
    if (written)
        *written = merged;
    // Nothing to change in a file that holds the table already.
    const QByteArray table = TableBytes(merged);
    if (!bytes.isNull() && bytes == table)
        return {};
    if (QString error = WriteTable(table, path); !error.isEmpty()) {
        if (written)
            *written = current;
        return error;
    }
    return {};
}

AddResult AddScore(TScoreRows& rows, const QString& path, const QString& name, std::int32_t score, const LockWait& wait)
{
    TScoreRows shown = rows;
    shown.append({QString::number(score), CleanName(name), QString()});
    AddResult result;
    result.saveError = SaveChanges(rows, shown, path, nullptr, wait);
    result.readError = LoadScores(rows, path);
    return result;
}

} // namespace hs
