// The message loop. Events come from the display's queue, from window
// messages posted by other threads (their own locked queue, drained into
// the loop's pending list) and, headless, from the key script. The loop's
// "window procedure" (window_event) turns one event into the current event
// code, as the window procedure of the main window did; timers are due
// times checked while the loop waits. All other state belongs to the
// program's one thread.
#include "screen/inkey.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gfxkit/draw.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "screen/dropposts.h"
#include "screen/keys.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "support.h"
#include "velk/exec.h"
#include "velk/modswitch.h"

namespace screen {
namespace {

// The pointer's shape is a hint to the user: memory refused for the display
// state leaves the shape as it was, and the wait goes on.
void show_pointer(plat::Pointer shape) {
    try {
        plat::display_set_pointer(shape);
    } catch (const std::bad_alloc&) {
        return;  // the shape only
    }
}

using detail::protocol_line;
using detail::text;

using Clock = std::chrono::steady_clock;
using plat::InputEvent;

enum TextId : int {
    kTxtEndSession = 351,
    kTxtRecursive = 1400,
    kTxtObjectTable,
    kTxtTimerExpired,
    kTxtTicks,
    kTxtTimer,
    kTxtScriptCaption = 1409,
    kTxtScriptEnd,
    kTxtScriptUnreadable,
    kTxtScriptBadLine,
};

enum TimerState : int16_t { kTimerFree = 0, kTimerRunning = 1, kTimerExpired = 2 };

struct Timer {
    int16_t state = kTimerFree;
    int16_t code = 0;
    int16_t object = 0;
    Clock::time_point due{};
};

// Cursor shapes of BCURMD.
constexpr int16_t kCursorNone = 0, kCursorOff = 10, kCursorBar = 11, kCursorBlock = 12;
// Modes of MZPOS that reset the pointer and set the screen and cell sizes,
// and the mode of INP_OBJ that cuts the list of input objects.
constexpr int16_t kPosReset = 100, kPosScreenSize = 101, kPosCellSize = 102, kObjCutList = 110;
// How long one wait step sleeps before it looks at timers and posts again.
constexpr int32_t kWaitSliceMs = 5;
// Wait steps in a row (about two seconds) in which memory to read the key
// script is refused before the script counts as unreadable.
constexpr int kMaxScriptRefusals = 400;
// Bound on filter reruns, so two objects that keep asking cannot hang the loop.
constexpr int kMaxFilterRounds = 1000;

struct InputState {
    int16_t current_code = 0;
    int16_t alt_state = 0;
    int16_t alt_mode = 0;
    int16_t waiting = 0;
    bool pointer_hidden = false;                    // cross-hair mode over the client area
    bool active = true;                             // the main window has the focus
    bool outside = false;                           // the pointer left the window since its last event there
    plat::Pointer pointer = plat::Pointer::kArrow;  // the pointer of the wait
    bool ending = false;                            // the run-end hook is running
    // The message loop's own procedure takes the main window's events (the
    // start-up puts it in place; BIEG_CALLBACK 2 gives the window its own
    // back). In place from the start, so a run without the launcher's
    // start-up, as every test, hears its window.
    bool own_procedure = true;
    int depth = 0;
    std::array<Timer, kInpTimers> timers{};
    std::array<int16_t, kInpMaxObjects> objects{};
    int16_t object_count = 0;
    // Mouse geometry (set by the character screen through MZPOS 101/102).
    int32_t cell_w = 8, cell_h = 16, screen_w = 1024, screen_h = 768;
    int32_t last_x = 0, last_y = 0;    // the last position MZPOS stored
    int32_t mouse_x = 0, mouse_y = 0;  // where the pointer is
    int16_t polled_button = 0;         // the code of the press IFKEY took last
    // Events taken from their queues, in order. Room for the next one is
    // made before it is taken (see room_for_one).
    std::vector<InputEvent> pending;
    int script_refusals = 0;  // waits in a row whose script item memory was refused to
    RunEndHook run_end = nullptr;
};

InputState g;

// Window messages from other threads.
struct PostQueue {
    std::mutex lock;
    std::deque<int32_t> messages;
};
PostQueue& posts() {
    static PostQueue q;
    return q;
}

std::string numbers(std::string label, std::initializer_list<long> values, int width = 8) {
    for (long v : values) {
        char num[24];
        std::snprintf(num, sizeof num, "%*ld", width, v);
        label += num;
    }
    return label;
}

// A note to the protocol from inside the wait: one that memory is refused
// to is left out, as the wait goes on without it.
void note(int number, std::initializer_list<long> values, int width = 8) {
    try {
        protocol_line(numbers(text(number), values, width));
    } catch (const std::bad_alloc&) {}
}

bool is_test_run() {
    const char* t = std::getenv("VELK_TEST");
    return t != nullptr && *t != '\0';
}

// ---- input objects ----

// The listed objects as they were when a message went out: objects may
// leave the list while they are called. Held in place, as the messages go
// out after a key was taken, when a refused allocation would lose it.
struct ObjectSnapshot {
    std::array<int16_t, kInpMaxObjects> handles{};
    int16_t count = 0;
    const int16_t* begin() const { return handles.data(); }
    const int16_t* end() const { return handles.data() + count; }
};
ObjectSnapshot object_snapshot() {
    ObjectSnapshot s;
    s.count = std::clamp<int16_t>(g.object_count, 0, kInpMaxObjects);
    std::copy_n(g.objects.begin(), s.count, s.handles.begin());
    return s;
}

int16_t call_object(int16_t message, int16_t handle, int16_t a, int16_t& b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, &a, &b));
}

void broadcast(int16_t message, int16_t b, bool reverse = false) {
    ObjectSnapshot list = object_snapshot();
    if (reverse) std::reverse(list.handles.begin(), list.handles.begin() + list.count);
    for (int16_t h : list) {
        int16_t bb = b;
        call_object(message, h, 0, bb);
    }
}

// The key filters (messages 15 and 16): objects in order may change or
// swallow the code; reply 2 runs the filter again from the first object.
void filter(int16_t message, int16_t& code) {
    for (int round = 0; round < kMaxFilterRounds && code != 0; ++round) {
        bool again = false;
        for (int16_t h : object_snapshot()) {
            const int16_t reply = call_object(message, h, 0, code);
            const bool ends = message == kInpMsgFilter ? reply > 0 : reply != 0;
            if (!ends) continue;
            if (reply == 9) code = 0;
            again = reply == 2;
            break;
        }
        if (!again) return;
    }
}

// ---- the end of a run from inside the loop ----

[[noreturn]] void end_run(RunEnd reason) {
    // The hook runs once: an end routine that waits for a key itself ends
    // up here again and must not start over.
    if (g.run_end != nullptr && !g.ending) {
        struct Ending {
            Ending() { g.ending = true; }
            ~Ending() { g.ending = false; }
            Ending(const Ending&) = delete;
            Ending& operator=(const Ending&) = delete;
        } ending;
        g.run_end(reason);
    }
    rt::flush_all();
    rt::close(rt::kProtocolUnit);
    if (reason == RunEnd::kCtrlF12) _JUMPOUT(-1);
    // Ask the launcher to stop rather than run the next program.
    const int16_t unused = 0, stop = velk::exec::kActStop, param = 0;
    EXECPG(unused, stop, " ", 1, param);
    _JUMPOUT(1);
}

[[noreturn]] void end_of_script(int number, int32_t bad_line) {
    // Without memory for its texts the box is not shown; the run ends all the same.
    try {
        std::string msg = text(number);
        if (number == kTxtScriptBadLine) msg += " " + std::to_string(bad_line);
        plat::message_box(text(kTxtScriptCaption), msg, plat::Buttons::kOk, plat::Icon::kError);
    } catch (const std::bad_alloc&) {}
    end_run(RunEnd::kScriptExhausted);
}

// ---- the window procedure ----

void track_mouse(const InputEvent& ev) {
    g.mouse_x = ev.x;
    g.mouse_y = ev.y;
    g.outside = ev.kind == InputEvent::Kind::kLeave;
}

// The pointer left the window or the window is no longer active: the
// cross-hair comes off the picture and the pointer shows again.
void cross_gives_way() {
    if (g.waiting != 2 || !g.pointer_hidden) return;
    GFXKIT_ZEIG(int32_t{-1}, int32_t{0});
    g.pointer_hidden = false;
    show_pointer(g.pointer);
}

// The end of the session is refused either way; without memory for its
// texts the box is not shown.
void refuse_end_session() {
    try {
        const std::string t = text(kTxtEndSession);
        const size_t nl = t.find('\0');
        const std::string caption = t.substr(0, nl);
        const std::string message = nl == std::string::npos ? std::string() : t.substr(nl + 1);
        plat::message_box(caption, message, plat::Buttons::kOk, plat::Icon::kInformation);
    } catch (const std::bad_alloc&) {}
}

// One event of the main window: sets the current event code (0 for none).
void window_event(const InputEvent& ev) {
    g.current_code = 0;
    switch (ev.kind) {
        case InputEvent::Kind::kKey:
            if (ev.key == plat::Key::kAlt) {
                // Alt pressed and released alone.
                if (g.alt_mode == 16) {
                    g.alt_state = 2;
                    g.current_code = kCodeAltAlone;
                } else {
                    g.alt_state = 0;
                }
                return;
            }
            g.alt_state = 0;
            g.current_code = accelerator_code(ev);
            if (g.current_code == 0) g.current_code = character_code(ev);
            return;
        case InputEvent::Kind::kButtonDown:
            track_mouse(ev);
            g.alt_state = 0;
            g.current_code = ev.button == 1   ? kCodeLeftButton
                             : ev.button == 3 ? kCodeRightButton
                             : ev.button == 2 ? kCodeMiddleButton
                                              : 0;
            return;
        case InputEvent::Kind::kButtonUp: track_mouse(ev); return;
        case InputEvent::Kind::kMouseMove:
            track_mouse(ev);
            if (g.waiting != 2) return;
            if (!g.active) {
                cross_gives_way();
                return;
            }
            // Back over the window after the pointer was shown: the
            // cross-hair takes its place again. While it is shown the loop
            // takes it off after the event and draws it at the new place.
            if (!g.pointer_hidden) {
                g.pointer_hidden = true;
                show_pointer(plat::Pointer::kHidden);
                GFXKIT_ZEIG(g.mouse_x, g.mouse_y);
            }
            return;
        case InputEvent::Kind::kLeave:
            track_mouse(ev);
            cross_gives_way();
            return;
        case InputEvent::Kind::kFocusOut:
            g.active = false;
            cross_gives_way();
            return;
        case InputEvent::Kind::kFocusIn: g.active = true; return;
        case InputEvent::Kind::kUser:
            g.current_code = ev.user == 1 ? kCodeUser1 : ev.user == 2 ? kCodeUser2 : ev.user == 3 ? kCodeUser3 : 0;
            return;
        case InputEvent::Kind::kClose:
            // The end-of-session request: refused while the system runs.
            refuse_end_session();
            return;
    }
}

// The window's own procedure, while the loop's is not in place: it turns
// no event into a code and refuses nothing, as the default processing of
// the window's class did.
void default_procedure(const InputEvent&) { g.current_code = 0; }

void switch_procedure(int mode, uint32_t /*window*/) {
    if (mode == 1) g.own_procedure = true;
    if (mode == 2) g.own_procedure = false;
}

// The module switch waits for a key after a bad start block.
void wait_for_key() { INKEY(int16_t{0}); }

void register_hooks() {
    velk::exec::set_window_proc_switch(switch_procedure);
    velk::modswitch::set_wait_key_hook(wait_for_key);
}

[[gnu::constructor]] void on_load() { register_hooks(); }
[[gnu::destructor]] void on_unload() {
    velk::exec::set_window_proc_switch(nullptr);
    velk::modswitch::set_wait_key_hook(nullptr);
}

// ---- the queue ----

// Makes room in the pending list for one more event before one is taken
// from its queue: when memory is refused the event stays where it is, to
// be taken later, instead of being lost between the two.
bool room_for_one() {
    if (g.pending.size() < g.pending.capacity()) return true;
    try {
        g.pending.reserve(std::max<size_t>(16, g.pending.size() * 2));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The next event of the display. Memory the display is refused while it
// takes one is no event: the wait goes on (`refused` says so), as a
// refusal of the wait's own, instead of ending INKEY with a code no key
// gave.
bool display_event(InputEvent& ev, int32_t wait_ms, bool* refused = nullptr) {
    try {
        return plat::display_next_event(ev, wait_ms);
    } catch (const std::bad_alloc&) {
        if (refused != nullptr) *refused = true;
        return false;
    }
}

InputEvent user_event(int32_t n) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::kUser;
    ev.user = n;
    return ev;
}

// Posted messages come before the window's own events; a message left
// behind for want of room keeps those behind it.
void gather() {
    {
        PostQueue& q = posts();
        std::lock_guard<std::mutex> lock(q.lock);
        while (!q.messages.empty()) {
            if (!room_for_one()) return;
            g.pending.push_back(user_event(q.messages.front()));
            q.messages.pop_front();
        }
    }
    InputEvent ev;
    while (room_for_one() && display_event(ev, 0)) g.pending.push_back(ev);
}

// A posted message the list had no room for: the next event, taken
// without the list.
bool take_post(InputEvent& ev) {
    PostQueue& q = posts();
    std::lock_guard<std::mutex> lock(q.lock);
    if (q.messages.empty()) return false;
    ev = user_event(q.messages.front());
    q.messages.pop_front();
    return true;
}

bool script_feeds() { return !(plat::display_is_open() && plat::display_backend() == plat::DisplayBackend::kX11); }

// The next item of the key script into the pending list; false when there
// is none, or memory to read it was refused (`refused`: the item stays in
// the script, or the script unread, to be taken at the next try).
bool take_script_item(int32_t& status, int32_t& bad_line, bool* refused = nullptr) {
    if (!room_for_one()) {
        if (refused != nullptr) *refused = true;
        return false;
    }
    plat::ScriptItem item;
    try {
        status = plat::keyscript_load(bad_line);
    } catch (const std::bad_alloc&) {
        if (refused != nullptr) *refused = true;
        return false;
    }
    if (!plat::keyscript_active()) return false;
    if (status < 0 || !plat::keyscript_next(item)) return false;
    if (item.in_cells) {
        item.event.x = item.event.x * g.cell_w + g.cell_w / 2;
        item.event.y = item.event.y * g.cell_h + g.cell_h / 2;
    }
    g.pending.push_back(item.event);
    return true;
}

// As above for the loop that waits: an exhausted (or unusable) script ends
// a run that is no test. A script that memory was refused to is no
// exhausted one (`refused`): it is read again at the next wait, until the
// refusals last so long that it counts as unreadable.
bool feed_script(bool& refused) {
    int32_t status = 0, bad_line = 0;
    refused = false;
    if (take_script_item(status, bad_line, &refused)) {
        g.script_refusals = 0;
        return true;
    }
    if (refused && ++g.script_refusals < kMaxScriptRefusals) return false;
    if (refused) {
        g.script_refusals = 0;
        refused = false;
        if (!is_test_run()) end_of_script(kTxtScriptUnreadable, 0);
        return false;
    }
    g.script_refusals = 0;
    if (!plat::keyscript_active() || is_test_run()) return false;
    if (status == plat::kScriptUnreadable) end_of_script(kTxtScriptUnreadable, 0);
    if (status == plat::kScriptBadLine) end_of_script(kTxtScriptBadLine, bad_line);
    end_of_script(kTxtScriptEnd, 0);
}

// Timers whose time has come become expired, as their one-shot callback did.
bool expire_timers() {
    bool any = false;
    const auto now = Clock::now();
    for (size_t i = 0; i < g.timers.size(); ++i) {
        Timer& t = g.timers[i];
        if (t.state != kTimerRunning || now < t.due) continue;
        t.state = kTimerExpired;
        any = true;
        int32_t tick = 0;
        POZ_TICK(tick);
        note(kTxtTimerExpired, {static_cast<long>(i + 1), tick});
    }
    return any;
}

bool timer_running() {
    return std::any_of(g.timers.begin(), g.timers.end(), [](const Timer& t) { return t.state == kTimerRunning; });
}

// A test run on the headless display has no user: once its key script (if
// any) is used up and nothing has come for a while, nothing ever will, and
// a dialog waiting there would hold the run until it is killed. Esc is given
// in place of the user, then Enter, each said on standard error; a dialog
// that still waits after that is a fault, and the run stops with a message
// instead of timing out.
constexpr auto kTestIdleGrace = std::chrono::seconds(10);
constexpr int kTestIdleAnswers = 6;
int32_t g_idle_answers_given = 0;

InputEvent idle_test_answer(int& answers) {
    if (answers >= kTestIdleAnswers) {
        std::fputs("headless test run: a dialog keeps waiting for input that no key script gives\n", stderr);
        std::abort();
    }
    InputEvent ev;
    ev.kind = InputEvent::Kind::kKey;
    const bool esc = answers % 2 == 0;
    ev.key = esc ? plat::Key::kEscape : plat::Key::kEnter;
    ev.ch = esc ? 27 : 13;
    ++answers;
    ++g_idle_answers_given;
    std::fprintf(stderr, "headless test run: nothing to answer a wait for input, %s given\n", esc ? "Esc" : "Enter");
    return ev;
}

// The window's own procedure or, while it is switched away, the default one.
void dispatch(const InputEvent& ev) {
    if (g.own_procedure)
        window_event(ev);
    else
        default_procedure(ev);
}

// Waits for one event and dispatches it, or for a timer to expire.
void wait_one() {
    static int idle_answers = 0;
    auto idle_since = Clock::now();
    for (;;) {
        gather();
        if (!g.pending.empty()) {
            const InputEvent ev = g.pending.front();
            g.pending.erase(g.pending.begin());
            dispatch(ev);
            idle_answers = 0;
            return;
        }
        if (InputEvent post; take_post(post)) {
            dispatch(post);
            idle_answers = 0;
            return;
        }
        if (expire_timers()) return;
        bool script_refused = false;
        if (script_feeds() && feed_script(script_refused)) continue;
        InputEvent ev;
        bool display_refused = false;
        if (display_event(ev, kWaitSliceMs, &display_refused)) {
            // With no room in the list (refused memory) the event is the
            // next one anyway: the list is empty here.
            if (!room_for_one()) {
                dispatch(ev);
                idle_answers = 0;
                return;
            }
            g.pending.push_back(ev);
            continue;
        }
        // The slice the refused display did not wait.
        if (display_refused) std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
        // A script that could not be read yet may still have keys: no
        // answer is given in the user's place meanwhile.
        if (!script_feeds() || !is_test_run() || timer_running() || script_refused) {
            idle_since = Clock::now();
            continue;
        }
        if (Clock::now() - idle_since >= kTestIdleGrace) {
            dispatch(idle_test_answer(idle_answers));
            return;
        }
    }
}

// For the routines that only look for pending input: the key script counts
// as input once every posted event is taken, as in the loop, but running
// out of it is no more than "nothing pending". Items are taken up to the
// first one these routines react to, so they stay in order for INKEY.
void gather_with_script() {
    gather();
    if (!script_feeds()) return;
    const auto noticed = [](const InputEvent& e) {
        return e.kind == InputEvent::Kind::kKey || e.kind == InputEvent::Kind::kButtonDown ||
               e.kind == InputEvent::Kind::kClose;
    };
    if (std::any_of(g.pending.begin(), g.pending.end(), noticed)) return;
    int32_t status = 0, bad_line = 0;
    while (take_script_item(status, bad_line))
        if (noticed(g.pending.back())) return;
}

void set_cursor(int16_t shape) { BCURMD(shape); }

// Moves the pointer, the real one too where there is one: the moves not yet
// taken came before and would put it back.
void move_pointer(int32_t x, int32_t y) {
    g.mouse_x = x;
    g.mouse_y = y;
    g.outside = false;
    if (plat::display_warp_pointer(x, y))
        std::erase_if(g.pending, [](const InputEvent& e) { return e.kind == InputEvent::Kind::kMouseMove; });
}

// Whether the pointer is outside the window as its events say, those not
// yet taken included.
bool pointer_outside() {
    gather();
    for (auto it = g.pending.rbegin(); it != g.pending.rend(); ++it) {
        if (it->kind == InputEvent::Kind::kLeave) return true;
        if (it->kind == InputEvent::Kind::kMouseMove || it->kind == InputEvent::Kind::kButtonDown ||
            it->kind == InputEvent::Kind::kButtonUp)
            return false;
    }
    return g.outside;
}

// Where the pointer is: over the window its events tell it (a click is read
// where it was made); once it left the window no move comes, and a real
// window's system is asked where it is now.
void pointer_now(int32_t& x, int32_t& y) {
    if (pointer_outside() && plat::display_query_pointer(x, y)) return;
    x = g.mouse_x;
    y = g.mouse_y;
}

struct DepthGuard {
    DepthGuard() { ++g.depth; }
    ~DepthGuard() { --g.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// One round of INKEY (steps 2 to 12): the event code, 0 when it was dropped.
int16_t inkey_round(int16_t mode) {
    int16_t code = 0;
    bool cursor_shown = false;
    {
        DepthGuard depth;
        if (g.depth > 1) note(kTxtRecursive, {g.depth}, 4);
        if ((mode & kInkFlush) != 0) FLUSH();
        g.alt_state = 0;
        g.alt_mode = (mode & kInkAltAlone) != 0 ? 16 : 0;
        if ((mode & kInkCursor) != 0) {
            set_cursor((mode & kInkBarCursor) != 0 ? kCursorBar : kCursorBlock);
            cursor_shown = true;
        } else {
            set_cursor(kCursorNone);  // a cursor a caller left drawn goes
        }
        // The pointer says whether the mouse is taken; in cross-hair mode
        // the graphics cursor stands in for it over the window.
        const plat::Pointer pointer = (mode & kInkArrow) != 0 ? plat::Pointer::kArrow : plat::Pointer::kNo;
        show_pointer(pointer);
        g.pointer = pointer;
        g.waiting = (mode & kInkCrossHair) != 0 ? 2 : 1;
        g.pointer_hidden = g.waiting == 2 && g.mouse_x >= 0 && g.mouse_y >= 0;
        if (g.pointer_hidden) show_pointer(plat::Pointer::kHidden);
        // An object may ask for Alt alone (a menu bar does) by setting the
        // bit in the mode word it is handed; the other bits stay the caller's.
        for (int16_t h : object_snapshot()) {
            int16_t asked = mode;
            call_object(kInpMsgStart, h, 0, asked);
            if ((asked & kInkAltAlone) != 0) g.alt_mode = 16;
        }
        do {
            code = 0;
            g.current_code = 0;
            broadcast(kInpMsgIdle, 0);
            if (g.pointer_hidden) GFXKIT_ZEIG(g.mouse_x, g.mouse_y);
            int16_t timer_code = 0;
            const int16_t no_object = 0, take = 13;
            const int32_t no_time = 0;
            if (INP_TIMER(take, no_time, no_object, timer_code) == 1) {
                code = timer_code;
            } else {
                bool produced = false;
                for (int16_t h : object_snapshot()) {
                    int16_t b = code;
                    if (call_object(kInpMsgProduce, h, 0, b) > 0) {
                        code = b;
                        produced = true;
                        break;
                    }
                }
                if (!produced) {
                    wait_one();
                    code = g.current_code;
                }
            }
            if (code == kKeyCtrlF12) {
                g.waiting = 0;
                g.pointer_hidden = false;
                end_run(RunEnd::kCtrlF12);
            }
            if (g.pointer_hidden) GFXKIT_ZEIG(int32_t{-1}, int32_t{0});
            broadcast(kInpMsgAfter, code, true);
            filter(kInpMsgFilter, code);
        } while (code == 0);
        broadcast(kInpMsgEnd, 0);
        if (g.pointer_hidden) show_pointer(pointer);
        g.pointer_hidden = false;
        if (cursor_shown) set_cursor(kCursorOff);
        if (code >= 901 && code <= 999 && code != kCodeRightButton && code != kCodeUser1 &&
            (mode & kInkMouseCodes) == 0)
            code = (mode & kInkArrow) != 0 ? 0 : kKeyEnter;
    }
    filter(kInpMsgFinal, code);
    return code;
}

}  // namespace

void post_window_message(int32_t n) {
    PostQueue& q = posts();
    std::lock_guard<std::mutex> lock(q.lock);
    q.messages.push_back(n);
}

void drop_window_messages(int32_t n) {
    {
        PostQueue& q = posts();
        std::lock_guard<std::mutex> lock(q.lock);
        std::erase(q.messages, n);
    }
    std::erase_if(g.pending, [n](const InputEvent& e) { return e.kind == InputEvent::Kind::kUser && e.user == n; });
}

void set_run_end_hook(RunEndHook hook) { g.run_end = hook; }

int16_t polled_button_code() { return g.polled_button; }

void inkey_reset() {
    const RunEndHook hook = g.run_end;
    g = InputState{};
    g.run_end = hook;
    register_hooks();
    PostQueue& q = posts();
    std::lock_guard<std::mutex> lock(q.lock);
    q.messages.clear();
}

int32_t inkey_idle_answers() { return g_idle_answers_given; }

}  // namespace screen

using namespace screen;

int16_t INKEY(const int16_t& mode) {
    if (mode < 0) return 0;
    int16_t code = 0;
    do {
        code = inkey_round(mode);
    } while (code == 0);
    g.alt_mode = 0;
    g.waiting = 0;
    g.current_code = 0;
    // The program works until it asks for input again.
    if ((mode & kInkKeepPointer) == 0) show_pointer(plat::Pointer::kWait);
    return code;
}

namespace {
// A system key press: Alt alone, Alt with a key, F10; with Ctrl held they
// are plain keys.
bool system_key(const InputEvent& e) {
    const bool ctrl = (e.modifiers & plat::kModCtrl) != 0;
    return e.key == plat::Key::kAlt || (!ctrl && ((e.modifiers & plat::kModAlt) != 0 || e.key == plat::Key::kF10));
}
}  // namespace

int16_t IFKEY() {
    gather_with_script();
    auto key = std::find_if(g.pending.begin(), g.pending.end(),
                            [](const InputEvent& e) { return e.kind == InputEvent::Kind::kKey; });
    if (key != g.pending.end()) {
        // Modifier and lock keys, Insert and the system keys are taken away
        // and do not count.
        if (key->key == plat::Key::kInsert || system_key(*key)) {
            g.pending.erase(key);
            return 0;
        }
        return 1;
    }
    auto button = std::find_if(g.pending.begin(), g.pending.end(), [](const InputEvent& e) {
        return e.kind == InputEvent::Kind::kButtonDown && (e.button == 1 || e.button == 3);
    });
    if (button != g.pending.end()) {
        const InputEvent ev = *button;
        g.pending.erase(button);
        window_event(ev);
        const int16_t code = g.current_code;
        g.current_code = 0;
        g.polled_button = code;
        return code >= 901 && code <= 903 ? 901 : 0;
    }
    auto close = std::find_if(g.pending.begin(), g.pending.end(),
                              [](const InputEvent& e) { return e.kind == InputEvent::Kind::kClose; });
    if (close != g.pending.end()) {
        const InputEvent ev = *close;
        g.pending.erase(close);
        window_event(ev);
        g.current_code = 0;
    }
    return 0;
}

int16_t IFTAST(const int16_t& alt_mode) {
    g.alt_mode = alt_mode;
    gather_with_script();
    auto key = std::find_if(g.pending.begin(), g.pending.end(),
                            [](const InputEvent& e) { return e.kind == InputEvent::Kind::kKey; });
    if (key == g.pending.end()) return 0;
    if (!system_key(*key)) return 1;
    // With Alt mode 16 the window procedure took the Alt key's press before
    // the key pressed with it (Alt state 1); Alt alone has no key after it.
    const bool alt_down = alt_mode == 16 && key->key != plat::Key::kAlt && (key->modifiers & plat::kModAlt) != 0;
    return g.alt_state == 1 || alt_down ? 16 : 0;
}

void FLUSH() {
    gather();
    std::erase_if(g.pending, [](const InputEvent& e) { return e.kind == InputEvent::Kind::kKey; });
}

void MZPOS(const int16_t& mode, int16_t& a, int16_t& b) {
    const auto clamp = [](int32_t v, int32_t hi) { return std::clamp(v, 0, std::max(hi - 1, 0)); };
    const int32_t cw = std::max(g.cell_w, 1), ch = std::max(g.cell_h, 1);
    const int32_t sw = std::max(g.screen_w, 1), sh = std::max(g.screen_h, 1);
    switch (mode) {
        case 0: {
            int32_t x = 0, y = 0;
            pointer_now(x, y);
            g.last_x = clamp(x, sw);
            g.last_y = clamp(y, sh);
            a = static_cast<int16_t>(g.last_y / ch);
            b = static_cast<int16_t>(g.last_x / cw);
            return;
        }
        case 1:
            g.last_x = b * cw + cw / 2;
            g.last_y = a * ch + ch / 2;
            move_pointer(g.last_x, g.last_y);
            return;
        case 2: {
            int32_t x = 0, y = 0;
            pointer_now(x, y);
            a = static_cast<int16_t>(std::clamp(y, -32768, 32767));
            b = static_cast<int16_t>(std::clamp(x, -32768, 32767));
            return;
        }
        case 3: move_pointer(b, a); return;
        case 4:
            a = static_cast<int16_t>(int64_t{g.last_y} * 16384 / sh);
            b = static_cast<int16_t>(int64_t{g.last_x} * 16384 / sw);
            return;
        case 5:
            g.last_y = static_cast<int32_t>(int64_t{a} * sh / 16384);
            g.last_x = static_cast<int32_t>(int64_t{b} * sw / 16384);
            return;
        case 11: move_pointer(clamp(g.mouse_x + b, sw), clamp(g.mouse_y - a, sh)); return;
        case kPosReset: g.last_x = g.last_y = 0; return;
        case kPosScreenSize:
            g.screen_h = a;
            g.screen_w = b;
            return;
        case kPosCellSize:
            g.cell_h = a;
            g.cell_w = b;
            return;
        default: return;
    }
}

int16_t INP_OBJ(const int16_t& mode, const int16_t& handle) {
    auto begin = g.objects.begin(), end = g.objects.begin() + g.object_count;
    switch (mode) {
        case 1:
        case 2: {
            if (handle < 1) return 0;
            if (std::find(begin, end, handle) != end) return -2;
            if (g.object_count >= kInpMaxObjects) return -3;
            if (mode == 1) {
                std::copy_backward(begin, end, end + 1);
                g.objects[0] = handle;
            } else {
                *end = handle;
            }
            ++g.object_count;
            return 0;
        }
        case 9: {
            auto it = std::find(begin, end, handle);
            if (it == end) return -4;
            std::copy(it + 1, end, it);
            --g.object_count;
            g.objects[g.object_count] = 0;
            return 0;
        }
        case 10: return g.object_count;
        case 11: return handle >= 1 && handle <= g.object_count ? g.objects[handle - 1] : 0;
        case kObjCutList: {
            const int16_t previous = g.object_count;
            if (handle >= 0 && handle <= g.object_count) g.object_count = handle;
            return previous;
        }
        default:
            if (mode <= 0) {
                g.objects.fill(0);
                g.object_count = 0;
                return 0;
            }
            return -1;
    }
}

// A dump that memory is refused to stops where it is: it only tells.
void INP_DUMP(const int16_t&) try {
    protocol_line(text(kTxtObjectTable));
    for (int i = 0; i < g.object_count; ++i) {
        const int16_t h = g.objects[i];
        velk::addr32_t record = 0;
        if (POZ_ZEIG(h, record) != 0 || record == 0) continue;
        const auto* head = velk::from_addr<const PozHeader>(record);
        std::string name;
        if ((head->flags & kPozNamed) != 0) {
            const char* p = velk::from_addr<const char>(record) + sizeof(PozHeader);
            name.assign(p, strnlen(p, 20));
        }
        char line[96];
        std::snprintf(line, sizeof line, "%3d%6d  %08X  %08X  %04X%6d  ", i + 1, h, static_cast<unsigned>(record),
                      static_cast<unsigned>(head->handler), static_cast<unsigned>(head->flags), head->window);
        protocol_line(line + name);
    }
} catch (const std::bad_alloc&) {}

int16_t INP_TIMER(const int16_t& mode, const int32_t& time, const int16_t& object, int16_t& code) {
    switch (mode) {
        case 0: g.timers.fill(Timer{}); return 0;
        case 1:
        case 2: {
            auto free =
                std::find_if(g.timers.begin(), g.timers.end(), [](const Timer& t) { return t.state == kTimerFree; });
            if (free == g.timers.end()) return -2;
            int64_t interval_ms = int64_t{time} * 10;
            // The protocol lines are left out without memory for them: the timer is set all the same.
            const auto quietly = [](auto&& lines) {
                try {
                    lines();
                } catch (const std::bad_alloc&) {}
            };
            if (mode == 2) {
                int32_t now = 0;
                POZ_TICK(now);
                quietly([&] {
                    protocol_line(numbers(text(kTxtTicks), {now}, 12));
                    protocol_line(numbers(text(kTxtTicks), {static_cast<long>(time) - now}, 12));
                });
                // A time of day already past fires at the next wait.
                interval_ms = std::max<int64_t>(int64_t{time - now} * 10, 0);
            }
            interval_ms = std::max<int64_t>(interval_ms, 0);
            *free = Timer{kTimerRunning, code, object, Clock::now() + std::chrono::milliseconds(interval_ms)};
            quietly([&] {
                protocol_line(numbers(text(kTxtTimer), {10, static_cast<long>(interval_ms), code}));
                for (size_t i = 0; i < g.timers.size(); ++i)
                    protocol_line(numbers(
                        {}, {static_cast<long>(i + 1), g.timers[i].state, g.timers[i].code, g.timers[i].object}));
            });
            return 0;
        }
        case 9:
            for (Timer& t : g.timers)
                if (t.code == code && t.object == object) t = Timer{};
            return 0;
        case 13: {
            expire_timers();
            auto due =
                std::find_if(g.timers.begin(), g.timers.end(), [](const Timer& t) { return t.state == kTimerExpired; });
            if (due == g.timers.end()) return 0;
            const Timer t = *due;
            *due = Timer{};
            if (t.object > 0) {
                int16_t a = 0, b = 0;
                POZ_CALL(t.code, t.object, &a, &b);
                return 0;
            }
            code = t.code;
            return 1;
        }
        default: return 0;
    }
}
