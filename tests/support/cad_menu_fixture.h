// A CAD screen that shows a menu, for the tests of dialogs that grey the
// menu while they are open: the graphics window, the CAD session with a
// redraw routine that draws nothing, and a menu of the given entries
// (CADINFO 201 is 1 once it stands). The owning fixture starts it after its
// own screen and stops it before.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "gfxkit/gfxkit.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace cad_test {

class MenuScreen {
  public:
    using Entry = std::pair<const char*, int16_t>;  // label, code

    // Call with ASSERT_NO_FATAL_FAILURE.
    void start(const std::vector<Entry>& entries) {
        gfxkit::reset();
        cad::reset();
        cad::set_test_geometry(&geometry_);
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        std::string menu;
        for (const Entry& e : entries) {
            std::string item = e.first;
            item.resize(14, ' ');
            item += static_cast<char>(e.second & 0xFF);
            item += static_cast<char>((e.second >> 8) & 0xFF);
            menu += item;
        }
        std::vector<velk::texttab::Text> texts{{kMenuText, menu}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
        table_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(kOwner, table_.data(), static_cast<uint32_t>(table_.size())), 0);
        registered_ = true;
        const velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&no_redraw));
        ASSERT_EQ(CADIN75(int16_t{1}, int16_t{0}, routine), 0);
        ASSERT_GT(CMENU(kMenuText, 0, 0), 0);
        ASSERT_EQ(CADINFO(int16_t{201}), 1);
    }

    void stop() {
        if (registered_) velk::texts::unregister_table(kOwner);
        registered_ = false;
        cad::reset();
        cad::set_test_geometry(nullptr);
        gfxkit::reset();
    }

  private:
    static constexpr int16_t kMenuText = 20650;  // from the tests' own range
    static constexpr uint32_t kOwner = 4713;
    static void no_redraw() {}

    cad::Geometry geometry_{640, 400, 80, 25, 16, 8};
    std::vector<uint8_t> table_;
    bool registered_ = false;
};

}  // namespace cad_test
