// Site-plan data of a 7.0 project: the layers' record files, the old group
// table and the old settings records (see mkproj70/siteplan.h).
#include "mkproj70/siteplan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

// Record file layout: a 176-byte header, one reserved slot (record -1),
// the table of 16-byte entries, the data area from a 4096-byte boundary.
constexpr int kMagic = 25709, kVersion = 7, kFileHeader = 176, kBlock = 4096;
// The table keeps one slot in front of record 0 for record -1, so a slot is found as table start
// plus record number, also for -1.
constexpr int kReserved = 1;
constexpr int kMaxLength = 32600;

// A group record is an 8-byte name, which is also the sort key, followed by 252 bytes of
// designation.
constexpr int kGroupRecord = 260, kGroupKey = 8, kGroupKeyType = 2;
constexpr int kSettings = 438, kSettingsPaths = 88;
// The record types of the old site-plan files the tool writes.
constexpr int16_t kTypeGroup = 2, kTypeTree = 4, kTypeSymbol = 6, kTypeText = 13, kTypeLine = 101, kTypeContour = 109,
                  kTypeHatching = 111;

// The put helpers write little-endian at a byte offset and keep the low bits of the value, so -1
// and 0xFFFF store the same two bytes. They do not grow the buffer; it must already reach past the
// field.
void put16(Bytes& b, size_t at, int v) { velk::put_le16(&b[at], static_cast<uint16_t>(v)); }
void put32(Bytes& b, size_t at, int64_t v) { velk::put_le32(&b[at], static_cast<uint32_t>(v)); }
void putf(Bytes& b, size_t at, float v) { velk::put_f32(&b[at], v); }
void putd(Bytes& b, size_t at, double v) { velk::put_f64(&b[at], v); }

// Bytes a record takes in the data area: an 8-byte head plus the data rounded up to a multiple of
// 8. Lengths 1 to 8 give 16, 9 gives 24 and 28 gives 40. Zero has its own case because length - 1
// would wrap around in size_t.
size_t space_of(size_t length) { return length == 0 ? 8 : ((length - 1) / 8) * 8 + 16; }

// Sum of the little-endian 16-bit words, modulo 65536. The last byte of an odd length is not
// counted, and empty data gives 0.
uint16_t checksum(const Bytes& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) sum += velk::get_le16(&data[i]);
    return static_cast<uint16_t>(sum);
}

// Tiles are 305 units wide. trunc rounds towards zero, so negative values are moved down by one:
// 10 gives 0 and -10 gives -1, which keeps the two sides of zero apart. An exact negative multiple
// moves as well, -305 giving -2. The clamp comes before the cast so that the result fits the
// 16-bit box field.
int tile(double v) {
    double q = std::trunc(v / 305.0);
    if (v < 0) q -= 1;
    return static_cast<int>(std::clamp(q, -32768.0, 32767.0));
}

}  // namespace

// Type 101 on layer 3 becomes LSD10103.MD7. The remainders hold the numbers to three and two
// digits, so layers 1 and 101 share a name.
std::string site_file_name(int16_t type, int16_t layer) {
    char name[32];
    std::snprintf(name, sizeof name, "LSD%03d%02d.MD7", type % 1000, layer % 100);
    return name;
}

// Builds the whole file in memory: first the sizes, then the header, then a table of empty
// entries, and last the records, each filling its own entry and the next stretch of the data area.
Bytes site_file_bytes(const OldSiteFile& file) {
    const int entry_size = file.boxes ? 16 : 8;
    // With 16-byte entries the header covers slots 0 to 10, record -1 sits in slot 11 and record 0
    // in slot 12. With 8-byte entries record 0 is in slot 23.
    const int table_start = kReserved + (kFileHeader - 1) / entry_size + 1;  // slot of record 0
    const int options = file.boxes ? 0x140 : 0x40;                           // box entries, written
    std::vector<OldSiteRecord> records = file.records;
    // Sorting a copy puts the data area in record order, whatever order the caller used. The table
    // does not depend on it, since an entry's place follows from the number alone.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    int64_t highest = 0, count = 0, end = 0;
    for (const OldSiteRecord& r : records) {
        highest = std::max<int64_t>(highest, r.number);
        // Record -1 takes up data space but is left out of the record count in the header.
        if (r.number > 0) ++count;
        end += static_cast<int64_t>(space_of(r.data.size()));
    }
    // The table must reach the highest number, and the data starts at the next block boundary.
    // With boxes, 10 records end the table at (12 + 11) * 16 = 368, so the data starts at 4096;
    // 250 records end it at 4208, so it starts at 8192.
    const int64_t table_end = (table_start + highest + 1) * entry_size;
    const int64_t data_offset = std::max<int64_t>((table_end + kBlock - 1) / kBlock * kBlock, kBlock);
    // Number of the last record whose entry still fits before the data: 4096 / 16 - 12 - 1 = 243
    // with boxes, 488 without. The table thus fills its blocks completely.
    const int64_t last_slot = data_offset / entry_size - table_start - 1;
    Bytes b(static_cast<size_t>(data_offset + end), 0);

    put16(b, 0, kMagic);
    put16(b, 2, kVersion);
    put16(b, 4, options);
    put32(b, 6, data_offset);
    put16(b, 10, table_start);
    put32(b, 12, highest + 1);
    put16(b, 20, entry_size);
    put16(b, 26, kMaxLength);
    put32(b, 28, count);
    put32(b, 32, end);
    put16(b, 42, kReserved);
    // The markers stand 8 bytes apart at offsets 52 to 172, the last one ending exactly at the
    // 176-byte header's end.
    for (int i = 0; i < 16; ++i) put32(b, 52 + static_cast<size_t>(i) * 8, -1);  // no free spaces
    // Mark all slots as empty first, including that of record -1. The loop below overwrites those
    // in use, so gaps in the numbering and the rest of the block keep flags 0xFFFF and position
    // -1.
    for (int64_t k = -kReserved; k <= last_slot; ++k) {
        const size_t at = static_cast<size_t>((table_start + k) * entry_size);
        put16(b, at, 0xFFFF);
        put32(b, at + 4, -1);
    }
    size_t position = 0;
    for (const OldSiteRecord& r : records) {
        // Numbers below -1 would land inside the header, and slot 0 of the numbering stays marked
        // empty.
        if (r.number < -kReserved || r.number == 0) continue;
        const size_t entry = static_cast<size_t>((table_start + r.number) * entry_size);
        put16(b, entry, r.flags);
        put16(b, entry + 2, static_cast<int>(r.data.size()));
        // Positions count from the start of the data area, not of the file. After a 2-byte record
        // -1, which takes 16 bytes, record 1 has position 16.
        put32(b, entry + 4, static_cast<int64_t>(position));
        if (file.boxes)
            for (int i = 0; i < 4; ++i) put16(b, entry + 8 + 2 * static_cast<size_t>(i), tile(r.box[i]));
        const size_t at = static_cast<size_t>(data_offset) + position;
        // The 8-byte head repeats the length and number from the table and adds the checksum. The
        // padding behind the data stays zero from the buffer's creation.
        put16(b, at, static_cast<int>(r.data.size()));
        put16(b, at + 2, checksum(r.data));
        put32(b, at + 4, r.number);
        std::copy(r.data.begin(), r.data.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        position += space_of(r.data.size());
    }
    return b;
}

bool write_site_file(const fs::path& folder, const OldSiteFile& file, std::string& error) {
    return detail::write_file(folder / site_file_name(file.type, file.layer), site_file_bytes(file), error);
}

Bytes old_version(int16_t version) {
    Bytes r(2);
    put16(r, 0, version);
    return r;
}

// A 4-byte head and 8 bytes per point, so five points make 44 bytes. The count is stored in 16
// bits.
Bytes old_line(int16_t second, const std::vector<std::pair<float, float>>& points) {
    Bytes r(4 + 8 * points.size(), 0);
    put16(r, 0, static_cast<int>(points.size()));
    put16(r, 2, second);
    for (size_t i = 0; i < points.size(); ++i) {
        putf(r, 4 + 8 * i, points[i].first);
        putf(r, 8 + 8 * i, points[i].second);
    }
    return r;
}

// Each stroke takes four floats behind a 14-byte head. A shorter stroke leaves its remaining
// floats zero, and values after the fourth are dropped.
Bytes old_hatching(int16_t definition, int16_t code, const std::vector<std::vector<float>>& strokes) {
    Bytes r(14 + 16 * strokes.size(), 0);
    put16(r, 0, definition);
    put16(r, 2, code);
    put32(r, 4, 11);
    put32(r, 8, 22);
    put16(r, 12, static_cast<int>(strokes.size()));
    for (size_t i = 0; i < strokes.size(); ++i)
        for (size_t k = 0; k < 4 && k < strokes[i].size(); ++k) putf(r, 14 + 16 * i + 4 * k, strokes[i][k]);
    return r;
}

// The text field ends at byte 98, where the member count stands; the members follow from byte 100,
// four bytes each.
Bytes old_group(int16_t code, float x, float y, const std::string& text, const std::vector<int32_t>& members) {
    Bytes r(100 + 4 * members.size(), 0);
    put16(r, 0, code);
    put16(r, 2, 3);
    putf(r, 4, x);
    putf(r, 8, y);
    put32(r, 12, 44);
    put32(r, 16, 55);
    detail::put_text(r, 20, text, 78);
    put16(r, 98, static_cast<int>(members.size()));
    for (size_t j = 0; j < members.size(); ++j) put32(r, 100 + 4 * j, members[j]);
    return r;
}

Bytes old_tree(int16_t code, float crown, const std::string& remark, double x, double y, int32_t point) {
    Bytes r(56, 0);
    put16(r, 0, code);
    put16(r, 2, 7);
    putf(r, 4, crown);
    put32(r, 8, 99);
    detail::put_text(r, 12, remark, 16);
    put32(r, 28, 1234);
    putd(r, 32, x);
    putd(r, 40, y);
    put32(r, 48, point);
    put32(r, 52, -1);
    return r;
}

// Takes the first 32 bytes from the long form and drops the coordinates, which moves the point
// from offset 48 to 40 and the closing -1 from 52 to 44.
Bytes old_short_tree(int16_t code, float crown, const std::string& remark, int32_t point) {
    Bytes r = old_tree(code, crown, remark, 0.0, 0.0, 0);
    r.resize(48);
    std::fill(r.begin() + 32, r.end(), uint8_t{0});
    put32(r, 40, point);
    put32(r, 44, -1);
    return r;
}

Bytes old_symbol(int16_t code, int16_t number, int32_t point, float x, float y, float factor, const std::string& path,
                 size_t length) {
    Bytes r(60, 0);
    put16(r, 0, code);
    put16(r, 2, number);
    put32(r, 4, point);
    put32(r, 8, 66);
    putf(r, 12, 2.5f);
    putf(r, 16, x);
    putf(r, 20, y);
    putf(r, 24, factor);
    put32(r, 28, 77);
    detail::put_text(r, 32, path, 28);
    // The full 60-byte record is built first and then cut, so a shorter length simply loses the
    // trailing fields; at 32 the path is gone. A length above 60 still gives 60.
    r.resize(std::min<size_t>(length, 60));
    return r;
}

// The text is cut to 120 bytes and follows the 84-byte head. The reference point is written in
// either case; the flag byte at 47 tells whether it was asked for.
Bytes old_text(const std::string& text, double x, double y, uint8_t alignment, bool with_reference, double rx,
               double ry) {
    const size_t n = std::min<size_t>(text.size(), 120);
    Bytes r(84 + n, 0);
    putd(r, 12, rx);
    putd(r, 20, ry);
    putd(r, 28, x);
    putd(r, 36, y);
    put16(r, 44, 5);
    r[46] = alignment;
    r[47] = with_reference ? uint8_t{8} : uint8_t{0};
    put16(r, 50, 1);
    putf(r, 52, 2.0f);
    putf(r, 60, 1.0f);
    putf(r, 64, 1.0f);
    putf(r, 72, 2.0f);
    // The width grows with the stored length, after the cut: 10 characters give 15.0.
    putf(r, 76, static_cast<float>(n) * 1.5f);
    put16(r, 80, 1);
    put16(r, 82, static_cast<int>(n));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), r.begin() + 84);
    return r;
}

Bytes old_text_parameters(int16_t version, float factor) {
    Bytes r(34, 0);
    put16(r, 0, version);
    putf(r, 2, factor);
    return r;
}

Bytes old_contour_head(const std::string& parameters) {
    Bytes r(40, 0);
    put16(r, 0, 3);
    detail::put_text(r, 8, parameters, 14);
    return r;
}

Bytes old_group_record(const std::string& name, const std::string& designation) {
    Bytes r(kGroupRecord);
    detail::put_text(r, 0, name, kGroupKey);
    detail::put_text(r, kGroupKey, designation, kGroupRecord - kGroupKey);
    return r;
}

Bytes old_group_table_bytes(const std::vector<Bytes>& records) {
    std::vector<Bytes> sorted = records;
    // Keys compare byte by byte, so GRP10 comes before GRP2. Equal keys keep their given order.
    // The comparison reads 8 bytes without checking, so each record must be at least that long.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Bytes& a, const Bytes& b) {
        return std::lexicographical_compare(a.begin(), a.begin() + kGroupKey, b.begin(), b.begin() + kGroupKey);
    });
    Bytes b(16 + sorted.size() * kGroupRecord, 0);
    b[0] = 'S';
    b[1] = 'T';
    put16(b, 4, kGroupRecord);
    put16(b, 6, kGroupKeyType);
    put16(b, 8, kGroupKey);
    put16(b, 12, static_cast<int>(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i) {
        Bytes r = sorted[i];
        // Brings a record to exactly 260 bytes, blank-filled or cut, as the entries are placed at
        // fixed steps.
        r.resize(kGroupRecord, ' ');
        std::copy(r.begin(), r.end(), b.begin() + static_cast<std::ptrdiff_t>(16 + i * kGroupRecord));
    }
    return b;
}

Bytes old_settings_10000(uint32_t seed) {
    Bytes r(kSettings);
    // A running pattern gives neighbouring bytes different values, so a shifted read shows: seed 5
    // starts 5, 12, 19. The known fields must be written after it, or the pattern would cover
    // them.
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
    put16(r, 0, 70);
    detail::put_text(r, 426, "EINSTELL.LAG", 12);
    return r;
}

Bytes old_settings_10001(const std::string& path) {
    Bytes r(kSettingsPaths, 0);
    put16(r, 0, 2);
    detail::put_text(r, 2, path, 60);
    detail::put_text(r, 62, "PARAMETER.TXT", 14);
    detail::put_text(r, 76, "LAGEPLAN.PLV", 12);
    return r;
}

// All random values come from one generator, so each draw shifts those behind it. Adding, removing
// or moving a draw changes the sample data from that place on.
OldSiteFile sample_site_file(int16_t type, int16_t layer, int32_t count, uint32_t seed, int16_t version) {
    OldSiteFile f;
    f.type = type;
    f.layer = layer;
    std::mt19937 rng(seed);
    auto coord = [&] { return static_cast<float>(rng() % 90000) / 100.0f; };
    // Text files get record -1 in any case, with version 7000 standing in for 0. For the other
    // types version 0 means no record -1 at all.
    if (type == kTypeText) {
        f.records.push_back({-1, 0, old_text_parameters(version == 0 ? int16_t{7000} : version, 5.0f), {}});
    } else if (version != 0) {
        f.records.push_back({-1, 0, old_version(version), {}});
    }
    for (int32_t i = 1; i <= count; ++i) {
        OldSiteRecord r;
        r.number = i;
        r.flags = static_cast<uint16_t>(rng() % 8);
        const float x = coord(), y = coord();
        switch (type) {
            case kTypeLine: {
                std::vector<std::pair<float, float>> pts;
                // The point count, 2 to 6, is drawn once in the loop's initialiser and so before
                // the points themselves.
                for (uint32_t k = 0, n = 2 + rng() % 5; k < n; ++k) pts.emplace_back(coord(), coord());
                r.data = old_line(static_cast<int16_t>(i % 3 == 0 ? 0 : i), pts);
                break;
            }
            case kTypeHatching: {
                std::vector<std::vector<float>> strokes;
                for (uint32_t k = 0, n = 1 + rng() % 4; k < n; ++k) strokes.push_back({x, y, x + 2.0f, y + 1.0f});
                r.data = old_hatching(static_cast<int16_t>(i), static_cast<int16_t>(rng() % 20), strokes);
                break;
            }
            case kTypeGroup:
                r.data = old_group(static_cast<int16_t>(rng() % 20), x, y, "Gruppe " + std::to_string(i),
                                   {0x04010001, 0x04010002});
                break;
            case kTypeTree:
                // The large offsets are added in double. A float near 3541000 has steps of 0.25
                // and would lose the hundredths of x.
                r.data = old_tree(static_cast<int16_t>(rng() % 20), 4.0f, i % 4 == 0 ? "Linde@alt" : "Eiche",
                                  3541000.0 + x, 5612000.0 + y, 0);
                break;
            case kTypeSymbol:
                r.data = old_symbol(static_cast<int16_t>(rng() % 20), static_cast<int16_t>(1 + rng() % 30), 0, x, y,
                                    i % 2 == 0 ? 1.0f : 1.5f, "");
                break;
            case kTypeText:
                r.data = old_text("Text " + std::to_string(i) + (i % 3 == 0 ? " @ Flur" : ""), x, y,
                                  static_cast<uint8_t>(rng() % 32));
                break;
            case kTypeContour:
                // Record 1 carries the parameter text; later ones are 40 to 129 bytes of filler
                // holding the low byte of their number, so record 300 is filled with 44.
                r.data = i == 1 ? old_contour_head("H=0.50 A=1.00") : Bytes(40 + rng() % 90, static_cast<uint8_t>(i));
                break;
            // Type 9, which site_line admits, ends up here with 72 to 271 filler bytes.
            default: r.data = Bytes(72 + rng() % 200, static_cast<uint8_t>(i)); break;
        }
        // Low corner, then high corner, 10 units further each way. For x = y = 100 the boxes
        // become tiles 11610 and 18400 for both corners.
        r.box[0] = 3541000.0 + x;
        r.box[1] = 5612000.0 + y;
        r.box[2] = r.box[0] + 10.0;
        r.box[3] = r.box[1] + 10.0;
        f.records.push_back(r);
    }
    return f;
}

namespace detail {

struct SiteData {
    std::vector<OldSiteFile> files;
    // Zero is a valid choice and differs from -1: it writes a table consisting of its 16-byte
    // header alone.
    int groups = -1;  // -1: no group table
};

bool site_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    long long type = 0, layer = 0, count = 0, seed = 1, version = 7000;
    static const int kTypes[] = {101, 111, 2, 4, 6, 13, 9, 109};
    if (w.size() < 3 || !to_int(w[0], 0, 999, type, error) || !to_int(w[1], 1, 99, layer, error) ||
        !to_int(w[2], 0, 32000, count, error)) {
        // A message already set by to_int is more exact and is kept; the general one covers too
        // few words.
        if (error.empty()) error = "site: data type, layer 1 to 99, record count [seed] [version V|none]";
        return false;
    }
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
        error = "site: data type 101, 111, 2, 4, 6, 13, 9 or 109";
        return false;
    }
    size_t i = 3;
    // The seed is optional, so a fourth word other than "version" is taken as one and must be a
    // number. In "101 1 20 7 version none" the 7 is the seed.
    if (i < w.size() && w[i] != "version") {
        if (!to_int(w[i], 0, 0xFFFFFFFFLL, seed, error)) return false;
        ++i;
    }
    if (i < w.size()) {
        if (w[i] != "version" || i + 2 != w.size()) {
            error = "site: version V or version none at the end";
            return false;
        }
        if (w[i + 1] == "none")
            version = 0;
        else if (!to_int(w[i + 1], -32768, 32767, version, error))
            return false;
    }
    // The records are generated here and not when writing, so the project holds finished data. The
    // casts lose nothing because of the ranges checked above.
    data_of<SiteData>(project, "site")
        .files.push_back(sample_site_file(static_cast<int16_t>(type), static_cast<int16_t>(layer),
                                          static_cast<int32_t>(count), static_cast<uint32_t>(seed),
                                          static_cast<int16_t>(version)));
    return true;
}

bool dstgrp_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    long long count = 0;
    if (w.size() != 1 || !to_int(w[0], 0, 500, count, error)) {
        if (error.empty()) error = "dstgrp: the number of groups";
        return false;
    }
    data_of<SiteData>(project, "site").groups = static_cast<int>(count);
    return true;
}

// The two settings records join the "prd" project file data and not the site data, so site_write
// does not handle them. Seed and path are fixed, so repeating the line yields the same bytes.
bool sitesettings_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    if (!w.empty()) {
        error = "sitesettings: no words";
        return false;
    }
    ProjectFile& p = data_of<ProjectFile>(project, "prd");
    p.records[10000] = old_settings_10000(5);
    p.records[10001] = old_settings_10001("C:\\VELKOR\\PROJEKTE\\STRASSE\\PLOT\\LAGEPLAN.PLV");
    return true;
}

bool site_write(const fs::path& folder, const Project& project, std::string& error) {
    const auto* s = data_of<SiteData>(project, "site");
    // A project without site lines is a success with nothing written. Otherwise the first failing
    // file ends the run, and those written before it stay.
    if (s == nullptr) return true;
    for (const OldSiteFile& f : s->files)
        if (!write_site_file(folder, f, error)) return false;
    if (s->groups >= 0) {
        std::vector<Bytes> groups;
        for (int i = 1; i <= s->groups; ++i)
            groups.push_back(old_group_record("GRP" + std::to_string(i), "Darstellungsgruppe " + std::to_string(i)));
        if (!write_file(folder / "DSTGRP.STB", old_group_table_bytes(groups), error)) return false;
    }
    return true;
}

}  // namespace detail
}  // namespace mkproj70
