// The element list of a line definition: decoding and building element
// code words, taking a radius out of the list, tidying a list, and the
// lookups of point references and polygon indexes. Every walk reads words
// only inside the list's 3300 words and stops at the word count, whatever
// the stored counts and indexes say.
#include <algorithm>
#include <array>
#include <cstring>

#include "lines_internal.h"
#include "sitelib/lines.h"

namespace sitelib::lines {
namespace {

// Words of each element type without flags; types 15 to 255 take none.
constexpr std::array<int32_t, 15> kTypeWords = {0, 1, 3, 3, 3, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0};
}  // namespace

constexpr int16_t kFirstSplineType = 6, kLastSplineType = 9, kStraight = 1;

Element decode(int16_t code) {
    const auto c = static_cast<uint16_t>(code);
    Element e{};
    e.type = static_cast<int16_t>(c & 0xFF);
    e.kind = static_cast<int16_t>((c >> 8) & 3);
    e.own_code = static_cast<int16_t>((c >> 10) & 1);
    e.extra = static_cast<int16_t>((c >> 11) & 1);
    e.attribute = static_cast<int16_t>((c >> 12) & 15);
    const int32_t base = e.type < static_cast<int16_t>(kTypeWords.size()) ? kTypeWords[e.type] : 0;
    if (base == 0) return e;
    e.size = base + (e.kind == 1 ? 2 : 0) + (e.extra != 0 ? 2 : 0) + (e.own_code != 0 ? 1 : 0);
    return e;
}

}  // namespace sitelib::lines

using sitelib::lines::decode;
using sitelib::lines::kFirstSplineType;
using sitelib::lines::kLastSplineType;
using sitelib::lines::kStraight;
using sitelib::lines::word32;

int32_t KPOLYA(const int16_t& code, int16_t& type, int16_t& kind, int16_t& own_code, int16_t& extra,
               int16_t& attribute) {
    const sitelib::lines::Element e = decode(code);
    type = e.type;
    kind = e.kind;
    own_code = e.own_code;
    extra = e.extra;
    attribute = e.attribute;
    return e.size;
}

void KPOLYE(int16_t& code, const int16_t& type, const int16_t& kind, const int16_t& own_code, const int16_t& extra,
            const int16_t& attribute) {
    const auto c = static_cast<uint16_t>((type & 0xFF) | ((kind & 3) << 8) | ((own_code & 1) << 10) |
                                         ((extra & 1) << 11) | ((attribute & 15) << 12));
    code = static_cast<int16_t>(c);
}

void RTOR(const void* source, float& destination) { std::memcpy(&destination, source, sizeof destination); }

int16_t KPPRF(const int16_t&, int16_t* words, int16_t& word_count, int16_t& elements) {
    const sitelib::lines::HeapBlock buffer(int64_t{sitelib::kLineWords} * 2);
    auto* copy = buffer.get<int16_t>();
    if (copy == nullptr) return -1;
    const int32_t n = std::clamp<int32_t>(word_count, 0, sitelib::kLineWords);
    std::copy(words, words + n, copy);
    // Word k of the list as it was; 0 beyond its count.
    auto source = [&](int32_t k) { return k >= 1 && k <= n ? copy[k - 1] : int16_t{0}; };
    auto source32 = [&](int32_t k) {
        return static_cast<int32_t>(static_cast<uint16_t>(source(k)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(source(k + 1))) << 16));
    };

    const int32_t first = source(2);
    if (first < 3 || first > n) {
        elements = 0;
        return 0;
    }
    int32_t at = first, out = first, kept = 0, last_reference = 0;
    while (at < n) {
        int16_t code = source(at);
        const sitelib::lines::Element e = decode(code);
        if (e.size == 0 || at + e.size > n) break;
        const int32_t reference = source32(at + 1);
        bool keep = true;
        if (kept == 0) {
            // A first spline point becomes a straight of the same size; a
            // first arc stays, its radius words would otherwise be misread.
            if (e.type >= kFirstSplineType && e.type <= kLastSplineType)
                code = static_cast<int16_t>((static_cast<uint16_t>(code) & 0xFF00) | kStraight);
        } else {
            keep = reference != last_reference;
        }
        if (keep) {
            words[out - 1] = code;
            for (int32_t i = 1; i < e.size; ++i) words[out - 1 + i] = source(at + i);
            out += e.size;
            last_reference = reference;
            ++kept;
        }
        at += e.size;
    }
    words[out - 1] = 0;
    word_count = static_cast<int16_t>(out);
    elements = static_cast<int16_t>(kept);
    return 0;
}

int32_t POLPKT32(const int16_t& position, const sitelib::LineWork& work) { return word32(work, position + 1); }

int16_t LPPIND32(const int32_t& reference, const sitelib::LineWork& work) {
    const int32_t count = std::clamp<int32_t>(work.element_count, 0, sitelib::kLineElements);
    for (int32_t i = 0; i < count; ++i)
        if (word32(work, work.element_start[i] + 1) == reference) return work.element_end[i];
    return 0;
}
