// Messages of the turnout files, shown in message boxes.
#include <filesystem>
#include <fstream>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/list.h"
#include "velk/texts.h"
#include "weiche/session.h"

namespace {

using dialog_test::seen;

// The fixture runs the message tests in a directory of their own, so the relative file names used
// below stay out of the caller's directory. Block, record-file and turnout state is global and is
// reset on both sides of a test. A test queues its key presses with script() before the call that
// opens a box, then checks what seen() has collected.
class Messages : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Taken before the change of directory, since TearDown returns to it.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        weiche::reset();
    }
    void TearDown() override {
        CNF_RESET();
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }
    // The text must lie within a single row; one wrapped over two rows is not found. A box that
    // never appeared gives false instead of an access past the end.
    static bool box_says(size_t n, const std::string& text) {
        if (n >= seen().size()) return false;
        for (const std::string& row : seen()[n].rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    std::filesystem::path old_;
};

}  // namespace

TEST_F(Messages, AFileThatCannotBeOpenedIsNamed) {
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // OP_UNITS looks at them.
    std::ofstream("PWEICHEN.MD7", std::ios::binary) << "no record file";
    script("<Enter>");
    EXPECT_EQ(OP_UNITS(int16_t{1}), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(box_says(0, "Projektweichendatei!"));
    // One Enter for each of the next two boxes. seen() keeps the earlier box, so the count goes
    // from 1 to 3 and the new boxes are numbers 1 and 2.
    script("<Enter>\n<Enter>");
    EWDERR(int16_t{2}, int16_t{-3});
    EWDERR(int16_t{2}, int16_t{-10});
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_TRUE(box_says(1, "Bibliotheksweichendatei!"));
    EXPECT_TRUE(box_says(2, "Keine Weichenbibliothek vorhanden!"));
    EWDERR(int16_t{1}, int16_t{-4});  // no message of its own
    EXPECT_EQ(seen().size(), 3u);
}

TEST_F(Messages, AnOlderTextTableIsReportedAtSessionStart) {
    WEI_INIT();  // the table of this build: no message
    EXPECT_TRUE(seen().empty());
    char old_date[] = "01.01.90";
    // The length 8 passes the date without its terminating zero.
    ASSERT_GE(PTS_TEXT(int16_t{1}, int16_t{7800}, old_date, 8, int16_t{8}), 0);
    script("<Enter>");
    WEI_INIT();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(box_says(0, "Textdatei _WEICHE.PTX zu alt!"));
    char back[8];
    PTS_TEXT(int16_t{2}, int16_t{0}, back, 8, int16_t{8});
}

// The drawing switches the project file does not take at the session end
// are told: the next session starts with those stored before.
TEST_F(Messages, SwitchesThatCannotBeStoredAreTold) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    WEI_INIT();                      // none stored: all off
    WZFLAG(int16_t{1}, int16_t{0});  // turnouts and labels on
    WZFLAG(int16_t{1}, int16_t{1});
    WEI_ENDE();
    EXPECT_TRUE(seen().empty());
    // The switches now differ from the stored ones, so a lost write can be told from a successful
    // one.
    WZFLAG(int16_t{2}, int16_t{0});  // all off
    WZFLAG(int16_t{2}, int16_t{1});
    script("<Enter>");
    // Armed only after the first WEI_ENDE, which has to store its switches undisturbed.
    plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
    WEI_ENDE();
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(box_says(0, "Die Zeichenschalter der Weichen konnten nicht gespeichert werden!"));
    CNF_RESET();
    uint8_t word[2] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10606}, word, int16_t{2}), 2);
    // Switches 0 and 1 are bits 0 and 1: 1 + 2 = 3. A write that had got through would have left
    // 0.
    EXPECT_EQ(velk::get_le16(word), 3);
    WEI_INIT();
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{1}), 1);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{2}), 0);
    EXPECT_EQ(seen().size(), 1u);
}

// Switches whose record the session start could not read start off and are
// never stored over it: the user's stored switches stay. A switch the user
// changed meanwhile is told as not stored.
TEST_F(Messages, SwitchesThatCouldNotBeReadAreNotStoredOverTheRecord) {
    struct Case {
        bool changed;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        CNF_RESET();
        std::filesystem::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        uint8_t word[2];
        // 5 is 1 + 4, switches 0 and 2 on. Had the read succeeded, the loop below would find these
        // two set.
        velk::put_le16(word, 5);
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10606}, word, int16_t{2}), 0);
        CNF_RESET();
        seen().clear();
        plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK7.PRD");
        WEI_INIT();
        EXPECT_TRUE(plat::io_fail_fired());
        // Disarmed before WEI_ENDE, so an unchanged record comes from the session end holding
        // back, not from a failing write.
        plat::io_fail_disarm();
        for (int16_t b = 0; b < 3; ++b) EXPECT_EQ(WZFLAG(int16_t{0}, b), 0) << b;
        if (c.changed) {
            WZEICH(int16_t{707});  // "Weichen" on
            script("<Enter>");
        }
        WEI_ENDE();
        EXPECT_EQ(seen().size(), c.changed ? 1u : 0u);
        if (c.changed) {
            EXPECT_TRUE(box_says(0, "Die Zeichenschalter der Weichen konnten nicht gespeichert werden!"));
        }
        CNF_RESET();
        // The buffer still holds the 5 written above; cleared, it cannot pass for a value read
        // from the file.
        word[0] = word[1] = 0;
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10606}, word, int16_t{2}), 2);
        EXPECT_EQ(velk::get_le16(word), 5) << "the stored switches as they were";
    }
}
