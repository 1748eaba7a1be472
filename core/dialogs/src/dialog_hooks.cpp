// Hooks the lower libraries leave for the dialogs, filled when _VELK is
// loaded: _FILESYS shows its numbered messages as message boxes, and the
// token line reader GETLIN reads real keys through the message loop.
#include <string_view>

#include "filesys/hooks.h"
#include "screen/inkey.h"
#include "screen/textout.h"
#include "velk/msgbox.h"
#include "velk/tokens.h"

namespace {

// _FILESYS's notices are information boxes placed centred on the screen.
void show_filesys_message(int16_t number, int16_t kind, std::string_view value) {
    const int16_t position = 1000, help = 0, object = 0;
    const auto length = static_cast<int16_t>(value.size());
    MLD_ALLG(kind, position, number, value.data(), static_cast<int32_t>(value.size()), length, help, object);
}

int16_t next_key() {
    const int16_t plain = 0;
    return INKEY(plain);
}

// Echo at the cursor of the current text window; backspace rubs out.
void echo(int16_t ch) {
    if (ch == 8) {
        const char back = 6, blank = ' ';
        OUTCHR(back);
        OUTCHR(blank);
        OUTCHR(back);
        return;
    }
    const char c = static_cast<char>(ch);
    OUTCHR(c);
}

struct RegisterDialogHooks {
    RegisterDialogHooks() {
        filesys::set_message_shower(show_filesys_message);
        velk::tokens::set_getlin_key_source(next_key);
        velk::tokens::set_getlin_echo(echo);
    }
    ~RegisterDialogHooks() {
        filesys::set_message_shower(nullptr);
        velk::tokens::set_getlin_key_source(nullptr);
        velk::tokens::set_getlin_echo(nullptr);
    }
};
const RegisterDialogHooks g_dialog_hooks;

}  // namespace
