// The alignment file ACHSHPKT.MDS of a 7.0 project: a multi-list file with
// 1024-byte blocks, one list "ACHSE0000" per alignment (186-byte header,
// 114-byte main points). Blocks are laid out in order: the directory blocks,
// then the blocks of each alignment in number order. Main points are
// straights along one direction; the first carries bit 0 of its flag word,
// as 7.0 wrote it.
//
//   align NUMBER POINTS [kind K] [track W] [text "TEXT"]
#include <algorithm>
#include <cmath>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

// Builds the alignment file in memory from a list of alignments and writes it in one go.
// Description lines are checked and collected in the project first; at writing time the list is
// sorted by number, the block count is worked out and each alignment gets a run of consecutive
// blocks behind the directory. The points, box and directions are computed from the alignment
// number alone. The layout arithmetic is shared, so block numbers looked up from outside agree
// with the file as long as both get the same list.
constexpr int kBlock = 1024, kFileHeader = 32, kLink = 16, kListHeader = 16, kEntry = 128;
constexpr int kHeader = 186, kRecord = 114;
constexpr int kPerDirectoryBlock = (kBlock - kLink) / kEntry;                      // 7
constexpr int kInFirstBlock = (kBlock - kLink - kListHeader - kHeader) / kRecord;  // 7
constexpr int kInFurtherBlock = (kBlock - kLink) / kRecord;                        // 8
constexpr int kMaxPoints = 2000;
constexpr double kSpacing = 100.0;

void put16(Bytes& b, size_t at, int v) { velk::put_le16(&b[at], static_cast<uint16_t>(v)); }
void put64(Bytes& b, size_t at, double v) { velk::put_f64(&b[at], v); }
// Blocks count from 1, which leaves 0 free as "no block" in the links. Block 1 starts at byte 32,
// block 3 at 32 + 2 * 1024 = 2080.
size_t block_at(int block) { return kFileHeader + static_cast<size_t>(block - 1) * kBlock; }

void put_link(Bytes& b, int block, int owner, int next, int prev) {
    const size_t at = block_at(block);
    put16(b, at, owner);
    put16(b, at + 2, next);
    put16(b, at + 4, prev);
}

int directory_blocks(size_t alignments) {
    // Rounds up: 7 alignments need one block, 8 need two. An empty list still gets one directory
    // block.
    return std::max(1, static_cast<int>((alignments + kPerDirectoryBlock - 1) / kPerDirectoryBlock));
}

double start_east(const OldAlignment& a) { return 3500000.0 + 1000.0 * a.number; }
double start_north(const OldAlignment&) { return 5600000.0; }
// Radians, from 0.0 to 5.9 and so below a full turn: alignment 62 runs at 0.2.
double direction(const OldAlignment& a) { return 0.1 * (a.number % 60); }

Bytes main_point(const OldAlignment& a, int i) {
    Bytes r(kRecord, 0);
    const double d = direction(a), s = kSpacing * i;
    put16(r, 0, 0);
    if (i == 0 && a.first_flag) put16(r, 4, 1);
    put64(r, 8, s);
    // Distance to the next main point; the last point has none and holds 0.
    put64(r, 24, i + 1 < a.points ? kSpacing : 0.0);
    put64(r, 32, start_east(a) + s * std::cos(d));
    put64(r, 40, start_north(a) + s * std::sin(d));
    put64(r, 76, d);
    put64(r, 84, d);
    return r;
}

Bytes alignment_header(const OldAlignment& a) {
    Bytes h(kHeader, 0);
    h[0] = static_cast<uint8_t>(a.kind);
    // A negative track leaves the flag and both words zero, while track 0 counts as given.
    if (a.track >= 0) {
        put16(h, 2, 0x100);  // track design parameters present
        put16(h, 6, 1);
        put16(h, 8, a.track);
    }
    const double d = direction(a), len = kSpacing * std::max(0, a.points - 1);
    const double e0 = start_east(a), n0 = start_north(a);
    const double e1 = e0 + len * std::cos(d), n1 = n0 + len * std::sin(d);
    // The points lie on one straight, so its two ends give the box of all of them. The extra
    // millimetre keeps the box from having no extent with a single point or a direction along an
    // axis.
    put64(h, 82, std::min(e0, e1));
    put64(h, 90, std::min(n0, n1));
    put64(h, 98, std::max(e0, e1) + 0.001);
    put64(h, 106, std::max(n0, n1) + 0.001);
    detail::put_text(h, 130, a.text, 40);
    return h;
}

int blocks_of(const OldAlignment& a) {
    // The first block also carries the list header and the alignment header, so it holds 7 points
    // and each further one 8. With 20 points, 13 are left over and fill 2 more blocks, 3 in all.
    if (a.points <= kInFirstBlock) return 1;
    return 1 + (a.points - kInFirstBlock + kInFurtherBlock - 1) / kInFurtherBlock;
}

// Takes a copy, so the caller's list keeps its order. Both the block lookup and the file builder
// go through here; different orders would give different block numbers.
std::vector<OldAlignment> sorted(std::vector<OldAlignment> v) {
    std::sort(v.begin(), v.end(), [](const OldAlignment& x, const OldAlignment& y) { return x.number < y.number; });
    return v;
}

}  // namespace

// Walks the same layout as alignment_file_bytes without building it. With alignment 3 of 20 points
// and alignment 5, the directory is block 1, alignment 3 starts at block 2 and alignment 5 at
// block 5. An unknown number gives 0, which is no valid block.
int alignment_first_block(const std::vector<OldAlignment>& alignments, int16_t number) {
    const std::vector<OldAlignment> all = sorted(alignments);
    int next = directory_blocks(all.size()) + 1;
    for (const OldAlignment& a : all) {
        if (a.number == number) return next;
        next += blocks_of(a);
    }
    return 0;
}

Bytes alignment_file_bytes(const std::vector<OldAlignment>& alignments) {
    const std::vector<OldAlignment> all = sorted(alignments);
    const int dir_blocks = directory_blocks(all.size());
    int total = dir_blocks;
    for (const OldAlignment& a : all) total += blocks_of(a);
    // The start of the block after the last one is the file size. The buffer gets its full size
    // here because everything below writes in place; bytes not written stay zero.
    Bytes b(block_at(total + 1), 0);
    b[0] = 'M';
    b[1] = 'D';
    put16(b, 4, 1);
    put16(b, 6, kFileHeader);
    put16(b, 8, kBlock);
    put16(b, 10, total);
    put16(b, 16, static_cast<int>(all.size()));
    put16(b, 20, static_cast<int>(all.size()));
    // Directory blocks carry the owner -2, list blocks the serial number of their alignment. A
    // next or previous block of 0 ends the chain.
    for (int d = 1; d <= dir_blocks; ++d) put_link(b, d, -2, d < dir_blocks ? d + 1 : 0, d > 1 ? d - 1 : 0);

    int block = dir_blocks + 1;
    for (size_t i = 0; i < all.size(); ++i) {
        const OldAlignment& a = all[i];
        // The serial is the position in the sorted list from 1, not the alignment number.
        const int serial = static_cast<int>(i) + 1, first = block, count = blocks_of(a);
        for (int k = 0; k < count; ++k)
            put_link(b, first + k, serial, k + 1 < count ? first + k + 1 : 0, k > 0 ? first + k - 1 : 0);
        // Records: the first block after link, list header and header.
        for (int p = 0; p < a.points; ++p) {
            size_t at = 0;
            if (p < kInFirstBlock) {
                at = block_at(first) + kLink + kListHeader + kHeader + static_cast<size_t>(p) * kRecord;
            } else {
                // Points past the first block count anew from 0: p = 15 gives m = 8, which is slot
                // 0 of the second further block, first + 2.
                const int m = p - kInFirstBlock;
                at = block_at(first + 1 + m / kInFurtherBlock) + kLink +
                     static_cast<size_t>(m % kInFurtherBlock) * kRecord;
            }
            const Bytes r = main_point(a, p);
            std::copy(r.begin(), r.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const int last = first + count - 1;
        // Fill of the last block: 20 points in 3 blocks leave 13 - 8 = 5 in it, with room for 3
        // more.
        const int in_last = count == 1 ? a.points : (a.points - kInFirstBlock) - (count - 2) * kInFurtherBlock;
        const int capacity = count == 1 ? kInFirstBlock : kInFurtherBlock;
        const size_t lh = block_at(first) + kLink;
        put16(b, lh, kHeader);
        put16(b, lh + 2, kRecord);
        put16(b, lh + 4, a.points);
        put16(b, lh + 6, last);
        put16(b, lh + 8, in_last);
        put16(b, lh + 10, capacity - in_last);
        const Bytes h = alignment_header(a);
        std::copy(h.begin(), h.end(), b.begin() + static_cast<std::ptrdiff_t>(lh + kListHeader));

        // Directory entry i.
        const size_t e = block_at(1 + static_cast<int>(i) / kPerDirectoryBlock) + kLink +
                         static_cast<size_t>(i % kPerDirectoryBlock) * kEntry;
        // Entry i = 7 is the first one of directory block 2. All entries bear the same list name,
        // so the number in bytes 2 and 3 tells the alignments apart.
        put16(b, e, serial);
        put16(b, e + 2, a.number);
        const std::string name = "ACHSE0000";
        std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(e + 4));
        put16(b, e + 24, first);
        detail::put_text(b, e + 28, a.text, 40);
        // Bytes used by the list without links: for 20 points 16 + 186 + 2280 = 2482.
        velk::put_le32(&b[e + 76], static_cast<uint32_t>(kListHeader + kHeader + a.points * kRecord));
        b[e + 80] = 'A';
        b[e + 81] = 'X';
        block += count;
    }
    return b;
}

bool write_alignments(const fs::path& folder, const std::vector<OldAlignment>& alignments, std::string& error) {
    return detail::write_file(folder / "ACHSHPKT.MDS", alignment_file_bytes(alignments), error);
}

namespace detail {

bool align_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    // The keyword is already taken off. Number and count make two words and each option adds two,
    // so an odd count means an option without its value.
    if (words.size() < 2 || words.size() % 2 != 0) {
        error = "align: a number, the count of main points, then kind K, track W or text \"TEXT\"";
        return false;
    }
    OldAlignment a;
    long long v = 0;
    if (!to_int(words[0], 1, 999, v, error)) return false;
    a.number = static_cast<int16_t>(v);
    if (!to_int(words[1], 1, kMaxPoints, v, error)) return false;
    a.points = static_cast<int>(v);
    for (size_t i = 2; i < words.size(); i += 2) {
        if (words[i] == "text") {
            a.text = words[i + 1];
            continue;
        }
        if (words[i] != "kind" && words[i] != "track") {
            error = "align: unknown word " + words[i];
            return false;
        }
        // The kind ends up in a single header byte, the track in a 16-bit word; hence the two
        // limits.
        if (!to_int(words[i + 1], 0, words[i] == "kind" ? 127 : 32767, v, error)) return false;
        (words[i] == "kind" ? a.kind : a.track) = static_cast<int>(v);
    }
    auto& list = data_of<std::vector<OldAlignment>>(project, "align");
    // Compares the parsed numbers, so "7" and "0x7" clash as well.
    for (const OldAlignment& o : list)
        if (o.number == a.number) {
            error = "align: alignment " + words[0] + " given twice";
            return false;
        }
    list.push_back(a);
    return true;
}

bool align_write(const fs::path& folder, const Project& project, std::string& error) {
    const auto* list = data_of<std::vector<OldAlignment>>(project, "align");
    // No list exists when the description had no align line; the project then gets no alignment
    // file at all.
    if (list == nullptr || list->empty()) return true;
    return write_alignments(folder, *list, error);
}

}  // namespace detail
}  // namespace mkproj70
