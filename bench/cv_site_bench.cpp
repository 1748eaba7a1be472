// bench-libs: CV_SITE mkproj70lib
// Site-plan conversion: 1,000,000 old tree records on 40 layers made by the
// project builder are converted (survey, convert, commit: new record files
// with absolute coordinates put in place of the old ones), against a plain
// copy of the same files. Counters: seconds of each and the conversion's
// time over the copy's. Phases of the instruction counter: 1 the
// conversion, 11 the copy.
// Line polygons, 10,000 and 100,000 of them on layers of 10,000: the same
// conversion against a plain copy of the same records (each old file read
// whole, every record of its table copied into a new record-file image
// with its own table, the image written; the version records are copied
// too). Phases: 2 and 3 the conversion
// of 10,000 and 100,000 lines, 12 and 13 the copies; one operation is one
// line record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "cv_site/cv_site.h"
#include "insn_phase.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/siteplan.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

constexpr int kLayers = 40;
constexpr int32_t kPerLayer = 25000;  // 1,000,000 records in all

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool make_project(int16_t type = 4, int layers = kLayers, int32_t per_layer = kPerLayer) {
    std::string error;
    mkproj70::ProjectFile prd = mkproj70::standard_project_file("Bench");
    mkproj70::Bytes origin(16);
    velk::put_f64(origin.data(), 3541000.0);
    velk::put_f64(origin.data() + 8, 5612000.0);
    prd.records[20202] = origin;
    if (!mkproj70::write_project_file("VELK7.PRD", prd, error)) return false;
    for (int layer = 1; layer <= layers; ++layer) {
        const mkproj70::OldSiteFile f = mkproj70::sample_site_file(type, static_cast<int16_t>(layer), per_layer,
                                                                   static_cast<uint32_t>(layer), 7000);
        if (!mkproj70::write_site_file(".", f, error)) return false;
    }
    return true;
}

int16_t go_on(const int16_t&) { return 0; }
void quiet() {}
void quiet_text(const int16_t&) {}
int16_t no_box(int16_t, int16_t, const int32_t*, int, int16_t) { return 0; }

void copy_all(const char* extension) {
    for (int layer = 1; layer <= kLayers; ++layer) {
        const std::string name = mkproj70::site_file_name(4, static_cast<int16_t>(layer));
        std::filesystem::copy_file(name, name.substr(0, 9) + extension);
    }
}

// Copies every record of an old record file into a new record-file image:
// header taken over, a table of the same size, the records packed in
// number order behind it. The records it copied, or -1.
int32_t copy_records(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> old(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(old.data()), static_cast<std::streamsize>(old.size()));
    if (old.size() < 176) return -1;
    const int64_t data = velk::get_i32(old.data() + 6), size = velk::get_le16(old.data() + 20);
    const int64_t first = velk::get_i16(old.data() + 10) - velk::get_i16(old.data() + 42);
    if (data < 176 || data > static_cast<int64_t>(old.size()) || (size != 8 && size != 16)) return -1;
    std::vector<uint8_t> out(old.begin(), old.begin() + data);
    out.reserve(old.size());
    int32_t copied = 0;
    for (int64_t at = first * size; at + size <= data; at += size) {
        const uint32_t length = velk::get_le16(old.data() + at + 2);
        const int64_t position = velk::get_i32(old.data() + at + 4);
        if (length == 0 || position < 0) continue;
        const int64_t space = 8 + (static_cast<int64_t>(length) + 7) / 8 * 8;
        if (data + position + space > static_cast<int64_t>(old.size())) return -1;
        velk::put_le32(out.data() + at + 4, static_cast<uint32_t>(out.size() - data));
        out.insert(out.end(), old.begin() + data + position, old.begin() + data + position + space);
        ++copied;
    }
    velk::put_le32(out.data() + 32, static_cast<uint32_t>(out.size() - data));
    std::ofstream(to, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return copied;
}

void setup_run(const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    block::heap_reset();
    _HEAP_INI();
    screen::registry_reset();
    _BLKINI(int16_t{0});
    ptbase::set_pdb_message_hook(no_box);
    cvmod::ReportHooks hooks;
    hooks.progress = go_on;
    hooks.protocol = hooks.window = hooks.warning = hooks.error = quiet;
    hooks.protocol_text = hooks.window_text = quiet_text;
    cv_site::set_report_hooks(hooks);
}

void end_run(const std::filesystem::path& dir) {
    cv_site::set_report_hooks({});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

// Line polygons: state.range(0) lines on layers of 10,000.
void BM_ConvertLines(benchmark::State& state) {
    constexpr int32_t kLinesPerLayer = 10000;
    const auto lines = static_cast<int32_t>(state.range(0));
    const int layers = static_cast<int>(lines / kLinesPerLayer);
    const long phase = lines <= 10000 ? 2 : 3;
    const auto dir = std::filesystem::temp_directory_path() / "velk-cvsite-lines-bench";
    setup_run(dir);
    for (auto _ : state) {
        if (!make_project(101, layers, kLinesPerLayer) || PDB_AUF(int16_t{512}) != 0) {
            state.SkipWithError("project not written");
            break;
        }
        PDB_ZU(int16_t{0});
        int32_t copied = 0;
        auto start = std::chrono::steady_clock::now();
        bench_phase::counted(phase + 10, [&] {
            for (int layer = 1; layer <= layers; ++layer) {
                const std::string name = mkproj70::site_file_name(101, static_cast<int16_t>(layer));
                copied += copy_records(name, name.substr(0, 9) + "CPY");
            }
        });
        const double copy_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int16_t status = 0;
        bench_phase::begin(phase);
        CV_SITE(0, status);
        const int16_t work = status;
        CV_SITE(1, status);
        const int16_t converted = status;
        CV_SITE(3, status);
        bench_phase::end(phase);
        const double convert_s = seconds_since(start);
        if (copied != lines + layers || work <= 0 || converted != 0 || status != 0) {
            const std::string why = "conversion failed: copied " + std::to_string(copied) + " work " +
                                    std::to_string(work) + " convert " + std::to_string(converted) + " commit " +
                                    std::to_string(status);
            state.SkipWithError(why.c_str());
        }
        state.counters["convert s"] = convert_s;
        state.counters["copy s"] = copy_s;
        state.counters["convert over copy"] = convert_s / copy_s;
        state.counters["records"] = lines;
    }
    end_run(dir);
}

void BM_ConvertSitePlan(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-cvsite-bench";
    setup_run(dir);
    for (auto _ : state) {
        if (!make_project() || PDB_AUF(int16_t{512}) != 0) {
            state.SkipWithError("project not written");
            break;
        }
        PDB_ZU(int16_t{0});
        auto start = std::chrono::steady_clock::now();
        bench_phase::counted(11, [] { copy_all("CPY"); });
        const double copy_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int16_t status = 0, work = 0;
        bench_phase::begin(1);
        CV_SITE(0, status);
        work = status;
        CV_SITE(1, status);
        const int16_t converted = status;
        CV_SITE(3, status);
        bench_phase::end(1);
        const double convert_s = seconds_since(start);
        if (work != 10000 || converted != 0 || status != 0) state.SkipWithError("conversion failed");
        state.counters["convert s"] = convert_s;
        state.counters["copy s"] = copy_s;
        state.counters["convert over copy"] = convert_s / copy_s;
        state.counters["records"] = static_cast<double>(kLayers) * kPerLayer;
    }
    end_run(dir);
}

}  // namespace

BENCHMARK(BM_ConvertSitePlan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertLines)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
