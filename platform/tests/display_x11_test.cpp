// The x11 back end under a virtual X server started by the test itself.
// Without Xvfb the tests are skipped.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/process.h"

namespace {

bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// A virtual X server on a display number nobody uses, ended by its process
// id (read from the server's lock file) when the test is done.
class XvfbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::display_reset();
        for (int n = 100 + static_cast<int>(getpid() % 400); n < 1000; ++n) {
            if (exists(socket_of(n)) || exists(lock_of(n))) continue;
            number_ = n;
            break;
        }
        if (number_ == 0) GTEST_SKIP() << "no free display number";
        const std::string name = ":" + std::to_string(number_);
        if (plat::process_start({"Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, false) != 0)
            GTEST_SKIP() << "Xvfb is not available";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!exists(socket_of(number_)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!exists(socket_of(number_))) GTEST_SKIP() << "Xvfb did not start";
        display_ = name;
    }
    void TearDown() override {
        plat::display_reset();
        if (number_ == 0) return;
        std::ifstream lock(lock_of(number_));
        long pid = 0;
        if (lock >> pid && pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    static std::string socket_of(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }
    static std::string lock_of(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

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

    int number_ = 0;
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
    bool got = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!got && std::chrono::steady_clock::now() < until) {
        got = plat::display_next_event(ev, 100) && ev.kind == plat::InputEvent::Kind::kKey;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.ch, 'a');
    ASSERT_TRUE(plat::display_x11_send_key(XK_F1));
    got = false;
    while (!got && std::chrono::steady_clock::now() < until + std::chrono::seconds(5))
        got = plat::display_next_event(ev, 100) && ev.kind == plat::InputEvent::Kind::kKey;
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.key, plat::Key::kF1);
}

}  // namespace
