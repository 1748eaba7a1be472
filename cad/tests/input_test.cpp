// The common input loop: choices by click and key, points, typed values
// and their token readers, replay of a recorded menu path, the stop test.
#include <cstring>

#include "block/blocks.h"
#include "block/vmb.h"
#include "menu_fixture.h"
#include "screen/textout.h"
#include "velk/menus.h"

namespace cad_test {
namespace {

class InputTest : public MenuTest {};

// Each string goes in as one typed line, which eing ends with 30003. The readers then share one
// position in it, so the order of the reads matters: "12,,3" gives 12, an empty token, 3, and then
// nothing.
TEST_F(InputTest, TypedValuesAndTheirTokens) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);  // keys reach the typed input through an enabled menu
    type("12,,3");
    ASSERT_EQ(eing(0, -1), 30003);
    double v = -1;
    EXPECT_EQ(CEINR8(v), 0);
    EXPECT_EQ(v, 12.0);
    v = -1;
    EXPECT_EQ(CEINR8(v), 9) << "empty token";
    EXPECT_EQ(v, -1.0);
    EXPECT_EQ(CEINR8(v), 0);
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(CEINR8(v), 9) << "nothing left";

    type("ABCDEF/X");
    ASSERT_EQ(eing(0, -1), 30003);
    char field[6];
    EXPECT_EQ(CEINC(field, sizeof field, int16_t{4}), 4);
    EXPECT_EQ(std::string(field, 4), "ABCD");
    // The first read took four of the six letters; this one passes over the leftover EF and the
    // slash, and pads its single X with blanks to the four asked for.
    EXPECT_EQ(CEINC(field, sizeof field, int16_t{4}), 1);
    EXPECT_EQ(std::string(field, 4), "X   ") << "the position stood on the X";

    // The prompt comes before the input because a number typed bare takes its letter from there.
    // The blanks before -5 are skipped.
    CEINPR("    KD", 6);
    type("  -5");
    ASSERT_EQ(eing(0, -1), 30003);
    char letter = '?';
    CAE_KENNZ(&letter, 1);
    EXPECT_EQ(letter, 'K') << "a number without a letter takes the first key letter";
    EXPECT_EQ(CEINR8(v), 0);
    EXPECT_EQ(v, -5.0);

    type("k12.5,W30");
    ASSERT_EQ(eing(0, -1), 30003);
    // A token is read letter first, then number. The small k comes back as a capital, and W is
    // returned although the last prompt set named K and D.
    CAE_KENNZ(&letter, 1);
    EXPECT_EQ(letter, 'K');
    EXPECT_EQ(CEINR8(v), 0);
    EXPECT_EQ(v, 12.5);
    CAE_KENNZ(&letter, 1);
    EXPECT_EQ(letter, 'W');
    int16_t i = 0;
    EXPECT_EQ(CEINI2(i), 0);
    EXPECT_EQ(i, 30);
    EXPECT_EQ(CEINF("KDW", 3), 1);

    // The backspace takes the x away, so the line holds "1a" when Enter ends it.
    steps().push_back(key('1'));
    steps().push_back(key('x'));
    steps().push_back(key(8));  // backspace
    steps().push_back(key('a'));
    steps().push_back(key(13));
    ASSERT_EQ(eing(0, -1), 30003);
    const int32_t beeps = screen::beep_count();
    v = 7;
    EXPECT_NE(CEINR8(v), 0) << "1a is no number";
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_FALSE(ran_out());
}

TEST_F(InputTest, ChoicesByClickAndKey) {
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    // Menu 101 in the column at 86: screen row r shows menu row r.
    struct Case {
        // The steps are the whole script of one request. at() takes row, column and key: at(4, 90,
        // 901) is a left click on row 4 of the menu, while column 20 lies in the graphics window.
        const char* what;
        std::vector<Step> steps;
        int16_t code;
    } cases[] = {
        {"click on an item", {at(4, 90, 901)}, 1004},
        {"Esc takes the last item row", {key(27)}, 9999},
        {"a click on a heading gives nothing", {at(1, 90, 901), key(27)}, 9999},
        {"Enter over the active graphics window", {at(10, 20, 13)}, 30000},
        {"Tab into the menu, wrapping to the top", {at(37, 20, 9), key(13)}, 1001},
        {"Tab down to the way back", {at(10, 20, 9), key(13)}, 9999},
        {"Shift+Tab up from the clamped row", {at(10, 20, 398), key(13)}, 1005},
        {"page key of a menu that is not paged", {key(260)}, 30260},
        {"right button without options", {at(10, 20, 902), key(27)}, 9999},
    };
    const int16_t level = cad::menu_level();
    for (const Case& c : cases) {
        steps().assign(c.steps.begin(), c.steps.end());
        EXPECT_EQ(eing(101), c.code) << c.what;
        // A step left over would mean that the request ended too early: the click on heading row
        // 1, for instance, must keep the wait going until key 27 gives 9999.
        EXPECT_TRUE(steps().empty()) << c.what;
        EXPECT_EQ(cad::menu_level(), level) << "the request's menu is gone again";
        EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 0);
    }
    EXPECT_FALSE(ran_out());
}

TEST_F(InputTest, PagedMenuPagesItselfAndTheInputLineShowsTheLetters) {
    EXPECT_GT(CMENU(kPaged, 0, 0), 0);
    int16_t page_during = 0;
    std::string line;
    steps().push_back(key(261));  // the menu pages its own middle block and the wait goes on
    Step typed = key('7');
    typed.check = [&] { page_during = cad::menu_page(); };
    steps().push_back(typed);
    Step enter = key(13);
    // Read before Enter is handled, because the line is blank again once eing returns. Six prompt
    // characters, a colon and the typed 7 make up the eight compared below.
    enter.check = [&] { line = row_text(cad::layout().input, 0); };
    steps().push_back(enter);
    CEINPR("    KD", 6);
    EXPECT_EQ(eing(0, -1), 30003);
    EXPECT_EQ(page_during, 32);
    EXPECT_EQ(line.substr(0, 8), "    KD:7");
    EXPECT_EQ(row_text(cad::layout().input, 0), std::string(30, ' ')) << "the input line is cleared at the end";
    EXPECT_FALSE(ran_out());
}

TEST_F(InputTest, HighlightFollowsThePointerAndLeavesNoTrace) {
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    // Taken with the menu up and no input waiting, so the last comparison catches a leftover of
    // the bar as well as of the pointer.
    const std::vector<uint8_t> before = pixels();
    bool marked = false;
    steps().push_back(at(4, 90, 0));
    Step check = key(27);
    // A pixel of the bar away from the pointer's cross-hair.
    const size_t bar = static_cast<size_t>(4 * 16 + 2) * plat::display_back_buffer().width + 86 * 8 + 3;
    check.check = [&] { marked = pixels().at(bar) != before.at(bar); };
    steps().push_back(check);
    EXPECT_EQ(eing(0), 9999);
    EXPECT_TRUE(marked) << "the row under the pointer is inverted while the input waits";
    EXPECT_TRUE(pixels() == before);
}

TEST_F(InputTest, PointsAndMenuCodesOfCadcur) {
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    float x = 0, y = 0;
    // kind starts at -1, which neither result uses: a point gives 0 and fills x and y, a menu item
    // gives 1 and fills code.
    int16_t code = 0, kind = -1;
    steps().push_back(at(10, 20, 901));
    CADCUR(int16_t{0}, x, y, code, kind);
    EXPECT_EQ(kind, 0);
    float gx = 0, gy = 0;
    GR_MZKOOR(gx, gy);
    EXPECT_EQ(x, gx);
    EXPECT_EQ(y, gy);
    steps().push_back(at(5, 90, 901));  // "vorige Ebene"
    CADCUR(int16_t{0}, x, y, code, kind);
    EXPECT_EQ(kind, 1);
    // The code belongs to the item, not to its screen row: row 5 gives 1002, where row 4 of the
    // same menu gave 1004 in the choices test.
    EXPECT_EQ(code, 1002);
    type("5");
    code = 0;
    EXPECT_EQ(KCADCU(int16_t{1}, code), 3);
    EXPECT_FALSE(ran_out());
}

// The options pop-up keeps its entries in a memory block.
class OptionsPopUpTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::vmb_reset();
        block::blocks_reset();
        InputTest::TearDown();
    }
};

// A request with an options pop-up (CAM_OPTM) and no object of its own:
// the right button over the graphics window opens the pop-up, and the
// entry chosen there is what the request returns.
TEST_F(OptionsPopUpTest, RightButtonOpensThePopUp) {
    constexpr int16_t kOptionsMenu = 20610;
    constexpr uint32_t kOptionsOwner = 4712;
    // Builds one 62-byte menu record: the label padded to 52 characters, then five 16-bit words,
    // low byte first, the code last. Code 701 (0x02BD) ends its record as BD 02.
    auto entry = [](const std::string& label, int16_t code) {
        std::string e = label;
        e.resize(52, ' ');
        for (uint16_t w :
             {uint16_t{velk::menus::kCommand}, uint16_t{0}, uint16_t{0}, uint16_t{0}, static_cast<uint16_t>(code)}) {
            e += static_cast<char>(w & 0xFF);
            e += static_cast<char>(w >> 8);
        }
        return e;
    };
    std::vector<velk::texttab::Text> texts{
        {kOptionsMenu, entry("&Fadenkreuz", 701) + entry("&Punktart", 702) + entry("&vorheriger Punkt", 703)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(kOptionsOwner, table.data(), static_cast<uint32_t>(table.size())), 0);
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    int16_t request[12];
    // The request is initialised, then given its menu, then its options. CAM_OPTM leaves the
    // pop-up object in word 6, which CAE_ULOE needs at the end.
    CAE_INIS(int16_t{0}, request);
    request[2] = kSmall;
    CAM_OPTM(int16_t{0}, kOptionsMenu, request);
    ASSERT_GT(request[6], 0) << "the pop-up object";
    EXPECT_EQ(request[5], 120);
    // Key 902 opens the pop-up, 257 moves down one entry, 13 takes it, and v finds the entry
    // marked "&v". In the last case Esc closes just the pop-up, which then opens again on the
    // first entry, 701.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int16_t code;
    } cases[] = {
        {"the second entry", {at(10, 20, 902), key(257), key(13)}, 702},
        {"by its letter", {at(10, 20, 902), key('v')}, 703},
        {"nothing chosen: the request waits on", {at(10, 20, 902), key(27), at(10, 20, 902), key(13)}, 701},
    };
    for (const Case& c : cases) {
        steps().assign(c.steps.begin(), c.steps.end());
        EXPECT_EQ(CAE_EING(int16_t{0}, request), c.code) << c.what;
        EXPECT_TRUE(steps().empty()) << c.what;
    }
    EXPECT_FALSE(ran_out());
    CAE_ULOE(int16_t{0}, request[6]);
    velk::texts::unregister_table(kOptionsOwner);
}

TEST_F(InputTest, ReplayReturnsTheRecordedCodesWithoutInput) {
    std::vector<uint8_t> path(42, 0);
    const int16_t words[] = {1, 1004, 9999};
    // The record is 21 words of 16 bits, low byte first, and those not set here stay 0. 1004
    // (0x03EC) lands in bytes 2 and 3 as EC 03.
    for (int i = 0; i < 3; ++i) velk::put_le16(&path[2 * i], static_cast<uint16_t>(words[i]));
    records()[{2, 77}] = path;
    ASSERT_EQ(CADWES(int16_t{1}, int16_t{77}), 42);
    ASSERT_EQ(CADWES(int16_t{0}, int16_t{1}), 1);
    ASSERT_EQ(cad::menu_level(), 0);
    // No steps are queued, so the code has to come from the record. The leading 1 is not handed
    // out: this request gets 1004 and the next one 9999.
    EXPECT_EQ(eing(0), 1004);
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    EXPECT_EQ(row_text(menu_window(), 2), std::string(14, ' ')) << "no menu is shown while replaying";
    EXPECT_EQ(eing(0), 9999);
    EXPECT_EQ(CADWES(int16_t{0}, int16_t{0}), 0) << "replay ends at the last recorded level";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines().back().find("CAE_EING-WESMOD=1:"), std::string::npos);
}

TEST_F(InputTest, StopTestLeavesAClickForTheNextInput) {
    INP_OBJ(int16_t{9}, script_);
    EXPECT_EQ(CAT_STOP(int16_t{0}), 0);
    plat::InputEvent click;
    click.kind = plat::InputEvent::Kind::kButtonDown;
    click.button = 1;
    click.x = 100, click.y = 100;
    plat::display_post_event(click);
    EXPECT_EQ(CAT_STOP(int16_t{0}), 1);
    // Asked twice because the stop test must look without taking: a click used up here would be
    // missing for IFKEY.
    EXPECT_EQ(CAT_STOP(int16_t{0}), 1);
    EXPECT_EQ(IFKEY(), 901) << "the click is still there";
    CAT_INI(int16_t{1});
    EXPECT_EQ(CAT_STOP(int16_t{5}), 0) << "only Esc keeps the stop";
    plat::InputEvent esc;
    esc.key = plat::Key::kEscape;
    esc.ch = 27;
    plat::display_post_event(esc);
    EXPECT_EQ(CAT_STOP(int16_t{0}), 1);
    // Esc differs from the click: CAT_STOP(5) still reports it after CAT_INI(1), and it takes
    // CAT_INI(0) to clear it.
    CAT_INI(int16_t{1});
    EXPECT_EQ(CAT_STOP(int16_t{5}), 1);
    CAT_INI(int16_t{0});
    EXPECT_EQ(CAT_STOP(int16_t{5}), 0);
}

// A right click (options) stops a run too, but is used up: only a left
// click stays for the next input.
TEST_F(InputTest, StopTestUsesUpARightClick) {
    INP_OBJ(int16_t{9}, script_);
    CAT_INI(int16_t{0});
    plat::InputEvent click;
    click.kind = plat::InputEvent::Kind::kButtonDown;
    click.button = 3;
    click.x = 100, click.y = 100;
    plat::display_post_event(click);
    EXPECT_EQ(CAT_STOP(int16_t{0}), 1);
    EXPECT_EQ(IFKEY(), 0) << "the right click is not handed on";
    // Leaves no stop behind for a test that runs later in the same process.
    CAT_INI(int16_t{0});
}

TEST_F(InputTest, WindowUnderAPixel) {
    // The arguments are pixels, from cells 8 wide and 16 high: column 20, row 10 is (160, 160).
    EXPECT_EQ(CAF_SUCH(int16_t{20 * 8}, int16_t{10 * 16}), cad::layout().graphics);
    EXPECT_EQ(CAF_SUCH(int16_t{90 * 8}, int16_t{10 * 16}), 0) << "the menu takes no graphic input";
}

}  // namespace
}  // namespace cad_test
