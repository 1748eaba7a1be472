// The x11 back end under a virtual X server started by the test itself.
// Without Xvfb the tests are skipped.
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/process.h"
#include "x11_strokes.h"
#include "x11_windows.h"
#include "xvfb_server.h"

namespace {

using plat_test::find_window;
using plat_test::key_down;
using plat_test::key_up;
using plat_test::strike;
using plat_test::Stroke;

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
        if (raw_ != nullptr) XCloseDisplay(raw_);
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

    // Gives each dead key a key of its own on the server's keyboard, as a
    // German layout has them.
    void add_dead_keys() {
        Display* d = XOpenDisplay(display_.c_str());
        ASSERT_NE(d, nullptr);
        int low = 0, high = 0, per = 0;
        XDisplayKeycodes(d, &low, &high);
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
        ASSERT_NE(map, nullptr);
        std::vector<KeySym> wanted = {XK_dead_circumflex, XK_dead_acute, XK_dead_grave};
        for (int code = high; code >= low && !wanted.empty(); --code) {
            const KeySym* syms = map + static_cast<ptrdiff_t>(code - low) * per;
            if (std::any_of(syms, syms + per, [](KeySym k) { return k != NoSymbol; })) continue;
            XChangeKeyboardMapping(d, code, 1, &wanted.back(), 1);
            wanted.pop_back();
        }
        XFree(map);
        XSync(d, False);
        XCloseDisplay(d);
        ASSERT_TRUE(wanted.empty()) << "no free keys on the virtual keyboard";
    }

    // The key events the strokes gave, each written as its character or a
    // name in brackets, "Alt+" before those with Alt held; up to a closing
    // 'z' struck after them.
    static std::string typed(const std::vector<Stroke>& strokes) {
        strike(strokes);
        strike({{"z"}});
        std::string out;
        plat::InputEvent ev;
        const bool closed = within_seconds(10, [&] {
            if (!plat::display_next_event(ev, 100) || ev.kind != plat::InputEvent::Kind::kKey) return false;
            if (ev.key == plat::Key::kNone && ev.ch == 'z') return true;
            if ((ev.modifiers & plat::kModAlt) != 0) out += "Alt+";
            switch (ev.key) {
                case plat::Key::kNone: out += static_cast<char>(ev.ch); break;
                case plat::Key::kAlt: out += "<Alt>"; break;
                case plat::Key::kHome: out += "<Home>"; break;
                case plat::Key::kUp: out += "<Up>"; break;
                case plat::Key::kDelete: out += "<Delete>"; break;
                case plat::Key::kPageDown: out += "<PgDn>"; break;
                case plat::Key::kEnd: out += "<End>"; break;
                case plat::Key::kDown: out += "<Down>"; break;
                default: out += "<" + std::to_string(static_cast<int>(ev.key)) + ">"; break;
            }
            return false;
        });
        EXPECT_TRUE(closed) << "the closing key did not come";
        return out;
    }

    // Events the server would send, with their state as given, through a
    // connection of the test's own.
    void send_raw(int type, KeySym sym, unsigned state) {
        if (raw_ == nullptr) raw_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(raw_, nullptr);
        const Window w = find_window(raw_, "VELKOR \xc3\xb6");
        ASSERT_NE(w, 0u);
        XEvent ev{};
        ev.type = type;
        ev.xany.window = w;
        if (type == FocusOut) {
            ev.xfocus.mode = NotifyGrab;
            ev.xfocus.detail = NotifyNonlinear;
        } else {
            ev.xkey.root = DefaultRootWindow(raw_);
            ev.xkey.same_screen = True;
            ev.xkey.keycode = XKeysymToKeycode(raw_, sym);
            ev.xkey.state = state;
        }
        const long mask = type == KeyPress ? KeyPressMask : type == KeyRelease ? KeyReleaseMask : FocusChangeMask;
        ASSERT_NE(XSendEvent(raw_, w, False, mask, &ev), 0);
        XSync(raw_, False);
    }

    plat_test::XvfbServer xvfb_;
    std::string display_;
    Display* raw_ = nullptr;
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
    ASSERT_TRUE(plat::display_x11_send_key("a"));
    plat::InputEvent ev;
    const auto key = [&] { return plat::display_next_event(ev, 100) && ev.kind == plat::InputEvent::Kind::kKey; };
    ASSERT_TRUE(within_seconds(5, key));
    EXPECT_EQ(ev.ch, 'a');
    ASSERT_TRUE(plat::display_x11_send_key("F1"));
    ASSERT_TRUE(within_seconds(5, key));
    EXPECT_EQ(ev.key, plat::Key::kF1);
}

TEST_F(XvfbTest, DeadKeysComposeWithTheKeyAfterThem) {
    open_window();
    EXPECT_EQ(typed({{"a"}}), "a");
    // Added while the window is open and has read the keyboard: it takes up
    // the new layout.
    ASSERT_NO_FATAL_FAILURE(add_dead_keys());
    const Stroke shift_down = key_down("Shift_L"), shift_up = key_up("Shift_L");
    struct Case {
        std::vector<Stroke> strokes;
        std::string text;  // code page 850
    } cases[] = {
        {{{"dead_circumflex"}, {"space"}}, "^"},
        {{{"dead_grave"}, {"space"}}, "`"},
        {{{"dead_acute"}, {"space"}}, "\xef"},
        {{{"dead_circumflex"}, {"a"}}, "\x83"},
        {{{"dead_acute"}, {"e"}}, "\x82"},
        {{{"dead_grave"}, shift_down, {"a"}, shift_up}, "\xb7"},
        {{{"dead_circumflex"}, {"x"}}, "^x"},                // no such letter: the accent, then the key
        {{{"dead_circumflex"}, {"dead_circumflex"}}, "^^"},  // twice: both accents
        {{{"dead_acute"}, {"Home"}, {"e"}}, "<Home>e"},      // another key drops the accent
        {{{"1"}, {"dead_circumflex"}, {"space"}, {"2"}}, "1^2"},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.strokes), c.text) << c.text;
}

// Alt gives a key of its own only when it is released with no other key
// between; with number-pad keys between, the character of their code.
TEST_F(XvfbTest, AltAloneAndAltWithACodeOnTheNumberPad) {
    open_window();
    const Stroke alt_down = key_down("Alt_L"), alt_up = key_up("Alt_L");
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        std::string keys;
    } cases[] = {
        {"alone", {alt_down, alt_up}, "<Alt>"},
        {"held, its press repeating", {alt_down, alt_down, alt_down, alt_up}, "<Alt>"},
        {"with a letter", {alt_down, {"w"}, alt_up}, "Alt+w"},
        {"with Shift", {alt_down, {"Shift_L"}, alt_up}, ""},
        {"keypad 1 3 2", {alt_down, {"KP_1"}, {"KP_3"}, {"KP_2"}, alt_up}, "\x84"},
        {"a code above 255 counts modulo 256", {alt_down, {"KP_3"}, {"KP_8"}, {"KP_8"}, alt_up}, "\x84"},
        {"code 0 gives nothing", {alt_down, {"KP_0"}, alt_up}, ""},
        {"a letter ends the code", {alt_down, {"KP_1"}, {"w"}, {"KP_6"}, {"KP_5"}, alt_up}, "Alt+wA"},
        {"NumLock struck meanwhile keeps it", {alt_down, {"KP_1"}, {"Num_Lock"}, {"KP_3"}, {"KP_2"}, alt_up}, "\x84"},
        {"the main row's digits are keys", {alt_down, {"1"}, alt_up}, "Alt+1"},
        {"keypad without NumLock", {{"KP_Home"}, {"KP_Up"}, {"KP_Delete"}, {"KP_Next"}}, "<Home><Up><Delete><PgDn>"},
        {"keypad digits alone", {{"KP_1"}, {"KP_2"}}, "<End><Down>"},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.strokes), c.keys) << c.name;
}

// The window loses the keyboard while Alt is down (another program's Alt+Tab)
// or never hears its release: that Alt is forgotten, not taken up later.
TEST_F(XvfbTest, AnAltWhoseReleaseWentElsewhereIsForgotten) {
    open_window();
    send_raw(KeyPress, XK_Alt_L, 0);
    send_raw(FocusOut, NoSymbol, 0);
    send_raw(KeyRelease, XK_Alt_L, Mod1Mask);
    EXPECT_EQ(typed({key_down("Alt_L"), key_up("Alt_L")}), "<Alt>");
    send_raw(KeyPress, XK_Alt_L, 0);
    send_raw(KeyPress, XK_KP_1, 0);  // Alt is up again: not a digit of a code
    EXPECT_EQ(typed({}), "<End>");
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
