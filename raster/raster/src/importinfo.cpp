// What a TIFF file holds, for the user to see before an import: sizes,
// depth, compression, resolution, byte order, its georeference and the
// listing of its tags.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"
#include "raster/tiff.h"
#include "tiffcodec.h"

namespace raster {
namespace {

// A reader record that is destroyed whatever happens.
struct Reader {
    CTiffFile t;
    Reader() { CTiffFile_CTiffFile(&t); }
    ~Reader() { CTiffFile_DESTRUCTOR(&t); }
    // A copied record would be destroyed twice, once by each Reader, so copying is ruled out.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// A null output pointer means the caller does not want that value. The cast narrows without a
// check: 65535 put into an int16_t reads back as -1.
template <typename T, typename V>
void put(T* out, V v) {
    if (out != nullptr) *out = static_cast<T>(v);
}

}  // namespace
}  // namespace raster

using namespace raster;

char* TIFFInfoText(const char* name) {
    Reader r;
    CTiffFile_Open(&r.t, name);
    const char* text = CTiffFile_InfoText(&r.t);
    if (text == nullptr || r.t.info_length == 0) return nullptr;
    // The text must outlive the reader, so the caller gets a block of its own. The extra byte
    // stays zero from calloc_velk and ends the string.
    auto* copy = static_cast<char*>(calloc_velk(r.t.info_length + 1));
    if (copy != nullptr) std::memcpy(copy, text, r.t.info_length);
    return copy;
}

int32_t GetTIFFInfo(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                    int32_t* dpi, int32_t* photometric, int32_t* byte_order, uint32_t* bitmap_size,
                    uint32_t* file_size) {
    Reader r;
    if (!CTiffFile_Open(&r.t, name)) return 0;
    const CTiffFile& t = r.t;
    put(width, t.ImageWidth);
    put(height, t.ImageLength);
    put(bits, t.BitsPerSample);
    put(compression, t.Compression);
    // The larger of the two axes is reported. Unit 3 counts per centimetre: 118.11 times 2.54 plus
    // 0.5 gives 300.5, cut to 300.
    double res = std::max(t.XResolution, t.YResolution);
    if (t.ResolutionUnit == 3) res = res * 2.54 + 0.5;
    put(dpi, trunc32(res));
    put(photometric, t.PhotometricInterpretation);
    put(byte_order, t.header[0] == 'I' ? 0 : 1);
    // Bits are rounded up to whole bytes, then rows to a multiple of 4: 100 pixels of 1 bit need
    // 13 bytes and take 16.
    const uint64_t row = (uint64_t{t.BitsPerSample} * t.ImageWidth + 7) / 8;
    const uint64_t size = (row + 3) / 4 * 4 * t.ImageLength;
    put(bitmap_size, std::min<uint64_t>(size, UINT32_MAX));
    put(file_size, CTiffFile_FileSize(&t));
    return 1;
}

int32_t TIF_INFO(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression, int32_t* dpi,
                 int32_t* photometric, int32_t* byte_order, uint32_t* bitmap_size, uint32_t* file_size) {
    return GetTIFFInfo(name, width, height, bits, compression, dpi, photometric, byte_order, bitmap_size, file_size)
               ? 0
               : -1;
}

int32_t TIFG_INFO(const char* name, int16_t* flag, double* origin_x, double* origin_y, double* width, double* height,
                  double* per_pixel_x, double* per_pixel_y, int16_t* rotation) {
    Reader r;
    if (!CTiffFile_Open(&r.t, name)) return -1;
    const CTiffFile& t = r.t;
    double m[16] = {};
    // Without a georeference the call still succeeds: only flag is written, and the other outputs
    // keep what the caller had in them.
    if (!tiff_model(&t, m)) {
        put(flag, 65535);
        return 0;
    }
    int16_t turn = 0;
    if (m[0] == 0 && m[5] == 0) {
        if (m[1] > 0 && m[4] < 0) turn = 1;
        if (m[1] < 0 && m[4] > 0) turn = 3;
    } else if (m[1] == 0 && m[4] == 0 && m[0] < 0 && m[5] < 0) {
        turn = 2;
    }
    const double w = t.ImageWidth, h = t.ImageLength;
    double ox = m[3], oy = m[7];
    // Lengths of the image's two sides in model units. With turn 1 or 3 the pixel columns advance
    // along y, so the sides swap: 200 by 100 pixels with m[1] = 0.5 and m[4] = -0.5 give 100 and
    // 50, then width 50 and height 100.
    double across = std::hypot(w * m[0], w * m[4]), down = std::hypot(h * m[1], h * m[5]);
    double px = w > 0 ? across / w : 0, py = h > 0 ? down / h : 0;
    if (turn == 1 || turn == 3) {
        std::swap(across, down);
        std::swap(px, py);
    }
    if (turn == 1 || turn == 2) oy -= down;
    if (turn == 2 || turn == 3) ox -= across;
    put(flag, 1);
    put(rotation, turn);
    put(origin_x, ox);
    put(origin_y, oy);
    put(width, across);
    put(height, down);
    put(per_pixel_x, px);
    put(per_pixel_y, py);
    return 0;
}
