// The window among other programs on a virtual X server that the test
// starts: what the window manager is told about its size, the real pointer,
// and the clipboard shared with another program (the peer). Without Xvfb
// the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/display.h"
#include "x11_peer.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace {

using plat_test::X11Peer;

class X11Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::display_reset();
        plat::clipboard_reset();
        const std::string why = xvfb_.start(500);
        if (!why.empty()) GTEST_SKIP() << why;
        peer_ = std::make_unique<X11Peer>(xvfb_.name());
        ASSERT_TRUE(peer_->ok());
    }
    void TearDown() override {
        peer_.reset();
        plat::clipboard_reset();
        plat::display_reset();
        xvfb_.stop();
    }

    unsigned long open(int width, int height, bool maximised = false) {
        plat::WindowSpec spec;
        spec.width = width;
        spec.height = height;
        spec.maximised = maximised;
        spec.title = "VELKOR";
        spec.backend = plat::DisplayBackend::kX11;
        spec.x_display = xvfb_.name();
        EXPECT_EQ(plat::display_open(spec), 0);
        const unsigned long w = peer_->window("VELKOR");
        EXPECT_NE(w, 0u);
        return w;
    }

    // What the peer reads of the clipboard while the program waits for
    // input, answering the window system meanwhile.
    std::string read_while_waiting(const std::string& target) {
        std::atomic<bool> done{false};
        bool ok = false;
        std::string out;
        std::thread reader([&] {
            ok = peer_->read_clipboard(target, out);
            done = true;
        });
        while (!done) {
            plat::InputEvent ev;
            plat::display_next_event(ev, 10);
        }
        reader.join();
        EXPECT_TRUE(ok) << target;
        return out;
    }

    // Puts a text of code page 850 on the clipboard as the edit fields do.
    static void copy(const std::string& cp850) {
        ASSERT_TRUE(plat::clipboard_open());
        ASSERT_TRUE(plat::clipboard_empty());
        std::vector<uint8_t> data(cp850.begin(), cp850.end());
        data.push_back(0);
        ASSERT_TRUE(plat::clipboard_set(plat::kClipOemText, data));
        ASSERT_TRUE(plat::clipboard_close());
    }

    static std::string held(uint32_t format) {
        std::vector<uint8_t> data;
        EXPECT_TRUE(plat::clipboard_get(format, data)) << format;
        return {data.begin(), data.end()};
    }

    plat_test::XvfbServer xvfb_;
    std::unique_ptr<X11Peer> peer_;
};

// The user cannot resize the window: its smallest size is its largest, and
// the frame offers moving and minimising only. Without a window manager a
// maximised window asks for no state.
TEST_F(X11Desktop, WindowSizeIsFixed) {
    for (bool maximised : {false, true}) {
        const unsigned long w = open(160, 100, maximised);
        X11Peer::SizeHints hints;
        ASSERT_TRUE(peer_->size_hints(w, hints));
        EXPECT_TRUE(hints.has_min && hints.has_max);
        EXPECT_EQ(hints.min_width, 160);
        EXPECT_EQ(hints.max_width, 160);
        EXPECT_EQ(hints.min_height, 100);
        EXPECT_EQ(hints.max_height, 100);
        long functions = 0, decorations = 0;
        ASSERT_TRUE(peer_->motif_hints(w, functions, decorations));
        EXPECT_EQ(functions, 4 | 8);  // move, minimise
        EXPECT_TRUE(peer_->atoms(w, "_NET_WM_STATE").empty());
        plat::display_close();
    }
}

// Under a window manager, the screen is the work area its panels leave, and
// a maximised window asks for the maximised state in the manager's protocol.
TEST_F(X11Desktop, MaximisedUnderAWindowManager) {
    ASSERT_TRUE(peer_->pretend_window_manager(600, 420));
    open(160, 100);  // the screen of the display the window is on
    const plat::ScreenMetrics m = plat::display_screen_metrics();
    EXPECT_EQ(m.full_client_width, 600);
    EXPECT_EQ(m.full_client_height, 420);
    plat::display_close();
    const unsigned long w = open(m.full_client_width, m.full_client_height, true);
    const std::vector<std::string> state = peer_->atoms(w, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ"), state.end());
    X11Peer::SizeHints hints;
    ASSERT_TRUE(peer_->size_hints(w, hints));
    EXPECT_EQ(hints.max_width, 600);
    EXPECT_EQ(hints.min_height, 420);
}

// The program moves the real pointer; the user's move before it and the
// move the warp makes come as no event.
TEST_F(X11Desktop, WarpMovesTheRealPointerAndReportsNoMove) {
    const unsigned long w = open(160, 100);
    peer_->move_pointer(w, 100, 70);  // the user's, not yet taken
    ASSERT_TRUE(plat::display_warp_pointer(40, 30));
    int x = 0, y = 0;
    ASSERT_TRUE(peer_->pointer(w, x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    plat_test::strike({{"a"}});
    plat::InputEvent ev;
    bool got = false;
    for (int i = 0; i < 200 && !got; ++i) got = plat::display_next_event(ev, 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.kind, plat::InputEvent::Kind::kKey);
    EXPECT_EQ(ev.ch, 'a');
}

// A text the program copies is read by another program in each target:
// UTF-8 with its umlauts, Latin-1, and the list of targets.
TEST_F(X11Desktop, CopiedTextIsReadByAnotherProgram) {
    open(160, 100);
    // "Straße über" and a second line, a box corner that Latin-1 lacks.
    copy(
        "Stra\xe1"
        "e \x81"
        "ber\r\nzwei \xc9");
    struct Case {
        const char* target;
        std::string expected;
    } cases[] = {
        {"UTF8_STRING",
         "Stra\xc3\x9f"
         "e \xc3\xbc"
         "ber\nzwei \xe2\x95\x94"},
        {"TEXT",
         "Stra\xc3\x9f"
         "e \xc3\xbc"
         "ber\nzwei \xe2\x95\x94"},
        {"STRING",
         "Stra\xdf"
         "e \xfc"
         "ber\nzwei ?"},
        {"TARGETS", "TARGETS\nUTF8_STRING\nSTRING\nTEXT\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_while_waiting(c.target), c.expected) << c.target;
}

// Another program's text is read in both text formats, its line ends as
// CR LF, a character code page 850 lacks as '?'; whole or in pieces (INCR).
// Copying again takes the clipboard back.
TEST_F(X11Desktop, AnotherProgramsTextIsRead) {
    open(160, 100);
    for (size_t pieces : {size_t{0}, size_t{3}}) {
        ASSERT_TRUE(
            peer_->offer_clipboard("Gr\xc3\xbc\xc3\x9f"
                                   "e\nzwei \xe2\x82\xac",
                                   pieces));
        ASSERT_TRUE(plat::clipboard_open());
        EXPECT_EQ(plat::clipboard_formats(), (std::vector<uint32_t>{plat::kClipText, plat::kClipOemText}));
        EXPECT_EQ(held(plat::kClipOemText), std::string("Gr\x81\xe1"
                                                        "e\r\nzwei ?\0",
                                                        14))
            << pieces;
        EXPECT_EQ(held(plat::kClipText), std::string("Gr\xfc\xdf"
                                                     "e\r\nzwei ?\0",
                                                     14))
            << pieces;
        ASSERT_TRUE(plat::clipboard_close());
        copy("ours");
        for (int i = 0; i < 2000 && peer_->still_offering(); ++i) {
            plat::InputEvent ev;
            plat::display_next_event(ev, 10);
        }
        EXPECT_FALSE(peer_->still_offering());
        EXPECT_EQ(held(plat::kClipOemText), std::string("ours\0", 5));
        peer_->stop_offering();
    }
}

// The program copies, another program takes the clipboard, the program
// reads that text and copies again: the news of the other program's take,
// read only now while the program waits for input, is older than the copy
// and leaves the program's text on the clipboard, for itself and others.
TEST_F(X11Desktop, CopyingAgainOutlivesOlderNewsOfAnotherOwner) {
    open(160, 100);
    copy("first");
    ASSERT_TRUE(peer_->offer_clipboard("theirs"));
    ASSERT_TRUE(plat::clipboard_open());
    EXPECT_EQ(held(plat::kClipOemText), std::string("theirs\0", 7));
    ASSERT_TRUE(plat::clipboard_close());
    copy("ours");
    for (int i = 0; i < 20; ++i) {
        plat::InputEvent ev;
        plat::display_next_event(ev, 10);
    }
    EXPECT_EQ(held(plat::kClipOemText), std::string("ours\0", 5));
    EXPECT_EQ(read_while_waiting("UTF8_STRING"), "ours");
    peer_->stop_offering();
}

}  // namespace
