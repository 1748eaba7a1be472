// The x11 back end under a virtual X server started by the test itself.
// Without Xvfb the tests are skipped.
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/process.h"
#include "xvfb_server.h"

namespace {

// A virtual X server on a display number nobody uses, ended by its process
// id (read from the server's lock file) when the test is done.
class XvfbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::display_reset();
        const std::string why = xvfb_.start(100);
        if (!why.empty()) GTEST_SKIP() << why;
        display_ = xvfb_.name();
    }
    void TearDown() override {
        plat::display_reset();
        xvfb_.stop();
    }

    void open_window() {
        plat::WindowSpec spec;
        spec.width = 160;
        spec.height = 100;
        spec.title = "VELKOR \x94";
        spec.backend = plat::DisplayBackend::kX11;
        spec.x_display = display_;
        ASSERT_EQ(plat::display_open(spec), 0);
        ASSERT_EQ(plat::display_backend(), plat::DisplayBackend::kX11);
    }

    // Tries until the step succeeds; the deadline only bounds the wait for
    // the server, never how much a test checks.
    static bool within_seconds(int seconds, const std::function<bool()>& step) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool done = step();
        while (!done && std::chrono::steady_clock::now() < until) done = step();
        return done;
    }

    plat_test::XvfbServer xvfb_;
    std::string display_;
};

TEST_F(XvfbTest, WindowShowsTheBackBuffer) {
    open_window();
    plat::Palette pal{};
    for (int i = 0; i < 256; ++i)
        pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i * 7)};
    plat::display_set_palette(pal);
    plat::Bitmap& back = plat::display_back_buffer();
    plat::Canvas c(back);
    for (int32_t y = 0; y < back.height; ++y)
        for (int32_t x = 0; x < back.width; ++x) back.row(y)[x] = static_cast<uint8_t>(x ^ y);
    plat::Pen pen;
    pen.width = 3;
    pen.colour = 200;
    c.line({5, 5}, {150, 90}, pen);
    plat::display_present_all();
    std::vector<plat::Rgb> win;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plat::display_read_window(win, w, h));
    ASSERT_EQ(w, back.width);
    ASSERT_EQ(h, back.height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(win[static_cast<size_t>(y * w + x)], pal[back.at(x, y)]) << x << "," << y;
}

TEST_F(XvfbTest, KeyPressBecomesAnInputEvent) {
    open_window();
    ASSERT_TRUE(plat::display_x11_send_key(XK_a));
    plat::InputEvent ev;
    const auto key = [&] { return plat::display_next_event(ev, 100) && ev.kind == plat::InputEvent::Kind::kKey; };
    ASSERT_TRUE(within_seconds(5, key));
    EXPECT_EQ(ev.ch, 'a');
    ASSERT_TRUE(plat::display_x11_send_key(XK_F1));
    ASSERT_TRUE(within_seconds(5, key));
    EXPECT_EQ(ev.key, plat::Key::kF1);
}

TEST_F(XvfbTest, BeepRingsTheDisplaysBell) {
    open_window();
    // A client of its own hears the server's bell notifications.
    Display* other = XOpenDisplay(display_.c_str());
    ASSERT_NE(other, nullptr);
    int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(other, &opcode, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(other);
        GTEST_SKIP() << "no keyboard extension on the virtual server";
    }
    XkbSelectEvents(other, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(other, False);
    plat::display_bell();
    EXPECT_EQ(plat::display_bell_count(), 1);
    const bool rung = within_seconds(5, [&] {
        while (XPending(other) > 0) {
            XEvent ev;
            XNextEvent(other, &ev);
            if (ev.type == event_base && reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type == XkbBellNotify) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
    });
    XCloseDisplay(other);
    EXPECT_TRUE(rung);
}

}  // namespace
