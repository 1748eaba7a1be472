// Help requests the help window could not show: a text that is missing or
// has no usable head, or a page or anchor the text does not have. The help
// routines look only while a hook is set (the test programs set one and
// fail the test that made the request); otherwise nothing is checked.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)
namespace plat {

// text and page (or anchor) as asked for; why says what is missing.
using HelpMissHook = void (*)(int32_t text, int32_t page, const char* why);

// nullptr stops the checks.
void set_help_miss_hook(HelpMissHook hook);
// Whether a hook is set: the help routines check their requests only then.
bool help_check_on();
// Hands a request that cannot be shown to the hook.
void help_miss(int32_t text, int32_t page, const char* why);

}  // namespace plat
#pragma GCC visibility pop
