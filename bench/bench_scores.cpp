// The score board on large files: how long the window is held up opening the
// board (made and shown: the file read, then compared when it shows, the
// rows it draws asked for), entering a score (saved, read back), closing an
// unchanged board (the file compared under the lock, nothing written) and
// closing a board whose file must be written anew, and the process's peak
// resident memory so far. Files of rows as the game writes them (a score and
// a name of about ten letters): as many as 256 KB hold (some 8,700 games)
// and a million games (some 30 MB); of the shortest lines that pass their
// check, the most rows a size can hold; of one long hand-made name; no file
// (an empty board); and a file larger than the board reads, which it
// refuses. Times are wall-clock (what the player waits), with the CPU time
// beside it. Run one case a process for a clean memory figure
// (SCORES_ONLY=1 bench/measure.sh does): the figure is the peak of the
// whole process up to the end of each benchmark.
#include "dialogs/Hs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QTemporaryDir* Folder = nullptr;

enum Kind {
    GameRows = 0,     // rows as the game writes them, filling the size
    ShortestRows = 1, // lines of three bytes, filling the size
    OneLongName = 2,  // one row whose name fills the size
    MillionGames = 3, // 1,000,000 rows as the game writes them (the size is what they take)
    NoFile = 4,       // an empty board
    TooLarge = 5,     // a file of the size (a hole after one row), larger than the board reads
};

// A file of valid rows of a kind, made once per size and kind, written a
// megabyte at a time so that making it adds little to the peak memory.
QString FileOf(qint64 kb, Kind kind)
{
    QString path = Folder->filePath(QStringLiteral("%1-%2.dat").arg(kb).arg(int(kind)));
    if (kind == NoFile || QFile::exists(path))
        return path;
    const qint64 bytes = kb << 10;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const auto put = [&](const QByteArray& text) {
        if (f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
    };
    if (kind == OneLongName || kind == TooLarge) {
        const QByteArray body = "0000000000000042" + QByteArray(kind == TooLarge ? 4 : bytes - 20, 'n');
        put(body + CheckCode(body) + "\r\n");
        if (kind == TooLarge && !f.resize(bytes))
            qFatal("cannot make %s", qPrintable(path));
        return path;
    }
    QByteArray text;
    qint64 written = 0;
    for (int i = 0;; ++i) {
        QByteArray line;
        if (kind == ShortestRows) {
            // Three bytes, a score text of one letter and its check code.
            const QByteArray body(1, char('a' + i % 26));
            line = body + CheckCode(body) + "\n";
        } else {
            line = hs::ScoreLine(QString::number((i * 7919) % 4000), QStringLiteral("Player %1").arg(i % 1000))
                + "\r\n";
        }
        if (kind == MillionGames ? i == 1000000 : written + text.size() + line.size() > bytes)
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

double ResidentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
    hs::ScoreTable table;
    hs::LoadScores(table, path);
    state.counters["rows"] = double(table.Size());
    state.counters["peak_rss_MB"] = PeakMegabytes();
}

// A copy of the case's file to change.
QString Copy(const QString& source, const QString& name)
{
    QString path = Folder->filePath(name);
    QFile::remove(path);
    if (QFile::exists(source))
        QFile::copy(source, path);
    return path;
}

// Opened ten times in a row: the memory the process holds after the first
// and after the last, each board closed.
void BM_OpenBoard(benchmark::State& state)
{
    const QString path = FileOf(state.range(0), Kind(state.range(1)));
    BoxAnswerer answer;
    double first = 0;
    for (auto _ : state) {
        {
            Tscores board(nullptr, path);
            board.show();
            QApplication::processEvents(); // the first paint
            benchmark::DoNotOptimize(board.Results->model()->rowCount());
            state.PauseTiming();
            board.hide();
        }
        QApplication::processEvents();
        if (first == 0)
            first = ResidentMegabytes();
        state.ResumeTiming();
    }
    state.counters["rss_1st_MB"] = first;
    state.counters["rss_last_MB"] = ResidentMegabytes();
    Report(state, path);
}

void BM_AddScore(benchmark::State& state)
{
    const QString source = FileOf(state.range(0), Kind(state.range(1)));
    BoxAnswerer answer;
    QString path;
    for (auto _ : state) {
        state.PauseTiming();
        path = Copy(source, QStringLiteral("add.dat"));
        auto board = std::make_unique<Tscores>(nullptr, path);
        state.ResumeTiming();
        board->AddScore(QStringLiteral("Newcomer"), 1234);
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}

// An unchanged board closed: the file compared under the lock, nothing
// written.
void BM_CloseBoard(benchmark::State& state)
{
    const QString source = FileOf(state.range(0), Kind(state.range(1)));
    BoxAnswerer answer;
    QString path;
    for (auto _ : state) {
        state.PauseTiming();
        path = Copy(source, QStringLiteral("close.dat"));
        auto board = std::make_unique<Tscores>(nullptr, path);
        state.ResumeTiming();
        board->Button1Click();
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}

// An unchanged board closed whose file has LF endings: every row is
// written anew (with CR LF), in a new file that replaces the old one.
void BM_WriteTable(benchmark::State& state)
{
    const QString source = FileOf(state.range(0), Kind(state.range(1)));
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    QByteArray lf = in.readAll();
    lf.replace("\r\n", "\n");
    const QString path = Folder->filePath(QStringLiteral("write.dat"));
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile out(path);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(lf);
        }
        hs::ScoreTable table;
        hs::LoadScores(table, path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(hs::SaveChanges(table, table, path));
    }
    lf = QByteArray();
    Report(state, path);
}

// Reading the file alone, without the window.
void BM_ReadTable(benchmark::State& state)
{
    const QString path = FileOf(state.range(0), Kind(state.range(1)));
    for (auto _ : state) {
        hs::ScoreTable table;
        benchmark::DoNotOptimize(hs::LoadScores(table, path));
    }
    Report(state, path);
}

// The cases: {size in KB, kind}, smallest first.
void Cases(benchmark::internal::Benchmark* b)
{
    b->Args({0, NoFile});
    b->Args({256, GameRows})->Args({256, ShortestRows})->Args({256, OneLongName});
    b->Args({0, MillionGames})->Args({4096, ShortestRows})->Args({16384, OneLongName});
    b->Args({300 << 10, TooLarge});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

// The board's own write, on the files it writes anew.
void WriteCases(benchmark::internal::Benchmark* b)
{
    b->Args({256, GameRows})->Args({0, MillionGames});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

} // namespace

BENCHMARK(BM_ReadTable)->Apply(Cases);
BENCHMARK(BM_OpenBoard)->Apply(Cases)->Iterations(10);
BENCHMARK(BM_AddScore)->Apply(Cases);
BENCHMARK(BM_CloseBoard)->Apply(Cases);
BENCHMARK(BM_WriteTable)->Apply(WriteCases);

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
