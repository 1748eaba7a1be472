// bench-libs: _RUNTIME _BLOCK _SCREEN _VELK
// The formula evaluator side by side with a plain hand-written
// recursive-descent parser over the same 20-term text and five symbols
// (looked up in a small table per use), in one process. Counters:
// evaluations per second of each and our time over the parser's. Phases of
// the instruction counter: 1 ours, 11 the parser's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "block/heap.h"
#include "insn_phase.h"
#include "screen/registry.h"
#include "velk/formula.h"
#include "velk/symtab.h"

namespace {

// Runs one formula text through velk::formula::evaluate and through Plain and reports the speed of
// both. The values come from kSymbols on both sides: the benchmark first defines them in the
// symbol table, while Plain searches the array itself. In Plain, expr calls term and term calls
// factor, all moving one pointer through the text, so precedence follows from the depth of the
// calls.
constexpr const char* kFormula =
    "A*2 + B/3 - C + D*E - 1.5 + A*B - C/4 + D - E*0.5 + A + B + C - D*2 + E/2 + 3 - A*C + B - D/5 + E + 7";
constexpr int kRounds = 300000;

struct Symbol {
    const char* name;
    double value;
};
constexpr Symbol kSymbols[] = {{"A", 1.25}, {"B", 2.5}, {"C", -3.75}, {"D", 4.0}, {"E", 0.125}};

// The peer: expression, term, factor over a C string.
struct Plain {
    const char* p;
    void blanks() {
        while (*p == ' ') ++p;
    }
    // Reads one operand and leaves p right behind it. A minus sign binds to the operand alone, so
    // -A*B is (-A)*B, and repeated signs recurse.
    double factor() {
        blanks();
        if (*p == '-') {
            ++p;
            return -factor();
        }
        if (*p == '(') {
            ++p;
            const double v = expr();
            blanks();
            ++p;
            return v;
        }
        // Letters are tested before strtod gets the text, since strtod would also take names such
        // as INF or NAN as numbers.
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
            // Eight characters at most, so the ninth byte stays zero and ends the string for
            // strcmp.
            char name[9] = {};
            int n = 0;
            while (((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) && n < 8)
                name[n++] = *p++;
            for (const Symbol& s : kSymbols)
                if (std::strcmp(s.name, name) == 0) return s.value;
            std::abort();
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        p = end;
        return v;
    }
    // Joins factors from left to right, so A/B*C is (A/B)*C; any other character ends the term and
    // is left for expr.
    double term() {
        double v = factor();
        for (;;) {
            blanks();
            if (*p == '*') {
                ++p;
                v *= factor();
            } else if (*p == '/') {
                ++p;
                v /= factor();
            } else {
                return v;
            }
        }
    }
    // Adds and subtracts from left to right: A*2 + B/3 - C gives 2.5 + 0.8333 = 3.3333, then
    // 7.0833, as C is -3.75.
    double expr() {
        double v = term();
        for (;;) {
            blanks();
            if (*p == '+') {
                ++p;
                v += term();
            } else if (*p == '-') {
                ++p;
                v -= term();
            } else {
                return v;
            }
        }
    }
};

void BM_FormulaAgainstPlainParser(benchmark::State& state) {
    _HEAP_INI();
    screen::registry_reset();
    velk::symtab::reset();
    SYM_INI(0);
    for (const Symbol& s : kSymbols) {
        int16_t st = 0;
        DSYMD(s.name, static_cast<int32_t>(std::strlen(s.name)), s.value, st);
    }
    for (auto _ : state) {
        double ours = 0, plain = 0;
        const auto t0 = std::chrono::steady_clock::now();
        // The phase marks lie inside the timed spans, but both spans contain one pair, so the
        // comparison stays even.
        bench_phase::begin(1);
        for (int i = 0; i < kRounds; ++i) {
            velk::formula::TextSource src(kFormula);
            double v = 0;
            if (velk::formula::evaluate(src, v) != velk::formula::kEndLine) state.SkipWithError("formula failed");
            ours += v;
        }
        bench_phase::end(1);
        const auto t1 = std::chrono::steady_clock::now();
        bench_phase::begin(11);
        for (int i = 0; i < kRounds; ++i) {
            // A new parser each round, because expr leaves p at the end of the text.
            Plain parser{kFormula};
            plain += parser.expr();
        }
        bench_phase::end(11);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(plain);
        // Compared without a tolerance: even a different order of rounding counts as disagreement.
        if (ours != plain) state.SkipWithError("the two disagree");
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        state.counters["ours/s"] = kRounds / a;
        state.counters["plain/s"] = kRounds / b;
        // With 0.3 s for a and 0.1 s for b this is 3: above 1 the evaluator is slower than the
        // plain parser.
        state.counters["ratio"] = a / b;
    }
    SYM_END(0);
    _HEAP_END();
}
BENCHMARK(BM_FormulaAgainstPlainParser)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
