// The designation of a turnout (kind word, rail profile, radii, ratios,
// variant marks) and its box.
#include "weiche/designation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "geom_internal.h"
#include "runtime/text.h"
#include "state.h"
#include "velk/texts.h"
#include "weiche/list.h"

namespace weiche {
namespace {

// Builds the designation text of a turnout record and the box around its outer points. A record of
// either form is decoded into one Values, and designation() strings the text together from it in a
// fixed order: leading word, rail profile, radii, ratios, variant marks. The words are cut by
// column out of text 7802, so the columns used here and the layout of that text have to change
// together. The box functions work on the project form alone: record_box replaces a failed box,
// while WE_KAST reports the failure as a status.
constexpr int16_t kTxtWords = 7802;
constexpr int32_t kDesignationLength = 36;

// A word of text 7802 by its position and length.
std::string word(int position, int length) {
    char field[80];
    // Blanks come first, so columns that PTZEIL leaves alone read as blanks. position + length has
    // to stay within the 80 bytes.
    std::memset(field, ' ', sizeof field);
    int16_t got = 0;
    PTZEIL(kTxtWords, field, sizeof field, int16_t{sizeof field}, got);
    return std::string(field + position, static_cast<size_t>(length));
}

std::string whole(double value, int width) {
    // The negated test sends NaN to the stars as well, before the cast to long long. Decimals are
    // cut off and the sign is lost: 299.9 in width 3 gives 299, while 1234 does not fit width 3
    // and gives ***.
    if (!(std::fabs(value) < 1.0e15)) return std::string(static_cast<size_t>(width), '*');
    const long long v = static_cast<long long>(std::fabs(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld", width, v);
    std::string s(buffer);
    return static_cast<int>(s.size()) > width ? std::string(static_cast<size_t>(width), '*') : s;
}

// A ratio with four decimals, blanks and trailing zeros removed.
std::string ratio(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%14.4f", std::fabs(value));
    int16_t length = static_cast<int16_t>(std::strlen(buffer));
    DELBL(buffer, length, length, int16_t{0});
    return "1:" + std::string(buffer, static_cast<size_t>(length));
}

// The values of either record form the designation needs.
struct Values {
    bool project = false;
    int16_t typ = 0;
    char sfo[2] = {' ', ' '};
    double r1 = 0, r2 = 0, nb = 0, nl = 0, nr = 0, ns = 0, u = 0;
    Pwei pwei{};
};

Values values_of(int16_t mode, const void* record) {
    Values v;
    // Bit 2 of mode picks the record form. In this branch project stays false and pwei stays at
    // its defaults, so designation() must look at pwei behind the project test only.
    if (mode & 4) {
        const Bwei b = decode_bwei(record);
        v.typ = b.wbtyp;
        std::memcpy(v.sfo, b.wbsfo, 2);
        v.r1 = b.wbraz;
        v.r2 = b.wbraz2;
        v.nb = b.wbngrf;
        v.nl = b.wbneil;
        v.nr = b.wbneir;
        v.ns = b.wbnei2;
        v.u = b.wbulae;
        return v;
    }
    v.project = true;
    v.pwei = decode_pwei(record);
    const Pwei& p = v.pwei;
    v.typ = p.wetyp;
    std::memcpy(v.sfo, p.wesfo, 2);
    v.r1 = p.weraz;
    v.r2 = p.weraz2;
    v.nb = p.wengrf;
    v.nl = p.weneil;
    v.nr = p.weneir;
    v.ns = p.wenei2;
    v.u = p.weulae;
    return v;
}

std::string designation(int16_t mode, const Values& v) {
    const int k = kind_of(v.typ);
    std::string s;
    if (v.project) {
        bool inside = false, outside = false;
        inside_outside(v.pwei, inside, outside);
        const bool curve_words = (mode & 8) == 0;
        // Order decides here: a turnout in a curve gets its curve word before a kind word is
        // considered, and mode bit 3 lets it fall through to the kind word. Mode bit 0 admits that
        // word for kinds up to 1, bit 1 for kinds 2 and 3.
        if (outside && curve_words)
            s = velk::trimmed(word(8, 3)) + " ";
        else if (inside && curve_words)
            s = velk::trimmed(word(4, 3)) + " ";
        else if (k <= 1 && (mode & 1))
            s = velk::trimmed(word(0, 3)) + " ";
        else if (k == 2 && (mode & 2))
            s = velk::trimmed(word(12, 3)) + " ";
        else if (k == 3 && (mode & 2))
            s = velk::trimmed(bit(v.typ, 2) ? word(20, 3) : word(16, 3)) + " ";
    }
    s += std::string(v.sfo, 2);
    const bool two_ratio = k == 1 && v.ns != 0 && v.u != 0;
    if (k == 2) {
        s += "-";
    } else if (k == 1) {
        // Radii 500 and 200 give -500/200- and the ratio follows; with two_ratio and mode bit 4
        // clear they give -500/200/0- and no ratio. The width for r2 stops at four digits, so
        // 10000 shows as ****.
        const double r1 = std::fabs(v.r1), r2 = std::fabs(v.r2);
        s += "-" + whole(r1, r1 < 1000 ? 3 : r1 < 10000 ? 4 : 5) + "/";
        s += whole(r2, r2 < 1000 ? 3 : 4) + (two_ratio ? "/" : "-");
        if (two_ratio) s += (mode & 16) ? "|-" : "0-";
    } else {
        const double r1 = std::fabs(v.r1);
        s += "-" + whole(r1, r1 < 1000 ? 3 : 4) + "-";
    }
    if (!two_ratio) {
        s += ratio(v.nb);
        double second = 0;
        // Magnitudes are compared, so a ratio that differs by sign alone is not repeated. With nb
        // 9, nl -9 and nr 7.5 a kind 0 turnout passes over nl and takes 7.5; kind 1 shows no
        // second ratio.
        if (v.nl != 0 && std::fabs(v.nl) != std::fabs(v.nb))
            second = v.nl;
        else if (k != 1 && v.nr != 0 && std::fabs(v.nr) != std::fabs(v.nb))
            second = v.nr;
        if (second != 0) s += "/" + ratio(second);
    }
    if (k <= 1) {
        if (bit(v.typ, 4))
            s += word(51, 2);
        else if (bit(v.typ, 5))
            s += word(54, 2);
    }
    if (v.project) {
        const Pwei& p = v.pwei;
        if (p.wesua == 0 && p.weutyp >= 0)
            s += " " + word(24, 4);
        else if (p.wesua != 0 && p.weutyp < 0 && (p.weras == 0 || p.werase == 0))
            s += " " + word(42, 8);
        else if (p.wesua != 0 && p.weutyp >= 0)
            s += " " + word(33, 8);
    }
    return s;
}

// The box of the turnout's outer points; false with the failing status.
bool box_of(const Pwei& r, double box[4], int& status) {
    const bool one_branch = kind_of(r.wetyp) <= 1;
    box[0] = box[1] = 1.0e10;
    box[2] = box[3] = -1.0e10;
    for (int p = 0; p <= 3; ++p) {
        Point q{r.werw, r.wehw, 0};
        // With one branch, points 1 and 3 are not computed and the start point stands in for them,
        // which also brings it into the box. After a failing point the box is half built and must
        // not be used.
        if (!(one_branch && (p == 1 || p == 3))) {
            q = characteristic_point(p, r, status);
            if (status != 0) return false;
        }
        box[0] = std::min(box[0], q.e);
        box[1] = std::min(box[1], q.n);
        box[2] = std::max(box[2], q.e);
        box[3] = std::max(box[3], q.n);
    }
    return true;
}

}  // namespace

void record_box(const void* record, double box[4]) {
    const Pwei r = decode_pwei(record);
    int status = 0;
    const auto finite = [&] {
        return std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]);
    };
    if (!box_of(r, box, status) || !finite()) {
        box[0] = box[2] = r.werw;
        box[1] = box[3] = r.wehw;
    }
    // A record with impossible values still gets a box the file can hold.
    if (!finite()) box[0] = box[1] = box[2] = box[3] = 0;
}

}  // namespace weiche

using namespace weiche;

void WE_BEZEI(const int16_t& mode, const velk::addr32_t& record, char* text, int32_t text_len, int16_t& length) {
    velk::set_field(text, text_len, "");
    length = 1;
    const void* source = velk::from_addr(record);
    if (source == nullptr) return;
    uint8_t copy[kPweiSize] = {};
    std::memcpy(copy, source, (mode & 4) ? kBweiSize : kPweiSize);
    try {
        std::string s = designation(mode, values_of(mode, copy));
        if (static_cast<int32_t>(s.size()) > kDesignationLength) s.resize(kDesignationLength);
        velk::set_field(text, text_len, s);
        length = static_cast<int16_t>(s.empty() ? 1 : s.size());
    } catch (const std::bad_alloc&) {
        // Refused memory: the blank designation of length 1, as without a record.
    }
}

void WE_KAST(const void* record, const float& factor, double& xmin, double& ymin, double& xmax, double& ymax,
             int16_t& status) {
    double box[4];
    int st = 0;
    // On failure status is set and the four limits keep the caller's values. A factor under 0.001,
    // zero and negative ones included, counts as 1. The box grows about its centre: 100 to 140
    // with factor 1.5 has centre 120 and width 40 and becomes 90 to 150.
    if (!box_of(decode_pwei(record), box, st)) {
        status = static_cast<int16_t>(st);
        return;
    }
    status = 0;
    const double f = factor < 0.001f ? 1.0 : static_cast<double>(factor);
    const double ce = (box[0] + box[2]) * 0.5, cn = (box[1] + box[3]) * 0.5;
    const double ee = box[2] - box[0], en = box[3] - box[1];
    xmin = ce - ee * f / 2;
    xmax = ce + ee * f / 2;
    ymin = cn - en * f / 2;
    ymax = cn + en * f / 2;
}
