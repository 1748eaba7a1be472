// What a converter module reported through its hooks, for the module
// tests: every hook of recording_hooks() writes into the one report, and a
// test sets what the progress service answers; and the fixture the module
// tests start from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cvmod/report.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "test_dir.h"
#include "velk/ptv.h"

namespace cvmod_test {

struct Report {
    std::vector<std::string> protocol, window;   // lines as UTF-8
    std::vector<int16_t> steps;                  // weights passed to the progress service
    int warnings = 0, errors = 0, progress = 0;  // progress: the sum of the weights
    int16_t answer = 0;                          // what the progress service answers
    int answer_after = 0;                        // calls answered 0 before `answer` is given
    int stop_at = -1;                            // the progress call (counted from 1) that answers -1
};

inline Report& report() {
    static Report r;
    return r;
}

// The line in the text buffer, as UTF-8.
inline std::string buffer_line() {
    char line[200];
    const int16_t n = PTVKOP(int16_t{11}, line, sizeof line, int16_t{200});
    return plat::cp850_to_utf8(std::string_view(line, static_cast<size_t>(n > 0 ? n : 0)));
}

inline bool said(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The hooks are the test's code, though a module calls them: a failure walk
// refuses only what the libraries ask, so what the hooks take is not counted
// (the routines they call from here are counted as calls of their own).
struct OutsideTheLibraries {
    const int32_t calls = plat::g_library_calls;
    OutsideTheLibraries() { plat::g_library_calls = 0; }
    ~OutsideTheLibraries() { plat::g_library_calls = calls; }
    OutsideTheLibraries(const OutsideTheLibraries&) = delete;
    OutsideTheLibraries& operator=(const OutsideTheLibraries&) = delete;
};

inline cvmod::ReportHooks recording_hooks() {
    cvmod::ReportHooks h;
    h.progress = [](const int16_t& weight) -> int16_t {
        const OutsideTheLibraries outside;
        Report& r = report();
        r.steps.push_back(weight);
        r.progress += weight;
        if (static_cast<int>(r.steps.size()) == r.stop_at) return -1;
        if (r.answer_after > 0) {
            --r.answer_after;
            return 0;
        }
        return r.answer;
    };
    h.protocol_text = [](const int16_t& n) {
        const OutsideTheLibraries outside;
        if (n > 0) PTV_EIN(n);
        report().protocol.push_back(buffer_line());
    };
    h.window_text = [](const int16_t& n) {
        const OutsideTheLibraries outside;
        if (n > 0) PTV_EIN(n);
        report().window.push_back(buffer_line());
    };
    h.protocol = [] {
        const OutsideTheLibraries outside;
        report().protocol.push_back(buffer_line());
    };
    h.window = [] {
        const OutsideTheLibraries outside;
        report().window.push_back(buffer_line());
    };
    h.warning = [] { ++report().warnings; };
    h.error = [] { ++report().errors; };
    return h;
}

// The fixture of a module's tests: a temporary folder as the current one
// and the module's hooks recording into the report (SetHooks: the module's
// set_report_hooks). A module's fixture adds its own resets around these.
template <void (*SetHooks)(const cvmod::ReportHooks&)>
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        plat::set_current_dir(tmp_.path());
        report() = Report{};
        SetHooks(recording_hooks());
    }
    void TearDown() override {
        plat::io_fail_disarm();
        SetHooks(cvmod::ReportHooks{});
        plat::set_current_dir(old_cwd_);
    }
    std::filesystem::path file(const std::string& name) const { return std::filesystem::path(tmp_.path()) / name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tmp_.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    plat_test::TempDir tmp_;
    std::string old_cwd_;
};

}  // namespace cvmod_test
