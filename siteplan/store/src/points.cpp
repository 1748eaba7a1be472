// Point access of the site plan: by reference through the older point
// interface, and the walk over the coordinate index's view selection. A
// point is written back only after it was read whole, so its number, height
// and remark are kept.
#include "sitelib/points.h"

#include <cmath>

#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"

namespace {

constexpr int16_t kIgnoredBit = 32;
constexpr int16_t kByReference = 4;  // PKTRDI and PKTWRI by record index
constexpr int16_t kSearchWindow = 32;
constexpr int32_t kNumberLength = 16, kRemarkLength = 12, kAttributes = 14, kCodeAttribute = 4;

struct Point {
    char number[kNumberLength];
    double easting, northing, height;
    int16_t attributes[kAttributes];
    char remark[kRemarkLength];
};

int16_t read_point(int32_t reference, Point& p) {
    int32_t index = reference;
    int16_t status = -1;
    PKTRDI(kByReference, index, p.number, kNumberLength, p.easting, p.northing, p.height, p.attributes, p.remark,
           kRemarkLength, status);
    return status;
}

}  // namespace

void HPKT32(const int16_t& mode, int32_t& reference, double& easting, double& northing, int16_t& code,
            int16_t& status) {
    const auto op = static_cast<int16_t>(mode & ~kIgnoredBit);
    switch (op) {
        case 0: {
            Point p{};
            status = read_point(reference, p);
            if (status != 0) return;
            easting = p.easting;
            northing = p.northing;
            code = p.attributes[kCodeAttribute];
            return;
        }
        case 11: {
            Point p{};
            status = read_point(reference, p);
            if (status != 0) return;
            int32_t index = reference;
            double e = easting, n = northing;
            p.attributes[kCodeAttribute] = code;
            PKTWRI(kByReference, index, p.number, kNumberLength, e, n, p.height, p.attributes, p.remark, kRemarkLength,
                   status);
            return;
        }
        case 1:
        case 2: {
            auto search = static_cast<int16_t>(op | kSearchWindow);
            double e = 0, n = 0;
            int16_t flags = 0, c = 0;
            int32_t record = 0;
            status = PKFLES(search, e, n, flags, c, record);
            if (status != 0) return;
            reference = record;
            easting = e;
            northing = n;
            code = c;
            return;
        }
        default: status = -1; return;
    }
}

int16_t PKTEQ32(const double& x1, const double& y1, const double& x2, const double& y2) {
    return std::fabs(x1 - x2) < sitelib::kPointTolerance && std::fabs(y1 - y2) < sitelib::kPointTolerance ? 1 : 0;
}
