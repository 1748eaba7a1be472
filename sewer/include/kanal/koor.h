// The manholes of an imported network as an ASCII point file and polyline
// file, and the diagnostic line file of the direction computations. All
// arguments by reference.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// One manhole point of the export, 61 bytes.
struct KOOR_PKT {
    char number[16];
    double east;
    double north;
    float height;
    int16_t codes[6];  // the third is the data code
    char text[13];
};
#pragma pack(pop)
static_assert(sizeof(KOOR_PKT) == 61, "manhole point record layout");

// Asks for the point file name, its description and the data code (the
// import file's name with the extension ASC proposed), writes the files and
// shows the result. Result 0; 1 when cancelled or nothing was written.
VELK_EXPORT int16_t KOOR_MSK(const int16_t& mode, VS& header, const char* file, int32_t file_len);
// Blanks the point record.
VELK_EXPORT void KOOR_INI(const int16_t& mode, KOOR_PKT& point);
// Writes the ASC file named by the first 13 characters of name_description
// and the POL file beside it, then registers the description (the next 40
// characters) for the point file. 0, or 1 when a file cannot be written (a
// previous file of that name is then left as it was).
VELK_EXPORT [[nodiscard]] int16_t KOOR_SHR(const int16_t& mode, const VS& header, const char* name_description,
                             int32_t name_description_len, const int16_t& code);
// Appends a line of the seven values to KANAL.PRT, which the first call
// of a run starts afresh.
VELK_EXPORT void KOORDPRT(const double& r1, const double& h1, const double& r2, const double& h2, const double& wi,
                          const float& si, const float& co);

#pragma GCC visibility push(default)
namespace kanal {
// For tests: closes KANAL.PRT so that the next line starts it afresh.
void koor_reset();
}  // namespace kanal
#pragma GCC visibility pop
