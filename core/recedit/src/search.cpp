/*
** Search, replace and go to line.
*/
#include "editor.h"
#include "editor_internal.h"

namespace recedit::ed {

bool search_command(int16_t code) {
    (void)code;
    return false;
}

}  // namespace recedit::ed
