// Copying and moving the files of a layer, the group members that follow
// them, errors that leave nothing behind, and drawing a layer by mask.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sitelib/drawlayer.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "screen/window.h"
#include "sitelib/layercopy.h"
#include "block/lvs.h"
#include "mesh/tables.h"
#include "tbx/tbx.h"
#include "block/stb.h"
#include "sitelib/layers.h"
#include <cstring>
#include "sitelib/objrecords.h"
#include "cad_menu_fixture.h"
#include "store_fixture.h"
#include "../../present/tests/spinner_probe.h"

using namespace store_test;

namespace {

constexpr int32_t member(int type, int layer, int record) { return (type << 24) | (layer << 16) | record; }

class LayerCopy : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::drawn().clear();
    }
    void TearDown() override {
        sitelib::drawn().clear();
        StoreTest::TearDown();
    }
    static sitelib::LayerRecord layer(int16_t number) {
        sitelib::LayerRecord r{};
        r.number = number;
        return r;
    }
    void group(int16_t l, std::initializer_list<int32_t> members) {
        const int16_t file = open(int16_t{1}, int16_t{2}, l);
        ASSERT_GT(file, 0);
        sitelib::GroupRecord g{};
        OBJ_INI(g);
        for (int32_t m : members) g.members[g.count++] = m;
        int16_t record = 0;
        ASSERT_EQ(OBJ_SHR32(int16_t{0}, file, record, int16_t{1}, g), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    }
    std::vector<int32_t> members_of(int16_t l) {
        const int16_t file = open(int16_t{2}, int16_t{2}, l);
        EXPECT_GT(file, 0);
        sitelib::GroupRecord g{};
        int16_t mode = 0, record = 1, code = 0;
        EXPECT_EQ(OBJ_LES32(mode, file, record, code, g), 0);
        MDVZU(int16_t{0}, file);
        return std::vector<int32_t>(g.members, g.members + g.count);
    }
    static bool known(int16_t type, int16_t l) {
        for (int16_t i = 1; i <= entries(); ++i)
            if (key_of(i) == l + 256 * type) return true;
        return false;
    }
    // An embankment definition whose two lines lie in the given layers,
    // behind another entry of its list.
    void embankment(int16_t l, int16_t top, int16_t bottom) {
        const int16_t file = open(int16_t{1}, int16_t{11}, l);
        ASSERT_GT(file, 0);
        uint8_t data[300] = {};
        LvsControl list{};
        ASSERT_EQ(LVS_INI(list, velk::to_addr(data), int16_t{300}), 0);
        uint8_t hatch[20] = {1, 0, 3};
        ASSERT_GT(LVS_ALLG(int16_t{0x202}, list, int16_t{0}, int16_t{10}, velk::to_addr(hatch), int16_t{20}), 0);
        uint8_t lines[80] = {};
        velk::put_le16(lines + 2, static_cast<uint16_t>(top));
        velk::put_le16(lines + 34, static_cast<uint16_t>(bottom));
        lines[79] = 0x5a;
        ASSERT_GT(LVS_ALLG(int16_t{0x202}, list, int16_t{0}, int16_t{1}, velk::to_addr(lines), int16_t{80}), 0);
        sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{300}, LVS_ENDE(list)};
        int16_t record = 0;
        ASSERT_EQ(BDEF_SHR(int16_t{0}, file, record, d, int16_t{1}), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    }
    // The line layers of every definition of a layer, with the last byte of
    // the entry as a check that nothing else moved.
    std::vector<std::string> embankments_of(int16_t l) {
        std::vector<std::string> out;
        const int16_t file = open(int16_t{2}, int16_t{11}, l);
        EXPECT_GT(file, 0);
        int16_t mode = 1, record = 0, code = 0;
        for (;;) {
            uint8_t data[301] = {};
            sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{300}, int16_t{0}};
            if (BDEF_LES(mode, file, record, d, code) != 0) break;
            LvsControl list{velk::to_addr(data), static_cast<int16_t>(d.length + 1), static_cast<int16_t>(d.length + 1),
                            0};
            uint8_t lines[80] = {};
            LVS_ALLG(int16_t{0x101}, list, int16_t{0}, int16_t{1}, velk::to_addr(lines), int16_t{80});
            out.push_back(std::to_string(velk::get_i16(lines + 2)) + "/" + std::to_string(velk::get_i16(lines + 34)) +
                          (lines[79] == 0x5a ? "" : " damaged"));
        }
        MDVZU(int16_t{0}, file);
        return out;
    }
    static bool file(const std::string& name) { return std::filesystem::is_regular_file(name); }
};

TEST_F(LayerCopy, CopiedGroupsPointAtCopiedMembersOnly) {
    make_file("LSD00603.MD7", 75, 1);
    LVERWI();
    group(3, {member(6, 3, 1), member(4, 3, 1), member(6, 8, 1), 0x1234});
    EXPECT_EQ(SCH_DATKOP(int16_t{sitelib::kMaskGroups | sitelib::kMaskSymbols}, layer(3), layer(5)), 0);
    EXPECT_TRUE(file("LSD00605.MD7"));
    EXPECT_TRUE(file("LSD00205.MD7"));
    EXPECT_TRUE(known(6, 5));
    EXPECT_TRUE(known(2, 5));
    EXPECT_EQ(members_of(5), (std::vector<int32_t>{member(6, 5, 1), member(4, 3, 1), member(6, 8, 1), 0x1234}));
    EXPECT_EQ(members_of(3), (std::vector<int32_t>{member(6, 3, 1), member(4, 3, 1), member(6, 8, 1), 0x1234}));
}

// A target name taken by a folder makes the copy of that type fail after
// the lines were copied: the copied files go again, with their entries.
TEST_F(LayerCopy, ACopyErrorLeavesNothingInTheTarget) {
    make_file("LSD00103.MD7", 75, 1);
    make_file("LSD10103.MD7", 75, 1);
    make_file("LSD01303.MD7", 75, 1);
    LVERWI();
    std::filesystem::create_directory("LSD01305.MD7");
    std::ofstream("LSD01305.MD7/keep") << "x";
    const std::string lines = bytes("LSD00103.MD7");
    script("<Enter>\n<Esc>");
    EXPECT_EQ(SCH_DATKOP(int16_t{sitelib::kMaskLines | sitelib::kMaskTexts}, layer(3), layer(5)), -1);
    EXPECT_EQ(boxes(), 1);
    // A refused target cannot be opened (the folder there), not a full disk.
    EXPECT_TRUE(box_says(0, "Datei LSD01305.MD7"));
    EXPECT_FALSE(box_says(0, "die Platte ist voll"));
    for (const char* gone : {"LSD00105.MD7", "LSD10105.MD7"}) EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    for (const int16_t type : {1, 101, 13}) EXPECT_FALSE(known(type, 5)) << type;
    EXPECT_EQ(bytes("LSD00103.MD7"), lines);
    EXPECT_TRUE(known(1, 3));
    EXPECT_TRUE(file("LSD01305.MD7/keep"));
}

// A rename that fails is reported; the files moved before it go back to the
// source layer and every entry is as it was.
TEST_F(LayerCopy, AFailedRenameMovesEverythingBack) {
    make_file("LSD00103.MD7", 75, 1);
    make_file("LSD10103.MD7", 75, 1);
    make_file("LSD01303.MD7", 75, 1);
    LVERWI();
    std::filesystem::create_directory("LSD01305.MD7");
    std::ofstream("LSD01305.MD7/keep") << "x";
    script("<Enter>\n<Esc>");
    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskLines | sitelib::kMaskTexts}, layer(3), layer(5)), -1);
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "umbenannt"));
    for (const char* home : {"LSD00103.MD7", "LSD10103.MD7", "LSD01303.MD7"}) EXPECT_TRUE(file(home)) << home;
    for (const int16_t type : {1, 101, 13}) {
        EXPECT_TRUE(known(type, 3)) << type;
        EXPECT_FALSE(known(type, 5)) << type;
    }
    EXPECT_FALSE(std::filesystem::exists("LSD00105.MD7"));
}

// While files are moved the CAD screen's mask window shows text 2878 from
// its first column with the spinner after it; the window is read beneath
// the box of a rename that fails (a folder stands where the target file
// must go).
TEST_F(LayerCopy, TheMoveShowsItsTextWithTheSpinnerAfterIt) {
    struct Screen {
        cad_test::MenuScreen menu;
        ~Screen() { menu.stop(); }
    } screen;
    ASSERT_NO_FATAL_FAILURE(screen.menu.start({{"Ende", 9999}}));
    make_file("LSD00103.MD7", 75, 1);
    LVERWI();
    std::filesystem::create_directory("LSD00105.MD7");
    std::ofstream("LSD00105.MD7/keep") << "x";
    std::string row;
    present_test::SpinnerSeen spinner;
    dialog_test::steps().push_back([&](const dialog_test::Seen&) {
        row = present_test::row_below_top(int16_t{0});
        spinner = present_test::spinner_seen();
        post_key(plat::Key::kEnter);
    });
    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskLines}, layer(3), layer(5)), -1);
    EXPECT_TRUE(dialog_test::steps().empty());
    const std::string text = "Daten werden aktualisiert ...";  // the text as it stands, from column 0
    EXPECT_EQ(row.substr(0, text.size()), text) << row;
    ASSERT_TRUE(spinner.exists);
    EXPECT_EQ(spinner.line, 0);
    EXPECT_EQ(spinner.column, static_cast<int16_t>(text.size())) << row;
    EXPECT_NE(row.substr(text.size(), 2).find_first_not_of(' '), std::string::npos) << row;
    EXPECT_TRUE(file("LSD00103.MD7"));
}

// A move without trouble: the files take the target's names and entries.
TEST_F(LayerCopy, MovedFilesTakeTheTargetLayer) {
    make_file("LSD00103.MD7", 75, 1);
    make_file("LSD00403.MD7", 75, 1);
    LVERWI();
    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskLines}, layer(3), layer(5)), 0);
    EXPECT_TRUE(file("LSD00105.MD7"));
    EXPECT_FALSE(file("LSD00103.MD7"));
    EXPECT_TRUE(known(1, 5));
    EXPECT_FALSE(known(1, 3));
    EXPECT_TRUE(known(4, 3));  // trees were not asked for
}

// Lines split from layer 3 into 5: every embankment of every layer that
// named layer 3 for a line names 5; other layers' lines stay.
TEST_F(LayerCopy, SplitLinesTakeTheEmbankmentsAlong) {
    make_file("LSD00103.MD7", 75, 1);
    LVERWI();
    embankment(3, 3, 3);
    embankment(3, 8, 3);
    embankment(4, 3, 8);
    embankment(4, 8, 8);
    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskLines}, layer(3), layer(5)), 0);
    EXPECT_EQ(embankments_of(3), (std::vector<std::string>{"5/5", "8/5"}));
    EXPECT_EQ(embankments_of(4), (std::vector<std::string>{"5/8", "8/8"}));
}

// Groups and embankment definitions made in this session are in block
// memory only: a split still makes their references follow the data.
TEST_F(LayerCopy, ASplitReachesFilesNotYetOnDisk) {
    make_file("LSD00603.MD7", 7500, 1);
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    const int16_t groups = open(int16_t{1}, int16_t{2}, int16_t{4});
    ASSERT_GT(groups, 0);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    g.members[g.count++] = member(6, 3, 1);
    int16_t record = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, groups, record, int16_t{1}, g), 0);
    const int16_t definitions = open(int16_t{1}, int16_t{11}, int16_t{4});
    ASSERT_GT(definitions, 0);
    uint8_t data[300] = {};
    LvsControl list{};
    ASSERT_EQ(LVS_INI(list, velk::to_addr(data), int16_t{300}), 0);
    uint8_t lines[80] = {};
    velk::put_le16(lines + 2, uint16_t{3});
    velk::put_le16(lines + 34, uint16_t{8});
    lines[79] = 0x5a;
    ASSERT_GT(LVS_ALLG(int16_t{0x202}, list, int16_t{0}, int16_t{1}, velk::to_addr(lines), int16_t{80}), 0);
    sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{300}, LVS_ENDE(list)};
    record = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, definitions, record, d, int16_t{1}), 0);
    ASSERT_FALSE(file("LSD00204.MD7"));
    ASSERT_FALSE(file("LSD01104.MD7"));

    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskSymbols | sitelib::kMaskLines}, layer(3), layer(5)), 0);
    EXPECT_EQ(members_of(4), (std::vector<int32_t>{member(6, 5, 1)}));
    EXPECT_EQ(embankments_of(4), (std::vector<std::string>{"5/8"}));
}

// A definition that cannot be read (here too long for a definition) is
// passed over once: the ones behind it still follow their lines.
TEST_F(LayerCopy, ASplitPassesOverOneUnreadableEmbankment) {
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    embankment(4, 3, 8);
    const int16_t file = open(int16_t{1}, int16_t{11}, int16_t{4});
    ASSERT_GT(file, 0);
    uint8_t big[400] = {};
    int32_t number = 0;
    const double box[4] = {0, 0, 0, 0};
    ASSERT_EQ(MDB_SHRM(int16_t{0}, file, number, velk::to_addr(big), int16_t{400}, int16_t{0}, box), 0);
    ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    embankment(4, 8, 3);
    EXPECT_EQ(SCH_DATVER(int16_t{sitelib::kMaskLines}, layer(3), layer(5)), 0);
    EXPECT_EQ(embankments_of(4), (std::vector<std::string>{"5/8"}));  // the reading stops at the long one
    int16_t l = 4;
    const int16_t again = MDVERW(int16_t{2}, int16_t{11}, l, uint8_t{0});
    ASSERT_GT(again, 0);
    uint8_t data[301] = {};
    sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{300}, int16_t{0}};
    int16_t mode = 0, record = 3, code = 0;
    ASSERT_EQ(BDEF_LES(mode, again, record, d, code), 0);
    LvsControl list{velk::to_addr(data), static_cast<int16_t>(d.length + 1), static_cast<int16_t>(d.length + 1), 0};
    uint8_t lines[80] = {};
    LVS_ALLG(int16_t{0x101}, list, int16_t{0}, int16_t{1}, velk::to_addr(lines), int16_t{80});
    EXPECT_EQ(velk::get_i16(lines + 34), 5);
    MDVZU(int16_t{0}, again);
}

// Embankments copied with their lines point at the copies in the target;
// the source keeps its own.
TEST_F(LayerCopy, CopiedEmbankmentsNameTheCopiedLines) {
    make_file("LSD00103.MD7", 75, 1);
    LVERWI();
    embankment(3, 3, 8);
    EXPECT_EQ(SCH_DATKOP(int16_t{sitelib::kMaskLines | sitelib::kMaskEmbankments}, layer(3), layer(5)), 0);
    EXPECT_EQ(embankments_of(5), (std::vector<std::string>{"5/8"}));
    EXPECT_EQ(embankments_of(3), (std::vector<std::string>{"3/8"}));
}

}  // namespace

namespace {

class CopyMask : public LayerCopy {
  protected:
    void SetUp() override {
        LayerCopy::SetUp();
        int16_t n = 0;
        table_ = SHIDAT(int16_t{1}, n);
        ASSERT_GT(table_, 0);
        journal_ = STB_NEU(int16_t{0}, " ", 1, int16_t{24}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(journal_, 0);
    }
    void TearDown() override {
        POZ_LOE(journal_);
        LayerCopy::TearDown();
    }
    sitelib::LayerRecord add(int16_t number, const std::string& name) {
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
        EXPECT_GT(STB_SHR(table_, int16_t{0}, velk::to_addr(raw)), 0);
        return r;
    }
    int16_t table_ = 0, journal_ = 0;
};

// A source layer without records: message 2853, nothing done.
TEST_F(CopyMask, AnEmptySourceIsRefused) {
    sitelib::LayerRecord source = add(3, "DREI");
    script("<Enter>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "Quellschicht DREI ist leer"));
    EXPECT_EQ(STB_INFO(journal_, int16_t{7}), 0);
}

// Contour lines without triangles: the combined row shows "nein" and
// neither is copied. The journal holds deleted layer 4, so the new target
// takes 5; the copy is journalled for a cancel.
TEST_F(CopyMask, ACopyIntoANewLayer) {
    add(1, "EINS");
    add(2, "ZWEI");
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    const char contours[14] = {'L', 'S', 'D', '1', '0', '9', '0', '3', '.', 'M', 'D', '7', '\0', ' '};
    const int16_t t = LDR_HOE_NEU(int16_t{1}, contours, 14, int16_t{1});
    ASSERT_GT(t, 0);
    uint8_t data[8] = {}, entry[10] = {};
    int32_t number = 0;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, t, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry)), 0);
    int16_t st = 0;
    LDR_H_VERS(t, st);
    ASSERT_EQ(LDR_HOE_ZU(int16_t{0}, t), 0);
    LVERWI();
    uint8_t deleted[24] = {1, 0, 0, 0, 4, 0, 4, 0};
    ASSERT_GT(STB_SHR(journal_, int16_t{0}, velk::to_addr(deleted)), 0);

    script("<Enter>\nKOPIE\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    ASSERT_EQ(answer, 1);
    bool no_mesh = false;
    for (const auto& s : store_test::seen())
        for (const std::string& r : s.rows)
            if (r.find("Dreiecke") != std::string::npos && r.find("nein") != std::string::npos) no_mesh = true;
    EXPECT_TRUE(no_mesh);
    EXPECT_EQ(source.number, 5);
    EXPECT_EQ(std::string(source.name, 5), "KOPIE");
    EXPECT_TRUE(file("LSD00105.MD7"));
    EXPECT_FALSE(std::filesystem::exists("LSD10905.MD7"));
    ASSERT_EQ(STB_INFO(journal_, int16_t{7}), 2);
    uint8_t raw[24];
    ASSERT_GE(STB_LES(journal_, int16_t{2}, velk::to_addr(raw)), 0);
    EXPECT_EQ(velk::get_i16(raw + 2), 1);
    EXPECT_EQ(velk::get_i16(raw + 4), 5);
    EXPECT_EQ(velk::get_i16(raw + 6), 3);
    EXPECT_EQ(velk::get_i16(raw + 8), sitelib::kMaskLines);
}

// " Prüfen " shows the chosen data marked and brings the mask back.
TEST_F(CopyMask, TheCheckShowsTheChosenData) {
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    make_file("LSD00403.MD7", 7500, 1);
    LVERWI();
    const auto check = [](const dialog_test::Seen& s) {
        // A window without the mask's button row (the mask could not be
        // made): nothing to click, and no row read past the window.
        if (s.height < 14) return ADD_FAILURE() << "no button row";
        dialog_test::DialogTest::click_label(s, 14,
                                             "Pr\x81"
                                             "fen");
    };
    // Without a target name the check is refused as OK would be.
    dialog_test::steps().push_back(check);
    script("<Esc>\n<Esc>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 9);
    bool told = false;
    for (size_t n = 0; n < seen().size(); ++n) told = told || box_says(n, "Schichtname ist leer");
    EXPECT_TRUE(told);
    EXPECT_TRUE(sitelib::drawn().empty());

    // With one: the lines' and the trees' answers, then the name.
    dialog_test::steps().clear();
    seen().clear();
    dialog_test::steps().push_back(
        [](const dialog_test::Seen&) { dialog_test::DialogTest::post_key(plat::Key::kEnter); });
    dialog_test::steps().push_back(
        [](const dialog_test::Seen&) { dialog_test::DialogTest::post_key(plat::Key::kEnter); });
    dialog_test::steps().push_back([](const dialog_test::Seen&) {
        for (const char c : std::string("ZIEL"))
            dialog_test::DialogTest::post_key(plat::Key::kNone, static_cast<uint8_t>(c));
    });
    dialog_test::steps().push_back(check);
    script("<Esc>\n<Esc>");
    answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 9);
    EXPECT_EQ(sitelib::drawn(), (std::vector<std::string>{"POLALL 10 3", "BAMALL 10 3"}));
    EXPECT_EQ(STB_INFO(journal_, int16_t{7}), 0);
}

// The key of another button is not OK: the mask comes back with what was
// typed, and nothing is copied.
TEST_F(CopyMask, AnotherButtonsKeyBringsTheMaskBack) {
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    size_t clicked = 0;
    for (int i = 0; i < 8; ++i)
        dialog_test::steps().push_back([&clicked](const dialog_test::Seen& s) {
            bool typed = false;
            for (const std::string& r : s.rows) typed = typed || r.find("ZIEL") != std::string::npos;
            if (clicked != 0 || !typed) return;
            clicked = seen().size();
            click_other_button(s, int16_t{10020});
        });
    script("<Enter>\nZIEL\n<Esc>\n<Esc>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 9);
    ASSERT_GT(clicked, 0u);
    ASSERT_GT(seen().size(), clicked);
    const auto& again = seen()[clicked];
    bool mask = false, typed = false;
    for (const std::string& r : again.rows) {
        mask = mask || r.find("Schichtdaten kopieren") != std::string::npos;
        typed = typed || r.find("ZIEL") != std::string::npos;
    }
    EXPECT_TRUE(mask && typed) << again.rows.at(1);
    EXPECT_EQ(STB_INFO(journal_, int16_t{7}), 0);
    EXPECT_EQ(entries(), 1);
    EXPECT_TRUE(file("LSD00103.MD7"));
    EXPECT_EQ(std::string(source.name, 4), "DREI");
}

// A split into a layer that holds the chosen data types already is refused
// with both names, and the mask comes back.
TEST_F(CopyMask, ASplitIntoTakenTypesIsRefused) {
    sitelib::LayerRecord source = add(3, "DREI");
    add(5, "FUENF");
    make_file("LSD00103.MD7", 7000, 1);
    make_file("LSD00105.MD7", 7000, 1);
    LVERWI();
    script("<Enter>\nFUENF\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{5}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 9);
    bool named = false;
    for (size_t n = 0; n < store_test::seen().size(); ++n)
        if (box_says(n, "Quellschicht DREI") && box_says(n, "Zielschicht FUENF")) named = true;
    EXPECT_TRUE(named);
    EXPECT_TRUE(file("LSD00103.MD7"));
    EXPECT_EQ(STB_INFO(journal_, int16_t{7}), 0);
}

}  // namespace

namespace {

// F2 on the target name lists the layers with whether they hold data; the
// chosen layer fills the target fields, and the split goes into it.
TEST_F(CopyMask, TheTargetIsChosenFromTheLayers) {
    sitelib::LayerRecord source = add(3, "DREI");
    sitelib::LayerRecord five = add(5, "FUENF");
    std::memcpy(five.long_name, "Fuenfte", 7);
    five.sequence = 7;
    uint8_t raw[sitelib::kLayerRecordSize];
    sitelib::pack_layer(five, raw);
    ASSERT_GT(STB_SHR(table_, int16_t{2}, velk::to_addr(raw)), 0);
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    script("<Enter>\n<F2>\n<Down>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{5}, source, table_, journal_, answer);
    ASSERT_EQ(answer, 1);
    std::vector<std::string> listed;
    for (const auto& s : store_test::seen())
        if (!s.rows.empty() && s.rows[0].find("Schichtauswahl") != std::string::npos) {
            for (const std::string& r : s.rows)
                if (r.find("DREI") != std::string::npos || r.find("FUENF") != std::string::npos) listed.push_back(r);
            break;
        }
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[0].find("ja"), std::string::npos) << listed[0];
    EXPECT_NE(listed[1].find("leer"), std::string::npos) << listed[1];
    EXPECT_EQ(source.number, 5);
    EXPECT_EQ(std::string(source.long_name, 7), "Fuenfte");
    EXPECT_EQ(source.sequence, 7);
    EXPECT_TRUE(file("LSD00105.MD7"));
    EXPECT_FALSE(file("LSD00103.MD7"));
}

// The target-layer field group on its own, bound to the five target fields
// of the mask: leaving the name field with the source's name (whatever its
// case) is refused with message 2856 and the focus stays.
TEST_F(CopyMask, TheTargetFieldGroupRefusesTheSourcesName) {
    sitelib::LayerRecord target{};
    std::memset(target.name, ' ', sizeof target.name);
    std::memset(target.long_name, ' ', sizeof target.long_name);
    target.plot = 1;
    target.flags = 3;
    target.sequence = 1;
    const int16_t mask = MSK_NEU(uint16_t{velk::mask::kOwnWindow | velk::mask::kFramed}, int16_t{2826}, int16_t{1000},
                                 int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t group = SCH_ZIELFELD(int16_t{3}, target, "drei", 4, int16_t{10});
    ASSERT_GT(group, 0);
    EXPECT_EQ(MSK_FELD(int16_t{5}, group, int16_t{10}, mask), 15);
    script("DREI\n<Enter>\n<Enter>\n<Esc>");
    int16_t key = 0;
    EXPECT_EQ(MSK_BEARB(int16_t{0}, mask, key), velk::mask::kCancelled);
    POZ_LOE(group);
    MSK_LOE(mask);
    bool refused = false;
    for (size_t n = 0; n < store_test::seen().size(); ++n) refused = refused || box_says(n, "sind gleich");
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::string(target.name, 4), "    ");  // Esc puts the name back
}

// The drawing sequence of a new target offers one place: after the last
// layer.
TEST_F(CopyMask, TheSequenceOffersThePlaceAfterTheLastLayer) {
    add(1, "EINS");
    add(2, "ZWEI");
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    script("<Enter>\nKOPIE\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<F2>\n<Enter>\n<Enter>\n<Enter>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(source.sequence, 4);
}

// Copying shows its text in a window of its own and takes the window away
// again, whatever happened.
TEST_F(LayerCopy, TheWorkingWindowGoesAway) {
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    const int16_t windows = screen::window_count();
    EXPECT_EQ(SCH_DATKOP(sitelib::kMaskLines, layer(3), layer(6)), 0);
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_EQ(SCH_DATVER(sitelib::kMaskLines, layer(6), layer(7)), 0);
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_TRUE(file("LSD00107.MD7"));
}

}  // namespace

namespace {

// F1 in the copy mask opens the help of copying layer data.
TEST_F(CopyMask, TheMaskHasTheCopyHelp) {
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    int16_t during = 0;
    dialog_test::steps().push_back([&during](const dialog_test::Seen&) { during = HLF_INFO(int16_t{1}); });
    script("<Esc>");
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_EQ(answer, 9);
    EXPECT_EQ(during, 2906);
    EXPECT_NE(HLF_INFO(int16_t{1}), 2906);
}

// F1 in the copy and in the split mask shows the page of the layer
// editor's help that describes the mask: 3 copying, 4 splitting.
TEST_F(CopyMask, F1ShowsThePageOfTheMask) {
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    struct Case {
        int16_t op;
        const char* page;
    };
    for (const Case& c : {Case{3, "Seite 3/"}, Case{5, "Seite 4/"}}) {
        SCOPED_TRACE(c.page);
        store_test::seen().clear();
        script("<F1>\n<Esc>\n<Esc>");  // the help, then the mask
        int16_t answer = -5;
        SCH_KOPIEREN(c.op, source, table_, journal_, answer);
        EXPECT_EQ(answer, 9);
        bool shown = false;
        for (size_t n = 0; n < store_test::seen().size(); ++n) shown = shown || box_says(n, c.page);
        EXPECT_TRUE(shown);
    }
}

// The copy mask binds its own buttons and no others: a click on any cell of
// its title row or its top frame line (which only takes the window to be
// moved) leaves the mask open where it stands, showing what it showed, with
// no message. Esc then cancels: nothing is copied, and the layer table, the
// journal and the source layer are as they were.
TEST_F(CopyMask, AClickOnTheTitleRowLeavesTheMaskAsItWas) {
    sitelib::LayerRecord source = add(3, "DREI");
    make_file("LSD00103.MD7", 7000, 1);
    LVERWI();
    const int16_t windows = screen::window_count();
    const auto post = [](plat::InputEvent::Kind kind, int16_t row, int16_t column) {
        plat::InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        ev.x = column * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    };
    static dialog_test::Seen first;
    std::string changed;
    int clicks = 0;
    auto& steps = dialog_test::steps();
    steps.push_back([&](const dialog_test::Seen& s) {
        first = s;
        // Every cell of the top frame line and of the title row, pressed
        // and released, one click a wait.
        for (int r = -1; r <= 0; ++r)
            for (int c = r < 0 ? -1 : 0; c <= (r < 0 ? s.width : s.width - 1); ++c)
                steps.push_back([&, r, c](const dialog_test::Seen& now) {
                    if (changed.empty() && (now.top != first.top || now.left != first.left || now.rows != first.rows))
                        changed = "before the click at " + std::to_string(r) + "/" + std::to_string(c) + ": " +
                                  now.row(-1) + "\n" + now.row(0);
                    const auto row = static_cast<int16_t>(first.top + 1 + r);
                    const auto column = static_cast<int16_t>(first.left + 1 + c);
                    post(plat::InputEvent::Kind::kButtonDown, row, column);
                    post(plat::InputEvent::Kind::kButtonUp, row, column);
                    ++clicks;
                });
        steps.push_back([&](const dialog_test::Seen& now) {
            if (changed.empty() && (now.top != first.top || now.left != first.left || now.rows != first.rows))
                changed = "after the clicks: " + now.row(-1) + "\n" + now.row(0);
            post_key(plat::Key::kEscape);
        });
        // The first click at this wait.
        const dialog_test::Step click = steps.front();
        steps.pop_front();
        click(s);
    });
    int16_t answer = -5;
    SCH_KOPIEREN(int16_t{3}, source, table_, journal_, answer);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    steps.clear();
    EXPECT_GT(clicks, 2 * first.width);
    EXPECT_TRUE(changed.empty()) << changed;
    EXPECT_NE(first.row(0).find("Schichtdaten"), std::string::npos) << first.row(0);
    for (const dialog_test::Seen& s : store_test::seen()) EXPECT_EQ(s.number, first.number) << s.row(0);
    EXPECT_EQ(answer, 9);
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_EQ(STB_INFO(journal_, int16_t{7}), 0);
    ASSERT_EQ(STB_INFO(table_, int16_t{7}), 1);
    EXPECT_EQ(source.number, 3);
    EXPECT_EQ(std::string(source.name, 5), "DREI ");
    EXPECT_TRUE(file("LSD00103.MD7"));
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_FALSE(e.path().filename().string().rfind("LSD", 0) == 0 && e.path().filename() != "LSD00103.MD7")
            << e.path();
}

}  // namespace
