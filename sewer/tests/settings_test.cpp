// The drawing settings record of the project file: start, repair, write
// back and a damaged record.
#include "kanal/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "kanal/labels.h"
#include "kanal/drawstate.h"
#include "kanal/netdraw.h"
#include "kanal_fixture.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace {

namespace stdfs = std::filesystem;

// Gives each test a fresh heap, block store and configuration 2 in a temporary directory, with the
// drawing state cleared. The tests then play sessions: KSTATUS(1) starts one from the stored
// record and the network files, KSTATUS(2) ends it and writes the record back. State kept in
// memory must be reset between two sessions, or it would hide what the record really holds.
class KanalSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        old_ = stdfs::current_path();
        // The directory changes before any file is made, so the bare names used in the tests land
        // in it.
        stdfs::current_path(tmp_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        kanal::drawstate_reset();
    }
    void TearDown() override {
        KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
        kanal::drawstate_reset();
        block::blocks_reset();
        block::heap_reset();
        CNF_RESET();
        stdfs::current_path(old_);
    }
    // The tests that use this depend on the file's name; the content is a lone asterisk line. The
    // temporary stream closes the file at the end of the statement.
    static void file(const char* name) { std::ofstream(name) << "*\r\n"; }
    // Operation 10 of KZ_VER reads a network's flag word; other operations used below change it.
    static int32_t flags(int16_t n) { return KZ_VER(int16_t{10}, n, int16_t{0}); }
    static std::vector<uint8_t> stored() {
        // Filled with 0xee beforehand, so bytes that were not read cannot pass for the zeros of a
        // cleared record.
        std::vector<uint8_t> b(4096, 0xee);
        EXPECT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 4096);
        return b;
    }
    plat_test::TempDir tmp_;
    stdfs::path old_;
};

TEST_F(KanalSettings, StartFromAnEmptyRecord) {
    file("KAN00100.VLK");
    file("KAN00300.VLK");
    KSTATUS(int16_t{1});
    // The network number comes from the file name: KAN00100 gives 1 and KAN00300 gives 3.
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(flags(1), 0);
    EXPECT_EQ(flags(3), 0);
    const kanal::LabelSettings& s = kanal::label_settings();
    EXPECT_EQ(s.scale, 500.0f);
    EXPECT_EQ(s.pixel_height, 10);
    EXPECT_EQ(s.pixel_width, 7);
    // The mask covers the bits 16 and 32, so this also demands that 32 is clear.
    EXPECT_EQ(KZ_INT(int16_t{40}, int16_t{0}) & 48, 16) << "scale mode";
    EXPECT_FLOAT_EQ(KZ_REAL(int16_t{1}, int16_t{0}), 5.0f);
    EXPECT_FLOAT_EQ(KZ_REAL(int16_t{2}, int16_t{0}), 0.3f);
    // 0.21 is to 0.3 as the pixel width 7 is to the pixel height 10.
    EXPECT_FLOAT_EQ(KZ_REAL(int16_t{3}, int16_t{0}), 0.21f);
    // No general configuration: the default media colours.
    IS r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.MEDIUM, "sw", 2);
    EXPECT_EQ(KG_FAME(int16_t{1}, r), 369);
    // The label templates are loaded with the state and closed with it.
    KB_RECORD t;
    // KB_LES returns 0 while the template can be read and 1 once KSTATUS(2) has closed the
    // templates.
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1089}, t), 0);
    KSTATUS(int16_t{2});
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1089}, t), 1);
}

TEST_F(KanalSettings, WrittenBackAndReadAtTheNextStart) {
    file("KAN00100.VLK");
    file("KAN00200.VLK");
    file("KAN00300.VLK");
    KSTATUS(int16_t{1});
    int16_t one = 1, two = 2, three = 3;
    // These calls leave network 1 with flag word 1 and network 3 with 2, which the second start
    // must bring back. Network 2 is changed as well, but its file is removed before that start.
    KZ_VER(int16_t{3}, one, int16_t{0});
    KZ_VER(int16_t{5}, three, int16_t{0});
    KZ_VER(int16_t{8}, two, int16_t{0});
    kanal::set_drawing(true);
    kanal::draw_options().labels = true;
    kanal::label_settings().manhole = 6;
    KSTATUS(int16_t{2});
    const std::vector<uint8_t> b = stored();
    // The record begins with the number of listed networks, low byte first. The mask 10 is 8 + 2,
    // and both bits must be set.
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[2] & 10, 10);

    // With the state in memory cleared, whatever the next start shows has come from the record.
    kanal::drawstate_reset();
    stdfs::remove("KAN00200.VLK");
    KSTATUS(int16_t{1});
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{1, 3}));
    // Network 3 moves up to second place in the list when 2 drops out, and its flags must stay
    // with its number, not with its place.
    EXPECT_EQ(flags(1), 1);
    EXPECT_EQ(flags(3), 2);
    EXPECT_TRUE(kanal::drawing_on());
    EXPECT_TRUE(kanal::draw_options().labels);
    EXPECT_EQ(KZ_INT(int16_t{31}, int16_t{0}), 6);
}

TEST_F(KanalSettings, DamagedRecordIsCleared) {
    // Too short, a list count of 1000, and too long with a valid list at
    // its start: all read back as damaged.
    std::vector<uint8_t> shortened(100, 1);
    std::vector<uint8_t> full(4096, 0);
    // The count is stored low byte first: 0xe8 is 232, and 3 * 256 added makes 1000.
    full[0] = 0xe8;  // 1000
    full[1] = 0x03;
    std::vector<uint8_t> longer(5000, 0);
    longer[0] = 1;   // one network,
    longer[30] = 9;  // number 9
    for (const std::vector<uint8_t>* rec : {&shortened, &full, &longer}) {
        kanal::drawstate_reset();
        int16_t seven = 7;
        // Network 7 is put in the list first, so the empty list expected below shows that KZ_INI
        // cleared the state in memory and did not merely skip the record.
        KZ_VER(int16_t{1}, seven, int16_t{0});
        ASSERT_EQ(CNFSHR(int16_t{2}, kanal::kSettingsRecord, rec->data(), static_cast<int16_t>(rec->size())), 0);
        KZ_INI(int16_t{1}, kanal::kSettingsRecord);
        EXPECT_TRUE(kanal::listed_networks().empty());
        // The record is replaced as well, at its full length of 4096 zero bytes, whatever length
        // it had before.
        EXPECT_EQ(stored(), std::vector<uint8_t>(4096, 0));
    }
}

TEST_F(KanalSettings, PipeColoursAreThoseOfTheStoredRecord) {
    // The user's colours of the general configuration, taken at the start.
    const char* velk = std::getenv("VELK");
    // Copied because a later setenv may change the text getenv points to. After this the pointer
    // serves to tell whether the variable was set at all.
    const std::string old_velk = velk != nullptr ? velk : "";
    setenv("VELK", stdfs::current_path().c_str(), 1);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    // The entries at index 3, 4 and 5, which are 301, 302 and 303, are the ones expected for
    // storm, foul and combined water. The 14 below is seven colours of two bytes.
    const int16_t chosen[7] = {270, 267, 257, 301, 302, 303, 274};
    ASSERT_EQ(CNFSHR(int16_t{1}, kanal::kColoursRecord, chosen, int16_t{14}), 0);
    // Builds a record with an empty network list and the three colours at bytes 24 to 29, just
    // ahead of the list's first number at byte 30.
    auto settings = [](int16_t storm, int16_t foul, int16_t combined) {
        std::vector<uint8_t> b(4096, 0);
        const int16_t c[3] = {storm, foul, combined};
        std::memcpy(b.data() + 24, c, sizeof c);
        return b;
    };
    // A stored colour wins over the general configuration, and 0 counts as not stored. The choice
    // is made colour by colour: 11, 0, 13 gives 11, 302, 13. A damaged record gives the general
    // colours for all three.
    struct Case {
        const char* what;
        std::vector<uint8_t> before, during;  // stored before the start, during the session
        int16_t storm, foul, combined;
    } cases[] = {
        {"stored colours", settings(11, 12, 13), {}, 11, 12, 13},
        {"stored during the session", settings(11, 12, 13), settings(21, 22, 23), 21, 22, 23},
        {"a cleared record holds no colours", settings(0, 0, 0), {}, 301, 302, 303},
        {"one colour never stored", settings(11, 0, 13), {}, 11, 302, 13},
        {"record damaged during the session", settings(11, 12, 13), std::vector<uint8_t>(100, 1), 301, 302, 303},
    };
    for (const Case& c : cases) {
        kanal::drawstate_reset();
        ASSERT_EQ(CNFSHR(int16_t{2}, kanal::kSettingsRecord, c.before.data(), int16_t{4096}), 0);
        KSTATUS(int16_t{1});
        // Storing after the start shows that the record is looked at when a colour is asked for:
        // 21 is expected, not the 11 that was there at the start.
        if (!c.during.empty()) {
            ASSERT_EQ(
                CNFSHR(int16_t{2}, kanal::kSettingsRecord, c.during.data(), static_cast<int16_t>(c.during.size())), 0);
        }
        IS r;
        std::memset(&r, 0, sizeof r);
        // Storm, foul and combined water by their two-letter codes; "sw" is in small letters and
        // must be recognised too.
        const std::pair<const char*, int16_t> media[] = {{"RW", c.storm}, {"sw", c.foul}, {"MW", c.combined}};
        for (const auto& [medium, colour] : media) {
            std::memcpy(r.MEDIUM, medium, 2);
            EXPECT_EQ(KG_FAME(int16_t{1}, r), colour) << c.what << " " << medium;
        }
        // KSTATUS(2), which would write the state back, is not called here; the next case stores
        // its own record before it starts.
        KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
    }
    CNF_RESET();
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (velk != nullptr)
        setenv("VELK", old_velk.c_str(), 1);
    else
        unsetenv("VELK");
}

using kanal_test::seen;

// The reset question and the protocol dump of the state.
class KanalSettingsBoxes : public kanal_test::KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_ = stdfs::current_path();
        stdfs::current_path(dir_);
        kanal::drawstate_reset();
    }
    void TearDown() override {
        kanal::drawstate_reset();
        stdfs::current_path(old_);
        KanalScreen::TearDown();
    }
    stdfs::path old_;
};

TEST_F(KanalSettingsBoxes, ResetOnlyWhenConfirmed) {
    std::ofstream("KAN00100.VLK") << "*\r\n";
    std::ofstream("KAN00300.VLK") << "*\r\n";
    int16_t five = 5;
    // Network 5 is entered by this call and has no file, unlike 1 and 3. That tells the kept state
    // from the one built anew.
    KZ_VER(int16_t{3}, five, int16_t{0});
    script("n");
    // Refusing returns 1 and leaves the list at 5 alone, although files for 1 and 3 are there.
    EXPECT_EQ(KZ_STAT(int16_t{0}, five), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Zeichnen-Satz 5 initialisieren?")) << seen()[0].all();
    EXPECT_EQ(kanal::listed_networks(), std::vector<int16_t>{5});
    script("j");
    EXPECT_EQ(KZ_STAT(int16_t{0}, five), 0);
    // Confirming returns 0 and rebuilds the list from the files, so 5 disappears.
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{1, 3}));
    int16_t one = 1;
    EXPECT_EQ(KZ_VER(int16_t{10}, one, int16_t{0}), 0);
    EXPECT_EQ(kanal::label_settings().scale, 500.0f);
}

TEST_F(KanalSettingsBoxes, DumpShowsFlagWordsAndItemWords) {
    int16_t one = 1, three = 3;
    // Operation 4 leaves network 1 with both low bits, 0011. Operations 1 and 8 together leave
    // network 3 with 0100.
    KZ_VER(int16_t{4}, one, int16_t{0});
    KZ_VER(int16_t{1}, three, int16_t{0});
    KZ_VER(int16_t{8}, three, int16_t{0});
    kanal::label_settings().pipe = 6;
    kanal::draw_options().labels = true;
    int16_t none = 0;
    // Operation 30 writes the dump to the protocol. The pipe setting 6 appears there as 0110, the
    // labels option as 1000, and the manhole word stays zero.
    KZ_VER(int16_t{30}, none, int16_t{0});
    const std::string p = protocol();
    EXPECT_NE(p.find("...NETZ   0000 0000 0000 0011    1"), std::string::npos) << p;
    EXPECT_NE(p.find("...NETZ   0000 0000 0000 0100    3"), std::string::npos) << p;
    EXPECT_NE(p.find("...KFLAG  0000 0000 0000 1000"), std::string::npos) << p;
    EXPECT_NE(p.find("...HALT1  0000 0000 0000 0110"), std::string::npos) << p;
    EXPECT_NE(p.find("...SCHA1  0000 0000 0000 0000"), std::string::npos) << p;
}

}  // namespace
