// The event codes INKEY returns for keys (the accelerator table's codes and
// the characters of code page 850) and for the other events of the loop.
// Every library names a key by these constants, never by its number.
#pragma once

#include <cstdint>

namespace screen {

// Control characters.
constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyTab = 9;
constexpr int16_t kKeyAltEnter = 10;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEscape = 27;
constexpr int16_t kKeySpace = 32;
constexpr int16_t kKeyCtrlBackspace = 127;

// Cursor and editing keys.
constexpr int16_t kKeyUp = 256;
constexpr int16_t kKeyDown = 257;
constexpr int16_t kKeyRight = 258;
constexpr int16_t kKeyLeft = 259;
constexpr int16_t kKeyPageUp = 260;
constexpr int16_t kKeyPageDown = 261;
constexpr int16_t kKeyCtrlRight = 262;
constexpr int16_t kKeyCtrlLeft = 263;
constexpr int16_t kKeyInsert = 264;
constexpr int16_t kKeyDelete = 265;
constexpr int16_t kKeyHome = 266;
constexpr int16_t kKeyEnd = 267;
constexpr int16_t kKeyCtrlPageUp = 268;
constexpr int16_t kKeyCtrlPageDown = 269;

// Function keys alone (F1 is the help key), with Shift, Alt and Ctrl.
constexpr int16_t kKeyF1 = 272;
constexpr int16_t kKeyF2 = 273;
constexpr int16_t kKeyF3 = 274;
constexpr int16_t kKeyF4 = 275;
constexpr int16_t kKeyF5 = 276;
constexpr int16_t kKeyF6 = 277;
constexpr int16_t kKeyF7 = 278;
constexpr int16_t kKeyF8 = 279;
constexpr int16_t kKeyF9 = 280;
constexpr int16_t kKeyF10 = 281;
constexpr int16_t kKeyF11 = 282;
constexpr int16_t kKeyF12 = 283;
constexpr int16_t kKeyHelp = kKeyF1;
constexpr int16_t kKeyShiftF1 = 288;
constexpr int16_t kKeyAltF1 = 304;
constexpr int16_t kKeyCtrlF1 = 320;
constexpr int16_t kKeyCtrlF12 = 331;  // ends the run

// Cursor and editing keys with Shift, Ctrl or Alt.
constexpr int16_t kKeyShiftRight = 358;
constexpr int16_t kKeyShiftLeft = 359;
constexpr int16_t kKeyShiftPageUp = 360;
constexpr int16_t kKeyShiftPageDown = 361;
constexpr int16_t kKeyShiftInsert = 364;
constexpr int16_t kKeyShiftDelete = 365;
constexpr int16_t kKeyShiftHome = 366;
constexpr int16_t kKeyShiftEnd = 367;
constexpr int16_t kKeyCtrlInsert = 368;
constexpr int16_t kKeyAltUp = 384;
constexpr int16_t kKeyShiftDown = 385;
constexpr int16_t kKeyAltRight = 386;  // no key of the table gives it (Alt+Right is 258); scripts may
constexpr int16_t kKeyAltLeft = 387;
constexpr int16_t kKeyAltPageUp = 388;
constexpr int16_t kKeyAltPageDown = 389;
constexpr int16_t kKeyCtrlHome = 390;
constexpr int16_t kKeyCtrlEnd = 391;
constexpr int16_t kKeyAltInsert = 392;
constexpr int16_t kKeyAltDelete = 393;
constexpr int16_t kKeyAltHome = 394;
constexpr int16_t kKeyAltEnd = 395;
constexpr int16_t kKeyAltTab = 396;
constexpr int16_t kKeyCtrlTab = 397;
constexpr int16_t kKeyShiftTab = 398;

// Ctrl with a letter (Ctrl+A = 1 ... Ctrl+Z = 26; Ctrl+H, I, J and M are
// also Backspace, Tab, Alt+Enter and Enter), Alt with a digit and with a
// letter.
constexpr int16_t kKeyAlt0 = 560;
constexpr int16_t kKeyAltA = 577;
constexpr int16_t ctrl_key(char upper_letter) { return static_cast<int16_t>(upper_letter - 'A' + 1); }
constexpr int16_t alt_key(char upper_letter) { return static_cast<int16_t>(kKeyAltA + (upper_letter - 'A')); }

// Events that are no keys.
constexpr int16_t kCodeAltAlone = 800;  // Alt pressed and released alone
constexpr int16_t kCodeLeftButton = 901;
constexpr int16_t kCodeRightButton = 902;
constexpr int16_t kCodeMiddleButton = 904;
constexpr int16_t kCodeUser1 = 920;  // the window messages WM_USER+1..3
constexpr int16_t kCodeUser2 = 930;
constexpr int16_t kCodeUser3 = 931;

}  // namespace screen
