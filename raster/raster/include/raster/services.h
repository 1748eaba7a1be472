// Services of the raster library beside the handle interface: the ready
// progress display with its stop question, small utilities (background
// estimate, pixel test, name comparison, a buffered file reader, field-editor
// adapters, the palette display), temporary file names with free space,
// block frames, polygon fill and the point-in-polygon test.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Texts of the library.
inline constexpr int16_t kRasTxtEstimate = 9203;       // "verbleibende Arbeitszeit ca. #### min"
inline constexpr int16_t kRasTxtNoRoom = 9208;         // "nicht genug Platz auf Pfad #!"
inline constexpr int16_t kRasTxtBlankEstimate = 9222;  // 37 blanks
inline constexpr int16_t kRasTxtStop = 9223;           // "abbrechen?"
inline constexpr int16_t kRasTxtBadTmpPath = 9235;     // "Pfad für temporäre Dateien ist ungültig!"
inline constexpr int16_t kRasTxtTooLarge = 9236;       // "Bild # hat mehr als 32000 Pixel ..."

enum RasterServiceError : int32_t {
    kRasErrNoTmpSpace = 27,
};

// ---- Progress display ----------------------------------------------------------
// A 5 x 50 window in the middle of the screen with a bar and the estimate of
// the remaining minutes; installs PR_STEP as the progress procedure.
VELK_EXPORT void START_PR();
// Sets the bar, asks the stop question (time spent in it is not counted as
// work) and updates the estimate. 1 when the user asked to stop.
VELK_EXPORT int32_t PR_STEP(double percent);
// Closes bar and window; the procedure stays installed (later reports only
// ask the stop question).
VELK_EXPORT void STOP_PR();
// The estimate starts again from now.
VELK_EXPORT void RESET_PR_TIMER();
// Asks "abbrechen?" when a key is waiting and logs the answer on unit 99:
// 1 stop, 0 go on.
VELK_EXPORT int16_t ABBRECH();

// ---- Routines of the raster programs (arguments by reference) ------------------------
// 107, 108 or 125 in the raster programs, else 0.
VELK_EXPORT int16_t PROG_NUM();
// 1 in the plot program.
VELK_EXPORT int16_t PROG_PLO();
// 1 for the number of a raster program.
VELK_EXPORT int16_t PROG_AKT(const int16_t& number);
// The graphic distance that `pixels` screen pixels span.
VELK_EXPORT void TOLERA(const int16_t& pixels, float& tolerance);
// Direction of (dx, dy) in radians, -pi to pi; 0 for a null vector.
VELK_EXPORT float WINK_BER(const float& dx, const float& dy);
// 1 for the input codes that pick an object.
VELK_EXPORT int16_t STAF_GEW(const int16_t& code);
// 1 for 24 bits per pixel (mode 1 also says the function is of no use there).
VELK_EXPORT int16_t RB_TRUCO(const int16_t& mode, const int16_t& bits);
// A graphic point or other input under the prompt text.
VELK_EXPORT void WAHL_FAR(const int16_t& prompt, float& x, float& y, int16_t& code, int16_t& kind);
// The frame of the 16 x 16 palette table.
VELK_EXPORT void DRAW_RAH();
// The palette index of the table cell under (x, y): 0, or 1 outside (index kept).
VELK_EXPORT int16_t BER_INDE(const float& x, const float& y, int16_t& index);

// ---- Utilities -----------------------------------------------------------------------
// Estimates the background from 128 sampled pixels and sets it: 0, or -1
// (bad handle, no frame, or setting failed).
VELK_EXPORT int32_t AUTOFON(const int32_t& handle);
// 1 when the pixel differs from the background of `header` (86 bytes as
// R_GetFileHeader gives it), else 0.
VELK_EXPORT int32_t isBlack(int32_t handle, int32_t row, int32_t column, const uint8_t* header);
// 1 when the names are equal without regard to case.
VELK_EXPORT int32_t str_eq(const char* a, const char* b);
// The four figures of R_MemInfo, for callers passing everything by reference.
VELK_EXPORT int32_t RAS_MEMINFO(uint32_t& total, uint32_t& shown, uint32_t& resident, uint32_t& cap);

// Buffered reader of an open platform file.
struct InStream {
    uint32_t file;  // platform file handle
    uint8_t* buffer;
    uint32_t size;   // of the buffer
    uint32_t count;  // bytes in the buffer
    uint32_t pos;    // read position in the buffer
};
// 1, or 0 with 7 without memory.
VELK_EXPORT int32_t InStream_InStream(InStream* s, uint32_t size);
// Positions the file at `offset` and fills the buffer: the exception code (0 success).
VELK_EXPORT int32_t InStream_bind(InStream* s, int32_t file, uint32_t offset);
// The next byte; 255 with exception code 12 past the end.
VELK_EXPORT uint8_t InStream_getChar(InStream* s);
// Copies up to `count` bytes; fewer at the end of the file (exception code 0).
VELK_EXPORT uint32_t InStream_read(InStream* s, void* target, uint32_t count);
VELK_EXPORT void InStream_DESTRUCTOR(InStream* s);

// Field editors for C-style callers (the edited number of the value editors
// stays in the adapter's own copy).
VELK_EXPORT void _EDIT(int16_t row, int16_t column, char* text, int16_t length);
VELK_EXPORT void _IEDIT(int16_t row, int16_t column, int16_t value);
VELK_EXPORT void _JEDIT(int16_t row, int16_t column, int32_t value);
VELK_EXPORT void _REDIT(int16_t row, int16_t column, float value);
VELK_EXPORT void _DEDIT(int16_t row, int16_t column, double value);
VELK_EXPORT void _EDSET(int16_t mode);
// Draws the 256 colours of a palette (red, green, blue triples) as 16 x 16
// squares of 20 pixels from screen position (100, 100).
VELK_EXPORT void DRAW_TAB(const uint8_t* palette);

// ---- Temporary files and editing services ---------------------------------------
// A temporary file name with the 3-letter prefix on a drive with at least
// *need_free KiB free (none: 0); the free KiB come back there. 1 found, 0
// not (the user has been told).
VELK_EXPORT int32_t GetTmpName(const char* prefix, char* name, int32_t* need_free);
// A block frame in graphic coordinates, shrunk by one pixel on its upper
// sides so that neighbouring frames do not overlap, with a mark at its centre.
VELK_EXPORT void DrawFrame(float y1, float x1, float y2, float x2, int32_t colour);
// Fills a polygon (site-plan metres) into frame 0 with the colour. 1 done;
// 0 failed (19 no frame, 20 fewer than 3 points, 25 no geometry, 26
// stopped) or nothing to fill.
VELK_EXPORT int32_t FillPolygon(int32_t handle, const double* x, const double* y, int32_t count, uint32_t colour);
// Even-odd test of a point against a polygon: 1 inside.
VELK_EXPORT int32_t isInside(float x, float y, const float* xs, const float* ys, int16_t count);

#pragma GCC visibility push(default)
namespace raster {
// For tests: the clock of the progress estimate (seconds since midnight)
// and the free KiB of the current drive; nullptr restores SECNDS and AVAILX.
using SecondsClock = float (*)();
void set_seconds_clock(SecondsClock clock);
using FreeSpace = int32_t (*)();
void set_free_space(FreeSpace query);
}  // namespace raster
#pragma GCC visibility pop
