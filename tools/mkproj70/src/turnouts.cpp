// The project turnouts of a 7.0 project: the turnout file PWEICHEN.MD7, a
// record file (176-byte header, a table of 16-byte entries, the data area
// from the first 4096-byte boundary behind the table) whose record 1 holds
// the tag and the count and records 2 on one 168-byte turnout each; and the
// sorted turnout index PWEICHEN.STB of 7.0, a status table ("ST" header,
// an 8-byte appendix, 128-byte records in key order).
//
//   turnouts TAG                                   "!004" or "!005"
//   turnout NUMBER EASTING NORTHING [main A] [branch B]
//   wlist NUMBER RECORD                             an entry of the old index
#include <algorithm>
#include <cmath>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

// Record file layout.
constexpr int kMagic = 25709, kVersion = 7, kFileHeader = 176, kEntry = 16, kBlock = 4096;
// The header fills slots 0 to 10, so record 0 has slot 11. There is no reserved slot for a record
// -1 here.
constexpr int kTableStart = (kFileHeader - 1) / kEntry + 1;  // slot of record 0
constexpr int kOptions = 0x140;                              // box entries, written
constexpr int kMaxLength = 32600;
constexpr int kTurnout = 168, kTagRecord = 8;
// turnout_line enforces this limit while reading; turnout_file_bytes does not check it again.
constexpr int kMaxTurnouts = 5000;

// Index layout.
constexpr int kIndexRecord = 128, kIndexKey = 14, kIndexKeyType = 2, kAppendix = 8;

void put16(Bytes& b, size_t at, int v) { velk::put_le16(&b[at], static_cast<uint16_t>(v)); }
void put32(Bytes& b, size_t at, int64_t v) { velk::put_le32(&b[at], static_cast<uint32_t>(v)); }
void put32f(Bytes& b, size_t at, float v) { velk::put_f32(&b[at], v); }
void put64(Bytes& b, size_t at, double v) { velk::put_f64(&b[at], v); }

// An 8-byte head plus the data rounded up to 8: the tag record takes 16 bytes, a turnout 176. The
// length must not be zero, as length - 1 would wrap around.
size_t space_of(size_t length) { return ((length - 1) / 8) * 8 + 16; }

uint16_t checksum(const Bytes& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) sum += velk::get_le16(&data[i]);
    return static_cast<uint16_t>(sum);
}

// A simple turnout (kind 1, "54", radius 190, 1:9) at its start point.
Bytes turnout_record(const OldTurnout& t) {
    // Starting from zeros leaves the unnamed gaps defined. The fields are packed without
    // alignment, such as the doubles at 14 and 22, so they must go through the put helpers and not
    // through a struct.
    Bytes r(kTurnout, 0);
    detail::put_text(r, 0, t.number, 6);
    put16(r, 6, t.main);
    put16(r, 8, t.branch);
    put16(r, 10, 1);
    detail::put_text(r, 12, "54", 2);
    put64(r, 14, t.easting);
    put64(r, 22, t.northing);
    put64(r, 38, 190.0);
    put32f(r, 70, 9.0f);
    put32f(r, 90, 9.0f);
    put32f(r, 78, 27.138f);
    put32f(r, 82, 10.523f);
    put16(r, 114, -1);
    return r;
}

// The tile of a coordinate, as the record table's box holds it.
int tile(double v) {
    // Truncation alone would put -10 and 10 in the same tile 0; the step down gives -1 and 0.
    double q = std::trunc(v / 305.0);
    if (v < 0) q -= 1;
    return static_cast<int>(std::clamp(q, -32768.0, 32767.0));
}

// The 14-byte key is 3 blanks, the number right-aligned in 6, and 5 blanks. Alignment makes plain
// numbers sort by value: "9" comes before "12" because a blank sorts before a digit. Cutting to 6
// first keeps 6 - n.size() from wrapping.
std::string index_key(const std::string& number) {
    std::string n = number.substr(0, 6);
    return std::string(3, ' ') + std::string(6 - n.size(), ' ') + n + std::string(5, ' ');
}

}  // namespace

// The tag record comes on top of the turnouts, so three turnouts make 4 records, 16 + 3 * 176 =
// 544 data bytes and a file of 4096 + 544 = 4640 bytes.
Bytes turnout_file_bytes(const OldTurnouts& turnouts) {
    const size_t n = turnouts.turnouts.size();
    const int64_t records = static_cast<int64_t>(n) + 1;
    // Slots 0 to the last record behind the header, the table filling whole blocks.
    const int64_t table_end = (kTableStart + records + 1) * kEntry;
    // Up to 243 turnouts the table ends at or before 4096. With 244 it ends at (11 + 245 + 1) * 16
    // = 4112, and the data moves to 8192.
    const int64_t data_offset = (table_end + kBlock - 1) / kBlock * kBlock;
    const int64_t highest = data_offset / kEntry - kTableStart - 1;
    const int64_t end = static_cast<int64_t>(space_of(kTagRecord) + n * space_of(kTurnout));
    Bytes b(static_cast<size_t>(data_offset + end), 0);

    put16(b, 0, kMagic);
    put16(b, 2, kVersion);
    put16(b, 4, kOptions);
    put32(b, 6, data_offset);
    put16(b, 10, kTableStart);
    put32(b, 12, records + 1);  // lowest number that may be free
    put16(b, 20, kEntry);
    put16(b, 26, kMaxLength);
    put32(b, 28, records);
    put32(b, 32, end);
    for (int i = 0; i < 16; ++i) put32(b, 52 + static_cast<size_t>(i) * 8, -1);  // no free spaces

    // All entries start out empty. Record 0 is not filled below and keeps this mark, as does the
    // unused rest of the last table block.
    for (int64_t k = 0; k <= highest; ++k) {
        const size_t at = static_cast<size_t>((kTableStart + k) * kEntry);
        put16(b, at, 0xFFFF);
        put32(b, at + 4, -1);
    }
    size_t position = 0;
    // Writes a record's table entry and its data together. The shared position moves on with each
    // call, so the order of calls fixes the order in the data area, while the number picks the
    // entry.
    auto put_record = [&](int32_t number, const Bytes& data, double e, double n2) {
        const size_t entry = static_cast<size_t>((kTableStart + number) * kEntry);
        put16(b, entry, 0);
        put16(b, entry + 2, static_cast<int>(data.size()));
        put32(b, entry + 4, static_cast<int64_t>(position));
        // A turnout counts as a single point, so both corners of its box are the same tile pair.
        for (int i = 0; i < 4; ++i) put16(b, entry + 8 + 2 * static_cast<size_t>(i), tile(i % 2 == 0 ? e : n2));
        const size_t at = static_cast<size_t>(data_offset) + position;
        put16(b, at, static_cast<int>(data.size()));
        put16(b, at + 2, checksum(data));
        put32(b, at + 4, number);
        std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        position += space_of(data.size());
    };
    Bytes tag(kTagRecord, 0);
    detail::put_text(tag, 0, turnouts.tag, 4);
    put32(tag, 4, static_cast<int64_t>(n));
    put_record(1, tag, 0.0, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const OldTurnout& t = turnouts.turnouts[i];
        // Record 1 is the tag, so the first turnout is record 2. This is why wlist_line accepts
        // record numbers from 2 up.
        put_record(static_cast<int32_t>(i + 2), turnout_record(t), t.easting, t.northing);
    }
    return b;
}

Bytes turnout_index_bytes(const std::vector<OldIndexEntry>& entries) {
    std::vector<OldIndexEntry> sorted = entries;
    // Sorting on the built key and not on the raw number keeps the order in line with the key
    // bytes stored below. Equal numbers stay in the order given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const OldIndexEntry& a, const OldIndexEntry& b) {
        return index_key(a.number) < index_key(b.number);
    });
    Bytes b(16 + kAppendix + sorted.size() * kIndexRecord, 0);
    b[0] = 'S';
    b[1] = 'T';
    put16(b, 4, kIndexRecord);
    put16(b, 6, kIndexKeyType);
    put16(b, 8, kIndexKey);
    put16(b, 12, static_cast<int>(sorted.size()));
    put16(b, 14, kAppendix);
    detail::put_text(b, 16, " 7.0", kAppendix);
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Records start at byte 24, behind the 16-byte header and the appendix, whose length the
        // header states at offset 14.
        const size_t at = 16 + kAppendix + i * kIndexRecord;
        detail::put_text(b, at, index_key(sorted[i].number), kIndexKey);
        put32(b, at + 14, sorted[i].record);
        // This is the place after sorting, counted from 1, and not the order of the wlist lines.
        put16(b, at + 18, static_cast<int>(i + 1));
        detail::put_text(b, at + 20, "EW 54-190-1:9", 36);
    }
    return b;
}

namespace detail {

bool turnouts_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    if (words.size() != 1 || (words[0] != "!004" && words[0] != "!005")) {
        error = "turnouts: the tag !004 or !005";
        return false;
    }
    // The tag shares its data with the turnout lines, so the two kinds may come in either order. A
    // repeated line replaces the tag, and a tag alone still yields a file with just record 1.
    data_of<OldTurnouts>(project, "turnouts").tag = words[0];
    return true;
}

bool turnout_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    // A number, two coordinates and word pairs always make an odd count. Refusing even counts also
    // ensures that words[i + 1] exists in the loop below.
    if (words.size() < 3 || words.size() % 2 == 0 || words[0].size() > 6) {
        error = "turnout: a number of up to 6 characters, easting, northing, then main A or branch B";
        return false;
    }
    OldTurnout t;
    t.number = words[0];
    if (!to_real(words[1], t.easting, error) || !to_real(words[2], t.northing, error)) return false;
    for (size_t i = 3; i < words.size(); i += 2) {
        long long v = 0;
        if ((words[i] != "main" && words[i] != "branch") || !to_int(words[i + 1], -999, 999, v, error)) {
            // An unknown word skips to_int, so the error is still empty and is set here; a bad
            // value keeps the message from to_int.
            if (error.empty()) error = "turnout: unknown word " + words[i];
            return false;
        }
        (words[i] == "main" ? t.main : t.branch) = static_cast<int16_t>(v);
    }
    auto& list = data_of<OldTurnouts>(project, "turnouts").turnouts;
    // Tested before adding: the 5000th turnout is taken, the next one refused.
    if (list.size() >= static_cast<size_t>(kMaxTurnouts)) {
        error = "turnout: more than " + std::to_string(kMaxTurnouts);
        return false;
    }
    list.push_back(t);
    return true;
}

bool wlist_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    long long v = 0;
    if (words.size() != 2 || words[0].empty() || words[0].size() > 6) {
        error = "wlist: a turnout number of up to 6 characters and its record number";
        return false;
    }
    if (!to_int(words[1], 2, 1000000, v, error)) return false;
    // Entries are kept apart from the turnouts and not compared with them, so an index may name
    // numbers or records that the turnout file does not hold.
    data_of<std::vector<OldIndexEntry>>(project, "wlist").push_back({words[0], static_cast<int32_t>(v)});
    return true;
}

// The two files are independent: each is written when its own lines were given, and neither is
// required. If the turnout file fails, the index is not attempted.
bool turnouts_write(const fs::path& folder, const Project& project, std::string& error) {
    const auto* t = data_of<OldTurnouts>(project, "turnouts");
    if (t != nullptr && !write_file(folder / "PWEICHEN.MD7", turnout_file_bytes(*t), error)) return false;
    const auto* w = data_of<std::vector<OldIndexEntry>>(project, "wlist");
    if (w != nullptr && !write_file(folder / "PWEICHEN.STB", turnout_index_bytes(*w), error)) return false;
    return true;
}

}  // namespace detail
}  // namespace mkproj70
