// bench-libs: _PLOT
// Plot records in a memory table: 1,000,000 line records appended (mode 3),
// walked record by record (mode 2) and searched by class (a class that no
// record has, so the whole area is walked), against the same bytes appended
// to a std::vector and walked by the same length table. Items are records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "plotfile/memarea.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"

namespace {

constexpr int kRecords = 1000000;

struct Library {
    Library() {
        screen::registry_reset();
        _HEAP_INI();
        _BLKINI(int16_t{0});
        rt::open(rt::kProtocolUnit, "NUL");
        PLT_VERW_AUFZU(int16_t{0});
    }
    ~Library() {
        PLT_VERW_AUFZU(int16_t{-1});
        block::blocks_reset();
        block::heap_reset();
    }
};

uint8_t g_line[11] = {0x11, 3, 1, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40};

void BM_PlotRecords(benchmark::State& state) {
    Library lib;
    for (auto _ : state) {
        const int16_t table = PLT_OBJ_FREIPOS(int16_t{0});
        bench_phase::counted(1, [] {
            for (int i = 0; i < kRecords; ++i) {
                int32_t pos = 0;
                MEM_SATZ_SHR(int16_t{3}, pos, g_line);
            }
        });
        int walked = 0;
        bench_phase::counted(2, [&] {
            uint8_t buf[130];
            int32_t pos = 0;
            for (int16_t rc = MEM_SATZ_LES(int16_t{1}, pos, buf); rc > 0; rc = MEM_SATZ_LES(int16_t{2}, pos, buf))
                ++walked;
        });
        bench_phase::counted(3, [] {
            const uint8_t wanted[1] = {0x30};
            int32_t pos = 1;
            benchmark::DoNotOptimize(MEM_TYP_SUCH(pos, wanted));
        });
        if (walked != kRecords) state.SkipWithError("records lost");
        PLT_OBJ_FREIPOS(static_cast<int16_t>(-table));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlotRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same bytes in a vector, walked by the same length table.
void BM_VectorRecords(benchmark::State& state) {
    Library lib;
    const uint8_t* lengths = velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(MEM_INFO(int16_t{10})));
    for (auto _ : state) {
        std::vector<uint8_t> area;
        bench_phase::counted(11, [&] {
            for (int i = 0; i < kRecords; ++i) area.insert(area.end(), g_line, g_line + sizeof g_line);
        });
        int walked = 0;
        bench_phase::counted(12, [&] {
            uint8_t buf[130];
            for (size_t p = 0; p < area.size();) {
                const size_t n = lengths[area[p]];
                std::memcpy(buf, area.data() + p, n);
                benchmark::DoNotOptimize(buf);
                p += n;
                ++walked;
            }
        });
        bench_phase::counted(13, [&] {
            size_t p = 0;
            while (p < area.size() && (area[p] >> 4) != 3) p += lengths[area[p]];
            benchmark::DoNotOptimize(p);
        });
        if (walked != kRecords) state.SkipWithError("records lost");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_VectorRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
