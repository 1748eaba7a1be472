// The TIFF reader: header, first image file directory and the handlers of
// the known tags, each writing its lines into the record's listing.
//
// Everything read from the file is checked against the file before it is
// used: a value block must lie wholly inside the file (12 otherwise), and
// sizes are computed in 64 bits, so no count can make a block wrap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "internal.h"
#include "platform/files.h"
#include "raster/tiff.h"

namespace raster {
namespace {

// The tags the reader knows, by their numbers in the file.
enum TiffTag : uint16_t {
    kTagNewSubfileType = 254,
    kTagSubfileType = 255,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometricInterpretation = 262,
    kTagThreshholding = 263,
    kTagCellWidth = 264,
    kTagCellLength = 265,
    kTagFillOrder = 266,
    kTagDocumentName = 269,
    kTagImageDescription = 270,
    kTagMake = 271,
    kTagModel = 272,
    kTagStripOffsets = 273,
    kTagOrientation = 274,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagMinSampleValue = 280,
    kTagMaxSampleValue = 281,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagPageName = 285,
    kTagXPosition = 286,
    kTagYPosition = 287,
    kTagFreeOffsets = 288,
    kTagFreeByteCounts = 289,
    kTagGrayResponseUnit = 290,
    kTagGrayResponseCurve = 291,
    kTagT4Options = 292,
    kTagT6Options = 293,
    kTagResolutionUnit = 296,
    kTagPageNumber = 297,
    kTagTransferFunction = 301,
    kTagSoftware = 305,
    kTagDateTime = 306,
    kTagArtist = 315,
    kTagHostComputer = 316,
    kTagPredictor = 317,
    kTagWhitePoint = 318,
    kTagPrimaryChromaticities = 319,
    kTagColorMap = 320,
    kTagHalftoneHints = 321,
    kTagTileWidth = 322,
    kTagTileLength = 323,
    kTagTileOffsets = 324,
    kTagTileByteCounts = 325,
    kTagInkSet = 332,
    kTagInkNames = 333,
    kTagNumberOfInks = 334,
    kTagDotRange = 336,
    kTagTargetPrinter = 337,
    kTagExtraSamples = 338,
    kTagSampleFormat = 339,
    kTagSMinSampleValue = 340,
    kTagSMaxSampleValue = 341,
    kTagTransferRange = 342,
    kTagJPEGProc = 512,
    kTagJPEGInterchangeFormat = 513,
    kTagJPEGInterchangeFormatLngth = 514,
    kTagJPEGRestartInterval = 515,
    kTagJPEGLosslessPredictors = 517,
    kTagJPEGPointTransforms = 518,
    kTagJPEGQTables = 519,
    kTagJPEGDCTables = 520,
    kTagJPEGACTables = 521,
    kTagYCbCrCoefficients = 529,
    kTagYCbCrSubSampling = 530,
    kTagYCbCrPositioning = 531,
    kTagReferenceBlackWhite = 532,
    kTagCopyright = 33432,
    kTagModelPixelScale = 33550,
    // Listed under a placeholder name, yet known: its entry in kTags lets entry_step go on to the
    // next entry instead of ending the walk, and handle_tag keeps nothing of it.
    kTagUnnamed33918 = 33918,
    kTagModelTransformation = 33920,
    kTagModelTiepoint = 33922,
    kTagJPLModelTransformation = 34264,
    kTagGeoKeyDirectory = 34735,
    kTagGeoDoubleParams = 34736,
    kTagGeoAsciiParams = 34737,
};

// Pairs a tag number with the name shown in the listing. Being in this table is also what makes a
// tag known: entry_step ends the directory walk at the first number that tag_name cannot find.
struct TagName {
    uint16_t tag;
    const char* name;
};

// Ascending, as the listing names them.
constexpr TagName kTags[] = {
    {kTagNewSubfileType, "NewSubfileType"},
    {kTagSubfileType, "SubfileType"},
    {kTagImageWidth, "ImageWidth"},
    {kTagImageLength, "ImageLength"},
    {kTagBitsPerSample, "BitsPerSample"},
    {kTagCompression, "Compression"},
    {kTagPhotometricInterpretation, "PhotometricInterpretation"},
    {kTagThreshholding, "Threshholding"},
    {kTagCellWidth, "CellWidth"},
    {kTagCellLength, "CellLength"},
    {kTagFillOrder, "FillOrder"},
    {kTagDocumentName, "DocumentName"},
    {kTagImageDescription, "ImageDescription"},
    {kTagMake, "Make"},
    {kTagModel, "Model"},
    {kTagStripOffsets, "StripOffsets"},
    {kTagOrientation, "Orientation"},
    {kTagSamplesPerPixel, "SamplesPerPixel"},
    {kTagRowsPerStrip, "RowsPerStrip"},
    {kTagStripByteCounts, "StripByteCounts"},
    {kTagMinSampleValue, "MinSampleValue"},
    {kTagMaxSampleValue, "MaxSampleValue"},
    {kTagXResolution, "XResolution"},
    {kTagYResolution, "YResolution"},
    {kTagPlanarConfiguration, "PlanarConfiguration"},
    {kTagPageName, "PageName"},
    {kTagXPosition, "XPosition"},
    {kTagYPosition, "YPosition"},
    {kTagFreeOffsets, "FreeOffsets"},
    {kTagFreeByteCounts, "FreeByteCounts"},
    {kTagGrayResponseUnit, "GrayResponseUnit"},
    {kTagGrayResponseCurve, "GrayResponseCurve"},
    {kTagT4Options, "T4Options"},
    {kTagT6Options, "T6Options"},
    {kTagResolutionUnit, "ResolutionUnit"},
    {kTagPageNumber, "PageNumber"},
    {kTagTransferFunction, "TransferFunction"},
    {kTagSoftware, "Software"},
    {kTagDateTime, "DateTime"},
    {kTagArtist, "Artist"},
    {kTagHostComputer, "HostComputer"},
    {kTagPredictor, "Predictor"},
    {kTagWhitePoint, "WhitePoint"},
    {kTagPrimaryChromaticities, "PrimaryChromaticities"},
    {kTagColorMap, "ColorMap"},
    {kTagHalftoneHints, "HalftoneHints"},
    {kTagTileWidth, "TileWidth"},
    {kTagTileLength, "TileLength"},
    {kTagTileOffsets, "TileOffsets"},
    {kTagTileByteCounts, "TileByteCounts"},
    {kTagInkSet, "InkSet"},
    {kTagInkNames, "InkNames"},
    {kTagNumberOfInks, "NumberOfInks"},
    {kTagDotRange, "DotRange"},
    {kTagTargetPrinter, "TargetPrinter"},
    {kTagExtraSamples, "ExtraSamples"},
    {kTagSampleFormat, "SampleFormat"},
    {kTagSMinSampleValue, "SMinSampleValue"},
    {kTagSMaxSampleValue, "SMaxSampleValue"},
    {kTagTransferRange, "TransferRange"},
    {kTagJPEGProc, "JPEGProc"},
    {kTagJPEGInterchangeFormat, "JPEGInterchangeFormat"},
    {kTagJPEGInterchangeFormatLngth, "JPEGInterchangeFormatLngth"},
    {kTagJPEGRestartInterval, "JPEGRestartInterval"},
    {kTagJPEGLosslessPredictors, "JPEGLosslessPredictors"},
    {kTagJPEGPointTransforms, "JPEGPointTransforms"},
    {kTagJPEGQTables, "JPEGQTables"},
    {kTagJPEGDCTables, "JPEGDCTables"},
    {kTagJPEGACTables, "JPEGACTables"},
    {kTagYCbCrCoefficients, "YCbCrCoefficients"},
    {kTagYCbCrSubSampling, "YCbCrSubSampling"},
    {kTagYCbCrPositioning, "YCbCrPositioning"},
    {kTagReferenceBlackWhite, "ReferenceBlackWhite"},
    {kTagCopyright, "Copyright"},
    {kTagModelPixelScale, "ModelPixelScale"},
    {kTagUnnamed33918, "***UnknownTAG***"},
    {kTagModelTransformation, "ModelTransformation"},
    {kTagModelTiepoint, "ModelTiepoint"},
    {kTagJPLModelTransformation, "JPLModelTransformation"},
    {kTagGeoKeyDirectory, "GeoKeyDirectory"},
    {kTagGeoDoubleParams, "GeoDoubleParams"},
    {kTagGeoAsciiParams, "GeoAsciiParams"},
};
// A tag added to the table has to go in at its ascending place, and this count has to follow it.
// The assertion checks the number of rows only, not their order.
static_assert(std::size(kTags) == 82, "the tag table has 82 tags");

// Binary search, so it depends on kTags being ascending. lower_bound gives the first row not below
// `tag`, which for an absent number is the next higher row or the end; hence both tests before the
// name is returned. For 255 it finds SubfileType, for 260 it lands on 262 and returns null.
const char* tag_name(uint16_t tag) {
    const auto* end = std::end(kTags);
    const auto* it =
        std::lower_bound(std::begin(kTags), end, tag, [](const TagName& t, uint16_t v) { return t.tag < v; });
    return it != end && it->tag == tag ? it->name : nullptr;
}

// Indexed directly by the type number in the file, 1 to 12; the empty slot 0 keeps the numbers
// aligned. kTypeSizes has the same layout, so the two tables must change together.
constexpr const char* kTypeNames[] = {"",          "BYTE",   "ASCII", "SHORT",     "LONG",  "RATIONAL", "SBYTE",
                                      "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};
// Bytes of one value of each type. The 0 in the first slot makes a size computed for type 0 come
// out as no bytes at all.
constexpr uint32_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Size of each block made for an ASCII value, its closing zero included, so at most 255 characters
// of a longer text are kept.
constexpr uint32_t kAsciiBlock = 256;

// Looks at the first header byte only. read_header accepts nothing but 'II' and 'MM' before it
// decodes its first number, so one byte is enough to tell the two apart afterwards.
bool big_endian(const CTiffFile* t) { return t->header[0] == 'M'; }

// Assembles the value from single bytes, so neither the alignment of `p` nor the byte order of the
// machine matters. The bytes 01 00 give 256 in an 'MM' file and 1 in an 'II' file.
uint16_t order16(const CTiffFile* t, const uint8_t* p) {
    return big_endian(t) ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
uint32_t order32(const CTiffFile* t, const uint8_t* p) {
    return big_endian(t) ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                         : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
// Puts the eight bytes into little-endian order, reversing them for an 'MM' file, and copies them
// over a double. This relies on the machine storing doubles in that order; the memcpy avoids an
// unaligned read.
double order_double(const CTiffFile* t, const uint8_t* p) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = big_endian(t) ? p[7 - i] : p[i];
    double v = 0;
    std::memcpy(&v, b, 8);
    return v;
}

// ---- Listing ----------------------------------------------------------------------------------

bool append_info(CTiffFile* t, const std::string& line) {
    const uint64_t sep = t->info_length != 0 ? 2 : 0;
    // Room for the separator, the line and the closing zero. The zero is not counted in
    // info_length, so the next line overwrites it. With 1020 characters held in a block of 1024, a
    // line of 10 needs 1020 + 2 + 10 + 1 = 1033 and the block grows to 2048.
    const uint64_t need = uint64_t{t->info_length} + sep + line.size() + 1;
    if (need > 0x7FFF0000u) return false;
    if (need > t->info_capacity) {
        // Doubling keeps the number of copies low as lines are added one at a time. The first
        // block has at least 1024 bytes, and the upper clamp cannot fall below `need`, which was
        // held to the same limit above.
        uint64_t cap = std::max<uint64_t>(need, uint64_t{t->info_capacity} * 2);
        cap = std::max<uint64_t>(cap, 1024);
        cap = std::min<uint64_t>(cap, 0x7FFF0000u);
        auto* block = static_cast<char*>(calloc_velk(static_cast<uint32_t>(cap)));
        // The old block is released only after the new one exists, so a refused allocation leaves
        // the listing as it was, merely without this line.
        if (block == nullptr) return false;
        if (t->info != nullptr) std::memcpy(block, t->info, t->info_length);
        free_velk(t->info);
        t->info = block;
        t->info_capacity = static_cast<uint32_t>(cap);
    }
    if (sep != 0) {
        t->info[t->info_length++] = '\r';
        t->info[t->info_length++] = '\n';
    }
    std::memcpy(t->info + t->info_length, line.data(), line.size());
    t->info_length += static_cast<uint32_t>(line.size());
    t->info[t->info_length] = '\0';
    return true;
}

// Set when a line could not be kept: the open then fails with 7, so a
// listing is never shown with lines missing (one file is read at a time).
bool g_listing_lost = false;

// Each level is one tab in front of the text. A refused block is only remembered here, so the
// handlers need not check each line they write; open_tiff looks at the flag once the directory has
// been read. Building the string can also throw bad_alloc, which CTiffFile_Open catches.
void list(CTiffFile* t, int level, const std::string& text) {
    if (!append_info(t, std::string(level, '\t') + text)) g_listing_lost = true;
}

std::string whole(int64_t v) { return std::to_string(v); }

// Sign, whole part, point, then digits until the rest is at most 1e-8.
std::string real(double v) {
    // Infinities and NaN leave early because the digit loop works on a finite fraction.
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
    std::string s = v < 0 ? "-" : "";
    v = std::fabs(v);
    double w = std::floor(v), f = v - w;
    char buf[400];
    // The point is part of the format, so a whole number ends in it: 300 is listed as "300.". The
    // largest finite double has 309 digits before the point, which the buffer holds.
    std::snprintf(buf, sizeof buf, "%.0f.", w);
    s += buf;
    // Digits are cut, not rounded, and there are at most nine. For 2.75 the fraction 0.75 becomes
    // 7.5 and gives '7', the rest 0.5 becomes 5 and gives '5', and the rest 0 ends the loop with
    // "2.75".
    for (int i = 0; i < 9 && f > 1e-8; ++i) {
        f *= 10;
        const double d = std::floor(f);
        s += static_cast<char>('0' + static_cast<int>(d));
        f -= d;
    }
    return s;
}

// ---- Entries ------------------------------------------------------------------------------------

struct Entry {
    // The first three fields are already decoded to the machine's byte order by read_directory,
    // whereas `value` still holds the bytes in the order of the file.
    uint16_t tag;
    uint16_t type;
    // Number of values, not of bytes: three SHORT values have a count of 3 and take 6 bytes.
    uint32_t count;
    // Points into the directory block that read_directory frees when it returns, so an entry must
    // not be kept beyond that; whatever is to last is copied by the handlers.
    const uint8_t* value;  // the 4-byte value field, as stored
};

uint32_t type_size(uint16_t type) { return type <= 12 ? kTypeSizes[type] : 0; }

// Whether the values themselves sit in the 4-byte field rather than an offset to them. Two SHORT
// values take 4 bytes and are inline, three take 6 and are not. The product is taken in 64 bits so
// that a large count cannot wrap around to a small size.
bool is_inline(const Entry& e) {
    if (e.type == kTiffAscii) return e.count <= 4;
    return uint64_t{e.count} * type_size(e.type) <= 4;
}

// Has a meaning only where the values are not inline; otherwise the same four bytes are the values
// and not a position in the file.
uint32_t offset_of(const CTiffFile* t, const Entry& e) { return order32(t, e.value); }

// Sets the error cells through fail and yields 0, which becomes false in the handlers that return
// bool, so that they can end with `return failed(...)`.
int32_t failed(CTiffFile*, int32_t code) { return fail(code); }

// Reads `size` bytes at `offset`, wholly inside the file.
bool read_exact(CTiffFile* t, uint64_t offset, void* out, uint64_t size) {
    // The offset is tested first so that the subtraction cannot wrap, and the sum offset + size is
    // never formed. The last test protects the cast of the size to 32 bits in the read below.
    if (offset > t->file_size || size > t->file_size - offset || size > 0xFFFFFFFFu) return false;
    if (size == 0) return true;
    // A read that brings fewer bytes than asked counts as a failure, just like an error.
    return plat::file_read_at(t->file, static_cast<int64_t>(offset), out, static_cast<uint32_t>(size)) ==
           static_cast<int64_t>(size);
}

// A new block of the entry's values (ASCII: 256 bytes, at most 255
// characters, zero-terminated). Fails with 7 or 12; `bytes` is its size.
uint8_t* read_values(CTiffFile* t, const Entry& e, uint64_t* bytes = nullptr) {
    const uint32_t size = type_size(e.type);
    // Text is treated more leniently than other values: it is cut to 255 characters, and text
    // running past the end of the file is kept as far as it goes instead of failing. The zeroed
    // block makes whatever was not read end the string.
    if (e.type == kTiffAscii) {
        auto* block = static_cast<uint8_t*>(calloc_velk(kAsciiBlock));
        if (block == nullptr) {
            fail(kRasErrNoMemory);
            return nullptr;
        }
        const uint32_t n = std::min<uint32_t>(e.count, kAsciiBlock - 1);
        if (is_inline(e)) {
            std::memcpy(block, e.value, n);
        } else {
            const uint64_t offset = offset_of(t, e);
            // Bytes between the offset and the end of the file, 0 when the offset lies beyond it.
            // In a file of 1000 bytes, a text of 50 characters at offset 990 has 10 available, so
            // `take` is 10.
            const uint64_t avail = offset < t->file_size ? t->file_size - offset : 0;
            const auto take = static_cast<uint32_t>(std::min<uint64_t>(n, avail));
            if (take > 0) {
                const int64_t got = plat::file_read_at(t->file, static_cast<int64_t>(offset), block, take);
                // A failed read may have left part of its bytes in the block; clearing it makes
                // the text empty instead of arbitrary.
                if (got < 0) std::memset(block, 0, kAsciiBlock);
            }
        }
        block[kAsciiBlock - 1] = 0;
        if (bytes != nullptr) *bytes = kAsciiBlock;
        return block;
    }
    // Cannot wrap: a 32-bit count times at most 8 fits easily in 64 bits. The limit below then
    // makes the later casts to 32 bits lossless.
    const uint64_t total = uint64_t{e.count} * size;
    if (total == 0 || total > 0x7FFF0000u) {
        // No value, or more than any block could hold: the file cannot
        // hold what it names.
        fail(total == 0 ? kRasErrFormat : kRasErrShortRead);
        return nullptr;
    }
    // The range is checked before the block is allocated, so a huge count in a small file costs no
    // memory. read_exact repeats the test when it reads.
    if (!is_inline(e)) {
        const uint64_t offset = offset_of(t, e);
        if (offset > t->file_size || total > t->file_size - offset) {
            fail(kRasErrShortRead);
            return nullptr;
        }
    }
    auto* block = static_cast<uint8_t*>(calloc_velk(static_cast<uint32_t>(total)));
    if (block == nullptr) {
        fail(kRasErrNoMemory);
        return nullptr;
    }
    if (is_inline(e)) {
        std::memcpy(block, e.value, static_cast<size_t>(total));
    } else if (!read_exact(t, offset_of(t, e), block, total)) {
        free_velk(block);
        fail(kRasErrShortRead);
        return nullptr;
    }
    if (bytes != nullptr) *bytes = total;
    return block;
}

// Gives `block` to the record and frees what the field held, as happens when a directory names the
// same tag twice. The field must therefore be null or a block from calloc_velk, and the caller
// must not free `block` afterwards.
template <typename T>
void replace(T*& field, void* block) {
    free_velk(field);
    field = static_cast<T*>(block);
}

// The scalar rule; false (listed, 9) for a type without one.
bool scalar(CTiffFile* t, const Entry& e, int64_t& v) {
    // Reads the first value from the entry's own field. A BYTE or SHORT takes the first bytes of
    // the field in either byte order, so order16 is applied to its start and not to the low half
    // of a 32-bit number.
    switch (e.type) {
        case kTiffByte:
        case kTiffSByte:
        case kTiffUndefined: v = e.value[0]; return true;
        case kTiffShort: v = order16(t, e.value); return true;
        case kTiffSShort: v = static_cast<int16_t>(order16(t, e.value)); return true;
        case kTiffLong:
        case kTiffSLong: v = order32(t, e.value); return true;
        default:
            list(t, 3, "***BAD TYPE FOR TAG***");
            fail(kRasErrFormat);
            return false;
    }
}

// Takes the low sixteen bits as a signed number: 65535 becomes -1, and 32767 stays as it is.
int64_t signed16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Lists the value, sets the format error and returns false, so that a handler can return its
// result directly. The error cell then makes entry_step stop the walk.
bool unknown_value(CTiffFile* t, int64_t v) {
    list(t, 4, "***UNKNOWN VALUE*** " + whole(v));
    fail(kRasErrFormat);
    return false;
}

// A scalar from 1 to the number of names, listed by name.
bool named(CTiffFile* t, const Entry& e, uint16_t& field, std::initializer_list<const char*> names, int first = 1) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    // Stored before it is checked, so after a failure the field holds the value that was refused.
    field = static_cast<uint16_t>(v);
    // `first` is the number that the first name stands for. With the default 1, a ResolutionUnit
    // of 2 gives index 1 and lists "Inch"; ExtraSamples passes 0 because its names start there. A
    // value below `first` gives a negative index and is refused.
    const int64_t index = static_cast<uint16_t>(v) - first;
    if (index < 0 || index >= static_cast<int64_t>(names.size())) return unknown_value(t, static_cast<uint16_t>(v));
    list(t, 3, names.begin()[index]);
    return true;
}

bool rational(CTiffFile* t, const Entry& e, double& field, const char* label) {
    if (e.count > 1) {
        list(t, 3, "***BAD COUNT FOR TAG***");
        return failed(t, kRasErrFormat);
    }
    if (e.type != kTiffRational && e.type != kTiffSRational) {
        list(t, 3, "***BAD TYPE FOR TAG***");
        return failed(t, kRasErrFormat);
    }
    uint8_t b[8];
    // Always read from the offset, without asking is_inline: a numerator and a denominator of four
    // bytes each never fit in the value field.
    if (!read_exact(t, offset_of(t, e), b, 8)) return failed(t, kRasErrShortRead);
    const uint32_t num = order32(t, b), den = order32(t, b + 4);
    // Must come before the division below, which is done in integers and is undefined for a zero
    // divisor.
    if (den == 0) {
        list(t, 0, "***BAD RATIONAL VALUE***");
        return failed(t, kRasErrFormat);
    }
    field = static_cast<double>(static_cast<uint16_t>(num / den));
    list(t, 3, std::string(label) + real(field));
    return true;
}

// Keeps a zero-terminated copy of the entry's values in `field` and lists it behind the label.
// Because the field is used as a C string from here on, a terminator has to be ensured before
// replace hands the block over.
bool text(CTiffFile* t, const Entry& e, char*& field, const char* label) {
    uint64_t bytes = 0;
    uint8_t* block = read_values(t, e, &bytes);
    if (block == nullptr) return false;
    // A text tag of another type than ASCII (a damaged file) brings its
    // values unterminated: the text ends after them.
    if (std::memchr(block, 0, static_cast<size_t>(bytes)) == nullptr) {
        // One byte longer than the values and zeroed by calloc_velk, so the byte after the copy is
        // the terminator. For five BYTE values without a zero the new block has six bytes.
        auto* ended = static_cast<uint8_t*>(calloc_velk(static_cast<uint32_t>(bytes + 1)));
        if (ended == nullptr) {
            free_velk(block);
            return failed(t, kRasErrNoMemory);
        }
        std::memcpy(ended, block, static_cast<size_t>(bytes));
        free_velk(block);
        block = ended;
    }
    replace(field, block);
    list(t, 4, std::string(label) + field);
    return true;
}

// Keeps an array as raw bytes in the order of the file; readers decode it with tiff_u16, tiff_u32
// or tiff_value. The size of one value is stored for tags that may come in more than one width,
// and a null `value_size` skips both storing and listing it.
bool values(CTiffFile* t, const Entry& e, uint8_t*& field, uint32_t& count, uint16_t* value_size) {
    uint8_t* block = read_values(t, e);
    if (block == nullptr) return false;
    replace(field, block);
    count = e.count;
    if (value_size != nullptr) {
        *value_size = static_cast<uint16_t>(type_size(e.type));
        list(t, 3, "One value size:" + whole(*value_size));
    }
    return true;
}

bool bad_type(CTiffFile* t) {
    list(t, 3, "***BAD TYPE FOR TAG***");
    return failed(t, kRasErrFormat);
}
bool bad_count(CTiffFile* t) {
    list(t, 3, "***BAD COUNT FOR TAG***");
    return failed(t, kRasErrFormat);
}

// Reads the first `keep` values of the entry, which may be fewer than the file has. They stay in
// the byte order of the file, so they are to be read through tiff_double and not directly from the
// field.
bool doubles(CTiffFile* t, const Entry& e, double*& field, uint32_t keep) {
    Entry use = e;
    use.count = keep;
    uint8_t* block = read_values(t, use);
    if (block == nullptr) return false;
    replace(field, block);
    return true;
}

bool new_subfile_type(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    t->NewSubfileType = static_cast<uint32_t>(v);
    list(t, 3, "NewSubfileType = " + whole(v));
    // The three lowest bits are independent of each other, so each gives a line of its own. A
    // value of 2 is listed as full resolution, multi page and not a mask.
    list(t, 4, v & 1 ? "reduced-resolution image data" : "full-resolution image data");
    list(t, 4, v & 2 ? "multi page image" : "single page image");
    list(t, 4, v & 4 ? "image defines trancparency mask for another image" : "image is not mask for another image");
    return true;
}

bool subfile_type(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    t->SubfileType = static_cast<uint16_t>(v);
    list(t, 3, "SubfileType = " + whole(static_cast<uint16_t>(v)));
    switch (static_cast<uint16_t>(v)) {
        case 1: list(t, 4, "full-resolution image data"); return true;
        case 2: list(t, 4, "reduced-resolution image data"); return true;
        case 3: list(t, 4, "a single page of a multi-page image"); return true;
        default: return unknown_value(t, static_cast<uint16_t>(v));
    }
}

bool bits_per_sample(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    // With a count other than 1 the value field is not read at all: the depth is taken as 24 bits,
    // which fits three samples of eight. Samples beyond three are counted in extra_bytes, so a
    // count of 4 gives 1.
    if (e.count != 1) {
        list(t, 3, "***Count = " + whole(e.count));
        list(t, 3, "***Forced to 1***");
        if (e.count > 3) {
            t->extra_bytes = e.count - 3;
            list(t, 3, "Extra Bytes = " + whole(t->extra_bytes));
            list(t, 3, "***Value Forced to 24***");
        }
        v = 24;
    } else if (!scalar(t, e, v)) {
        return false;
    }
    t->BitsPerSample = static_cast<uint16_t>(v);
    list(t, 3, "BitsPerSample = " + whole(t->BitsPerSample));
    // Derives the largest sample from the depth when none is known: 4 bits give 15, 8 bits give
    // 255. In an ascending directory MaxSampleValue comes later and overwrites this preset.
    if (t->MaxSampleValue == 0 && t->BitsPerSample <= 8) {
        t->MaxSampleValue = static_cast<uint16_t>((1u << t->BitsPerSample) - 1);
        list(t, 3, "Preset MaxSampleValue = " + whole(t->MaxSampleValue));
    }
    return true;
}

bool t4_options(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    // The whole number is kept, while the lines below describe its three lowest bits, which are
    // independent of each other.
    t->T4Options = static_cast<int32_t>(signed16(v));
    list(t, 3, v & 1 ? "2-dimensional coding" : "1-dimensional coding");
    list(t, 3, v & 2 ? "uncompressed mode" : "no uncompressed mode");
    list(t, 3, v & 4 ? "fill bits before EOL" : "no fill bits before EOL");
    return true;
}

bool model_pixel_scale(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffDouble) return bad_type(t);
    if (e.count != 3) return bad_count(t);
    if (!doubles(t, e, t->ModelPixelScale, 3)) return false;
    for (uint32_t i = 0; i < 3; ++i) list(t, 3, "SCALE =" + real(tiff_double(t, t->ModelPixelScale, i)));
    return true;
}

// Each tiepoint is six doubles, hence the test of the count: 12 values make two points, while 0 or
// 8 are refused with a format error.
bool model_tiepoint(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffDouble) return bad_type(t);
    if (e.count % 6 != 0 || e.count == 0) return bad_count(t);
    if (!doubles(t, e, t->ModelTiepoint, e.count)) return false;
    t->TiepointCount = e.count / 6;
    list(t, 3, "N points:" + whole(t->TiepointCount));
    for (uint32_t p = 0; p < t->TiepointCount; ++p) {
        list(t, 4, "Point:" + whole(p));
        // Value k of point p lies at 6p + k, so the second point starts at index 6.
        for (uint32_t k = 0; k < 6; ++k) list(t, 5, "COORD =" + real(tiff_double(t, t->ModelTiepoint, 6 * p + k)));
    }
    return true;
}

bool model_transformation(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffDouble) return bad_type(t);
    // More than 16 values are accepted, but only the first 16, a 4 by 4 matrix, are read and kept.
    if (e.count < 16) return bad_count(t);
    if (!doubles(t, e, t->ModelTransformation, 16)) return false;
    for (uint32_t i = 0; i < 16; ++i) list(t, 5, "V =" + real(tiff_double(t, t->ModelTransformation, i)));
    return true;
}

bool geo_double_params(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffDouble) return bad_type(t);
    // A count of 0 is refused inside read_values, which sets the format error for an entry without
    // values.
    if (!doubles(t, e, t->GeoDoubleParams, e.count)) return false;
    t->GeoDoubleCount = e.count;
    list(t, 3, "N:" + whole(e.count));
    for (uint32_t i = 0; i < e.count; ++i) list(t, 5, "V =" + real(tiff_double(t, t->GeoDoubleParams, i)));
    return true;
}

bool image_side(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    // Width and length share this handler, and the tag picks the field. The number is stored and
    // listed before the limit is tested, so the listing of a refused file still shows the side
    // that was too large.
    const auto n = static_cast<uint32_t>(v);
    (e.tag == kTagImageWidth ? t->ImageWidth : t->ImageLength) = n;
    list(t, 3, std::string(e.tag == kTagImageWidth ? "ImageWidth = " : "ImageLength = ") + whole(n));
    if (n > kTiffMaxSide) return failed(t, kTifErrTooLarge);
    return true;
}

bool compression(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    const auto c = static_cast<uint16_t>(v);
    t->Compression = c;
    const char* name = nullptr;
    switch (c) {
        case kTiffUncompressed: name = "Uncompressed"; break;
        case kTiffHuffman: name = "CCITT 1D (Huffman)"; break;
        case kTiffGroup3: name = "Group 3 Fax"; break;
        case kTiffGroup4: name = "Group 4 Fax"; break;
        case kTiffLzw: name = "LZW"; break;
        case kTiffJpeg: name = "JPEG"; break;
        case kTiffPackBits: name = "PackBits"; break;
        default: return unknown_value(t, c);
    }
    list(t, 3, name);
    // The three CCITT schemes code black and white pixels, so a depth of 0 is replaced by 1. The
    // constructor starts the depth at 1, so this matters when the BitsPerSample tag itself gave 0.
    if (c >= 2 && c <= 4 && t->BitsPerSample == 0) {
        t->BitsPerSample = 1;
        list(t, 3, "Preset BitsPerSample = 1");
    }
    return true;
}

bool photometric(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    if (!scalar(t, e, v)) return false;
    auto p = static_cast<uint16_t>(v);
    // An image of one bit can only be one of the two black-and-white kinds; anything higher is
    // taken as 0, "Zero is White". BitsPerSample has the lower tag number, so in an ascending
    // directory the depth is already known here.
    if (t->BitsPerSample == 1 && p > 1) p = 0;
    t->PhotometricInterpretation = p;
    static const char* const kNames[] = {
        "Zero is White", "Zero is Black", "RGB",   "Palette-color image", "Transparency mask", "CMYK",
        "YCbCr",         nullptr,         "CIELab"};
    // The table is indexed by the value. Number 7 has no name and is refused like those above 8;
    // the range is tested first so that the table is never read past its end.
    if (p > 8 || kNames[p] == nullptr) return unknown_value(t, p);
    list(t, 3, kNames[p]);
    return true;
}

bool strip_offsets(CTiffFile* t, const Entry& e) {
    if (!values(t, e, t->StripOffsets, t->StripOffsetsCount, &t->StripOffsetsSize)) return false;
    // tiff_value reads either two or four bytes per value, so offsets of another width could not
    // be decoded later.
    if (t->StripOffsetsSize != 2 && t->StripOffsetsSize != 4) return failed(t, kRasErrFormat);
    // A single strip without a byte count is given one computed from the image size: 100 by 50
    // pixels of 8 bits make 5000 bytes. Width, length and depth have lower tag numbers and so are
    // there in an ascending directory. A StripByteCounts tag that follows replaces the preset.
    if (t->StripByteCounts == nullptr && e.count == 1) {
        const uint64_t bytes = uint64_t{t->ImageWidth} * t->ImageLength * t->BitsPerSample / 8;
        // The stored count has 32 bits, so a larger product is held at the maximum instead of
        // being cut to its low bits.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
        auto* block = static_cast<uint8_t*>(calloc_velk(4));
        if (block == nullptr) return failed(t, kRasErrNoMemory);
        // Written in the byte order of the file, as if it had been read from there, because
        // tiff_value will decode it that way.
        if (big_endian(t)) {
            block[0] = static_cast<uint8_t>(n >> 24);
            block[1] = static_cast<uint8_t>(n >> 16);
            block[2] = static_cast<uint8_t>(n >> 8);
            block[3] = static_cast<uint8_t>(n);
        } else {
            velk::put_le32(block, n);
        }
        replace(t->StripByteCounts, block);
        t->StripByteCountsSize = 4;
        t->StripByteCountsCount = 1;
        list(t, 3, "Preset StripByteCounts = " + whole(n));
        list(t, 3, "Preset StripByteCountsTypeSize = 4");
    }
    return true;
}

bool geo_key_directory(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffShort) return bad_type(t);
    // A key is a group of four SHORT values, so the count must be a multiple of four: 16 values
    // are four keys.
    if (e.count % 4 != 0 || e.count == 0) return bad_count(t);
    uint8_t* block = read_values(t, e);
    if (block == nullptr) return false;
    // Converts the block in place to the machine's byte order. GeoKeyDirectory therefore differs
    // from the other arrays: it is read directly, as in the loop below, and passing it through
    // tiff_u16 would swap the bytes of an 'MM' file a second time.
    for (uint32_t i = 0; i < e.count; ++i) {
        const uint16_t s = order16(t, block + 2 * i);
        std::memcpy(block + 2 * i, &s, 2);
    }
    replace(t->GeoKeyDirectory, block);
    t->GeoKeyCount = e.count / 4;
    list(t, 3, "N Keys:" + whole(t->GeoKeyCount));
    for (uint32_t k = 0; k < t->GeoKeyCount; ++k) {
        list(t, 4, "Seria:" + whole(k));
        for (uint32_t i = 0; i < 4; ++i) list(t, 5, "VALUE =" + whole(t->GeoKeyDirectory[4 * k + i]));
    }
    return true;
}

bool geo_ascii_params(CTiffFile* t, const Entry& e) {
    if (e.type != kTiffAscii) return bad_type(t);
    uint8_t* block = read_values(t, e);
    if (block == nullptr) return false;
    replace(t->GeoAsciiParams, block);
    // This is the count given in the file, which may be above the 255 characters that read_values
    // keeps; the text in the block ends at its zero.
    t->GeoAsciiCount = e.count;
    list(t, 3, "N:" + whole(e.count));
    list(t, 0, t->GeoAsciiParams);
    return true;
}

// Sends an entry to the code for its tag. Tags that differ only in the target field share a case
// and choose the field by e.tag. A failing handler returns false and has also set the error cells,
// which is what entry_step goes by.
bool handle_tag(CTiffFile* t, const Entry& e) {
    int64_t v = 0;
    switch (e.tag) {
        case kTagNewSubfileType: return new_subfile_type(t, e);
        case kTagSubfileType: return subfile_type(t, e);
        case kTagImageWidth:
        case kTagImageLength: return image_side(t, e);
        case kTagBitsPerSample: return bits_per_sample(t, e);
        case kTagCompression: return compression(t, e);
        case kTagPhotometricInterpretation: return photometric(t, e);
        case kTagThreshholding:
            return named(t, e, t->Threshholding,
                         {"Nodithering or halftoting", "Dither or halftoting", "Randomized process"});
        case kTagCellWidth:
        case kTagCellLength:
            if (!scalar(t, e, v)) return false;
            (e.tag == kTagCellWidth ? t->CellWidth : t->CellLength) = static_cast<uint16_t>(v);
            list(t, 3,
                 std::string(e.tag == kTagCellWidth ? "CellWidth:" : "CellLength:") + whole(static_cast<uint16_t>(v)));
            return true;
        case kTagFillOrder: return named(t, e, t->FillOrder, {"Higher-order", "Lower-order"});
        case kTagDocumentName: return text(t, e, t->DocumentName, "DocumentName:");
        case kTagImageDescription: return text(t, e, t->ImageDescription, "ImageDescription:");
        case kTagMake: return text(t, e, t->Make, "Scanner manufacturer:");
        case kTagModel: return text(t, e, t->Model, "Model:");
        case kTagPageName: return text(t, e, t->PageName, "PageName:");
        case kTagHostComputer: return text(t, e, t->HostComputer, "Host computer:");
        case kTagInkNames: return text(t, e, t->InkNames, "InkNames:");
        case kTagTargetPrinter: return text(t, e, t->TargetPrinter, "TargetPrinter:");
        case kTagSoftware: return text(t, e, t->Software, "");
        case kTagDateTime: return text(t, e, t->DateTime, "");
        case kTagArtist: return text(t, e, t->Artist, "");
        case kTagCopyright: return text(t, e, t->Copyright, "");
        case kTagStripOffsets: return strip_offsets(t, e);
        case kTagStripByteCounts:
            return values(t, e, t->StripByteCounts, t->StripByteCountsCount, &t->StripByteCountsSize);
        case kTagTileOffsets:
        case kTagTileByteCounts:
        case kTagDotRange: {
            bool ok = e.tag == kTagTileOffsets ? values(t, e, t->TileOffsets, t->TileOffsetsCount, &t->TileOffsetsSize)
                      : e.tag == kTagTileByteCounts
                          ? values(t, e, t->TileByteCounts, t->TileByteCountsCount, &t->TileByteCountsSize)
                          : values(t, e, t->DotRange, t->DotRangeCount, &t->DotRangeSize);
            if (ok) list(t, 4, "OK");
            return ok;
        }
        case kTagOrientation:
            return named(t, e, t->Orientation,
                         {"(row-col)top-left", "(row-col)top-right", "(row-col)bottom-right", "(row-col)bottom-left",
                          "(row-col)left-top", "(row-col)right-top", "(row-col)right-bottom", "(row-col)left-bottom"});
        case kTagSamplesPerPixel:
            if (!scalar(t, e, v)) return false;
            t->SamplesPerPixel = static_cast<uint16_t>(v);
            list(t, 3, "SamplesPerPixel = " + whole(t->SamplesPerPixel));
            return true;
        case kTagRowsPerStrip:
        case kTagTileWidth:
        case kTagTileLength: {
            if (!scalar(t, e, v)) return false;
            const auto n = static_cast<int32_t>(signed16(v));
            (e.tag == kTagRowsPerStrip ? t->RowsPerStrip : e.tag == kTagTileWidth ? t->TileWidth : t->TileLength) = n;
            list(t, 3,
                 std::string(e.tag == kTagRowsPerStrip ? "RowsPerStrip:"
                             : e.tag == kTagTileWidth  ? "TileWidth:"
                                                       : "TileLength:") +
                     whole(n));
            return true;
        }
        case kTagMinSampleValue:
        case kTagMaxSampleValue:
            if (!scalar(t, e, v)) return false;
            (e.tag == kTagMinSampleValue ? t->MinSampleValue : t->MaxSampleValue) = static_cast<uint16_t>(v);
            list(t, 3,
                 std::string(e.tag == kTagMinSampleValue ? "MinSampleValue:" : "MaxSampleValue:") +
                     whole(static_cast<uint16_t>(v)));
            return true;
        case kTagXResolution: return rational(t, e, t->XResolution, "XResolution =");
        case kTagYResolution: return rational(t, e, t->YResolution, "YResolution =");
        case kTagXPosition: return rational(t, e, t->XPosition, "XPosition =");
        case kTagYPosition: return rational(t, e, t->YPosition, "YPosition =");
        case kTagPlanarConfiguration:
            return named(t, e, t->PlanarConfiguration, {"Chunky (RGBRGBRGB...) ", "Planar (RRRR...GGGG...BBBB)"});
        case kTagFreeOffsets:
        case kTagFreeByteCounts:
        case kTagGrayResponseCurve:
        case kTagSampleFormat: {
            bool ok = e.tag == kTagFreeOffsets      ? values(t, e, t->FreeOffsets, t->FreeOffsetsCount, nullptr)
                      : e.tag == kTagFreeByteCounts ? values(t, e, t->FreeByteCounts, t->FreeByteCountsCount, nullptr)
                      : e.tag == kTagGrayResponseCurve
                          ? values(t, e, t->GrayResponseCurve, t->GrayResponseCurveCount, nullptr)
                          : values(t, e, t->SampleFormat, t->SampleFormatCount, nullptr);
            if (ok) list(t, 4, "OK");
            return ok;
        }
        case kTagGrayResponseUnit:
            return named(t, e, t->GrayResponseUnit,
                         {"tenths of unit", "hundredths of unit", "thousandths of unit", "ten-thousandths of unit",
                          "hundred-thousandths of unit"});
        case kTagT4Options: return t4_options(t, e);
        case kTagT6Options:
            if (!scalar(t, e, v)) return false;
            t->T6Options = static_cast<int32_t>(signed16(v));
            if (v & 2) list(t, 3, "if ucompressed mode is allowed in the encoding");
            return true;
        case kTagResolutionUnit:
            return named(t, e, t->ResolutionUnit, {"No absolute unit of measurement", "Inch", "Centimeter"});
        case kTagPageNumber:
            if (!scalar(t, e, v)) return false;
            t->PageNumber = static_cast<uint16_t>(v);
            list(t, 3, "PageNumber:" + whole(t->PageNumber));
            return true;
        case kTagPredictor: return named(t, e, t->Predictor, {"No prediction", "Horizontal differencing"});
        case kTagColorMap: {
            // Entries are read as 16-bit values: the count is what the
            // block holds of them, whatever type a damaged file gives.
            uint64_t bytes = 0;
            uint8_t* block = read_values(t, e, &bytes);
            if (block == nullptr) return false;
            replace(t->ColorMap, block);
            // A map for 8 bits has 3 times 256 entries of two bytes: 1536 bytes, so the count is
            // 768.
            t->ColorMapCount = static_cast<uint32_t>(bytes / 2);
            // Only a remark in the listing: the map is kept and the walk goes on, since no error
            // is set.
            if (t->BitsPerSample != 4 && t->BitsPerSample != 8) list(t, 4, "***BAD BitsPerSample***");
            list(t, 4, "OK");
            return true;
        }
        case kTagHalftoneHints:
            // The two 16-bit hints fill the four bytes of the value field, so both are taken from
            // the entry itself and nothing is read from the file.
            t->HalftoneHints[0] = order16(t, e.value);
            t->HalftoneHints[1] = order16(t, e.value + 2);
            list(t, 3, "HalftoneHints[0]:" + whole(t->HalftoneHints[0]));
            list(t, 3, "HalftoneHints[1]:" + whole(t->HalftoneHints[1]));
            return true;
        case kTagInkSet: return named(t, e, t->InkSet, {"CMYK", "not CMYK"});
        case kTagNumberOfInks:
            if (!scalar(t, e, v)) return false;
            t->NumberOfInks = static_cast<uint16_t>(v);
            list(t, 3, "NumberOfInks:" + whole(t->NumberOfInks));
            return true;
        case kTagExtraSamples:
            return named(t, e, t->ExtraSamples, {"Unspecified", "Associated alpha data", "Unassociated alpha data"}, 0);
        case kTagModelPixelScale: return model_pixel_scale(t, e);
        case kTagModelTiepoint: return model_tiepoint(t, e);
        case kTagModelTransformation:
        case kTagJPLModelTransformation: return model_transformation(t, e);
        case kTagGeoKeyDirectory: return geo_key_directory(t, e);
        case kTagGeoDoubleParams: return geo_double_params(t, e);
        case kTagGeoAsciiParams: return geo_ascii_params(t, e);
        // Reached for tags that are in kTags but have no case, such as WhitePoint or the JPEG
        // tables. Numbers outside the table do not come this far, because entry_step stops before
        // the call.
        default: return true;  // known, nothing kept
    }
}

// One entry: 1 go on, 0 stop (an unknown tag without error, or a failure).
bool entry_step(CTiffFile* t, const Entry& e) {
    const char* name = tag_name(e.tag);
    list(t, 1, name != nullptr ? "TAG " + whole(e.tag) + " (" + name + ")" : whole(e.tag) + " ***UNKNOWN***");
    list(t, 2, std::string("type : ") + (e.type >= 1 && e.type <= 12 ? kTypeNames[e.type] : "***UNKNOWN***"));
    // An invalid type ends the walk before any handler runs, so the handlers see only types 1 to
    // 12, for which the size table has an entry.
    if (e.type < 1 || e.type > 12) {
        fail(kRasErrFormat);
        return false;
    }
    list(t, 2, "count : " + whole(e.count));
    // Ends the walk without an error: the tags handled so far are kept and the file still opens.
    // The entry has been listed by then, so the listing shows where the reading stopped.
    if (name == nullptr) return false;
    if (!is_inline(e)) list(t, 2, "offset : " + whole(offset_of(t, e)));
    handle_tag(t, e);
    // The exception cell decides, not the result of handle_tag. It has to be 0 when the walk
    // starts, which open_tiff sees to; otherwise an old code would stop the walk after the first
    // entry.
    return getEXCEPTION_CODE() == 0;
}

bool read_header(CTiffFile* t) {
    list(t, 0, "FILE HEADER");
    // Must come before the first use of order16 or order32, which take the byte order from this
    // header.
    if (!read_exact(t, 0, t->header, 8)) return failed(t, kRasErrShortRead);
    if (t->header[0] == 'I' && t->header[1] == 'I') {
        list(t, 1, "byte order: 'II' - little-endian ( Intel )");
    } else if (t->header[0] == 'M' && t->header[1] == 'M') {
        list(t, 1, "byte order: 'MM' - big-endian ( Motorlla )");
    } else {
        list(t, 1, "byte order: ***UNKNOWN*** ");
        return failed(t, kTifErrByteOrder);
    }
    // The number 42 follows the two order bytes and is stored in that order, so it also confirms
    // that the order was read correctly.
    if (order16(t, t->header + 2) != 42) {
        list(t, 1, "forty_two magic number: ***BAD*** ");
        return failed(t, kRasErrFormat);
    }
    list(t, 1, "forty_two magic number: OK");
    list(t, 1, "IFD offset: " + whole(order32(t, t->header + 4)));
    return true;
}

bool read_directory(CTiffFile* t) {
    const uint32_t offset = order32(t, t->header + 4);
    // An offset of 0 means that there is no directory. This is not an error: the file opens with
    // the values set by the constructor or left by an earlier reading.
    if (offset == 0) return true;
    list(t, 0, "IMAGE FILE DIRECTORY");
    uint8_t c[2];
    if (!read_exact(t, offset, c, 2)) return failed(t, kRasErrShortRead);
    const uint16_t count = order16(t, c);
    list(t, 1, "N entries: " + whole(count));
    if (count == 0) return true;
    // Twelve bytes per entry, plus the four bytes with the offset of the next directory. For 10
    // entries that is 124. The count has 16 bits, so the largest table stays below 1 MiB.
    const uint64_t bytes = uint64_t{count} * 12 + 4;
    // The first test keeps the subtraction in the second from wrapping. Both run before the
    // allocation, so a false count takes no memory.
    if (uint64_t{offset} + 2 > t->file_size || bytes > t->file_size - offset - 2) return failed(t, kRasErrShortRead);
    auto* block = static_cast<uint8_t*>(calloc_velk(static_cast<uint32_t>(bytes)));
    if (block == nullptr) return failed(t, kRasErrNoMemory);
    // Frees the table on every way out, including a bad_alloc thrown while a line of the listing
    // is built.
    struct BlockGuard {
        uint8_t* p;
        ~BlockGuard() { free_velk(p); }
    } guard{block};
    if (!read_exact(t, uint64_t{offset} + 2, block, bytes)) return failed(t, kRasErrShortRead);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = block + 12 * i;
        // Decodes one entry: tag at byte 0, type at 2, count at 4 and the value field at 8. The
        // value stays undecoded because its layout depends on the type.
        const Entry e{order16(t, p), order16(t, p + 2), order32(t, p + 4), p + 8};
        if (!entry_step(t, e)) break;
    }
    // Tells a failure from a walk that ended early at an unknown tag, which leaves the exception
    // cell at 0 and counts as success.
    const bool ok = getEXCEPTION_CODE() == 0;
    // The next directory is only listed; it is not read.
    if (ok) list(t, 1, "offset of the next IFD: " + whole(order32(t, block + 12 * count)));
    return ok;
}

// Every field that owns a block has to be in this list, or its memory is lost. The pointers are
// not cleared here, so the record must be reset before it is used again, as the destructor does.
void free_blocks(CTiffFile* t) {
    void* blocks[] = {t->SampleFormat,
                      t->TargetPrinter,
                      t->DotRange,
                      t->InkNames,
                      t->TileByteCounts,
                      t->TileOffsets,
                      t->PageName,
                      t->DocumentName,
                      t->Model,
                      t->Make,
                      t->ImageDescription,
                      t->HostComputer,
                      t->GrayResponseCurve,
                      t->FreeOffsets,
                      t->FreeByteCounts,
                      t->DateTime,
                      t->Copyright,
                      t->Artist,
                      t->StripByteCounts,
                      t->StripOffsets,
                      t->Software,
                      t->ColorMap,
                      t->info,
                      t->ModelPixelScale,
                      t->ModelTiepoint,
                      t->GeoKeyDirectory,
                      t->GeoDoubleParams,
                      t->GeoAsciiParams,
                      t->ModelTransformation};
    for (void* b : blocks) free_velk(b);
}

}  // namespace
}  // namespace raster

using namespace raster;

uint32_t tiff_u16(const CTiffFile* t, const void* block, uint32_t index) {
    // The index is widened before it is multiplied, so the byte position cannot wrap. The index is
    // not checked against the length of the block; that is up to the caller, as in the other
    // readers below.
    return order16(t, static_cast<const uint8_t*>(block) + 2 * uint64_t{index});
}
uint32_t tiff_u32(const CTiffFile* t, const void* block, uint32_t index) {
    return order32(t, static_cast<const uint8_t*>(block) + 4 * uint64_t{index});
}
double tiff_double(const CTiffFile* t, const void* block, uint32_t index) {
    return order_double(t, static_cast<const uint8_t*>(block) + 8 * uint64_t{index});
}
// `size` is the value size stored beside an array, such as StripOffsetsSize: 2 reads sixteen bits,
// and anything else reads thirty-two.
uint32_t tiff_value(const CTiffFile* t, const void* block, uint16_t size, uint32_t index) {
    return size == 2 ? tiff_u16(t, block, index) : tiff_u32(t, block, index);
}

// Clears the record without freeing anything, so it is meant for raw memory or for a record whose
// blocks have just been freed. The fields set after the memset are those whose value for an absent
// tag is not 0.
void CTiffFile_CTiffFile(CTiffFile* t) {
    if (t == nullptr) return;
    std::memset(t, 0, sizeof *t);
    t->NumberOfInks = 4;
    t->InkSet = 1;
    t->Predictor = 1;
    t->Threshholding = 1;
    t->PlanarConfiguration = 1;
    t->Orientation = 1;
    t->GrayResponseUnit = 2;
    t->FillOrder = 1;
    t->YResolution = t->XResolution = 300.0;
    t->ResolutionUnit = 2;
    t->Compression = 1;
    t->BitsPerSample = 1;
    CTiff_BuildCodeTree();
}

namespace raster {
namespace {

int32_t open_tiff(CTiffFile* t, const char* name) {
    // entry_step and read_directory judge success by this cell, so a code left by an earlier call
    // has to be cleared first.
    setEXCEPTION_CODE(0);
    CTiffFile_Close(t);
    g_listing_lost = false;
    // A null name is given the full length, so the one test below refuses null names and overlong
    // names alike.
    const size_t n = name != nullptr ? strnlen(name, kRasterNameSize) : kRasterNameSize;
    if (n >= kRasterNameSize) return fail(kRasErrOpen);
    // Clearing the whole field first leaves nothing of an earlier, longer name behind the new one.
    std::memset(t->name, 0, sizeof t->name);
    std::memcpy(t->name, name, n);
    list(t, 0, std::string("FILENAME: ") + t->name);
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenExisting;
    const int32_t h = plat::file_open(t->name, spec);
    if (h <= 0) return fail(kRasErrOpen);
    const int64_t size = plat::file_size(h);
    // The handle is not in the record yet, so CTiffFile_Close could not close it; it is closed
    // here directly. From the assignment to t->file on, CTiffFile_Close does that.
    if (size < 0) {
        // closing a file opened for reading (or given up): nothing to lose.
        (void)plat::file_close(h);
        return fail(kRasErrShortRead);
    }
    t->file = h;
    t->file_size = static_cast<uint64_t>(size);
    // The order matters: the directory's offset and byte order come from the header. Whichever
    // step fails has already set the error code, so 0 is returned without another call of fail.
    if (!read_header(t) || !read_directory(t)) {
        CTiffFile_Close(t);
        return 0;
    }
    if (g_listing_lost) {
        CTiffFile_Close(t);
        return fail(kRasErrNoMemory);
    }
    return 1;
}

}  // namespace
}  // namespace raster

// A refused allocation is the open's own failure (7), the file closed; the
// blocks read so far stay with the record, which its destructor frees.
int32_t CTiffFile_Open(CTiffFile* t, const char* name) {
    if (t == nullptr) return fail(kRasErrOpen);
    try {
        return open_tiff(t, name);
    } catch (const std::bad_alloc&) {
        CTiffFile_Close(t);
        return fail(kRasErrNoMemory);
    }
}

// A file of 0 marks a closed record, so a second call does nothing. The listing and the values
// read stay available after closing and are freed by the destructor.
void CTiffFile_Close(CTiffFile* t) {
    if (t == nullptr || t->file == 0) return;
    // closing a file opened for reading (or given up): nothing to lose.
    (void)plat::file_close(t->file);
    t->file = 0;
}

// Closes the file, frees the blocks and then runs the constructor, so the pointers just freed
// become null. The record can be opened again, and a second call of the destructor finds nothing
// left to free.
void CTiffFile_DESTRUCTOR(CTiffFile* t) {
    if (t == nullptr) return;
    CTiffFile_Close(t);
    free_blocks(t);
    const uint8_t header[8] = {};
    std::memcpy(t->header, header, 8);
    CTiffFile_CTiffFile(t);
}

const char* CTiffFile_InfoText(const CTiffFile* t) { return t != nullptr ? t->info : nullptr; }

uint32_t CTiffFile_FileSize(const CTiffFile* t) {
    // The size is given only while the file is open, and a file of 4 GiB or more is reported as
    // the largest 32-bit number.
    if (t == nullptr || t->file == 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(t->file_size, UINT32_MAX));
}

// ---- Byte strings ---------------------------------------------------------------------------------

void CByteString_CByteString(CByteString* s) {
    if (s != nullptr) *s = CByteString{};
}

// Sets only the length; the block and its capacity stay for the next bytes.
void CByteString_Empty(CByteString* s) {
    if (s != nullptr) s->length = 0;
}

void CByteString_DESTRUCTOR(CByteString* s) {
    if (s == nullptr) return;
    free_velk(s->data);
    *s = CByteString{};
}

uint32_t CByteString_Length(const CByteString* s) { return s != nullptr ? s->length : 0; }

// Makes room for at least `n` bytes in all, not `n` more. The length is unchanged, and the bytes
// beyond it are not cleared, since alloc_block does not zero them.
int32_t CByteString_Reserve(CByteString* s, uint32_t n) {
    if (s == nullptr) return fail(kRasErrNoMemory);
    if (n <= s->capacity) return 1;
    // Grows to double the capacity, at least 16, so that appending single bytes rarely copies: 1
    // byte on an empty string gives 16, and the 17th gives 32. The doubling is capped, but a
    // larger `n` still prevails and is left to alloc_block to grant or refuse.
    const uint32_t cap =
        std::max<uint32_t>(n, std::min<uint32_t>(0x7FFF0000u, std::max<uint32_t>(16, s->capacity * 2)));
    auto* block = static_cast<uint8_t*>(alloc_block(cap));
    // Leaves before the old block is touched, so the string keeps its contents when no memory is
    // granted.
    if (block == nullptr) return fail(kRasErrNoMemory);
    if (s->length != 0) std::memcpy(block, s->data, s->length);
    free_velk(s->data);
    s->data = block;
    s->capacity = cap;
    return 1;
}

int32_t CByteString_Append(CByteString* s, uint8_t byte) {
    // The length test keeps length + 1 below from wrapping to 0, which Reserve would accept
    // without making room. A failed Reserve sets the no-memory code, and the fail after it
    // replaces that with kRasErrNoBlock.
    if (s == nullptr || s->length == UINT32_MAX) return fail(kRasErrNoBlock);
    if (s->length == s->capacity && !CByteString_Reserve(s, s->length + 1)) return fail(kRasErrNoBlock);
    s->data[s->length++] = byte;
    return 1;
}

// `target` must have room for CByteString_Length bytes; no zero is added after them.
void CByteString_CopyOut(const CByteString* s, uint8_t* target) {
    if (s != nullptr && target != nullptr && s->length != 0) std::memcpy(target, s->data, s->length);
}

// Replaces the contents by one byte and reuses the block. A null string passes through Empty
// unharmed and is reported by Append.
int32_t CByteString_SetByte(CByteString* s, uint8_t byte) {
    CByteString_Empty(s);
    return CByteString_Append(s, byte);
}

int32_t CByteString_Copy(CByteString* s, const CByteString* from) {
    // An empty source counts as an error and leaves the target as it was, rather than emptying it.
    if (s == nullptr || from == nullptr || from->length == 0) return fail(kRasErrNoBlock);
    // Copying a string onto itself has nothing to do, and memcpy must not be given overlapping
    // ranges.
    if (s == from) return 1;
    if (!CByteString_Reserve(s, from->length)) return fail(kRasErrNoBlock);
    std::memcpy(s->data, from->data, from->length);
    s->length = from->length;
    return 1;
}

// A 0 can be a stored byte as well as the answer to a bad index; only the error cells tell the two
// apart, and a good index does not clear them.
uint8_t CByteString_At(const CByteString* s, uint32_t index) {
    if (s == nullptr || index >= s->length) {
        fail(kRasErrNoBlock);
        return 0;
    }
    return s->data[index];
}
