// bench-libs: _SITELIB
// Foreign-format import: 200,000 records of five fields (identification,
// number, easting, northing, code) read through FF_DSLS into bound
// variables, against reading the same lines with FFDAT_LES alone. Target:
// within 3 times the bare line reading. Counters: records per second and
// our cost over the peer's (ratio). Phases for the instruction counter
// (../shared/tools/insncount): 1 ours, 11 the peer's.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exchange_bench_support.h"
#include "sitelib/foreign.h"

namespace {

// Writes a binary definition and a text file that fits it, then reads the text file twice, once
// through the definition and once line by line. Three places have to agree: the columns given to
// field(), the print format of the lines, and the names under which the variables are bound. Both
// files must be complete before the timed loop opens them.
constexpr int32_t kRecords = 200000;
const int16_t k0 = 0;

// List-store records of a definition.
struct List {
    // Records lie end to end; make_definition() adds the closing zero byte.
    std::string bytes;
    // The same layout as rec() with one data byte: length 3, type 255, number.
    List& section(int n) {
        bytes += std::string{char(3), char(255), char(n)};
        return *this;
    }
    // The length byte counts itself and the type byte, so 43 data bytes give 45. Data can be 253
    // bytes at most; the longest here is 164.
    List& rec(int type, const std::string& data) {
        bytes += char(data.size() + 2);
        bytes += char(type);
        bytes += data;
        return *this;
    }
};
// Low byte first: 256 becomes the bytes 0 and 1.
std::string i16(int v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; }
std::string i32(int32_t v) { return i16(v & 0xffff) + i16((v >> 16) & 0xffff); }
// Fills up with zero bytes to exactly n; a longer text is cut.
std::string text(const std::string& s, size_t n) {
    std::string t = s;
    t.resize(n, '\0');
    return t;
}
// Describes one field as a numbered section. length is the size of the value in memory, width the
// columns it takes in the line: "Nummer" has 17 and 16, "Rechts" 8 and 14. Only a field with an
// identification gets record 10, here "Kennung" with "P".
void field(List& l, int number, const char* name, int type, int length, int width, int decimals, int column,
           const std::string& identification = std::string()) {
    l.section(number);
    l.rec(1, i16(1) + text(name, 41)).rec(2, i16(0)).rec(3, i16(0));
    l.rec(5, i16(type) + i32(length));
    l.rec(7, i32(width) + i16(decimals) + i16(0) + std::string(8, '\0'));
    if (!identification.empty()) l.rec(10, identification);
    l.rec(20, i16(0) + i16(width) + i32(0) + i32(column) + i32(1) + std::string(45, '\0'));
}

void make_definition() {
    const int16_t d = VBFF_AUF(int16_t{1}, "BENCH.VBF", 9, int16_t{256});
    List r;
    r.rec(1, text("PUNKT", 41)).rec(2, std::string(15, '\0'));
    field(r, 1, "Kennung", sitelib::kTypeText, 2, 1, 0, 1, text("P", 2));
    field(r, 2, "Nummer", sitelib::kTypeText, 17, 16, 0, 3);
    field(r, 3, "Rechts", sitelib::kTypeReal, 8, 14, 4, 20);
    field(r, 4, "Hoch", sitelib::kTypeReal, 8, 14, 4, 35);
    field(r, 5, "Code", sitelib::kTypeInteger, 4, 5, 0, 50);
    List a;
    // Each pair is the name bound later by FF_ZVAR and the record's field that feeds it. The
    // second has to match the names given to field() above.
    const char* names[4][2] = {{"Punkt>Nummer", "PUNKT>Nummer"},
                               {"Punkt>Rechts", "PUNKT>Rechts"},
                               {"Punkt>Hoch", "PUNKT>Hoch"},
                               {"Punkt>Code", "PUNKT>Code"}};
    // Type and length repeat those of the matching fields, in the same order.
    const int types[4][2] = {
        {sitelib::kTypeText, 17}, {sitelib::kTypeReal, 8}, {sitelib::kTypeReal, 8}, {sitelib::kTypeInteger, 4}};
    for (int i = 0; i < 4; ++i) {
        a.section(i + 1);
        a.rec(1, i16(types[i][0]) + i32(types[i][1]) + text(names[i][0], 82));
        a.rec(10, text(names[i][1], 164));
    }
    // The zero byte stands where the next record's length would be. With it the two lists take 792
    // and 1037 bytes.
    for (auto [type, data] : {std::pair<int16_t, std::string>{sitelib::kDefRecord, r.bytes + '\0'},
                              std::pair<int16_t, std::string>{sitelib::kDefAssignments, a.bytes + '\0'}}) {
        int32_t record = 0;
        VBFF_SHR(k0, d, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()), type);
    }
    VBFF_ZU(k0, d);
}

void BM_ForeignImport(benchmark::State& state) {
    const exchange_bench::Folder folder("velk-ff-bench");
    make_definition();
    {
        // The inner block closes the stream, so the whole file is written out before it is read.
        // Binary mode keeps \r\n as it stands.
        std::ofstream out("BENCH.TXT", std::ios::binary);
        char line[80];
        for (int32_t i = 0; i < kRecords; ++i) {
            // "P" is in column 1, the number in 3 to 18, the coordinates in 20 to 33 and 35 to 48,
            // the code in 50 to 54, just as field() was told. Changing a width here shifts the
            // columns after it.
            std::snprintf(line, sizeof line, "P %-16d %14.4f %14.4f %5d\r\n", i, 4500000.0 + i * 0.25,
                          5400000.0 - i * 0.5, i % 1000);
            out << line;
        }
    }
    for (auto _ : state) {
        int32_t ours = 0, peer = 0;
        const double ours_s = exchange_bench::seconds(1, [&] {
            const int16_t ff = FF_AUF(int16_t{1}, "BENCH.VBF", 9, "BENCH.TXT", 9, int16_t{256});
            char number[17];
            double e = 0, n = 0;
            int32_t code = 0;
            const int32_t zero = 0;
            // The variables are bound by address and must stay alive until the last FF_DSLS. The
            // figure after each name is its length.
            FF_ZVAR(k0, ff, "Punkt>Nummer", 12, zero, static_cast<int32_t>(velk::to_addr(number)));
            FF_ZVAR(k0, ff, "Punkt>Rechts", 12, zero, static_cast<int32_t>(velk::to_addr(&e)));
            FF_ZVAR(k0, ff, "Punkt>Hoch", 10, zero, static_cast<int32_t>(velk::to_addr(&n)));
            FF_ZVAR(k0, ff, "Punkt>Code", 10, zero, static_cast<int32_t>(velk::to_addr(&code)));
            // Only a result of 4 counts as a record; any other ends the loop, and the check below
            // catches a short count.
            char name[41];
            while (FF_DSLS(k0, ff, name, sizeof name) == 4) ++ours;
            FF_ZU(k0, ff);
        });
        const double peer_s = exchange_bench::seconds(11, [&] {
            const int16_t h = FFDAT_AUF(int16_t{1}, "BENCH.TXT", 9, int16_t{64});
            // Here a result of 0 still counts as a line; only a negative one ends the loop.
            char line[300];
            while (FFDAT_LES(h, velk::to_addr(line), int32_t{300}) >= 0) ++peer;
            FFDAT_ZU(k0, h);
        });
        if (ours != kRecords || peer != kRecords) state.SkipWithError("records lost");
        state.counters["records_per_s"] = kRecords / ours_s;
        state.counters["ratio"] = ours_s / peer_s;
    }
}

}  // namespace

BENCHMARK(BM_ForeignImport)->Iterations(1)->Unit(benchmark::kSecond);
