// A project folder per test as the current folder, with its project file,
// block memory, and the dialog fixture's headless screen, whose watcher
// records every box while it waits. Record files of the site plan are made
// here through the record-file routines.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "flaeche/menuflag.h"
#include "mesh/tables.h"
#include "screen/keyfield.h"
#include "sitelib/codetables.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace store_test {

using dialog_test::seen;

class StoreTest : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        block::mdb_reset();
        // Menu bars keep their entries in block memory of the private heap,
        // which each test starts afresh.
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        mesh::tables_reset();
        flaeche::menuflag_reset();
    }
    void TearDown() override {
        tbx::tbx_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::vmb_reset();
        sitelib::store_reset();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }

    // A record file as the site plan keeps it: record -1 with the version
    // (none when version is 0) and `records` records of 8 bytes.
    static void make_file(const std::string& name, int16_t version, int records) {
        const int16_t set =
            MDB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()), int16_t{1}, int16_t{0}, int16_t{1});
        ASSERT_GT(set, 0);
        if (version != 0) {
            uint8_t v[2];
            velk::put_le16(v, static_cast<uint16_t>(version));
            int32_t minus_one = -1;
            ASSERT_EQ(MDB_SHR(int16_t{0}, set, minus_one, velk::to_addr(v), int16_t{2}, int16_t{0}), 0);
        }
        for (int i = 0; i < records; ++i) add_record(set);
        ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    }
    static void add_record(int16_t set) {
        uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        int32_t number = 0;
        const double box[4] = {0, 0, 1, 1};
        ASSERT_EQ(MDB_SHRM(int16_t{0}, set, number, velk::to_addr(data), int16_t{8}, int16_t{0}, box), 0);
    }
    // The version word of record -1 of an open record file, or the read status.
    static int16_t version_of(int16_t set) {
        uint8_t v[34] = {};
        int16_t mode = 0, length = 0, code = 0;
        int32_t number = -1;
        const int16_t st = MDB_LES(mode, set, number, velk::to_addr(v), int16_t{34}, length, code);
        return st < 0 ? st : velk::get_i16(v);
    }
    static std::string bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static int16_t open(int16_t mode, int16_t type, int16_t layer, uint8_t mask = 0) {
        int16_t l = layer;
        return MDVERW(mode, type, l, mask);
    }
    static int16_t entries() {
        int16_t n = -1;
        LAG_NPV(int16_t{1}, n);
        return n;
    }
    // Entry n: its handle state (part 1) and layer + 256 x data type (part 2).
    static int16_t handle_of(int16_t entry) {
        int16_t v = -999;
        LAG_DATPVLES(int16_t{1}, entry, v);
        return v;
    }
    static int16_t key_of(int16_t entry) {
        int16_t v = -999;
        LAG_DATPVLES(int16_t{2}, entry, v);
        return v;
    }
    static int16_t boxes() { return static_cast<int16_t>(seen().size()); }
    static bool box_says(size_t n, const std::string& text) {
        if (n >= seen().size()) return false;
        for (const std::string& row : seen()[n].rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    // A button of another owner (a host program's) on a blank row of the
    // waiting window, clicked: its key ends the window's input as a menu or
    // tool key would.
    static void click_other_button(const dialog_test::Seen& s, int16_t code) {
        for (int r = 0; r < s.height; ++r) {
            if (s.row(r).find_first_not_of(' ') != std::string::npos) continue;
            const auto row = static_cast<int16_t>(s.top + 1 + r), column = static_cast<int16_t>(s.left + 2);
            ASSERT_GE(TASTDEF(int16_t{0}, row, column, int16_t{1}, int16_t{4}, code), 0);
            dialog_test::DialogTest::post_click(row, column);
            return;
        }
        FAIL() << "no blank row";
    }

    std::filesystem::path old_;
};

}  // namespace store_test
