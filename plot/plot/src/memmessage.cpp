// The memory-protocol message of the plot-file library as _PLOT shows it.
#include "plotfile_internal.h"
#include "screen/textout.h"
#include "velk/msgbox.h"

namespace plotfile {

void show_memory_message(int16_t number) {
    BEEP();
    const int16_t kind = 0, pos = 0, zero = 0, help = -1;
    MLD_ALLG(kind, pos, number, " ", 1, zero, help, zero);
}

}  // namespace plotfile
