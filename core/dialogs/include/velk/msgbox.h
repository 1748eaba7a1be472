// Message boxes: every numbered message, warning and yes/no question of the
// system is a program text shown in a framed window with a row of buttons.
// MLD_ALLG is the one general routine; the others are fixed uses of it.
//
// A box's result is the system-wide message result: 0 the first (positive)
// button, 1 "nein" or Esc, 9 "Abbruch".
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::msgbox {

// Box kinds (low byte of the kind word) and the two flags of its high byte.
constexpr int16_t kKindError = 0;
constexpr int16_t kKindQuestion = 2;
constexpr int16_t kKindInfo = 7;
constexpr int16_t kKindOpen = 10;          // shown and left open; the caller closes it with RWIND
constexpr int16_t kFlagCancel = 256;       // adds "Abbruch"
constexpr int16_t kFlagCancelFirst = 512;  // marks "Abbruch" (or "nein") first

constexpr int16_t kResultYes = 0;
constexpr int16_t kResultNo = 1;
constexpr int16_t kResultCancel = 9;

// Only the first button is "yes": a box that could not be shown answers
// negative, and that is never a yes, nor a "go on".
constexpr bool said_yes(int16_t result) { return result == kResultYes; }

// Position codes with a meaning of their own.
constexpr int16_t kPosDefault = 0;  // below the active window
constexpr int16_t kPosNearMouse = 8000;

}  // namespace velk::msgbox

// kind, position code, text number n (n <= 0: the text-with-variables buffer
// as the caller prepared it), an insert for the next "#" place (ignored when
// its first byte is zero; length 0: up to its zero byte), the help id that
// holds while the box is shown (negative: left alone), an object that
// answers "Info F2" (0: none). Kind 10 returns the window's opening status.
VELK_EXPORT int16_t MLD_ALLG(const int16_t& kind, const int16_t& position, const int16_t& n, const char* text,
                             int32_t text_len, const int16_t& length, const int16_t& help, const int16_t& object);
// Error box (kind 0, default position, help id 0): always 1.
VELK_EXPORT int16_t FEHLER(const int16_t& n, const char* text, int32_t text_len, const int16_t& length);
// When a key or click is waiting, asks text n (0: "Vorgang abbrechen?")
// as a yes/no question: 1 to stop, 0 to go on. Never waits otherwise.
VELK_EXPORT int16_t KSTOP(const int16_t& n);
// 1 the yes letter, 2 the no letter, 3 anything else (case-blind).
VELK_EXPORT int16_t JANEIN(const char* answer, int32_t answer_len);
// A yes/no answer typed into a one-character field at a mask position: 1
// yes, 0 no (also Esc). The field starts with the yes letter when answer
// is "J" or "j", else with the no letter; other letters are edited again.
VELK_EXPORT int16_t LJANEI(const int16_t& row, const int16_t& column, const char* answer, int32_t answer_len);
// Shows "Weiter mit einer Taste ..." at a mask position and waits for one
// event; its code is the result and goes into key.
VELK_EXPORT int16_t WEITER(const int16_t& row, const int16_t& column, int16_t& key);
// The drive choice: letter holds the proposed drive letter and receives the
// chosen one; key 27 when the user cancels, else 0.
VELK_EXPORT void DISKOK(char* letter, int32_t letter_len, int16_t& key);
// The program information box (name, version, project, user).
VELK_EXPORT void MLD_INFO(const int16_t& ignored, const int16_t& object, const int16_t& help);

#pragma GCC visibility push(default)
namespace velk::msgbox {
// The answer letters JANEIN compares with (upper case); the line editor's
// settings set them. Default 'J' and 'N'.
void set_answer_letters(char yes, char no);
// For tests: the answer letters back to their defaults.
void reset();
}  // namespace velk::msgbox
#pragma GCC visibility pop
