#pragma once
// One line of the high-score file "PelmarQuandle.dat": its format, its
// check code, and the texts it holds. The table of rows is in
// dialogs/HsTable.h, the save in dialogs/HsTableSave.h.
//
// The file is 8-bit text, one line per row in display order, each ending
// CR LF: the score padded on the left with "0" to 16 characters, the name,
// and a two-character check code of everything before it. Lines whose check
// code does not match are dropped when the file is read. Names typed in the
// game are written in UTF-8; a name that is not valid UTF-8 (an older copy
// of the game wrote the system's 8-bit code page) is shown as Windows-1252.
// A row is written back as it was read, byte for byte, whatever it holds.
//
// Reading never costs a row for what stands between the lines: CR, LF and
// NUL each end a line (CR LF is one ending), and a UTF-8 byte-order mark at
// the start of a line (of the file, or after any line ending) is not part of
// the line. So a byte-order mark an editor put in front, NUL bytes a crash
// left behind, and garbage or invalid UTF-8 on lines of their own cost no
// row: every line that passes its check is kept, whatever surrounds it. A
// line with anything added to it fails its check, as any changed line does.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <limits>

// Two characters from the check table, worked out from the bytes of `text`.
QByteArray CheckCode(QByteArrayView text);

// n as an English ordinal: 1st, 2nd, 3rd, 4th, 11th, 12th, 21st, ...
QString OrdinalText(std::int32_t n);

// What the player sees as characters (a letter with its accents, an emoji
// with its modifiers or joined ones, a flag: a grapheme each): how many a
// text holds, and where the first `count` of them end in it (its size when
// it holds fewer).
qsizetype CharacterCount(const QString& text);
qsizetype CharacterEnd(const QString& text, qsizetype count);

// A name as the board can show it: every control character (C0, DEL, C1;
// line breaks, tabs and NUL among them) and the line and paragraph
// separators removed.
QString CleanName(const QString& name);

namespace hs {

// The line that stores a score and a typed name (CleanName, in UTF-8),
// without its line ending.
QByteArray ScoreLine(const QString& score, const QString& name);

// Calls `take` with each line of `text`: CR, LF, CR LF or NUL end a line, a
// last line without an ending is still a line, and byte-order marks at the
// start of a line are not part of it. The lines are views into `text`.
template <typename Take> void ForEachLine(QByteArrayView text, Take take)
{
    constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        QByteArrayView line(p, stop - p);
        while (!line.isEmpty() && line.front() == ByteOrderMark.front() && line.startsWith(ByteOrderMark))
            line = line.sliced(ByteOrderMark.size());
        take(line);
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

// Whether a line (without its ending) passes its check: it holds at least
// three bytes, and its last two are the check code of the rest.
bool LinePasses(QByteArrayView line);

// The score of a line that passes its check, as a number; NoNumber for a
// score text that is no number (only a hand-made line holds one).
inline constexpr std::int64_t NoNumber = std::numeric_limits<std::int64_t>::min();
std::int64_t ScoreValue(QByteArrayView line);

// The texts of a line that passes its check: the score without its leading
// zeros, and the name's bytes.
QByteArrayView ScoreText(QByteArrayView line);
QByteArrayView NameBytes(QByteArrayView line);

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(QByteArrayView text);
// A text of the file, in UTF-8 (`utf8`: IsUtf8 of the whole text it is part
// of) or else in the 8-bit code page older copies of the game wrote in
// (Windows-1252).
QString Decode(QByteArrayView text, bool utf8);

// A byte that, put in front of `line`, makes it and every beginning of it
// fail the check: a line written after it counts only once that byte is
// made a line ending, and a write cut off half-way leaves no row.
char GuardFor(QByteArrayView line);
// What the last byte of a line is overwritten with to make it fail its
// check for good: a byte no check code holds, and no line ending.
inline constexpr char Spoiled = '-';

} // namespace hs
