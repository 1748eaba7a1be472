// BMP import: 1-, 4-, 8- and 24-bit Windows bitmaps, uncompressed or RLE8 /
// RLE4 coded, into a raster of one frame; and the description of a BMP file.
//
// The raster is built under a new name beside the target and put in its
// place only when complete, so a failed import leaves an existing raster
// as it was. Pixel data that the file does not hold (an uncompressed image
// cut short, a coded one whose bytes end before its rows) is a short read.
#include <emmintrin.h>

#include <algorithm>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/tiff.h"
#include "velk/le.h"

namespace raster {
namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kStreamBuffer = 8192;
// An absolute run of 255 bytes with its pad.
constexpr uint32_t kLongestRle8Code = 2 + 255 + 1;
constexpr int32_t kQuadSide = 700;

struct BmpHeader {
    uint32_t data_offset;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
    int32_t h_per_metre, v_per_metre;
    uint64_t row_length;  // bytes of a stored row, padded to 4
    uint64_t rows;        // |height|
    bool top_down;
};

int32_t open_read(const char* name) {
    if (name == nullptr || strnlen(name, kRasterNameSize) >= kRasterNameSize) return 0;
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenExisting;
    const int32_t h = plat::file_open(name, spec);
    return h > 0 ? h : 0;
}

// Reads and checks both headers: 0 with 12 short, 9 for what cannot be a
// bitmap of 1, 4, 8 or 24 bits.
int32_t read_header(int32_t file, BmpHeader& b) {
    uint8_t h[kFileHeader + kInfoHeader] = {};
    if (plat::file_read_at(file, 0, h, sizeof h) != static_cast<int64_t>(sizeof h)) return fail(kRasErrShortRead);
    b.data_offset = velk::get_le32(h + 10);
    b.width = static_cast<int32_t>(velk::get_le32(h + 18));
    b.height = static_cast<int32_t>(velk::get_le32(h + 22));
    b.bits = velk::get_le16(h + 28);
    b.compression = velk::get_le32(h + 30);
    b.h_per_metre = static_cast<int32_t>(velk::get_le32(h + 38));
    b.v_per_metre = static_cast<int32_t>(velk::get_le32(h + 42));
    if (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 24) return fail(kRasErrFormat);
    b.top_down = b.height < 0;
    b.rows = b.height < 0 ? uint64_t{0} - static_cast<int64_t>(b.height) : static_cast<uint64_t>(b.height);
    b.row_length = b.width > 0 ? (uint64_t{b.bits} * static_cast<uint64_t>(b.width) + 31) / 32 * 4 : 0;
    return 1;
}

// Rows of one quadrant row of the raster (a band), gathered as the file's
// rows come (bottom first, or top first) and written into the quadrants'
// blocks whole: a stored row has the layout of a quadrant row, so pixels
// are copied, not set one by one. The band keeps its rows bottom first, as
// a block does, so the rows of a bottom-up file are read into it in one
// piece. Rows the file skips stay 0, which a new raster reads wherever
// nothing was set.
class Band {
  public:
    Band(int32_t raster, const BmpHeader& b) : raster_(raster), b_(b) {}

    bool init() {
        frame_ = R_GetFrame(raster_, 0);
        if (frame_ == nullptr) return false;
        // Sized in 64 bits: a wide image times the band's rows can pass 4 GiB.
        const uint64_t rows = std::min<uint64_t>(frame_->qh, b_.rows);
        const uint64_t lines = b_.row_length * rows;
        if (lines > kMaxBlock) return fail(kRasErrNoMemory) != 0;
        try {
            lines_.assign(static_cast<size_t>(lines), 0);
            given_.assign(static_cast<size_t>(rows), 0);
        } catch (...) {
            return fail(kRasErrNoMemory) != 0;
        }
        return true;
    }
    // The line of raster row `row`, to be filled whole; none when writing
    // the previous band into its quadrants failed.
    uint8_t* line(uint32_t row) {
        if (!enter(row / frame_->qh)) return nullptr;
        const uint32_t k = first_ + height_ - 1 - row;
        given_[k] = 1;
        return lines_.data() + static_cast<size_t>(k) * b_.row_length;
    }
    // All rows of band `band`, bottom first, to be filled whole.
    uint8_t* whole(uint32_t band) {
        if (!enter(band)) return nullptr;
        std::fill(given_.begin(), given_.begin() + height_, 1);
        return lines_.data();
    }
    // First raster row and rows of band `band`.
    uint32_t first_row(uint32_t band) const { return band * frame_->qh; }
    uint32_t rows_of(uint32_t band) const {
        return std::min<uint32_t>(frame_->qh, static_cast<uint32_t>(b_.rows) - band * frame_->qh);
    }
    uint32_t bands() const { return frame_->rows; }
    bool finish() { return band_ == kNone || flush(); }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;

    bool enter(uint32_t band) {
        if (band == band_) return true;
        if (band_ != kNone && !flush()) return false;
        band_ = band;
        first_ = first_row(band);
        height_ = rows_of(band);
        std::fill(given_.begin(), given_.end(), 0);
        return true;
    }
    bool flush() {
        for (uint32_t k = 0; k < height_; ++k)
            if (!given_[k]) std::memset(lines_.data() + static_cast<size_t>(k) * b_.row_length, 0, b_.row_length);
        for (uint32_t c = 0; c < frame_->columns; ++c) {
            // As R_SetBits: the exception cell cleared first and checked after.
            setEXCEPTION_CODE(0);
            CQuadrant* q = CFrame_GetQuadrant(frame_, static_cast<int32_t>(band_), static_cast<int32_t>(c));
            if (q == nullptr) return false;
            uint8_t* block = block_to_fill(q);
            if (block == nullptr || getEXCEPTION_CODE() != 0) return false;
            const uint64_t first_bit = uint64_t{c} * frame_->qw * b_.bits;
            const auto bytes = static_cast<uint32_t>((uint64_t{q->width} * b_.bits + 7) / 8);
            for (uint32_t j = 0; j < q->height; ++j) {
                uint8_t* out = block + static_cast<size_t>(j) * q->stride;
                copy_bits(lines_.data() + static_cast<size_t>(j) * b_.row_length, first_bit, out, bytes, q->width);
                std::memset(out + bytes, 0, q->stride - bytes);
            }
            block_filled(q);
        }
        return true;
    }
    // `bytes` bytes from bit `first_bit` of a stored row (1-bit quadrants
    // need not start on a byte), bits past the width cleared.
    void copy_bits(const uint8_t* in, uint64_t first_bit, uint8_t* out, uint32_t bytes, uint32_t width) const {
        const uint64_t at = first_bit / 8;
        const unsigned shift = static_cast<unsigned>(first_bit % 8);
        if (shift == 0) {
            std::memcpy(out, in + at, bytes);
        } else {
            for (uint32_t k = 0; k < bytes; ++k) {
                const uint8_t hi = in[at + k];
                const uint8_t lo = at + k + 1 < b_.row_length ? in[at + k + 1] : 0;
                out[k] = static_cast<uint8_t>(hi << shift | lo >> (8 - shift));
            }
        }
        const uint64_t used = uint64_t{width} * b_.bits % 8;
        if (used != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> used);
    }

    int32_t raster_;
    const BmpHeader& b_;
    CFrame* frame_ = nullptr;
    std::vector<uint8_t> lines_;  // the band's rows, bottom first
    std::vector<uint8_t> given_;  // per row: handed out to be filled
    uint32_t band_ = kNone, first_ = 0, height_ = 0;
};

// The import itself into the raster file `name`; the raster is closed on
// return. 1 done, else 0 with the cause in the cells.
int32_t import(int32_t file, const BmpHeader& b, const std::string& name) {
    const char type = b.bits == 1 ? 'B' : b.bits == 24 ? 'R' : 'I';
    const int32_t raster = R_CreateRaster(name.c_str(), type, b.bits);
    if (raster < 0) return 0;
    const auto height = static_cast<int32_t>(b.rows);
    // Done: saved and closed. Failed (or the save failed): the record is
    // dropped unsaved, its half-made file left for the caller to delete.
    const auto close = [&](int32_t ok) {
        if (ok && R_CloseRaster(raster)) return 1;
        const int32_t code = R_GetLastRasError(), cause = getEXCEPTION_CODE();
        if (CRaster* r = slot_raster(raster); r != nullptr) {
            CRaster_DESTRUCTOR(r);
            slot_detach(raster);
            free_velk(r);
        }
        R_SetLastRasError(code);
        setEXCEPTION_CODE(cause);
        return 0;
    };
    if (!R_CreateFrame(raster, b.width, height, kQuadSide, kQuadSide)) return close(0);
    if (b.bits != 24) {
        const uint32_t entries = 1u << b.bits;
        uint8_t table[4 * 256] = {}, triples[3 * 256] = {};
        if (plat::file_read_at(file, kFileHeader + kInfoHeader, table, 4 * entries) != int64_t{4} * entries)
            return close(fail(kRasErrShortRead));
        for (uint32_t i = 0; i < entries; ++i) {
            triples[3 * i] = table[4 * i + 2];
            triples[3 * i + 1] = table[4 * i + 1];
            triples[3 * i + 2] = table[4 * i];
        }
        if (!R_SetPalette(raster, triples)) return close(0);
    }
    Band band(raster, b);
    if (!band.init()) return close(0);
    const auto length = static_cast<uint32_t>(b.row_length);
    // A one-row image is done at once.
    const auto stopped = [&](int64_t y) {
        const double percent = height > 1 ? static_cast<double>(y) * 100.0 / (height - 1) : 100.0;
        return R_DonePercents(1, percent) != 0;
    };
    const auto complete = [&] {
        if (!band.finish() || !R_SetGeometry(raster, 0.0, 0.0, b.width, height)) return close(0);
        return close(1);
    };
    if (b.compression == 0 && !b.top_down) {
        // The rows of a band lie together in the file, bottom first as in
        // the band: read in one piece, the last band first.
        for (uint32_t band_index = band.bands(); band_index-- > 0;) {
            const uint32_t first = band.first_row(band_index), rows = band.rows_of(band_index);
            uint8_t* lines = band.whole(band_index);
            if (lines == nullptr) return close(0);
            const uint64_t at = b.data_offset + uint64_t{static_cast<uint32_t>(height) - first - rows} * length;
            const uint32_t bytes = rows * length;
            if (plat::file_read_at(file, static_cast<int64_t>(at), lines, bytes) != int64_t{bytes})
                return close(fail(kRasErrShortRead));
            for (int64_t y = height - first - rows; y < height - first; ++y)
                if (stopped(y)) return close(fail(kRasErrStopped));
        }
        return complete();
    }
    InStream s{};
    if (!InStream_InStream(&s, kStreamBuffer)) return close(0);
    struct StreamGuard {
        InStream* s;
        ~StreamGuard() { InStream_DESTRUCTOR(s); }
    } guard{&s};
    if (InStream_bind(&s, file, b.data_offset) != 0) return close(fail(kRasErrShortRead));
    setEXCEPTION_CODE(0);
    int32_t column = 0;
    for (int64_t y = 0; y < height;) {
        const auto row = static_cast<uint32_t>(b.top_down ? y : height - 1 - y);
        uint8_t* line = band.line(row);
        if (line == nullptr) return close(0);
        int32_t skip = 0;
        bool whole = true;
        switch (b.compression) {
            case 0: whole = InStream_read(&s, line, length) == length; break;
            case 1: whole = GetRLE8Line(&s, line, length, &skip, &column) != 0; break;
            default: whole = GetRLE4Line(&s, line, length, &skip, &column) != 0;
        }
        if (!whole) return close(fail(kRasErrShortRead));
        if (stopped(y)) return close(fail(kRasErrStopped));
        y += skip > 0 ? skip : 1;
    }
    return complete();
}

}  // namespace

// A name beside `target` for the raster being built, made exclusively.
bool new_name_beside(const std::string& target, std::string& out) {
    const size_t cut = target.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    std::string made;
    // Room for the name before the file is made: handing it over then
    // needs no memory, so a refusal never leaves the file behind.
    made.reserve(kRasterNameSize);
    out.reserve(kRasterNameSize);
    const int32_t h = plat::temp_file(dir, "RAL", made);
    if (h <= 0) return false;
    // closing a file opened for reading (or given up): nothing to lose.
    (void)plat::file_close(h);
    if (made.size() >= kRasterNameSize) {
        // best effort: removing a temporary or partial file of this call.
        (void)plat::file_delete(made);
        return false;
    }
    out = made;
    return true;
}

int32_t refuse_target() {
    fail(kRasErrOpen);
    R_SetLastRasError(kRasErrFailed);
    return 0;
}

bool target_takes_raster(const char* target) {
    uint32_t attributes = 0;
    // A name not there yet is made by the rename that puts the raster in place.
    if (plat::file_get_attributes(target, attributes) != 0) return true;
    if ((attributes & (plat::kAttrReadOnly | plat::kAttrDirectory)) != 0) return refuse_target() != 0;
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenExisting;
    const int32_t h = plat::file_open(target, spec);
    if (h <= 0) return refuse_target() != 0;
    // Nothing was written through it: a failed close loses nothing.
    (void)plat::file_close(h);
    return true;
}

void abandon_build(const std::string& name) noexcept {
    if (name.empty()) return;
    for (int32_t h = 0; h < kRasterSlots; ++h) {
        CRaster* r = slot_raster(h);
        if (r == nullptr || name.compare(0, std::string::npos, r->name, strnlen(r->name, kRasterNameSize)) != 0)
            continue;
        CRaster_DESTRUCTOR(r);
        slot_detach(h);
        free_velk(r);
    }
    try {
        // A file that is not there (the store never made it) is the aim.
        (void)plat::file_delete(name);
    } catch (const std::bad_alloc&) {
        // Left as a stray "RAL" file only when even the delete cannot be had.
    }
}

// Runs set and copied into a row in pieces of sixteen bytes: a short run's
// piece may set bytes past it, never past the row; `dirty` ends the bytes
// that may hold such leftovers (each piece starts past the one before, so
// only the last one's can remain), cleared again before decoding leaves
// them behind (a delta, the row's end).
struct RowPieces {
    uint8_t* row;
    uint32_t length;
    uint32_t dirty = 0;

    // `n` bytes from `x` on, x + n within the row.
    void fill(uint32_t x, uint32_t n, uint8_t v) {
        const __m128i same = _mm_set1_epi32(static_cast<int>(v * 0x01010101u));
        if (n <= 16 && length - x >= 16) {
            store(x, same);
            dirty = x + 16;
            return;
        }
        put(x, n, [&](uint32_t) { return same; });
    }
    void copy(uint32_t x, uint32_t n, const uint8_t* from) {
        const auto piece = [&](uint32_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)); };
        if (n <= 16 && length - x >= 16) {
            store(x, piece(0));
            dirty = x + 16;
            return;
        }
        put(x, n, piece);
    }
    // Leftovers from `x` on cleared.
    void clean(uint32_t x) {
        for (uint32_t k = x; k < dirty; ++k) row[k] = 0;
        dirty = 0;
    }

  private:
    template <typename Piece>
    void put(uint32_t x, uint32_t n, Piece&& piece) {
        uint32_t k = 0;
        for (; k + 16 <= n; k += 16) store(x + k, piece(k));
        if (k == n) return;
        if (length - (x + k) >= 16) {
            store(x + k, piece(k));
            dirty = x + k + 16;
        } else if (n >= 16) {
            store(x + n - 16, piece(n - 16));  // overlaps the piece before
        } else {
            alignas(16) uint8_t bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), piece(0));
            for (; k < n; ++k) row[x + k] = bytes[k];
        }
    }
    void store(uint32_t at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), bytes); }
};

}  // namespace raster

using namespace raster;

int32_t GetRLE8Line(InStream* s, uint8_t* row, uint32_t length, int32_t* skip, int32_t* column) {
    if (s == nullptr || row == nullptr || skip == nullptr || column == nullptr) return 0;
    std::memset(row, 0, length);
    int64_t x = std::max(*column, 0);
    *skip = 0;
    *column = 0;
    uint8_t n = 0, v = 0;
    for (;;) {
        // Codes wholly in the buffer (with sixteen bytes to spare) are taken
        // from it directly while the row goes on; the same codes, one at a
        // time through the stream, below.
        if (x < length && length <= kMaxBlock && s->pos <= s->count && s->count - s->pos >= kLongestRle8Code + 16) {
            const uint8_t* p = s->buffer + s->pos;
            const uint8_t* const last = s->buffer + s->count - kLongestRle8Code - 16;
            RowPieces out{row, length};
            auto at = static_cast<uint32_t>(x);  // below the row's length: no wrap, a column in 31 bits
            int32_t done = -1;
            while (p <= last && at < length) {
                const uint8_t count = p[0], value = p[1];
                p += 2;
                if (count > 0) {
                    out.fill(at, std::min<uint32_t>(count, length - at), value);
                    at += count;
                } else if (value == 0) {
                    done = 1;
                    break;
                } else if (value == 1) {
                    *skip = INT32_MAX;
                    done = 1;
                    break;
                } else if (value == 2) {
                    const uint8_t dx = p[0], dy = p[1];
                    p += 2;
                    out.clean(at);
                    at += dx;
                    if (dy != 0) {
                        *skip = dy;
                        *column = static_cast<int32_t>(at);
                        done = 1;
                        break;
                    }
                } else {
                    out.copy(at, std::min<uint32_t>(value, length - at), p);
                    p += value + (value & 1u);
                    at += value;
                }
            }
            out.clean(at);
            x = at;
            s->pos = static_cast<uint32_t>(p - s->buffer);
            if (done >= 0) return done;
        }
        if (!stream_next(s, n)) return 0;
        if (n > 0) {
            if (!stream_next(s, v)) return 0;
            if (x < length) std::memset(row + x, v, static_cast<size_t>(std::min<int64_t>(n, length - x)));
            x += n;
            continue;
        }
        uint8_t e = 0;
        if (!stream_next(s, e)) return 0;
        if (e == 0) return 1;
        if (e == 1) {
            // The rest of the image stays empty.
            *skip = INT32_MAX;
            return 1;
        }
        if (e == 2) {
            uint8_t dx = 0, dy = 0;
            if (!stream_next(s, dx) || !stream_next(s, dy)) return 0;
            if (dy == 0) {
                x += dx;
                continue;
            }
            *skip = dy;
            *column = static_cast<int32_t>(std::min<int64_t>(x + dx, INT32_MAX));
            return 1;
        }
        // Bytes past the row's end are passed over, then the pad of an odd run.
        const auto kept = static_cast<uint32_t>(x < length ? std::min<int64_t>(e, length - x) : 0);
        if (!stream_take(s, kept != 0 ? row + x : nullptr, kept) || !stream_take(s, nullptr, e - kept + e % 2))
            return 0;
        x += e;
    }
}

int32_t GetRLE4Line(InStream* s, uint8_t* row, uint32_t length, int32_t* skip, int32_t* column) {
    if (s == nullptr || row == nullptr || skip == nullptr || column == nullptr) return 0;
    std::memset(row, 0, length);
    int64_t x = std::max(*column, 0);
    const int64_t pixels = int64_t{length} * 2;
    *skip = 0;
    *column = 0;
    const auto put = [&](uint8_t nibble) {
        if (x < pixels) {
            uint8_t& b = row[x / 2];
            b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | nibble << 4) : static_cast<uint8_t>((b & 0xF0) | nibble);
        }
        ++x;
    };
    uint8_t n = 0, v = 0;
    for (;;) {
        if (!stream_next(s, n)) return 0;
        if (n > 0) {
            if (!stream_next(s, v)) return 0;
            for (int i = 0; i < n; ++i) put(i % 2 == 0 ? v >> 4 : v & 0x0F);
            continue;
        }
        uint8_t e = 0;
        if (!stream_next(s, e)) return 0;
        if (e == 0) return 1;
        if (e == 1) {
            *skip = INT32_MAX;
            return 1;
        }
        if (e == 2) {
            uint8_t dx = 0, dy = 0;
            if (!stream_next(s, dx) || !stream_next(s, dy)) return 0;
            if (dy == 0) {
                x += dx;
                continue;
            }
            *skip = dy;
            *column = static_cast<int32_t>(std::min<int64_t>(x + dx, INT32_MAX));
            return 1;
        }
        const int bytes = (e + 1) / 2;
        for (int i = 0; i < bytes; ++i) {
            if (!stream_next(s, v)) return 0;
            put(v >> 4);
            if (2 * i + 1 < e) put(v & 0x0F);
        }
        if (bytes % 2 != 0 && !stream_next(s, v)) return 0;
    }
}

namespace raster {
namespace {

int32_t bmp_to_raster(const char* bmp, const char* raster, std::string& building) {
    if (raster == nullptr || strnlen(raster, kRasterNameSize) >= kRasterNameSize) return fail(kRasErrOpen);
    const int32_t file = open_read(bmp);
    if (file == 0) return fail(kRasErrOpen);
    struct FileGuard {
        int32_t h;
        // Opened for reading: a failed close loses nothing.
        ~FileGuard() { (void)plat::file_close(h); }
    } file_guard{file};
    BmpHeader b{};
    if (!read_header(file, b)) return 0;
    if (b.compression > 2) return fail(kRasErrFormat);
    // Sizes no bitmap can have; uncompressed rows must be in the file.
    if (b.width <= 0 || b.rows == 0 || b.rows > INT32_MAX || b.row_length > kMaxBlock) return fail(kRasErrFormat);
    const int64_t size = plat::file_size(file);
    if (size < 0 || b.data_offset > static_cast<uint64_t>(size)) return fail(kRasErrShortRead);
    if (b.compression == 0 && b.rows * b.row_length > static_cast<uint64_t>(size) - b.data_offset)
        return fail(kRasErrShortRead);

    const uint64_t need = uint64_t{static_cast<uint32_t>(b.width)} * b.rows * b.bits / 8 / 1024;
    int32_t room = static_cast<int32_t>(std::min<uint64_t>(need, INT32_MAX));
    char tmp[kRasterNameSize] = {};
    if (!GetTmpName("BMP", tmp, &room)) return fail(kRasErrNoTmpSpace);
    if (!target_takes_raster(raster)) return 0;

    if (!new_name_beside(raster, building)) return fail(kRasErrOpen);
    if (!import(file, b, building)) {
        abandon_build(building);
        return 0;
    }
    if (plat::file_replace(building, raster) != 0) {
        abandon_build(building);
        return refuse_target();
    }
    building.clear();
    return 1;
}

}  // namespace
}  // namespace raster

int32_t BMP2RAS(const char* bmp, const char* raster) {
    setEXCEPTION_CODE(0);
    std::string building;  // the new raster's file while it exists
    try {
        return bmp_to_raster(bmp, raster, building);
    } catch (const std::bad_alloc&) {
        abandon_build(building);
        return fail(kRasErrNoMemory);
    }
}

int32_t GetBMPInfo(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                   int32_t* v_per_metre, int32_t* h_per_metre, uint32_t* bitmap_size, uint32_t* data_size) {
    // Memory refused on the way is answered here, never by the export's
    // guard, and the file opened is closed all the same.
    int32_t file = 0;
    try {
        file = open_read(name);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
    if (file == 0) return fail(kRasErrOpen);
    BmpHeader b{};
    int32_t ok = 0;
    int64_t size = -1;
    try {
        ok = read_header(file, b);
        size = plat::file_size(file);
    } catch (const std::bad_alloc&) {
        ok = fail(kRasErrNoMemory);
    }
    // closing a file opened for reading (or given up): nothing to lose.
    (void)plat::file_close(file);
    if (!ok) return 0;
    const auto put = [](auto* out, auto v) {
        if (out != nullptr) *out = v;
    };
    put(width, b.width);
    put(height, b.height);
    put(bits, int32_t{b.bits});
    put(compression, static_cast<int32_t>(b.compression));
    put(v_per_metre, b.v_per_metre);
    put(h_per_metre, b.h_per_metre);
    put(bitmap_size, static_cast<uint32_t>(std::min<uint64_t>(b.rows * b.row_length, UINT32_MAX)));
    const uint64_t data =
        size > 0 && static_cast<uint64_t>(size) > b.data_offset ? static_cast<uint64_t>(size) - b.data_offset : 0;
    put(data_size, static_cast<uint32_t>(std::min<uint64_t>(data, UINT32_MAX)));
    return 1;
}

int32_t BMP_INFO(const char* name, int32_t* width, int32_t* height, int32_t* bits, int32_t* compression,
                 int32_t* v_per_metre, int32_t* h_per_metre, uint32_t* bitmap_size, uint32_t* data_size) {
    return GetBMPInfo(name, width, height, bits, compression, v_per_metre, h_per_metre, bitmap_size, data_size) ? 0
                                                                                                                : -1;
}
