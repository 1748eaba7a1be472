// Helpers shared by the mask, field and button code of the dialogs: object
// messages with plain values, protocol lines from our own texts, and the
// message box and help routines the fields call.
#pragma once

#include <cstdint>
#include <string>

namespace velk::dialogs {

// POZ_CALL with two 16-bit values; the reply's low 16 bits.
int16_t send(int16_t message, int16_t handle, int16_t a = 0, int16_t b = 0);
// POZ_CALL with an address cell as the first argument.
int16_t send_address(int16_t message, int16_t handle, const void* address, int16_t b = 0);

// The first line of text n, "" when it is absent.
std::string text_line(int16_t n);
// A protocol line on unit 99: text n, then the value right-aligned in six
// columns when `with_value` is set.
void protocol(int16_t n);
void protocol_value(int16_t n, int32_t value);

// A message box of the given kind with text n, an insert of one blank and no
// object; help below 0 leaves the help id alone. Result 0, 1 or 9.
int16_t message_box(int16_t kind, int16_t position, int16_t n, int16_t help);
// HLF_ZEIG with the two ids.
void show_help(int16_t id, int16_t page);

// Texts without a number of their own in the system.
constexpr int16_t kTxtNoMask = 22000;        // "*** MSK_NEU:keine Maske"
constexpr int16_t kTxtMaskReplaced = 22001;  // "*** MSK_NEU:schon Maske für aktuelles Fenster"
constexpr int16_t kTxtEditHelp = 22002;      // "EDT_EDIT-Hilfe"

}  // namespace velk::dialogs
