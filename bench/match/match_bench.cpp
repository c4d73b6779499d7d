// The shell-style matcher under growing texts and adversarial patterns.
//
// The star search tries the rest of the pattern only where the text holds the character after
// the star run (everywhere when that is a class), and a try that runs out of text, or that
// reaches the next star, ends the search. So a try that fails does so inside the pattern
// segment before the next star, and the cost is bounded by text length times the longest
// segment: linear in the text for a fixed pattern, whatever the number of stars. The families
// below show the linear cases, and the shape that reaches the bound ("*aaa...ab" against a run
// of "a": a failed try of the whole segment at every position).
#include <stdint.h>

#include <string>

#include <benchmark/benchmark.h>

#include "match/match.h"

namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Times sh_matches of pattern against text; the result is checked first, so that a family
// never measures a path other than the one it is named for.
void time_match(benchmark::State& state, const std::string& pattern, const std::string& text,
                uint16_t expected, int64_t complexity_n) {
    if (sh_matches(pattern.c_str(), text.c_str()) != expected) {
        state.SkipWithError("sh_matches gave an unexpected result");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sh_matches(pattern.c_str(), text.c_str()));
    }
    state.SetComplexityN(complexity_n);
    state.counters["text"] = static_cast<double>(text.size());
    state.counters["pattern"] = static_cast<double>(pattern.size());
    state.counters["per_char"] = benchmark::Counter(static_cast<double>(text.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

int64_t text_length(const benchmark::State& state) {
    return state.range(0);
}

// --- one star: at most one try per text position ----------------------------------------

void one_star_suffix(benchmark::State& state) { // "*.c" against "xxx...x.c": one try
    int64_t n = text_length(state);
    time_match(state, "*.c", std::string(static_cast<size_t>(n), 'x') + ".c", 1, n);
}

void one_star_no_candidate(benchmark::State& state) { // no position holds '.': no try
    int64_t n = text_length(state);
    time_match(state, "*.c", std::string(static_cast<size_t>(n), 'x'), 0, n);
}

void one_star_try_everywhere(benchmark::State& state) { // "*xy": a short try at every position
    int64_t n = text_length(state);
    time_match(state, "*xy", std::string(static_cast<size_t>(n), 'x'), 0, n);
}

void one_star_class_everywhere(benchmark::State& state) { // a class after the star: every position
    int64_t n = text_length(state);
    time_match(state, "*[xy]z", std::string(static_cast<size_t>(n), 'x'), 0, n);
}

// --- many stars: still linear in the text ---------------------------------------------------

void many_stars_run_of_a(benchmark::State& state) { // "*a*a*a*a*a*b" against "aaa...a"
    int64_t n = text_length(state);
    time_match(state, "*a*a*a*a*a*b", std::string(static_cast<size_t>(n), 'a'), 0, n);
}

void many_stars_run_of_a_then_b(benchmark::State& state) { // the same, matching at the end
    int64_t n = text_length(state);
    time_match(state, "*a*a*a*a*a*b", std::string(static_cast<size_t>(n), 'a') + "b", 1, n);
}

void many_stars_questions(benchmark::State& state) { // "*?*?*?*?*?*b": runs of '*' and '?'
    int64_t n = text_length(state);
    time_match(state, "*?*?*?*?*?*b", std::string(static_cast<size_t>(n), 'a'), 0, n);
}

void many_stars_per_block(benchmark::State& state) { // 8 x "*aaaaaaab", each star one block
    int64_t n = text_length(state);
    size_t block = static_cast<size_t>(n) / 8;
    std::string pattern = repeated("*aaaaaaab", 8);
    std::string text = repeated(std::string(block - 1, 'a') + "b", 8);
    time_match(state, pattern, text, 1, n);
}

void sixty_three_stars(benchmark::State& state) { // "*a" 63 times and "b": recursion 63 deep
    int64_t n = text_length(state);
    time_match(state, repeated("*a", 63) + "b", std::string(static_cast<size_t>(n), 'a'), 0, n);
}

// --- the bound: text length times segment length ---------------------------------------------

void long_segment(benchmark::State& state) { // "*" a^m "b" against a^2m: m tries of m steps
    int64_t m = state.range(0);
    std::string pattern = "*" + std::string(static_cast<size_t>(m), 'a') + "b";
    time_match(state, pattern, std::string(static_cast<size_t>(2 * m), 'a'), 0, m);
}

void long_class_segment(benchmark::State& state) { // the same with classes that accept last
    int64_t m = state.range(0);
    std::string pattern = "*" + repeated("[b-za]", static_cast<size_t>(m)) + "b";
    time_match(state, pattern, std::string(static_cast<size_t>(2 * m), 'a'), 0, m);
}

// --- the largest inputs a listing meets: a pattern of 127 characters (a DOS command line holds
// no more), a name of 255 ---------------------------------------------------------------------

void at_limits(benchmark::State& state, std::string pattern, uint16_t expected) {
    time_match(state, pattern, std::string(255, 'a'), expected, 255);
}

} // namespace

BENCHMARK(one_star_suffix)->RangeMultiplier(8)->Range(8, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(one_star_no_candidate)->RangeMultiplier(8)->Range(8, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(one_star_try_everywhere)
    ->RangeMultiplier(8)
    ->Range(8, 1 << 18)
    ->Complexity(benchmark::oN);
BENCHMARK(one_star_class_everywhere)
    ->RangeMultiplier(8)
    ->Range(8, 1 << 18)
    ->Complexity(benchmark::oN);
BENCHMARK(many_stars_run_of_a)->RangeMultiplier(8)->Range(8, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(many_stars_run_of_a_then_b)
    ->RangeMultiplier(8)
    ->Range(8, 1 << 18)
    ->Complexity(benchmark::oN);
BENCHMARK(many_stars_questions)->RangeMultiplier(8)->Range(8, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(many_stars_per_block)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(sixty_three_stars)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(long_segment)->RangeMultiplier(4)->Range(8, 1 << 12)->Complexity(benchmark::oNSquared);
BENCHMARK(long_class_segment)
    ->RangeMultiplier(4)
    ->Range(8, 1 << 11)
    ->Complexity(benchmark::oNSquared);
// The worst found, by hand and by a random search over patterns of these pieces: a class
// right after the star (a try at every position) followed by the cheapest class, 42 times.
BENCHMARK_CAPTURE(at_limits, star_42_classes, "*" + repeated("[a]", 42), 1);
BENCHMARK_CAPTURE(at_limits, star_31_negated_classes, "*" + repeated("[!b]", 31), 1);
BENCHMARK_CAPTURE(at_limits, star_126_letters, "*" + std::string(126, 'a'), 1);
BENCHMARK_CAPTURE(at_limits, star_125_letters_b, "*" + std::string(125, 'a') + "b", 0);
BENCHMARK_CAPTURE(at_limits, star_20_ranges_b, "*" + repeated("[b-za]", 20) + "b", 0);
BENCHMARK_CAPTURE(at_limits, stars_63, repeated("*a", 63) + "b", 0);
BENCHMARK_CAPTURE(at_limits, stars_31_segment_63,
                  repeated("*a", 31) + "*" + std::string(63, 'a') + "b", 0);

BENCHMARK_MAIN();
