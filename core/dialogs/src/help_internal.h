// Help state shared by the help routines and the help window.
#pragma once

#include <cstdint>

namespace velk::help {

#pragma pack(push, 2)
// A place in the help: text number and page (or anchor).
struct Pair {
    int16_t text;
    int16_t page;
};
#pragma pack(pop)
static_assert(sizeof(Pair) == 4, "help pair layout");

int16_t current_help_id();
void set_page_word(int16_t page);
int16_t extension_object();
// The innermost context of "$HILFE"; false when there is none.
bool innermost_context(Pair& pair);
// Why the help window cannot show the page (or anchor) of the text:
// nullptr when it can.
const char* why_not_shown(int16_t text, int16_t page);
// A help id given to the help routines: one the window cannot show is
// reported to the platform's help check while that is on.
void check_request(int16_t text, int16_t page) noexcept;

}  // namespace velk::help
