// Fixture of the point management tests: the mask fixture's screen, heap
// and key script, a fresh project folder PROJ as the current folder with
// its project file, block memory for the status tables, and the library's
// messages and point code table answered by the test.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "block/blocks.h"
#include "block/vmb.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/process.h"
#include "ptmgr/hooks.h"
#include "sitelib/pointinfo.h"
#include "velk/cnf.h"
#include "velk/ptv.h"

namespace ptmgr_test {

struct Shown {
    int16_t kind;
    int16_t text;
    std::string insert;
    int16_t position = 0;
};

inline std::vector<Shown>& shown() {
    static std::vector<Shown> s;
    return s;
}
// Answers to questions, in order; 0 (yes) when none is left.
inline std::vector<int16_t>& answers() {
    static std::vector<int16_t> a;
    return a;
}
// A message of the text-with-variables buffer (text -1) is kept whole, its
// lines joined by '\n'.
inline int16_t capture(int16_t kind, int16_t position, int16_t text, const char* insert, int32_t insert_len) {
    std::string shown_text(insert, static_cast<size_t>(insert_len));
    if (text <= 0) {
        const int16_t length = PTV_LENG(int16_t{0});
        shown_text.assign(static_cast<size_t>(std::max<int16_t>(length, 0)), '\0');
        if (length > 0) PTVKOP(int16_t{1}, shown_text.data(), length, length);
        for (char& c : shown_text)
            if (c == '\0') c = '\n';
    }
    shown().push_back({kind, text, shown_text, position});
    if (answers().empty()) return 0;
    const int16_t a = answers().front();
    answers().erase(answers().begin());
    return a;
}
inline bool was_shown(int16_t text) {
    for (const Shown& s : shown())
        if (s.text == text) return true;
    return false;
}

// The point code table of the tests: (code, designation) in order.
inline std::vector<std::pair<int16_t, std::string>>& codes() {
    static std::vector<std::pair<int16_t, std::string>> c;
    return c;
}
inline int16_t code_table(int16_t mode, int16_t& code, char* designation) {
    static size_t next = 0;
    std::memset(designation, ' ', 40);
    const auto put = [&](size_t i) {
        code = codes()[i].first;
        std::memcpy(designation, codes()[i].second.data(), std::min<size_t>(codes()[i].second.size(), 40));
        return int16_t{0};
    };
    if (mode == 1) next = 0;
    if (mode == 1 || mode == 2) return next < codes().size() ? put(next++) : int16_t{-1};
    for (size_t i = 0; i < codes().size(); ++i)
        if (codes()[i].first == code) return put(i);
    return -1;
}

class PtmgrTest : public mask_test::MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::create_directories(proj());
        std::filesystem::current_path(proj());
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_);
        filesys::reset_state();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        shown().clear();
        answers().clear();
        codes().clear();
        ptmgr::reset_state();
        sitelib::pointinfo_reset();  // its place is of another test's screen
        ptmgr::set_message_hook(capture);
        ptmgr::set_code_table_hook(code_table);
        ptmgr::set_stop_hook([] { return false; });
    }
    void TearDown() override {
        ptmgr::reset_hooks();
        ptmgr::reset_state();
        sitelib::pointinfo_reset();
        block::vmb_reset();
        block::blocks_reset();
        CNF_RESET();
        filesys::reset_state();
        plat::files_reset();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        std::filesystem::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    std::filesystem::path proj() const { return std::filesystem::path(dir_) / "PROJ"; }
    // The keys of the test, read in by the test itself: they are the test's
    // input, so a failure walk refuses what the routines allocate, never the
    // reading of the script (which the first wait for a key would do inside
    // the routine walked, and its guard would catch).
    void script(const std::string& items) {
        MaskTest::script(items);
        int32_t bad_line = 0;
        (void)plat::keyscript_load(bad_line);  // a bad line shows as the keys the test misses
    }

    std::filesystem::path old_cwd_;
    bool had_velk_ = false;
    std::string old_velk_;
};

// A blank-padded field.
inline std::string field(const std::string& s, size_t n) {
    std::string f = s;
    f.resize(n, ' ');
    return f;
}

}  // namespace ptmgr_test
