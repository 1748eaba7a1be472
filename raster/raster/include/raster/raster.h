// The raster store: tiled raster files (magic 1998) with up to four frames
// of quadrants, each quadrant stored run-length packed, raw, or only as its
// colour when all its pixels have one. Quadrant pixels come into memory on
// first use, under one memory cap shared by every open raster.
//
// This library keeps its own C style: mixed-case names with the record as
// prefix (CRaster_, CFrame_, CQuadrant_), arguments by value, results 1 for
// success and 0 for failure with the cause in the last-error and exception
// cells (R_GetLastRasError, getEXCEPTION_CODE).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Raster-wide numbers.
inline constexpr uint16_t kRasterMagic = 1998;
inline constexpr int kRasterHeaderSize = 86;
inline constexpr int kRasterMaxFrames = 4;
inline constexpr int kRasterNameSize = 260;
inline constexpr int kFrameEntrySize = 24;

// Last-error codes of the store.
enum RasterError : int32_t {
    kRasErrFourFrames = 1,
    kRasErrOpen = 2,
    kRasErrNoFile = 3,
    kRasErrNoMemory = 7,
    kRasErrNoQuadTable = 8,
    kRasErrFormat = 9,
    kRasErrShortRead = 12,
    kRasErrNoBlock = 13,
    kRasErrClose = 14,
    kRasErrShortWrite = 15,
    kRasErrType = 16,
    kRasErrNoFrame = 19,
    kRasErrOutside = 20,
    kRasErrBits = 21,
    kRasErrReadOnly = 23,
};

struct CFrame;
struct CRaster;

// Free areas of a file: (offset, size) pairs in ascending order of offset;
// the size kAreaUnbounded marks the area that runs to the end and beyond.
inline constexpr uint32_t kAreaUnbounded = 0xFFFFFFFFu;
struct CAreaList {
    uint32_t* pairs;  // 2 * capacity values
    uint32_t count;
    uint32_t capacity;
};

// Quadrant states.
enum QuadrantState : uint8_t { kQuadNew = 0, kQuadPixels = 1, kQuadUniform = 2 };

struct CQuadrant {
    uint8_t state;
    uint8_t color[3];  // index, or red, green, blue
    uint32_t offset;   // of the stored data, 0 none
    uint32_t size;     // packed size of the stored data
    uint32_t width;
    uint32_t height;
    uint8_t* bits;  // unpacked bottom-up block, or none
    int32_t changed;
    uint32_t stride;
    CFrame* frame;
    int64_t last_use;  // seconds since 1970
};

struct CFrame {
    // The frame-table entry, in its order.
    uint32_t qw;
    uint32_t qh;
    uint32_t width;
    uint32_t height;
    uint32_t quad_table;
    uint32_t color_table;
    CQuadrant* quads;  // rows x columns, row by row
    CRaster* raster;
    uint32_t columns;
    uint32_t rows;
};

struct CRaster {
    uint8_t header[kRasterHeaderSize];  // the file's header, as stored
    int32_t changed;
    int32_t clip[4];  // left, top, right, bottom
    uint32_t logical_palette;
    int32_t file;  // platform file handle, 0 none
    CFrame* frames[kRasterMaxFrames];
    char name[kRasterNameSize];
    uint8_t palette[256][4];  // blue, green, red, 0
    uint8_t writable;
    CAreaList areas;
    uint8_t* onoff;  // frame 0's on/off bits, or none
    // Areas freed since the last header write: the file's tables may still
    // point at them, so they join `areas` only once the header is written.
    CAreaList released;
    uint16_t frame_table_frames;  // frames the frame table's area was given for
};

// Header fields (offsets into CRaster::header).
enum RasterHeaderField : int {
    kHdrMagic = 0,
    kHdrType = 2,
    kHdrOriginX = 3,
    kHdrOriginY = 11,
    kHdrExtentX = 19,
    kHdrExtentY = 27,
    kHdrBits = 35,
    kHdrFrames = 37,
    kHdrFrameTable = 39,
    kHdrOnOff = 43,
    kHdrPalette = 47,
    kHdrBackground = 55,
    kHdrTransparent = 58,
    kHdrDpi = 62,
    kHdrFasten = 64,
    kHdrDate = 66,
    kHdrTime = 75,
    kHdrTag = 84,
};

// ---- Run-length packing of quadrant blocks --------------------------------
// Packers: *target_size is the capacity on entry and the bytes written on
// return; a packed form that does not fit strictly below the capacity leaves
// it at the capacity (store the block raw). Unpackers clear the block first.
VELK_EXPORT int32_t PackRLE8(const uint8_t* source, uint32_t source_size, uint8_t* target, uint32_t* target_size,
                             uint32_t row_length);
VELK_EXPORT int32_t PackRLE4(const uint8_t* source, uint32_t source_size, uint8_t* target, uint32_t* target_size,
                             uint32_t row_length);
VELK_EXPORT int32_t UnpackRLE8(const uint8_t* packed, uint32_t packed_size, uint8_t* block, uint32_t block_size,
                               uint32_t row_length);
VELK_EXPORT int32_t UnpackRLE4(const uint8_t* packed, uint32_t packed_size, uint8_t* block, uint32_t block_size,
                               uint32_t row_length);

// ---- Quadrants --------------------------------------------------------------
VELK_EXPORT int32_t CQuadrant_CQuadrant(CQuadrant* q, CFrame* frame, uint32_t width, uint32_t height);
VELK_EXPORT void CQuadrant_DESTRUCTOR(CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_isResident(const CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_BPP(const CQuadrant* q);
VELK_EXPORT uint32_t CQuadrant_nativeSize(const CQuadrant* q);
VELK_EXPORT [[nodiscard]] int32_t CQuadrant_InitNativeBits(CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_LoadBits(CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_Unpack(CQuadrant* q, const uint8_t* packed);
VELK_EXPORT int32_t CQuadrant_UnpackBinary(CQuadrant* q, const uint8_t* packed);
VELK_EXPORT int32_t CQuadrant_UnpackIndex(CQuadrant* q, const uint8_t* packed);
VELK_EXPORT int32_t CQuadrant_UnpackRGB(CQuadrant* q, const uint8_t* packed);
// Pack the resident block into `out` (at least nativeSize bytes); the packed
// size lands in q->size's place only through CQuadrant_Save: here it is returned.
VELK_EXPORT int32_t CQuadrant_Squeeze(CQuadrant* q, uint8_t* out, uint32_t* out_size);
VELK_EXPORT int32_t CQuadrant_SqueezeBinary(CQuadrant* q, uint8_t* out, uint32_t* out_size);
VELK_EXPORT int32_t CQuadrant_SqueezeIndex(CQuadrant* q, uint8_t* out, uint32_t* out_size);
VELK_EXPORT int32_t CQuadrant_SqueezeRGB(CQuadrant* q, uint8_t* out, uint32_t* out_size);
VELK_EXPORT [[nodiscard]] int32_t CQuadrant_Save(CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_Purge(CQuadrant* q);
VELK_EXPORT int32_t CQuadrant_IsRealMonoColor(CQuadrant* q);
VELK_EXPORT [[nodiscard]] int32_t CQuadrant_SetPixel(CQuadrant* q, int32_t row, int32_t column, uint32_t value);
VELK_EXPORT int32_t CQuadrant_GetPixel(CQuadrant* q, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT [[nodiscard]] int32_t CQuadrant_Set8Pixels(CQuadrant* q, int32_t row, int32_t column, uint8_t value);
VELK_EXPORT int32_t CQuadrant_Get8Pixels(CQuadrant* q, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT [[nodiscard]] int32_t CQuadrant_SetBits(CQuadrant* q, const uint8_t* block);
// A new copy of the pixel block (free it with free_velk), or none.
VELK_EXPORT uint8_t* CQuadrant_CopyBits(CQuadrant* q);

// ---- Frames -------------------------------------------------------------------
VELK_EXPORT [[nodiscard]] int32_t CFrame_CFrame(CFrame* f, CRaster* raster, uint32_t width, uint32_t height,
                                                uint32_t qw, uint32_t qh);
VELK_EXPORT void CFrame_DESTRUCTOR(CFrame* f);
VELK_EXPORT int32_t CFrame_Load(CFrame* f);
VELK_EXPORT [[nodiscard]] int32_t CFrame_Save(CFrame* f);
VELK_EXPORT [[nodiscard]] int32_t CFrame_OccupyAllAreas(CFrame* f);
VELK_EXPORT CQuadrant* CFrame_GetQuadrant(CFrame* f, int32_t row, int32_t column);
VELK_EXPORT [[nodiscard]] int32_t CFrame_SetPixel(CFrame* f, int32_t row, int32_t column, uint32_t value);
VELK_EXPORT int32_t CFrame_GetPixel(CFrame* f, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT [[nodiscard]] int32_t CFrame_Set8Pixels(CFrame* f, int32_t row, int32_t column, uint8_t value);
VELK_EXPORT int32_t CFrame_Get8Pixels(CFrame* f, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT int32_t CFrame_SetBits(CFrame* f, int32_t qrow, int32_t qcolumn, const uint8_t* block);
// *block receives a new copy of the quadrant's pixel block (free_velk).
VELK_EXPORT int32_t CFrame_GetBits(CFrame* f, int32_t qrow, int32_t qcolumn, uint8_t** block);
VELK_EXPORT [[nodiscard]] int32_t CFrame_Purge(CFrame* f, int32_t qrow, int32_t qcolumn);
VELK_EXPORT int32_t CFrame_GetMonoColor(CFrame* f, int32_t qrow, int32_t qcolumn, uint8_t* color);

// ---- Rasters --------------------------------------------------------------------
VELK_EXPORT int32_t CRaster_CRaster(CRaster* r);
VELK_EXPORT void CRaster_DESTRUCTOR(CRaster* r);
VELK_EXPORT int32_t CRaster_Create(CRaster* r, const char* name, char type, int32_t bits);
VELK_EXPORT int32_t CRaster_Open(CRaster* r, const char* name);
VELK_EXPORT [[nodiscard]] int32_t CRaster_Save(CRaster* r);
VELK_EXPORT int32_t CRaster_Close(CRaster* r);
VELK_EXPORT [[nodiscard]] int32_t CRaster_Copy(CRaster* r, const char* name);
// `entry`: an optional 24-byte frame-table entry (opening), else none.
VELK_EXPORT int32_t CRaster_CreateFrame(CRaster* r, int32_t width, int32_t height, int32_t qw, int32_t qh,
                                        const uint8_t* entry);
VELK_EXPORT [[nodiscard]] int32_t CRaster_BuildNewFrame(CRaster* r, int32_t divisor, int32_t qw, int32_t qh);
VELK_EXPORT [[nodiscard]] int32_t CRaster_RefreshSecondaryFrame(CRaster* r, int32_t index);
VELK_EXPORT [[nodiscard]] int32_t CRaster_RefreshAllSecondary(CRaster* r);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetPixel(CRaster* r, int32_t row, int32_t column, uint32_t value);
VELK_EXPORT int32_t CRaster_GetPixel(CRaster* r, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT [[nodiscard]] int32_t CRaster_Set8Pixels(CRaster* r, int32_t row, int32_t column, uint8_t value);
VELK_EXPORT int32_t CRaster_Get8Pixels(CRaster* r, int32_t row, int32_t column, uint8_t* out);
VELK_EXPORT int32_t CRaster_SetBits(CRaster* r, int32_t qrow, int32_t qcolumn, const uint8_t* block);
VELK_EXPORT int32_t CRaster_GetBits(CRaster* r, int32_t qrow, int32_t qcolumn, uint8_t** block);
VELK_EXPORT [[nodiscard]] int32_t CRaster_Purge(CRaster* r, int32_t frame, int32_t qrow, int32_t qcolumn);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetVisible(CRaster* r, int32_t qrow, int32_t qcolumn, int32_t on);
VELK_EXPORT int32_t CRaster_isVisible(CRaster* r, int32_t qrow, int32_t qcolumn);
VELK_EXPORT int32_t CRaster_GetMonoColor(CRaster* r, int32_t qrow, int32_t qcolumn, uint8_t* color);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetPalette(CRaster* r, const uint8_t* triples);
VELK_EXPORT int32_t CRaster_GetPalette(CRaster* r, uint8_t* triples);
VELK_EXPORT uint32_t CRaster_ResolveRGB(CRaster* r, uint32_t value);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetGeometry(CRaster* r, double origin_x, double origin_y, double extent_x,
                                                      double extent_y);
VELK_EXPORT int32_t CRaster_GetGeometry(CRaster* r, double* origin_x, double* origin_y, double* extent_x,
                                        double* extent_y);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetDPI(CRaster* r, int32_t dpi);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetTransparent(CRaster* r, int32_t flag);
VELK_EXPORT [[nodiscard]] int32_t CRaster_SetFasten(CRaster* r, int32_t flag);
VELK_EXPORT int32_t CRaster_SetClipRegion(CRaster* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
VELK_EXPORT int32_t CRaster_GetFrameHeader(CRaster* r, int32_t index, uint8_t* entry);
VELK_EXPORT int32_t CRaster_GetFileHeader(CRaster* r, uint8_t* header);
VELK_EXPORT int32_t CRaster_GetFileSize(CRaster* r, uint32_t* size);
VELK_EXPORT uint32_t CRaster_GetLogicalPalette(CRaster* r);
VELK_EXPORT void CRaster_BuildLogicalPalette(CRaster* r);
VELK_EXPORT CFrame* CRaster_GetFrame(CRaster* r, int32_t index);
// File areas (the raster's free-area list). Allocate returns the offset, 0 on failure.
VELK_EXPORT [[nodiscard]] uint32_t CRaster_AllocFileArea(CRaster* r, uint32_t size);
VELK_EXPORT [[nodiscard]] int32_t CRaster_OccupyFileArea(CRaster* r, uint32_t offset, uint32_t size);
VELK_EXPORT [[nodiscard]] int32_t CRaster_FreeFileArea(CRaster* r, uint32_t offset, uint32_t size);
VELK_EXPORT [[nodiscard]] int32_t CRaster_OccupyAllAreas(CRaster* r);

// ---- Memory cap -----------------------------------------------------------------
VELK_EXPORT int32_t R_SetMemMax(int32_t bytes);
VELK_EXPORT uint32_t R_GetMemMax();
VELK_EXPORT int32_t R_ProvideMemory(uint32_t bytes);
VELK_EXPORT int32_t R_MemInfo(uint32_t* total, uint32_t* shown, uint32_t* resident, uint32_t* cap);

// ---- Error cells and blocks ---------------------------------------------------------
VELK_EXPORT int32_t R_GetLastRasError();
VELK_EXPORT int32_t R_SetLastRasError(int32_t code);
VELK_EXPORT void setEXCEPTION_CODE(int32_t code);
VELK_EXPORT int32_t getEXCEPTION_CODE();
// Zeroed blocks of the private heap, and their release.
VELK_EXPORT void* calloc_velk(uint32_t size);
VELK_EXPORT void free_velk(void* block);

#pragma GCC visibility push(default)
namespace raster {

// The open rasters the memory cap looks at: 100 slots. attach gives the
// first free slot (-1 when all are used); detach frees it.
int32_t slot_attach(CRaster* r);
void slot_detach(int32_t slot);
CRaster* slot_raster(int32_t slot);

// The background colour (header bytes 55 to 57, low byte first); marks changed.
void set_background(CRaster* r, uint32_t color);

// The clock of the quadrants' last use: seconds since 1970. nullptr restores
// the calendar clock.
using Clock = int64_t (*)();
void set_clock(Clock clock);

// For tests: cap, resident count, slots, error cells and clock as at start.
void reset_state();

}  // namespace raster
#pragma GCC visibility pop
