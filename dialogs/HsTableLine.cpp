// One line of the high-score file: the check code, the score and the name
// it holds, the ordinals, the guard that keeps a line being written from
// counting.
#include "dialogs/HsTableLine.h"

#include <QTextBoundaryFinder>
#include <algorithm>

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

qsizetype CharacterCount(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++n;
    return n;
}

qsizetype CharacterEnd(const QString& text, qsizetype count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return end;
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

namespace hs {

namespace {

// controls of the same number, as Windows reads them.
// clang-format off
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

// The score field of a line's body: its first 16 bytes (fewer in a short
// body), without leading zeros but the last.
QByteArrayView ScoreField(QByteArrayView body)
{
    QByteArrayView score = body.first(std::min<qsizetype>(body.size(), ScoreWidth));
    while (score.size() > 1 && score[0] == '0')
        score = score.sliced(1);
    return score;
}

} // namespace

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

QByteArray ScoreLine(const QString& score, const QString& name)
{
    QByteArray line = score.toUtf8();
    if (line.size() < ScoreWidth)
        line.prepend(QByteArray(ScoreWidth - line.size(), '0'));
    line += CleanName(name).toUtf8();
    line += CheckCode(line);
    return line;
}

bool LinePasses(QByteArrayView line)
{
    if (line.size() < 3)
        return false; // empty or too short to hold a check code and anything before it
    const std::uint8_t check = CheckByte(line.first(line.size() - 2));
    return line[line.size() - 2] == CheckTable[check & 0x0F] && line[line.size() - 1] == CheckTable[check >> 4];
}

QByteArrayView ScoreText(QByteArrayView line) { return ScoreField(line.chopped(2)); }

QByteArrayView NameBytes(QByteArrayView line)
{
    const QByteArrayView body = line.chopped(2);
    return body.sliced(std::min<qsizetype>(body.size(), ScoreWidth));
}

std::int64_t ScoreValue(QByteArrayView line)
{
    const QByteArrayView score = ScoreText(line);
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

char GuardFor(QByteArrayView line)
{
    // Each beginning of the guarded line passes its check only by chance
    // (1 in 256): some byte leaves every one of them failing.
    QByteArray guarded(1, '\0');
    guarded += line;
    for (int b = 0x21; b < 0x7F; ++b) {
        guarded[0] = char(b);
        bool anyPasses = false;
        for (qsizetype n = 3; n <= guarded.size() && !anyPasses; ++n)
            anyPasses = LinePasses(QByteArrayView(guarded).first(n));
        if (!anyPasses)
            return char(b);
    }
    return '\x7F'; // only a line made by hand to defeat every guard gets here
}

} // namespace hs
