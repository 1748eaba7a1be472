// The help window.
#include "help_internal.h"
#include "screen/textout.h"
#include "velk/help.h"

void HLF_ZEIG(const int16_t&, const int16_t&) {
    BEEP();
    BEEP();
}
