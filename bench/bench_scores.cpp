// The score board on large files: how long the window is held up opening the
// board (made and shown: the file read twice, the rows shown), entering a
// score (saved, read back) and closing the board (the file read again under
// the lock, merged, and left alone when it holds the table already), and the
// process's peak resident memory so far. Files of rows as the game writes
// them (a score and a name of about ten letters), and of the shortest lines
// that pass their check, the most rows a size can hold: as large as the
// board reads, and of 1 MB and 50 MB, which it refuses.
// Times are wall-clock (what the player waits), with the CPU time beside it.
// Run the sizes in order, smallest first: the memory figure is the peak of
// the whole process up to the end of each benchmark.
#include "dialogs/Hs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

QTemporaryDir* Folder = nullptr;

enum Kind { GameRows = 0, ShortestRows = 1, OneLongName = 2 };

// A file of valid rows, as many as fit into `bytes` bytes; made once per
// size and kind, written a megabyte at a time so that making it adds little
// to the peak memory.
QString FileOf(qint64 bytes, Kind kind)
{
    const QString path = Folder->filePath(QStringLiteral("%1-%2.dat").arg(bytes).arg(int(kind)));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const auto put = [&](const QByteArray& text) {
        if (f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
    };
    if (kind == OneLongName) {
        const QByteArray body = "0000000000000042" + QByteArray(bytes - 20, 'n');
        put(body + CheckCode(body) + "\r\n");
        return path;
    }
    QByteArray text;
    qint64 written = 0;
    for (int i = 0;; ++i) {
        QByteArray line;
        if (kind == GameRows) {
            line = hs::ScoreLine({QString::number((i * 7919) % 4000), QStringLiteral("Player %1").arg(i % 1000), {}})
                + "\r\n";
        } else {
            // Three bytes, a score text of one letter and its check code.
            const QByteArray body(1, char('a' + i % 26));
            line = body + CheckCode(body) + "\n";
        }
        if (written + text.size() + line.size() > bytes)
            break;
        text += line;
        if (text.size() >= (1 << 20)) {
            put(text);
            written += text.size();
            text.clear();
        }
    }
    put(text);
    return path;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

// Answers any message box at once (a refused file says so in one).
struct BoxAnswerer {
    QTimer timer;
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
        timer.start(0);
    }
};

void Report(benchmark::State& state, const QString& path)
{
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["peak_rss_MB"] = PeakMegabytes();
}

void BM_OpenBoard(benchmark::State& state)
{
    const QString path = FileOf(state.range(0) << 10, Kind(state.range(1)));
    BoxAnswerer answer;
    for (auto _ : state) {
        Tscores board(nullptr, path);
        board.show();
        QApplication::processEvents(); // the first paint
        benchmark::DoNotOptimize(board.Rows().size());
        state.PauseTiming();
        board.hide();
        state.ResumeTiming();
    }
    Report(state, path);
}

void BM_AddScore(benchmark::State& state)
{
    const QString source = FileOf(state.range(0) << 10, Kind(state.range(1)));
    const QString path = Folder->filePath(QStringLiteral("add.dat"));
    BoxAnswerer answer;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(source, path);
        auto board = std::make_unique<Tscores>(nullptr, path);
        state.ResumeTiming();
        board->AddScore(QStringLiteral("Newcomer"), 1234);
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}

void BM_CloseBoard(benchmark::State& state)
{
    const QString source = FileOf(state.range(0) << 10, Kind(state.range(1)));
    const QString path = Folder->filePath(QStringLiteral("close.dat"));
    BoxAnswerer answer;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(source, path);
        auto board = std::make_unique<Tscores>(nullptr, path);
        state.ResumeTiming();
        board->Button1Click();
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}

// Reading the file alone, without the window.
void BM_ReadTable(benchmark::State& state)
{
    const QString path = FileOf(state.range(0) << 10, Kind(state.range(1)));
    for (auto _ : state) {
        TScoreRows rows;
        benchmark::DoNotOptimize(hs::LoadScores(rows, path));
    }
    Report(state, path);
}

// Writing a whole table of that size anew (the rows as read; the table of
// the shortest rows takes five times the room as the game writes it, more
// than the board reads, and is refused). One long name: a single row that
// fills the file.
void BM_WriteTable(benchmark::State& state)
{
    const QString source = FileOf(state.range(0) << 10, Kind(state.range(1)));
    const QString path = Folder->filePath(QStringLiteral("write.dat"));
    QFile::copy(source, path);
    TScoreRows rows;
    QFile f(source);
    f.open(QIODevice::ReadOnly);
    rows = hs::ParseTable(f.readAll());
    for (auto _ : state)
        benchmark::DoNotOptimize(hs::SaveScores(rows, path));
    Report(state, path);
}

// Sizes in KB, smallest first, and the kinds of rows: the largest file the
// board reads (hs::MaxFileBytes) of game rows and of the shortest rows, and
// files of 1 MB and 50 MB, which it refuses.
void Sizes(benchmark::internal::Benchmark* b)
{
    constexpr long limit = long(MaxFileBytes >> 10);
    b->Args({limit, GameRows})->Args({limit, ShortestRows})->Args({limit, OneLongName});
    b->Args({1024, GameRows})->Args({51200, GameRows});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

// Only the files the board reads.
void ReadSizes(benchmark::internal::Benchmark* b)
{
    constexpr long limit = long(MaxFileBytes >> 10);
    b->Args({limit, GameRows})->Args({limit, ShortestRows})->Args({limit, OneLongName});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

} // namespace

BENCHMARK(BM_ReadTable)->Apply(Sizes);
BENCHMARK(BM_OpenBoard)->Apply(Sizes);
BENCHMARK(BM_AddScore)->Apply(Sizes);
BENCHMARK(BM_CloseBoard)->Apply(Sizes);
BENCHMARK(BM_WriteTable)->Apply(ReadSizes);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Folder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Folder = nullptr;
    return 0;
}
