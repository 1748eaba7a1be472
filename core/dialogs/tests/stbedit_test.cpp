// The status-table editor's source over a small table of our own: the row
// dialog (insert, change, duplicate keys), deleting, the record flag word,
// marking and throwing changes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "iofail_walk.h"
#include "velk/guard.h"
#include "mask_fixture.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/recovery.h"
#include "velk/help.h"
#include "velk/menus.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace {

using mask_test::MaskTest;
namespace se = velk::stbedit;

// Record: key (6 characters), name (8), flag word.
constexpr int16_t kRecordLength = 16;
constexpr int16_t kFlagOffset = 14;

// A list store coding: sections of (type, data) records.
struct Section {
    std::vector<std::pair<uint8_t, std::string>> records;
};

std::string words(std::initializer_list<int16_t> w) {
    std::string s;
    for (int16_t v : w) s += std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
    return s;
}

std::string layout_list(const std::vector<Section>& sections) {
    std::string out;
    for (size_t s = 0; s < sections.size(); ++s) {
        out += std::string{3, static_cast<char>(255), static_cast<char>(s)};
        for (const auto& [type, data] : sections[s].records)
            out += std::string{static_cast<char>(data.size() + 2), static_cast<char>(type)} + data;
    }
    out += std::string(1, '\0');
    return out;
}

class StbEditTest : public MaskTest {
  protected:
    static constexpr int16_t kRowMask = 30250;
    static constexpr int16_t kLayout = 30251;

    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        table_handle_ = STB_NEU(int16_t{0}, "", 0, kRecordLength, int16_t{3}, int16_t{6}, int16_t{0}, int16_t{0});
        ASSERT_GT(table_handle_, 0);
        for (const char* key : {"A00001", "A00002", "A00003"}) add(key, "Name", 0);
    }
    void TearDown() override {
        if (source_ > 0) POZ_LOE(source_);
        if (const velk::addr32_t b = list_.buffer; b != 0) HEAP_FREE(b);
        POZ_LOE(table_handle_);
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    void add(const std::string& key, const std::string& name, uint16_t flags) {
        char r[kRecordLength];
        std::memset(r, ' ', sizeof r);
        std::memcpy(r, key.data(), 6);
        std::memcpy(r + 6, name.data(), std::min<size_t>(name.size(), 8));
        std::memcpy(r + kFlagOffset, &flags, 2);
        ASSERT_GT(STB_SHR(table_handle_, int16_t{0}, velk::to_addr(r)), 0);
    }
    std::string key_at(int16_t row) {
        char r[kRecordLength] = {};
        if (STB_LES(table_handle_, row, velk::to_addr(r)) < 0) return "?";
        return std::string(r, 6);
    }
    uint16_t flags_at(int16_t row) {
        char r[kRecordLength] = {};
        STB_LES(table_handle_, row, velk::to_addr(r));
        uint16_t f = 0;
        std::memcpy(&f, r + kFlagOffset, 2);
        return f;
    }
    int16_t rows() { return STB_INFO(table_handle_, int16_t{7}); }
    // The layout: the row mask, key and name columns, the given flag mask.
    std::string layout_texts(int16_t flag_mask) {
        const std::string mask = mask_test::mask_text(5, 30, {{1, 10, 6}, {2, 10, 8}, {4, 5, 1}, {4, 18, 1}},
                                                      {" Zeile", " Nummer:", " Name:", " ", " "});
        const std::string list = layout_list({
            Section{{{20, words({kRowMask})}, {25, "Liste"}}},
            Section{{{2, words({0, 6, 0})}, {25, "Nummer"}}},
            Section{{{2, words({0, 8, 6})}, {25, "Name"}, {28, words({1, flag_mask, kFlagOffset})}}},
        });
        texts({{kRowMask, mask}, {kLayout, list}});
        return list;
    }
    void open(int16_t flag_mask, int16_t options = 0) {
        const std::string list = layout_texts(flag_mask);
        list_bytes_.assign(list.size() + 64, '\0');
        velk::addr32_t buffer = 0;
        ASSERT_EQ(HEAP_ALLO4(static_cast<int32_t>(list_bytes_.size()), buffer), 0);
        std::memcpy(velk::from_addr<char>(buffer), list.data(), list.size());
        list_.buffer = buffer;
        list_.capacity = static_cast<int16_t>(list_bytes_.size());
        list_.used = static_cast<int16_t>(list.size());
        list_.flags = 0;
        source_ = STB_TEDNEU(list_, table_handle_, options);
        ASSERT_GT(source_, 0);
        int16_t none = 0;
        POZ_CALL(int16_t{200}, source_, &none, &none);  // the backup copy
        current(1);
    }
    void current(int16_t row) {
        int32_t r = row;
        int16_t none = 0;
        POZ_CALL(int16_t{231}, source_, &r, &none);
    }
    int16_t key(int16_t& k) {
        int16_t none = 0;
        return static_cast<int16_t>(POZ_CALL(int16_t{240}, source_, &none, &k));
    }
    int16_t command(int16_t code) {
        int16_t k = code;
        return key(k);
    }
    bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // How many times the user saw the text while a window waited.
    static int shown(const std::string& text) {
        int n = 0;
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }
    // A table of the three records in a file of its own, stored.
    static int16_t file_table(const std::string& file) {
        const int16_t t = STB_NEU(int16_t{1}, file.data(), static_cast<int32_t>(file.size()), kRecordLength, int16_t{3},
                                  int16_t{6}, int16_t{0}, int16_t{0});
        EXPECT_GT(t, 0);
        for (const char* key : {"A00001", "A00002", "A00003"}) {
            char r[kRecordLength];
            std::memset(r, ' ', sizeof r);
            std::memcpy(r, key, 6);
            std::memset(r + kFlagOffset, 0, 2);
            EXPECT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(r)), 0);
        }
        EXPECT_EQ(STB_ZU(int16_t{1}, t), 0);
        return t;
    }
    static std::string file_bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::string key_of(int16_t table, int16_t row) {
        char r[kRecordLength] = {};
        if (STB_LES(table, row, velk::to_addr(r)) < 0) return "?";
        return std::string(r, 6);
    }

    // A source over `table` with the given layout list, without texts of its own.
    void open_list(const std::string& list, int16_t table, int16_t options = 0) {
        list_bytes_.assign(list.size() + 64, '\0');
        velk::addr32_t buffer = 0;
        ASSERT_EQ(HEAP_ALLO4(static_cast<int32_t>(list_bytes_.size()), buffer), 0);
        std::memcpy(velk::from_addr<char>(buffer), list.data(), list.size());
        list_.buffer = buffer;
        list_.capacity = static_cast<int16_t>(list_bytes_.size());
        list_.used = static_cast<int16_t>(list.size());
        source_ = STB_TEDNEU(list_, table, options);
        ASSERT_GT(source_, 0);
    }
    // A table window on the source, built and drawn.
    int16_t window() {
        const int16_t zero = 0;
        const int16_t w = TED_NEU(zero, source_, zero, zero, zero, zero);
        int16_t none = 0;
        EXPECT_EQ(POZ_CALL(int16_t{200}, w, &none, &none), 0);
        return w;
    }
    // The window's record; one of no columns when there is no window (a
    // walk step refused it), so that the test fails instead of reading nothing.
    static const velk::table::TableWindow& table_of(int16_t w) {
        velk::addr32_t at = 0;
        if (POZ_ZEIG(w, at) == 0 && at != 0) return *velk::from_addr<velk::table::TableWindow>(at);
        ADD_FAILURE() << "no table window " << w;
        static const velk::table::TableWindow none{};
        return none;
    }
    static int16_t press(int16_t w, int16_t k) {
        int16_t none = 0;
        return static_cast<int16_t>(POZ_CALL(int16_t{210}, w, &k, &none));
    }
    static int32_t current_of(int16_t w) { return int32_t{table_of(w).current}; }

    int16_t table_handle_ = 0;
    int16_t source_ = 0;
    LvsControl list_{};
    std::string list_bytes_;
};

TEST_F(StbEditTest, AnswersTheTableWindowFromTheLayout) {
    open(0x0001);
    int16_t none = 0;
    EXPECT_EQ(POZ_CALL(int16_t{201}, source_, &none, &none), 2);
    EXPECT_EQ(POZ_CALL(int16_t{203}, source_, &none, &none), 990);
    velk::table::Column c{};
    velk::addr32_t at = velk::to_addr(&c);
    int16_t first = 1;
    EXPECT_EQ(POZ_CALL(int16_t{210}, source_, &at, &first), 0);
    EXPECT_EQ(c.id, 1);
    EXPECT_GT(c.field, 0);
    EXPECT_EQ(c.width, 6);  // "Nummer" and the field are both 6 wide
    first = 0;
    EXPECT_EQ(POZ_CALL(int16_t{210}, source_, &at, &first), 0);
    EXPECT_EQ(c.id, 2);
    EXPECT_EQ(c.width, 8);
    EXPECT_EQ(POZ_CALL(int16_t{210}, source_, &at, &first), -1);
    int32_t n = 0;
    velk::addr32_t at_n = velk::to_addr(&n);
    POZ_CALL(int16_t{220}, source_, &at_n, &none);
    EXPECT_EQ(n, 3);
}

TEST_F(StbEditTest, InsertWithAnExistingKeyIsRefusedAndTheDialogStays) {
    open(0x003D);
    script("A00002\n<Alt+Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(command(se::kCmdInsert), 0);
    EXPECT_TRUE(saw("Datensatz mit gleichen Index schon vorhanden!"));
    // After the message the dialog showed the typed key again.
    bool again = false;
    bool after_message = false;
    for (const auto& s : mask_test::seen()) {
        for (const std::string& r : s.rows) {
            if (r.find("Datensatz mit gleichen") != std::string::npos) after_message = true;
            if (after_message && r.find("Nummer:  A00002") != std::string::npos) again = true;
        }
    }
    EXPECT_TRUE(again);
    EXPECT_EQ(rows(), 3);
}

TEST_F(StbEditTest, InsertAndChangeSetTheWrittenAndCreatedBits) {
    open(0x003D);
    script("B00001\n<Tab>\nMeier\n<Alt+Enter>");
    EXPECT_EQ(command(se::kCmdInsert), 0x11F);
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(key_at(4), "B00001");
    EXPECT_EQ(flags_at(4) & 0x000C, 0x000C);
    // Changing the key of record 1 replaces it by a record created anew.
    current(1);
    script("<Home>\nC\n<Alt+Enter>");
    EXPECT_EQ(command(se::kCmdChange), 0x1F);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(key_at(1), "A00002");
    EXPECT_EQ(key_at(4), "C00001");  // the typed letter took the first place
    EXPECT_EQ(flags_at(4) & 0x000C, 0x000C);
}

TEST_F(StbEditTest, FlagWordGuardsChangeAndDelete) {
    add("A00004", "Fest", se::kNoChange | se::kNoDelete);
    open(0x0031);
    current(4);
    script("<Enter>\n<Enter>");
    EXPECT_EQ(command(se::kCmdDelete), 0);
    EXPECT_EQ(command(se::kCmdChange), 0);
    EXPECT_TRUE(saw("Dieser Datensatz kann nicht gel"));
    EXPECT_TRUE(saw("Dieser Datensatz kann nicht ge\x84ndert werden!"));
    EXPECT_EQ(rows(), 4);
}

TEST_F(StbEditTest, WithoutTheBitsInTheMaskDeletingIsAllowed) {
    add("A00004", "Fest", se::kNoDelete);
    open(0x0001);
    current(4);
    EXPECT_EQ(command(se::kCmdDelete), 0x1F);
    EXPECT_EQ(rows(), 3);
    int32_t shown = 0;
    velk::addr32_t at = velk::to_addr(&shown);
    int16_t none = 0;
    POZ_CALL(int16_t{221}, source_, &at, &none);
    EXPECT_EQ(shown, 3);  // the current row stays within the table
}

TEST_F(StbEditTest, CancelAfterADeletionAsks) {
    open(0x0001);
    current(2);
    EXPECT_EQ(command(se::kCmdDelete), 0x1F);
    script("n");
    int16_t k = se::kCmdCancel;
    EXPECT_EQ(key(k), 0);
    EXPECT_EQ(k, 0);  // the window stays
    EXPECT_EQ(rows(), 2);
    script("j");
    k = se::kCmdCancel;
    key(k);
    EXPECT_EQ(k, se::kCmdCancel);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(key_at(2), "A00002");
}

// Without memory for the backup copy nothing can be put back: cancel and
// "verwerfen" say so and keep the window instead of reporting the changes
// thrown away; a copy that could not be renewed after "sichern" is not put
// back either (it would bring back the state from before the save).
TEST_F(StbEditTest, ChangesAreNotReportedThrownAwayWithoutABackupCopy) {
    char name[7];
    for (int i = 4; i <= 2000; ++i) {
        std::snprintf(name, sizeof name, "B%05d", i);
        add(name, "Name", 0);
    }
    block::set_heap_limit(20000);  // the table's image is about 32 KB
    open(0x0001);
    current(2);
    EXPECT_EQ(command(se::kCmdDelete), 0x1F);
    script("j\n<Enter>");
    int16_t k = se::kCmdCancel;
    EXPECT_EQ(key(k), 0);
    EXPECT_EQ(k, 0);  // the window stays
    EXPECT_TRUE(saw("nicht verworfen werden!"));
    EXPECT_EQ(rows(), 1999);
    mask_test::seen().clear();
    script("j\n<Enter>");
    EXPECT_EQ(command(se::kCmdDiscard), 0);
    EXPECT_TRUE(saw("nicht verworfen werden!"));
    EXPECT_EQ(rows(), 1999);
    int16_t none = 0, ask = 0;
    EXPECT_EQ(POZ_CALL(int16_t{1300}, source_, &none, &ask), 1);  // still changed
}

// A read-only table whose backup copy found no memory: "schließen" cannot
// store it, so "abbrechen" must end the edit. The table is read again from
// its file, which holds what it was; nothing is written.
TEST_F(StbEditTest, AReadOnlyTableWithoutABackupCopyIsThrownAwayFromItsFile) {
    const std::string list = layout_texts(0x0001);
    const std::string file = dir_ + "/LISTE.STB";
    const int16_t table = file_table(file);
    char r[kRecordLength];
    for (int i = 4; i <= 2000; ++i) {
        std::memset(r, 0, sizeof r);
        std::snprintf(r, sizeof r, "B%05d", i);
        ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(r)), 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{1}, table), 0);
    const std::string before = file_bytes(file);
    ASSERT_EQ(plat::file_set_attributes(file, plat::kAttrReadOnly), 0);
    open_list(list, table);
    block::set_heap_limit(20000);  // the image is about 32 KB: no copy
    int16_t none = 0;
    POZ_CALL(int16_t{200}, source_, &none, &none);
    block::set_heap_limit(0);
    current(2);
    EXPECT_EQ(command(se::kCmdDelete), 0x1F);
    script("<Enter>");
    EXPECT_EQ(command(se::kCmdSave), 0);
    EXPECT_EQ(shown("Die Tabelle konnte nicht gespeichert werden!"), 1);
    script("j\n<Enter>");
    int16_t k = se::kCmdCancel;
    key(k);
    EXPECT_EQ(k, se::kCmdCancel) << "the window ends";
    EXPECT_FALSE(saw("nicht verworfen werden!"));
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 2000);
    EXPECT_EQ(key_of(table, 2), "A00002");
    EXPECT_EQ(STB_INFO(table, int16_t{10}), 0) << "as stored";
    POZ_LOE(source_);
    source_ = 0;
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_EQ(STB_ZU(int16_t{0}, table), 0);
    ASSERT_EQ(plat::file_set_attributes(file, 0), 0);
}

// Memory refused at each allocation while a row is chosen from the table
// (the pickers' way: choose mode, Down, Enter): the editor answers the
// choice or a failure itself, no refusal reaches a guard, and no window or
// object of it stays behind.
TEST_F(StbEditTest, ARefusedChoiceLeavesNothingBehind) {
    layout_texts(0x0001);
    const auto live = [] {
        int n = 0;
        for (int16_t h = 1; h < 400; ++h) {
            velk::addr32_t a = 0;
            n += POZ_ZEIG(h, a) == 0 && a != 0;
        }
        return n;
    };
    const int objects = live();
    const int16_t windows = screen::window_count();
    // What the libraries allocate only, as the failure walks count it: the
    // fixture's screen watcher is the test's own.
    int64_t n = 1;
    for (bool refused = true; refused && n <= 20000 && !HasFatalFailure(); ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        int16_t row = 1;
        script("<Down>\n<Enter>\n<Esc>\n<Esc>\n<Esc>");
        int32_t bad_line = 0;
        ASSERT_GE(plat::keyscript_load(bad_line), 0);
        velk::guard_reset();
        plat::alloc_fail_arm(n, true);
        const int16_t result = STB_TED(velk::table::kChoose, table_handle_, kLayout, row);
        refused = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        EXPECT_EQ(velk::guard_reports(), 0) << velk::guard_last_routine() << " answered " << result;
        if (result == 13) {
            EXPECT_EQ(row, 2);
        }
        EXPECT_EQ(screen::window_count(), windows) << "answered " << result;
        EXPECT_EQ(live(), objects) << "answered " << result;
        EXPECT_EQ(rows(), 3);
    }
    EXPECT_GT(n, 2);
}

TEST_F(StbEditTest, ASaveWhoseBackupCannotBeRenewedIsNotUndoneByDiscarding) {
    open(0x0001);  // backup of the three records
    char name[7];
    for (int i = 4; i <= 2000; ++i) {
        std::snprintf(name, sizeof name, "B%05d", i);
        add(name, "Name", 0);
    }
    block::set_heap_limit(20000);
    EXPECT_EQ(command(se::kCmdSave), 0);
    current(2);
    EXPECT_EQ(command(se::kCmdDelete), 0x1F);
    script("j\n<Enter>");
    EXPECT_EQ(command(se::kCmdDiscard), 0);
    EXPECT_EQ(rows(), 1999);  // not the three records from before the save
    EXPECT_EQ(key_at(1999), "B02000");
}

// A column longer than 256 bytes with a default and a minimum: they land at
// the field's place in the template and minimum records, and nothing around
// them is touched.
TEST_F(StbEditTest, DefaultsOfALongColumnFillItsPlaceOnly) {
    constexpr int16_t kLong = 310;
    const int16_t table = STB_NEU(int16_t{0}, "", 0, kLong, int16_t{3}, int16_t{6}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    velk::addr32_t records = 0;
    ASSERT_EQ(HEAP_ALLO4(int32_t{kLong} * 4, records), 0);
    std::memset(velk::from_addr<char>(records), '#', kLong * 4);
    std::string address(4, '\0');
    std::memcpy(address.data(), &records, 4);
    open_list(
        layout_list({
            Section{{{10, address}, {25, "Lang"}}},
            Section{{{2, words({0, 6, 0})}, {25, "Nummer"}}},
            Section{
                {{2, words({0, 300, 6})}, {21, words({40, 0, 0, 0})}, {25, "Text"}, {30, "Vorgabe"}, {31, "Minimum"}}},
        }),
        table);
    const char* r = velk::from_addr<char>(records);
    EXPECT_EQ(std::string(r + kLong + 6, 7), "Vorgabe");
    EXPECT_EQ(std::string(r + kLong + 13, 293), std::string(293, '\0'));
    EXPECT_EQ(std::string(r + 2 * kLong + 6, 7), "Minimum");
    EXPECT_EQ(std::string(r + 2 * kLong + 306, 4), std::string(4, '\0'));
    POZ_LOE(source_);
    source_ = 0;
    HEAP_FREE(records);
    POZ_LOE(table);
}

TEST_F(StbEditTest, Marking) {
    open(0x0001, 0x03);  // choose mode with marking
    // Enter switches the mark of the current row and moves down.
    int16_t k = 13;
    EXPECT_EQ(key(k), 0x100);
    EXPECT_EQ(k, se::kCmdChange);
    EXPECT_EQ(key(k), 0x101);
    EXPECT_EQ(k, 257);
    EXPECT_EQ(flags_at(1) & 1, 1);
    // A range from row 3 back to row 2.
    current(3);
    EXPECT_EQ(command(se::kCmdRange), 0);
    current(2);
    EXPECT_EQ(command(se::kCmdRange), 0x1F);
    EXPECT_EQ(flags_at(2) & 1, 1);
    EXPECT_EQ(flags_at(3) & 1, 1);
    EXPECT_EQ(command(se::kCmdSwitchAll), 0x1F);
    EXPECT_EQ(flags_at(1) & 1, 0);
    EXPECT_EQ(flags_at(2) & 1, 0);
    int32_t r = 1;
    int16_t none = 0;
    EXPECT_EQ(POZ_CALL(int16_t{230}, source_, &r, &none), 0);
    EXPECT_EQ(command(se::kCmdMarkAll), 0x1F);
    EXPECT_EQ(POZ_CALL(int16_t{230}, source_, &r, &none), 1);
}

// In choose mode with marking the marks are records' changes like others:
// the end of the table window stores the table in its file (the caller's
// table stays open).
TEST_F(StbEditTest, MarksOfTheChooseModeReachTheTablesFile) {
    const std::string file = dir_ + "/MARK.STB";
    const int16_t table = STB_NEU(int16_t{1}, file.data(), static_cast<int32_t>(file.size()), kRecordLength, int16_t{3},
                                  int16_t{6}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    for (const char* key : {"A00001", "A00002", "A00003"}) {
        char r[kRecordLength];
        std::memset(r, ' ', sizeof r);
        std::memcpy(r, key, 6);
        std::memset(r + kFlagOffset, 0, 2);
        ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(r)), 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{1}, table), 0);
    open_list(layout_list({
                  Section{{{25, "Auswahl"}}},
                  Section{{{2, words({0, 6, 0})}, {25, "Nummer"}, {28, words({1, 0x0001, kFlagOffset})}}},
              }),
              table, 0x03);
    current(2);
    EXPECT_EQ(command(se::kCmdMark), 0x101);
    int16_t none = 0;
    POZ_CALL(velk::table::kSrcEnd, source_, &none, &none);
    POZ_LOE(source_);
    source_ = 0;
    // The file's records, found by their keys.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> marks;
    for (const char* key : {"A00001", "A00002", "A00003"}) {
        const size_t at = bytes.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        ASSERT_LE(at + kRecordLength, bytes.size());
        marks.push_back(bytes[at + kFlagOffset] & 1);
    }
    EXPECT_EQ(marks, (std::vector<int>{0, 1, 0}));
    POZ_LOE(table);
}

TEST_F(StbEditTest, LayoutTextsAndPreparedBuffers) {
    open(0x0001);
    LvsControl list{};
    int16_t size = 0;
    ASSERT_EQ(STB_TEDVOR(int16_t{0}, table_handle_, kLayout, list, size), 0);
    const velk::addr32_t field = STB_TEDSZG(int16_t{6}, list);
    ASSERT_NE(field, 0u);
    STB_TEDSPL(int16_t{2}, int16_t{3}, int16_t{14}, int16_t{1}, list);
    STB_TEDFLD(int16_t{1}, int16_t{77}, list);
    int16_t h = 0;
    const int16_t read = 1;
    EXPECT_EQ(LVS_ALLG(read, list, int16_t{1}, int16_t{1}, velk::to_addr(&h), int16_t{2}), 2);
    EXPECT_EQ(h, 77);
    STB_TEDEND(list);
    EXPECT_EQ(velk::addr32_t{list.buffer}, 0u);
    int16_t current_row = 1;
    EXPECT_EQ(STB_TED(int16_t{0}, int16_t{0}, kLayout, current_row), -1);
    EXPECT_EQ(STB_TED(int16_t{0}, table_handle_, int16_t{30299}, current_row), -1);
}

// In a table window the editor's menu bar turns keys into its commands.
TEST_F(StbEditTest, TableWindowWithTheEditorsMenuBar) {
    open(0x0001);
    const int16_t zero = 0;
    const int16_t w = TED_NEU(zero, source_, zero, zero, zero, zero);
    ASSERT_GT(w, 0);
    int16_t none = 0;
    ASSERT_EQ(POZ_CALL(int16_t{200}, w, &none, &none), 0);
    velk::addr32_t at = 0;
    POZ_ZEIG(w, at);
    const auto& t = *velk::from_addr<velk::table::TableWindow>(at);
    ASSERT_GT(t.menu, 0);
    const std::string bar = screen::window_row(t.window, 0);
    EXPECT_NE(bar.find(" Tabelle  Bearbeiten"), std::string::npos) << bar;
    EXPECT_NE(bar.find("Hilfe "), std::string::npos) << bar;
    EXPECT_NE(screen::window_row(t.window, 1).find("Nummer"), std::string::npos);
    EXPECT_NE(screen::window_row(t.window, 3).find("A00001"), std::string::npos);
    // Ctrl+D deletes the current row; Esc cancels the unchanged table.
    int16_t k = 4;
    EXPECT_EQ(POZ_CALL(int16_t{210}, w, &k, &none), 0);
    EXPECT_EQ(rows(), 2);
    script("j");
    k = 27;
    EXPECT_EQ(POZ_CALL(int16_t{210}, w, &k, &none), 27);
    EXPECT_EQ(rows(), 3);  // the deletion was thrown away
    POZ_LOE(w);
}

// The table window and its row dialog push their help while they are open
// and pop it on every way out: after a table with three row dialogs, F1 in
// the caller shows the caller's page again, and its own pop leaves the
// stack as it found it.
TEST_F(StbEditTest, TableAndRowDialogGiveTheCallersHelpBack) {
    static constexpr int16_t kTableHelp = 30253, kRowHelp = 30254, kCallerHelp = 30255;
    const auto page = [](const std::string& line) { return words({6, 40, 5, 3, 10}) + line + std::string(1, '\0'); };
    const std::string mask = mask_test::mask_text(5, 30, {{1, 10, 6}, {2, 10, 8}, {4, 5, 1}, {4, 18, 1}},
                                                  {" Zeile", " Nummer:", " Name:", " ", " "});
    const std::string list = layout_list({
        Section{{{20, words({kRowMask})}, {25, "Liste"}, {50, words({kTableHelp, 0})}, {51, words({kRowHelp, 0})}}},
        Section{{{2, words({0, 6, 0})}, {25, "Nummer"}}},
        Section{{{2, words({0, 8, 6})}, {25, "Name"}}},
    });
    texts({{kRowMask, mask},
           {kLayout, list},
           {kTableHelp, page(" Hilfe der Tabelle")},
           {kRowHelp, page(" Hilfe der Zeile")},
           {kCallerHelp, page(" Hilfe des Aufrufers")}});
    const int16_t before = HLF_INFO(int16_t{1});
    const int16_t depth = HLF_NEU(kCallerHelp, int16_t{1});
    ASSERT_GT(depth, 0);
    // F1 in the table, a row dialog with F1, two more row dialogs, out.
    script("<F1>\n<Esc>\n<Enter>\n<F1>\n<Esc>\n<Esc>\n<Enter>\n<Esc>\n<Enter>\n<Esc>\n<Esc>");
    int16_t row = 1;
    STB_TED(int16_t{0}, table_handle_, kLayout, row);
    std::string helps;
    for (const auto& s : mask_test::seen())
        if (!s.rows.empty() && s.rows.front().find(" Hilfe ") == 0) helps += s.rows.front().substr(0, 20) + "|";
    EXPECT_EQ(helps, " Hilfe der Tabelle  | Hilfe der Zeile    |");
    EXPECT_NE(help_shown(0, 0).find("Hilfe des Aufrufers"), std::string::npos);
    EXPECT_EQ(HLF_INFO(int16_t{1}), kCallerHelp);
    EXPECT_EQ(HLF_ALT(), depth - 1);
    EXPECT_EQ(HLF_INFO(int16_t{1}), before);
}

// A table whose file cannot be written (read-only here): "sichern" says so
// and keeps both the changes and the copy "verwerfen" goes back to; the end
// of the window says so again and the caller gets the failure. The file
// reads back as it was; the table keeps its changes for the caller.
TEST_F(StbEditTest, ATableThatCannotBeStoredIsNeverReportedSaved) {
    layout_texts(0x0001);
    const std::string file = dir_ + "/LISTE.STB";
    const int16_t table = file_table(file);
    const std::string before = file_bytes(file);
    ASSERT_EQ(plat::file_set_attributes(file, plat::kAttrReadOnly), 0);
    // Row 1 deleted, "sichern" (message), "verwerfen" (yes); row 1 deleted
    // again, "schließen" (message). The keys after it are left over here;
    // they end the editor when a refused object or backup (the failure walk)
    // took the menu or the throwing away, whose messages eat keys.
    script(
        "<Ctrl+D>\n<Alt+T>\ni\n<Enter>\n<Alt+T>\nv\nj\n<Ctrl+D>\n<Alt+T>\ns\n<Enter>\n"
        "<Esc>\n<Esc>\n<Enter>\n<Esc>\n<Alt+T>\ns\n<Enter>");
    int16_t row = 1;
    EXPECT_EQ(STB_TED(int16_t{0}, table, kLayout, row), block::kStbCannotCreate);
    EXPECT_EQ(shown("Die Tabelle konnte nicht gespeichert werden!"), 2);
    // Asked before throwing away, the window then showed the first row again.
    bool asked = false, back = false;
    for (const auto& s : mask_test::seen())
        for (const std::string& r : s.rows) {
            if (r.find("wirklich verwerfen?") != std::string::npos) asked = true;
            if (asked && r.find("A00001") != std::string::npos) back = true;
        }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(back);
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 2);
    EXPECT_EQ(key_of(table, 1), "A00002");
    EXPECT_EQ(STB_INFO(table, int16_t{10}), 1);  // still changed
    // Once the file can be written, the caller's store goes through.
    ASSERT_EQ(plat::file_set_attributes(file, 0), 0);
    EXPECT_EQ(STB_ZU(int16_t{0}, table), 0);
    EXPECT_EQ(file_bytes(file).size(), before.size() - kRecordLength);
}

TEST_F(StbEditTest, FlagChoiceYesNoAndAngleColumns) {
    // Record: key (6), flag word, yes/no byte, choice code, angle (8).
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{24}, int16_t{3}, int16_t{6}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    uint8_t r[24] = {};
    std::memcpy(r, "P00001", 6);
    r[6] = 0x04;  // bit 2
    r[8] = 1;     // yes
    r[9] = 2;     // the second choice
    ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(r)), 0);
    static constexpr int16_t kChoices = 30252;
    texts({{kChoices, std::string("\x01\0Kies  \x02\0Sand  ", 16)}});
    open_list(layout_list({
                  Section{{{25, "Arten"}}}, Section{{{2, words({0, 6, 0})}, {25, "Punkt"}}},
                  Section{{{2, words({30, 2, 6})}, {21, words({0, 2, 0, 0})}, {25, "B2"}}},
                  Section{{{2, words({45, 1, 8})}, {25, "Frei"}}},
                  Section{{{2, words({40, 2, 9})}, {21, words({6, kChoices, 0, 8})}, {25, "Boden"}}},
                  Section{{{2, words({100, 8, 16})}, {25, "Winkel"}}},
                  Section{{{2, words({100, 4, 16})}, {25, "Kurz"}}},  // an angle must be 8 bytes
              }),
              table);
    const int16_t w = window();
    const auto& t = table_of(w);
    ASSERT_EQ(t.columns, 6);
    const auto* c = reinterpret_cast<const velk::table::Column*>(&t + 1);
    for (int i = 0; i < 5; ++i) EXPECT_GT(c[i].field, 0) << i;
    EXPECT_EQ(c[5].field, 0);
    const std::string row = screen::window_row(t.window, 3);
    EXPECT_NE(row.find("P00001\xb3* \xb3Ja  \xb3Sand  \xb3    0.0000\xb3"), std::string::npos) << row;
    POZ_LOE(w);
    POZ_LOE(source_);
    source_ = 0;
    POZ_LOE(table);
}

TEST_F(StbEditTest, SearchLineFindsTheFirstKeyBeginningWithTheTypedText) {
    for (const char* key : {"B00001", "B10000", "C00001"}) add(key, "Name", 0);
    open_list(layout_list({
                  Section{{{25, "Liste"}, {70, words({1})}}},
                  Section{{{2, words({0, 6, 0})}, {25, "Nummer"}}},
                  Section{{{2, words({0, 8, 6})}, {25, "Name"}}},
              }),
              table_handle_);
    const int16_t w = window();
    const auto& t = table_of(w);
    ASSERT_EQ(t.rows_below, 1);
    const int16_t line = static_cast<int16_t>(t.data_bottom + 2);
    struct Step {
        int16_t key;
        int32_t row;
        const char* shown;
    } steps[] = {
        {'b', 4, "B     "}, {'1', 5, "B1    "}, {'x', 5, "B1    "},  // no such key: refused
        {8, 4, "B     "},   {8, 4, "      "},                        // Backspace searches again
        {'c', 6, "C     "}, {263, 6, "      "},                      // another key empties the line
    };
    for (const Step& s : steps) {
        EXPECT_EQ(press(w, s.key), 0);
        EXPECT_EQ(current_of(w), s.row) << s.key;
        EXPECT_EQ(screen::window_row(t.window, line).substr(0, 6), s.shown) << s.key;
    }
    POZ_LOE(w);
}

TEST_F(StbEditTest, SearchLineOverIntegerKeysComparesTheirDecimalText) {
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    for (int16_t k : {120, 3, 12, 7}) {
        int16_t r[2] = {k, 0};
        ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(r)), 0);
    }
    open_list(layout_list({
                  Section{{{70, words({1})}}},
                  Section{{{2, words({10, 2, 0})}, {25, "Nr"}}},
              }),
              table, 1);
    const int16_t w = window();
    struct Step {
        int16_t key;
        int32_t row;
    } steps[] = {{'1', 3}, {'2', 3}, {'0', 4}, {8, 3}, {8, 3}, {8, 3}, {'7', 2}, {'5', 2}};  // 75: none
    for (const Step& s : steps) {
        press(w, s.key);
        EXPECT_EQ(current_of(w), s.row) << s.key;
    }
    POZ_LOE(w);
    POZ_LOE(source_);
    source_ = 0;
    POZ_LOE(table);
}

}  // namespace

TEST_F(StbEditTest, FlagWordAtAnOddOffsetIsMarked) {
    // Key (6), name (9), flag word at offset 15.
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{17}, int16_t{3}, int16_t{6}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    char r[17];
    std::memset(r, ' ', sizeof r);
    std::memcpy(r, "B00001", 6);
    r[15] = r[16] = 0;
    ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(r)), 0);
    open_list(layout_list({Section{{{25, "Liste"}}},
                           Section{{{2, words({0, 6, 0})}, {25, "Nummer"}, {28, words({1, 1, 15})}}}}),
              table, int16_t{3});
    int16_t none = 0;
    POZ_CALL(int16_t{200}, source_, &none, &none);
    current(1);
    for (int16_t want : {1, 0}) {
        int16_t k = se::kCmdSwitch;
        key(k);
        ASSERT_GE(STB_LES(table, int16_t{1}, velk::to_addr(r)), 0);
        EXPECT_EQ(r[15] & 1, want);
        int32_t row = 1;
        EXPECT_EQ(POZ_CALL(int16_t{230}, source_, &row, &none), want);
        current(1);
    }
    POZ_LOE(source_);
    source_ = 0;
    POZ_LOE(table);
}

namespace {

// The end of the window stores the table: each file call made to fail in
// turn, then each write made short. The user sees the message exactly when
// the store failed, the caller gets the store's failure, and the file reads
// back as it was or with the row deleted, never anything between.
TEST_F(StbEditTest, StoringAtEveryFailingFileCall) {
    layout_texts(0x0001);
    const std::string file = dir_ + "/LISTE.STB";
    POZ_LOE(file_table(file));
    const std::string before = file_bytes(file);
    int16_t table = 0;
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short");
        plat_test::Walk w;
        w.setup = [&] {
            if (table > 0) POZ_LOE(table);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
            table = STB_AUF(int16_t{1}, file.data(), static_cast<int32_t>(file.size()));
            ASSERT_GT(table, 0);
            mask_test::seen().clear();
            // Row 1 deleted, "schließen"; Enter for the message if there is one.
            script("<Ctrl+D>\n<Alt+T>\ns\n<Enter>");
        };
        w.run = [&] {
            int16_t row = 1;
            return int64_t{STB_TED(int16_t{0}, table, kLayout, row)};
        };
        w.check = [&](bool failed, int64_t result) {
            const std::string now = file_bytes(file);
            const bool stored = now.size() == before.size() - kRecordLength;
            EXPECT_TRUE(now == before || stored) << now.size();
            if (!failed) {
                EXPECT_GE(result, 0);
                EXPECT_TRUE(stored);
            }
            const bool told = shown("Die Tabelle konnte nicht gespeichert werden!") > 0;
            EXPECT_EQ(told, result < 0) << result;
            // A store that failed is never answered as done, and the table
            // keeps the row deleted for the caller.
            if (result < 0) {
                EXPECT_EQ(key_of(table, 1), "A00002");
            }
            if (!stored) {
                EXPECT_LT(result, 0) << "the row deleted was not stored";
            }
            EXPECT_EQ(screen::window_count(), 1);
        };
        EXPECT_GT(plat_test::failure_walk(w, fault), 0);
    }
    if (table > 0) POZ_LOE(table);
}

}  // namespace

// A row the table refuses for memory (its image full, growing it refused) is
// told as the refusal it is, never as a duplicate key: the dialog stays with
// the typed values and the table keeps its rows. A changed key whose insert
// is refused keeps the old row.
TEST_F(StbEditTest, ARowRefusedForMemoryIsNotADuplicateKey) {
    char name[7];
    for (int i = 4; i <= 200; ++i) {  // the image holds 200 rows before it grows
        std::snprintf(name, sizeof name, "C%05d", i);
        add(name, "Name", 0);
    }
    open(0x003D);
    block::set_heap_limit(5000);  // the grown image asks for about 6.4 KB
    script("B00001\n<Alt+Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(command(se::kCmdInsert), 0);
    EXPECT_FALSE(saw("Datensatz mit gleichen Index"));
    EXPECT_TRUE(saw("den Datensatz fehlt der Speicher."));
    EXPECT_EQ(rows(), 200);
    mask_test::seen().clear();
    current(2);
    script("B00002\n<Alt+Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(command(se::kCmdChange), 0);
    EXPECT_FALSE(saw("Datensatz mit gleichen Index"));
    EXPECT_TRUE(saw("den Datensatz fehlt der Speicher."));
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(key_at(2), "A00002");  // the old row is still there
    block::set_heap_limit(0);
}

// The object registry has room for the menu bar but not for its pull-downs:
// a bar without them would take Esc as nothing (and Enter opening the row
// dialog again and again), so the window goes without a bar and the editor
// takes the keys itself: Esc leaves the unchanged table as it was.
TEST_F(StbEditTest, ABarWhosePullDownsAreRefusedIsDroppedAndEscLeaves) {
    open(0x0000);
    const int16_t zero = 0;
    const int16_t w = TED_NEU(zero, source_, zero, zero, zero, zero);
    ASSERT_GT(w, 0);
    std::vector<int16_t> held;
    const PozHandler probe = [](const int16_t& m, void*, void*, void*) -> int32_t { return m == 5 ? 12 : 0; };
    for (int16_t h; (h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0})) > 0;) held.push_back(h);
    ASSERT_FALSE(held.empty());
    for (int i = 0; i < 2; ++i) {  // two places: the backup copy's and the bar's own
        POZ_LOE(held.back());
        held.pop_back();
    }
    mask_test::seen().clear();
    script("<Esc>");
    const int16_t answer = TED_BEARB(zero, w);
    for (const int16_t h : held) POZ_LOE(h);
    EXPECT_EQ(answer, 27);
    EXPECT_EQ(table_of(w).menu, 0);
    ASSERT_EQ(mask_test::seen().size(), 1u);  // one wait: Esc ended the window
    bool rows_shown = false;
    for (const std::string& r : mask_test::seen().front().rows) {
        EXPECT_EQ(r.find("Tabelle"), std::string::npos) << r;  // no half bar on screen
        if (r.find("A00001") != std::string::npos) rows_shown = true;
    }
    EXPECT_TRUE(rows_shown);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(key_at(1), "A00001");
    POZ_LOE(w);
}

namespace {

// The registry's live handles among the first ones.
std::vector<int16_t> live_handles() {
    std::vector<int16_t> out;
    for (int16_t h = 1; h <= 400; ++h) {
        velk::addr32_t at = 0;
        if (POZ_ZEIG(h, at) >= 0 && at != 0) out.push_back(h);
    }
    return out;
}

int32_t plain_object(const int16_t& message, void*, void*, void*) { return message == screen::kPozMsgSize ? 16 : 0; }

// A run ended from inside the table window (Ctrl+F12) leaves the editor
// object behind, and the frame that held the layout's control block is
// gone; the objects are deleted later, at the program's end. The editor
// must not touch what now lies where that control block was: here another
// caller's layout, whose field object is not the editor's to delete. The
// editor's own frame (`STB_TED`) gives its list back on the way out.
TEST_F(StbEditTest, AnEditorLeftByAForcedEndNeverUsesItsCallersLayout) {
    const std::string list = layout_texts(0x0001);
    for (const bool own_frame : {false, true}) {
        SCOPED_TRACE(own_frame ? "STB_TED" : "the caller's layout");
        const std::vector<int16_t> before = live_handles();
        const int32_t blocks = block::heap_allocation_count();
        // The caller's frame, on the heap so that the test can reuse it.
        auto* frame = new LvsControl{};
        velk::addr32_t first = 0;
        ASSERT_EQ(HEAP_ALLO4(int32_t{200}, first), 0);
        std::memset(velk::from_addr<char>(first), 0, 200);
        std::memcpy(velk::from_addr<char>(first), list.data(), list.size());
        *frame = LvsControl{first, 200, static_cast<int16_t>(list.size()), 0};
        script("<Ctrl+F12>");
        int code = 0;
        try {
            int16_t current = 1;
            if (own_frame)
                STB_TED(int16_t{0}, table_handle_, kLayout, current);
            else
                STB_TEDLVS(int16_t{0}, table_handle_, *frame, current);
        } catch (const plat::ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(saw("A00002"));  // the window was open
        // The frame's place now holds another caller's layout with a field
        // object of its own.
        const PozHandler plain = plain_object;
        const int16_t other = POZ_NEU(int16_t{0}, plain, int16_t{0}, int16_t{0}, int16_t{16});
        ASSERT_GT(other, 0);
        const std::string other_list = layout_list({Section{}, Section{{{1, words({other})}}}});
        velk::addr32_t second = 0;
        ASSERT_EQ(HEAP_ALLO4(int32_t{64}, second), 0);
        std::memset(velk::from_addr<char>(second), 0, 64);
        std::memcpy(velk::from_addr<char>(second), other_list.data(), other_list.size());
        *frame = LvsControl{second, 64, static_cast<int16_t>(other_list.size()), 0};
        const std::string stored(velk::from_addr<char>(second), 64);
        // The program's end deletes what is left, in the registry's order.
        for (const int16_t h : live_handles())
            if (h != other && std::find(before.begin(), before.end(), h) == before.end()) POZ_LOE(h);
        velk::addr32_t at = 0;
        EXPECT_TRUE(POZ_ZEIG(other, at) >= 0 && at != 0) << "another caller's field object was deleted";
        EXPECT_EQ(std::string(velk::from_addr<char>(second), 64), stored) << "another caller's layout was written";
        POZ_LOE(other);
        HEAP_FREE(second);
        HEAP_FREE(first);
        delete frame;
        EXPECT_EQ(live_handles(), before);
        EXPECT_EQ(block::heap_allocation_count(), blocks) << "a heap block left";
    }
}

}  // namespace
