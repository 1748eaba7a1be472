// The message loop: mouse and window-message mapping, keys, input objects,
// timers, posts from other threads, the forced end and the key script.
#include "screen/inkey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "platform/recovery.h"
#include "test_dir.h"
#include "screen/registry.h"
#include "velk/exec.h"

namespace {

using plat::InputEvent;

InputEvent key(plat::Key k, uint8_t mods = 0, uint8_t ch = 0) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::kKey;
    ev.key = k;
    ev.modifiers = mods;
    ev.ch = ch;
    return ev;
}
InputEvent chr(char c) { return key(plat::Key::kNone, 0, static_cast<uint8_t>(c)); }
InputEvent click(uint8_t button, int32_t x = 10, int32_t y = 10) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::kButtonDown;
    ev.button = button;
    ev.x = x;
    ev.y = y;
    return ev;
}
InputEvent user(int32_t n) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::kUser;
    ev.user = n;
    return ev;
}

void post(const InputEvent& ev) { plat::display_post_event(ev); }

int16_t inkey(int16_t mode) { return INKEY(mode); }

// A test input object: records messages and acts on message 15.
struct Watcher {
    screen::PozHeader head;
    int16_t swallow;    // reply 9 to this key
    int16_t from, to;   // change `from` into `to` and reply 2
    int16_t alt_alone;  // asks for Alt alone at the start of a wait
};
std::vector<std::pair<int16_t, int16_t>> g_seen;  // (object, message)

int32_t watcher(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Watcher);
    auto* w = static_cast<Watcher*>(record);
    if (message == screen::kPozMsgCreated) {
        w->swallow = w->from = w->to = w->alt_alone = 0;
        return 0;
    }
    g_seen.emplace_back(w->head.handle, message);
    if (message == screen::kInpMsgStart && w->alt_alone != 0) *static_cast<int16_t*>(b) |= 0x100;
    if (message != screen::kInpMsgFilter) return 0;
    auto& code = *static_cast<int16_t*>(b);
    if (w->swallow != 0 && code == w->swallow) return 9;
    if (w->from != 0 && code == w->from) {
        code = w->to;
        return 2;
    }
    return 0;
}

class Inkey : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        // The watcher notes messages while the library's call runs: room
        // made here, so a refusal the walk arms there is not the test's own.
        g_seen.reserve(4096);
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        screen::set_run_end_hook(nullptr);
        plat::display_reset();
        plat::msgbox_reset();
        plat::keyscript_reset();
    }
    void TearDown() override {
        screen::set_run_end_hook(nullptr);
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
    }
    static Watcher* make_watcher(int16_t& handle) {
        const PozHandler h = watcher;
        const int16_t zero = 0, size = sizeof(Watcher), append = 2;
        handle = POZ_NEU(zero, h, zero, zero, size);
        EXPECT_GT(handle, 0);
        if (handle <= 0) return nullptr;
        EXPECT_EQ(INP_OBJ(append, handle), 0);
        velk::addr32_t rec = 0;
        POZ_ZEIG(handle, rec);
        return velk::from_addr<Watcher>(rec);
    }
};

TEST_F(Inkey, MouseAndWindowMessagesByMode) {
    struct Case {
        InputEvent ev;
        int16_t mode;
        int16_t code;  // 0: dropped, the following 'x' comes instead
    };
    const Case cases[] = {
        {click(1), 0, 13},    {click(1), 4, 0},  {click(1), 0x84, 901}, {click(3), 0, 902},
        {click(3), 4, 902},   {click(2), 0, 13}, {user(2), 0, 13},      {user(2), 0x80, 930},
        {user(3), 0x80, 931}, {user(1), 0, 920}, {user(1), 4, 920},     {user(7), 0, 0},
    };
    for (const Case& c : cases) {
        post(c.ev);
        post(chr('x'));
        EXPECT_EQ(inkey(c.mode), c.code == 0 ? 'x' : c.code) << "mode " << c.mode;
        if (c.code != 0) {
            EXPECT_EQ(inkey(0), 'x');
        }
    }
}

TEST_F(Inkey, KeysAndCharacters) {
    post(key(plat::Key::kLeft, plat::kModCtrl));
    post(key(plat::Key::kUp, plat::kModShift));
    post(chr('\x84'));  // a-umlaut in code page 850
    post(key(plat::Key::kAlt));
    post(key(plat::Key::kAlt));
    post(key(plat::Key::kEnter, 0, 13));
    EXPECT_EQ(inkey(0), 263);
    EXPECT_EQ(inkey(0), 256);
    EXPECT_EQ(inkey(0), 0x84);
    EXPECT_EQ(inkey(0x100), 800);  // Alt alone only when asked for
    EXPECT_EQ(inkey(0), 13);       // the second Alt gave nothing
    EXPECT_EQ(inkey(-1), 0);
}

// Ctrl with a key the table has no entry for types a character only where
// the keyboard gives one: Ctrl+1, Ctrl+ä, Ctrl+. and Ctrl+Alt+A give none,
// and the next key is the next input.
TEST_F(Inkey, CtrlWithKeysOutsideTheTableTypesNothing) {
    using plat::Key;
    constexpr uint8_t C = plat::kModCtrl, A = plat::kModAlt, S = plat::kModShift;
    const struct {
        const char* name;
        InputEvent ev;
        int16_t want;  // INKEY's answer, then 'z' when it is none
    } cases[] = {
        {"Ctrl+1", key(Key::kNone, C, '1'), 'z'},
        {"Ctrl+Shift+1", key(Key::kNone, C | S, '!'), 'z'},
        {"Ctrl+a-umlaut", key(Key::kNone, C, '\x84'), 'z'},
        {"Ctrl+.", key(Key::kNone, C, '.'), 'z'},
        {"Ctrl+Alt+A", key(Key::kNone, C | A, 'a'), 'z'},
        {"Ctrl+Alt+7", key(Key::kNone, C | A, '7'), 'z'},
        {"Ctrl+A", key(Key::kNone, C, 'a'), 1},
        {"Ctrl+Space", key(Key::kNone, C, ' '), ' '},
        {"AltGr+Q", key(Key::kNone, C | A, '@'), '@'},
        {"AltGr+8", key(Key::kNone, C | A, '['), '['},
    };
    for (const auto& c : cases) {
        post(c.ev);
        post(chr('z'));
        EXPECT_EQ(inkey(0), c.want) << c.name;
        FLUSH();
    }
}

TEST_F(Inkey, AnObjectAsksForAltAlone) {
    int16_t h = 0;
    Watcher* w = make_watcher(h);
    ASSERT_NE(w, nullptr);
    w->alt_alone = 1;
    post(key(plat::Key::kAlt));
    EXPECT_EQ(inkey(0), 800);
    w->alt_alone = 0;
    post(key(plat::Key::kAlt));
    post(key(plat::Key::kEnter, 0, 13));
    EXPECT_EQ(inkey(0), 13);  // not asked for: the Alt gave nothing
}

// IFTAST looks at the first pending key and leaves it: a system key press
// (Alt with a key, F10, Alt alone) gives 16 only while the Alt mode 16 has
// Alt held down, else 0; any other key gives 1.
TEST_F(Inkey, IftastTellsSystemKeysFromOthers) {
    struct Case {
        InputEvent ev;
        int16_t alt_mode;
        int16_t want;
    };
    const Case cases[] = {
        {key(plat::Key::kNone, plat::kModAlt, 'w'), 0, 0},
        {key(plat::Key::kNone, plat::kModAlt, 'w'), 16, 16},
        {key(plat::Key::kF10), 16, 0},
        {key(plat::Key::kAlt), 16, 0},
        {key(plat::Key::kNone, plat::kModAlt | plat::kModCtrl, 'w'), 16, 1},
        {chr('w'), 16, 1},
        {key(plat::Key::kF1), 0, 1},
    };
    for (const Case& c : cases) {
        FLUSH();
        post(c.ev);
        EXPECT_EQ(IFTAST(c.alt_mode), c.want) << static_cast<int>(c.ev.key) << " " << c.alt_mode;
        EXPECT_EQ(IFTAST(c.alt_mode), c.want);  // the key stays pending
    }
    FLUSH();
    EXPECT_EQ(IFTAST(int16_t{16}), 0);
}

TEST_F(Inkey, InputObjectsSeeAndFilterKeys) {
    int16_t h1 = 0, h2 = 0;
    Watcher* w1 = make_watcher(h1);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(make_watcher(h2), nullptr);
    w1->swallow = 'a';
    w1->from = 'b';
    w1->to = 'c';
    post(chr('a'));
    post(chr('b'));
    EXPECT_EQ(inkey(0), 'c');  // 'a' swallowed, 'b' changed to 'c'
    // Order: 10, 11 and 13 to both, 12 in reverse, 15 from the first.
    const std::vector<std::pair<int16_t, int16_t>> start{{h1, 10}, {h2, 10}, {h1, 11}, {h2, 11}, {h1, 13},
                                                         {h2, 13}, {h2, 12}, {h1, 12}, {h1, 15}};
    ASSERT_GE(g_seen.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), g_seen.begin()));
    // Then 19 to both and the final filter (16) in order.
    const std::vector<std::pair<int16_t, int16_t>> end{{h1, 19}, {h2, 19}, {h1, 16}, {h2, 16}};
    ASSERT_GE(g_seen.size(), end.size());
    EXPECT_TRUE(std::equal(end.begin(), end.end(), g_seen.end() - 4));
    g_seen.clear();
}

TEST_F(Inkey, ObjectList) {
    struct Step {
        int16_t mode, arg, result;
    };
    const Step steps[] = {
        {2, 5, 0}, {1, 7, 0},  {2, 7, -2}, {10, 0, 2}, {11, 1, 7}, {11, 2, 5}, {11, 3, 0}, {9, 9, -4},
        {9, 7, 0}, {11, 1, 5}, {1, 0, 0},  {10, 0, 1}, {3, 0, -1}, {0, 0, 0},  {10, 0, 0},
    };
    for (const Step& s : steps) EXPECT_EQ(INP_OBJ(s.mode, s.arg), s.result) << s.mode << " " << s.arg;
    for (int16_t h = 1; h <= screen::kInpMaxObjects; ++h) ASSERT_EQ(INP_OBJ(int16_t{2}, h), 0);
    EXPECT_EQ(INP_OBJ(int16_t{1}, int16_t{99}), -3);
    EXPECT_EQ(INP_OBJ(int16_t{11}, int16_t{1}), 1);  // unchanged
    EXPECT_EQ(INP_OBJ(int16_t{110}, int16_t{3}), screen::kInpMaxObjects);
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), 3);
}

TEST_F(Inkey, TenOneShotTimersDeliverInOrder) {
    const int16_t start = 1, none = 0;
    for (int16_t i = 0; i < screen::kInpTimers; ++i) {
        int16_t code = static_cast<int16_t>(5001 + i);
        ASSERT_EQ(INP_TIMER(start, int32_t{1 + i}, none, code), 0);
    }
    int16_t extra = 6000;
    EXPECT_EQ(INP_TIMER(start, int32_t{1}, none, extra), -2);
    for (int16_t i = 0; i < screen::kInpTimers; ++i) EXPECT_EQ(inkey(0), 5001 + i);
    // Every entry is free again; a cleared timer never fires.
    int16_t code = 7000;
    ASSERT_EQ(INP_TIMER(start, int32_t{1}, none, code), 0);
    EXPECT_EQ(INP_TIMER(int16_t{9}, int32_t{0}, none, code), 0);
    post(chr('q'));
    EXPECT_EQ(inkey(0), 'q');
    int16_t out = 0;
    EXPECT_EQ(INP_TIMER(int16_t{13}, int32_t{0}, none, out), 0);
}

TEST_F(Inkey, TimerWithObjectSendsItsCode) {
    int16_t h = 0;
    make_watcher(h);
    int16_t code = 77;
    ASSERT_EQ(INP_TIMER(int16_t{1}, int32_t{0}, h, code), 0);
    post(chr('z'));
    EXPECT_EQ(inkey(0), 'z');
    EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), std::make_pair(h, int16_t{77})), g_seen.end());
    g_seen.clear();
}

TEST_F(Inkey, MessagePostedFromAnotherThread) {
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        screen::post_window_message(2);
    });
    EXPECT_EQ(inkey(0x80), 930);
    sender.join();
}

// A refused allocation while INKEY gathers and hands out the window's
// input loses nothing: what the user typed and the window messages come,
// whole and in order, from this call or the next ones. An input object is
// listed, so its messages are sent around each key.
int32_t quiet_object(const int16_t& message, void*, void*, void*) {
    return message == screen::kPozMsgSize ? int32_t{sizeof(screen::PozHeader)} : 0;
}

TEST_F(Inkey, RefusedMemoryLosesNoInput) {
    const int16_t mode = 0x80;
    const PozHandler quiet = quiet_object;
    // Typed keys and a window message first; then with a message posted
    // from another thread, which the loop takes before the window's.
    for (const bool from_thread : {false, true}) {
        SCOPED_TRACE(from_thread ? "with a posted message" : "keys");
        std::vector<int16_t> typed = {'a', 920, 'b', 'z'};
        if (from_thread) typed.insert(typed.begin(), 930);
        // Under the failure walk the fixture itself may have met a refusal:
        // without the object and the input nothing is waited for.
        bool ready = false;
        plat_test::allocation_walk(
            [&] {
                ready = false;
                screen::inkey_reset();
                screen::registry_reset();
                plat::display_reset();
                const int16_t zero = 0, append = 2, size = sizeof(screen::PozHeader);
                const int16_t h = POZ_NEU(zero, quiet, zero, zero, size);
                ASSERT_GT(h, 0);
                ASSERT_EQ(INP_OBJ(append, h), 0);
                if (from_thread) screen::post_window_message(2);
                post(chr('a'));
                post(user(1));
                post(chr('b'));
                post(chr('z'));
                ready = true;
            },
            [&] { return ready ? int64_t{INKEY(mode)} : int64_t{-1}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                if (!ready) return;
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
                std::vector<int16_t> got;
                if (result > 0) got.push_back(static_cast<int16_t>(result));
                while (got.size() < typed.size() && (got.empty() || got.back() != 'z')) got.push_back(INKEY(mode));
                EXPECT_EQ(got, typed) << "answer " << result;
            });
    }
}

TEST_F(Inkey, IfkeyAndFlush) {
    post(key(plat::Key::kInsert));
    EXPECT_EQ(IFKEY(), 0);  // taken away
    post(chr('A'));
    EXPECT_EQ(IFKEY(), 1);
    EXPECT_EQ(IFKEY(), 1);  // left in the queue
    FLUSH();
    EXPECT_EQ(IFKEY(), 0);
    post(click(3));
    EXPECT_EQ(IFKEY(), 901);
    EXPECT_EQ(IFKEY(), 0);
}

// System keys pending (Alt with a key, F10) do not count as input and are
// taken away, so a stop question is not asked for them; a plain key stays
// for INKEY. Ctrl with Alt (AltGr) or with F10 is a plain key.
TEST_F(Inkey, IfkeyTakesSystemKeysAway) {
    using plat::Key;
    struct Case {
        const char* name;
        InputEvent ev;
        int16_t ifkey, next;  // what IFKEY gives, then INKEY
    } cases[] = {
        {"Alt+X", key(Key::kNone, plat::kModAlt, 'x'), 0, 'z'},
        {"Alt+Shift+X", key(Key::kNone, plat::kModAlt | plat::kModShift, 'X'), 0, 'z'},
        {"F10", key(Key::kF10), 0, 'z'},
        {"Shift+F10", key(Key::kF10, plat::kModShift), 0, 'z'},
        {"A", chr('A'), 1, 'A'},
        {"Ctrl+F10", key(Key::kF10, plat::kModCtrl), 1, 329},
        {"AltGr+Q", key(Key::kNone, plat::kModAlt | plat::kModCtrl, '@'), 1, '@'},
    };
    for (const Case& c : cases) {
        post(c.ev);
        EXPECT_EQ(IFKEY(), c.ifkey) << c.name;
        post(chr('z'));
        EXPECT_EQ(inkey(0), c.next) << c.name;
        FLUSH();
    }
}

TEST_F(Inkey, MousePositions) {
    int16_t a = 0, b = 0;
    MZPOS(int16_t{102}, a = 16, b = 8);
    MZPOS(int16_t{101}, a = 480, b = 640);
    post(click(1, -20, 100));  // left of the window
    post(chr('x'));
    inkey(0x84);
    MZPOS(int16_t{0}, a, b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 0);
    MZPOS(int16_t{1}, a = 2, b = 3);
    MZPOS(int16_t{2}, a, b);
    EXPECT_EQ(a, 2 * 16 + 8);
    EXPECT_EQ(b, 3 * 8 + 4);
    MZPOS(int16_t{4}, a, b);
    EXPECT_EQ(a, 40 * 16384 / 480);
    EXPECT_EQ(b, 28 * 16384 / 640);
    inkey(0);  // the 'x'
}

TEST_F(Inkey, CtrlF12EndsTheRunThroughTheRegularEnd) {
    static screen::RunEnd seen = screen::RunEnd::kScriptExhausted;
    static bool called = false;
    screen::set_run_end_hook([](screen::RunEnd r) {
        called = true;
        seen = r;
    });
    post(key(plat::Key::kF12, plat::kModCtrl));
    try {
        inkey(0);
        FAIL() << "INKEY returned";
    } catch (const plat::ProgramExit& e) {
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(seen, screen::RunEnd::kCtrlF12);
    // The loop is usable again afterwards.
    post(chr('k'));
    EXPECT_EQ(inkey(0), 'k');
}

TEST_F(Inkey, AnEndRoutineThatWaitsDoesNotStartOver) {
    static int calls = 0;
    calls = 0;
    screen::set_run_end_hook([](screen::RunEnd) {
        ++calls;
        // The end routine asks for a key, and gets Ctrl+F12 again.
        plat::display_post_event(key(plat::Key::kF12, plat::kModCtrl));
        inkey(0);
    });
    post(key(plat::Key::kF12, plat::kModCtrl));
    EXPECT_THROW(inkey(0), plat::ProgramExit);
    EXPECT_EQ(calls, 1);
}

TEST_F(Inkey, CloseRequestIsRefusedWithItsMessage) {
    InputEvent close;
    close.kind = InputEvent::Kind::kClose;
    post(close);
    post(chr('y'));
    EXPECT_EQ(inkey(0), 'y');
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Abmelden/Herunterfahren");
    EXPECT_EQ(boxes[0].text, "Bitte beenden Sie zuerst VELKOR.");
}

// The start-up puts the loop's procedure in place of the main window's own
// (BIEG_CALLBACK 1) and the end gives the window its own back (2): while it
// has its own, the window's input becomes no event code and a close request
// is not refused; timers still run.
TEST_F(Inkey, WindowProcedureSwitchDecidesWhoHearsTheWindow) {
    const int16_t own = 2, loop = 1;
    EXPECT_EQ(BIEG_CALLBACK(own), -2);  // no main window yet: no switch made
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    EXPECT_EQ(BIEG_CALLBACK(own), 0);
    InputEvent close;
    close.kind = InputEvent::Kind::kClose;
    post(chr('x'));
    post(user(1));
    post(close);
    int16_t code = 555;
    ASSERT_EQ(INP_TIMER(int16_t{1}, int32_t{20}, int16_t{0}, code), 0);
    EXPECT_EQ(inkey(0), 555);  // the timer's code: the window's input went unheard
    EXPECT_TRUE(plat::recorded_boxes().empty());
    EXPECT_EQ(BIEG_CALLBACK(loop), 0);
    post(chr('y'));
    EXPECT_EQ(inkey(0), 'y');
    EXPECT_EQ(BIEG_CALLBACK(loop), 0);  // again: stays in place
    post(user(1));
    EXPECT_EQ(inkey(0), 920);
    c_GFXKIT_END();
    EXPECT_EQ(BIEG_CALLBACK(own), -2);
}

// A script file in a folder of its own; VELK_TEST is lifted while it runs,
// so that the exhausted script ends the run.
class KeyScript : public Inkey {
  protected:
    void SetUp() override {
        Inkey::SetUp();
        dir_ = tmp_.path();
        const char* t = std::getenv("VELK_TEST");
        if (t != nullptr) test_env_ = t;
        unsetenv("VELK_TEST");
    }
    void TearDown() override {
        if (!test_env_.empty()) setenv("VELK_TEST", test_env_.c_str(), 1);
        Inkey::TearDown();
    }
    void script(const std::string& text) {
        const std::string path = dir_ + "/keys.txt";
        std::ofstream(path, std::ios::binary) << text;
        setenv("VELK_INPUT", path.c_str(), 1);
    }
    int32_t run_out() {
        try {
            inkey(0x84);
        } catch (const plat::ProgramExit& e) {
            return e.code;
        }
        return -999;
    }
    plat_test::TempDir tmp_;  // removed with everything in it
    std::string dir_, test_env_;
};

TEST_F(KeyScript, FeedsInkeyThenEndsTheRun) {
    int16_t a = 16, b = 8;
    MZPOS(int16_t{102}, a, b);
    script("# demo\n<F1>\n<Ctrl+Left>\nab\n<Click 5 10>\n<User 2>\n");
    EXPECT_EQ(inkey(0x84), 272);
    EXPECT_EQ(inkey(0x84), 263);
    EXPECT_EQ(inkey(0x84), 'a');
    EXPECT_EQ(inkey(0x84), 'b');
    EXPECT_EQ(inkey(0x84), 901);
    MZPOS(int16_t{0}, a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(inkey(0x84), 930);
    EXPECT_EQ(run_out(), 1);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "Tastatur-Skript");
}

// A scripted key is pending input for IFKEY as a posted one is (the stop
// key of an unattended run), is left for INKEY, and an exhausted script is
// no key rather than the end of the run.
TEST_F(KeyScript, IfkeySeesScriptedKeys) {
    script("<User 2>\nA\n<Insert>\n<Click 2 3>\n");
    EXPECT_EQ(IFTAST(int16_t{0}), 1);
    EXPECT_EQ(IFKEY(), 1);
    EXPECT_EQ(IFKEY(), 1);
    EXPECT_EQ(inkey(0x84), 930);
    EXPECT_EQ(inkey(0x84), 'A');
    EXPECT_EQ(IFKEY(), 0);    // Insert is taken away
    EXPECT_EQ(IFKEY(), 901);  // the click
    EXPECT_EQ(IFKEY(), 0);
    EXPECT_EQ(IFKEY(), 0);
    EXPECT_TRUE(plat::recorded_boxes().empty());
    EXPECT_EQ(run_out(), 1);
}

// Memory refused while the script is read is no end of it: its keys come
// whole and in order from this wait or the next ones, and its box answers
// are queued once, not lost and not twice.
TEST_F(KeyScript, RefusedMemoryIsNoEndOfTheScript) {
    const std::vector<int16_t> typed = {'a', 'b', 'c'};
    plat_test::allocation_walk(
        [&] {
            screen::inkey_reset();
            plat::keyscript_reset();
            plat::msgbox_reset();
            script("<Box No>\nabc\n");
        },
        [&] { return int64_t{INKEY(int16_t{0x84})}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
            std::vector<int16_t> got;
            if (result > 0) got.push_back(static_cast<int16_t>(result));
            try {
                while (got.size() < typed.size()) got.push_back(inkey(0x84));
            } catch (const plat::ProgramExit&) {
                ADD_FAILURE() << "the script ended after " << got.size() << " keys";
            }
            EXPECT_EQ(got, typed);
            EXPECT_EQ(plat::message_box("", "", plat::Buttons::kYesNo, plat::Icon::kQuestion), plat::Answer::kNo);
            EXPECT_EQ(plat::message_box("", "", plat::Buttons::kYesNo, plat::Icon::kQuestion), plat::Answer::kYes);
            EXPECT_EQ(run_out(), 1);
        });
}

TEST_F(KeyScript, BadOrMissingScriptEndsTheRunWithItsReason) {
    script("<F1>\n<Nonsense>\n");
    EXPECT_EQ(run_out(), 1);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_NE(plat::recorded_boxes()[0].text.find("Zeile 2"), std::string::npos);

    plat::keyscript_reset();
    plat::msgbox_reset();
    setenv("VELK_INPUT", (dir_ + "/missing.txt").c_str(), 1);
    EXPECT_EQ(run_out(), 1);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_NE(plat::recorded_boxes()[0].text.find("nicht gelesen"), std::string::npos);
}

}  // namespace
