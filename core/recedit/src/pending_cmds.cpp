// Commands of the file menu, the insert menus and the help menu, until
// their own parts take them: nothing is handled here beyond a plain save.
#include "editor.h"

namespace recedit::ed {

int16_t file_command(int16_t code) { return code; }
int16_t insert_command(int16_t code) { return code; }
int16_t help_command(int16_t code) { return code; }
int16_t insert_mask_hook(int16_t) { return 0; }
int16_t insert_check_hook(int16_t) { return 0; }

int16_t save_slot(int16_t slot) {
    const Editor& e = state();
    if (slot < 0 || slot >= e.files) return -1;
    char name[60] = {};
    int16_t status = 0;
    const int16_t flags = 1;
    CDDWRT(flags, e.slots[slot].store, name, sizeof name, status);
    if (status == 0 && e.slots[slot].store == e.first_store) state().first_saved = true;
    return status;
}

bool central_open_check(const std::string&) { return true; }
void new_file_comments(const std::string&, int16_t) {}
void set_file_help(const std::string&) {}

}  // namespace recedit::ed
