// The layer choice marks a layer's data-type column by the record files the
// table of record files holds for that layer: a file of the layer's name
// that lies on disk without an entry there is not the site plan's and sets
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "sitelib/drawsettings.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "sitelib/settings.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<uint8_t>>& rows_seen() {
    static std::vector<std::vector<uint8_t>> r;
    return r;
}

// The choice as the editor gets it; Esc.
int16_t note_rows(int16_t table, LvsControl&) {
    rows_seen().clear();
    for (int16_t k = 1; k <= STB_INFO(table, int16_t{7}); ++k) {
        std::vector<uint8_t> row(70);
        EXPECT_GT(STB_LES(table, k, velk::to_addr(row.data())), 0);
        rows_seen().push_back(row);
    }
    return 27;
}

class LayerChoiceCount : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        LVERWI();
    }
    void TearDown() override {
        sitelib::set_layer_choice_editor(nullptr);
        sitelib::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        fs::current_path(old_);
        MenuTest::TearDown();
    }
    static std::string file_name(int16_t type, int16_t layer) {
        char name[sitelib::kFileNameLength];
        MDNAME(type, layer, name, sitelib::kFileNameLength);
        return std::string(name, strnlen(name, sizeof name));
    }
    plat_test::TempDir tmp_;
    fs::path old_;
};

TEST_F(LayerChoiceCount, AFileTheTableDoesNotHoldSetsNoColumn) {
    int16_t n = 0;
    const int16_t layers = SHIDAT(int16_t{1}, n);
    ASSERT_GT(layers, 0);
    for (int16_t layer = 1; layer <= 2; ++layer) {
        sitelib::LayerRecord r{};
        r.number = layer;
        std::memset(r.name, ' ', sizeof r.name);
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.name[0] = 'S';
        r.name[1] = static_cast<char>('0' + layer);
        r.flags = 3;
        r.sequence = layer;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(layers, int16_t{0}, velk::to_addr(raw)), 0);
    }
    SHIDAT(int16_t{2}, n);
    // A symbol of layer 1, its file closed; the same bytes under layer 2's
    // name, which no entry of the table names.
    int16_t l = 1;
    const int16_t symbols = MDVERW(int16_t{1}, int16_t{6}, l, uint8_t{0});
    ASSERT_GT(symbols, 0);
    sitelib::SymbolRecord sym{};
    SYMB_INI(sym);
    int16_t record = 0;
    ASSERT_GE(SYMB_SHR32(int16_t{0}, symbols, record, int16_t{3}, sym), 0);
    l = 1;
    EXPECT_EQ(MDVERW(int16_t{9}, int16_t{6}, l, uint8_t{0}), 0);
    fs::copy_file(file_name(6, 1), file_name(6, 2));
    l = 2;
    ASSERT_LE(MDVERW(int16_t{10}, int16_t{6}, l, uint8_t{0}), 0) << "layer 2 has no symbol file in the table";

    sitelib::set_layer_choice_editor(note_rows);
    ZEICH_WAHL(int16_t{0});
    ASSERT_EQ(rows_seen().size(), 2u);
    for (const auto& row : rows_seen()) {
        const bool first = row[1] == '1';
        EXPECT_EQ(velk::get_i16(row.data() + 60), first ? 1 : 0) << "symbols of layer " << row[1];
    }
}

}  // namespace
