// The text hit test and the text searches built on it.
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/textout.h"
#include "search_internal.h"
#include "sitelib/dispatch.h"
#include "sitelib/files.h"
#include "sitelib/search.h"
#include "sitelib/textrecords.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kTexts = 13, kShowTexts = 0x2000;
// Start value for the best distance, so that the first text box containing the point is accepted.
constexpr double kFarAway = 1.0e10;
constexpr int16_t kTxtPickText = 24512;
constexpr int16_t kFirstGeneral = 10000, kLastGeneral = 10299;

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

// Goes through the text records behind handle and reports the one hit at (x, y). best is read as
// well as written: a box counts only if its distance is below the value passed in, so a caller can
// carry it from file to file. Returns 0 with the record number, otherwise -1; record becomes 0
// when the pass finds nothing but stays untouched when the parameters can't be read.
int16_t TXT_SUK32(const int16_t&, const double& x, const double& y, double& best, const int16_t& handle,
                  int16_t& record) {
    alignas(8) sitelib::TextParameters p{};
    if (TXT_PLES(handle, p) != 0) return -1;
    const double f = p.factor;
    double t = pixels(5);
    int16_t box_hit = 0, reference_hit = 0;
    int16_t rmode = KEYAUS(int16_t{0x21}, int16_t{0});
    int errors = 0;
    for (int16_t r = 0;;) {
        alignas(8) sitelib::TextRecord text{};
        int16_t code = 0;
        const int16_t s = TXT_DLES32(rmode, handle, r, code, text);
        if (s == kNoMoreRecords) break;
        if (s < 0) {
            // Errors add up over the whole pass, a good read does not reset the count, and hits
            // found before the break still stand.
            if (++errors > kReadErrorsPassed) break;
            if ((rmode & 0x0F) == 1) rmode = static_cast<int16_t>((rmode & ~0x0F) | 2);
            continue;
        }
        // Reference points matter only until a box is hit, since a box takes precedence in the
        // result.
        if ((text.style.attributes & sitelib::kTextWithReference) != 0 && box_hit == 0) {
            const double dx = std::fabs(x - text.reference_x), dy = std::fabs(y - text.reference_y);
            if (dx < t && dy < t) {
                reference_hit = r;
                t = std::min(dx, dy);
            }
        }
        // The difference is taken in double before narrowing, so large coordinates don't cost
        // precision.
        const float px = static_cast<float>(x - text.x), py = static_cast<float>(y - text.y);
        const float c = text.style.cosine, sn = text.style.sine;
        // Turns the offset into the text's own axes, u along the writing and v across it. With
        // cosine 0 and sine 1, a point 3 north of the origin gives u = 3, v = 0.
        const double u = px * c + py * sn, v = py * c - px * sn;
        const double a = text.offset_x, b = text.offset_y;
        if (a * f <= u && u <= (a + text.block_length) * f && b * f <= v && v <= (b + text.block_height) * f) {
            const double d = std::fabs(v - (b + text.block_height) * f * 0.5);
            if (d < best) {
                best = d;
                box_hit = r;
            }
        }
    }
    record = box_hit > 0 ? box_hit : reference_hit;
    return record > 0 ? int16_t{0} : int16_t{-1};
}

// Returns -1 and leaves found unchanged when no file has a hit.
int16_t TXT_SUKALL32(const int16_t& mode, const double& x, const double& y, sitelib::ObjectRef& found) {
    double best = kFarAway;
    int16_t layer = 0, record = 0;
    uint8_t current[14] = {};
    T_ACT(int16_t{0}, current);
    int32_t file = 0;
    std::memcpy(&file, current, sizeof file);
    for (const FileAt& f : files_to_search(kTexts, kShowTexts, mode >= 100, static_cast<int16_t>(file))) {
        int16_t r = 0;
        // Every file is asked: a later file's hit replaces an earlier one.
        if (TXT_SUK32(int16_t{0}, x, y, best, f.handle, r) == 0) layer = f.layer, record = r;
    }
    if (layer <= 0 || record <= 0) return -1;
    found = make_ref(kTexts, layer, record);
    return 0;
}

// cosine and sine are written only on success.
int16_t TXT_SUW32(const int16_t& mode, const double& x, const double& y, double& cosine, double& sine) {
    sitelib::ObjectRef found{};
    if (TXT_SUKALL32(mode, x, y, found) != 0) return -1;
    int16_t type = 0, layer = 0;
    int32_t record = 0;
    split_ref(found, type, layer, record);
    const int16_t h = MDVERW(int16_t{2}, kTexts, layer, uint8_t{0});
    if (h <= 0) return -1;
    alignas(8) sitelib::TextRecord text{};
    int16_t rmode = 0, r = static_cast<int16_t>(record), code = 0;
    if (TXT_DLES32(rmode, h, r, code, text) != 0) return -1;
    cosine = text.style.cosine;
    sine = text.style.sine;
    return 0;
}

// Repeats the pick until a text in this file is hit (0, record set) or a menu choice ends it (1,
// code set). A prompt of 0 selects the default text, a negative one shows none.
int16_t TXT_WHL(const int16_t& prompt, const int16_t& handle, int16_t& record, int16_t& code) {
    const int16_t entry = code;
    const int16_t text = prompt != 0 ? prompt : kTxtPickText;
    for (;;) {
        // KCADCU may have overwritten code in the previous round.
        code = entry;
        if (text > 0) CATEXT(text, int16_t{0});
        const int16_t kind = KCADCU(int16_t{0}, code);
        if (text > 0) CATEXR();
        if (kind == kKindMenu) {
            if (code >= kFirstGeneral && code <= kLastGeneral) {
                // Passed as a copy, so code reaches the caller unchanged unless ALLGPRO answers 1,
                // which resumes picking.
                int16_t cell = code;
                if (ALLGPRO(cell) == 1) continue;
            }
            return 1;
        }
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        double best = kFarAway;
        if (TXT_SUK32(int16_t{0}, x, y, best, handle, record) == 0) return 0;
        BEEP();
    }
}
