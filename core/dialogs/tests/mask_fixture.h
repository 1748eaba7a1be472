// A fresh heap, registry, window stack and message loop on a 25 x 80
// character screen for the mask tests, a base window as the program's own
// screen, test texts of our own, and keys from a key script. A watcher
// object of the message loop records the top window each time INKEY starts
// waiting: what the user sees while the mask waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "layout_check.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace mask_test {

// A field entry of a mask text.
struct Field {
    int16_t row, column;
    uint8_t length, attribute = 255;
};

// A mask text as the format lays it out: "MK", rows, columns, field count,
// two zero words, the field entries, then the lines each ended by a zero.
inline std::string mask_text(int16_t rows, int16_t columns, const std::vector<Field>& fields,
                             const std::vector<std::string>& lines) {
    std::string t(12 + 8 * fields.size(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(t.data());
    p[0] = 'M', p[1] = 'K';
    velk::put_le16(p + 2, static_cast<uint16_t>(rows));
    velk::put_le16(p + 4, static_cast<uint16_t>(columns));
    velk::put_le16(p + 6, static_cast<uint16_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* e = p + 12 + 8 * i;
        velk::put_le16(e, static_cast<uint16_t>(fields[i].row));
        velk::put_le16(e + 2, static_cast<uint16_t>(fields[i].column));
        e[6] = fields[i].length;
        e[7] = fields[i].attribute;
    }
    for (const std::string& l : lines) t += l + std::string(1, '\0');
    return t;
}

struct Seen {
    int16_t number = 0;
    std::vector<std::string> rows;  // inner rows of the top window
};

inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

// What the watcher takes is the test's, though the wait it looks at runs
// inside a library routine: a failure walk refuses only the libraries'
// allocations, so it counts none of the watcher's.
struct OutsideTheLibraries {
    const int32_t calls = plat::g_library_calls;
    OutsideTheLibraries() { plat::g_library_calls = 0; }
    ~OutsideTheLibraries() { plat::g_library_calls = calls; }
    OutsideTheLibraries(const OutsideTheLibraries&) = delete;
    OutsideTheLibraries& operator=(const OutsideTheLibraries&) = delete;
};

inline int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const OutsideTheLibraries outside;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& w = *screen::window_at(count);
    Seen s;
    s.number = w.number;
    for (int16_t r = 0; r < w.bottom - w.top; ++r) s.rows.push_back(screen::window_row(w.number, r));
    seen().push_back(s);
    return 0;
}

class MaskTest : public ::testing::Test {
  protected:
    // Texts of the tests: 30200 on.
    static constexpr int16_t kMask = 30200;
    static constexpr int16_t kNotMask = 30201;
    static constexpr int16_t kMissing = 30299;

    void SetUp() override {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/velk-msk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        plat::msgbox_reset();
        plat::keyscript_reset();
        velk::texts::reset();
        velk::ptv::reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        base_ = SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave);
        ASSERT_GT(base_, 0);
        seen().clear();
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
        // The tests' mask at 30200 is laid out wrong on purpose (an empty
        // line of length zero, a line too long, one line too many) to see
        // what MSK_NEU makes of it.
        velk_test::allow_layout_faults("mask 30200 ");
    }
    void TearDown() override {
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
        rt::close(rt::kProtocolUnit);
        if (!table_.empty()) velk::texts::unregister_table(kTableOwner);
        screen_test::stop_screen();
        // Tables and editors take virtual memory blocks: the next test
        // starts without the sets they opened.
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Registers the test texts in place of those registered before.
    void texts(std::vector<velk::texttab::Text> list) {
        if (!table_.empty()) velk::texts::unregister_table(kTableOwner);
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(list, error)) << error;
        table_ = velk::texttab::build_table(list);
        ASSERT_GE(velk::texts::register_table(kTableOwner, table_.data(), static_cast<uint32_t>(table_.size())), 0);
    }
    // The keys of the test, one script item a line.
    void script(const std::string& items) {
        const std::string path = dir_ + "/keys.txt";
        std::ofstream(path, std::ios::binary) << items << "\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }
    std::string protocol() {
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The help window's rows on the page HLF_ZEIG shows first; Esc closes it.
    std::string help_shown(int16_t id, int16_t page) {
        seen().clear();
        script("<Esc>");
        HLF_ZEIG(id, page);
        std::string all;
        if (!seen().empty())
            for (const std::string& r : seen().front().rows) all += r + "\n";
        return all;
    }
    std::string row(int16_t r, int16_t window = 0) const { return screen::window_row(window == 0 ? base_ : window, r); }
    static int16_t mask_new(uint16_t flags, int16_t text, int16_t x, int16_t y, int32_t fifth = 0) {
        return MSK_NEU(flags, text, x, y, fifth);
    }
    static int16_t bind(int16_t mask, int16_t object, int16_t field, int16_t count = 1) {
        return MSK_FELD(count, object, field, mask);
    }
    static int16_t run(int16_t mask, int16_t mode = 0) {
        int16_t key = 0;
        return MSK_BEARB(mode, mask, key);
    }

    static constexpr uint32_t kTableOwner = 0x4D41534B;
    std::string dir_;
    screen::Geometry geometry_;
    std::vector<uint8_t> table_;
    int16_t base_ = 0;
};

}  // namespace mask_test
