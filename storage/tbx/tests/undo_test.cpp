// Undo log: steps, pieces in reverse order, redo, and the temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "runtime/fmtio.h"
#include "tbx/tbx.h"
#include "tbx_fixture.h"

namespace {

namespace fs = std::filesystem;
const int16_t k0 = 0;

class UndoTest : public tbx_test::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        undo_ = UNDO_INI(k0, "TEST", 4);
        ASSERT_GT(undo_, 0);
    }
    void TearDown() override {
        if (undo_ > 0) UNDO_END(undo_);
        FolderTest::TearDown();
    }
    void piece(const std::string& s) {
        const velk::addr32_t a = velk::to_addr(s.data());
        ASSERT_EQ(UNDO_VP_SHR(k0, undo_, a, static_cast<int32_t>(s.size())), 0);
    }
    std::vector<std::string> read_back() {
        std::vector<std::string> out;
        char buf[64];
        const velk::addr32_t a = velk::to_addr(buf);
        int32_t len = 0;
        while (UNDO_VP_LES(k0, undo_, a, 64, len) == 0) out.emplace_back(buf, static_cast<size_t>(len));
        return out;
    }
    static std::string temp_name(int16_t h) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "$UD%05d.TMP", h);
        return buf;
    }
    int16_t undo_ = 0;
};

TEST_F(UndoTest, NothingToUndoOrRedo) {
    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), -1);
    EXPECT_EQ(UNDO_VG_REDO(k0, undo_), -1);
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 11, 0), 0);
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    EXPECT_EQ(UNDO_VG_REDO(k0, undo_), -1);
    EXPECT_EQ(UNDO_VP_SHR(k0, undo_, 0, 0), -1);  // no step open
}

TEST_F(UndoTest, PiecesComeBackInReverseAndRedoRestores) {
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 21, 0), 0);
    piece("first");
    piece("second");
    piece("third");
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);

    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), 21);
    EXPECT_EQ(read_back(), (std::vector<std::string>{"third", "second", "first"}));
    // While undoing, the program writes what redoes the step.
    piece("redo-a");
    piece("redo-b");
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);

    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), -1);  // step 0 now
    EXPECT_EQ(UNDO_VG_REDO(k0, undo_), 21);
    EXPECT_EQ(read_back(), (std::vector<std::string>{"redo-b", "redo-a"}));
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), 21);  // step 1 again
}

TEST_F(UndoTest, NewStepAfterUndoReplacesTheUndoneOne) {
    for (int16_t code : {1, 2}) {
        ASSERT_EQ(UNDO_VG_NEU(k0, undo_, code, 0), 0);
        piece("p" + std::to_string(code));
        ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    }
    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), 2);
    read_back();
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    // Step 2 exists in the table: the new step takes its place.
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 3, 0), 0);
    piece("p3");
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    EXPECT_EQ(UNDO_VG_REDO(k0, undo_), -1);
    EXPECT_EQ(UNDO_VG_UNDO(0, undo_), 3);
    EXPECT_EQ(read_back(), (std::vector<std::string>{"p3"}));
}

TEST_F(UndoTest, TemporaryFileLivesWithTheLog) {
    const std::string name = temp_name(undo_);
    EXPECT_FALSE(fs::exists(name));
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 1, 0), 0);
    EXPECT_TRUE(fs::exists(name));
    ASSERT_EQ(UNDO_END(undo_), 0);
    undo_ = 0;
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(UndoTest, ExistingFileOfThatNameIsNeverTaken) {
    const std::string name = temp_name(undo_);
    std::ofstream(name) << "someone else's";
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 1, 0), 0);
    piece("x");
    ASSERT_EQ(UNDO_END(undo_), 0);
    undo_ = 0;
    std::ifstream in(name);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "someone else's");
}

// Menu marks: undo while a step can be undone, redo while one can be redone;
// item codes of 0 or less are skipped, a handle of 0 disables both.
TEST_F(UndoTest, MenuItemsFollowTheSteps) {
    static std::vector<std::pair<int16_t, bool>> marks;
    // The hook notes marks while the library's call runs: room made here, so
    // a refusal the walk arms there is not the test's own.
    marks.reserve(16);
    tbx::set_undo_menu_hook([](int16_t item, bool enabled) { marks.emplace_back(item, enabled); });
    const auto cam = [&](int16_t handle, int16_t undo_item, int16_t redo_item) {
        marks.clear();
        UNDO_CAM(handle, undo_item, redo_item);
        return marks;
    };
    using Marks = std::vector<std::pair<int16_t, bool>>;
    EXPECT_EQ(cam(undo_, 7, 8), (Marks{{7, false}, {8, false}}));
    for (int16_t code : {1, 2}) {
        ASSERT_EQ(UNDO_VG_NEU(k0, undo_, code, 0), 0);
        ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    }
    EXPECT_EQ(cam(undo_, 7, 8), (Marks{{7, true}, {8, false}}));
    ASSERT_EQ(UNDO_VG_UNDO(0, undo_), 2);
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    EXPECT_EQ(cam(undo_, 7, 8), (Marks{{7, true}, {8, true}}));
    EXPECT_EQ(cam(undo_, 0, 8), (Marks{{8, true}}));
    EXPECT_EQ(cam(0, 7, 8), (Marks{{7, false}, {8, false}}));
    tbx::set_undo_menu_hook(nullptr);
}

// Without a watcher the marks go to the CAD menu: the items are disabled
// and enabled by their codes.
TEST_F(UndoTest, DefaultMarksReachTheCadMenu) {
    cad::reset();
    char label[14];
    std::memset(label, ' ', sizeof label);
    for (int16_t n : {1, 2}) {
        int16_t code = static_cast<int16_t>(6 + n);
        CAM_ZEILE(int16_t{0}, n, code, label, sizeof label);
    }
    UNDO_CAM(undo_, 7, 8);
    EXPECT_EQ(CAM_INDX(int16_t{5}, int16_t{1}), -7);
    EXPECT_EQ(CAM_INDX(int16_t{5}, int16_t{2}), -8);
    ASSERT_EQ(UNDO_VG_NEU(k0, undo_, 1, 0), 0);
    ASSERT_EQ(UNDO_VG_ZU(k0, undo_), 0);
    UNDO_CAM(undo_, 7, 8);
    EXPECT_EQ(CAM_INDX(int16_t{5}, int16_t{1}), 7);
    EXPECT_EQ(CAM_INDX(int16_t{5}, int16_t{2}), -8);
    cad::reset();
}

}  // namespace
