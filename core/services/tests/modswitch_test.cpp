// The module switch: the stored table, loading it against the program
// table, making entries pending and requesting their programs, and the
// library names it accepts from the configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "screen/registry.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "velk/cnf.h"
#include "velk/modswitch.h"
#include "velk/le.h"
#include "velk/progtab.h"
#include "velk/remember.h"
#include "velk/texts.h"
#include "velk/texts_table.h"
#include "test_dir.h"
#include "velk/symtab.h"

namespace {

using velk::modswitch::Entry;

constexpr int16_t kRecord = 3000;

std::map<int, std::vector<uint8_t>> g_records;  // general configuration records
int16_t mem_read(int16_t kind, int16_t record, void* buffer, int16_t length) {
    const auto it = g_records.find(record);
    if (kind != 1 || it == g_records.end()) return 0;
    const auto n = std::min<size_t>(it->second.size(), static_cast<size_t>(length));
    std::memcpy(buffer, it->second.data(), n);
    return static_cast<int16_t>(n);
}
int16_t mem_write(int16_t kind, int16_t record, const void* buffer, int16_t length) try {
    if (kind != 1) return -301;
    const auto* p = static_cast<const uint8_t*>(buffer);
    g_records[record] = std::vector<uint8_t>(p, p + length);
    return 0;
} catch (const std::bad_alloc&) {
    return -301;  // not written, as the settings store answers it
}

// The program table: 120 -> LAGEPLAN.DLL, 130 -> SURVEY.DLL, 150 a damaged
// name, 305 -> HILFE.DLL.
int16_t program_file(int16_t number, std::string& file) {
    switch (number) {
        case 120: file = "LAGEPLAN.DLL"; return 0;
        case 130: file = "SURVEY.DLL"; return 0;
        case 150: file = "..\\EVIL.DLL"; return 0;
        case 305: file = "HILFE.DLL"; return 0;
        default: return -2;
    }
}
int16_t program_info(int16_t mode, int16_t number) {
    if (mode == 1) return number == 130 ? 1 : 0;
    std::string f;
    return program_file(number, f) == 0 ? int16_t{1} : int16_t{-2};
}
// The hooks stand for routines that answer refused memory themselves (a
// request not made, a path not recorded, nothing chosen), as the walk's
// refusals reach them too: what they keep for the checks never throws
// into the switch.
constexpr int16_t kRefused = -1;
std::vector<std::pair<int16_t, int16_t>> g_requests;
std::vector<std::string> g_named;
std::vector<std::pair<int16_t, int16_t>> g_cad;
int16_t request(int16_t action, int16_t number) try {
    g_requests.emplace_back(action, number);
    return 0;
} catch (const std::bad_alloc&) {
    return kRefused;
}
int16_t request_by_name(int16_t, int16_t, const std::string& file) try {
    g_named.push_back(file);
    return 0;
} catch (const std::bad_alloc&) {
    return kRefused;
}
// The configuration's answer to a path stored (mode 2): 0, or a failure.
int16_t g_store_path = 0;
int16_t cad_path(int16_t mode, int16_t value) try {
    g_cad.emplace_back(mode, value);
    return mode == 2 ? g_store_path : int16_t{0};
} catch (const std::bad_alloc&) {
    return -1;  // the path is not recorded
}
std::vector<std::pair<int16_t, std::string>> g_offered;
int16_t g_choice = 0;
int16_t choose(const std::vector<std::pair<int16_t, std::string>>& items, int16_t, int16_t) try {
    g_offered = items;
    return g_choice;
} catch (const std::bad_alloc&) {
    return 0;  // the sub-menu could not be shown: nothing chosen
}

Entry entry(int16_t menu, int16_t program, const std::string& module = "", const std::string& label = "") {
    Entry e;
    e.menu = menu;
    e.program = program;
    e.module = module;
    e.label = label;
    return e;
}

class ModSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        ASSERT_EQ(_HEAP_INI(), 0);
        const int16_t zero = 0;
        ASSERT_EQ(_BLKINI(zero), 0);
        screen::registry_reset();
        velk::remember::set_record_reader(mem_read);
        velk::remember::set_record_writer(mem_write);
        velk::symtab::set_protocol_sink([](const std::string&) {});
        namespace ms = velk::modswitch;
        ms::set_program_file_hook(program_file);
        ms::set_program_info_hook(program_info);
        ms::set_request_hook(request);
        ms::set_request_by_name_hook(request_by_name);
        ms::set_start_code_hook([]() -> int16_t { return 1; });  // not started by a return
        ms::set_cad_path_hook(cad_path);
        ms::set_choose_hook(choose);
        g_records.clear();
        g_requests.clear();
        g_named.clear();
        g_cad.clear();
        g_offered.clear();
        g_choice = 0;
        g_store_path = 0;
    }
    void TearDown() override {
        velk::modswitch::reset_hooks();
        velk::remember::set_record_reader(nullptr);
        velk::remember::set_record_writer(nullptr);
        velk::symtab::set_protocol_sink(nullptr);
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        std::filesystem::current_path(old_cwd_);
    }
    static int16_t open_switch(int16_t param_word = 0) {
        int16_t start[7];
        const int16_t zero = 0;
        QUER_SINI(zero, start);
        start[1] = param_word;
        start[2] = kRecord;
        start[3] = 20050;
        return QUER_INI(zero, start);
    }
    static void store(const std::vector<Entry>& entries) {
        g_records[kRecord] = velk::modswitch::encode_table(entries);
    }
    static std::vector<Entry> stored() {
        const auto& r = g_records.at(kRecord);
        return velk::modswitch::decode_table(r.data(), static_cast<int32_t>(r.size()));
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::filesystem::path dir_, old_cwd_;
};

TEST_F(ModSwitch, StartBlockDefaultsAndRefusals) {
    int16_t start[7] = {9, 9, 9, 9, 9, 9, 9};
    const int16_t zero = 0, one = 1;
    QUER_SINI(zero, start);
    EXPECT_EQ(std::vector<int16_t>(start, start + 7), (std::vector<int16_t>{1, 0, 0, 0, 0, 0, 20000}));
    EXPECT_EQ(QUER_INI(one, start), -1);
    start[0] = 2;
    EXPECT_EQ(QUER_INI(zero, start), -1);
    const int16_t key = 27;
    EXPECT_EQ(QUER_PEND(zero, zero, key), -1);
}

// A table block that cannot be fixed (its memory set is gone) ends the
// program with the stop text instead of dropping the table unseen.
TEST_F(ModSwitch, ABlockThatCannotBeFixedEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");
    store({entry(1, 120)});
    EXPECT_EXIT(
        {
            const int16_t h = open_switch();
            if (h <= 0) std::exit(2);
            VMB_END(int16_t{0});
            QUER_ZU(0, h);
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "\\*\\*\\*\\* Fix-Fehler");
}

TEST_F(ModSwitch, TableIsStoredAsAtLeastTwentyEntries) {
    for (const auto& [n, bytes] : {std::pair{3, 1040}, {25, 1300}}) {
        std::vector<Entry> entries;
        for (int i = 0; i < n; ++i) entries.push_back(entry(static_cast<int16_t>(i + 1), 120));
        store(entries);
        const int16_t h = open_switch();
        ASSERT_GT(h, 0);
        g_records.clear();
        QUER_ZU(0, h);
        ASSERT_EQ(g_records.count(kRecord), 1u) << n;
        EXPECT_EQ(g_records[kRecord].size(), static_cast<size_t>(bytes)) << n;
        EXPECT_EQ(stored().size(), static_cast<size_t>(n));
    }
}

TEST_F(ModSwitch, LoadingCompletesModuleNamesFromTheProgramTable) {
    store({entry(5, 120, "OLDNAME", "Lageplan"), entry(5, 999, "GONE", "Weg"), entry(5, 150, "", "Boese"),
           entry(6, 130, "", "Messung")});
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    QUER_ZU(0, h);
    const auto e = stored();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].program, 120);
    EXPECT_EQ(e[0].module, "LAGEPLAN");
    EXPECT_EQ(e[1].program, 0);  // missing from the program table
    EXPECT_EQ(e[2].program, 0);  // the table's name is no plain name
    EXPECT_EQ(e[3].module, "SURVEY");
}

TEST_F(ModSwitch, MenuOffersTheMenusEntriesAndStartsTheChosenOne) {
    store({entry(5, 120, "", "Lageplan"), entry(5, 999, "", "Weg"), entry(6, 130, "", "Messung")});
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    g_choice = 20001;  // the first configured entry
    const int16_t menu = 5, zero = 0;
    EXPECT_EQ(QUER_MEN(menu, h, zero, zero), 9999);
    ASSERT_EQ(g_offered.size(), 2u);  // the entry without a program is not offered
    EXPECT_EQ(g_offered[0], (std::pair<int16_t, std::string>{20001, "Lageplan"}));
    EXPECT_EQ(g_offered[1], (std::pair<int16_t, std::string>{1000, "Konfigurieren"}));
    EXPECT_EQ(g_requests, (std::vector<std::pair<int16_t, int16_t>>{{2, 120}}));
    EXPECT_EQ(g_cad, (std::vector<std::pair<int16_t, int16_t>>{{0, 2}, {2, 20050}}));
    int16_t program = 0, klass = -1;
    EXPECT_EQ(QUER_INFO(zero, h, program, klass), 0);
    EXPECT_EQ(program, 120);
    const int16_t key = 9999;
    EXPECT_EQ(QUER_PEND(zero, h, key), 0);
    QUER_ZU(0, h);
}

std::vector<Entry> g_configured;
int16_t capture(std::vector<Entry>& entries) try {
    g_configured = entries;
    return 0;
} catch (const std::bad_alloc&) {
    return kRefused;  // the dialog could not run
}

TEST_F(ModSwitch, BlankLabelsShowTheProgramsOwnItemElseTheModule) {
    // The calling program's fixed items: menu 5 starts program 120 as
    // "Lageplan zeichnen"; a blank item of program 130 names nothing.
    std::string items;
    for (const auto& [menu, program, label] :
         {std::tuple<int16_t, int16_t, std::string>{5, 120, "Lageplan zeichnen"}, {0, 130, ""}}) {
        std::string item(46, ' ');
        velk::put_le16(reinterpret_cast<uint8_t*>(item.data()), static_cast<uint16_t>(menu));
        velk::put_le16(reinterpret_cast<uint8_t*>(item.data()) + 2, static_cast<uint16_t>(program));
        velk::put_le16(reinterpret_cast<uint8_t*>(item.data()) + 4, 0);
        item.replace(6, label.size(), label);
        items += item;
    }
    std::vector<velk::texttab::Text> list{{30400, items}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(list, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(list);
    constexpr uint32_t kOwner = 0x7e57;
    ASSERT_GE(velk::texts::register_table(kOwner, table.data(), static_cast<uint32_t>(table.size())), 0);

    store({entry(5, 120), entry(6, 120), entry(6, 130), entry(7, 120, "", "Eigener Text")});
    int16_t start[7];
    const int16_t zero = 0;
    QUER_SINI(zero, start);
    start[2] = kRecord;
    start[5] = 30400;
    const int16_t h = QUER_INI(zero, start);
    ASSERT_GT(h, 0);
    velk::modswitch::set_configure_hook(capture);
    g_choice = 1000;  // "Konfigurieren"
    const int16_t menu = 5;
    EXPECT_EQ(QUER_MEN(menu, h, zero, zero), 0);
    QUER_ZU(0, h);
    velk::texts::unregister_table(kOwner);
    ASSERT_EQ(g_configured.size(), 4u);
    EXPECT_EQ(g_configured[0].label, "Lageplan zeichnen");
    EXPECT_EQ(g_configured[1].label, "LAGEPLAN");  // the item is menu 5's only
    EXPECT_EQ(g_configured[2].label, "SURVEY");    // a blank item names nothing
    EXPECT_EQ(g_configured[3].label, "Eigener Text");
    EXPECT_EQ(stored()[0].label, "");  // shown, not stored: nothing was changed
}

TEST_F(ModSwitch, RequestActions) {
    store({entry(5, 120), entry(5, 130), entry(5, 305)});
    const int16_t h = open_switch(1);
    ASSERT_GT(h, 0);
    const int16_t zero = 0, menu = 5;
    struct Row {
        int16_t item, attributes, m;
        std::pair<int16_t, int16_t> request;
    };
    const Row rows[] = {
        {20001, 0, 0, {2, 120}},
        {20001, 0, 1, {1, 120}},            // go instead of call
        {20001, 0x60, 0, {2 | 0x60, 120}},  // the attribute bits travel with it
        {20002, 0, 0, {2 + 256, 130}},      // class 1 with start word 1: parameter flag
    };
    for (const Row& r : rows) {
        g_requests.clear();
        ASSERT_EQ(QUER_KENN(zero, h, menu, r.item), 9);
        EXPECT_EQ(QUER_ATTR(zero, h, r.attributes), 0);
        int16_t m = r.m, z = 0;
        EXPECT_EQ(POZ_CALL(1060, h, &m, &z), 0);
        ASSERT_EQ(g_requests.size(), 1u);
        EXPECT_EQ(g_requests[0], r.request) << r.item;
    }
    QUER_ATTR(zero, h, zero);
    g_requests.clear();
    ASSERT_EQ(QUER_KENN(zero, h, menu, 20003), 9);
    int16_t m = 0, z = 0;
    EXPECT_EQ(POZ_CALL(1060, h, &m, &z), 0);  // programs 300 to 310 are not requested
    EXPECT_TRUE(g_requests.empty());
    EXPECT_EQ(QUER_KENN(zero, h, menu, 20009), 0);  // no such entry: nothing pending
    EXPECT_EQ(POZ_CALL(1060, h, &m, &z), -2);
    QUER_ZU(0, h);
}

TEST_F(ModSwitch, OnlyPlainLibraryNamesAreRequestedByName) {
    const char* names[] = {"CV_POINT", "..\\EVIL", "C:EVIL", "A/B", "X.Y", "A B", "\x8e"};
    std::vector<Entry> entries;
    for (const char* n : names) entries.push_back(entry(7, 0, n));
    store(entries);
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    const int16_t zero = 0, menu = 7;
    for (int i = 0; i < 7; ++i) {
        g_named.clear();
        ASSERT_EQ(QUER_KENN(zero, h, menu, static_cast<int16_t>(20001 + i)), 9);
        int16_t m = 0, z = 0;
        const int32_t r = POZ_CALL(1060, h, &m, &z);
        if (i == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(g_named, std::vector<std::string>{"CV_POINT.DLL"});
        } else {
            EXPECT_EQ(r, -2) << names[i];
            EXPECT_TRUE(g_named.empty()) << names[i];
        }
    }
    QUER_ZU(0, h);
}

TEST_F(ModSwitch, EmptyingTheTable) {
    store({entry(5, 120), entry(6, 130)});
    int16_t h = open_switch();
    ASSERT_GT(h, 0);
    int16_t z = 0;
    EXPECT_EQ(POZ_CALL(1111, h, &z, &z), 0);
    EXPECT_EQ(g_records[kRecord].size(), 2u);
    QUER_ZU(0, h);
    h = open_switch();
    ASSERT_GT(h, 0);
    const int16_t zero = 0, menu = 5;
    EXPECT_EQ(QUER_KENN(zero, h, menu, 20001), 0);
    QUER_ZU(0, h);
    EXPECT_TRUE(stored().empty());
}

TEST_F(ModSwitch, StartByNumber) {
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    const int16_t zero = 0, two = 2;
    EXPECT_EQ(QUER_IPRO(zero, h, two, int16_t{130}), 9999);
    EXPECT_EQ(g_requests, (std::vector<std::pair<int16_t, int16_t>>{{2, 130}}));
    int16_t program = 0, klass = 0;
    EXPECT_EQ(QUER_INFO(zero, h, program, klass), 0);
    EXPECT_EQ(program, 130);
    EXPECT_EQ(klass, 1);
    EXPECT_EQ(QUER_IPRO(zero, h, two, int16_t{777}), 0);  // unknown: nothing requested
    EXPECT_EQ(g_requests.size(), 1u);
    QUER_ZU(0, h);
    EXPECT_TRUE(stored().empty());  // the started program was not added to the table
}

std::vector<std::string> g_protocol;

// The CAD layer answers that the menu path could not be stored when the
// switch goes to another program: the return to this one does not replay
// the older path the record still holds. A path stored at a later switch
// is replayed again.
TEST_F(ModSwitch, AMenuPathNotStoredIsNotReplayedAtTheReturn) {
    velk::symtab::set_protocol_sink([](const std::string& line) { g_protocol.push_back(line); });
    store({entry(5, 120, "", "Lageplan")});
    const int16_t zero = 0, menu = 5;
    const std::vector<std::pair<int16_t, int16_t>> replay{{1, 20050}, {0, 1}};
    for (const int16_t stored_path : {int16_t{-301}, int16_t{0}}) {
        SCOPED_TRACE(stored_path);
        g_store_path = stored_path;
        velk::modswitch::set_start_code_hook([]() -> int16_t { return 1; });
        const int16_t h = open_switch();
        ASSERT_GT(h, 0);
        g_choice = 20001;
        g_cad.clear();
        g_protocol.clear();
        EXPECT_EQ(QUER_MEN(menu, h, zero, zero), 9999);  // the program is requested all the same
        const std::vector<std::pair<int16_t, int16_t>> recorded{{0, 2}, {2, 20050}};
        EXPECT_EQ(g_cad, recorded);
        const bool told = std::any_of(g_protocol.begin(), g_protocol.end(), [](const std::string& l) {
            return l.find("Men\x81pfad nicht gespeichert") != std::string::npos;
        });
        EXPECT_EQ(told, stored_path < 0);
        QUER_ZU(0, h);
        // The return: the program starts again with start code 0.
        velk::modswitch::set_start_code_hook([]() -> int16_t { return 0; });
        g_cad.clear();
        const int16_t back = open_switch();
        ASSERT_GT(back, 0);
        const std::vector<std::pair<int16_t, int16_t>> none;
        EXPECT_EQ(g_cad, stored_path < 0 ? none : replay);
        QUER_ZU(0, back);
    }
}

TEST_F(ModSwitch, ProtocolListAndStartOnDeletion) {
    velk::symtab::set_protocol_sink([](const std::string& line) { g_protocol.push_back(line); });
    store({entry(5, 120, "", "Lageplan")});
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    g_protocol.clear();
    int16_t z = 0;
    POZ_CALL(1100, h, &z, &z);
    ASSERT_EQ(g_protocol.size(), 3u);
    EXPECT_EQ(g_protocol[0], " Liste Anfang-------------------");
    EXPECT_NE(g_protocol[1].find("Lageplan"), std::string::npos);
    EXPECT_NE(g_protocol[1].find("LAGEPLAN"), std::string::npos);
    EXPECT_EQ(g_protocol[2], " Liste Ende---------------------");

    // With attribute bit 5 or 6 the pending entry is started as the switch goes.
    const int16_t zero = 0, menu = 5, attr = 0x20;
    ASSERT_EQ(QUER_KENN(zero, h, menu, 20001), 9);
    QUER_ATTR(zero, h, attr);
    g_protocol.clear();
    QUER_ZU(0, h);
    EXPECT_EQ(g_requests, (std::vector<std::pair<int16_t, int16_t>>{{1 | 0x20, 120}}));
    ASSERT_FALSE(g_protocol.empty());
    EXPECT_EQ(g_protocol.back().rfind("vmb f\x81r Querstart freigeben:", 0), 0u);
}

// The switch table in a real general configuration whose read fails on the
// k-th read: the table is not taken as empty. The switch's deletion writes
// nothing over it, and "Konfigurieren" reads it again and offers the
// user's entries, or no dialog while the file cannot be read; never an
// empty list that would be stored over the user's.
TEST_F(ModSwitch, ATableThatCouldNotBeReadIsNeverStoredEmpty) {
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
    setenv("VELK", dir_.c_str(), 1);
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    const std::vector<uint8_t> table = velk::modswitch::encode_table({entry(5, 120), entry(6, 130)});
    ASSERT_EQ(CNFSHR(int16_t{1}, kRecord, table.data(), static_cast<int16_t>(table.size())), 0);
    auto stored_pairs = [] {
        std::vector<uint8_t> buf(4000, 0);
        const int16_t got = CNFLES(int16_t{1}, kRecord, buf.data(), static_cast<int16_t>(buf.size()));
        std::vector<std::pair<int16_t, int16_t>> out;
        for (const Entry& e : velk::modswitch::decode_table(buf.data(), std::max<int16_t>(got, 0)))
            out.emplace_back(e.menu, e.program);
        return out;
    };
    const std::vector<std::pair<int16_t, int16_t>> expected{{5, 120}, {6, 130}};
    velk::modswitch::set_configure_hook(capture);
    int failed_reads = 0;
    for (int k = 1; k < 40; ++k) {
        for (const bool configure : {false, true}) {
            CNF_RESET();
            plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK75.CNF");
            const int16_t h = open_switch();
            const bool fired = plat::io_fail_fired();
            plat::io_fail_disarm();
            ASSERT_GT(h, 0);
            if (fired) ++failed_reads;
            if (configure) {
                g_configured.clear();
                g_choice = 1000;  // "Konfigurieren": the hook keeps what it is shown
                const int16_t zero = 0, menu = 5;
                const int16_t answer = QUER_MEN(menu, h, zero, zero);
                // The user's entries, or (the file still failed) no dialog
                // at all and the read's failure as the answer.
                if (!fired || !g_configured.empty()) {
                    EXPECT_EQ(g_configured.size(), 2u) << k;
                    EXPECT_EQ(answer, 0) << k;
                } else {
                    EXPECT_LT(answer, 0) << k;
                }
            }
            QUER_ZU(0, h);
            CNF_RESET();
            EXPECT_EQ(stored_pairs(), expected) << k << " " << configure;
        }
        if (failed_reads == 0) break;  // no read of the table's file left to fail
        if (!plat::io_fail_fired() && k > 20) break;
    }
    EXPECT_GT(failed_reads, 0);
    velk::modswitch::set_configure_hook(nullptr);
    CNF_RESET();
    unsetenv("VELK");
}

// The program table in the same real general configuration, and it cannot
// be read: the k-th read of the file fails, or its directory entry points
// past the data. Such a table says nothing of the entries' programs: the
// switch neither stores them as "not usable" on its deletion nor takes a
// configuration that would; the user's table stays on disk byte for byte.
TEST_F(ModSwitch, AProgramTableThatCannotBeReadLeavesTheStoredTable) {
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
    velk::modswitch::set_program_file_hook(nullptr);  // the real program table
    setenv("VELK", dir_.c_str(), 1);
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    ASSERT_EQ(EXEC_WRT(int16_t{2 | 4}, int16_t{130}, int16_t{0}, "", 0), 0);  // the default table
    const std::vector<uint8_t> table =
        velk::modswitch::encode_table({entry(5, 130, "CONV75", "Konverter"), entry(6, 131, "CV_SETUP", "Einrichten")});
    ASSERT_EQ(CNFSHR(int16_t{1}, kRecord, table.data(), static_cast<int16_t>(table.size())), 0);
    auto on_disk = [] {
        std::vector<uint8_t> buf(4000, 0);
        const int16_t got = CNFLES(int16_t{1}, kRecord, buf.data(), static_cast<int16_t>(buf.size()));
        buf.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
        return buf;
    };
    // A configuration that is handed back with every entry: it would be
    // stored at once.
    velk::modswitch::set_configure_hook([](std::vector<Entry>&) -> int16_t { return 1; });
    g_choice = 1000;  // "Konfigurieren"
    // Enter for each box that says the table was not stored.
    const std::string keys = (dir_ / "keys.txt").string();
    {
        std::ofstream script(keys, std::ios::binary);
        for (int i = 0; i < 200; ++i) script << "<Enter>\n";
    }
    setenv("VELK_INPUT", keys.c_str(), 1);
    plat::keyscript_reset();
    const int16_t zero = 0, menu = 5;
    auto open_configure_close = [&] {
        const int16_t h = open_switch();
        ASSERT_GT(h, 0);
        (void)QUER_MEN(menu, h, zero, zero);  // its answer is the store's; the disk is checked below
        QUER_ZU(0, h);
    };
    int failed_reads = 0;
    for (int k = 1; k < 60; ++k) {
        CNF_RESET();
        plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK75.CNF");
        open_configure_close();
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        CNF_RESET();
        EXPECT_EQ(on_disk(), table) << k;
        if (!fired) break;  // no read left to fail
        ++failed_reads;
    }
    EXPECT_GT(failed_reads, 2);
    // The program table's directory entry damaged: its record lies past
    // the data.
    CNF_RESET();
    {
        const std::filesystem::path cnf = dir_ / "VELK75.CNF";
        std::fstream f(cnf, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        uint8_t head[16];
        f.read(reinterpret_cast<char*>(head), sizeof head);
        const uint32_t next_free = velk::get_le32(head + 4);
        const uint16_t count = velk::get_le16(head + 2);
        bool damaged = false;
        for (uint16_t i = 0; i < count && !damaged; ++i) {
            uint8_t e[8];
            f.seekg(16 + 8 * i);
            f.read(reinterpret_cast<char*>(e), sizeof e);
            if (velk::get_le16(e) != 2190) continue;
            velk::put_le32(e + 4, next_free);
            f.seekp(16 + 8 * i);
            f.write(reinterpret_cast<const char*>(e), sizeof e);
            damaged = true;
        }
        ASSERT_TRUE(damaged);
    }
    int16_t found = 0, flags = 0;
    char file[14] = {};
    EXPECT_EQ(EXEC_TAB(zero, int16_t{130}, found, flags, file, sizeof file), velk::progtab::kUnreadable);
    open_configure_close();
    CNF_RESET();
    EXPECT_EQ(on_disk(), table);
    velk::modswitch::set_configure_hook(nullptr);
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
    CNF_RESET();
    unsetenv("VELK");
}

}  // namespace
