// The point database of a 7.0 project: the old store velkx.pks (a 52-byte
// header with the version word at byte 2 and the reference point at byte 20,
// then 76-byte records) and the old number index velkx.pkn (a 240-byte
// header, then from byte 2648 nodes of 66 32-bit values: one per character
// from blank to underscore and the tilde, then the record whose number ends
// at the node).
#include <array>
#include <cctype>
#include <random>

#include "common.h"
#include "runtime/text.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

constexpr size_t kHeader = 52, kRecord = 76;
// Node n, counted from 1, starts at byte 2648 + 264 * (n - 1); 264 is 66 values of 4 bytes.
constexpr size_t kFirstNode = 2648, kNode = 264;  // nodes behind the 240-byte header and the old anchors
// Indices 0 to 64 of a Node belong to characters; index kSlots, one past them, holds the record
// whose number ends at that node.
constexpr int kSlots = 65;
constexpr int kKeyLength = 12;

using Node = std::array<int32_t, kSlots + 1>;

// Slot 1..65 of a character of the number alphabet, 0 for any other.
int slot_of(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Blank gives 1, 'A' 34 and '_' 64. Lower-case letters have no slot, so a key has to be
    // upper-cased before it gets here.
    if (u >= 32 && u <= 95) return u - 31;
    return u == '~' ? kSlots : 0;
}

// Expects kRecord zeroed bytes at r, since bytes 48-49 and 64-67 are not written here. The record
// holds northing before easting, the reverse of the order in a point line.
void put_record(uint8_t* r, const OldPoint& p) {
    // A stored key goes into the record as it stands, cut or blank-padded to 12 bytes. The number
    // index still goes by old_key(p.number), so record and index can differ for such a point.
    const std::string key = p.stored.empty() ? old_key(p.number) : p.stored;
    for (int i = 0; i < kKeyLength; ++i) r[i] = i < static_cast<int>(key.size()) ? static_cast<uint8_t>(key[i]) : ' ';
    for (int i = 0; i < 12; ++i)
        r[12 + i] = i < static_cast<int>(p.remark.size()) ? static_cast<uint8_t>(p.remark[i]) : ' ';
    velk::put_f64(r + 24, p.northing);
    velk::put_f64(r + 32, p.easting);
    velk::put_f64(r + 40, p.height);
    velk::put_le16(r + 50, static_cast<uint16_t>(p.references));
    velk::put_le16(r + 52, p.flags);
    velk::put_le16(r + 54, static_cast<uint16_t>(p.origin));
    velk::put_le16(r + 56, static_cast<uint16_t>(p.code));
    velk::put_le16(r + 58, static_cast<uint16_t>(p.mark_type));
    velk::put_le16(r + 60, static_cast<uint16_t>(p.mark_depth));
    velk::put_le16(r + 62, static_cast<uint16_t>(p.module_mask));
    velk::put_le32(r + 68, static_cast<uint32_t>(p.counter));
    velk::put_le16(r + 72, p.date);
    velk::put_le16(r + 74, p.time);
}

}  // namespace

// Year in bits 9-15, month in 5-8, day in 0-4: (18, 3, 5) gives 9216 + 96 + 5 = 9317. The masks
// keep an oversized part out of its neighbours; a month of 20 becomes 4.
uint16_t packed_date(int year_field, int month, int day) {
    return static_cast<uint16_t>(((year_field & 0x7F) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

// Builds the 12-character key in one of three layouts, after dropping blanks and upper-casing.
// Each replace swaps pieces of equal length, so the key stays 12 long.
std::string old_key(const std::string& number) {
    std::string n;
    for (char c : velk::upper(number))
        if (c != ' ') n += c;
    std::string key(kKeyLength, ' ');
    // A star with one to eight digits becomes a tilde and eight zero-filled digits: "*12" gives
    // "~00000012" and three blanks. A lone star or a longer number falls through to the layouts
    // below.
    if (n.size() > 1 && n[0] == '*' && n.size() <= 9 && n.find_first_not_of("0123456789", 1) == std::string::npos) {
        key[0] = '~';
        const std::string digits = std::string(9 - n.size(), '0') + n.substr(1);
        key.replace(1, 8, digits);
        return key;
    }
    // Counts only the digits at the end: "P12A" has none and is simply left-aligned below.
    size_t digits = 0;
    while (digits < n.size() && std::isdigit(static_cast<unsigned char>(n[n.size() - 1 - digits]))) ++digits;
    // The prefix stays at the left and the digits end at index 10, so index 11 stays blank: "A12"
    // gives 'A', eight blanks, "12" and a blank. The limit of 11 characters keeps prefix and
    // digits from overlapping.
    if (digits > 0 && n.size() <= 11) {
        const size_t prefix = n.size() - digits;
        key.replace(0, prefix, n.substr(0, prefix));
        key.replace(11 - digits, digits, n.substr(prefix));
        return key;
    }
    // No closing digits, or 12 characters and more: left-aligned and cut after 12, so long numbers
    // that differ only later share a key.
    key.replace(0, std::min<size_t>(n.size(), kKeyLength), n.substr(0, kKeyLength));
    return key;
}

// The same arguments give the same points everywhere, because the mt19937 sequence is fixed by the
// standard and is reduced with % instead of a library distribution. Each point takes three draws,
// easting, northing, height; another draw or another order changes all the data.
std::vector<OldPoint> generated_points(int32_t count, uint32_t seed, int32_t first) {
    std::mt19937 gen(seed);
    // A negative count gives an empty list, and the loop below does not run.
    std::vector<OldPoint> points(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        OldPoint& p = points[static_cast<size_t>(i)];
        // Added in 64 bits so that a high first number cannot overflow.
        p.number = std::to_string(static_cast<int64_t>(first) + i);
        // Millimetre positions in a 5 km square, heights of a gentle terrain.
        p.easting = 3500000.0 + static_cast<double>(gen() % 5000000u) / 1000.0;
        p.northing = 5600000.0 + static_cast<double>(gen() % 5000000u) / 1000.0;
        p.height = 100.0 + static_cast<double>(gen() % 50000u) / 1000.0;
        p.code = static_cast<int16_t>(1 + i % 50);
        p.counter = i + 1;
        // Days stop at 28, so each month gets a valid date.
        p.date = packed_date(1998 - 1980, 1 + i % 12, 1 + i % 28);
        // The hour sits in the bits from 11 up, so the times run from 8 to 17 o'clock with minutes
        // and seconds zero.
        p.time = static_cast<uint16_t>((8 + i % 10) << 11);
    }
    return points;
}

// Lays out the whole store in memory. Record i, counted from 1, starts at 52 + 76 * (i - 1), and
// the number index refers to records by this i.
Bytes old_store_bytes(const OldStore& store) {
    // The zero fill supplies the unused header and record bytes as well as the trailing bytes,
    // which stand for an incomplete last record and are not in the count at byte 4.
    Bytes out(kHeader + kRecord * store.points.size() + static_cast<size_t>(store.trailing > 0 ? store.trailing : 0),
              0);
    out[0] = 'P';
    out[1] = 'S';
    velk::put_le16(out.data() + 2, static_cast<uint16_t>(store.version));
    velk::put_le32(out.data() + 4, static_cast<uint32_t>(store.points.size()));
    velk::put_f64(out.data() + 20, store.reference_x);
    velk::put_f64(out.data() + 28, store.reference_y);
    for (size_t i = 0; i < store.points.size(); ++i) put_record(out.data() + kHeader + kRecord * i, store.points[i]);
    return out;
}

// Enters the numbers into a tree with one level per key character. A character value of 0 is free,
// a positive one is the number of the child node counted from 1, and a negative one is minus the
// record of a number that ends there with no longer number behind it.
Bytes old_number_tree_bytes(const OldStore& store) {
    std::vector<Node> nodes(1, Node{});  // node 1, the root
    int32_t entries = 0, highest = 0;
    for (size_t i = 0; i < store.points.size(); ++i) {
        const OldPoint& p = store.points[i];
        // Skipped points still use up their record number, because they remain in the store.
        if (!p.in_tree || (p.flags & kOldDeleted) != 0) continue;
        // Leading blanks stay and take slot 1: number "7" is ten blanks and the digit, so its path
        // is eleven characters long.
        std::string key = old_key(p.number);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        bool valid = !key.empty();
        // Each character needs a slot, otherwise s below would be -1 and index outside the node.
        for (char c : key) valid = valid && slot_of(c) != 0;
        if (!valid) continue;
        const auto record = static_cast<int32_t>(i + 1);
        size_t node = 0;
        bool entered = false;
        for (size_t j = 0; j < key.size(); ++j) {
            const int s = slot_of(key[j]) - 1;
            // A copy and an index, not references: the push_back below may move the nodes.
            const int32_t v = nodes[node][static_cast<size_t>(s)];
            if (j + 1 == key.size()) {
                // The last character: a free value takes the record as a leaf. If longer numbers
                // already pass through here, the record goes into the closing value of the child
                // node instead.
                if (v == 0) {
                    nodes[node][static_cast<size_t>(s)] = -record;
                    entered = true;
                } else if (v > 0 && nodes[static_cast<size_t>(v - 1)][kSlots] <= 0) {
                    nodes[static_cast<size_t>(v - 1)][kSlots] = record;
                    entered = true;
                }
                break;  // else the number is there already: the first one keeps it
            }
            if (v > 0) {
                node = static_cast<size_t>(v - 1);
                continue;
            }
            // The path has to go on, so a new node is added. Its number is the size after
            // push_back, which makes it count from 1.
            nodes.push_back(Node{});
            const auto k = static_cast<int32_t>(nodes.size());
            // A shorter number ended here as a leaf and moves into the new node. With "A" as
            // record 1 and then "AB" as record 2, the root's -1 for 'A' becomes 2, node 2 closes
            // with 1, and its 'B' holds -2.
            if (v < 0) nodes.back()[kSlots] = -v;
            nodes[node][static_cast<size_t>(s)] = k;
            node = static_cast<size_t>(k - 1);
        }
        // A duplicate adds neither an entry nor a node, since its whole path exists already.
        if (entered) {
            ++entries;
            highest = std::max(highest, record);
        }
    }
    Bytes out(kFirstNode + kNode * nodes.size(), 0);
    out[0] = 'P';
    out[1] = 'N';
    velk::put_le32(out.data() + 8, static_cast<uint32_t>(entries));
    velk::put_le32(out.data() + 12, static_cast<uint32_t>(highest));
    velk::put_le16(out.data() + 236, 71);
    for (size_t k = 0; k < nodes.size(); ++k)
        for (size_t v = 0; v <= kSlots; ++v)
            velk::put_le32(out.data() + kFirstNode + kNode * k + 4 * v, static_cast<uint32_t>(nodes[k][v]));
    return out;
}

// Writes the store first; if that fails the index is not attempted. Without number_tree the store
// alone counts as success.
bool write_old_points(const fs::path& folder, const OldStore& store, std::string& error) {
    if (!detail::write_file(folder / "velkx.pks", old_store_bytes(store), error)) return false;
    return !store.number_tree || detail::write_file(folder / "velkx.pkn", old_number_tree_bytes(store), error);
}

namespace detail {

// points VERSION | points reference X Y | points generate COUNT [SEED [FIRST]]
// | points partial BYTES | points notree
bool points_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    OldStore& s = data_of<OldStore>(project, "points");
    long long n = 0, seed = 1, first = 1;
    if (w.size() == 1 && w[0] == "notree") {
        s.number_tree = false;
        return true;
    }
    if (w.size() == 3 && w[0] == "reference")
        return to_real(w[1], s.reference_x, error) && to_real(w[2], s.reference_y, error);
    if (w.size() >= 2 && w.size() <= 4 && w[0] == "generate") {
        // The limits make the casts below lossless: count and first fit 32 signed bits, the seed
        // 32 unsigned ones.
        if (!to_int(w[1], 0, 16000000, n, error)) return false;
        if (w.size() >= 3 && !to_int(w[2], 0, 0xFFFFFFFFLL, seed, error)) return false;
        if (w.size() == 4 && !to_int(w[3], 1, 99999999, first, error)) return false;
        const auto more =
            generated_points(static_cast<int32_t>(n), static_cast<uint32_t>(seed), static_cast<int32_t>(first));
        // Appended, so several generate and point lines add up. Where they repeat a number, the
        // index keeps the first record.
        s.points.insert(s.points.end(), more.begin(), more.end());
        return true;
    }
    if (w.size() == 2 && w[0] == "partial") {
        // At most 75 bytes, one less than a record, so the tail never amounts to a whole record.
        if (!to_int(w[1], 0, static_cast<long long>(kRecord) - 1, n, error)) return false;
        s.trailing = static_cast<int>(n);
        return true;
    }
    // Tried last, because a single word that is no keyword must be the version. If it is no number
    // either, the line is unknown.
    if (w.size() == 1 && to_int(w[0], -32768, 32767, n, error)) {
        s.version = static_cast<int16_t>(n);
        return true;
    }
    error = "points: unknown line";
    return false;
}

// point NUMBER EASTING NORTHING HEIGHT [code C] [remark TEXT] [deleted]
//   [date YEARFIELD MONTH DAY] [time T] [references R] [flags F] [origin O]
//   [mark TYPE DEPTH] [modules M] [counter C] [stored RAWKEY] [notree]
bool point_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    if (w.size() < 4) {
        error = "point: number, easting, northing and height";
        return false;
    }
    // Collected in a local point and added only at the end, so a faulty line leaves the store
    // unchanged.
    OldPoint p;
    p.number = w[0];
    if (!to_real(w[1], p.easting, error) || !to_real(w[2], p.northing, error) || !to_real(w[3], p.height, error))
        return false;
    // Three places are enough for the longest option, date; each option copies its values out
    // before the next one overwrites them.
    long long v[3] = {};
    // Reads count words from index at into v. The word before at must be the option's name,
    // because the message quotes it.
    auto ints = [&](size_t at, int count, long long min, long long max) {
        // True when at + count goes past the end: a date at index 4 reads 5 to 7 and needs 8
        // words.
        if (at + static_cast<size_t>(count) >= w.size() + 1) {
            error = "point: " + w[at - 1] + " needs " + std::to_string(count) + " value(s)";
            return false;
        }
        for (int i = 0; i < count; ++i)
            if (!to_int(w[at + static_cast<size_t>(i)], min, max, v[i], error)) return false;
        return true;
    };
    for (size_t i = 4; i < w.size(); ++i) {
        const std::string& k = w[i];
        if (k == "deleted") {
            // Order matters: a later flags word replaces the whole field and with it this bit,
            // while deleted after flags adds to it.
            p.flags |= kOldDeleted;
        } else if (k == "notree") {
            p.in_tree = false;
        } else if ((k == "remark" || k == "stored") && i + 1 < w.size()) {
            (k == "remark" ? p.remark : p.stored) = w[++i];
        } else if (k == "date") {
            if (!ints(i + 1, 3, 0, 127)) return false;
            p.date = packed_date(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
            i += 3;
        } else if (k == "mark") {
            if (!ints(i + 1, 2, -32768, 32767)) return false;
            p.mark_type = static_cast<int16_t>(v[0]);
            p.mark_depth = static_cast<int16_t>(v[1]);
            i += 2;
        } else if (k == "counter") {
            if (!ints(i + 1, 1, INT32_MIN, INT32_MAX)) return false;
            p.counter = static_cast<int32_t>(v[0]);
            ++i;
        } else if (k == "time" || k == "flags") {
            if (!ints(i + 1, 1, 0, 65535)) return false;
            (k == "time" ? p.time : p.flags) = static_cast<uint16_t>(v[0]);
            ++i;
        } else if (k == "code" || k == "references" || k == "origin" || k == "modules") {
            if (!ints(i + 1, 1, -32768, 32767)) return false;
            const auto x = static_cast<int16_t>(v[0]);
            (k == "code" ? p.code : k == "references" ? p.references : k == "origin" ? p.origin : p.module_mask) = x;
            ++i;
        } else {
            // A remark or stored at the end of the line, with no text behind it, also arrives
            // here.
            error = "point: unknown word " + k;
            return false;
        }
    }
    data_of<OldStore>(project, "points").points.push_back(p);
    return true;
}

bool points_write(const fs::path& folder, const Project& project, std::string& error) {
    // No point data in the project means no point files, which is a success.
    const OldStore* s = data_of<OldStore>(project, "points");
    return s == nullptr || write_old_points(folder, *s, error);
}

}  // namespace detail
}  // namespace mkproj70
