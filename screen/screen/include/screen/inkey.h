// The system's one message loop. INKEY is the only routine that waits: it
// takes the next event of the main window (keys, mouse buttons, timers,
// posted window messages), lets the registered input objects watch and
// filter it, and returns it as an event code (code page 850 characters,
// the accelerator table's codes, Alt alone, mouse buttons, the window
// messages WM_USER+1..3, all named in screen/keycodes.h; negative
// key-field codes, timer and object codes).
#pragma once

#include <cstdint>

#include "screen/keycodes.h"
#include "velk/abi.h"

namespace screen {

// Mode bits of INKEY.
constexpr int16_t kInkCursor = 0x0002;
constexpr int16_t kInkArrow = 0x0004;
constexpr int16_t kInkBarCursor = 0x0008;
constexpr int16_t kInkCrossHair = 0x0010;
constexpr int16_t kInkKeyFields = 0x0020;
constexpr int16_t kInkMouseCodes = 0x0080;
constexpr int16_t kInkAltAlone = 0x0100;
constexpr int16_t kInkKeepPointer = 0x0400;
constexpr int16_t kInkFlush = 0x2000;

// Messages INKEY sends to its input objects (a and b point to int16_t).
constexpr int16_t kInpMsgStart = 10;  // b = the mode word
constexpr int16_t kInpMsgIdle = 11;
constexpr int16_t kInpMsgAfter = 12;    // b = the event code (reverse order)
constexpr int16_t kInpMsgProduce = 13;  // b = the event code; reply > 0 ends the wait
constexpr int16_t kInpMsgFilter = 15;   // b = the event code, may be changed
constexpr int16_t kInpMsgFinal = 16;    // b = the event code, may be changed
constexpr int16_t kInpMsgEnd = 19;

constexpr int kInpMaxObjects = 20;
constexpr int kInpTimers = 10;

// Posts the window message WM_USER+n (n = 1..3) to the main window. Safe
// from any thread (the folder monitor posts 2 and 3).
__attribute__((visibility("default"))) void post_window_message(int32_t n);

// The event code of the button press IFKEY last took from the queue (901
// left, 902 right, 903 middle; 0 before any): its answer 901 does not tell
// the buttons apart, and a stop test keeps only a left click pending.
__attribute__((visibility("default"))) int16_t polled_button_code();

// Why a run is ended from inside the loop.
enum class RunEnd : int16_t {
    kCtrlF12 = kKeyCtrlF12,  // the user's forced end
    kScriptExhausted = 1,    // the key script has no more input (not in tests)
};
// Called, when set, before the loop ends the run; the loop then flushes
// every open unit, closes protocol unit 99 and jumps out (_JUMPOUT -1 for
// Ctrl+F12; for an exhausted script the launcher is asked to stop and the
// jump carries 1). No library sets it: the program frame's regular end
// cannot run while the dialogs the jump unwinds still use what it frees.
using RunEndHook = void (*)(RunEnd reason);
__attribute__((visibility("default"))) void set_run_end_hook(RunEndHook hook);

// For tests: forgets events, timers, input objects, geometry and state.
__attribute__((visibility("default"))) void inkey_reset();

// For tests: how many waits a headless test run has answered in the user's
// place so far (Esc or Enter once its key script was used up). A test's
// watcher reads it to know its script has run dry.
__attribute__((visibility("default"))) int32_t inkey_idle_answers();

}  // namespace screen

VELK_EXPORT int16_t INKEY(const int16_t& mode);
// 1 a key is pending (left in the queue), 901 a mouse button was pressed
// (taken from the queue), 0 nothing.
VELK_EXPORT int16_t IFKEY();
VELK_EXPORT int16_t IFTAST(const int16_t& alt_mode);
// Throws pending keyboard input away.
VELK_EXPORT void FLUSH();
// The mouse in character cells or pixels (a: row or y, b: column or x).
VELK_EXPORT void MZPOS(const int16_t& mode, int16_t& a, int16_t& b);
// The input-object list (for modes 11 and 110 `handle` is a number).
VELK_EXPORT int16_t INP_OBJ(const int16_t& mode, const int16_t& handle);
VELK_EXPORT void INP_DUMP(const int16_t& x);
// One-shot timers: time in hundredths of a second (mode 1) or a time of
// day in hundredths (mode 2, as POZ_TICK gives it).
VELK_EXPORT int16_t INP_TIMER(const int16_t& mode, const int32_t& time, const int16_t& object, int16_t& code);
