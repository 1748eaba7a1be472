// The layer editor's writes made to fail: the layer table at "Ende", the
// record files of a copy, and what a cancel leaves of the layers' state.
// The user sees a message, nothing is half done, and the project on disk
// reads back wholly as before or wholly as after.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "block/stb.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "sitelib/layereditor.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "sitelib/settings.h"
#include "../../store/tests/store_fixture.h"

using namespace store_test;

namespace {

class LayerEditorWrites : public StoreTest {
  protected:
    static void add_layer(int16_t number, const std::string& name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        int16_t v = 3;
        LAG_KLS(int16_t{2}, number, v);
    }
    static void add_tree(int16_t layer, double x) {
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{1}, int16_t{4}, l, uint8_t{0});
        ASSERT_GT(file, 0);
        alignas(8) sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.x = x;
        t.y = 9.0e6;  // outside the view: its drawing polls no key
        t.crown = 2.0f;
        int16_t record = 0;
        ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    }
    static std::vector<double> tree_eastings(int16_t layer) {
        std::vector<double> out;
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{2}, int16_t{4}, l, uint8_t{0});
        if (file <= 0) return out;
        for (int16_t record = 1; record < 100; ++record) {
            alignas(8) sitelib::TreeRecord t{};
            int16_t mode = 0, r = record, code = 0;
            if (BAUM_LES32(mode, file, r, code, t) != 0) break;
            out.push_back(t.x);
        }
        MDVZU(int16_t{1}, file);
        return out;
    }
    // The layer table as the file on disk has it: "name:number" per row.
    static std::string stored_rows() {
        int16_t n = 0;
        SHIDAT(int16_t{2}, n);
        const int16_t h = SHIDAT(int16_t{0}, n);
        std::string out;
        for (int16_t i = 1; h > 0 && i <= n; ++i) {
            uint8_t raw[sitelib::kLayerRecordSize];
            if (STB_LES(h, i, velk::to_addr(raw)) < 0) continue;
            sitelib::LayerRecord r{};
            sitelib::unpack_layer(raw, r);
            std::string name(r.name, sizeof r.name);
            name.erase(name.find_last_not_of(' ') + 1);
            out += (out.empty() ? "" : ",") + name + ":" + std::to_string(r.number);
        }
        return out;
    }
    static int16_t state_of(int16_t layer) {
        int16_t v = -1;
        LAG_KLS(int16_t{1}, layer, v);
        return v;
    }
    static bool seen_text(const std::string& text) {
        for (const auto& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // A fresh project: layers EINS (1) and ZWEI (2), a tree in EINS, the
    // record files entered.
    void fresh_project() {
        int16_t n = 0;
        SHIDAT(int16_t{2}, n);
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("LSD", 0) == 0 || name.rfind("SCHICHTN", 0) == 0) std::filesystem::remove(e.path());
        }
        sitelib::store_reset();
        add_layer(1, "EINS");
        add_layer(2, "ZWEI");
        SHIDAT(int16_t{2}, n);
        add_tree(1, 100.0);
        LVERWI();
        seen().clear();
        dialog_test::steps().clear();
    }
};

// "Ende" after deleting a layer with the k-th write of the layer table
// failing: the user is told and the editor stays open with the table and
// the layer's files on disk as before; its cancel then brings everything
// back. The deleted layer's files go only with a table written without it.
TEST_F(LayerEditorWrites, EndWritesTheTableBeforeTheDeletedLayersFilesGo) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        std::string table_before;
        bool told_while_intact = false;
        int told_steps = 0;
        int16_t state_before = -1;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh_project();
                 table_before = bytes("SCHICHTN.STB");
                 state_before = state_of(1);
                 told_while_intact = false;
                 // At the message: the table and the files on disk as before.
                 for (int i = 0; i < 12; ++i)
                     dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
                         for (const std::string& r : s.rows)
                             if (r.find("SCHICHTN.STB kann nicht geschrieben") != std::string::npos)
                                 told_while_intact =
                                     bytes("SCHICHTN.STB") == table_before && std::filesystem::exists("LSD00401.MD7");
                     });
                 // Delete EINS (Enter for the stop-key polls of the marking
                 // and of the erasing of its tree), "Ende"; after a message,
                 // its OK and the editor's cancel with its discard.
                 script("<Ctrl+D>\n<Enter>\nj\n<Enter>\nj\n<Alt+T>\ne\n<Enter>\n<Alt+T>\na\nj");
             },
             [&] {
                 SCH_EDIT();
                 return int64_t{0};
             },
             [&](bool failed, int64_t) {
                 dialog_test::steps().clear();
                 const std::string rows = stored_rows();
                 // Told, or the failure hit a call that takes nothing away
                 // (the close of the table read at the start): then the
                 // run is done whole.
                 const bool told = seen_text("SCHICHTN.STB kann nicht geschrieben");
                 EXPECT_TRUE(failed || !told);
                 if (told) {
                     ++told_steps;
                     EXPECT_TRUE(told_while_intact);
                     EXPECT_EQ(rows, "EINS:1,ZWEI:2");
                     EXPECT_EQ(tree_eastings(1), std::vector<double>{100.0});
                     EXPECT_EQ(state_of(1), state_before);
                 } else {
                     EXPECT_EQ(rows, "ZWEI:2");
                     EXPECT_FALSE(std::filesystem::exists("LSD00401.MD7"));
                 }
             }},
            fault, "SCHICHTN*");
        EXPECT_GT(calls, 0);
        EXPECT_GT(told_steps, 0);
    }
}

// A cancel takes back what the run did to the layers' state bytes, so the
// settings saved afterwards store them as they were: a layer created and
// thrown away, a split into an existing layer (which stays drawn).
TEST_F(LayerEditorWrites, ACancelLeavesTheLayersStateAsItWas) {
    struct Case {
        const char* what;
        const char* keys;
    };
    const Case cases[] = {
        {"create", "<Alt+I>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n"},
        {"split into ZWEI",
         "<Alt+B>\n<Down>\n<Down>\n<Enter>\n<Enter>\nZWEI\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_project();
        LAG_EINST(int16_t{1});
        int16_t drawn = 3;
        for (int16_t l = 1; l <= 2; ++l) LAG_KLS(int16_t{2}, l, drawn);
        script(std::string(c.keys) + "<Alt+T>\na\nj");
        SCH_EDIT();
        EXPECT_EQ(stored_rows(), "EINS:1,ZWEI:2");
        EXPECT_EQ(tree_eastings(1), std::vector<double>{100.0});
        ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
        int16_t scrambled = 0x55;
        for (int16_t l = 1; l <= 3; ++l) LAG_KLS(int16_t{2}, l, scrambled);
        LAG_EINST(int16_t{1});
        EXPECT_EQ(state_of(1), 3);
        EXPECT_EQ(state_of(2), 3);  // the split's target is drawn
        EXPECT_EQ(state_of(3), 0);  // no layer 3
    }
}

// A box with one of the texts, when it waits, is answered with Enter.
void answer_boxes_with(const std::vector<std::string>& texts) {
    for (int i = 0; i < 40; ++i)
        dialog_test::steps().push_back([texts](const dialog_test::Seen& s) {
            for (const std::string& r : s.rows)
                for (const std::string& t : texts)
                    if (r.find(t) != std::string::npos) return dialog_test::DialogTest::post_key(plat::Key::kEnter);
        });
}

const std::vector<std::string> kCopyMessages = {"die Platte ist voll", "Fehler beim"};

// Copying EINS into a new layer NEU with the k-th write, flush, close or
// rename of a record file failing: the user reads what failed (a write
// that finds no room: the disk is full; putting the copy in place: the
// target), the target layer is not made and no file of it is left; the
// source keeps its data.
TEST_F(LayerEditorWrites, AFailedCopyTellsWhatFailedAndLeavesNoTarget) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        int told_steps = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh_project();
                 answer_boxes_with(kCopyMessages);
                 script("<Alt+K>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne");
             },
             [&] {
                 SCH_EDIT();
                 return int64_t{0};
             },
             [&](bool failed, int64_t) {
                 dialog_test::steps().clear();
                 const bool full = seen_text("die Platte ist voll"), closing = seen_text("Fehler beim Schlie");
                 EXPECT_TRUE(failed || !(full || closing));
                 EXPECT_FALSE(seen_text("LSD00401.MD7"));  // the source is sound
                 if (full || closing) {
                     // A write finds the disk full (a short one too); the
                     // flush, close or rename that put the copy in place
                     // fail on the target.
                     ++told_steps;
                     if (fault == plat::IoFault::kShortWrite) {
                         EXPECT_TRUE(full);
                     }
                     if (closing) {
                         EXPECT_TRUE(seen_text("LSD00403.MD7"));
                     }
                     EXPECT_EQ(stored_rows(), "EINS:1,ZWEI:2");
                     EXPECT_FALSE(std::filesystem::exists("LSD00403.MD7"));
                     EXPECT_EQ(state_of(3), 0);
                 } else {
                     EXPECT_FALSE(seen_text("die Platte ist voll") || seen_text("Fehler beim"));
                     EXPECT_EQ(stored_rows(), "EINS:1,NEU:3,ZWEI:2");
                     EXPECT_EQ(tree_eastings(3), std::vector<double>{100.0});
                 }
                 EXPECT_EQ(tree_eastings(1), std::vector<double>{100.0});
             }},
            fault, "LSD*");
        EXPECT_GT(calls, 0);
        EXPECT_GT(told_steps, 0);
    }
}

// Splitting EINS's trees into a new layer NEU with the k-th rename of a
// record file failing: the user reads that the file could not be renamed,
// the data stay in EINS and no layer NEU is made; or the split is done
// whole.
TEST_F(LayerEditorWrites, AFailedSplitLeavesTheDataWhereTheyWere) {
    int told_steps = 0;
    const int64_t calls = plat_test::failure_walk(
        {[&] {
             fresh_project();
             answer_boxes_with({"konnte nicht umbenannt"});
             script(
                 "<Alt+B>\n<Down>\n<Down>\n<Enter>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<"
                 "Enter>\n<Alt+T>\ne");
         },
         [&] {
             SCH_EDIT();
             return int64_t{0};
         },
         [&](bool failed, int64_t) {
             dialog_test::steps().clear();
             if (seen_text("konnte nicht umbenannt")) {
                 ++told_steps;
                 EXPECT_TRUE(failed);
                 EXPECT_EQ(stored_rows(), "EINS:1,ZWEI:2");
                 EXPECT_EQ(tree_eastings(1), std::vector<double>{100.0});
                 EXPECT_EQ(state_of(3), 0);
             } else {
                 EXPECT_EQ(stored_rows(), "EINS:1,NEU:3,ZWEI:2");
                 EXPECT_EQ(tree_eastings(3), std::vector<double>{100.0});
                 EXPECT_TRUE(tree_eastings(1).empty());
             }
         }},
        plat::IoFault::kFail, "LSD*");
    EXPECT_GT(calls, 0);
    EXPECT_GT(told_steps, 0);
}

// EINS's tree file open with a tree not yet written back, and each I/O call
// on that file failing in turn while EINS is copied, split or deleted: a
// file whose write-back fails is named (its session changes would be lost
// to a stale copy, or stay open under its name for the next layer of that
// number) and nothing is done; a file of a deleted layer that cannot be
// deleted at "Ende" is named and stays known with its data. Otherwise the
// step is done whole, with both trees.
TEST_F(LayerEditorWrites, AStepWhoseFileCannotBeWrittenBackOrDeletedIsToldAndLosesNothing) {
    struct Case {
        const char* what;
        const char* keys;
        const char* rows_done;
    };
    const Case cases[] = {
        {"copy", "<Alt+K>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne",
         "EINS:1,NEU:3,ZWEI:2"},
        {"split",
         "<Alt+B>\n<Down>\n<Down>\n<Enter>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<"
         "Alt+T>\ne",
         "EINS:1,NEU:3,ZWEI:2"},
        {"delete", "<Ctrl+D>\n<Enter>\nj\n<Enter>\nj\n<Alt+T>\ne", "ZWEI:2"},
    };
    const std::vector<double> both{100.0, 200.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int told_steps = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh_project();
                 // A second tree, in the session's block memory only.
                 int16_t l = 1;
                 const int16_t file = MDVERW(int16_t{1}, int16_t{4}, l, uint8_t{0});
                 ASSERT_GT(file, 0);
                 alignas(8) sitelib::TreeRecord t{};
                 BAUM_INI(t);
                 t.x = 200.0;
                 t.y = 9.0e6;
                 t.crown = 2.0f;
                 int16_t record = 0;
                 ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
                 answer_boxes_with({"Fehler beim", "kann nicht", "konnte nicht"});
                 script(c.keys);
             },
             [&] {
                 SCH_EDIT();
                 return int64_t{0};
             },
             [&](bool failed, int64_t) {
                 dialog_test::steps().clear();
                 const bool closing = seen_text("Fehler beim Schlie"), deleting = seen_text("kann nicht gel");
                 const bool other = seen_text("Fehler beim") || seen_text("konnte nicht umbenannt");
                 EXPECT_TRUE(failed || !(closing || deleting || other));
                 if (closing) {
                     EXPECT_TRUE(seen_text("LSD00401.MD7"));
                 }
                 const std::string rows = stored_rows();
                 // What EINS's file holds once it is written back.
                 int16_t l = 1;
                 const int16_t open = MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0});
                 if (open > 0) {
                     EXPECT_EQ(MDVZU(int16_t{0}, open), 0);
                 }
                 if (deleting) {
                     ++told_steps;
                     EXPECT_EQ(rows, "ZWEI:2");
                     EXPECT_TRUE(std::filesystem::exists("LSD00401.MD7")) << "left, and known";
                     EXPECT_EQ(tree_eastings(1), both);
                 } else if (closing || other) {
                     if (closing) ++told_steps;
                     EXPECT_EQ(rows, "EINS:1,ZWEI:2");
                     EXPECT_FALSE(std::filesystem::exists("LSD00403.MD7"));
                     EXPECT_EQ(tree_eastings(1), both);
                 } else {
                     EXPECT_EQ(rows, c.rows_done);
                     const bool copy = std::string(c.what) == "copy", split = std::string(c.what) == "split";
                     EXPECT_EQ(tree_eastings(1), copy ? both : std::vector<double>{});
                     EXPECT_EQ(tree_eastings(3), copy || split ? both : std::vector<double>{});
                     EXPECT_FALSE(std::filesystem::exists("LSD00401.MD7") && !copy);
                 }
                 // No set of the file is left open under its name.
                 int16_t again = 1;
                 const int16_t made = MDVERW(int16_t{1}, int16_t{4}, again, uint8_t{0});
                 ASSERT_GT(made, 0);
                 const bool kept = closing || other || deleting || std::string(c.what) == "copy";
                 EXPECT_EQ(MDB_INFO(int16_t{1}, made), kept ? 2 : 0);
                 MDVZU(int16_t{1}, made);
             }},
            plat::IoFault::kFail, "LSD00401.MD7");
        EXPECT_GT(calls, 0);
        EXPECT_GT(told_steps, 0);
    }
}

// A copy whose point references cannot be counted (a file of the target
// layer that the walk cannot open) is taken back and told: without the
// references its points could be deleted under it.
TEST_F(LayerEditorWrites, ACopyWhosePointReferencesCannotBeCountedIsTakenBack) {
    fresh_project();
    std::filesystem::copy_file("LSD00401.MD7", "LSD00603.MD7");  // on disk, unknown to the table
    answer_boxes_with({"Punktverweise"});
    script("<Alt+K>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne");
    SCH_EDIT();
    dialog_test::steps().clear();
    EXPECT_TRUE(seen_text("Die Punktverweise der Schicht NEU konnten nicht"));
    EXPECT_EQ(stored_rows(), "EINS:1,ZWEI:2");
    EXPECT_FALSE(std::filesystem::exists("LSD00403.MD7"));
    EXPECT_EQ(tree_eastings(1), std::vector<double>{100.0});
    EXPECT_EQ(state_of(3), 0);
}

// A copy onto a file of the target's name that may not be replaced (read
// only) names that file: it cannot be opened; it is not a full disk.
TEST_F(LayerEditorWrites, ACopyOntoAReadOnlyFileNamesIt) {
    fresh_project();
    std::filesystem::copy_file("LSD00401.MD7", "LSD00403.MD7");
    std::filesystem::permissions("LSD00403.MD7",
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const std::string stray = bytes("LSD00403.MD7");
    answer_boxes_with(kCopyMessages);
    script("<Alt+K>\n<Enter>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne");
    SCH_EDIT();
    dialog_test::steps().clear();
    EXPECT_TRUE(seen_text("Fehler beim")) << seen().size();
    EXPECT_TRUE(seen_text("LSD00403.MD7"));
    EXPECT_FALSE(seen_text("die Platte ist voll"));
    EXPECT_EQ(stored_rows(), "EINS:1,ZWEI:2");
    EXPECT_EQ(bytes("LSD00403.MD7"), stray);
    std::filesystem::permissions("LSD00403.MD7", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace
