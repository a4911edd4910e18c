// The two movie sets every corpus benchmark runs over, reported apart: the test corpus
// (../shared/corpus, built in) and the real-world set named by the CORPUS_MEDIA environment
// variable. A run over a set that is not there is marked as skipped.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CorpusWalk.h"

namespace benchsets {

enum class Set { Corpus, Media };

// Sorted paths of the set's movies (the real-world set also holds projectors).
inline std::vector<std::string> MoviesOf(Set set)
{
    return set == Set::Corpus ? rwtest::CorpusMovies() : rwtest::MediaCorpusMovies();
}

// Marks the run as skipped when the set has nothing to measure; true then.
inline bool SkipWhenEmpty(benchmark::State& state, Set set, bool empty)
{
    if (empty)
        state.SkipWithError(set == Set::Corpus ? "no test corpus" : "no real-world movies (CORPUS_MEDIA unset)");
    return empty;
}

}  // namespace benchsets

// Registers fn(state, set) once per set, as name/corpus and name/media; the trailing
// arguments tune both registrations (->Unit(...) and the like).
#define RW_BENCHMARK_SETS(fn, ...)                                        \
    BENCHMARK_CAPTURE(fn, corpus, ::benchsets::Set::Corpus) __VA_ARGS__; \
    BENCHMARK_CAPTURE(fn, media, ::benchsets::Set::Media) __VA_ARGS__
