// bench-libs: _VLKLST
// The file lister on a 16 MB protocol (about 4000 blocks, the most it
// shows): indexing the whole file, then a search for a text that stands
// only in the last line, which reads every block once. Items are lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "vlklst/vlklst.h"

namespace {

// Writes one large text file and times a lister on it, checking each result against the line count
// taken while writing. The file is made once, on the first call of protocol(), and shared by both
// benchmarks; that call also sets up heap and blocks, so it has to come before any ListFile is
// made.
constexpr int64_t kBytes = 16'000'000;

struct Protocol {
    std::string path;
    int32_t lines = 0;
    Protocol() {
        _HEAP_INI();
        const int16_t zero = 0;
        _BLKINI(zero);
        path = (std::filesystem::temp_directory_path() / "vlklst_bench_protocol.dru").string();
        std::ofstream out(path, std::ios::binary);
        int64_t written = 0;
        char line[160];
        // Each line is 89 bytes long, so the loop stops after 179,774 lines or 15,999,886 bytes.
        // The margin of 200 leaves room for the 36 bytes of the last line, and the file stays
        // below kBytes.
        while (written < kBytes - 200) {
            const int n = std::snprintf(line, sizeof line,
                                        " Punkt %8d  Rechts %12.3f  Hoch %12.3f  Datei PKT%05d.VLK konvertiert\r\n",
                                        lines + 1, 4500000.0 + lines * 0.125, 5600000.0 - lines * 0.25, lines % 99999);
            out.write(line, n);
            written += n;
            ++lines;
        }
        out << " Ende der Konvertierung: ZIELMARKE\r\n";
        ++lines;
    }
    ~Protocol() {
        std::error_code ec;
        // With an error code a failed removal does not throw, which would end the program from
        // within a destructor.
        std::filesystem::remove(path, ec);
        block::blocks_reset();
        block::heap_reset();
    }
};

Protocol& protocol() {
    static Protocol p;
    return p;
}

void BM_Index(benchmark::State& state) {
    Protocol& p = protocol();
    for (auto _ : state) {
        // A new ListFile for each pass, so no index is left over from the pass before; opening the
        // file is therefore part of the time.
        vlklst::ListFile file;
        file.open(p.path);
        benchmark::DoNotOptimize(file.index());
        if (file.lines() != p.lines) state.SkipWithError("line count differs");
    }
    state.SetItemsProcessed(state.iterations() * p.lines);
}
BENCHMARK(BM_Index)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Search(benchmark::State& state) {
    Protocol& p = protocol();
    vlklst::ListFile file;
    file.open(p.path);
    file.index();
    const bool ignore_case = state.range(0) != 0;
    for (auto _ : state) {
        // Both are set back for each pass, since find returns the place of its hit in them and the
        // next search must start at the top again.
        int32_t line = 1, column = 1;
        // With Arg(1) the text is given in small letters though the file has capitals, so a hit
        // proves that case was really ignored.
        const bool found = file.find(ignore_case ? "zielmarke" : "ZIELMARKE", ignore_case, line, column);
        if (!found || line != p.lines) state.SkipWithError("not found in the last line");
    }
    state.SetItemsProcessed(state.iterations() * p.lines);
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
