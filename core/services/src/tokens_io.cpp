// Line sources of the token line: a record of a formatted unit of the run
// time, a line of a file of _FILESYS.
#include "tokens_io.h"

#include <algorithm>

#include "filesys/fileio.h"
#include "runtime/fmtio.h"

namespace velk::tokens_io {

int16_t read_unit_record(int16_t unit, char* record, int size) {
    std::fill_n(record, size, ' ');
    const int32_t st = rt::read(unit, "(A)", {rt::arg(record, size)});
    return st != rt::kOk ? static_cast<int16_t>(st) : int16_t{0};
}

int16_t read_file_line(int16_t file, char* line, int max, int& length) {
    length = 0;
    int16_t got = 0;
    const int16_t count = static_cast<int16_t>(max);
    const int16_t st = C_LREAD(file, line, count, got);
    if (st != 0) return st;
    length = std::clamp<int>(got, 0, max);
    return 0;
}

}  // namespace velk::tokens_io
