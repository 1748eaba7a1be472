// Rubber bands: objects of the object registry that follow the cursor for
// the constructions. One handler serves ten kinds; each keeps a data block
// that the creator fills and LGZ_GETP reads back when the kind fits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "alndraw/alndraw.h"
#include "alnbase/geom.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/registry.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace alndraw {
namespace {

// Record layout: ten head bytes, the name at 10 to 21, the drawn flag at 22, the kind at 23, the
// text line at 25 to 54, then the data block. The largest block has 78 bytes and 55 + 78 = 133, so
// a longer block needs a larger record.
constexpr int kRecordSize = 133;
constexpr int kHeadSize = 10;
constexpr int kDrawnAt = 22;
constexpr int kKindAt = 23;
constexpr int kLineAt = 25;
constexpr int kLineLen = 30;
constexpr int kDataAt = 55;
constexpr char kName[12] = {'Z', 'I', 'E', 'H', 'L', '_', 'A', 'L', 'D', 'R', '\0', ' '};
constexpr int16_t kBandColour = 4;

constexpr int16_t kMsgCursor = 11, kMsgErase = 12, kMsgSetUp = 100, kMsgResult = 200;

// Must match the arrays the LGZ_ creators fill, because set-up copies this many bytes from them.
int block_size(int kind) {
    if (kind < 4) return 78;
    if (kind <= 6) return 20;
    if (kind <= 8) return 64;
    return 26;
}

// The block size the mode of LGZ_GETP asks for on this kind, 0 when the
// mode does not fit the kind.
int result_size(int kind, int mode) {
    if (kind >= 0 && kind <= 3 && mode == 0) return 78;
    if ((kind == 7 || kind == 8) && mode == 1) return 64;
    if (kind == 9 && mode == 2) return 26;
    // Kinds 4 to 6 end here in every mode: they compute nothing that is kept in the block.
    return 0;
}

// A view on a record it does not own. Offsets count from the data block, which starts at the odd
// address offset 55, so values go through the velk helpers instead of pointer casts.
struct Band {
    uint8_t* r;
    int16_t kind() const { return velk::get_i16(r + kKindAt); }
    uint8_t* data() const { return r + kDataAt; }
    double f64(int at) const { return velk::get_f64(data() + at); }
    void put(int at, double v) const { velk::put_f64(data() + at, v); }
    int16_t i16(int at) const { return velk::get_i16(data() + at); }
};

void line(double e1, double n1, double e2, double n2) { LGR_LINIE(e1, n1, e2, n2); }

// The text line: pattern `text` with the values, blanks where none.
void show(Band b, int16_t text, std::initializer_list<const double*> values, bool unit = false) {
    PTVEIN(text);
    for (const double* v : values) {
        if (v != nullptr) {
            PTVR8(*v);
        } else {
            // A missing value still takes its turn in the pattern, so the values after it keep
            // their places.
            int16_t pos = 0, width = 0, dec = 0;
            PTVIND(int16_t{1}, pos, width, dec);
        }
    }
    char out[kLineLen];
    std::memset(out, ' ', sizeof out);
    PTVKOP(int16_t{11}, out, kLineLen, int16_t{kLineLen});
    // The record keeps the bare 30 characters; the unit goes only into the displayed copy, which
    // has room for 30 + 1 + 16.
    std::memcpy(b.r + kLineAt, out, kLineLen);
    char shown[kLineLen + 1 + 16];
    std::memcpy(shown, out, kLineLen);
    int len = kLineLen;
    if (unit) {
        shown[len++] = ' ';
        char u[16];
        std::memset(u, ' ', sizeof u);
        GONTEXT(u, 16);
        int ul = 16;
        while (ul > 0 && (u[ul - 1] == ' ' || u[ul - 1] == '\0')) --ul;
        std::memcpy(shown + len, u, static_cast<size_t>(ul));
        len += ul;
    }
    CZEIGT(shown, len, static_cast<int16_t>(len));
}

// Relates the cursor to the axis through ANRECH and stores everything at offsets 20 to 77, where
// mode 0 of LGZ_GETP picks it up. The results are stored even when unsolved, so a reader has to
// look at the status at 76.
void station_kinds(Band b, double e, double n) {
    const int16_t flags = b.i16(0), number = b.i16(2);
    double station = 0, fe = 0, fn = 0, r = 0, p = 0, dir = 0, dist = 0;
    int16_t status = 0;
    ANRECH((flags & 1) == 0 ? int16_t{1} : int16_t{0}, int16_t{25}, 1.0e30, e, n, number, b.f64(4), station, fe, fn, r,
           p, dir, dist, status);
    b.put(20, station);
    b.put(28, fe);
    b.put(36, fn);
    b.put(44, r);
    b.put(52, p);
    b.put(60, dir);
    b.put(68, dist);
    velk::put_le16(b.data() + 76, static_cast<uint16_t>(status));
    // From status 3 on there is no foot point to draw to, and the values that depend on it are
    // shown blank.
    const bool solved = status < 3;
    if (solved) line(e, n, fe, fn);
    // With reference 100 and station 112.5, kinds 1 and 2 show 12.5.
    const double reference = b.f64(12), ds = station - reference;
    const double* s = solved ? &station : nullptr;
    switch (b.kind()) {
        case 0: show(b, int16_t{8151}, {s, solved ? &dist : nullptr}); break;
        case 1: show(b, int16_t{8200}, {&reference, solved ? &ds : nullptr}); break;
        case 2: show(b, int16_t{8201}, {solved ? &ds : nullptr}); break;
        default: show(b, int16_t{8202}, {s}); break;
    }
}

// Kind 4 shows only the coordinates, kind 6 adds the line from the fixed point, and kind 5 shows
// line, arc and angle.
void point_kinds(Band b, double e, double n) {
    const double pe = b.f64(0), pn = b.f64(8);
    if (b.kind() != 4) {
        GRATTR(int16_t{-1}, int16_t{-1}, static_cast<int16_t>(b.i16(16) + (b.i16(18) != 0 ? 256 : 0)));
        line(pe, pn, e, n);
    }
    if (b.kind() != 5) {
        show(b, int16_t{8101}, {&e, &n});
        return;
    }
    const double de = e - pe, dn = n - pn;
    const bool east_reference = PRP_INFO(int16_t{1}) == 3;
    double reference = east_reference ? 0.0 : std::numbers::pi / 2;
    // The zero test settles the case of the cursor exactly on the point: it counts as a quarter
    // turn, where atan2(0, 0) would give 0.
    double a = de == 0 ? (dn >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(dn, de);
    const double r = std::sqrt(de * de + dn * dn);
    if (east_reference) {
        if (a < 0) a += 2 * std::numbers::pi;
    } else if (a > reference && a < std::numbers::pi) {
        // Keeps the start of the arc above its end. For a at 135 degrees the reference goes from
        // 90 to 450, a sweep of 315 degrees, which is the clockwise angle from north.
        reference += 2 * std::numbers::pi;
    }
    LGR_KREIS(pe, pn, static_cast<float>(r), static_cast<float>(reference), static_cast<float>(a));
    line(pe, pn, pe + r * std::cos(reference), pn + r * std::sin(reference));
    double shown_angle = a < 0 ? a + 2 * std::numbers::pi : a;
    const double value = WNK_AUSA(shown_angle);
    show(b, int16_t{8103}, {&value}, true);
}

// c1 is the north part and c2 the east part of the direction, expected as a unit vector; nothing
// here normalises it. Kind 7 measures along the direction, kind 8 at right angles to it.
void orthogonal_kinds(Band b, double e, double n) {
    const double c1 = b.f64(48), c2 = b.f64(56);
    GRATTR(int16_t{-1}, int16_t{-1}, kBandColour);
    if (b.kind() == 7) {
        const double pe = b.f64(0), pn = b.f64(8);
        const double t = (n - pn) * c1 + (e - pe) * c2;
        // From (0, 0) with c1 = 0.8, c2 = 0.6 and the cursor at east 10, north 5, t is 4 + 6 = 10
        // and the foot is (6, 8).
        b.put(16, pe + t * c2);
        b.put(24, pn + t * c1);
        line(pe, pn, b.f64(16), b.f64(24));
        show(b, int16_t{8122}, {&t});
        return;
    }
    // Kind 8 starts from the foot given at 16 and 24, the place where kind 7 writes its result.
    // With the numbers above and a foot at (0, 0), o is 8 - 3 = 5 and the end point is (4, -3).
    const double be = b.f64(16), bn = b.f64(24);
    const double o = (e - be) * c1 - (n - bn) * c2;
    b.put(32, be + o * c1);
    b.put(40, bn - o * c2);
    line(be, bn, b.f64(32), b.f64(40));
    show(b, int16_t{8122}, {&o});
}

void radius_kind(Band b, double e, double n) {
    const double ce = b.f64(0), cn = b.f64(8);
    double r = std::hypot(e - ce, n - cn);
    // The radius snaps to whole units or to three decimals, depending on PLOFAK: 12.3456 becomes
    // 12 or 12.346. The rounded value is stored, so the caller reads back what was drawn and
    // shown.
    if (PLOFAK(1.0f) < 5.0f)
        r = std::round(r);
    else
        r = std::round(1000 * r) / 1000;
    b.put(16, r);
    GRATTR(int16_t{-1}, int16_t{-1}, b.i16(24));
    LGR_KREIS(ce, cn, static_cast<float>(r), 0.0f, static_cast<float>(2 * std::numbers::pi));
    show(b, int16_t{8205}, {&r});
}

void follow(Band b) {
    double e = 0, n = 0;
    // Without a cursor position the old band and its stored results stay as they are.
    if (LGR_MZKOOR(e, n) <= 0) return;
    // The old band has to go before a new collection begins, and the flag says whether there is
    // one.
    if (b.r[kDrawnAt] != 0) {
        GRZBUF(int16_t{0}, int16_t{0});
        b.r[kDrawnAt] = 0;
    }
    const int16_t kind = b.kind();
    // The collection draws everything in the colour it starts with.
    int16_t colour = kBandColour;
    // The colour lies at different offsets per kind. Kind 4 draws no line and keeps the default.
    if (kind == 5 || kind == 6) colour = static_cast<int16_t>(b.i16(16) + (b.i16(18) != 0 ? 256 : 0));
    if (kind == 9) colour = b.i16(24);
    GRZBUF(int16_t{1}, colour);
    GRATTR(int16_t{-1}, int16_t{-1}, kBandColour);
    if (kind <= 3)
        station_kinds(b, e, n);
    else if (kind <= 6)
        point_kinds(b, e, n);
    else if (kind <= 8)
        orthogonal_kinds(b, e, n);
    else
        radius_kind(b, e, n);
    GRZBUF(int16_t{3}, int16_t{0});
    b.r[kDrawnAt] = 1;
}

// Set-up copies the block into the record, so the creators may pass a local array. A handle of 0
// or below is passed on as the failure answer.
int16_t create(int16_t kind, const uint8_t* block) {
    const PozHandler handler = ZIEHL_HAND;
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{1}, int16_t{0}, int16_t{0});
    if (h <= 0) return h;
    int16_t k = kind;
    POZ_CALL(kMsgSetUp, h, const_cast<uint8_t*>(block), &k);
    return h;
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

int32_t ZIEHL_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<uint8_t*>(record);
    switch (message) {
        case 0:
            if (r == nullptr) return 0;
            // Leaves the ten head bytes alone. The kind and the drawn flag start at zero until
            // set-up fills them.
            std::memset(r + kHeadSize, 0, kRecordSize - kHeadSize);
            std::memcpy(r + kHeadSize, kName, sizeof kName);
            return 0;
        case 5: return kRecordSize;
        case 10:
            // Only forgets the band, without an erase call, so the next cursor message draws
            // afresh.
            if (r != nullptr) r[kDrawnAt] = 0;
            return 0;
        case kMsgCursor:
            if (r != nullptr) follow(Band{r});
            return 0;
        case kMsgErase:
            if (r != nullptr && r[kDrawnAt] != 0) {
                GRZBUF(int16_t{0}, int16_t{0});
                r[kDrawnAt] = 0;
            }
            return 0;
        case kMsgSetUp: {
            if (r == nullptr || a == nullptr || b == nullptr) return 0;
            const int16_t kind = *static_cast<const int16_t*>(b);
            r[kDrawnAt] = 0;
            velk::put_le16(r + kKindAt, static_cast<uint16_t>(kind));
            std::memcpy(r + kDataAt, a, static_cast<size_t>(block_size(kind)));
            return 0;
        }
        case kMsgResult: {
            if (r == nullptr || a == nullptr || b == nullptr) return -1;
            const int size = result_size(velk::get_i16(r + kKindAt), *static_cast<const int16_t*>(b));
            // A mode that does not fit leaves the buffer untouched.
            if (size == 0) return -1;
            std::memcpy(a, r + kDataAt, static_cast<size_t>(size));
            return 0;
        }
        default: return 0;
    }
}

// The results from offset 20 on are zero until the first cursor message computes them.
int16_t LGZ_AXAB(const int16_t& flags, const int16_t& kind, const int16_t& number, const double& distance,
                 const double& reference) {
    uint8_t block[78] = {};
    velk::put_le16(block, static_cast<uint16_t>(flags));
    velk::put_le16(block + 2, static_cast<uint16_t>(number));
    velk::put_f64(block + 4, distance);
    velk::put_f64(block + 12, reference);
    if (kind < 0 || kind > 3) return -1;
    return create(kind, block);
}

int16_t LGZ_KORD(const int16_t& mode, const int16_t& colour, const int16_t& flag, const double& east,
                 const double& north) {
    uint8_t block[20] = {};
    velk::put_f64(block, east);
    velk::put_f64(block + 8, north);
    velk::put_le16(block + 16, static_cast<uint16_t>(colour));
    velk::put_le16(block + 18, static_cast<uint16_t>(flag));
    if (mode < 0 || mode > 2) return -1;
    // Modes 0 to 2 become kinds 4 to 6.
    return create(static_cast<int16_t>(mode + 4), block);
}

int16_t LGZ_ORTH(const int16_t& mode, const double& east, const double& north, const double& c1, const double& c2,
                 const double& foot_east, const double& foot_north) {
    uint8_t block[64] = {};
    velk::put_f64(block, east);
    velk::put_f64(block + 8, north);
    // The foot is input only for mode 1; in mode 0 the band computes those two fields itself.
    if (mode == 1) {
        velk::put_f64(block + 16, foot_east);
        velk::put_f64(block + 24, foot_north);
    }
    velk::put_f64(block + 48, c1);
    velk::put_f64(block + 56, c2);
    if (mode < 0 || mode > 1) return -1;
    return create(static_cast<int16_t>(mode + 7), block);
}

// The first argument is ignored. The radius at offset 16 stays 0 until the cursor moves.
int16_t LGZ_RADI(const int16_t&, const double& east, const double& north, const int16_t& colour) {
    uint8_t block[26] = {};
    velk::put_f64(block, east);
    velk::put_f64(block + 8, north);
    velk::put_le16(block + 24, static_cast<uint16_t>(colour));
    return create(int16_t{9}, block);
}

// Answers the number of bytes copied, 78, 64 or 26, or a nonzero error code. The buffer must hold
// the size for its mode.
int16_t LGZ_GETP(const int16_t& mode, const int16_t& handle, void* buffer) {
    int16_t m = mode;
    const int32_t st = POZ_CALL(kMsgResult, handle, buffer, &m);
    const auto answer = static_cast<int16_t>(st & 0xffff);
    if (answer != 0) return answer;
    // The handler answers only 0 for success, so the kind is read from the record again to find
    // the size.
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return -1;
    return static_cast<int16_t>(result_size(velk::get_i16(velk::from_addr<uint8_t>(at) + kKindAt), mode));
}

int16_t LGZ_LOE(const int16_t& handle) { return POZ_LOE(handle); }
