// The handle interface of the raster store: everyone outside the library
// works on rasters through handles 0 to 99 (R_*), reads failures with
// R_GetLastRasError, and exchanges blocks taken from calloc_velk.
//
// Every routine that takes a handle answers a handle outside 0 to 99 with
// last error 3 and a closed one with 4 (result 0, or -1 for the two that
// return a handle). The routines marked "clears" set the exception cell to
// 0 on entry and fail when the operation leaves a code there.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "velk/abi.h"

enum RasterHandleError : int32_t {
    kRasErrHandle = 3,
    kRasErrNotOpen = 4,
    kRasErrNoSlot = 5,
    kRasErrFailed = 6,
    kRasErrNoGeometry = 25,
    kRasErrStopped = 26,
};

inline constexpr int32_t kRasterSlots = 100;

// Text of the wrong-format message, and its help page.
inline constexpr int16_t kRasTxtWrongFormat = 9202;
inline constexpr int16_t kRasHelpWrongFormat = 9284;

// ---- Rasters by handle (all clear, unless noted) -------------------------------
// New handle or -1 (5 no slot; 6 any other failure, its cause in the exception cell).
VELK_EXPORT int32_t R_CreateRaster(const char* name, char type, int32_t bits);
// As above; a file that is no raster file shows the wrong-format message first.
VELK_EXPORT int32_t R_OpenRaster(const char* name);
// Saves a changed raster and closes it; on failure it stays open.
VELK_EXPORT int32_t R_CloseRaster(int32_t handle);
VELK_EXPORT int32_t R_SaveRaster(int32_t handle);
// Saves the raster and puts a copy of its file in place of `name`.
VELK_EXPORT int32_t R_CopyRaster(int32_t handle, const char* name);
VELK_EXPORT int32_t R_CreateFrame(int32_t handle, int32_t width, int32_t height, int32_t qw, int32_t qh);
VELK_EXPORT int32_t R_BuildNewFrame(int32_t handle, int32_t divisor, int32_t qw, int32_t qh);
VELK_EXPORT int32_t R_RefreshAllSecondary(int32_t handle);  // does not clear
VELK_EXPORT CFrame* R_GetFrame(int32_t handle, int32_t index);
VELK_EXPORT int32_t R_GetFrameHeader(int32_t handle, int32_t index, uint8_t* entry);  // does not clear
VELK_EXPORT int32_t R_GetFileHeader(int32_t handle, uint8_t* header);                 // does not clear
VELK_EXPORT int32_t R_GetFileSize(int32_t handle, uint32_t* size);                    // does not clear
VELK_EXPORT int32_t R_IsWritable(int32_t handle);
VELK_EXPORT int32_t R_IsOK(int32_t handle);  // does not clear
VELK_EXPORT int32_t R_SetGeometry(int32_t handle, double origin_x, double origin_y, double extent_x, double extent_y);
VELK_EXPORT int32_t R_GetGeometry(int32_t handle, double* origin_x, double* origin_y, double* extent_x,
                                  double* extent_y);
VELK_EXPORT int32_t R_SetDPI(int32_t handle, int32_t dpi);  // does not clear
VELK_EXPORT int32_t R_SetFasten(int32_t handle, int32_t flag);
VELK_EXPORT int32_t R_SetTransparent(int32_t handle, int32_t flag);
VELK_EXPORT int32_t R_SetBackground(int32_t handle, uint32_t color);  // does not clear
// At most 8 characters of each; does not mark the raster changed.
VELK_EXPORT int32_t R_SetDateTime(int32_t handle, const char* date, const char* time);
VELK_EXPORT int32_t R_SetPalette(int32_t handle, const uint8_t* triples);
VELK_EXPORT int32_t R_GetPalette(int32_t handle, uint8_t* triples);
VELK_EXPORT int32_t R_GetLogicalPalette();
VELK_EXPORT uint32_t R_ResolveRGB(int32_t handle, uint32_t value);
// Pixels of frame 0; a negative row or column is 0 without a code.
VELK_EXPORT int32_t R_SetPixel(int32_t handle, int32_t row, int32_t column, uint32_t value);
VELK_EXPORT int32_t R_GetPixel(int32_t handle, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT int32_t R_Set8Pixels(int32_t handle, int32_t row, int32_t column, uint8_t value);
VELK_EXPORT int32_t R_Get8Pixels(int32_t handle, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT int32_t R_SetBits(int32_t handle, int32_t qrow, int32_t qcolumn, const uint8_t* block);
// A new copy of the quadrant's block (free it with free_velk), or none.
VELK_EXPORT uint8_t* R_GetBits(int32_t handle, int32_t qrow, int32_t qcolumn);
VELK_EXPORT int32_t R_SetVisible(int32_t handle, int32_t qrow, int32_t qcolumn, int32_t on);
VELK_EXPORT int32_t R_isVisible(int32_t handle, int32_t qrow, int32_t qcolumn);
VELK_EXPORT int32_t R_GetMonoColor(int32_t handle, int32_t qrow, int32_t qcolumn, uint8_t* color);
VELK_EXPORT int32_t R_Purge(int32_t handle, int32_t frame, int32_t qrow, int32_t qcolumn);  // does not clear
// The screen rectangle of the next paint (does not clear).
VELK_EXPORT int32_t R_SetClipRegion(int32_t handle, int32_t left, int32_t top, int32_t right, int32_t bottom);

// ---- Georeference ------------------------------------------------------------------
// World position of the centre of a pixel of frame 0, and the pixel holding a
// world position (the image's edges belong to it).
VELK_EXPORT int32_t R_Pix2geo(int32_t handle, int32_t row, int32_t column, double* x, double* y);
VELK_EXPORT int32_t R_Geo2pix(int32_t handle, double x, double y, int32_t* row, int32_t* column);
VELK_EXPORT double CFrame_XMetersPerPixel(const CFrame* f);
VELK_EXPORT double CFrame_YMetersPerPixel(const CFrame* f);

// ---- Painting --------------------------------------------------------------------------
// A view: its centre in world coordinates and world units per screen pixel.
VELK_EXPORT int32_t R_PaintRaster75(int32_t handle, double cx, double cy, double sx, double sy);
VELK_EXPORT int32_t R_PaintQuadrant75(int32_t handle, double cx, double cy, double sx, double sy, int32_t qrow,
                                      int32_t qcolumn);
VELK_EXPORT int32_t R_PaintRaster();
// Paints the chosen frame in place of CFrame_Paint75 (none: the store's own).
using RasterFramePaintProc = int32_t (*)(CFrame* frame, double cx, double cy, double sx, double sy);
VELK_EXPORT int32_t R_SetFramePaintProc(RasterFramePaintProc proc);

VELK_EXPORT int32_t CRaster_Paint75(CRaster* r, double cx, double cy, double sx, double sy);
VELK_EXPORT int32_t CRaster_PaintQuadrant75(CRaster* r, double cx, double cy, double sx, double sy, int32_t qrow,
                                            int32_t qcolumn);
VELK_EXPORT int32_t CRaster_PaintOpaque75(CRaster* r, double cx, double cy, double sx, double sy);
VELK_EXPORT int32_t CRaster_PaintOpaqueQuadrant75(CRaster* r, double cx, double cy, double sx, double sy, int32_t qrow,
                                                  int32_t qcolumn);
VELK_EXPORT int32_t CFrame_Paint75(CFrame* f, double cx, double cy, double sx, double sy);
VELK_EXPORT int32_t CFrame_PaintQuadrant75(CFrame* f, double cx, double cy, double sx, double sy, int32_t qrow,
                                           int32_t qcolumn);
// Paints a quadrant into the screen rectangle of these inclusive corners.
VELK_EXPORT int32_t CQuadrant_Paint75(CQuadrant* q, int32_t left, int32_t top, int32_t right, int32_t bottom);
// A new 40-byte bitmap header with the raster's colours (free it with
// free_velk), or none without memory.
VELK_EXPORT uint8_t* CQuadrant_BuildBitmapInfo(CQuadrant* q);

// ---- Progress and log --------------------------------------------------------------
// Progress reports go to a registry object (message number `message`, the
// percent and the percent x 100 as its two 32-bit arguments; its reply is
// the answer), to a procedure, or both. Handle 0: none.
VELK_EXPORT int32_t R_SetProgressMessage(int32_t handle, int32_t message);
using RasterProgressProc = int32_t (*)(double percent);
VELK_EXPORT int32_t R_SetProgressProc(RasterProgressProc proc);
// The answer: non-zero asks the work to stop.
VELK_EXPORT int32_t R_DonePercents(int32_t flag, double percent);
// Names the log file (switching the log on) and deletes it.
VELK_EXPORT int32_t R_InitLogFile(const char* name);
VELK_EXPORT int32_t R_LogMode(int32_t on);
// Appends the text, without a line end, while the log is on.
VELK_EXPORT int32_t R_Log(const char* text);

#pragma GCC visibility push(default)
namespace raster {
// For tests: progress routines, frame-paint procedure and log as at start.
void reset_interface();
}  // namespace raster
#pragma GCC visibility pop
