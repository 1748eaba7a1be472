// bench-libs: _RUNTIME _BLOCK
// Record files with 100,000 records of 32 to 127 bytes in memory: writing
// them under free numbers, rewriting every one (a third longer, so they
// move), deleting every second one, compacting on MDB_ZU, reading all of
// them. Items are records, so items_per_second is records per second of
// the step measured; the other steps run untimed to set it up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"

namespace {

constexpr int32_t kRecords = 100000;

// Gives each round a fresh heap and block store, so no round inherits records from the one before.
// The destructor undoes the layers from the top down: record files, then blocks, then the heap
// beneath them.
struct Area {
    Area() {
        _HEAP_INI();
        const int16_t zero = 0;
        _BLKINI(zero);
        block::set_protocol_writer([](const char*, int32_t) {});
    }
    ~Area() {
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        block::set_protocol_writer(nullptr);
    }
};

// Byte i is n * 7 + i cut to eight bits, so the content depends on the record number: record 100
// starts with 700 - 512 = 188. Building the string is part of the measured time in the two writing
// steps.
std::string payload(int32_t n, int32_t length) {
    std::string s(static_cast<size_t>(length), '\0');
    for (int32_t i = 0; i < length; ++i) s[static_cast<size_t>(i)] = static_cast<char>(n * 7 + i);
    return s;
}

// Cycles through 32 to 127 with a period of 96; record 100 gets 32 + 4 = 36 bytes.
int32_t length_of(int32_t n) { return 32 + n % 96; }

int16_t open_file() {
    const int16_t memory_only = 0, options = 0, max = 0, reserved = 0;
    return MDB_NEU(memory_only, "BENCH.MDB", 9, options, max, reserved);
}

// The first pass passes number 0 to have a free number assigned; the longer pass addresses records
// 1 to kRecords directly. Only numbers divisible by 3 grow, by 40 bytes: record 3 goes from 35 to
// 75, record 4 stays at 36.
void write_all(int16_t set, bool longer) {
    const int16_t mode = 0, flags = 0;
    for (int32_t n = 1; n <= kRecords; ++n) {
        const std::string d = payload(n, length_of(n) + (longer && n % 3 == 0 ? 40 : 0));
        int32_t record = longer ? n : 0;
        const int16_t len = static_cast<int16_t>(d.size());
        MDB_SHR(mode, set, record, velk::to_addr(d.data()), len, flags);
    }
}

// Removes the even numbers, 50,000 records, and leaves the odd ones.
void delete_half(int16_t set) {
    const int16_t mode = 0;
    for (int32_t n = 2; n <= kRecords; n += 2) MDB_LOE(mode, set, n);
}

// Which step is timed; the ones before it run untimed.
enum Step { kWrite, kRewrite, kDelete, kCompact, kReread };

void BM_RecordFile(benchmark::State& state) {
    const auto step = static_cast<Step>(state.range(0));
    std::vector<char> buffer(32768);
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block ends the area's life while the timer is still paused, so building
            // and tearing down the stores is not measured.
            Area area;
            const int16_t set = open_file();
            // These comparisons rely on the order of the enumerators: kCompact, for example, first
            // writes, rewrites and deletes. kReread leaves out the deletion, so that its loop
            // finds all numbers from 1 to kRecords.
            if (step > kWrite) write_all(set, false);
            if (step > kRewrite) write_all(set, true);
            if (step > kDelete && step != kReread) delete_half(set);
            state.ResumeTiming();
            switch (step) {
                case kWrite:
                    write_all(set, false);
                    items += kRecords;
                    break;
                case kRewrite:
                    write_all(set, true);
                    items += kRecords;
                    break;
                case kDelete:
                    delete_half(set);
                    items += kRecords / 2;
                    break;
                case kCompact: {
                    // The set stays open here because the common MDB_ZU after the switch still
                    // needs it.
                    const int16_t keep_open = 1;
                    MDB_ZU(keep_open, set);
                    // Counts the records that survive the deletion, not the ones removed.
                    items += kRecords / 2;
                    break;
                }
                case kReread: {
                    const int16_t max = 0;
                    for (int32_t n = 1; n <= kRecords; ++n) {
                        int16_t mode = 0, len = 0, flags = 0;
                        int32_t record = n;
                        MDB_LES(mode, set, record, velk::to_addr(buffer.data()), max, len, flags);
                    }
                    items += kRecords;
                    break;
                }
            }
            state.PauseTiming();
            const int16_t unwritten = 2;
            MDB_ZU(unwritten, set);
        }
        // The timer has to be running again when the round ends, since the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(items);
}

BENCHMARK(BM_RecordFile)
    ->ArgName("step")
    ->Arg(kWrite)
    ->Arg(kRewrite)
    ->Arg(kDelete)
    ->Arg(kCompact)
    ->Arg(kReread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
