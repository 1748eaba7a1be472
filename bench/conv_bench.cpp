// bench-libs: mkproj70lib
// A converter run over 200 small projects made by the project builder, as a
// user starts it: the launcher prjconv in the start folder, unattended with
// the converter's key script (every project marked and converted: project
// file, file index, point database), against copying the same files.
// Counters: milliseconds per project of each, kilobytes per project, the
// run's time over the copy's, and how many projects the last run converted;
// three rounds.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mkproj70/mkproj70.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjects = 200;

// The converter's unattended key script (conv/unattended.keys).
constexpr char kScript[] =
    "<Alt+M>\na\n<Enter>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n<Esc>\nJ\n";

// Small projects: a project file, a file index with two alignments and a
// point database of 60 points.
std::string description() {
    std::ostringstream d;
    for (int i = 1; i <= kProjects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%04d", i);
        d << "project " << name << "\n"
          << "prd standard \"Projekt " << i << "\"\n"
          << "index alignment 1 \"Achse 1\"\n"
          << "index alignment 2 \"Achse 2\"\n"
          << "points 70\n"
          << "points reference 3541000 5612000\n"
          << "points generate 60 " << i << "\n";
    }
    return d.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The folder of the libraries, where the launcher is built too.
fs::path bin_dir() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&plat::process_start), &info);
    return fs::path(info.dli_fname).parent_path();
}

struct Work {
    fs::path root, start, copy, tmp;
    Work() {
        root = fs::temp_directory_path() /
               ("velk-conv-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        start = root / "start";
        copy = root / "copy";
        tmp = root / "tmp";
    }
    ~Work() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    bool make(std::string& error) {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(tmp);
        std::istringstream in(description());
        mkproj70::Description d;
        return mkproj70::parse_description(in, d, error) && mkproj70::write_description(start, d, error);
    }
};

int converted(const fs::path& start) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(start)) {
        std::ifstream in(e.path() / "CONV75.DRU", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        n += s.str().find("Konvertierung beendet!") != std::string::npos;
    }
    return n;
}

void BM_ConvertProjects(benchmark::State& state) {
    Work w;
    double run = 0, copy = 0, run_total = 0, copy_total = 0, bytes = 0;
    int done = 0, rounds = 0;
    for (auto _ : state) {
        std::string error;
        if (!w.make(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Copying the same files, project by project.
        bytes = 0;
        auto t = std::chrono::steady_clock::now();
        for (const auto& p : fs::directory_iterator(w.start)) {
            fs::create_directories(w.copy / p.path().filename());
            for (const auto& f : fs::directory_iterator(p.path())) {
                fs::copy_file(f.path(), w.copy / p.path().filename() / f.path().filename());
                bytes += static_cast<double>(f.file_size());
            }
        }
        copy = seconds_since(t);
        copy_total += copy;

        std::ofstream(w.root / "unattended.keys") << kScript;
        plat::env_set("VELK_INPUT", (w.root / "unattended.keys").string());
        plat::env_set("VELK_DISPLAY", "headless");
        plat::env_set("TMPDIR", w.tmp.string());
        plat::env_unset("DISPLAY");
        plat::env_unset("VELK_TEST");
        std::string here;
        plat::current_dir(here);
        plat::set_current_dir(w.start.string());
        int32_t code = -1;
        t = std::chrono::steady_clock::now();
        const int32_t started = plat::process_start({(bin_dir() / "prjconv").string()}, true, &code);
        run = seconds_since(t);
        plat::set_current_dir(here);
        state.SetIterationTime(run);
        run_total += run;
        ++rounds;
        done = converted(w.start);
        if (started != 0 || code != 0) {
            state.SkipWithError("prjconv did not end normally");
            return;
        }
    }
    if (rounds == 0) return;
    state.counters["run_ms_per_project"] = 1000.0 * run_total / rounds / kProjects;
    state.counters["copy_ms_per_project"] = 1000.0 * copy_total / rounds / kProjects;
    state.counters["run_over_copy"] = copy_total > 0 ? run_total / copy_total : 0.0;
    state.counters["converted"] = done;
    state.counters["kb_per_project"] = bytes / 1024.0 / kProjects;
}
BENCHMARK(BM_ConvertProjects)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
