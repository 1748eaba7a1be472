// Line sources of the token line: a record of a formatted unit of the run
// time, a line of a file of _FILESYS.
#include "tokens_io.h"

#include <vector>

#include "filesys/fileio.h"
#include "runtime/fmtio.h"

namespace velk::tokens_io {

int16_t read_unit_record(int16_t unit, std::string& record) {
    std::vector<char> buf(500, ' ');
    const int32_t st = rt::read(unit, "(A)", {rt::arg(buf.data(), static_cast<int32_t>(buf.size()))});
    if (st != rt::kOk) {
        record.clear();
        return static_cast<int16_t>(st);
    }
    record.assign(buf.begin(), buf.end());
    return 0;
}

int16_t read_file_line(int16_t file, int max, std::string& line) {
    std::vector<char> buf(static_cast<size_t>(max), ' ');
    int16_t length = 0;
    const int16_t count = static_cast<int16_t>(max);
    const int16_t st = C_LREAD(file, buf.data(), count, length);
    if (st != 0) {
        line.clear();
        return st;
    }
    if (length < 0) length = 0;
    if (length > max) length = static_cast<int16_t>(max);
    line.assign(buf.data(), static_cast<size_t>(length));
    return 0;
}

}  // namespace velk::tokens_io
