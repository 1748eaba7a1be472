// Where the token line reads its lines from: a formatted unit of the run
// time and a line of an open file. Kept apart so the scanner itself has no
// knowledge of units or files. Both read into the caller's buffer: a line
// is read without memory from the heap, so a read never fails for want of it.
#pragma once

#include <cstdint>

namespace velk::tokens_io {

// One record of a formatted unit into `size` characters, blank-filled;
// result the I/O status (0 read).
[[nodiscard]] int16_t read_unit_record(int16_t unit, char* record, int size);
// One line of an open file, at most `max` characters, its length in
// `length`; result 0, 1 at the end of the file, or a negative error.
[[nodiscard]] int16_t read_file_line(int16_t file, char* line, int max, int& length);

}  // namespace velk::tokens_io
