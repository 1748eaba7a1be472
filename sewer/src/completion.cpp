// Completion of an imported network: end manholes, branching manholes and
// their outlets, manhole points; sewer numbers and profile names.
#include "kanal/completion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "block/blocks.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/textutil.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kMsgPointMissing = 1009;

using Name = std::string_view;
// A view of all 18 bytes, padding included, so two names match only when their padding matches
// too. It points into the record, which must therefore stay in place while a map uses the view as
// key.
Name name_of(const char (&field)[18]) { return Name(field, sizeof field); }

bool is_end(const IS& r) { return std::memcmp(r.EKNOT, "$$END", 5) == 0; }

// A null byte ends the field, so one that is empty or holds blanks up to the null counts as blank.
bool blank(const char (&field)[18]) {
    for (char c : field) {
        if (c == '\0') return true;
        if (c != ' ') return false;
    }
    return true;
}

// Every record of the header's block set; false when one cannot be read.
bool load(const VS& h, std::vector<IS>& records) {
    // A negative count gives an empty list. Position i in the list is record i + 1 of the block
    // set.
    records.assign(static_cast<size_t>(std::max<int32_t>(int32_t{h.NSATZ}, 0)), IS{});
    for (size_t i = 0; i < records.size(); ++i)
        if (!kanal::read_record(h.LUN, static_cast<int32_t>(i + 1), records[i])) return false;
    return true;
}

}  // namespace

namespace {

// SC_ENDS's work; n is the record count, kept up to date as records are
// appended, so that a refusal half-way leaves the header right.
bool append_end_manholes(const VS& h, int32_t& n) {
    std::vector<IS> records;
    if (!load(h, records)) {
        DOS_ERROR("SC_ENDS", 7, "BDLES", 5, int16_t{-1});
        return false;
    }
    // How many pipes start at each manhole, so that a pipe from a manhole
    // to itself does not count as its own successor.
    std::unordered_map<Name, int32_t> starts;
    for (const IS& r : records) ++starts[name_of(r.AKNOT)];
    int32_t number = 0;
    for (const IS& r : records) {
        kanal::info_progress(
            " Endsch\x84"
            "chte suchen",
            ++number);
        if (is_end(r)) continue;
        const auto it = starts.find(name_of(r.EKNOT));
        // For a single pipe from S1 to S1, starts holds 1 and the pipe itself is taken off,
        // leaving 0: S1 gets an end record although a pipe starts there.
        const int32_t others = it == starts.end() ? 0 : it->second - (name_of(r.AKNOT) == name_of(r.EKNOT) ? 1 : 0);
        if (others > 0) continue;
        IS e;
        (void)IS_INI(0, e);  // fills a record in memory: answers 0
        std::memcpy(e.AKNOT, r.EKNOT, sizeof e.AKNOT);
        std::memcpy(e.SKNOT, r.EKNOT, sizeof e.SKNOT);
        // Blanks first, because the mark fills just the first five of the field's bytes.
        std::memset(e.EKNOT, ' ', sizeof e.EKNOT);
        std::memcpy(e.EKNOT, "$$END", 5);
        e.R1 = r.R2;
        e.H1 = r.H2;
        e.OKD = r.reserved1;  // the end manhole's cover height
        std::memcpy(e.NRKA, r.NRKA, sizeof e.NRKA);
        // The limit keeps the count within 16 bits. n goes up only after a successful write, so it
        // never counts a record that is not there.
        if (n >= INT16_MAX || !kanal::write_record(h.LUN, n + 1, e)) {
            DOS_ERROR("SC_ENDS", 7, "BDSHR", 5, int16_t{-1});
            return false;
        }
        ++n;
    }
    return true;
}

}  // namespace

int16_t SC_ENDS(const int16_t& /*mode*/, VS& h) {
    // Kept outside the try block so that records appended before memory ran out are still counted
    // in the header.
    int32_t n = std::max<int32_t>(int32_t{h.NSATZ}, 0);
    bool ok = false;
    try {
        ok = append_end_manholes(h, n);
    } catch (const std::bad_alloc&) {
        DOS_ERROR("SC_ENDS", 7, "MEMORY", 6, int16_t{-1});
    }
    h.NSATZ = n;
    return ok ? 0 : 1;
}

// Marks the branches of each manhole in FLAG, then writes the records to a new block set with
// every manhole's records together, and puts that set in place of the old one.
int16_t SC_VERZW(const int16_t& /*mode*/, VS& h) {
    std::vector<IS> records;
    if (!load(h, records)) {
        DOS_ERROR("SC_VERZW", 8, "BDLES", 5, int16_t{-1});
        return 1;
    }
    // The records of each start manhole, in record order.
    std::unordered_map<Name, std::vector<size_t>> groups;
    for (size_t i = 0; i < records.size(); ++i) groups[name_of(records[i].AKNOT)].push_back(i);
    const std::string label = kanal::info_text(1007);
    // With records 0, 3 and 5 starting at S1, record 0 gets FLAG 100, record 3 gets 1 and record 5
    // gets 2. Records 3 and 5 are then skipped, as their FLAG is already set. Writing i + 1 < size
    // also keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i].FLAG >= 1) continue;
        kanal::info_progress(label, static_cast<int32_t>(i + 1));
        const std::vector<size_t>& g = groups[name_of(records[i].AKNOT)];
        int16_t count = 0;
        // The binary search relies on each group holding its indexes in ascending order, as the
        // loop above fills them.
        for (auto j = std::upper_bound(g.begin(), g.end(), i); j != g.end(); ++j) {
            records[*j].FLAG = ++count;
            records[i].FLAG = 100;
        }
    }
    const int16_t fresh = BLKDAUF(int16_t{0}, "", 0);
    if (fresh <= 0) {
        DOS_ERROR("SC_VERZW", 8, "BLKDAUF", 7, fresh);
        return 1;
    }
    std::vector<bool> taken(records.size(), false);
    int32_t n = 0;
    bool ok = true;
    // Once a write has failed, the short circuit stops further writes and leaves n unchanged.
    const auto put = [&](size_t i) { ok = ok && kanal::write_record(fresh, ++n, records[i]); };
    for (size_t i = 0; i < records.size() && ok; ++i) {
        const IS& r = records[i];
        // Branch records wait here until their main record, marked 100, brings them along. Records
        // without a start manhole are dropped, so the new count can be smaller.
        if (taken[i] || (r.FLAG != 0 && r.FLAG != 100) || blank(r.AKNOT)) continue;
        put(i);
        if (r.FLAG != 100) continue;
        for (size_t j : groups[name_of(r.AKNOT)])
            if (j != i && !taken[j]) {
                put(j);
                taken[j] = true;
            }
    }
    if (!ok) {
        DOS_ERROR("SC_VERZW", 8, "BDSHR", 5, int16_t{-1});
        (void)BLKDZU(int16_t{2}, fresh);  // fails only for a set that is not open
        return 1;
    }
    // The old set is closed only after the new one is complete, so a failed write leaves the
    // header with its old set. A failed close is reported, but the new set is still taken over.
    if (BLKDZU(int16_t{2}, int16_t{h.LUN}) != 0) DOS_ERROR("SC_VERZW", 8, "BLKDZU", 6, int16_t{-1});
    h.LUN = fresh;
    h.NSATZ = n;
    return 0;
}

// Returns 0 when the manhole has a point and 1 when not. The name is padded with blanks to 18
// characters and cut there or at a null byte.
int16_t SCHA_PKT(const int16_t& /*mode*/, const char* name, int32_t name_len) {
    char nr[18];
    std::memset(nr, ' ', sizeof nr);
    for (int32_t i = 0; i < std::min<int32_t>(name_len, sizeof nr) && name[i] != '\0'; ++i) nr[i] = name[i];
    int32_t index = 0;
    double e = 0, n = 0, h = 0;
    return kanal::manhole_point(nr, sizeof nr, index, e, n, h) != 0 ? 1 : 0;
}

// Reports every manhole without a point and returns their number; after a failed read it returns
// the number so far and leaves the header's flags alone.
int16_t SC_SPKT(const int16_t& mode, VS& h) {
    if (mode == 1) return 0;
    int16_t missing = 0, found = 0;
    for (int32_t i = 1; i <= h.NSATZ; ++i) {
        IS r;
        if (!kanal::read_record(h.LUN, i, r)) {
            DOS_ERROR("SC_SPKT", 7, "BDLES", 5, int16_t{-1});
            return missing;
        }
        // Branch records share the manhole of their main record, so skipping them avoids reporting
        // it twice.
        if (r.FLAG >= 1 && r.FLAG <= 99) continue;
        if (SCHA_PKT(0, r.AKNOT, sizeof r.AKNOT) == 0) {
            ++found;
            continue;
        }
        ++missing;
        char name[18];
        std::memcpy(name, r.AKNOT, sizeof name);
        int16_t none = 0;
        POZ_NCALL(kMsgPointMissing, "SC_MELD", 7, name, &none);
    }
    // A single point found keeps the flags. With none, kNoCoords makes default_tests ask for given
    // lengths instead of computing them from coordinates.
    if (found == 0) {
        h.FLAG = static_cast<int16_t>((h.FLAG & ~(kanal::kFromFile | kanal::kFromPoints)) | kanal::kNoCoords);
    }
    return missing;
}

// Shortens a sewer number in place, keeping its width and touching at most 13 characters.
void K_NUMMER(const int16_t& /*mode*/, char* number, int32_t number_len) {
    if (number == nullptr || number_len <= 0) return;
    const size_t n = static_cast<size_t>(std::min<int32_t>(number_len, 13));
    std::string s(number, n);
    if (s.size() >= 11 && s.compare(0, 9, "00.00.00.") == 0) {
        std::string last = s[9] == '0' ? s.substr(10, 1) : s.substr(9, 2);
        std::string out = "0.0.0." + last;
        out.resize(n, ' ');
        std::memcpy(number, out.data(), n);
        return;
    }
    for (size_t at = s.find(".00"); at != std::string::npos; at = s.find(".00", at + 3)) s.replace(at, 3, "   ");
    for (size_t at = s.find(".0"); at != std::string::npos; at = s.find(".0", at + 1)) s[at + 1] = ' ';
    if (!s.empty() && s[0] == '0') s[0] = ' ';
    std::memcpy(number, s.data(), n);
}

// Looks up code in a text made of 42-byte entries, a number followed by a 40-character name.
// Returns 1 with the name and its length, or 0 with a blank name and length 0.
int16_t PKZ_LES(const int16_t& flags, const int16_t& text, const int16_t& code, char* name, int32_t name_len,
                int16_t& length) {
    length = 0;
    if (name != nullptr && name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
#pragma pack(push, 1)
    struct {
        int16_t code;
        char name[40];
    } e{};
#pragma pack(pop)
    // The offset is passed as a 16-bit value, which limits the search to 780 entries, the last at
    // 32718. A short read ends it earlier.
    for (int32_t offset = 0; offset + int32_t{sizeof e} <= INT16_MAX; offset += int32_t{sizeof e}) {
        if (PTX_LESB(text, static_cast<int16_t>(offset), &e, int16_t{sizeof e}) != static_cast<int16_t>(sizeof e))
            return 0;
        if (e.code != code) continue;
        char found[40];
        std::memcpy(found, e.name, sizeof found);
        int16_t n = 0;
        if ((flags & 1) != 0) {
            BEZPACK(0, found, sizeof found, n);
        } else {
            n = static_cast<int16_t>(velk::field_length(found, sizeof found));
        }
        if (name != nullptr && name_len > 0)
            std::memcpy(name, found, static_cast<size_t>(std::min<int32_t>(name_len, sizeof found)));
        length = n;
        return 1;
    }
    return 0;
}

// Puts the first column in the low 9 bits and the width above them, hence the limits 511 and 127.
// Columns 3 to 12 give width 9, and 9 * 512 + 3 = 4611.
void SC_SPALTEN(const int16_t& first, const int16_t& last, int16_t& packed) {
    const int32_t width = int32_t{last} - first;
    if (width > 127) DOS_ERROR("AUS", 3, "SC_M50", 6, static_cast<int16_t>(width));
    if (first > 511) DOS_ERROR("AUS", 3, "SC_M51", 6, first);
    packed = static_cast<int16_t>((static_cast<uint32_t>(width) << 9) | static_cast<uint16_t>(first));
}

void TZEIT(const int16_t& /*ignored*/) {}
