// Test fixture of the editor run: a fresh temporary project folder with its
// project file, heap, block system, a 25 x 80 screen and the message loop,
// keys from a key script. A watcher of the message loop records the
// editor window's rows each time INKEY starts waiting and, as a guard,
// leaves the editor with Alt+X when a script runs dry.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "recedit/undo.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "screen_fixture.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace editor_test {

// What the editor window showed at one key wait: its inner rows.
using Rows = std::vector<std::string>;

inline std::vector<Rows>& seen() {
    static std::vector<Rows> s;
    return s;
}
// A check or action at the nth key wait (from 1).
inline std::vector<std::function<void()>>& steps() {
    static std::vector<std::function<void()>> s;
    return s;
}
// Keys for dialogs and message boxes: posted one at a time whenever a
// window other than the editor's waits (the editor shows its menu bar).
inline std::deque<std::string>& box_keys() {
    static std::deque<std::string> k;
    return k;
}
inline void post_key(const std::string& item) {
    std::vector<plat::ScriptItem> items;
    int32_t bad = 0;
    if (!plat::keyscript_parse(item, items, bad)) return;
    for (const plat::ScriptItem& i : items) plat::display_post_event(i.event);
}
inline int& waits() {
    static int n = 0;
    return n;
}
inline int& script_waits() {
    static int n = 1000;
    return n;
}
// The key script has run dry: the message loop answered a wait in the
// user's place (its count of such answers grew since the run began). A run
// a refusal turned aside ends through the guard then, before the loop gives
// up on it.
inline bool& script_dry() {
    static bool dry = false;
    return dry;
}
inline int32_t& idle_answers_before() {
    static int32_t n = 0;
    return n;
}
inline void script_not_dry() {
    script_dry() = false;
    idle_answers_before() = screen::inkey_idle_answers();
}

// The editor's window is the topmost one that is wide enough.
inline Rows top_rows() {
    Rows rows;
    const int16_t count = screen::window_count();
    if (count == 0) return rows;
    const WindowRecord& w = *screen::window_at(count);
    const int h = w.bottom - w.top - 2;
    for (int16_t r = 0; r < h; ++r) rows.push_back(screen::window_row(w.number, r));
    return rows;
}

// The editor waits when its menu bar heads the top window. A window the
// stack had no room for opens at the screen's fallback size, where the bar
// is cut after its first labels.
inline bool editor_shown(const Rows& rows) {
    if (rows.empty()) return false;
    const std::string& bar = rows[0];
    if (bar.find("Block") != std::string::npos && bar.find("Suchen") != std::string::npos) return true;
    static const std::string full = " Datei  Block  Suchen  Anzeigen  Hilfe";
    const size_t end = bar.find_last_not_of(' ');
    return end != std::string::npos && end + 1 >= 6 && full.compare(0, end + 1, bar, 0, end + 1) == 0;
}

inline int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    // The watcher is the test's own code, though INKEY calls it: a walk
    // refuses nothing of what it records (the library calls its steps make
    // are counted again by their guards).
    struct TestCode {
        int32_t saved = plat::g_library_calls;
        TestCode() { plat::g_library_calls = 0; }
        ~TestCode() { plat::g_library_calls = saved; }
    } test_code;
    static bool box_due = false;
    if (message == screen::kInpMsgAfter && screen::inkey_idle_answers() > idle_answers_before()) script_dry() = true;
    if (message == screen::kInpMsgIdle && box_due) {
        box_due = false;
        post_key(box_keys().front());
        box_keys().pop_front();
        return 0;
    }
    if (message != screen::kInpMsgStart) return 0;
    ++waits();
    seen().push_back(top_rows());
    const Rows& now = seen().back();
    const bool editor = editor_shown(now);
    if (std::getenv("EDITOR_TEST_TRACE") != nullptr) {
        std::fprintf(stderr, "wait %d:", waits());
        for (const std::string& r : now) std::fprintf(stderr, " [%s]", r.c_str());
        std::fprintf(stderr, "\n");
    }
    const size_t n = static_cast<size_t>(waits());
    if (n <= steps().size() && steps()[n - 1]) steps()[n - 1]();
    // The guard, once the script has run dry: the editor is left, a box or
    // mask is answered "no" or left, in turn (counted apart from the waits:
    // a question that comes back every second wait gets both answers).
    static int answers = 0;
    const bool guard = waits() > script_waits() || script_dry();
    if (guard) box_keys() = {editor ? "<Alt+X>" : (answers++ % 2) == 0 ? "n" : "<Esc>"};
    if (!box_keys().empty() && (!editor || guard)) box_due = true;
    return 0;
}

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        block::vmb_reset();
        recedit::reset();
        recedit::undo_reset();
        recedit::editor_reset();
        velk::menus::reset();
        velk::msgbox::reset();
        velk::ptv::reset();
        CNF_RESET();
        CNFNEU(int16_t{2});
        screen_test::start_screen(geometry_);
        plat::msgbox_reset();
        plat::keyscript_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, (tmp_ / "protocol.txt").c_str()), 0);
        BFINI(int16_t{0}, int16_t{0});
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
        seen().clear();
        steps().clear();
        box_keys().clear();
        waits() = 0;
        script_waits() = 1000;
        script_not_dry();
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
    }
    void TearDown() override {
        steps().clear();
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
        rt::close(rt::kProtocolUnit);
        recedit::editor_reset();
        recedit::undo_reset();
        recedit::reset();
        CNF_RESET();
        screen_test::stop_screen();
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        std::filesystem::current_path(old_cwd_);
    }

    // The keys, one script item a line; after them the guard leaves.
    void script(const std::string& items) {
        const std::string path = tmp_ / "keys.txt";
        std::ofstream(path, std::ios::binary) << items << "\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
        int n = 0;
        for (char c : items) n += c == '\n';
        script_waits() = n + 60;
        script_not_dry();
        waits() = 0;
        seen().clear();
    }
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(tmp_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(tmp_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // RECEDIT on a file (empty name: without a file); the status.
    int16_t edit(int16_t flags, const std::string& name = std::string()) {
        std::string field = name;
        field.resize(60, ' ');
        int16_t status = -999;
        RECEDIT(flags, field.data(), 60, status);
        return status;
    }
    std::string protocol() {
        rt::close(rt::kProtocolUnit);
        const std::string s = read_file("protocol.txt");
        rt::open(rt::kProtocolUnit, (tmp_ / "protocol.txt").c_str());
        return s;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
    screen::Geometry geometry_;
};

// A file of n lines "Zeile 1" .. "Zeile n" (CR LF).
inline std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "Zeile " + std::to_string(i) + "\r\n";
    return s;
}

}  // namespace editor_test
