// Message boxes as windows of their own on a virtual X server started by
// the test: the user answers with Enter, a button's letter, Esc, a click or
// by closing the window. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/msgbox.h"
#include "platform/process.h"
#include "x11_windows.h"
#include "xvfb_server.h"

namespace {

using plat_test::find_window;

class X11Box : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::msgbox_reset();
        const std::string why = xvfb_.start(500);
        if (!why.empty()) GTEST_SKIP() << why;
        name_ = xvfb_.name();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The socket comes before the server takes connections. The user's
        // connection stays open: the server resets when its last one closes.
        while ((user_ = XOpenDisplay(name_.c_str())) == nullptr && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (user_ == nullptr) GTEST_SKIP() << "Xvfb takes no connections";
        plat::msgbox_use_x11(name_);
    }
    void TearDown() override {
        plat::msgbox_reset();
        if (user_ != nullptr) XCloseDisplay(user_);
        xvfb_.stop();
    }

    // Shows a box in a thread and lets `user` act on its window.
    plat::Answer ask(plat::Buttons buttons, const std::function<void(Display*, Window)>& user) {
        const std::string caption = "Frage " + std::to_string(++boxes_);
        plat::Answer answer = plat::Answer::kOk;
        std::thread box([&] {
            answer = plat::message_box(caption,
                                       "Daten \x81"
                                       "bernehmen?\nZweite Zeile",
                                       buttons);
        });
        Display* d = user_;
        Window w = 0;
        // Waiting for the other thread to show its window, not a time limit on the box.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (d != nullptr && (w = find_window(d, caption)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(w, 0u);
        if (d != nullptr && w != 0) {
            XWindowAttributes a{};
            while (XGetWindowAttributes(d, w, &a) != 0 && a.map_state != IsViewable)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            user(d, w);
            XSync(d, False);
        }
        box.join();
        return answer;
    }

    static void key(Display* d, Window w, KeySym sym) {
        XEvent ev{};
        ev.xkey.type = KeyPress;
        ev.xkey.display = d;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.same_screen = True;
        ev.xkey.keycode = XKeysymToKeycode(d, sym);
        XSendEvent(d, w, True, KeyPressMask, &ev);
        XFlush(d);
    }
    static void click(Display* d, Window w, int x, int y) {
        XEvent ev{};
        ev.xbutton.type = ButtonPress;
        ev.xbutton.display = d;
        ev.xbutton.window = w;
        ev.xbutton.root = DefaultRootWindow(d);
        ev.xbutton.button = Button1;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.same_screen = True;
        XSendEvent(d, w, True, ButtonPressMask, &ev);
        XFlush(d);
    }

    plat_test::XvfbServer xvfb_;
    int boxes_ = 0;
    Display* user_ = nullptr;
    std::string name_;
};

TEST_F(X11Box, TheUserAnswers) {
    using plat::Answer;
    using plat::Buttons;
    struct Case {
        Buttons buttons;
        std::function<void(Display*, Window)> user;
        Answer answer;
    };
    const auto press = [](KeySym s) { return [s](Display* d, Window w) { key(d, w, s); }; };
    const Case cases[] = {
        {Buttons::kYesNo, press(XK_Return), Answer::kYes},  // the first button
        {Buttons::kYesNo, press(XK_n), Answer::kNo},        // a button's letter
        {Buttons::kYesNo,
         [](Display* d, Window w) {
             key(d, w, XK_Escape);
             key(d, w, XK_Tab);
             key(d, w, XK_Return);
         },
         Answer::kNo},  // no Esc without Cancel; Tab moves the mark
        {Buttons::kOkCancel, press(XK_Escape), Answer::kCancel},
        {Buttons::kAbortRetryIgnore, press(XK_i), Answer::kIgnore},
        {Buttons::kOkCancel,
         [](Display* d, Window w) {
             XEvent ev{};
             ev.xclient.type = ClientMessage;
             ev.xclient.window = w;
             ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
             ev.xclient.format = 32;
             ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
             XSendEvent(d, w, False, NoEventMask, &ev);
             XFlush(d);
         },
         Answer::kCancel},
        {Buttons::kOk,
         [](Display* d, Window w) {
             XWindowAttributes a{};
             XGetWindowAttributes(d, w, &a);
             click(d, w, a.width / 2, a.height - 20);  // the one button, centred at the bottom
         },
         Answer::kOk},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.buttons, c.user), c.answer);
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    EXPECT_EQ(boxes[1].answer, Answer::kNo);
}

}  // namespace
