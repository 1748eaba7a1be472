// The raster record: one raster file with its header, palette, on/off
// table, free areas and up to four frames; creating, opening, saving,
// closing and copying the file, reduced frames and raster-wide settings.
//
// Opening reads only tables, and checks each against the file before it is
// used: a wrong magic, bit count, frame count or grid, or areas that share
// bytes, are a damaged file (9); a table that is not whole in the file is a
// short read (12). A save writes every table before the header, so until
// the header is written the file on disk still names only areas it owned
// before (see the released areas in areas.cpp).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/files.h"
#include "velk/dates.h"
#include "velk/le.h"

namespace raster {
namespace {

// CRaster_Copy moves a file through one buffer of this size, so its memory use does not grow with
// the file: 70000 bytes go as pieces of 32000, 32000 and 6000.
constexpr uint32_t kCopyPiece = 32000;
// Bytes of a tag that occupy_tags needs: the "TAG" mark at 0, the tag's size at 11 and the offset
// of the next tag at 15, four bytes that end at 19.
constexpr int kTagHeader = 19;

// One factor is widened before the multiplication, so the product of two 32-bit counts cannot
// wrap.
uint64_t quads_of(const CFrame* f) { return uint64_t{f->columns} * f->rows; }
// One bit for each quadrant of frame 0, rounded up to whole bytes: a grid of 10 by 7 has 70
// quadrants and needs (70 + 7) / 8 = 9 bytes. Without frame 0 there is no grid and the size is 0.
uint32_t onoff_size(const CRaster* r) {
    return r->frames[0] != nullptr ? static_cast<uint32_t>((quads_of(r->frames[0]) + 7) / 8) : 0;
}
// 2, 16 or 256 entries for 1, 4 or 8 bits, and 0 for 24 bits, where a pixel carries its own
// colour.
uint32_t palette_entries(const CRaster* r) {
    const int bits = bits_of(r);
    return bits <= 8 ? 1u << bits : 0;
}
// Goes by the type letter alone. The bit count comes from another header field and may disagree in
// a file, so callers test it as well before they size a palette.
bool has_palette(const CRaster* r) { return raster_type(r) == 'B' || raster_type(r) == 'I'; }

bool valid_bits(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// The header's bytes are taken at once, which lets an offset of 0 in a header field mean that the
// table has no area yet. The list of released areas is emptied too.
bool reset_areas(CRaster* r) {
    areas_clear(r->released);
    return areas_reset(r->areas) && areas_occupy(r->areas, 0, kRasterHeaderSize);
}

// A name fits the record's field whole, or not at all (a cut name is another file).
bool store_name(CRaster* r, const char* name) {
    if (name == nullptr) return false;
    // The length must stay below the field size to leave room for the closing zero, which the
    // clearing of the field below provides. Nothing is changed in the record when the name is
    // refused.
    const size_t n = strnlen(name, kRasterNameSize);
    if (n == 0 || n >= kRasterNameSize) return false;
    std::memset(r->name, 0, sizeof r->name);
    std::memcpy(r->name, name, n);
    return true;
}

// Nothing is shared with other openers while the raster holds the file. Callers take a result
// above 0 as a handle and anything else as a failure.
int32_t open_file(const char* name, plat::Access access, plat::Disposition disposition) {
    plat::OpenSpec spec;
    spec.access = access;
    spec.share = plat::Share::kNone;
    spec.disposition = disposition;
    return plat::file_open(name, spec);
}

// A failed read and one that ends early give the same error; the comparison is made in 64 bits, so
// a negative result never matches a size.
int32_t read_exact(const CRaster* r, uint32_t offset, void* buf, uint32_t size) {
    return plat::file_read_at(r->file, offset, buf, size) == int64_t{size} ? 1 : fail(kRasErrShortRead);
}

// Sets the error code itself, so callers that get null just return 0.
CFrame* frame0(CRaster* r) {
    if (frame_count(r) == 0 || r->frames[0] == nullptr) {
        fail(kRasErrNoFrame);
        return nullptr;
    }
    return r->frames[0];
}

// Writes a table that keeps its area once given one.
int32_t save_fixed(CRaster* r, int field, const uint8_t* bytes, uint32_t size) {
    uint32_t offset = hdr32(r, field);
    // An area is asked for only on the first save. Later saves write over the same place, which
    // works because the size depends only on the bit count or on the grid of frame 0.
    if (offset == 0 && !areas_allocate(r->areas, size, offset)) return fail(kRasErrShortWrite);
    set_hdr32(r, field, offset);
    return write_at(r, offset, bytes, size);
}

int32_t save_frame_table(CRaster* r) {
    const int n = frame_count(r);
    if (n == 0) return 1;
    uint8_t bytes[kRasterMaxFrames * kFrameEntrySize];
    for (int i = 0; i < n; ++i) CRaster_GetFrameHeader(r, i, bytes + i * kFrameEntrySize);
    const auto size = static_cast<uint32_t>(n * kFrameEntrySize);
    const uint32_t old = hdr32(r, kHdrFrameTable);
    // With the same number of frames the table has the same size, so it goes back into its old
    // area.
    if (old != 0 && n == r->frame_table_frames) return write_at(r, old, bytes, size);
    // A new or moved table: written in its new area before the old one is given up.
    uint32_t at = 0;
    if (!areas_allocate(r->areas, size, at)) return fail(kRasErrShortWrite);
    // On failure the new area is returned and the header field still names the old table, so the
    // record stays as it was and the save can be tried again.
    if (!write_at(r, at, bytes, size)) {
        areas_free(r->areas, at, size);
        return 0;
    }
    // The old size follows from the frame count the table was last written for, not from the
    // present one: going from one frame to three gives up one entry's space, not three.
    if (old != 0 && !release_area(r, old, static_cast<uint32_t>(r->frame_table_frames) * kFrameEntrySize)) return 0;
    set_hdr32(r, kHdrFrameTable, at);
    r->frame_table_frames = static_cast<uint16_t>(n);
    return 1;
}

void occupy_tags(CRaster* r) {
    // The first offset is a 16-bit header field, later ones are 32 bits. The position is held in
    // 64 bits so that adding a size to it cannot wrap before the limit is tested.
    uint64_t at = hdr16(r, kHdrTag);
    while (at != 0) {
        uint8_t h[kTagHeader];
        // A chain that cannot be followed just ends the walk here. The function returns nothing,
        // so damaged tags do not keep a raster from opening.
        if (plat::file_read_at(r->file, static_cast<int64_t>(at), h, kTagHeader) != kTagHeader) return;
        if (std::memcmp(h, "TAG", 3) != 0) return;
        const uint32_t size = velk::get_le32(h + 11);
        // A size smaller than the tag's own header cannot be right, and the range must end within
        // the area limit before it is cut down to 32 bits.
        if (size < kTagHeader || at + size > kAreaUnbounded) return;
        bool found = true;
        // The walk keeps no count of tags, so a refused range is also a point where it stops.
        if (!areas_occupy(r->areas, static_cast<uint32_t>(at), size, &found) || !found) return;
        at = velk::get_le32(h + 15);
    }
}

// Reads the frame table and makes the frames it lists.
int32_t open_frames(CRaster* r, int64_t file_size) {
    const int n = frame_count(r);
    // CRaster_CreateFrame uses the header's count as the next free slot and raises it by one. It
    // must start from 0 here, or the first frame read would land behind the ones announced in the
    // file.
    set_hdr16(r, kHdrFrames, 0);
    if (n == 0) return 1;
    const uint32_t table = hdr32(r, kHdrFrameTable);
    if (table == 0) return fail(kRasErrFormat);
    uint8_t bytes[kRasterMaxFrames * kFrameEntrySize];
    if (!read_exact(r, table, bytes, static_cast<uint32_t>(n * kFrameEntrySize))) return 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = bytes + i * kFrameEntrySize;
        const uint64_t qw = velk::get_le32(e), qh = velk::get_le32(e + 4);
        const uint64_t w = velk::get_le32(e + 8), h = velk::get_le32(e + 12);
        // The quadrant sizes are divisors just below, so zeros are turned away first.
        if (qw == 0 || qh == 0 || w == 0 || h == 0) return fail(kRasErrFormat);
        // The quadrant table must be whole in the file before a grid is made for it.
        const uint64_t quads = ((w + qw - 1) / qw) * ((h + qh - 1) / qh);
        // Each quadrant takes 8 bytes in the table. A frame of 1000 by 600 with quadrants of 256
        // by 256 has 4 * 3 = 12 of them, so 96 bytes must lie between the table's offset and the
        // end of the file.
        if (uint64_t{velk::get_le32(e + 16)} + quads * 8 > static_cast<uint64_t>(file_size))
            return fail(kRasErrShortRead);
        // With an entry given, CRaster_CreateFrame takes all sizes from the entry; the four
        // numbers before it are only fillers within the range of their type.
        if (!CRaster_CreateFrame(r, static_cast<int32_t>(std::min<uint64_t>(w, INT32_MAX)),
                                 static_cast<int32_t>(std::min<uint64_t>(h, INT32_MAX)), 1, 1, e)) {
            // Running out of memory keeps its own code. Any other refusal means the sizes in the
            // entry were bad, so it is reported as a damaged file.
            return R_GetLastRasError() == kRasErrNoMemory ? 0 : fail(kRasErrFormat);
        }
        if (!CFrame_Load(r->frames[i])) return 0;
    }
    // Remembered so that save_frame_table knows how large the table in the file is.
    r->frame_table_frames = static_cast<uint16_t>(n);
    return 1;
}

}  // namespace
}  // namespace raster

using namespace raster;

// Overwrites the whole record and frees nothing it held, so a record in use must go through
// CRaster_DESTRUCTOR first. The result is an empty raster of type B with 1 bit and 300 dpi, and no
// file.
int32_t CRaster_CRaster(CRaster* r) {
    *r = CRaster{};
    set_hdr16(r, kHdrMagic, kRasterMagic);
    r->header[kHdrType] = 'B';
    set_hdr16(r, kHdrBits, 1);
    set_hdr16(r, kHdrDpi, 300);
    return reset_areas(r) ? 1 : fail(kRasErrNoMemory);
}

// Frees the frames, the on/off table and the area lists and closes the file, but saves nothing.
// Changes that should reach the file need CRaster_Save or CRaster_Close beforehand. Pointers and
// the handle are reset as they are given up, so they are not freed or closed twice.
void CRaster_DESTRUCTOR(CRaster* r) {
    if (r == nullptr) return;
    for (auto& f : r->frames) {
        if (f == nullptr) continue;
        CFrame_DESTRUCTOR(f);
        free_velk(f);
        f = nullptr;
    }
    set_hdr16(r, kHdrFrames, 0);
    // closing a file opened for reading (or given up): nothing to lose.
    if (r->file > 0) (void)plat::file_close(r->file);
    r->file = 0;
    free_velk(r->onoff);
    r->onoff = nullptr;
    areas_release(r->areas);
    areas_release(r->released);
}

namespace {
int32_t create_raster(CRaster* r, const char* name, char type, int32_t bits);
int32_t open_raster(CRaster* r, const char* name);
}  // namespace

// Memory refused on the way (a path made for the system) is the routine's
// own failure, as any other: a file it opened is the destructor's to close.
int32_t CRaster_Create(CRaster* r, const char* name, char type, int32_t bits) {
    try {
        return create_raster(r, name, type, bits);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
}

int32_t CRaster_Open(CRaster* r, const char* name) {
    try {
        return open_raster(r, name);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
}

namespace {

int32_t create_raster(CRaster* r, const char* name, char type, int32_t bits) {
    const bool match = type == 'B'   ? bits == 1
                       : type == 'I' ? (bits == 4 || bits == 8)
                       : type == 'R' ? bits == 24
                                     : true;
    // Other letters pass, but only with a bit count a pixel block can have.
    if (!match || !valid_bits(bits)) return fail(kRasErrOutside);
    if (!store_name(r, name)) return fail(kRasErrOpen);
    // the create below replaces the file in any case and answers for it.
    (void)plat::file_delete(r->name);
    const int32_t h = open_file(r->name, plat::Access::kReadWrite, plat::Disposition::kCreateAlways);
    if (h <= 0) return fail(kRasErrOpen);
    // Stored in the record at once, so that a failure further down leaves the handle where the
    // destructor finds it.
    r->file = h;
    r->writable = 1;
    r->header[kHdrType] = static_cast<uint8_t>(type);
    set_hdr16(r, kHdrBits, static_cast<uint16_t>(bits));
    set_hdr16(r, kHdrTag, 0);
    // The field gets eight characters, and the ninth byte is set to zero to end the text; the time
    // below is handled alike.
    DATUM(reinterpret_cast<char*>(r->header + kHdrDate), 8);
    r->header[kHdrDate + 8] = 0;
    ZEIT(reinterpret_cast<char*>(r->header + kHdrTime), 8);
    r->header[kHdrTime + 8] = 0;
    // The header is complete only in memory at this point. It first reaches the file through
    // CRaster_Save.
    return reset_areas(r) ? 1 : fail(kRasErrNoMemory);
}

int32_t open_raster(CRaster* r, const char* name) {
    if (!store_name(r, name)) return fail(kRasErrOpen);
    // Read and write access is tried first. If that is refused the file is opened for reading, and
    // the cleared writable flag makes CRaster_Save fail and CRaster_Close skip saving.
    int32_t h = open_file(r->name, plat::Access::kReadWrite, plat::Disposition::kOpenExisting);
    r->writable = 1;
    if (h <= 0) {
        h = open_file(r->name, plat::Access::kRead, plat::Disposition::kOpenExisting);
        r->writable = 0;
    }
    if (h <= 0) return fail(kRasErrOpen);
    r->file = h;
    const int64_t file_size = plat::file_size(h);
    // The file's header replaces the defaults in the record, and all later steps read their
    // offsets and counts from it. That is why magic, bit count and frame count are checked
    // straight after.
    if (file_size < 0 || !read_exact(r, 0, r->header, kRasterHeaderSize)) return fail(kRasErrShortRead);
    if (hdr16(r, kHdrMagic) != kRasterMagic) return fail(kRasErrFormat);
    if (!valid_bits(bits_of(r)) || frame_count(r) > kRasterMaxFrames) return fail(kRasErrFormat);
    const uint32_t palette = hdr32(r, kHdrPalette);
    if (has_palette(r) && palette != 0) {
        // Above 8 bits palette_entries is 0, so a palette type with such a bit count has nothing
        // to read and is refused.
        if (bits_of(r) > 8) return fail(kRasErrNoBlock);
        uint8_t triples[256 * 3];
        const uint32_t n = palette_entries(r);
        if (!read_exact(r, palette, triples, n * 3)) return 0;
        // File triples and record entries hold their bytes in opposite order: 10, 20, 30 in the
        // file become 30, 20, 10, 0 in the record.
        for (uint32_t i = 0; i < n; ++i) {
            r->palette[i][0] = triples[3 * i + 2];
            r->palette[i][1] = triples[3 * i + 1];
            r->palette[i][2] = triples[3 * i];
            r->palette[i][3] = 0;
        }
    }
    // Must come before the on/off table: the buffer for that table is made with the first frame,
    // and its size follows from that frame's grid.
    if (!open_frames(r, file_size)) return 0;
    const uint32_t onoff = hdr32(r, kHdrOnOff);
    // With an offset of 0 the table keeps the 0xFF bytes from CRaster_CreateFrame, so every
    // quadrant counts as visible.
    if (onoff != 0 && r->onoff != nullptr) {
        const uint32_t size = onoff_size(r);
        if (uint64_t{onoff} + size > static_cast<uint64_t>(file_size)) return fail(kRasErrShortRead);
        if (!read_exact(r, onoff, r->onoff, size)) return 0;
    }
    // Marks what the file already uses, so that tables and blocks stored later get other places.
    // It needs the frames loaded, since each one marks its own areas.
    if (!CRaster_OccupyAllAreas(r)) return 0;
    r->changed = 0;
    return 1;
}

}  // namespace

int32_t CRaster_Save(CRaster* r) {
    if (r->file <= 0) return fail(kRasErrNoFile);
    if (!r->writable) return fail(kRasErrReadOnly);
    if (r->onoff != nullptr && !save_fixed(r, kHdrOnOff, r->onoff, onoff_size(r))) return 0;
    if (has_palette(r)) {
        if (bits_of(r) > 8) return fail(kRasErrNoBlock);
        uint8_t triples[256 * 3];
        // Turns the entries back into the byte order of the file, the reverse of what opening
        // does.
        CRaster_GetPalette(r, triples);
        if (!save_fixed(r, kHdrPalette, triples, palette_entries(r) * 3)) return 0;
    } else {
        // A type without a palette must not leave an old offset in the header.
        set_hdr32(r, kHdrPalette, 0);
    }
    // Frames go before the frame table because the table copies quad_table and color_table out of
    // each frame and must pick up the offsets they have after saving.
    for (int i = 0; i < frame_count(r); ++i)
        if (!CFrame_Save(r->frames[i])) return 0;
    if (!save_frame_table(r)) return 0;
    if (!write_at(r, 0, r->header, kRasterHeaderSize)) return 0;
    // Runs after the header is written, since until then the file may still refer to the areas
    // being given up.
    return commit_released(r) ? 1 : 0;
}

// No open file counts as success, so closing twice does no harm. If the save fails the file stays
// open and the record intact, and the caller can try again. Frames and tables stay in memory until
// the destructor runs.
int32_t CRaster_Close(CRaster* r) {
    if (r->file <= 0) return 1;
    // A read-only raster is never saved: its changes could not reach the file.
    if (r->changed && r->writable && !CRaster_Save(r)) return 0;
    const int32_t rc = plat::file_close(r->file);
    // The handle is dropped even when closing reports an error, so it is not closed a second time.
    r->file = 0;
    return rc == 0 ? 1 : fail(kRasErrClose);
}

int32_t CRaster_Copy(CRaster* r, const char* name) {
    if (r->file <= 0) return fail(kRasErrNoFile);
    // The copy is made from the bytes on disk, so changes in memory are saved first. A raster
    // opened for reading is copied as its file stands.
    if (r->writable && !CRaster_Save(r)) return 0;
    if (name == nullptr) return fail(kRasErrOpen);
    const size_t n = strnlen(name, kRasterNameSize);
    if (n == 0 || n >= kRasterNameSize) return fail(kRasErrOpen);
    // Written under a new name in the target's folder and put in place whole.
    const std::string target(name, n);
    // The folder part keeps its separator: "maps\a.ras" gives "maps\", and a bare file name gives
    // an empty folder.
    const size_t cut = target.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    std::string temp;
    const int32_t out = plat::temp_file(dir, "RAS", temp);
    if (out <= 0) return fail(kRasErrOpen);
    auto* buf = static_cast<uint8_t*>(calloc_velk(kCopyPiece));
    // A failure is noted here rather than returned, because the temporary file already exists and
    // must pass through the closing and deleting below.
    int32_t code = buf == nullptr ? kRasErrNoMemory : 0;
    bool closed = false;
    try {
        const int64_t size = plat::file_size(r->file);
        if (size < 0 && code == 0) code = kRasErrShortRead;
        for (int64_t at = 0; code == 0 && at < size; at += kCopyPiece) {
            const auto piece = static_cast<uint32_t>(std::min<int64_t>(kCopyPiece, size - at));
            if (plat::file_read_at(r->file, at, buf, piece) != piece)
                code = kRasErrShortRead;
            else if (plat::file_write_at(out, at, buf, piece) != piece)
                code = kRasErrShortWrite;
        }
        // Set before the call, so that an exception out of file_close does not lead the handler to
        // close the same handle again.
        closed = true;
        // A failed close counts as a failed write: the target is replaced only by a copy that was
        // written and closed without error.
        if (plat::file_close(out) != 0 && code == 0) code = kRasErrShortWrite;
        if (code == 0 && plat::file_replace(temp, target) != 0) code = kRasErrOpen;
    } catch (const std::bad_alloc&) {
        // Refused inside the file layer: the new file goes like any other.
        // closing a file opened for reading (or given up): nothing to lose.
        if (!closed) (void)plat::file_close(out);
        code = kRasErrNoMemory;
    }
    free_velk(buf);
    if (code != 0) {
        // best effort: removing a temporary or partial file of this call.
        (void)plat::file_delete(temp);
        return fail(code);
    }
    return 1;
}

// Serves two callers' needs: with an entry it rebuilds a frame listed in a file, without one it
// makes a new frame from the four sizes. The frame takes the next free slot, and slot and count
// are set only once everything has worked.
int32_t CRaster_CreateFrame(CRaster* r, int32_t width, int32_t height, int32_t qw, int32_t qh, const uint8_t* entry) {
    const int n = frame_count(r);
    if (n >= kRasterMaxFrames) return fail(kRasErrFourFrames);
    // Only the sizes passed as arguments are tested here; those of an entry are left to
    // open_frames and frame_init.
    if (entry == nullptr && (width < 1 || height < 1 || qw < 1 || qh < 1)) return fail(kRasErrOutside);
    // A frame and its on/off table live on the private heap with the record
    // that holds them: a record given up with its heap takes them along.
    auto* f = static_cast<CFrame*>(calloc_velk(sizeof(CFrame)));
    if (f == nullptr) return fail(kRasErrNoMemory);
    int32_t ok = 0;
    if (entry != nullptr) {
        ok = frame_init(f, r, velk::get_le32(entry + 8), velk::get_le32(entry + 12), velk::get_le32(entry),
                        velk::get_le32(entry + 4));
        f->quad_table = velk::get_le32(entry + 16);
        f->color_table = velk::get_le32(entry + 20);
    } else {
        ok = CFrame_CFrame(f, r, static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(qw),
                           static_cast<uint32_t>(qh));
    }
    // The first frame fixes the grid of the on/off table, so the table is made along with it, all
    // bits on. Later frames leave it alone.
    if (ok && n == 0) {
        const uint64_t bytes = (quads_of(f) + 7) / 8;
        free_velk(r->onoff);
        r->onoff = static_cast<uint8_t*>(alloc_block(static_cast<uint32_t>(bytes)));
        if (r->onoff != nullptr)
            std::memset(r->onoff, 0xFF, static_cast<size_t>(bytes));
        else
            ok = fail(kRasErrNoMemory);
    }
    if (!ok) {
        CFrame_DESTRUCTOR(f);
        free_velk(f);
        return 0;
    }
    r->frames[n] = f;
    set_hdr16(r, kHdrFrames, static_cast<uint16_t>(n + 1));
    return 1;
}

int32_t CRaster_BuildNewFrame(CRaster* r, int32_t divisor, int32_t qw, int32_t qh) {
    CFrame* f0 = frame0(r);
    if (f0 == nullptr) return 0;
    if (divisor < 1) return fail(kRasErrOutside);
    const auto d = static_cast<uint32_t>(divisor);
    // The division drops the remainder: 1000 pixels with divisor 3 give 333. A divisor larger than
    // a side gives 0, which CRaster_CreateFrame refuses as out of range.
    if (!CRaster_CreateFrame(r, static_cast<int32_t>(f0->width / d), static_cast<int32_t>(f0->height / d), qw, qh,
                             nullptr))
        return 0;
    return CRaster_RefreshSecondaryFrame(r, frame_count(r) - 1);
}

int32_t CRaster_RefreshSecondaryFrame(CRaster* r, int32_t index) {
    CFrame* f0 = frame0(r);
    if (f0 == nullptr) return 0;
    if (index < 1 || index >= frame_count(r)) return fail(kRasErrOutside);
    CFrame* f = r->frames[index];
    // Whole steps between the pixels taken from frame 0. From 1000 to 333 columns the step is 3,
    // so the last column, 332, reads column 996 and stays inside. One pixel is picked for each
    // target pixel; nothing is averaged.
    const uint32_t fx = f0->width / f->width, fy = f0->height / f->height;
    const bool rgb = bits_of(r) == 24;
    for (uint32_t y = 0; y < f->height; ++y) {
        for (uint32_t x = 0; x < f->width; ++x) {
            uint8_t px[3] = {0, 0, 0};
            if (!CFrame_GetPixel(f0, static_cast<int32_t>(y * fy), static_cast<int32_t>(x * fx), px)) return 0;
            // For 24 bits the first byte goes lowest, so 1, 2, 3 become 0x030201. With fewer bits
            // the first byte alone holds the value.
            const uint32_t value = rgb ? px[0] | px[1] << 8 | px[2] << 16 : px[0];
            if (!CFrame_SetPixel(f, static_cast<int32_t>(y), static_cast<int32_t>(x), value)) return 0;
        }
        // Only a report: the frame is filled whole whatever the answer, so
        // a stop asked for leaves no code behind.
        const int32_t last = R_GetLastRasError(), exception = getEXCEPTION_CODE();
        done_percents(1, 100.0 * y / f->height);
        R_SetLastRasError(last);
        setEXCEPTION_CODE(exception);
    }
    return 1;
}

int32_t CRaster_RefreshAllSecondary(CRaster* r) {
    // Frame 0 is the source of the others, so the loop starts at 1. The first failure ends it and
    // leaves later frames as they were.
    for (int i = 1; i < frame_count(r); ++i)
        if (!CRaster_RefreshSecondaryFrame(r, i)) return 0;
    return 1;
}

int32_t CRaster_SetPixel(CRaster* r, int32_t row, int32_t column, uint32_t value) {
    CFrame* f = frame0(r);
    return f != nullptr ? CFrame_SetPixel(f, row, column, value) : 0;
}

int32_t CRaster_GetPixel(CRaster* r, int32_t row, int32_t column, uint8_t* out) {
    CFrame* f = frame0(r);
    return f != nullptr ? CFrame_GetPixel(f, row, column, out) : 0;
}

int32_t CRaster_Set8Pixels(CRaster* r, int32_t row, int32_t column, uint8_t value) {
    CFrame* f = frame0(r);
    if (f == nullptr) return 0;
    r->changed = 1;
    return CFrame_Set8Pixels(f, row, column, value);
}

int32_t CRaster_Get8Pixels(CRaster* r, int32_t row, int32_t column, uint8_t* out) {
    CFrame* f = frame0(r);
    if (f == nullptr) return 0;
    r->changed = 1;
    return CFrame_Get8Pixels(f, row, column, out);
}

int32_t CRaster_SetBits(CRaster* r, int32_t qrow, int32_t qcolumn, const uint8_t* block) {
    CFrame* f = frame0(r);
    // Marked as changed only once the frame has accepted the block, so a refused call does not
    // cause a save.
    if (f == nullptr || !CFrame_SetBits(f, qrow, qcolumn, block)) return 0;
    r->changed = 1;
    return 1;
}

int32_t CRaster_GetBits(CRaster* r, int32_t qrow, int32_t qcolumn, uint8_t** block) {
    CFrame* f = frame0(r);
    return f != nullptr ? CFrame_GetBits(f, qrow, qcolumn, block) : 0;
}

int32_t CRaster_Purge(CRaster* r, int32_t frame, int32_t qrow, int32_t qcolumn) {
    if (frame < 0 || frame >= frame_count(r)) return 0;
    return CFrame_Purge(r->frames[frame], qrow, qcolumn);
}

namespace {
// The on/off bit of quadrant (row, column) of frame 0, or -1 outside.
int64_t onoff_index(CRaster* r, int32_t qrow, int32_t qcolumn) {
    // The count is tested before the slot, and negative positions are sorted out before the casts
    // to unsigned, which would otherwise turn them into large numbers.
    const CFrame* f = frame_count(r) > 0 ? r->frames[0] : nullptr;
    if (f == nullptr || r->onoff == nullptr || qrow < 0 || qcolumn < 0 || static_cast<uint32_t>(qrow) >= f->rows ||
        static_cast<uint32_t>(qcolumn) >= f->columns)
        return -1;
    // Quadrants are numbered row by row: with 10 columns, row 2 and column 3 give 23, which is bit
    // 7 of byte 2 in the on/off table.
    return int64_t{qrow} * f->columns + qcolumn;
}
}  // namespace

int32_t CRaster_SetVisible(CRaster* r, int32_t qrow, int32_t qcolumn, int32_t on) {
    const int64_t i = onoff_index(r, qrow, qcolumn);
    if (i < 0) return 0;
    // The lowest bit of a byte stands for the first of its eight quadrants; number 23 gives the
    // mask 0x80.
    const auto mask = static_cast<uint8_t>(1u << (i % 8));
    r->onoff[i / 8] = on ? (r->onoff[i / 8] | mask) : (r->onoff[i / 8] & ~mask);
    r->changed = 1;
    return 1;
}

// A position outside the grid answers 0, the same as a quadrant that is switched off.
int32_t CRaster_isVisible(CRaster* r, int32_t qrow, int32_t qcolumn) {
    const int64_t i = onoff_index(r, qrow, qcolumn);
    return i >= 0 && (r->onoff[i / 8] >> (i % 8)) & 1u ? 1 : 0;
}

int32_t CRaster_GetMonoColor(CRaster* r, int32_t qrow, int32_t qcolumn, uint8_t* color) {
    // Used here purely as a range check: it also makes sure that frame 0 exists, and its grid is
    // the one that quads is indexed by.
    if (onoff_index(r, qrow, qcolumn) < 0) return 0;
    const CQuadrant& q =
        r->frames[0]
            ->quads[uint64_t{static_cast<uint32_t>(qrow)} * r->frames[0]->columns + static_cast<uint32_t>(qcolumn)];
    // Only a quadrant in the uniform state has one colour to give. For any other state the result
    // is 0 with color untouched and no error code set here.
    if (q.state != kQuadUniform) return 0;
    std::memcpy(color, q.color, 3);
    return 1;
}

// The caller must supply three bytes for each entry: 6, 48 or 768 for 1, 4 or 8 bits. They are
// stored in reversed order, as when a file is opened.
int32_t CRaster_SetPalette(CRaster* r, const uint8_t* triples) {
    const int bits = bits_of(r);
    if (bits != 1 && bits != 4 && bits != 8) return fail(kRasErrBits);
    for (uint32_t i = 0; i < palette_entries(r); ++i) {
        r->palette[i][0] = triples[3 * i + 2];
        r->palette[i][1] = triples[3 * i + 1];
        r->palette[i][2] = triples[3 * i];
        r->palette[i][3] = 0;
    }
    r->changed = 1;
    return 1;
}

// The buffer needs room for as many bytes as CRaster_SetPalette reads. Above 8 bits it is left
// untouched and the result is 0.
int32_t CRaster_GetPalette(CRaster* r, uint8_t* triples) {
    if (bits_of(r) > 8) return 0;
    for (uint32_t i = 0; i < palette_entries(r); ++i) {
        triples[3 * i] = r->palette[i][2];
        triples[3 * i + 1] = r->palette[i][1];
        triples[3 * i + 2] = r->palette[i][0];
    }
    return 1;
}

// The first byte of a palette triple ends up lowest: 10, 20, 30 give 0x1E140A. With up to 8 bits
// the value is an entry number, of which the low byte counts; with 24 bits it is the colour itself
// without its top byte.
uint32_t CRaster_ResolveRGB(CRaster* r, uint32_t value) {
    const int bits = bits_of(r);
    if (bits <= 8) {
        const uint8_t* e = r->palette[value & 0xFF];
        return e[2] | e[1] << 8 | e[0] << 16;
    }
    return bits == 24 ? value & 0xFFFFFF : 0;
}

// The four numbers live only in the header bytes, so they reach the file when the header is
// written.
int32_t CRaster_SetGeometry(CRaster* r, double origin_x, double origin_y, double extent_x, double extent_y) {
    velk::put_f64(r->header + kHdrOriginX, origin_x);
    velk::put_f64(r->header + kHdrOriginY, origin_y);
    velk::put_f64(r->header + kHdrExtentX, extent_x);
    velk::put_f64(r->header + kHdrExtentY, extent_y);
    r->changed = 1;
    return 1;
}

int32_t CRaster_GetGeometry(CRaster* r, double* origin_x, double* origin_y, double* extent_x, double* extent_y) {
    *origin_x = velk::get_f64(r->header + kHdrOriginX);
    *origin_y = velk::get_f64(r->header + kHdrOriginY);
    *extent_x = velk::get_f64(r->header + kHdrExtentX);
    *extent_y = velk::get_f64(r->header + kHdrExtentY);
    return 1;
}

int32_t CRaster_SetDPI(CRaster* r, int32_t dpi) {
    // The header field has 16 bits, so the value should lie between 0 and 65535.
    set_hdr16(r, kHdrDpi, static_cast<uint16_t>(dpi));
    r->changed = 1;
    return 1;
}

int32_t CRaster_SetTransparent(CRaster* r, int32_t flag) {
    // Any nonzero flag is stored as 1.
    set_hdr16(r, kHdrTransparent, flag != 0 ? 1 : 0);
    return 1;
}

int32_t CRaster_SetFasten(CRaster* r, int32_t flag) {
    set_hdr16(r, kHdrFasten, flag != 0 ? 1 : 0);
    return 1;
}

// Kept in the record and not in the header bytes, so it is not part of what the header write
// stores.
int32_t CRaster_SetClipRegion(CRaster* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    r->clip[0] = left;
    r->clip[1] = top;
    r->clip[2] = right;
    r->clip[3] = bottom;
    return 1;
}

// Writes six 32-bit numbers, 24 bytes, in the order open_frames and CRaster_CreateFrame read them
// back. Since save_frame_table builds the file's table from this, the order is part of the file
// format.
int32_t CRaster_GetFrameHeader(CRaster* r, int32_t index, uint8_t* entry) {
    if (index < 0 || index >= frame_count(r) || r->frames[index] == nullptr) return 0;
    const CFrame* f = r->frames[index];
    const uint32_t fields[6] = {f->qw, f->qh, f->width, f->height, f->quad_table, f->color_table};
    for (int i = 0; i < 6; ++i) velk::put_le32(entry + 4 * i, fields[i]);
    return 1;
}

// Gives the header as it is in memory, which can be ahead of the one in the file until the next
// save.
int32_t CRaster_GetFileHeader(CRaster* r, uint8_t* header) {
    std::memcpy(header, r->header, kRasterHeaderSize);
    return 1;
}

int32_t CRaster_GetFileSize(CRaster* r, uint32_t* size) {
    const int64_t n = r->file > 0 ? plat::file_size(r->file) : -1;
    // A raster without a file and a size that cannot be found out give the same error.
    if (n < 0) return fail(kRasErrNoFile);
    *size = static_cast<uint32_t>(std::min<int64_t>(n, 0xFFFFFFFF));
    return 1;
}

uint32_t CRaster_GetLogicalPalette(CRaster*) { return 0; }
void CRaster_BuildLogicalPalette(CRaster*) {}

CFrame* CRaster_GetFrame(CRaster* r, int32_t index) {
    return index >= 0 && index < frame_count(r) ? r->frames[index] : nullptr;
}

// Builds the map of used space anew from the offsets in the header and the frames. As it also
// empties the list of released areas, it must not run between release_area and commit_released: an
// area the file on disk still names would then look free.
int32_t CRaster_OccupyAllAreas(CRaster* r) {
    if (!reset_areas(r)) return fail(kRasErrNoMemory);
    const uint32_t palette = hdr32(r, kHdrPalette);
    if (palette != 0 && has_palette(r) && bits_of(r) <= 8 && !occupy_range(r, palette, palette_entries(r) * 3))
        return 0;
    const uint32_t table = hdr32(r, kHdrFrameTable);
    // Relies on the frame count being back at its full value, which is so once open_frames has
    // made every frame.
    if (table != 0 && !occupy_range(r, table, uint64_t(frame_count(r)) * kFrameEntrySize)) return 0;
    const uint32_t onoff = hdr32(r, kHdrOnOff);
    if (onoff != 0 && frame_count(r) > 0 && !occupy_range(r, onoff, onoff_size(r))) return 0;
    for (int i = 0; i < frame_count(r); ++i)
        if (!CFrame_OccupyAllAreas(r->frames[i])) return 0;
    occupy_tags(r);
    return 1;
}
