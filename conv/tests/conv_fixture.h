// A converter run in a folder of the test: the test modules are copied
// into a module folder under the names each test wants, project PROJ1 is
// current, boxes and waits are answered from a queue of keys (Esc when it
// is empty) or from a keyboard, and the rows of the top window are kept at
// every wait.
#pragma once

#include "platform/memory.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "conv/conv75.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/hooks.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "platform/cp850.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace conv_test {

namespace fs = std::filesystem;

inline std::string g_modules;  // folder the test modules are loaded from
inline std::string modules_dir() { return g_modules; }

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keys that answer the next waits: characters, 27 for Esc, 0 for none, or
// a special key or an Alt key made by the helpers below.
constexpr int kSpecial = 0x10000, kAltChar = 0x20000;
inline int special(plat::Key k) { return kSpecial | static_cast<int>(k); }
inline int alt(char c) { return kAltChar | static_cast<uint8_t>(c); }
inline const int kEnter = special(plat::Key::kEnter), kInsert = special(plat::Key::kInsert),
                 kDelete = special(plat::Key::kDelete), kUp = special(plat::Key::kUp),
                 kDown = special(plat::Key::kDown);
inline std::deque<int>& answers() {
    static std::deque<int> a;
    return a;
}
// The rows of the top window at each wait.
inline std::vector<std::string>& seen() {
    static std::vector<std::string> s;
    return s;
}
// The rows of every window at each wait.
inline std::vector<std::string>& seen_all() {
    static std::vector<std::string> s;
    return s;
}

// Set while the keys come from the keyboard of a real window: the queue
// then gives none.
inline bool& keys_from_keyboard() {
    static bool k = false;
    return k;
}

// Waits in a row that found no answer left; each test starts from 0.
inline int& idle_waits() {
    static int idle = 0;
    return idle;
}

// Held while the test's own code runs inside the message loop (an input
// object): what it asks is kept out of the walk's count, so that the walk
// refuses only what the converter asks.
struct TestCode {
    int32_t saved = plat::g_library_calls;
    TestCode() { plat::g_library_calls = 0; }
    ~TestCode() { plat::g_library_calls = saved; }
    TestCode(const TestCode&) = delete;
    TestCode& operator=(const TestCode&) = delete;
};

inline int32_t answer_waits(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const TestCode test_code;
    const int16_t count = screen::window_count();
    for (int16_t i = 1; i <= count; ++i) {
        const WindowRecord& w = *screen::window_at(i);
        for (int16_t row = 0; row < w.bottom - w.top; ++row) seen_all().push_back(screen::window_row(w.number, row));
    }
    bool stop_question = false;
    if (count > 0) {
        const WindowRecord& w = *screen::window_at(count);
        for (int16_t row = 0; row < w.bottom - w.top; ++row) {
            seen().push_back(screen::window_row(w.number, row));
            stop_question = stop_question || seen().back().find("Konvertierung abbrechen?") != std::string::npos;
        }
    }
    if (keys_from_keyboard()) return 0;
    // A run that keeps waiting once every answer is taken is stuck in a loop.
    int& idle = idle_waits();
    idle = answers().empty() ? idle + 1 : 0;
    if (idle > 50) {
        std::fprintf(stderr, "conv test: still waiting after every answer was taken\n");
        std::abort();
    }
    if (std::getenv("CONV_TEST_SHOW") != nullptr)
        for (size_t i = seen().size() - std::min<size_t>(seen().size(), 12); i < seen().size(); ++i)
            std::fprintf(stderr, "|%s|\n", seen()[i].c_str());
    plat::InputEvent ev;
    // Once every answer is taken the run meets a user who wants out: Esc
    // leaves each window; and when that has not ended it after some waits,
    // the stop question (where Esc answers "nein" and goes back to the
    // selection) is answered "ja".
    const int key = !answers().empty() ? answers().front() : stop_question && idle > 10 ? 'J' : 27;
    if (!answers().empty()) answers().pop_front();
    if (key == 0) return 0;
    if (key == 27) {
        ev.key = plat::Key::kEscape;
    } else if ((key & kSpecial) != 0) {
        ev.key = static_cast<plat::Key>(key & 0xff);
    } else if ((key & kAltChar) != 0) {
        ev.ch = static_cast<uint8_t>(key & 0xff);
        ev.modifiers = plat::kModAlt;
    } else {
        ev.ch = static_cast<uint8_t>(key);
    }
    plat::display_post_event(ev);
    return 0;
}

// The test module library, found beside the converter's own.
inline std::string test_module_library() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&DREHKREISEL), &info);
    return (fs::path(info.dli_fname).parent_path() / "TCVMOD.DLL").string();
}

inline const char* const kNames[] = {"CV_SETUP", "CV_INDEX", "CV_ALIGN", "CV_POINT", "CV_SITE", "CV_TURN",
                                     "CV_IMAGE", "CV_CATCH", "CV_SEWER", "CV_COSTS", "CV_DTM",  "CV_FORMS"};

// A project folder with a project file of the version (below).
inline void make_project(const fs::path& folder, const std::string& version);

class Conv : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = fs::temp_directory_path().string() + "/velk-conv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "mods");
        fs::create_directories(dir_ / "PROJ1");
        g_modules = (dir_ / "mods").string() + "/";
        filesys::set_start_dir_provider(modules_dir);
        plat::current_dir(old_cwd_);
        plat::set_current_dir((dir_ / "PROJ1").string());
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        block::vmb_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        screen_test::start_screen(geometry_);
        plat::keyscript_reset();
        velk::help::reset();
        velk::msgbox::reset();
        BFINI(int16_t{0}, int16_t{0});
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(answer_waits));
        CNF_RESET();
        velk::ptv::reset();
        druck::test::reset();
        plat::msgbox_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, (dir_ / "protocol.txt").string()), 0);
        conv::reset();
        dindex::reset();
        answers().clear();
        keys_from_keyboard() = false;
        idle_waits() = 0;
        seen().clear();
        seen_all().clear();
    }
    void TearDown() override {
        conv::reset();
        dindex::reset();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen_test::stop_screen();
        filesys::set_start_dir_provider(nullptr);
        plat::set_current_dir(old_cwd_);
        block::blocks_reset();
        block::vmb_reset();
        block::heap_reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The named modules as libraries of their own; every other is missing.
    void install(const std::vector<std::string>& names) {
        for (const std::string& n : names) fs::copy_file(test_module_library(), dir_ / "mods" / (n + ".DLL"));
    }
    // A library under the module's name that lacks its routine.
    void install_without_routine(const std::string& name) {
        fs::copy_file(fs::path(test_module_library()).parent_path() / "TCVNONE.DLL", dir_ / "mods" / (name + ".DLL"));
    }
    void install_all() { install({std::begin(kNames), std::end(kNames)}); }
    void plan(const std::string& text, const std::string& project = "PROJ1") {
        std::ofstream(dir_ / project / "modules.txt") << text;
    }
    // A project folder with a project file of the version.
    void project(const std::string& name, const std::string& version) { make_project(dir_ / name, version); }
    std::vector<std::string> calls(const std::string& project = "PROJ1") const {
        std::ifstream in(dir_ / project / "calls.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Converts PROJ1 with the report open; the loop result.
    int16_t convert() {
        EXPECT_EQ(conv::report_open(), 0);
        conv::module_loop(1);
        const int16_t result = conv::module_loop(2);
        conv::report_close();
        return result;
    }
    std::string protocol() const { return slurp(dir_ / "PROJ1" / "CONV75.DRU"); }

    fs::path dir_;
    std::string old_cwd_;
    screen::Geometry geometry_{};
};

// A host path (UTF-8) in the system's notation, as the system's file
// routines take it.
inline std::string system_path(const fs::path& p) { return plat::to_system_path(p.string()); }

// A text (UTF-8) as the screen and the protocol file hold it.
inline std::string cp850(const std::string& utf8) { return plat::utf8_to_cp850(utf8); }

// The rows of every window as they stand now, kept as at a wait.
inline void keep_rows_now() {
    const int16_t count = screen::window_count();
    for (int16_t i = 1; i <= count; ++i) {
        const WindowRecord& w = *screen::window_at(i);
        for (int16_t row = 0; row < w.bottom - w.top; ++row) seen_all().push_back(screen::window_row(w.number, row));
    }
}

// A project folder anywhere (its name may hold any letter) with a project
// file of the version.
inline void make_project(const fs::path& folder, const std::string& version) {
    fs::create_directories(folder);
    std::string here;
    plat::current_dir(here);
    ASSERT_EQ(plat::set_current_dir(system_path(folder)), 0);
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    std::string rec = "VELKOR  " + version + "     ";
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{1}, rec.data(), int16_t{16}), 0);
    CNFZU(int16_t{2});
    CNF_RESET();
    plat::set_current_dir(here);
}

// Runs a launcher as a program of its own in the start folder, driven by the
// documented key script (no test run: a script that runs out ends it), with
// its temporary folder and the settings given; each setting left empty is
// taken away for the run. The environment and current folder are as they
// were afterwards. The launcher's exit code.
inline int run_unattended(const std::string& launcher, const fs::path& start, const fs::path& tmp,
                          const std::vector<std::pair<std::string, std::string>>& more = {}) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"VELK_INPUT", std::string(VELK_SOURCE_DIR) + "/conv/unattended.keys"},
        {"VELK_DISPLAY", "headless"},
        {"TMPDIR", tmp.string()},
        {"TMP", tmp.string()},
        {"TEMP", tmp.string()},
        {"VELK_TEST", ""},
        {"DISPLAY", ""}};
    env.insert(env.end(), more.begin(), more.end());
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : env) {
        std::string old;
        saved.emplace_back(name, plat::env_get(name, old) ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty())
            plat::env_unset(name);
        else
            plat::env_set(name, value);
    }
    std::string here;
    plat::current_dir(here);
    plat::set_current_dir(start.string());
    int32_t code = -1;
    EXPECT_EQ(plat::process_start({launcher}, true, &code), 0);
    plat::set_current_dir(here);
    for (const auto& [name, value] : saved) {
        if (value)
            plat::env_set(name, *value);
        else
            plat::env_unset(name);
    }
    return code;
}

}  // namespace conv_test
