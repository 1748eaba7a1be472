// Laying library values on an alignment: the situation of a turnout (along
// or against its alignment, branch left or right), the radii of a turnout
// laid in a curve, and the check that a change point lies inside it.
#include <cmath>

#include "alnbase/geom.h"
#include "geom_internal.h"
#include "weiche/fitting.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

const double kPi = std::acos(-1.0);

// A negative weanrz or bit 14 of wetyp makes the branch the reference, so negating weanrz switches
// the reference unless bit 14 holds it.
bool branch_referenced(const Pwei& r) { return r.weanrz < 0 || bit(r.wetyp, 14); }

// The radii of a simple turnout laid in a curve.
void curved_form(int situation, Pwei& r) {
    // Status 2 from form 0 or form 6 settles the case: only weraz changes, and the radius swap and
    // the sign change for situations 3 and 4 are skipped.
    int st = 0;
    double radius = branch_radius(0, r, st);
    if (st == 2) {
        r.weraz = with_sign(radius, r.weraz);
        return;
    }
    radius = branch_radius(6, r, st);
    if (st == 2) {
        r.weraz = with_sign(radius, r.weraz);
        return;
    }
    bool inside = false, outside = false;
    inside_outside(r, inside, outside);
    if (outside && ((r.weras != 0 && r.werase != 0 && r.weras != r.werase) || straight_branch_end(r))) {
        // All three radii are worked out before the first is stored, because branch_radius reads
        // the same record.
        const double start = branch_radius(r.weras != 0 ? 3 : 5, r, st);
        const double main = branch_radius(1, r, st);
        const double end = branch_radius(7, r, st);
        r.weraz = with_sign(start, r.weraz);
        r.weras = with_sign(main, r.weras);
        r.werase = with_sign(end, r.werase);
        r.weanrz = static_cast<int16_t>(-r.weanrz);
        uint8_t buffer[kPweiSize] = {};
        encode_pwei(r, buffer);
        SUATAU(buffer);
        r = decode_pwei(buffer);
    } else {
        radius = branch_radius(1, r, st);
        // The old main radius is saved before weras is overwritten, since it becomes the size of
        // weraz: a weras of 500 leaves weraz at 500 with its own sign.
        const double main = r.weras;
        r.weras = with_sign(radius, main);
        r.weraz = with_sign(std::fabs(main), r.weraz);
        r.weanrz = static_cast<int16_t>(-r.weanrz);
        if (!straight_branch_end(r)) r.werase = with_sign(radius, r.werase);
    }
    if (situation == 3 || situation == 4) {
        r.weras = -r.weras;
        r.werase = -r.werase;
        r.weraz = -r.weraz;
    }
}

}  // namespace

}  // namespace weiche

using namespace weiche;

// Rewrites the record in place for situations 1 to 4; other values leave it untouched. 1 and 3
// make weneil negative, 2 and 4 positive, and a branch reference reverses that.
void EWSITU(const int16_t& situation, void* record) {
    if (situation < 1 || situation > 4) return;
    Pwei r = decode_pwei(record);
    if (situation >= 3) r.wetawi = RIWINK(r.wetawi, kPi);
    if (situation == 1 || situation == 3) r.weneil = -std::fabs(r.weneil);
    if (branch_referenced(r)) r.weneil = -r.weneil;
    if (r.weras == 0 && r.werase == 0) {
        r.weraz = std::fabs(r.weraz);
        if (situation == 1 || situation == 3) r.weraz = -r.weraz;
    } else if (bit(r.wetyp, 0) && !bit(r.wetyp, 1) && bit(r.wetyp, 2)) {
        const double main = r.weras != 0 ? r.weras : r.werase;
        r.weraz = with_sign(r.weraz, -main);
    } else {
        // Either end may be 0, so the non-zero one gives the side and min or max then picks the
        // main radius: weras 0 and werase -500 give -500.
        const double curve = r.weras != 0 ? r.weras : r.werase;
        const bool left = curve < 0;
        const double main = left ? std::min(r.weras, r.werase) : std::max(r.weras, r.werase);
        const bool away = left ? (situation == 1 || situation == 4) : (situation == 2 || situation == 3);
        if (away) {
            r.weraz = with_sign(r.weraz, main);
        } else if (std::fabs(main - r.weraz) <= 1.0e-5) {
            // Both tests need the old values, so they come before wesua and werase are cleared.
            // With equal radii the main track becomes straight and the reference changes sides.
            if (r.wesua != 0) r.weflag = static_cast<int16_t>(r.weflag | 1);
            if (r.werase != 0) r.wed = -r.wed;
            r.weras = r.werase = 0;
            r.wesua = 0;
            r.weanrz = static_cast<int16_t>(-r.weanrz);
        } else if (kind_of(r.wetyp) == 0) {
            curved_form(situation, r);
        }
    }
    if (kind_of(r.wetyp) == 3 && bit(r.wetyp, 0) && bit(r.wetyp, 7)) {
        // This relies on weneil having its final sign from above.
        r.wengrf = static_cast<float>(with_sign(r.wengrf, r.weneil));
        if (r.wetla < part_lengths(r).b1) r.wengrf = -r.wengrf;
    }
    encode_pwei(r, record);
}

// Reads the situation back from the record; it stays 0 if no direction along the alignment is
// found or weneil is 0.
void WE_ZGPOS(const void* record, int16_t& situation) {
    const Pwei r = decode_pwei(record);
    situation = 0;
    const int16_t axis = branch_referenced(r) ? static_cast<int16_t>(std::abs(r.weanrz)) : r.weanrs;
    double t = r.wetawi, station = 0, offset = 0;
    int16_t st = 0;
    ACHSRI(axis, r.werw, r.wehw, t, kPi / 2, station, offset, st);
    int way = st == 1 ? 1 : st == -1 ? -1 : 0;
    // Without a clear direction, a station within 1.0e-5 of the alignment's start counts as along
    // it, and one at its end as against it.
    if (way == 0 && st != -2) {
        double start = 0, end = 0;
        int16_t ast = 0;
        ACHSAE(axis, start, end, ast);
        if (ast == 0) {
            if (std::fabs(station - start) <= 1.0e-5) way = 1;
            if (std::fabs(station - end) <= 1.0e-5) way = -1;
        }
    }
    if (way == 1) situation = r.weneil < 0 ? 1 : r.weneil > 0 ? 2 : 0;
    if (way == -1) situation = r.weneil < 0 ? 3 : r.weneil > 0 ? 4 : 0;
}

void ZTPRUF(void* record) {
    Pwei r = decode_pwei(record);
    if (r.wesua == 0) return;
    double length = r.webla;
    if (branch_referenced(r) && r.weraz != 0) {
        const double radius = std::fabs(r.weraz);
        // Arc length for two tangents of half webla: with webla 30 and radius 300 it is about
        // 29.975, so a wesua of 29.98 is dropped here but would be kept against the plain 30.
        length = 2 * radius * std::atan(r.webla * 0.5 / radius);
    }
    // The change point lies inside, so the record is left as it is. Otherwise the turnout gets one
    // main radius throughout and loses its transition data.
    if (length - std::fabs(r.wesua) > 1.0e-5) return;
    r.wesua = 0;
    r.werase = r.weras;
    if (r.weutyp >= 0) {
        r.weutyp = -1;
        r.weulaa = 0;
        r.weulae = 0;
    }
    encode_pwei(r, record);
}
