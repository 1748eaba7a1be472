// Today and now as packed DOS words, for directory entries and open blocks.
#include "internal.h"
#include "velk/dates.h"

namespace alnbase {

int16_t dos_date_now() {
    int16_t packed = 0, day = 0, month = 0, year = 0;
    const int16_t mode = 0;
    DATINT(mode, packed, day, month, year);
    return packed;
}

int16_t dos_time_now() {
    int16_t packed = 0, h = 0, m = 0, s = 0;
    const int16_t mode = 0;
    ZEIINT(mode, packed, h, m, s);
    return packed;
}

}  // namespace alnbase
