// The TIFF reader (TIFF 6.0 with the GeoTIFF model tags): the first image
// file directory of a file, its known tags in typed fields, and a readable
// listing of everything read. Also the BMP import and the information
// entries that describe a BMP or TIFF file before it is imported.
//
// Value blocks keep their values as they stand in the file (byte order of
// the file); tiff_u16/tiff_u32/tiff_double convert one when it is taken.
// The GeoTIFF key directory is the exception: converted when read.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/services.h"
#include "velk/abi.h"

enum TiffError : int32_t {
    kTifErrByteOrder = 28,
    kTifErrTooLarge = 29,
};

inline constexpr uint32_t kTiffMaxSide = 32000;

// Compression schemes the reader names.
enum TiffCompression : uint16_t {
    kTiffUncompressed = 1,
    kTiffHuffman = 2,
    kTiffGroup3 = 3,
    kTiffGroup4 = 4,
    kTiffLzw = 5,
    kTiffJpeg = 6,
    kTiffPackBits = 32773,
};

// Field types of a directory entry.
enum TiffType : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
    kTiffUndefined = 7,
    kTiffSShort = 8,
    kTiffSLong = 9,
    kTiffSRational = 10,
    kTiffFloat = 11,
    kTiffDouble = 12,
};

// Growable byte string of the LZW decoder.
struct CByteString {
    uint8_t* data;
    uint32_t length;
    uint32_t capacity;
};

struct CTiffFile {
    uint8_t header[8];  // byte order, 42, first directory offset, as stored
    uint8_t* SampleFormat;
    uint16_t HalftoneHints[2];
    char* TargetPrinter;
    uint16_t DotRangeSize;
    uint8_t* DotRange;
    char* InkNames;
    uint16_t NumberOfInks;
    uint16_t InkSet;
    uint16_t TileByteCountsSize;
    uint8_t* TileByteCounts;
    uint16_t TileOffsetsSize;
    uint8_t* TileOffsets;
    int32_t TileLength, TileWidth;
    uint16_t Predictor;
    double YPosition, XPosition;
    uint16_t PageNumber;
    char* PageName;
    char* DocumentName;
    int32_t T6Options, T4Options;
    uint16_t Threshholding;
    uint16_t PlanarConfiguration;
    uint16_t Orientation;
    char* Model;
    uint16_t MinSampleValue, MaxSampleValue;
    char* Make;
    char* ImageDescription;
    char* HostComputer;
    uint16_t GrayResponseUnit;
    uint8_t* GrayResponseCurve;
    uint8_t* FreeOffsets;
    uint8_t* FreeByteCounts;
    uint16_t FillOrder;
    uint16_t ExtraSamples;
    char* DateTime;
    char* Copyright;
    char* Artist;
    uint16_t CellWidth, CellLength;
    uint16_t StripByteCountsSize;
    uint8_t* StripByteCounts;
    uint16_t StripOffsetsSize;
    uint8_t* StripOffsets;
    int32_t RowsPerStrip;
    double YResolution, XResolution;
    uint16_t ResolutionUnit;
    uint16_t Compression;
    uint16_t PhotometricInterpretation;
    char* Software;
    uint16_t SamplesPerPixel;
    int32_t file;  // platform handle, 0 none
    uint8_t* ColorMap;
    uint16_t BitsPerSample;
    uint16_t SubfileType;
    uint32_t ImageWidth, ImageLength;
    uint32_t NewSubfileType;
    double pixels_written, pixels_decoded;
    char name[kRasterNameSize];
    char* info;  // the listing, lines joined by CR LF
    int16_t tree_node, tree_one_seen;
    double* ModelPixelScale;  // 3
    double* ModelTiepoint;    // 6 per tie point
    uint32_t TiepointCount;
    uint16_t* GeoKeyDirectory;  // 4 per key, converted
    uint32_t GeoKeyCount;
    double* GeoDoubleParams;
    uint32_t GeoDoubleCount;
    char* GeoAsciiParams;
    uint32_t GeoAsciiCount;
    double* ModelTransformation;  // 16
    uint32_t extra_bytes;         // per pixel beyond three samples
    // Number of values in each value block (its bytes: count x value size),
    // so that users never index past a block.
    uint32_t StripOffsetsCount, StripByteCountsCount, TileOffsetsCount, TileByteCountsCount;
    uint32_t DotRangeCount, ColorMapCount, SampleFormatCount, GrayResponseCurveCount;
    uint32_t FreeOffsetsCount, FreeByteCountsCount;
    uint32_t info_length, info_capacity;
    uint64_t file_size;  // of the open file
};

// ---- Reader ----------------------------------------------------------------------------------
VELK_EXPORT void CTiffFile_CTiffFile(CTiffFile* t);
// 1 opened; 0 failed (last error: 2 open, 7 memory, 9 format, 12 short,
// 28 byte order, 29 side above 32000), the file closed again.
VELK_EXPORT int32_t CTiffFile_Open(CTiffFile* t, const char* name);
VELK_EXPORT void CTiffFile_Close(CTiffFile* t);
VELK_EXPORT void CTiffFile_DESTRUCTOR(CTiffFile* t);
VELK_EXPORT const char* CTiffFile_InfoText(const CTiffFile* t);
// Bytes of the open file (0 when closed), capped at 32 bits.
VELK_EXPORT uint32_t CTiffFile_FileSize(const CTiffFile* t);

// Values of a block in the file's byte order, by index (the caller keeps
// the index below the block's count).
VELK_EXPORT uint32_t tiff_u16(const CTiffFile* t, const void* block, uint32_t index);
VELK_EXPORT uint32_t tiff_u32(const CTiffFile* t, const void* block, uint32_t index);
VELK_EXPORT double tiff_double(const CTiffFile* t, const void* block, uint32_t index);
// A value of a strip or tile block of value size 2 or 4.
VELK_EXPORT uint32_t tiff_value(const CTiffFile* t, const void* block, uint16_t size, uint32_t index);

// Rebuilds the CCITT code tree of the decoders (called by the constructor).
VELK_EXPORT void CTiff_BuildCodeTree();

// ---- Decoders ------------------------------------------------------------------------------------
// One strip or tile of `rows` rows `width` pixels wide into `out`, rows laid
// out as uncompressed (out holds at least rows x the row length). 1, or 0
// with the last error: 28 damaged data or a depth other than 1 for the fax
// codings, 24 JPEG, 9 an unknown compression, 7 memory.
VELK_EXPORT int32_t CTiffFile_Decode(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                     uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodePackBits(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out,
                                             uint32_t width, uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodeLZW(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                        uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodeMH(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                       uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodeG3(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                       uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodeG3_2D(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out,
                                          uint32_t width, uint32_t rows);
VELK_EXPORT int32_t CTiffFile_DecodeG4(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                       uint32_t rows);

// ---- Conversion into a raster -------------------------------------------------------------------
// 1 done; 0 failed (last error: 2 not opened, 7 memory, 9 tile tags or value
// sizes, 12 short, 13 frame, 24 JPEG, 26 stopped, 27 no temporary room, 28
// damaged or unsupported data, 29 too large). A quadrant side of 0 is the
// image side. A failed conversion leaves an existing raster of that name
// as it was.
VELK_EXPORT int32_t TIFF2RAS(const char* tiff, const char* raster, int32_t qw, int32_t qh);
// A site-plan raster (quadrants of 700 x 700) under a progress window; a
// GeoTIFF gets its model position, fixed. The description goes into the
// project's file index. 0 done, -1 failed (an older raster kept).
VELK_EXPORT int32_t TIFG_RAL(const char* tiff, const char* raster, const char* description);
// Into a new raster file `name` (deleted again on failure, as far as made).
VELK_EXPORT [[nodiscard]] int32_t CTiffFile_Convert(CTiffFile* t, const char* name, int32_t qw, int32_t qh);
VELK_EXPORT [[nodiscard]] int32_t CTiffFile_SetPalette(CTiffFile* t, int32_t handle);
// Decoded rows (buffer rows of the decoders' caller) at (row, column) of
// frame 0; counts the pixels written and reports progress (26 on a stop).
VELK_EXPORT [[nodiscard]] int32_t CTiffFile_PutPixels(CTiffFile* t, int32_t handle, const uint8_t* rows, int32_t column,
                                                      int32_t row, int32_t width, int32_t count);
// One uncompressed strip taller than 700 rows becomes strips of 700 rows.
VELK_EXPORT int32_t CTiffFile_SplitStrip(CTiffFile* t);

// ---- Byte strings ------------------------------------------------------------------------------
VELK_EXPORT void CByteString_CByteString(CByteString* s);
VELK_EXPORT void CByteString_Empty(CByteString* s);  // length 0, room kept
VELK_EXPORT void CByteString_DESTRUCTOR(CByteString* s);
VELK_EXPORT uint32_t CByteString_Length(const CByteString* s);
VELK_EXPORT [[nodiscard]] int32_t CByteString_Reserve(CByteString* s, uint32_t n);   // 0 with 7
VELK_EXPORT [[nodiscard]] int32_t CByteString_Append(CByteString* s, uint8_t byte);  // 0 with 13
VELK_EXPORT void CByteString_CopyOut(const CByteString* s, uint8_t* target);
VELK_EXPORT [[nodiscard]] int32_t CByteString_SetByte(CByteString* s, uint8_t byte);
VELK_EXPORT [[nodiscard]] int32_t CByteString_Copy(CByteString* s, const CByteString* from);  // 0 with 13
VELK_EXPORT uint8_t CByteString_At(const CByteString* s, uint32_t index);                     // 0 with 13

// ---- Import information ------------------------------------------------------------------------
// A copy of the listing of the file (free_velk), also after a failed open;
// none when nothing was listed.
VELK_EXPORT char* TIFFInfoText(const char* name);
// Sizes: bitmap = rows x bottom-up row length; file = bytes of the file.
VELK_EXPORT int32_t GetTIFFInfo(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                                int32_t* dpi, int32_t* photometric, int32_t* byte_order, uint32_t* bitmap_size,
                                uint32_t* file_size);
// 0 when GetTIFFInfo answered 1, else -1.
VELK_EXPORT int32_t TIF_INFO(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                             int32_t* dpi, int32_t* photometric, int32_t* byte_order, uint32_t* bitmap_size,
                             uint32_t* file_size);
// The georeference: flag 1 with a model transformation, 65535 without (the
// other outputs then untouched); rotation 0 to 3 quarter turns. 0, or -1
// when the file does not open.
VELK_EXPORT int32_t TIFG_INFO(const char* name, int16_t* flag, double* origin_x, double* origin_y, double* width,
                              double* height, double* per_pixel_x, double* per_pixel_y, int16_t* rotation);
// 1, or 0 with 2 (not opened), 12 (short header), 9 (bits other than 1, 4, 8, 24).
VELK_EXPORT int32_t GetBMPInfo(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                               int32_t* v_per_metre, int32_t* h_per_metre, uint32_t* bitmap_size, uint32_t* data_size);
VELK_EXPORT int32_t BMP_INFO(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                             int32_t* v_per_metre, int32_t* h_per_metre, uint32_t* bitmap_size, uint32_t* data_size);

// ---- BMP import ----------------------------------------------------------------------------------
// 1 done; 0 failed (last error: 2, 7, 9, 12, 26 stopped, 27 no room, or
// the store's). A failed import leaves an existing raster of that name as
// it was.
VELK_EXPORT [[nodiscard]] int32_t BMP2RAS(const char* bmp, const char* raster);
// One row of an RLE8 / RLE4 bitmap into `row` (`length` bytes, cleared
// first), decoding from *column; a delta that leaves the row sets *skip to
// the rows passed and *column to where the next row starts. 1, or 0 when
// the stream failed.
VELK_EXPORT int32_t GetRLE8Line(InStream* s, uint8_t* row, uint32_t length, int32_t* skip, int32_t* column);
VELK_EXPORT int32_t GetRLE4Line(InStream* s, uint8_t* row, uint32_t length, int32_t* skip, int32_t* column);
