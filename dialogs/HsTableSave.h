#pragma once
// Saving a score board's changes to the high-score file: under the lock,
// merged with what another copy of the game saved meanwhile, as a new file
// that replaces the old one or, where that cannot be, as an edit in place
// that no kill can turn into a lost or a returning row.
#include "dialogs/HsTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace hs {

// How a save waits while another copy of the game holds the lock. Left
// empty, a save reads the system's clock and sleeps between tries.
struct LockWait {
    std::function<std::uint32_t()> now;               // milliseconds, wrapping at 2^32
    std::function<void(int ms)> pause;                // lets about that much time pass
    std::function<bool(const QString& why)> tryAgain; // asked when a wait runs out
};

// How long a save waits for another copy before it asks whether to try again
// (or gives up), and how long it pauses between tries.
constexpr int LockWaitMs = 10000;
constexpr int LockPauseMs = 40;
// After how long a lock whose owner cannot be checked counts as left behind,
// on the clock of the save that waits for it.
constexpr int StaleLockMs = 5000;
// Saves a board's changes: `read` is the table as the board read it,
// `shown` the rows it shows (those of `read` less the ones it removed: a
// reset removes them all), and `added` lines to add (ScoreLine). Under the
// lock (platform::FileLock: a lock left behind is taken over, or shared
// where it cannot be removed; something that is no lock at its name is
// reported and left alone) it removes what saves killed half-way left
// beside the file and reads the file again. When it still holds what the
// board read, the file gets the shown rows and then the added ones; else
// (another copy saved meanwhile) it keeps the rows it holds now, less as
// many of each row as the board removed, with the added ones sorted in by
// score, after the rows of equal score. Rows go to the file as their lines
// were read. A file that holds the result already is left alone.
//
// Where the file is written in place (platform::ReplaceFile says when), no
// byte of a row it keeps is written: each row removed has its line made to
// fail its check (a removal of every row cuts the file to nothing), and
// added rows are appended, each behind a guard (GuardFor) that is made a
// line ending once they are on disk. So a save killed at any moment leaves
// every row that it keeps, and no row that it or an earlier save removed;
// the file keeps its order then (the board orders the rows it reads).
//
// While another copy holds the lock it tries again every LockPauseMs for
// LockWaitMs, then asks `wait.tryAgain` (without one it gives up). Returns
// an empty text, or why nothing was written.
QString SaveChanges(const ScoreTable& read, const ScoreTable& shown, const QString& path,
    const QList<QByteArray>& added = {}, const LockWait& wait = {});

} // namespace hs
