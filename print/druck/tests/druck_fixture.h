// A fresh print job in a folder of its own: the folder is current and is
// also the system folder, unit 99 goes to a file there, and the heap runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "druck/druck.h"
#include "../../gdiprn/tests/profile_fixture.h"
#include "gdiprn/device.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "system_folder.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace druck_test {

// Keys a test gives before they are asked for, and how often INKEY waited.
inline std::deque<plat::InputEvent>& scripted_keys() {
    static std::deque<plat::InputEvent> keys;
    return keys;
}
inline int& key_waits() {
    static int n = 0;
    return n;
}
// Runs each time INKEY starts waiting, before the next key is given: a
// test looks at what is shown while a box or mask waits.
inline std::function<void()>& on_wait() {
    static std::function<void()> f;
    return f;
}

// Answers every box and mask: an input object of the message loop that
// posts the next scripted key, else Esc, each time INKEY starts waiting.
inline int32_t answer_with_escape(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    ++key_waits();
    if (on_wait()) {
        // The test's look at the screen is its own work, run inside INKEY: a
        // failure walk must not refuse its memory (INKEY could not answer it).
        struct TestsOwnCode {
            int32_t saved = plat::g_library_calls;
            TestsOwnCode() { plat::g_library_calls = 0; }
            ~TestsOwnCode() { plat::g_library_calls = saved; }
        } outside;
        on_wait()();
    }
    plat::InputEvent ev;
    ev.key = plat::Key::kEscape;
    if (!scripted_keys().empty()) {
        ev = scripted_keys().front();
        scripted_keys().pop_front();
    }
    plat::display_post_event(ev);
    return 0;
}

// Every cell of the screen, row by row.
inline std::string screen_text() {
    std::string s;
    for (int16_t r = 0; r < 25; ++r) {
        for (int16_t c = 0; c < 80; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            s += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        s += '\n';
    }
    return s;
}

class DruckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-druck"));
        dir_ = folder_.path();
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        plat::keyscript_reset();
        ASSERT_NO_FATAL_FAILURE(profile_fixture::start_print_layer(answer_with_escape));
        scripted_keys().clear();
        key_waits() = 0;
        on_wait() = nullptr;
        druck::test::reset();
        plat::msgbox_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
    }
    void TearDown() override {
        on_wait() = nullptr;
        // A test cut short by a failed assertion ends its job as every
        // caller does: the job's file is not left open after it.
        if (HasFatalFailure()) DENDE();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen_test::stop_screen();
        block::heap_reset();
        folder_.leave();
    }

    // General configuration: the ASCII page size and company head 1.
    void write_configuration(const std::vector<std::string>& company, bool with_page = true) {
        ASSERT_EQ(CNFNEU(1), 0);
        if (with_page) {
            uint8_t page[8];
            velk::put_le16(page, 92);
            velk::put_le16(page + 2, 66);
            velk::put_le16(page + 4, 120);
            velk::put_le16(page + 6, 66);
            ASSERT_EQ(CNFSHR(1, 1215, page, 8), 0);
        }
        std::string head(6 * 86, ' ');
        for (size_t i = 0; i < company.size() && i < 6; ++i) head.replace(i * 86, company[i].size(), company[i]);
        ASSERT_EQ(CNFSHR(1, 1410, head.data(), static_cast<int16_t>(head.size())), 0);
    }
    // Project file: project text and head settings (company head 1).
    void write_project(bool ldat = true, bool lstd = true, bool lseit = true) {
        ASSERT_EQ(CNFNEU(2), 0);
        std::string project = "Teststrecke Nord";
        project.resize(76, ' ');
        ASSERT_EQ(CNFSHR(2, 20010, project.data(), 76), 0);
        std::string settings(521, '\0');
        settings[0] = 1;
        settings[2] = ldat;
        settings[3] = lstd;
        settings[4] = lseit;
        ASSERT_EQ(CNFSHR(2, 20030, settings.data(), 521), 0);
    }

    int16_t ascii_target(const std::string& name = "LISTE.TXT") {
        std::string n = name;
        const int16_t kind = 1, first = 1;
        return DRU_AUSGDDAT(kind, n.data(), static_cast<int32_t>(n.size()), "", 0, first);
    }

    std::string file(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    }
    // Lines of a file, ended by CR LF.
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> out;
        const std::string all = file(name);
        size_t from = 0;
        while (from < all.size()) {
            size_t end = all.find("\r\n", from);
            if (end == std::string::npos) end = all.size();
            out.push_back(all.substr(from, end - from));
            from = end + 2;
        }
        return out;
    }
    static int count_of(const std::vector<int16_t>& v, int16_t n) {
        int c = 0;
        for (int16_t x : v) c += x == n;
        return c;
    }

    screen::Geometry geometry_;
    screen_test::SystemFolder folder_;
    std::string dir_;
};

}  // namespace druck_test
