// The layer table: creating it, free numbers, lookups by number and name,
// the drawing order, the active layer and the state bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/stb.h"
#include "mesh/draw.h"
#include "screen/registry.h"
#include "sitelib/drawlayer.h"
#include "sitelib/layerdialogs.h"
#include "sitelib/layers.h"
#include "sitelib/sheets.h"
#include "store_fixture.h"
#include "velk/abi.h"

using namespace store_test;

namespace {

class Layers : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::drawn().clear();
    }
    void TearDown() override {
        if (journal_ > 0) POZ_LOE(journal_);
        sitelib::drawn().clear();
        StoreTest::TearDown();
    }
    // A record put straight into the table.
    static void add(int16_t number, const std::string& name, int16_t sequence = 1, int16_t plot = 1,
                    int16_t flags = 3) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = plot;
        r.flags = flags;
        r.sequence = sequence;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    static int16_t free_number(int16_t journal = 0) {
        int16_t layer = -9;
        EXPECT_EQ(SCH_NEUNR(layer, journal), 0);
        return layer;
    }
    void journal_of(std::vector<int16_t> layers) {
        journal_ = STB_NEU(int16_t{0}, " ", 1, int16_t{24}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(journal_, 0);
        int16_t seq = 1;
        for (const int16_t l : layers) {
            uint8_t raw[24] = {};
            velk::put_le16(raw, static_cast<uint16_t>(seq++));
            velk::put_le16(raw + 2, 0);
            velk::put_le16(raw + 4, static_cast<uint16_t>(l));
            velk::put_le16(raw + 6, static_cast<uint16_t>(l));
            ASSERT_GT(STB_SHR(journal_, int16_t{0}, velk::to_addr(raw)), 0);
        }
    }
    static int16_t state(int16_t layer) {
        int16_t v = -1;
        LAG_KLS(int16_t{1}, layer, v);
        return static_cast<int16_t>(v & 0xff);
    }
    static int16_t active() {
        int16_t v = -1;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    int16_t journal_ = 0;
};

TEST_F(Layers, EmptyProjectGetsAnEmptyTable) {
    int16_t n = -1, v = 3;
    LAG_KLS(int16_t{2}, int16_t{7}, v);
    EXPECT_LT(SHIDAT(int16_t{3}, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(std::filesystem::exists("SCHICHTN.STB"));
    EXPECT_GT(SHIDAT(int16_t{1}, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(std::filesystem::exists("SCHICHTN.STB"));
    EXPECT_EQ(state(7), 0);
    EXPECT_EQ(free_number(), 1);
}

TEST_F(Layers, ADamagedTableIsNotReplaced) {
    { std::ofstream("SCHICHTN.STB", std::ios::binary) << "not a status table at all"; }
    const std::string before = bytes("SCHICHTN.STB");
    int16_t n = -1;
    EXPECT_LT(SHIDAT(int16_t{1}, n), 0);
    int16_t layer = -1, count = 0;
    char long_name[40];
    EXPECT_LT(SCH_EINTRAG32(int16_t{1}, "MAUER", 5, long_name, 40, layer, count), 0);
    EXPECT_EQ(bytes("SCHICHTN.STB"), before);
}

// A layer table whose file holds its layers out of name order: every layer
// is found by name, and a layer made now is there after the table was
// written and opened again.
TEST_F(Layers, ATableOutOfNameOrderKeepsEveryLayer) {
    {
        std::vector<uint8_t> file = {'S', 'T', 0, 0, 66, 0, 3, 0, 14, 0, 2, 0, 2, 0, 0, 0};
        for (const auto& [number, name] : {std::pair<int16_t, std::string>{1, "ZAUN"}, {2, "BAUM"}}) {
            sitelib::LayerRecord r{};
            r.number = number;
            std::memset(r.name, ' ', sizeof r.name);
            std::memcpy(r.name, name.data(), name.size());
            std::memset(r.long_name, ' ', sizeof r.long_name);
            r.flags = 3;
            r.sequence = 1;
            uint8_t raw[sitelib::kLayerRecordSize];
            sitelib::pack_layer(r, raw);
            file.insert(file.end(), raw, raw + sizeof raw);
        }
        std::ofstream("SCHICHTN.STB", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const auto find = [](const std::string& name, int16_t mode = 0) {
        char key[14], long_name[40];
        std::memset(key, ' ', sizeof key);
        std::memcpy(key, name.data(), name.size());
        int16_t layer = -1, count = 0;
        const int16_t at = SCH_EINTRAG32(mode, key, 14, long_name, 40, layer, count);
        return at > 0 ? layer : int16_t{0};
    };
    EXPECT_EQ(find("ZAUN"), 1);
    EXPECT_EQ(find("BAUM"), 2);
    EXPECT_EQ(find("MAUER", 1), 3);
    int16_t n = 0;
    ASSERT_GE(SHIDAT(int16_t{2}, n), 0);
    EXPECT_EQ(find("MAUER"), 3);
    EXPECT_EQ(find("ZAUN"), 1);
    EXPECT_EQ(find("BAUM"), 2);
    ASSERT_GT(SHIDAT(int16_t{0}, n), 0);
    EXPECT_EQ(n, 3);
}

// A layer table whose file holds its layers out of name order: a session
// that only looks layers up, and one whose table is refused, leave the file
// byte for byte as they found it; a session that writes (the start step
// writes the state bytes into the layers) stores the table in order.
TEST_F(Layers, OnlyAWritingSessionRewritesATableOutOfOrder) {
    const auto swapped = [](const std::string& file) {
        std::string b = bytes(file);
        const size_t first = 16, last = 16 + 2 * size_t{sitelib::kLayerRecordSize};
        EXPECT_EQ(b.size(), last + sitelib::kLayerRecordSize);
        for (size_t i = 0; i < sitelib::kLayerRecordSize && last + i < b.size(); ++i)
            std::swap(b[first + i], b[last + i]);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
        return b;
    };
    const auto names_in_file = [](const std::string& file) {
        const std::string b = bytes(file);
        std::vector<std::string> names;
        for (size_t at = 16; at + sitelib::kLayerRecordSize <= b.size(); at += sitelib::kLayerRecordSize)
            names.push_back(velk::field_string(b.data() + at + 2, sitelib::kLayerNameLength));
        return names;
    };
    int16_t n = 0;

    // Not a layer table (byte-string keys), out of its own order: refused.
    {
        const int16_t h = STB_NEU(int16_t{1}, "SCHICHTN.STB", 12, int16_t{sitelib::kLayerRecordSize}, int16_t{2},
                                  int16_t{sitelib::kLayerNameLength}, int16_t{2}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const char* name : {"A", "B", "C"}) {
            uint8_t raw[sitelib::kLayerRecordSize] = {};
            std::memset(raw + 2, ' ', sitelib::kLayerNameLength);
            raw[2] = static_cast<uint8_t>(name[0]);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
        const std::string before = swapped("SCHICHTN.STB");
        EXPECT_EQ(SHIDAT(int16_t{1}, n), block::kStbBadHeader);
        EXPECT_TRUE(bytes("SCHICHTN.STB") == before) << "a table refused";
        std::filesystem::remove("SCHICHTN.STB");
    }

    add(2, "BAUM");
    add(3, "MAUER");
    add(1, "ZAUN");
    ASSERT_GE(SHIDAT(int16_t{2}, n), 0);
    const std::string before = swapped("SCHICHTN.STB");
    ASSERT_EQ(names_in_file("SCHICHTN.STB"), (std::vector<std::string>{"ZAUN", "MAUER", "BAUM"}));

    ASSERT_GT(SHIDAT(int16_t{3}, n), 0);
    EXPECT_EQ(n, 3);
    char name[14], long_name[40];
    int16_t layer = 0, drawn = 0, count = 0;
    for (const auto& [number, wanted] : {std::pair<int16_t, const char*>{1, "ZAUN"}, {2, "BAUM"}, {3, "MAUER"}}) {
        layer = number;
        EXPECT_EQ(SCH_DATEN(int16_t{0}, layer, name, 14, long_name, 40, drawn), 0) << wanted;
        EXPECT_EQ(velk::field_string(name, 14), wanted);
        layer = 0;
        EXPECT_GT(
            SCH_EINTRAG32(int16_t{0}, wanted, static_cast<int32_t>(std::strlen(wanted)), long_name, 40, layer, count),
            0);
        EXPECT_EQ(layer, number) << wanted;
    }
    EXPECT_EQ(SCH_PLOT(int16_t{0}), 3);
    int16_t status = 0;
    SCH_TAB_AUF(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    int16_t sheet_table = 0, sheets = 0;
    BLAT_STB(int16_t{0}, sheet_table, sheets, status);
    EXPECT_EQ(status, 0);
    SCH_TAB_AUF(int16_t{-1}, status);
    ASSERT_GE(SHIDAT(int16_t{2}, n), 0);
    EXPECT_TRUE(bytes("SCHICHTN.STB") == before) << "a session that only read";

    ASSERT_GT(SHIDAT(int16_t{0}, n), 0);
    SCH_KLS();
    ASSERT_GE(SHIDAT(int16_t{2}, n), 0);
    EXPECT_EQ(names_in_file("SCHICHTN.STB"), (std::vector<std::string>{"BAUM", "MAUER", "ZAUN"}));
}

TEST_F(Layers, FreeNumbersSkipGapsHeldByTheJournal) {
    add(1, "A");
    add(2, "B");
    add(5, "C");
    EXPECT_EQ(free_number(), 3);
    journal_of({3, 4});
    EXPECT_EQ(free_number(journal_), 6);
    journal_of({6});  // a journal at the end of the numbers
    EXPECT_EQ(free_number(journal_), 3);
}

// Each refusal is a message box that waits for its answer: both are
// scripted, and a spare Esc ends a third one instead of waiting for ever.
TEST_F(Layers, NinetyNineLayersLeaveNoNumber) {
    for (int16_t i = 1; i <= 99; ++i) add(i, "L" + std::to_string(i));
    script("<Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(free_number(), -1);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "Sie haben schon 99 Schichten angelegt!"));
    int16_t layer = 0, count = 0;
    char long_name[40];
    std::memset(long_name, ' ', sizeof long_name);
    EXPECT_EQ(SCH_EINTRAG32(int16_t{1}, "NEU", 3, long_name, 40, layer, count), 100);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(boxes(), 2);
}

TEST_F(Layers, NamesAreNormalisedForTheKeyButExactByName) {
    int16_t layer = 0, count = 0, drawn = -1;
    char long_name[40];
    std::memcpy(long_name, "Stützmauern", 12);
    std::memset(long_name + 12, ' ', 28);
    ASSERT_GT(SCH_EINTRAG32(int16_t{1}, "Mauer", 5, long_name, 40, layer, count), 0);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(state(1), 3);
    layer = 0;
    EXPECT_EQ(SCH_EINTRAG32(int16_t{0}, " MA UER", 7, long_name, 40, layer, count), 1);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(std::string(long_name, 12), "Stützmauern");
    char name[14];
    std::memcpy(name, "MAUER         ", 14);
    layer = 0;
    EXPECT_EQ(SCH_DATEN(int16_t{1}, layer, name, 14, long_name, 40, drawn), 1);
    std::memcpy(name, "Mauer         ", 14);
    EXPECT_EQ(SCH_DATEN(int16_t{1}, layer, name, 14, long_name, 40, drawn), 0);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(drawn, 1);
    // By number: the name as stored.
    std::memset(name, 'x', 14);
    EXPECT_EQ(SCH_DATEN(int16_t{0}, layer, name, 14, long_name, 40, drawn), 0);
    EXPECT_EQ(std::string(name, 14), "Mauer         ");
    layer = 8;
    EXPECT_EQ(SCH_DATEN(int16_t{0}, layer, name, 14, long_name, 40, drawn), 1);
    EXPECT_EQ(std::string(long_name, 40), std::string(40, ' '));
    // Stored in the file.
    int16_t n = 0;
    SHIDAT(int16_t{2}, n);
    EXPECT_EQ(SHIDAT(int16_t{3}, n) > 0, true);
    EXPECT_EQ(n, 1);
}

// A layer stored with an inner blank is found by its name as given and
// blanks and case aside; it is never made a second time.
TEST_F(Layers, ANameWithABlankIsFoundNotMadeAgain) {
    int16_t layer = 0, count = 0;
    char long_name[40];
    std::memset(long_name, ' ', sizeof long_name);
    const int16_t at = SCH_EINTRAG32(int16_t{1}, "Alte Mauer", 10, long_name, 40, layer, count);
    ASSERT_GT(at, 0);
    EXPECT_EQ(layer, 1);
    for (const char* name : {"Alte Mauer", "alte mauer", "AlteMauer"}) {
        SCOPED_TRACE(name);
        for (const int16_t mode : {int16_t{0}, int16_t{1}}) {
            layer = 0;
            EXPECT_EQ(SCH_EINTRAG32(mode, name, static_cast<int32_t>(std::strlen(name)), long_name, 40, layer, count),
                      at);
            EXPECT_EQ(layer, 1);
            EXPECT_EQ(count, 1);
        }
    }
}

TEST_F(Layers, RecordsPlotSwitchesAndDrawingOrder) {
    add(7, "SIEBEN", 1, 1);
    add(3, "DREI", 1, 1);
    add(9, "NEUN", 0, 0);
    sitelib::LayerRecord r{};
    r.number = 55;
    r.flags = 77;
    EXPECT_EQ(SCH_SATZ(int16_t{0}, r), 0);
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(std::string(r.name, 14), std::string(14, ' '));
    EXPECT_EQ(SCH_SATZ(int16_t{3}, r), 1);  // DREI sorts first
    EXPECT_EQ(r.number, 3);
    EXPECT_EQ(SCH_PLOT(int16_t{0}), 2);
    EXPECT_EQ(SCH_PLOT(int16_t{9}), 0);
    EXPECT_EQ(SCH_PLOT(int16_t{7}), 1);
    EXPECT_EQ(SCH_PLOT(int16_t{-7}), 0);

    int16_t status = -1;
    SCH_TAB_AUF(int16_t{0}, status);
    ASSERT_EQ(status, 0);
    const int16_t order = sitelib::drawing_order_table();
    ASSERT_GT(order, 0);
    std::vector<int16_t> layers;
    for (int16_t i = 1; i <= STB_INFO(order, int16_t{7}); ++i) {
        uint8_t raw[6];
        ASSERT_GE(STB_LES(order, i, velk::to_addr(raw)), 0);
        layers.push_back(velk::get_i16(raw));
    }
    EXPECT_EQ(layers, (std::vector<int16_t>{9, 3, 7}));

    // The plot order: plotted layers with a file of the data type.
    make_file("LSD00107.MD7", 75, 1);
    make_file("LSD00103.MD7", 75, 1);
    make_file("LSD00109.MD7", 75, 1);
    make_file("LSD01307.MD7", 75, 1);
    LVERWI();
    int16_t mode = 1;
    EXPECT_EQ(SCH_PNUM(mode, int16_t{1}), 3);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(SCH_PNUM(mode, int16_t{1}), 7);
    EXPECT_EQ(SCH_PNUM(mode, int16_t{1}), -250);
    mode = 1;
    EXPECT_EQ(SCH_PNUM(mode, int16_t{13}), 7);
    SCH_TAB_AUF(int16_t{-1}, status);
    EXPECT_EQ(sitelib::drawing_order_table(), 0);
    EXPECT_EQ(SCH_PNUM(mode, int16_t{1}), -250);
}

TEST_F(Layers, SwitchingTheActiveLayer) {
    add(3, "DREI");
    add(4, "VIER");
    int16_t display = 2 | (1 << 13);
    LAG_DFLAG(int16_t{2}, display);
    int16_t status = -1;
    ASHSET(int16_t{1}, int16_t{3}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(active(), 3);
    EXPECT_EQ(state(3) & 128, 128);
    EXPECT_EQ(sitelib::drawn(), (std::vector<std::string>{"POLALL 2 3", "TXTALL 2 3"}));
    EXPECT_EQ(sitelib::layer_status_field(), std::string(50, ' '));
    sitelib::drawn().clear();
    ASHSET(int16_t{1}, int16_t{3}, status);  // already active: no redraw
    EXPECT_TRUE(sitelib::drawn().empty());

    // To another layer: the old one back to normal (erased while its drawing
    // flag is off), the new one highlighted; the flags follow.
    ASHSET(int16_t{1}, int16_t{4}, status);
    EXPECT_EQ(sitelib::drawn(), (std::vector<std::string>{"POLALL 0 3", "TXTALL 0 3", "POLALL 2 4", "TXTALL 2 4"}));
    sitelib::LayerRecord r{};
    SCH_SATZ(int16_t{3}, r);
    EXPECT_EQ(r.flags & 128, 0);
    SCH_SATZ(int16_t{4}, r);
    EXPECT_EQ(r.flags & 128, 128);

    // A layer that does not exist: none active, the status field says so.
    ASHSET(int16_t{0}, int16_t{42}, status);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(state(4) & 128, 0);
    EXPECT_EQ(sitelib::layer_status_field(), "Keine aktive Schicht");

    EXPECT_EQ(SETASH(int16_t{42}), -1);
    EXPECT_EQ(SETASH(int16_t{4}), 0);
    EXPECT_EQ(active(), 4);
    EXPECT_EQ(SICASH(int16_t{0}, status), 4);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(SICASH(int16_t{1}, status), 4);
    EXPECT_EQ(active(), 4);
    EXPECT_EQ(SICASH(int16_t{3}, status), 4);
}

// A change of the active layer or of the state bits that the layer table
// cannot write (its new content blocked) is told by the file's name and
// answered as a failure; the file stays as it was, and the change stays in
// the open table, which its next write stores.
TEST_F(Layers, AChangeTheTableCannotWriteIsToldAndAnsweredAsAFailure) {
    struct Case {
        const char* what;
        int16_t (*run)();
    };
    const Case cases[] = {
        {"ASHSET",
         [] {
             int16_t status = 0;
             ASHSET(int16_t{0}, int16_t{4}, status);
             return status;
         }},
        {"SETASH", [] { return SETASH(int16_t{4}); }},
        {"SETSHF", [] { return SETSHF(int16_t{1}, int16_t{4}, int16_t{64}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t n = 0;
        SHIDAT(int16_t{2}, n);
        std::filesystem::remove("SCHICHTN.STB");
        sitelib::store_reset();
        add(3, "DREI", 1, 1, 1);
        add(4, "VIER", 1, 1, 1);
        ASSERT_GT(SHIDAT(int16_t{4}, n), 0);
        const std::string before = bytes("SCHICHTN.STB");
        ASSERT_TRUE(std::filesystem::create_directory("SCHICHTN.STB.$ST"));
        seen().clear();
        script("<Enter>");
        EXPECT_LT(c.run(), 0);
        ASSERT_EQ(boxes(), 1);
        EXPECT_TRUE(box_says(0, "Die Datei SCHICHTN.STB kann nicht geschrieben werden!"));
        EXPECT_EQ(bytes("SCHICHTN.STB"), before);
        std::filesystem::remove("SCHICHTN.STB.$ST");
        ASSERT_GT(SHIDAT(int16_t{4}, n), 0);
        EXPECT_NE(bytes("SCHICHTN.STB"), before) << "the change is written with the table";
    }
}

// Block memory that runs out while a file of a layer at or below the active
// one opens: only the file manager stops taking layer 0 for the active layer.
// The session keeps it, so choosing another layer clears its active bit and
// one layer alone is active.
TEST_F(Layers, FullBlockMemoryLeavesOneActiveLayer) {
    add(3, "DREI");
    add(5, "FUENF");
    add(7, "SIEBEN");
    make_file("LSD00403.MD7", 7501, 1);
    LVERWI();
    int16_t status = -1;
    ASHSET(int16_t{0}, int16_t{5}, status);
    ASSERT_EQ(active(), 5);
    const int16_t tree5 = open(int16_t{1}, int16_t{4}, int16_t{0});  // layer 0: the active layer's file
    ASSERT_GT(tree5, 0);
    EXPECT_EQ(open(int16_t{10}, int16_t{4}, int16_t{5}), tree5);

    const int16_t filler = BLKDAUF(int16_t{0}, "", 0);
    ASSERT_GT(filler, 0);
    int16_t added = 0;
    for (int i = 1; i <= 32767 && (added = BLKNEU(filler, int16_t{32767}, int16_t{0})) > 0; ++i) {}
    ASSERT_EQ(added, -226);
    script("<Enter>");  // the message that the data do not fit
    EXPECT_EQ(open(int16_t{1}, int16_t{4}, int16_t{3}), -226);
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "zu viele Daten"));
    ASSERT_EQ(BLKDZU(int16_t{2}, filler), 0);  // closed unwritten: the blocks are free again

    // The session's active layer stays, with its bit; layer 0 names no file.
    EXPECT_EQ(active(), 5);
    EXPECT_EQ(state(5) & 128, 128);
    EXPECT_EQ(open(int16_t{10}, int16_t{4}, int16_t{0}), 0);
    ASHSET(int16_t{0}, int16_t{5}, status);  // already active: nothing changes
    EXPECT_EQ(open(int16_t{10}, int16_t{4}, int16_t{0}), 0);

    ASHSET(int16_t{0}, int16_t{7}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(active(), 7);
    EXPECT_EQ(state(5) & 128, 0);
    EXPECT_EQ(state(7) & 128, 128);
    sitelib::LayerRecord r{};
    ASSERT_GT(SCH_SATZ(int16_t{5}, r), 0);
    EXPECT_EQ(r.flags & 128, 0);
    ASSERT_GT(SCH_SATZ(int16_t{7}, r), 0);
    EXPECT_EQ(r.flags & 128, 128);
    // Both copies follow the new active layer.
    const int16_t tree7 = open(int16_t{1}, int16_t{4}, int16_t{0});
    ASSERT_GT(tree7, 0);
    EXPECT_EQ(open(int16_t{10}, int16_t{4}, int16_t{7}), tree7);
}

// A file refused for its version is tried again once its layer's files are
// closed, as when the active layer moves away from an undrawn layer: the
// user may have put a good file in its place meanwhile.
TEST_F(Layers, LeavingAnUndrawnLayerLetsARefusedFileBeTriedAgain) {
    add(5, "FUENF");
    add(7, "SIEBEN");
    make_file("LSD00105.MD7", 7500, 1);
    LVERWI();
    int16_t status = -1;
    ASHSET(int16_t{0}, int16_t{5}, status);
    ASSERT_EQ(active(), 5);
    script("<Enter>");
    EXPECT_EQ(open(int16_t{1}, int16_t{1}, int16_t{0}), -32768);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(open(int16_t{1}, int16_t{1}, int16_t{5}), -9);

    std::filesystem::remove("LSD00105.MD7");
    make_file("LSD00105.MD7", 7000, 1);
    ASHSET(int16_t{0}, int16_t{7}, status);  // layer 5 is not drawn: its files are closed
    ASSERT_EQ(active(), 7);
    const int16_t h = open(int16_t{1}, int16_t{1}, int16_t{5});
    EXPECT_GT(h, 0);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(handle_of(1), h);
}

TEST_F(Layers, StateBitsAndFlagWords) {
    add(3, "DREI", 1, 1, 0);
    add(4, "VIER", 1, 1, 0);
    EXPECT_EQ(SETASH(int16_t{3}), 0);
    EXPECT_EQ(SETSHF(int16_t{0}, int16_t{0}, int16_t{128}), 0);  // bit 7 is never cleared here
    EXPECT_EQ(state(3), 128);
    EXPECT_EQ(SETSHF(int16_t{1}, int16_t{-3}, int16_t{3}), 1);  // all but layer 3
    EXPECT_EQ(state(3), 128);
    EXPECT_EQ(state(4), 3);
    sitelib::LayerRecord r{};
    SCH_SATZ(int16_t{4}, r);
    EXPECT_EQ(r.flags, 3);
    EXPECT_EQ(SETSHF(int16_t{1}, int16_t{4}, int16_t{3}), 0);  // nothing changes
    EXPECT_EQ(SETSHF(int16_t{0}, int16_t{4}, int16_t{1}), 1);
    EXPECT_EQ(state(4), 2);

    // The state bytes written into the records: drawn gives 3, active 128.
    int16_t v = 1;
    LAG_KLS(int16_t{2}, int16_t{4}, v);
    SCH_KLS();
    SCH_SATZ(int16_t{4}, r);
    EXPECT_EQ(r.flags, 3);
    SCH_SATZ(int16_t{3}, r);
    EXPECT_EQ(r.flags, 128);

    // The drawing choice reports whether it changed a state byte.
    sitelib::set_drawing_choice([] {});
    EXPECT_EQ(SHIFWA(int16_t{0}), 0);
    sitelib::set_drawing_choice([] {
        int16_t x = 0;
        LAG_KLS(int16_t{2}, int16_t{4}, x);
    });
    EXPECT_EQ(SHIFWA(int16_t{0}), 1);
    sitelib::set_drawing_choice(nullptr);
}

}  // namespace
