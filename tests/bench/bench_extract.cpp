// Extract All over every movie of both sets (parsed once, outside the timing): the tree of each
// movie is written kind by kind into a scratch folder. Reports MB of output per second
// and the share of the time each kind takes; the floor writes files of the same sizes
// with plain write(2).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "BenchSets.h"
#include "CorpusWalk.h"
#include "ExportTreeFixture.h"
#include "ExtractWorker.h"
#include "FilePaths.h"

namespace {

using namespace ResourceTreeItem;
using Clock = std::chrono::steady_clock;

// Times how long the parsed movies take to write to disk, split by kind of item, beside a floor of
// raw writes. LoadCorpus parses a set's movies once per process, builds each tree and sorts its
// nodes into per-kind lists through KindOf; both benchmarks share that result. BM_ExtractAll runs
// one emitter per movie and kind and sums the time of each kind. BM_PlainWritesFloor runs the same
// emitters once, untimed, to learn the file sizes it must reproduce. kCount has to stay last,
// since it sizes the per-kind arrays and ends the loops over them.
enum class Kind { kScript, kPicture, kText, kSound, kVideo, kOther, kCount };
// Indexed by Kind, so the order must follow the enumerators; kCount needs no name because the
// loops stop before it.
const char* const kKindNames[] = {"script", "picture", "text", "sound", "video", "other"};

// byKind points at nodes owned by tree, so its lists are valid only while tree lives. Moving the
// struct keeps them valid, as the unique_ptr hands over the same nodes. The movie is a raw pointer
// that Corpus deletes.
struct ParsedMovie {
    SWFMovieData::CMovie* movie = nullptr;
    std::unique_ptr<CFolderItem> tree;
    std::vector<CTreeItem*> byKind[static_cast<int>(Kind::kCount)];
};

// Scripts are told by their node class, characters by the type of the symbol their index leads to.
// An index without a symbol counts as kPlain and so ends up as kOther, like a node that is
// neither.
Kind KindOf(CTreeItem& item, const SWFMovieData::CMovie& movie)
{
    if (dynamic_cast<CScriptItem*>(&item) != nullptr)
        return Kind::kScript;
    const auto* character = dynamic_cast<CCharacterItem*>(&item);
    if (character == nullptr)
        return Kind::kOther;
    const SWFMovieData::CSymbol* symbol = SymbolAtIndex(movie.property, character->GetCharacterIndex());
    switch (symbol != nullptr ? static_cast<SymbolKind>(symbol->GetType()) : SymbolKind::kPlain) {
    case SymbolKind::kPicture: return Kind::kPicture;
    case SymbolKind::kTextField: return Kind::kText;
    case SymbolKind::kSound: return Kind::kSound;
    case SymbolKind::kVideo: return Kind::kVideo;
    default: return Kind::kOther;
    }
}

struct Corpus {
    std::vector<ParsedMovie> movies;
    ~Corpus()
    {
        for (ParsedMovie& parsed : movies) {
            // The tree goes before the movie, so that no node outlives the data it was built from.
            parsed.tree.reset();
            DeleteMovie(parsed.movie);
        }
    }
};

Corpus& LoadCorpus(benchsets::Set set)
{
    static Corpus corpora[2];
    static bool loaded[2] = {};
    const int which = set == benchsets::Set::Corpus ? 0 : 1;
    Corpus& corpus = corpora[which];
    if (!loaded[which]) {
        // Set before the walk, so a set that yields no movies isn't searched again by the next
        // benchmark.
        loaded[which] = true;
        SetProgramDir(RW_OUTPUT_DIR);
        for (const std::string& path : benchsets::MoviesOf(set)) {
            ParsedMovie parsed;
            CWorkContext context;
            // KindOf looks symbols up through movie->property, so a movie without one is dropped
            // here even if it parsed.
            if (ParseSWF(&parsed.movie, path.c_str(), &context, 1) != 1 || parsed.movie->property == nullptr) {
                DeleteMovie(parsed.movie);
                continue;
            }
            parsed.tree = apptest::BuildTree(*parsed.movie, GetFileNamePart(path));
            std::vector<CTreeItem*> items;
            apptest::CollectInTreeOrder(*parsed.tree, items);
            for (CTreeItem* item : items) {
                // Each node lands in exactly one list, so running the emitter over all kinds
                // covers the tree once.
                parsed.byKind[static_cast<int>(KindOf(*item, *parsed.movie))].push_back(item);
                // Script texts are built once per node; build them here so the timing
                // measures writing, not decompiling.
                if (auto* script = dynamic_cast<CScriptItem*>(item))
                    script->GetScript();
            }
            corpus.movies.push_back(std::move(parsed));
        }
    }
    return corpus;
}

std::string ScratchFolder()
{
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
    // folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "rwbench-extract-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Adds up the regular files below the folder and, if sizes is given, appends one entry per file in
// whatever order the walk meets them. A folder that can't be opened gives an empty walk and a
// total of 0.
uint64_t FolderBytes(const std::string& folder, std::vector<uint64_t>* sizes)
{
    uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
            if (sizes != nullptr)
                sizes->push_back(entry.file_size());
        }
    }
    return total;
}

void BM_ExtractAll(benchmark::State& state, benchsets::Set set)
{
    Corpus& corpus = LoadCorpus(set);
    if (benchsets::SkipWhenEmpty(state, set, corpus.movies.empty()))
        return;
    const std::string scratch = ScratchFolder();
    double seconds[static_cast<int>(Kind::kCount)] = {};
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (size_t m = 0; m < corpus.movies.size(); ++m) {
            ParsedMovie& parsed = corpus.movies[m];
            // A folder per movie, named by its index, keeps files of the same name from different
            // movies apart.
            const std::string folder = scratch + "/" + std::to_string(m);
            CreateDirectoryChain(folder);
            for (int kind = 0; kind < static_cast<int>(Kind::kCount); ++kind) {
                CSWFResEmitter emitter(CExportFormats{}, parsed.movie, &parsed.byKind[kind], folder);
                // The clock starts after the emitter is built, so only Run counts towards the
                // kind's time.
                const Clock::time_point start = Clock::now();
                emitter.Run();
                seconds[kind] += std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        state.PauseTiming();
        // Measured while the files still exist and the timer is paused; the folder is then emptied
        // so the next iteration creates its files anew.
        bytes += FolderBytes(scratch, nullptr);
        std::filesystem::remove_all(scratch + "/");
        CreateDirectoryChain(scratch);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(scratch);
    double total = 0;
    for (const double s : seconds)
        total += s;
    // Uses the summed Run times, not the benchmark's own timer, so it is a plain value and not a
    // rate. With 150 MB written over all iterations and 1.5 s in Run, it shows 100. The 1 avoids
    // dividing by zero.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / (total > 0 ? total : 1));
    for (int kind = 0; kind < static_cast<int>(Kind::kCount); ++kind)
        state.counters[std::string("share_") + kKindNames[kind]] = total > 0 ? seconds[kind] / total : 0;
    state.counters["movies"] = static_cast<double>(corpus.movies.size());
}
RW_BENCHMARK_SETS(BM_ExtractAll, ->Unit(benchmark::kMillisecond)->Iterations(3));

// The floor: the same number of files of the same sizes, written with plain write(2).
void BM_PlainWritesFloor(benchmark::State& state, benchsets::Set set)
{
    Corpus& corpus = LoadCorpus(set);
    if (benchsets::SkipWhenEmpty(state, set, corpus.movies.empty()))
        return;
    const std::string scratch = ScratchFolder();
    std::vector<uint64_t> sizes;
    for (size_t m = 0; m < corpus.movies.size(); ++m) {
        const std::string folder = scratch + "/" + std::to_string(m);
        CreateDirectoryChain(folder);
        for (auto& items : corpus.movies[m].byKind) {
            // This untimed pass produces the real output just to be measured; the folder is then
            // recreated empty for the plain writes.
            CSWFResEmitter emitter(CExportFormats{}, corpus.movies[m].movie, &items, folder);
            emitter.Run();
        }
    }
    const uint64_t total = FolderBytes(scratch, &sizes);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const std::vector<char> block(1 << 20, 'x');
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string path = scratch + "/" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Writes in blocks of at most 1 MiB: 2,500,000 bytes go out as 1,048,576, 1,048,576
            // and 402,848. A file that failed to open skips the loop.
            for (uint64_t left = sizes[i]; fd >= 0 && left > 0;) {
                const size_t chunk = left < block.size() ? static_cast<size_t>(left) : block.size();
                if (::write(fd, block.data(), chunk) <= 0)
                    break;
                left -= chunk;
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    std::filesystem::remove_all(scratch);
    // total is the output of one iteration; the flag multiplies it by the iteration count before
    // dividing by the time.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
RW_BENCHMARK_SETS(BM_PlainWritesFloor, ->Unit(benchmark::kMillisecond)->Iterations(3));

}  // namespace
