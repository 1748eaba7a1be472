// Measurement data files: text files of fixed-column lines (at most 250
// characters), one station or observation a line, with comment lines and
// an optional version line. One line is remembered per open file, so
// reading on line by line costs one read a line.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 2)
// One line split into its fields.
struct RMW_SATZ {
    int16_t code[3];
    char point[16];
    double values[7];
    char text_a[12];
    int16_t point_code;
    char station[20];
    char date_text[10];
    char time_text[8];
    char text_b[2];
    int16_t date;
    int16_t time;
    int16_t kind;  // 1 station line, 2 observation line
};
#pragma pack(pop)
static_assert(sizeof(RMW_SATZ) == 138, "measurement record layout");

// Option bit 0: reading and writing. The handle; -3 missing or empty, -4
// not opened. The line count is 0 unless the file was opened.
VELK_EXPORT [[nodiscard]] int16_t RMWDAT_AUF(const int16_t& options, char* name, int32_t name_len, int32_t& lines);
VELK_EXPORT void RMWDAT_ZU(int16_t& handle);
// 0 read; -1 no such line or a read error; -2 no handle.
VELK_EXPORT [[nodiscard]] int16_t RMWDAT_LES(const int16_t& handle, const int32_t& number, char* line, int32_t line_len,
                                             int16_t& length);
// Writes the line (and its line end) over the one just read: step back is
// that line's length + 2. A line of another length is refused (-2) so the
// next line is never overwritten; -1 no handle; else the write's status.
VELK_EXPORT [[nodiscard]] int16_t RMWDAT_SHR(const int16_t& unused1, const int16_t& handle, const int16_t& unused2,
                                             const char* line, int32_t line_len, const int16_t& length,
                                             const int16_t& step_back);
// 1 no version line, 2 another version, 3 "VERSION 7.5".
VELK_EXPORT int16_t RMWDAT_VERS(const int16_t& length, const char* line, int32_t line_len);
// 1 station, 2 observation, 9 comment, -2 wrong first character, -1
// layout not 2 or 3, 0 the line cannot be read (read status not 0; -9
// when memory for the reading was refused).
VELK_EXPORT int16_t RMWDAT_ZERL(const int16_t& layout, const char* line, int32_t line_len, RMW_SATZ& record,
                                int32_t& read_status);
VELK_EXPORT int16_t RMWDAT_PKOD(const char* code, int32_t code_len);
VELK_EXPORT int16_t SP_IN_WSH_ZL(const char* line, int32_t line_len);
// 3 the record's stamp, 0 the running stamp, 2 today with the record's
// time, 1 the record's date (mode 1 or no running date) from midnight.
VELK_EXPORT int16_t RMWDAT_ZEIT(const int16_t& mode, const RMW_SATZ& record, int16_t& running_date,
                                int16_t& running_time, int16_t& date, int16_t& time);
// One protocol line: kind 1 wrong, 2 empty line.
VELK_EXPORT void RMWDAT_ERMSG(const int16_t& kind, const int32_t& number, const char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace survey {
// For tests: the lines read from files since the last call.
int32_t measfile_reads();
void measfiles_reset();
}  // namespace survey
#pragma GCC visibility pop
