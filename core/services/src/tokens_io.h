// Where the token line reads its lines from: a formatted unit of the run
// time and a line of an open file. Kept apart so the scanner itself has no
// knowledge of units or files.
#pragma once

#include <cstdint>
#include <string>

namespace velk::tokens_io {

// One record of a formatted unit; result the I/O status (0 read).
[[nodiscard]] int16_t read_unit_record(int16_t unit, std::string& record);
// One line of an open file, at most `max` characters; result 0, 1 at the
// end of the file, or a negative error.
[[nodiscard]] int16_t read_file_line(int16_t file, int max, std::string& line);

}  // namespace velk::tokens_io
