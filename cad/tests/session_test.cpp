// CAD session: screen layout by CAD mode, graphics windows and their event
// procedure, the caption, the menu path record and the version routine.
#include <cstring>
#include <string>

#include "cad_fixture.h"
#include "alloc_walk.h"
#include "block/blocks.h"
#include "gfxkit/gfxkit.h"
#include "velk/modswitch.h"
#include "velk/remember.h"

namespace cad_test {
namespace {

// The places read top row, left column, height, width, on a screen of 40 rows and 100 columns. The
// graphics take rows 1 to 36, the mask rows 37 and 38, the prompt and input row 39. Across, 86 +
// 14 and 70 + 30 both fill the 100 columns.
TEST_F(CadTest, ModeOneLaysOutTheWindowsAroundTheGraphics) {
    start(1);
    const cad::Layout l = cad::layout();
    EXPECT_EQ(place(l.graphics), (std::vector<int16_t>{1, 0, 36, 86}));
    EXPECT_EQ(place(l.menu), (std::vector<int16_t>{1, 86, 38, 14}));
    EXPECT_EQ(place(l.input), (std::vector<int16_t>{39, 70, 1, 30}));
    EXPECT_EQ(place(l.status), (std::vector<int16_t>{0, 0, 1, 70}));
    EXPECT_EQ(place(l.display), (std::vector<int16_t>{0, 70, 1, 30}));
    EXPECT_EQ(place(l.prompt), (std::vector<int16_t>{39, 0, 1, 70}));
    EXPECT_EQ(place(l.mask), (std::vector<int16_t>{37, 10, 2, 66}));
    EXPECT_EQ(place(l.mask_background), (std::vector<int16_t>{37, 0, 2, 86}));
    EXPECT_EQ(l.menu_rect[1], 86);
    EXPECT_EQ(l.menu_rect[2], 39);
    EXPECT_EQ(l.prompt_column, 10);
    // CADINFO answers 1 for item 0 while a session is open. Items 1 and 10 name the same window
    // here, but item 10 is the active graphics window and changes when a second one is opened.
    EXPECT_EQ(CADINFO(int16_t{0}), 1);
    EXPECT_EQ(CADINFO(int16_t{1}), l.graphics);
    EXPECT_EQ(CADINFO(int16_t{10}), l.graphics);
    EXPECT_EQ(CADINFO(int16_t{6}), l.input);
    // The output area is the window's pixel rectangle inset by 3 pixels.
    int16_t x = 0, y = 0, w = 0, h = 0, device = 0;
    // A cell is 8 by 16 pixels. Row 1 starts at pixel 16, so y is 16 + 3 = 19; the inset applies
    // on both sides, hence the 6 taken off the width 688 and the height 576.
    GRFPOS(int16_t{-1}, x, y, w, h, device);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 19);
    EXPECT_EQ(w, 86 * 8 - 6);
    EXPECT_EQ(h, 36 * 16 - 6);
}

TEST_F(CadTest, StartAndEndOnTheToolkitsScreen) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    // Without a test geometry the layout has to take its size from the toolkit, so both overrides
    // go before the start.
    screen::set_test_geometry(nullptr);
    cad::set_test_geometry(nullptr);
    start(1);
    const auto columns = static_cast<int16_t>(c_GFXKIT_CONF(3)), rows = static_cast<int16_t>(c_GFXKIT_CONF(4));
    ASSERT_GT(columns, 14);
    EXPECT_EQ(CADINFO(int16_t{0}), 1);
    // The margins are those of the fixed test screen: 4 rows and 14 columns less than the whole,
    // as 40 by 100 gave 36 by 86.
    EXPECT_EQ(place(cad::layout().graphics),
              (std::vector<int16_t>{1, 0, static_cast<int16_t>(rows - 4), static_cast<int16_t>(columns - 14)}));
    CAD_END(int16_t{0});
    EXPECT_EQ(CADINFO(int16_t{0}), 0);
    // The toolkit's state outlasts the test, so it is reset here as well as at the beginning.
    gfxkit::reset();
}

// A geometry of zeros leaves no space for a graphics window. The start must then leave no session
// and no menu window behind, and ending it anyway must still give the plain caption.
TEST_F(CadTest, StartWithoutRoomForTheGraphicsOpensNothing) {
    cad::Geometry none{};
    cad::set_test_geometry(&none);
    start(1);
    EXPECT_EQ(CADINFO(int16_t{0}), 0);
    EXPECT_EQ(CADINFO(int16_t{2}), 0);
    CAD_END(int16_t{0});
    EXPECT_STREQ(cad::caption(), "VELKOR");
}

TEST_F(CadTest, OtherModesPutTheMenuBarOnTop) {
    // One row per CAD mode: the places of the graphics and status windows, whether a menu window
    // exists, and the rows the mask takes.
    struct Row {
        int16_t mode;
        std::vector<int16_t> graphics, status;
        bool menu;
        int16_t mask_height;
    };
    // The mask's rows come off the graphics: 35 rows without a mask, 33 with two rows, 30 with
    // five. In mode 5 the status window has four rows instead of three, so the graphics still
    // begin at row 4.
    const Row rows[] = {
        {0, {4, 0, 35, 100}, {0, 0, 3, 100}, true, 0},
        {4, {4, 0, 33, 100}, {0, 0, 3, 100}, true, 2},
        {5, {4, 0, 30, 100}, {0, 0, 4, 100}, false, 5},  // no menu window, a five-row mask
        {6, {4, 0, 33, 100}, {0, 0, 3, 100}, true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // Each row needs a session of its own. The geometry and the record hooks are set again
        // after the reset and before the start, which uses both.
        cad::reset();
        cad::set_test_geometry(&geometry_);
        cad::set_config_hooks(read_record, write_record);
        screen::window_reset();
        start(r.mode);
        const cad::Layout l = cad::layout();
        EXPECT_EQ(place(l.graphics), r.graphics);
        EXPECT_EQ(place(l.status), r.status);
        EXPECT_EQ(CADINFO(int16_t{2}) != 0, r.menu);
        // Items 4 and 6 are 0 in each of these modes; item 6 is the input window that mode 1 has.
        EXPECT_EQ(CADINFO(int16_t{4}), 0);
        EXPECT_EQ(CADINFO(int16_t{6}), 0);
        EXPECT_EQ(l.mask_height, r.mask_height);
        EXPECT_EQ(CADINFO(int16_t{8}) != 0, r.mask_height > 0);
    }
}

TEST_F(CadTest, EndResetsTheCaptionAndClosesTheGraphics) {
    start(1);
    EXPECT_NE(std::string(cad::caption()).find("Version"), std::string::npos);
    // The handle and the number of blocks are taken while the session is open, since the end
    // clears the layout and the test must still ask for the old window afterwards.
    const int16_t graphics = cad::layout().graphics;
    const int32_t blocks = block::heap_allocation_count();
    CAD_END(int16_t{0});
    EXPECT_STREQ(cad::caption(), "VELKOR");
    EXPECT_EQ(CADINFO(int16_t{0}), 0);
    EXPECT_EQ(CADINFO(int16_t{10}), 0);
    // Position 0 means that the window is no longer registered.
    EXPECT_EQ(screen::position_of(graphics), 0);
    EXPECT_LT(block::heap_allocation_count(), blocks) << "the window record is freed";
}

TEST_F(CadTest, ColourRecordsReplaceTheScreenColours) {
    // Word i of record 6000 sets colour i, and word i of record 6010 sets colour 32 + i. The
    // second record has only four words, for the colours 32 to 35.
    std::vector<uint8_t> r6000(66), r6010(8);
    velk::put_le16(&r6000[0], 1);
    velk::put_le16(&r6000[2 * 5], 0x1234);
    velk::put_le16(&r6010[2 * 3], 0x0456);  // colour 35; the short record ends at colour 35
    records()[{1, 6000}] = r6000;
    records()[{1, 6010}] = r6010;
    // Read before the start, because the start applies the records. Colour 36 lies just past the
    // short record and must keep this value.
    const int16_t before = BFARBE(int16_t{36});
    start(1);
    EXPECT_EQ(BFARBE(int16_t{5}), 0x1234);
    EXPECT_EQ(BFARBE(int16_t{35}), 0x0456);
    EXPECT_EQ(BFARBE(int16_t{36}), before);
}

TEST_F(CadTest, RepaintCallsTheRoutineUnlessStill) {
    start(1);
    const int16_t g = cad::layout().graphics;
    // The message goes straight to the window's event procedure. It answers 1 when it has called
    // the drawing routine and 0 when it was kept still.
    EXPECT_EQ(BFFUNC(g, int16_t{12}), 1);
    EXPECT_EQ(redraws(), 1);
    EXPECT_EQ(message_seen(), 12) << "CADINFO 100 holds the message being handled";
    EXPECT_EQ(CADINFO(int16_t{100}), 0);
    // The argument is the state wanted, not a request for stillness: 0 stops the drawing and 1
    // allows it again.
    CADSTILL(int16_t{0});
    EXPECT_EQ(BFFUNC(g, int16_t{12}), 0);
    EXPECT_EQ(redraws(), 1);
    CADSTILL(int16_t{1});
    BFFUNC(g, int16_t{12});
    EXPECT_EQ(redraws(), 2);
}

TEST_F(CadTest, PartialRepaintNarrowsTheClipBoxForTheCall) {
    start(1);
    const int16_t g = cad::layout().graphics;
    CADINI(int16_t{2}, 0.f, 0.f, 100.f, 100.f);
    float view[4];
    GRMIMA(view[0], view[1], view[2], view[3]);
    int16_t top = 5, left = 10, height = 4, width = 8;
    // Four rows and eight columns in the middle of the window, touching none of its edges, so all
    // four sides of the clip box have to move inwards.
    BFBLGR(int16_t{0}, top, left, height, width);
    EXPECT_EQ(BFFUNC(g, int16_t{11}), 0);
    EXPECT_EQ(redraws(), 1);
    EXPECT_EQ(message_seen(), 11);
    // The box is the one the drawing routine saw during the call. It can't be read afterwards, as
    // the full view is back by then.
    const std::vector<float>& c = clip_seen();
    EXPECT_GT(c[0], view[0]);
    EXPECT_LT(c[2], view[2]);
    EXPECT_GT(c[1], view[1]);
    EXPECT_LT(c[3], view[3]);
    EXPECT_LT(c[0], c[2]);
    EXPECT_LT(c[1], c[3]);
    float after[4];
    GRMIMA(after[0], after[1], after[2], after[3]);
    // Compared exactly, since the view must be put back as it was and not computed anew with
    // rounding.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], view[i]);
}

TEST_F(CadTest, SecondGraphicsWindowTakesAndGivesBackTheView) {
    start(1);
    const int16_t main = cad::layout().graphics;
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 50.f);
    int16_t px0 = 0, py0 = 0;
    float sx = 0, sy = 0;
    // The main window's transformation is kept to compare with after the second window has had the
    // view.
    cad::transform(px0, py0, sx, sy);
    const velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&host_routine));
    const int16_t second = CADFNEU(int16_t{1}, int16_t{5}, int16_t{5}, int16_t{10}, int16_t{20}, int16_t{49},
                                   int16_t{0}, int16_t{16}, routine);
    ASSERT_GT(second, 0);
    EXPECT_EQ(CADINFO(int16_t{10}), second);
    // The window answers 2 to message 1010 while it is the active graphics window and 1 while it
    // is another one.
    EXPECT_EQ(BFFUNC(second, int16_t{1010}), 2);
    EXPECT_EQ(BFFUNC(main, int16_t{1010}), 1);
    // Activating the active window again sends nothing.
    EXPECT_EQ(CADGFA(second), second);
    // Handle 0 stands for the main graphics window, whose saved view must come back unchanged.
    EXPECT_EQ(CADGFA(int16_t{0}), main);
    int16_t px0b = 0, py0b = 0;
    float sxb = 0, syb = 0;
    cad::transform(px0b, py0b, sxb, syb);
    EXPECT_EQ(px0b, px0);
    EXPECT_EQ(sxb, sx);
    // Closing a graphics window answers with the one that is active afterwards.
    EXPECT_EQ(CADFZU(int16_t{0}, second), main);
    EXPECT_EQ(CADINFO(int16_t{10}), main);
    float b[4];
    CGMIMA(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[2], 100.f) << "the main window keeps its sections";
}

TEST_F(CadTest, MenuPathRecordWithoutRecordReplaysNothing) {
    start(1);
    EXPECT_EQ(CADWES(int16_t{1}, int16_t{20300}), 0);
    // With no path read, the request for the next step answers 0; after the 42-byte record has
    // been read, the same call answers 1.
    EXPECT_EQ(CADWES(int16_t{0}, int16_t{1}), 0);
    std::vector<uint8_t> rec(42);
    velk::put_le16(&rec[0], 2);
    velk::put_le16(&rec[2], 7);
    records()[{2, 20300}] = rec;
    EXPECT_EQ(CADWES(int16_t{1}, int16_t{20300}), 42);
    EXPECT_EQ(CADWES(int16_t{0}, int16_t{1}), 1);
    // Storing writes the path as it was read, so the copy under the other number must equal it
    // byte for byte, although a step has been replayed in between.
    EXPECT_EQ(CADWES(int16_t{2}, int16_t{20301}), 0);
    EXPECT_EQ(records()[(std::pair<int16_t, int16_t>{2, 20301})], rec);
}

// A program started through the module switch records the menu path for
// the way back; a path the project file does not take reaches the switch
// as a failure (it tells it on its protocol), the old record unchanged.
TEST_F(CadTest, AMenuPathTheSwitchCannotStoreIsTold) {
    namespace ms = velk::modswitch;
    // The hooks stand in for the surroundings of the module switch, so that the test can start
    // another program without a project file. They are set before the block pool and the session
    // are started.
    ms::set_program_info_hook([](int16_t, int16_t) -> int16_t { return 1; });
    ms::set_request_hook([](int16_t, int16_t) -> int16_t { return 0; });
    ms::set_start_code_hook([]() -> int16_t { return 1; });  // not started by a return
    velk::remember::set_record_reader([](int16_t, int16_t, void*, int16_t) -> int16_t { return 0; });
    velk::remember::set_record_writer([](int16_t, int16_t, const void*, int16_t) -> int16_t { return 0; });
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    start(1);
    std::vector<uint8_t> before(42);
    velk::put_le16(&before[0], 1);
    velk::put_le16(&before[2], 7);  // a path of an earlier switch
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        // Both passes begin with the same old path. Otherwise the record stored in the first pass
        // would be the one that the refused pass is compared with.
        records()[{2, 20050}] = before;
        plat::clear_recorded_boxes();
        // The refusing writer answers -1 and leaves the records alone. Its lambda captures
        // nothing, so it converts to the plain function pointer that the hook takes.
        cad::set_config_hooks(
            read_record, refused ? [](int16_t, int16_t, const void*, int16_t) -> int16_t { return -1; } : write_record);
        int16_t start_block[7];
        QUER_SINI(int16_t{0}, start_block);
        start_block[2] = 3000;
        // The fourth word of the start block names the record for the menu path, the same 20050
        // that is filled above and compared below.
        start_block[3] = 20050;
        const int16_t h = QUER_INI(int16_t{0}, start_block);
        ASSERT_GT(h, 0);
        // The answer is the same in both passes; the writer's refusal must not change the reply to
        // the caller.
        EXPECT_EQ(QUER_IPRO(int16_t{0}, h, int16_t{2}, int16_t{120}), 9999);
        QUER_ZU(int16_t{0}, h);
        const std::vector<uint8_t>& stored = records()[{2, 20050}];
        const auto& boxes = plat::recorded_boxes();
        if (refused)
            EXPECT_EQ(stored, before);
        else
            EXPECT_NE(stored, before);
        // A refusal is no reason for a message box here, as the switch reports it on its protocol.
        EXPECT_TRUE(boxes.empty());
    }
    // The last pass leaves the refusing writer in place, and the hooks outlast the test, so each
    // is put back before the next one runs.
    cad::set_config_hooks(read_record, write_record);
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
    ms::set_program_info_hook(nullptr);
    ms::set_request_hook(nullptr);
    ms::set_start_code_hook(nullptr);
    block::blocks_reset();
}

TEST_F(CadTest, VersionRoutine) {
    char v[8];
    VERS_CAD(v, 8, int16_t{0});
    // The routine fills exactly the eight characters given and sets no terminating zero, so the
    // string is built with its length.
    EXPECT_EQ(std::string(v, 8), " 7.516  ");
    VERS_CAD(v, 8, int16_t{1});
    EXPECT_EQ(std::string(v, 8), "01.08.94");
    for (const int16_t mode : {int16_t{2}, int16_t{-1}}) {  // any other mode leaves the result
        std::memcpy(v, "xxxxxxxx", 8);
        VERS_CAD(v, 8, mode);
        EXPECT_EQ(std::string(v, 8), "xxxxxxxx") << mode;
    }
}

}  // namespace
}  // namespace cad_test

namespace cad_test {
namespace {

// The start and the end of a session with the k-th allocation refused, in
// each CAD mode: both answer for themselves (the start returns 0 in every
// case) and the end resets the caption.
TEST_F(CadTest, RefusedMemoryInTheStartAndEndIsAnsweredByThem) {
    for (const int16_t mode : {int16_t{1}, int16_t{4}, int16_t{5}}) {
        SCOPED_TRACE(mode);
        const int64_t calls = plat_test::allocation_walk(
            [&] {
                // The preparation ends whatever the step before left open. The reset drops the
                // geometry and the hooks, so they are set again before each start.
                CAD_END(int16_t{0});
                cad::reset();
                cad::set_test_geometry(&geometry_);
                cad::set_config_hooks(read_record, write_record);
                screen::window_reset();
            },
            [&] {
                // CAD_END returns nothing, so the start's result is passed on and the end is
                // judged by the caption.
                const int32_t result =
                    CADIN75(mode, int16_t{0}, velk::to_addr(reinterpret_cast<const void*>(&host_routine)));
                CAD_END(int16_t{0});
                return int64_t{result};
            },
            [&](const plat_test::AllocStep& step, int64_t result) {
                // A guarded step would mean that a refusal got as far as a routine's outer guard
                // instead of being handled where it arose.
                EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
                EXPECT_EQ(result, 0);
                EXPECT_STREQ(cad::caption(), "VELKOR");
            });
        // At least one allocation must have been refused, or the checks above would have shown
        // nothing.
        EXPECT_GT(calls, 0);
    }
}

}  // namespace
}  // namespace cad_test
