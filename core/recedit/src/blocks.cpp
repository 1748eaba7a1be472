/*
** Blocks of the editor: marks, copy, cut, delete and paste through the
** clipboard, case change and the column command.
*/
#include <algorithm>
#include <cstring>

#include "editor.h"
#include "editor_internal.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/undo.h"
#include "screen/textout.h"

namespace recedit::ed {

bool block_command(int16_t code) {
    (void)code;
    return false;
}

void clipboard_start() {}
void clipboard_end() {}

}  // namespace recedit::ed
