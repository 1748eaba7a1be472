// Survey settings records and the area reductions. A record of another
// length or version is replaced by its defaults from the library's texts
// and written back; fields are read and written with the little-endian
// helpers, never by casting a struct over the record.
#include "survey/settings.h"

#include <cmath>
#include <cstring>

#include "ptbase/pdb.h"
#include "ptmgr/korsys.h"
#include "survey/angles.h"
#include "survey/geodesy.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kProject = 2;

struct Layout {
    int16_t number, length, version;
};
constexpr Layout kKsy{11521, 384, 2};
constexpr Layout kGvg{11525, 64, 1};
constexpr Layout kMwr{11531, 132, 2};

survey::MainSystemKind g_kind = nullptr;

double get_r8(const uint8_t* p) {
    double v = 0.0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void put_text(int16_t text, uint8_t* at, int16_t length) { PTX_LESB(text, int16_t{0}, at, length); }

void defaults(const Layout& l, uint8_t* r) {
    std::memset(r, 0, static_cast<size_t>(l.length));
    if (l.number == kKsy.number) {
        put_text(7781, r + 2, 72);
        put_text(7782, r + 74, 246);
        put_text(7783, r + 320, 64);
    } else if (l.number == kGvg.number) {
        put_text(7780, r, 50);
    } else {
        put_text(7784, r + 2, 42);
        put_text(7785, r + 44, 88);
    }
    velk::put_le16(r, static_cast<uint16_t>(l.version));
}

int16_t write(const Layout& l, uint8_t* r) {
    velk::put_le16(r, static_cast<uint16_t>(l.version));
    return CNF_SHR(kProject, l.number, velk::to_addr(r), l.length) < 0 ? static_cast<int16_t>(-1)
                                                                       : static_cast<int16_t>(0);
}

// 0 read; 1 missing (or of another length or version) and stored with the
// defaults; -1 the defaults in the buffer, not stored. A record that is there
// but cannot be read (the project file not open, its entry unreadable, memory
// refused) is not missing: the caller may work with the defaults, but they
// are never written over the user's record.
int16_t read(const Layout& l, uint8_t* r) {
    std::memset(r, 0, static_cast<size_t>(l.length));
    const int16_t n = CNF_LES(kProject, l.number, velk::to_addr(r), l.length);
    if (n == l.length && velk::get_i16(r) == l.version) return 0;
    defaults(l, r);
    if (n < 0) return -1;
    return write(l, r) == 0 ? int16_t{1} : int16_t{-1};
}

// The kind of the point database's main position system in the project's
// coordinate-system table; 0 when either does not know it.
int16_t table_kind() {
    const int32_t number = PDB_INFO(int16_t{20});
    if (number <= 0 || number > INT16_MAX) return 0;
    char short_name[8], long_name[40], remark[100];
    int16_t kind = 0;
    if (KOSY_NBBA(static_cast<int16_t>(number), short_name, 8, long_name, 40, remark, 100, kind) != 0) return 0;
    return kind;
}

int16_t main_system_kind() { return g_kind != nullptr ? g_kind() : table_kind(); }

// The semi-axes of an ellipsoid (0, 0 when it is not in the table).
void axes(int16_t number, double& a, double& b) {
    a = b = 0.0;
    uint8_t e[18];
    for (int16_t off = 0; PTX_LESB(int16_t{7661}, off, e, int16_t{18}) == 18; off = static_cast<int16_t>(off + 18)) {
        if (velk::get_i16(e) != number) continue;
        a = get_r8(e + 2);
        b = get_r8(e + 10);
        return;
    }
}

}  // namespace

namespace survey {
void set_main_system_kind(MainSystemKind query) { g_kind = query; }
}  // namespace survey

void EINS_KSY_LES(void* record, int16_t& status) { status = read(kKsy, static_cast<uint8_t*>(record)); }
void EINS_GVG_LES(void* record, int16_t& status) { status = read(kGvg, static_cast<uint8_t*>(record)); }
void EINS_MWR_LES(void* record, int16_t& status) { status = read(kMwr, static_cast<uint8_t*>(record)); }
void EINS_KSY_SHR(void* record, int16_t& status) { status = write(kKsy, static_cast<uint8_t*>(record)); }
void EINS_GVG_SHR(void* record, int16_t& status) { status = write(kGvg, static_cast<uint8_t*>(record)); }
void EINS_MWR_SHR(void* record, int16_t& status) { status = write(kMwr, static_cast<uint8_t*>(record)); }

int16_t EINS_MWR_GET(const int16_t& selector) {
    if (selector != 1 && selector != 2) return -1;
    uint8_t r[132];
    if (read(kMwr, r) < 0) return -2;
    return velk::get_i16(r + (selector == 1 ? 28 : 30));
}

int16_t GAUSYS_PAR(const int16_t& /*ignored*/, const int16_t& system, void* record) {
    uint8_t e[50];
    for (int16_t off = 0; PTX_LESB(int16_t{7651}, off, e, int16_t{50}) == 50; off = static_cast<int16_t>(off + 50)) {
        if (velk::get_i16(e) != system) continue;
        const double width = VGRADBO(get_r8(e + 18)), offset = VGRADBO(get_r8(e + 26));
        std::memcpy(e + 18, &width, 8);
        std::memcpy(e + 26, &offset, 8);
        std::memcpy(record, e, sizeof e);
        return 0;
    }
    return -1;
}

int16_t EINS_ABB_LES(const int16_t& /*mode*/, int32_t& zone, double& false_easting, double& false_northing,
                     double& zone_width, double& meridian_offset, double& zone_factor, double& c, double& ep2,
                     double& m0, double& longitude) {
    zone = 0;
    false_easting = false_northing = zone_width = meridian_offset = zone_factor = c = ep2 = m0 = longitude = 0.0;
    int16_t status = -1;
    uint8_t r[384];
    // A record that could not be stored back still leaves the defaults in
    // the buffer: their ellipsoid is the one to answer.
    if (read(kKsy, r) >= 0) {
        longitude = VGRADBO(get_r8(r + 78));
        uint8_t g[50];
        if (main_system_kind() == 1 && velk::get_i16(r + 74) == 1 &&
            GAUSYS_PAR(int16_t{0}, velk::get_i16(r + 94), g) == 0) {
            status = 0;
            false_easting = get_r8(g + 2);
            false_northing = get_r8(g + 10);
            zone_width = get_r8(g + 18);
            meridian_offset = get_r8(g + 26);
            zone_factor = get_r8(g + 34);
            m0 = get_r8(g + 42);
            if (zone_factor != 0.0) {
                zone = -1;
            } else if (zone_width != 0.0) {
                const double z = std::trunc((longitude - meridian_offset) / zone_width + 0.5);
                zone = std::fabs(z) < 2147483647.0 ? static_cast<int32_t>(z) : 0;
            }
        }
    }
    double a = 0, b = 0, f = 0, e2 = 0, n = 0;
    axes(velk::get_i16(r + 76), a, b);
    survey::V_ELL_KONST(a, b, c, f, e2, ep2, n);
    return status;
}

void FLR_EINS_LES(double& y, double& k1, double& k2, double& h, double& r, int16_t& height, int16_t& legal_metre,
                  int16_t& projection, int16_t& scale, double& minimum, int16_t& system_kind, int16_t& projection_kind,
                  int16_t& status) {
    status = 0;
    uint8_t mwr[132], gvg[64], ksy[384];
    height = legal_metre = projection = scale = 0;
    minimum = 0.0;
    k1 = 1.0;
    if (read(kMwr, mwr) >= 0) {
        height = velk::get_i16(mwr + 20) == 1 ? 1 : 0;
        legal_metre = velk::get_i16(mwr + 22) == 1 ? 1 : 0;
        projection = velk::get_i16(mwr + 24) == 1 ? 1 : 0;
        scale = velk::get_i16(mwr + 26) == 1 ? 1 : 0;
        minimum = get_r8(mwr + 108);
        k1 = get_r8(mwr + 68);
    }
    y = h = 0.0;
    r = 6380000.0;
    if (read(kGvg, gvg) >= 0) {
        y = get_r8(gvg + 2);
        h = get_r8(gvg + 10);
        r = get_r8(gvg + 26);
    }
    projection_kind = 0;
    system_kind = 0;
    k2 = 1.0;
    if (read(kKsy, ksy) >= 0) {
        projection_kind = velk::get_i16(ksy + 74);
        system_kind = main_system_kind();
        uint8_t g[50];
        if (system_kind == 1 && projection_kind == 1 && GAUSYS_PAR(int16_t{0}, velk::get_i16(ksy + 94), g) == 0)
            k2 = get_r8(g + 42);
    }
}

double FLR_KORR(const int16_t& flags, const double& area, const double& r, const double& y, const double& h,
                const double& k1, const double& k2) {
    const double yy = (flags & 3) != 0 ? y : 0.0;
    const double hh = (flags & 4) != 0 ? h : 0.0;
    const double f1 = (flags & 8) != 0 ? k1 : 1.0;
    const double f2 = (flags & 16) != 0 ? k2 : 1.0;
    // No radius or a zero factor: no correction rather than an infinite one.
    if (!(r > 0.0) || f1 * f2 == 0.0) return 0.0;
    double p = 0.0;
    if ((flags & 1) != 0)
        p = -yy * yy / (4.0 * r * r);
    else if ((flags & 2) != 0)
        p = -yy * yy / (2.0 * r * r);
    const double f = (1.0 + p + hh / r) / (f1 * f2);
    return (f * f - 1.0) * area;
}

double FLAE_RED_URB(const int16_t& /*mode*/, const double& area, int16_t& status) {
    double y = 0, k1 = 1, k2 = 1, h = 0, r = 0, minimum = 0;
    int16_t height = 0, legal = 0, projection = 0, scale = 0, kind = 0, projection_kind = 0, st = 0;
    FLR_EINS_LES(y, k1, k2, h, r, height, legal, projection, scale, minimum, kind, projection_kind, st);
    if (kind != 1) {
        status = 101;
        return area;
    }
    if (!(area > minimum)) {
        status = 102;
        return area;
    }
    int16_t flags = 0;
    if (projection && projection_kind == 2) flags |= 1;
    if (projection && projection_kind == 1) flags |= 2;
    if (height) flags |= 4;
    if (legal) flags |= 8;
    if (scale) flags |= 16;
    status = flags;
    return area + FLR_KORR(flags, area, r, y, h, k1, k2);
}
