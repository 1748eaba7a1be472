// Masks in a real window: keys struck on the keyboard of a virtual X server
// that the test starts, and the clipboard shared with another program on
// that desktop. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "mask_fixture.h"
#include "platform/clipboard.h"
#include "velk/edit.h"
#include "x11_peer.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace mask_test {
namespace {

using plat_test::key_down;
using plat_test::key_up;
using plat_test::Stroke;

// The strokes the user makes, one group each time the mask waits for a key.
std::deque<std::vector<Stroke>>& strokes_when_waiting() {
    static std::deque<std::vector<Stroke>> s;
    return s;
}

int32_t strike_when_waiting(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || strokes_when_waiting().empty()) return 0;
    const std::vector<Stroke> group = strokes_when_waiting().front();
    strokes_when_waiting().pop_front();
    plat_test::strike(group);
    return 0;
}

// Ctrl+Enter, then Esc: a Ctrl+Enter that gives nothing leaves the mask
// waiting on, and Esc ends it without the input.
const std::vector<Stroke> kStrokesCtrlEnter = {key_down("Control_L"), {"Return"}, key_up("Control_L"), {"Escape"}};
const std::vector<Stroke> kStrokesEsc = {{"Escape"}};

class RealWindowMask : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        strokes_when_waiting().clear();
        const std::string why = xvfb_.start(600);
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(xvfb_.open_window(640, 400), 0);
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(strike_when_waiting));
        texts({{kMask, mask_text(2, 30, {{1, 10, 10}}, {"Wert", "Feld:"})}});
        std::memcpy(value_, "          ", 10);
    }
    void TearDown() override {
        strokes_when_waiting().clear();
        plat::clipboard_reset();
        plat::display_reset();
        xvfb_.stop();
        MaskTest::TearDown();
    }

    // Runs a mask of one text field over value_ with the strokes: the mask's
    // result.
    int16_t edit(std::vector<std::vector<Stroke>> groups) {
        for (auto& g : groups) strokes_when_waiting().push_back(std::move(g));
        strokes_when_waiting().push_back(kStrokesEsc);  // should a key before fail to end the mask
        const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask, 5, 10);
        EXPECT_GT(mask, 0);
        const int16_t ignored = 0, no_format = 0, options = velk::edit::kEnabled | velk::edit::kInsert;
        const int16_t field =
            EDT_TEXT(ignored, int16_t{10}, no_format, options, velk::to_addr(value_), int16_t{10}, int16_t{1});
        bind(mask, field, 1);
        const int16_t result = run(mask);
        MSK_LOE(mask);
        strokes_when_waiting().clear();
        return result;
    }

    plat_test::XvfbServer xvfb_;
    char value_[10] = {};
};

// Ctrl+Enter is the accept key of masks, as Alt+Enter is.
TEST_F(RealWindowMask, CtrlEnterAcceptsTheMask) {
    EXPECT_EQ(edit({{{"x"}}, kStrokesCtrlEnter}), 1);
    EXPECT_EQ(std::string(value_, 10), "x         ");
}

// What an edit field copies, another program reads as UTF-8, umlauts and all.
TEST_F(RealWindowMask, CopiedFieldIsReadByAnotherProgram) {
    std::memcpy(value_,
                "Gr\x81\xe1"
                "e 7    ",
                10);
    EXPECT_EQ(edit({{key_down("Control_L"), {"Insert"}, key_up("Control_L")}, kStrokesCtrlEnter}), 0);
    // The program waits for input while the other program reads.
    plat_test::X11Peer peer(xvfb_.name());
    std::atomic<bool> done{false};
    bool ok = false;
    std::string got;
    std::thread reader([&] {
        ok = peer.read_clipboard("UTF8_STRING", got);
        done = true;
    });
    while (!done) {
        plat::InputEvent ev;
        plat::display_next_event(ev, 10);
    }
    reader.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(got,
              "Gr\xc3\xbc\xc3\x9f"
              "e 7");
}

// A text another program holds is pasted into the field, in code page 850.
TEST_F(RealWindowMask, AnotherProgramsTextIsPasted) {
    plat_test::X11Peer peer(xvfb_.name());
    ASSERT_TRUE(
        peer.offer_clipboard("Stra\xc3\x9f"
                             "e 5"));
    EXPECT_EQ(edit({{key_down("Shift_L"), {"Insert"}, key_up("Shift_L")}, kStrokesCtrlEnter}), 1);
    EXPECT_EQ(std::string(value_, 10),
              "Stra\xe1"
              "e 5  ");
    peer.stop_offering();
}

}  // namespace
}  // namespace mask_test
