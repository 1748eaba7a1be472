// The raster image module: old tiled raster files rewritten through the
// raster store.
//
// An old file is an 850-byte header, a tile map (one byte per tile of
// 128 x 128 pixels: 0 stored, else the tile's one value), a tile table (a
// 32-bit offset and a 16-bit length per tile) and the run-length coded
// tiles. Every offset and length is checked against the file's size in
// 64-bit arithmetic before it is used, and no stored tile is read beyond
// the 16384 bytes of the work buffer, so a damaged file is refused with a
// status, never read past its end or the buffers' ends.
//
// The old files stay untouched until the commit, which moves each old file
// aside, the new one to the old name with its extension in lower case, and
// only then deletes the old file; a commit or roll-back cut short is made
// whole by running it again. The survey leaves the raster list of a project
// that is 7.5 already alone.
#include "cv_image/cv_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr uint32_t kHeaderSize = 850;
constexpr int kTile = 128;
constexpr uint32_t kTilePixels = kTile * kTile;
constexpr uint32_t kTableEntry = 6;
constexpr int kQuadrantMax = 700;

// Header fields.
constexpr int kMagic = 0, kColumns = 2, kRows = 4, kTable = 6, kOriginX = 14, kOriginY = 22;
constexpr int kHeight = 32, kWidth = 34, kBits = 36, kPixelSize = 38, kColour0 = 48, kColour1 = 49;
constexpr int kDpi = 50, kBackground = 52, kFasten = 54, kPalette = 72, kMap = 840, kTransparent = 844;
constexpr uint16_t kMagic70 = 1995, kMagic70b = 1997;

constexpr int16_t kProjectFile = 2;
constexpr int16_t kVersionRecord = 1, kNewVersion = 750;
constexpr int16_t kFirstListRecord = 11900, kLastListRecord = 11909;

constexpr int16_t kTxtStart = 15001, kTxtDone = 15002, kTxtCannotOpen = 15007, kTxtCannotCreate = 15008;
constexpr int16_t kTxtOldNotDeleted = 15010, kTxtNewNotDeleted = 15011;

// The two kinds of old file: the old extension, the new file's and the
// old file's while the commit replaces it.
struct Kind {
    const char* old_ext;
    const char* new_ext;
    const char* aside_ext;
};
constexpr Kind kKinds[] = {{"ral", "@al", "@ol"}, {"raz", "@az", "@oz"}};

// The names in the current folder that match the pattern, folders
// included. A folder that could not be listed ends the step.
std::vector<std::string> names_matching(const std::string& pattern) {
    std::vector<plat::FileInfo> entries;
    std::vector<std::string> out;
    if (plat::dir_list(pattern, entries) != 0) throw cvmod::ListingFailed{};
    for (const plat::FileInfo& e : entries) out.push_back(e.name);
    return out;
}

// The names that match "*.<ext>". Names equal but for case (a Linux folder
// may hold "A.RAL" and "a.ral") are left out, all of them: their new files
// and final names would be one name, and one image would take the other's
// place.
std::vector<std::string> names_of(const char* ext) {
    const std::vector<std::string> all = names_matching(std::string("*.") + ext);
    std::vector<std::string> out;
    for (size_t i = 0; i < all.size(); ++i) {
        // The list is sorted without regard to case: twins stand together.
        const bool twin = (i > 0 && plat::same_name_nocase(all[i], all[i - 1])) ||
                          (i + 1 < all.size() && plat::same_name_nocase(all[i], all[i + 1]));
        if (!twin) out.push_back(all[i]);
    }
    return out;
}

// True when at most one name of the folder is `name` without regard to case.
bool one_of_its_name(const std::string& name) {
    std::string pattern = name;
    pattern.back() = '?';  // a pattern lists every entry it matches
    size_t n = 0;
    for (const std::string& e : names_matching(pattern)) n += plat::same_name_nocase(e, name) ? 1 : 0;
    return n <= 1;
}

std::string with_ext(const std::string& name, const char* ext) { return name.substr(0, name.size() - 3) + ext; }

int32_t open_old(const char* name) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenExisting;
    return plat::file_open(name, spec);
}

bool read_at(int32_t file, int64_t size, uint64_t offset, uint8_t* buf, uint32_t count) {
    if (offset > static_cast<uint64_t>(size) || count > static_cast<uint64_t>(size) - offset) return false;
    return plat::file_read_at(file, static_cast<int64_t>(offset), buf, count) == static_cast<int64_t>(count);
}

bool is_old_magic(const uint8_t* header) {
    const uint16_t magic = velk::get_le16(header + kMagic);
    return magic == kMagic70 || magic == kMagic70b;
}

// ---- Decoding.

uint32_t unpack_bytes(const uint8_t* in, uint8_t* tile, uint32_t length) {
    if (length >= kTilePixels) {
        std::memcpy(tile, in, kTilePixels);
        return kTilePixels;
    }
    uint32_t at = 0, out = 0;
    while (at < length) {
        const uint32_t c = in[at++];
        if (c == 0) break;
        if (c < 128) {
            if (at >= length || out + c > kTilePixels) break;
            std::memset(tile + out, in[at++], c);
            out += c;
        } else {
            const uint32_t n = c - 128;
            if (n > length - at || out + n > kTilePixels) break;
            std::memcpy(tile + out, in + at, n);
            at += n;
            out += n;
        }
    }
    return out;
}

// Pixels 0 and 1 from the first `count` bits of b, most significant first.
void put_bits(uint8_t* tile, uint32_t& out, uint32_t b, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) tile[out++] = k < 8 && (b & (0x80u >> k)) != 0 ? 1 : 0;
}

uint32_t unpack_bits(const uint8_t* in, uint8_t* tile, uint32_t length) {
    uint32_t at = 0, out = 0;
    while (at < length) {
        const uint32_t c = in[at++];
        if (c == 0) break;
        // Pixels and data bytes the code takes.
        uint32_t pixels = 0, data = 1;
        if (c < 64) {
            pixels = c;
        } else if (c < 128) {
            pixels = c & 15;
        } else if (c < 192) {
            data = c & 63;
            pixels = 8 * data;
        } else {
            pixels = 8 * (c & 63);
        }
        if (data > length - at || out + pixels > kTilePixels) break;
        if (c < 64) {
            std::memset(tile + out, in[at], c);
            out += c;
        } else if (c < 128) {
            put_bits(tile, out, in[at], pixels);
        } else if (c < 192) {
            for (uint32_t k = 0; k < data; ++k) put_bits(tile, out, in[at + k], 8);
        } else {
            for (uint32_t k = 0; k < (c & 63); ++k) put_bits(tile, out, in[at], 8);
        }
        at += data;
    }
    return out;
}

// ---- One old file.

struct OldFile {
    int32_t file = 0;
    int64_t size = 0;
    uint8_t header[kHeaderSize] = {};
};

// The stored tile `index` decoded into the cleared tile buffer, through the
// 16384-byte work buffer: a longer stored tile is read only that far.
bool read_tile(const OldFile& f, uint32_t index, uint8_t* work, uint8_t* tile) {
    uint8_t entry[kTableEntry];
    const uint64_t at = uint64_t{velk::get_le32(f.header + kTable)} + uint64_t{kTableEntry} * index;
    if (!read_at(f.file, f.size, at, entry, kTableEntry)) return false;
    const uint32_t length = velk::get_le16(entry + 4);
    const uint32_t stored = std::min(length, kTilePixels);
    if (!read_at(f.file, f.size, velk::get_le32(entry), work, stored)) return false;
    std::memset(tile, 0, kTilePixels);
    if (velk::get_le16(f.header + kBits) == 1)
        (void)unpack_bits(work, tile, stored);
    else
        (void)unpack_bytes(work, tile, length);
    return true;
}

// An 8-bit image whose palette entries 16 to 127 are all black has the
// colours of a 4-bit one.
int bits_of(const uint8_t* header) {
    const int bits = velk::get_le16(header + kBits);
    if (bits != 8) return bits;
    const uint8_t* p = header + kPalette;
    return std::all_of(p + 16 * 3, p + 128 * 3, [](uint8_t b) { return b == 0; }) ? 4 : 8;
}

void set_up(int32_t raster, const uint8_t* h, int bits) {
    const double pixel = velk::get_f64(h + kPixelSize);
    (void)R_SetGeometry(raster, velk::get_f64(h + kOriginX), velk::get_f64(h + kOriginY),
                        velk::get_le16(h + kWidth) * pixel, velk::get_le16(h + kHeight) * pixel);
    (void)R_SetBackground(raster, h[kBackground]);
    (void)R_SetTransparent(raster, velk::get_le16(h + kTransparent) != 0 ? 1 : 0);
    (void)R_SetFasten(raster, velk::get_le16(h + kFasten) != 0 ? 1 : 0);
    (void)R_SetDPI(raster, velk::get_i16(h + kDpi));
    uint8_t palette[256 * 3] = {};
    const uint8_t* old = h + kPalette;
    if (bits == 1) {
        std::memcpy(palette, old + 3 * (h[kColour0] & 0x7F), 3);
        std::memcpy(palette + 3, old + 3 * (h[kColour1] & 0x7F), 3);
    } else if (bits == 4) {
        std::memcpy(palette, old, 16 * 3);
    } else {
        std::memcpy(palette + 128 * 3, old, 128 * 3);
    }
    (void)R_SetPalette(raster, palette);
}

// Gives up a raster whose file cannot be written: closed without saving.
void abandon(int32_t raster) {
    CRaster* r = raster::slot_raster(raster);
    if (r == nullptr) return;
    CRaster_DESTRUCTOR(r);
    raster::slot_detach(raster);
    free_velk(r);
}

// Closes the raster, writing it; false (and the raster given up) when that fails.
bool close_raster(int32_t raster) {
    if (R_CloseRaster(raster) != 0) return true;
    abandon(raster);
    return false;
}

// The most memory a band may take (at most 65535 x 828 bytes are asked).
constexpr uint64_t kBandMax = 64u << 20;
uint64_t g_band_max = kBandMax;

// The value a pixel of the old image has in the new raster.
uint8_t new_value(uint8_t v, int bits) {
    return bits == 1 ? (v != 0 ? 1 : 0) : bits == 4 ? static_cast<uint8_t>(v & 0x0F) : v;
}

// The pixels of one quadrant row, one byte each, and the tile row that
// reaches below it: a full quadrant row goes to the raster a whole
// quadrant block at a time, which costs far less than pixel by pixel.
class Band {
  public:
    Band(int32_t raster, int bits, uint32_t width, uint32_t height)
        : raster_(raster), bits_(bits), width_(width), height_(height) {
        frame_ = R_GetFrame(raster, 0);
        if (frame_ == nullptr || frame_->qh == 0 || width == 0) return;
        rows_ = frame_->qh + kTile;
        const uint64_t bytes = uint64_t{rows_} * width_;
        if (bytes > g_band_max) return;
        px_ = static_cast<uint8_t*>(calloc_velk(static_cast<uint32_t>(bytes)));
        const CQuadrant& q = frame_->quads[0];
        block_ = static_cast<uint8_t*>(calloc_velk(q.stride * q.height));
    }
    ~Band() {
        free_velk(block_);
        free_velk(px_);
    }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    bool ready() const { return px_ != nullptr && block_ != nullptr; }

    // Pixel rows from `y` of the tile at `left`: rows and columns outside
    // the band's width and height are dropped.
    void put(const uint8_t* tile, uint32_t y, uint32_t left) {
        if (left >= width_) return;
        const uint32_t across = std::min<uint32_t>(kTile, width_ - left);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kTile) && y + i < height_; ++i) {
            uint8_t* row = px_ + uint64_t{y + i - top_} * width_ + left;
            const uint8_t* from = tile + i * kTile;
            if (bits_ == 8) {
                std::memcpy(row, from, across);
                continue;
            }
            for (uint32_t j = 0; j < across; ++j) row[j] = new_value(from[j], bits_);
        }
    }

    // Hands over every full quadrant row once the rows above `filled` are in.
    bool flush(uint32_t filled) {
        filled = std::min(filled, height_);
        while (top_ < filled && (filled - top_ >= frame_->qh || filled == height_)) {
            if (!write_quadrants()) return false;
            const uint32_t rest = filled - top_ > frame_->qh ? filled - top_ - frame_->qh : 0;
            std::memmove(px_, px_ + uint64_t{frame_->qh} * width_, uint64_t{rest} * width_);
            std::memset(px_ + uint64_t{rest} * width_, 0, uint64_t{rows_ - rest} * width_);
            top_ += frame_->qh;
        }
        return true;
    }

  private:
    bool write_quadrants() {
        const uint32_t qrow = top_ / frame_->qh;
        if (qrow >= frame_->rows) return true;
        for (uint32_t qc = 0; qc < frame_->columns; ++qc) {
            const uint32_t left = qc * frame_->qw;
            if (left >= width_) break;
            const CQuadrant& q = frame_->quads[uint64_t{qrow} * frame_->columns + qc];
            std::memset(block_, 0, q.stride * q.height);
            const uint32_t across = std::min(q.width, width_ - left);
            for (uint32_t y = 0; y < q.height; ++y) {
                const uint8_t* from = px_ + uint64_t{y} * width_ + left;
                uint8_t* to = block_ + uint64_t{q.height - 1 - y} * q.stride;  // bottom-up
                if (bits_ == 8) {
                    std::memcpy(to, from, across);
                } else if (bits_ == 4) {
                    for (uint32_t x = 0; x < across; ++x)
                        to[x / 2] = static_cast<uint8_t>(to[x / 2] | (x % 2 == 0 ? from[x] << 4 : from[x]));
                } else {
                    for (uint32_t x = 0; x < across; ++x)
                        if (from[x] != 0) to[x / 8] = static_cast<uint8_t>(to[x / 8] | 0x80u >> (x % 8));
                }
            }
            if (R_SetBits(raster_, static_cast<int32_t>(qrow), static_cast<int32_t>(qc), block_) == 0) return false;
        }
        return true;
    }

    int32_t raster_;
    int bits_;
    uint32_t width_, height_;
    const CFrame* frame_ = nullptr;
    uint32_t rows_ = 0, top_ = 0;
    uint8_t* px_ = nullptr;
    uint8_t* block_ = nullptr;
};

// Every pixel of every tile set in the raster, a tile row at a time.
int16_t copy_tiles(const OldFile& f, int32_t raster, int bits, const uint8_t* map, int16_t& abort) {
    auto* tile = static_cast<uint8_t*>(calloc_velk(kTilePixels));
    auto* work = static_cast<uint8_t*>(calloc_velk(kTilePixels));
    int16_t result = 0;
    if (tile == nullptr || work == nullptr) result = -2;
    const uint32_t columns = velk::get_le16(f.header + kColumns), rows = velk::get_le16(f.header + kRows);
    const int32_t width = velk::get_le16(f.header + kWidth), height = velk::get_le16(f.header + kHeight);
    // Only what the tiles cover is set.
    Band band(raster, bits, std::min<uint32_t>(static_cast<uint32_t>(width), kTile * columns),
              std::min<uint32_t>(static_cast<uint32_t>(height), kTile * rows));
    const uint8_t one = f.header[kColour1];
    for (uint32_t r = 0; result == 0 && r < rows; ++r) {
        for (uint32_t c = 0; result == 0 && c < columns; ++c) {
            const uint32_t index = r * columns + c;
            const uint8_t uniform = map[index];
            if (uniform != 0) {
                std::memset(tile, bits == 1 ? (uniform == one ? 1 : 0) : uniform, kTilePixels);
            } else if (!read_tile(f, index, work, tile)) {
                result = -2;
                break;
            }
            if (band.ready()) {
                band.put(tile, r * kTile, c * kTile);
                continue;
            }
            // Without memory for the band: pixel by pixel, those beyond the
            // image left out (the raster would refuse them).
            const int32_t top = static_cast<int32_t>(r) * kTile, left = static_cast<int32_t>(c) * kTile;
            const int32_t down = std::clamp(height - top, 0, kTile), across = std::clamp(width - left, 0, kTile);
            for (int32_t i = 0; i < down; ++i)
                for (int32_t j = 0; j < across; ++j)
                    (void)R_SetPixel(raster, top + i, left + j, new_value(tile[i * kTile + j], bits));
        }
        if (result == 0 && band.ready() && !band.flush((r + 1) * kTile)) result = -2;
        if (result == 0 && cvmod::progress(1) == -1) {
            abort = 1;
            result = -1;
        }
    }
    free_velk(work);
    free_velk(tile);
    return result;
}

int16_t convert_open(const OldFile& f, const char* old_name, const char* new_name, int16_t& abort) {
    cvmod::say(kTxtStart, {old_name});
    const int bits = bits_of(f.header);
    const int32_t raster = R_CreateRaster(new_name, bits == 1 ? 'B' : 'I', bits);
    if (raster < 0) {
        cvmod::say(kTxtCannotCreate, {old_name});
        return -3;
    }
    (void)R_SetDateTime(raster, "", "");
    const int32_t width = velk::get_le16(f.header + kWidth), height = velk::get_le16(f.header + kHeight);
    int16_t result = 0;
    if (R_CreateFrame(raster, width, height, std::min(width, kQuadrantMax), std::min(height, kQuadrantMax)) == 0)
        result = -2;
    // The tile map, which must lie in the file: that also bounds its size.
    const uint64_t tiles = uint64_t{velk::get_le16(f.header + kColumns)} * velk::get_le16(f.header + kRows);
    uint8_t* map = nullptr;
    if (result == 0 && tiles > 0) {
        const uint64_t at = velk::get_le32(f.header + kMap);
        if (at > static_cast<uint64_t>(f.size) || tiles > static_cast<uint64_t>(f.size) - at) {
            result = -2;
        } else {
            map = static_cast<uint8_t*>(calloc_velk(static_cast<uint32_t>(tiles)));
            if (map == nullptr || !read_at(f.file, f.size, at, map, static_cast<uint32_t>(tiles))) result = -2;
        }
    }
    if (result == 0) {
        set_up(raster, f.header, bits);
        result = copy_tiles(f, raster, bits, map, abort);
    }
    free_velk(map);
    // What the raster holds is written also after a failure; the roll-back deletes it.
    if (!close_raster(raster) && result == 0) result = -2;
    if (result == 0) cvmod::say(kTxtDone, {old_name});
    return result;
}

// ---- Commit and roll-back.

// Commit: every new file in place of its old one; roll-back: every new file
// deleted. An old file moved aside by a commit cut short is finished or put
// back. 0, or -2 when a file could not be replaced or deleted (reported).
// A failed move is told with the one old-file text and counted nowhere, so
// the frame's reported replace (its two texts, counted) does not serve here.
int16_t settle(bool commit) {
    int16_t status = 0;
    for (const Kind& k : kKinds) {
        for (const std::string& name : names_matching(std::string("*.") + k.new_ext)) {
            if (!commit) {
                if (cvmod::delete_file(name.c_str()) != 0) {
                    cvmod::say(kTxtNewNotDeleted, {name.c_str()});
                    status = -2;
                }
                continue;
            }
            const std::string target = with_ext(name, k.old_ext), aside = with_ext(name, k.aside_ext);
            // Which of two old files equal but for case it stands for is unknown.
            if (!one_of_its_name(target) || !one_of_its_name(aside)) {
                cvmod::say(kTxtOldNotDeleted, {target.c_str()});
                status = -2;
                continue;
            }
            switch (cvmod::replace_file(target.c_str(), name.c_str(), aside.c_str())) {
                case cvmod::Replaced::kDone: break;
                case cvmod::Replaced::kAsideLeft:
                    cvmod::say(kTxtOldNotDeleted, {aside.c_str()});
                    status = -2;
                    break;
                case cvmod::Replaced::kFailed:
                    cvmod::say(kTxtOldNotDeleted, {target.c_str()});
                    status = -2;
                    break;
            }
        }
        // Left by a commit cut short: without its target the old file goes
        // back; beside the target (the new file) it goes at a commit.
        for (const std::string& aside : names_matching(std::string("*.") + k.aside_ext)) {
            const std::string target = with_ext(aside, k.old_ext);
            if (!cvmod::file_exists(target.c_str())) {
                if (plat::file_rename(aside, target, false) != 0) {
                    cvmod::say(kTxtOldNotDeleted, {aside.c_str()});
                    status = -2;
                }
            } else if (commit && cvmod::delete_file(aside.c_str()) != 0) {
                cvmod::say(kTxtOldNotDeleted, {aside.c_str()});
                status = -2;
            }
        }
    }
    return status;
}

// ---- The modes.

void survey(int16_t& status) {
    // A 7.5 project's raster list is its own: a run over it again keeps it.
    uint8_t version[16] = {};
    if (CNFLES(kProjectFile, kVersionRecord, version, int16_t{sizeof version}) < 2 ||
        velk::get_i16(version) != kNewVersion) {
        for (int16_t n = kFirstListRecord; n <= kLastListRecord; ++n)
            (void)CNFSHR(kProjectFile, n, nullptr, int16_t{0});
    }
    int32_t work = 0;
    for (const Kind& k : kKinds) {
        for (const std::string& name : names_of(k.old_ext)) {
            int16_t rows = 0;
            if (CVI_PROBE(name.data(), static_cast<int32_t>(name.size()), rows) == 1)
                work += static_cast<uint16_t>(rows);
        }
    }
    // The converter takes a survey of 0 or less as no work: never wrapped.
    status = static_cast<int16_t>(std::min<int32_t>(work, 32767));
}

void convert(int16_t& status) {
    int16_t abort = 0;
    for (const Kind& k : kKinds) {
        for (const std::string& name : names_of(k.old_ext)) {
            if (status != 0 || abort != 0) break;
            const std::string new_name = with_ext(name, k.new_ext);
            status = CVI_CONVERT(name.data(), static_cast<int32_t>(name.size()), new_name.data(),
                                 static_cast<int32_t>(new_name.size()), abort);
        }
    }
    if (abort != 0) status = -1;
}

void commit(int16_t& status) { status = settle(true); }
void roll_back(int16_t& status) { status = settle(false); }

}  // namespace

namespace {

// A name passed as a text field: up to its length, without a NUL or
// trailing blanks.
std::string name_of_field(const char* text, int32_t len) {
    if (text == nullptr || len <= 0) return std::string();
    std::string name(text, strnlen(text, static_cast<size_t>(len)));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

int16_t CVI_PROBE(const char* name_field, int32_t name_len, int16_t& rows) {
    const std::string name = name_of_field(name_field, name_len);
    if (name.empty()) return 0;
    const int32_t file = open_old(name.c_str());
    if (file < 0) return 0;
    uint8_t header[kHeaderSize];
    const bool old = plat::file_read_at(file, 0, header, kHeaderSize) == kHeaderSize && is_old_magic(header);
    (void)plat::file_close(file);
    if (!old) return 0;
    rows = velk::get_i16(header + kRows);
    return 1;
}

int16_t CVI_CONVERT(const char* old_field, int32_t old_len, const char* new_field, int32_t new_len, int16_t& abort) {
    const std::string old_name = name_of_field(old_field, old_len), new_name = name_of_field(new_field, new_len);
    OldFile f;
    f.file = old_name.empty() || new_name.empty() ? -1 : open_old(old_name.c_str());
    if (f.file < 0) {
        cvmod::say(kTxtCannotOpen, {old_name});
        return -2;
    }
    int16_t result = 0;
    f.size = plat::file_size(f.file);
    if (f.size < 0 || plat::file_read_at(f.file, 0, f.header, kHeaderSize) != kHeaderSize)
        result = -2;
    else if (is_old_magic(f.header))
        result = convert_open(f, old_name.c_str(), new_name.c_str(), abort);
    (void)plat::file_close(f.file);
    return result;
}

int16_t CVI_READTILE(const int32_t& file, const int32_t& index, const uint8_t* header, uint8_t* tile) {
    if (index < 0 || header == nullptr || tile == nullptr) return 0;
    auto* work = static_cast<uint8_t*>(calloc_velk(kTilePixels));
    if (work == nullptr) return 0;
    OldFile f;
    f.file = file;
    f.size = plat::file_size(file);
    std::memcpy(f.header, header, kHeaderSize);
    const bool read = f.size >= 0 && read_tile(f, static_cast<uint32_t>(index), work, tile);
    free_velk(work);
    return read ? 1 : 0;
}

int32_t CVI_UNPACKBYTES(const uint8_t* stored, uint8_t* tile, const int32_t& length) {
    return length < 0 ? 0 : static_cast<int32_t>(unpack_bytes(stored, tile, static_cast<uint32_t>(length)));
}

int32_t CVI_UNPACKBITS(const uint8_t* stored, uint8_t* tile, const int32_t& length) {
    return length < 0 ? 0 : static_cast<int32_t>(unpack_bits(stored, tile, static_cast<uint32_t>(length)));
}

void CV_IMAGE(const int16_t& mode, int16_t& status) {
    cvmod::run(mode, status, {survey, convert, commit, roll_back, int16_t{-2}});
}

namespace cv_image {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void set_band_max(uint64_t bytes) { g_band_max = bytes; }

}  // namespace cv_image
