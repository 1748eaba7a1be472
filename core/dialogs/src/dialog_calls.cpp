// The helpers of dialogs_internal.h.
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs_internal.h"
#include "screen/registry.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace velk::dialogs {

// Lets the dialog code hand plain values to the object, text, message box and help calls. send and
// send_address pass POZ_CALL the addresses of their own parameter copies or local cell, which
// exist just for the length of the call.
int16_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, &a, &b));
}

int16_t send_address(int16_t message, int16_t handle, const void* address, int16_t b) {
    addr32_t cell = to_addr(address);
    return static_cast<int16_t>(POZ_CALL(message, handle, &cell, &b));
}

std::string text_line(int16_t n) {
    char field[256];
    std::memset(field, ' ', sizeof field);
    int16_t length = 0;
    const int16_t size = sizeof field;
    PTZEIL(n, field, sizeof field, size, length);
    // A length of 0 or less gives an empty string; otherwise the line ends at the first zero byte
    // or after length characters.
    if (length <= 0) return {};
    return std::string(field, strnlen(field, static_cast<size_t>(length)));
}

void protocol(int16_t n) { velk::texts::protocol_line(text_line(n)); }

void protocol_value(int16_t n, int32_t value) {
    char number[16];
    // Six is a minimum width: 42 gets four blanks before it, 1234567 takes seven places.
    std::snprintf(number, sizeof number, "%6d", static_cast<int>(value));
    velk::texts::protocol_line(text_line(n) + number);
}

int16_t message_box(int16_t kind, int16_t position, int16_t n, int16_t help) {
    const char insert[] = " ";
    const int16_t length = 1, object = 0;
    return MLD_ALLG(kind, position, n, insert, 1, length, help, object);
}

void show_help(int16_t id, int16_t page) { HLF_ZEIG(id, page); }

}  // namespace velk::dialogs
