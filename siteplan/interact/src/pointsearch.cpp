// Picking points of the point database and showing their data.
#include "sitelib/pointsearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "screen/textout.h"
#include "sitelib/messages.h"
#include "sitelib/settings.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kTxtPickPoint = 2610, kTxtHeader = 2611, kTxtPointNumber = 2761;
constexpr int32_t kLine = 66;
constexpr int16_t kMarkedSearch = 0x10;

struct PointState {
    int16_t text_base = 3700;
    int16_t element = 0;  // the point element of the construction display
};
PointState& ps() {
    static PointState s;
    return s;
}

size_t trimmed_length(const char* s, size_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return n;
}

// Marked points only: by the caller, or because the drawing shows only them.
bool marked_only(bool asked) {
    int16_t flags = 0;
    LAG_GFLAG(int16_t{1}, flags);
    return asked || ((flags & 1) != 0 && (flags & 2) == 0);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t sitelib::point_text_base() { return ps().text_base; }

std::string sitelib::point_data_line(const char* number, double easting, double northing, double height, int16_t code,
                                     const char* remark) {
    const size_t r = trimmed_length(remark, 12), n = trimmed_length(number, 16);
    size_t numbers = 16, remarks = 10;
    if ((r == 11 || r == 12) && n <= 14)
        numbers = 14, remarks = 12;
    else if (r == 11 && n == 15)
        numbers = 15, remarks = 11;
    std::string line(number, numbers);
    char values[48];
    std::snprintf(values, sizeof values, "%12.3f%12.3f%10.3f%5d ", easting, northing, height, code);
    line += values;
    line += std::string(remark, remarks);
    line.resize(static_cast<size_t>(kLine), ' ');
    return line;
}

void LP_NOP1(const int16_t&) {}

void PKT_PTXNR(const int16_t& number) { ps().text_base = number; }

void VPKTLO(const int32_t& index) {
    int16_t status = 0;
    PKTLOE(index, status);
}

int32_t VPKTSU32(const uint8_t* marked, const float& radius, const double& x, const double& y) {
    int16_t kind = 0;
    if (marked != nullptr && marked[0] != 0) {
        PKFMSK(int16_t{1}, int16_t{1});
        kind = kMarkedSearch;
    }
    float r = radius;
    const double px = x, py = y;
    const int32_t found = PKFKSU(px, py, r, kind);
    return found > 0 ? found : 0;
}

void PKTSU(const int16_t& mode, const int16_t& prompt, int32_t& index, int16_t& code, int16_t& kind) {
    CATEXT(prompt != 0 ? prompt : kTxtPickPoint, int16_t{0});
    const bool marked = marked_only((mode & 1) != 0);
    if (marked) PKFMSK(int16_t{1}, int16_t{1});
    const int16_t search = marked ? kMarkedSearch : int16_t{0};
    index = 0;
    for (;;) {
        kind = KCADCU(int16_t{0}, code);
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        if (kind != 0) break;
        int16_t flags = 0;
        LAG_GFLAG(int16_t{1}, flags);
        if ((flags & 3) == 0) {
            BEEP();
            break;
        }
        float r = PIXFAK(int16_t{20});
        const int32_t found = PKFKSU(x, y, r, search);
        if (found > 0) {
            index = found;
            break;
        }
        BEEP();
    }
    CATEXR();
}

void PKTNRZEI(const int16_t& mode, const int32_t& index) {
    if (mode != 0 && mode != 1) return;
    char number[16];
    int16_t status = 0;
    PKTNRA(int16_t{0}, index, number, 16, status);
    if (status == 0) {
        PTVEIN(kTxtPointNumber);
        PTVTXT(number, 16, int16_t{16});
        CPTEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    } else if (mode == 1) {
        CLRZEI(int16_t{0});
    }
}

void PKT_DAZ(const int16_t& mode, const int32_t& index) {
    const bool mark = (mode & 1) != 0, single = (mode & 2) != 0;
    if (index == 0) {
        if (single) {
            const std::string blanks(static_cast<size_t>(kLine), ' ');
            CTEXT(int16_t{0}, int16_t{0}, int16_t{0}, blanks.c_str(), kLine, int16_t{kLine});
        } else {
            CLRZEI(int16_t{0});
            CLRZEI(int16_t{1});
        }
        if (mark && ps().element != 0) {
            KON_LOSCH(int16_t{1}, ps().element);
            ps().element = 0;
        }
        return;
    }
    if (index < 0) return;
    char number[16], remark[12];
    double x = 0, y = 0, h = 0;
    int16_t attributes[14] = {};
    int16_t status = 0;
    int32_t i = index;
    PKTRDI(int16_t{4}, i, number, 16, x, y, h, attributes, remark, 12, status);
    const bool read = status == 0;
    const std::string line =
        read ? sitelib::point_data_line(number, x, y, h, attributes[4], remark) : std::string(kLine, ' ');
    if (single) {
        BTEXTF(int16_t{0}, int16_t{0}, int16_t{0}, line.c_str(), kLine);
    } else {
        char header[kLine + 1] = {};
        PTVEIN(kTxtHeader);
        PTVKOP(int16_t{11}, header, kLine, int16_t{kLine});
        BTEXTF(int16_t{0}, int16_t{0}, int16_t{0}, header, static_cast<int32_t>(std::strlen(header)));
        BTEXTF(int16_t{1}, int16_t{0}, int16_t{0}, line.c_str(), kLine);
    }
    if (mark && read) ps().element = KON_GPKT(ps().element, int16_t{1}, int8_t{8}, uint8_t{0}, x, y);
}
