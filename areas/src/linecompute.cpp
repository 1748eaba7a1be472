// Computing a partial area from its line in the site plan: the definition
// is read, its polygon computed and its elements handed to the computation.
#include <cstring>
#include <memory>
#include <vector>

#include "compute.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "ptbase/pdb.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"

namespace flaeche {
namespace {

int16_t point_height(int32_t point, double& z) {
    int16_t st = 0;
    PKTHOA(int16_t{0}, point, z, st);
    return st;
}

}  // namespace

int16_t elements_of(const sitelib::LineWork& w, int32_t polygon_points, std::vector<Element>& out) {
    out.clear();
    const int64_t count = w.element_count;
    if (count < 0 || count > sitelib::kLineElements) return -4;
    const int64_t words = w.word_count < sitelib::kLineWords ? w.word_count : sitelib::kLineWords;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t s = w.element_start[i];  // word index from 1
        if (s < 1 || s > words) return -4;
        int16_t type = 0, kind = 0, own = 0, extra = 0, attribute = 0;
        if (KPOLYA(w.words[s - 1], type, kind, own, extra, attribute) == 0) return -4;
        Element e;
        e.kind = type;
        e.has_point = kind == 1;
        int64_t at = s + 1;
        if (e.has_point) {
            if (at + 1 > words) return -4;
            e.point = static_cast<int32_t>(static_cast<uint16_t>(w.words[at - 1]) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(w.words[at])) << 16));
            at += 2;
            const int64_t end = w.element_end[i];
            if (end < 1 || end > polygon_points) return -4;
            e.vertex = static_cast<int32_t>(end - 1);
        }
        if (type >= 2 && type <= 5) {
            if (at + 1 > words) return -4;
            float r = 0.0f;
            RTOR(&w.words[at - 1], r);
            e.radius = r;
        }
        out.push_back(e);
    }
    return 0;
}

}  // namespace flaeche

using namespace flaeche;

void FLB_TF_FLAECHE(const int16_t& mode, const uint8_t* line_ref, const int16_t* rounding, int16_t& points,
                    const int16_t& absolute, int16_t& sign, double& area, double& reduced, double& perimeter,
                    double& slope_perimeter, int16_t& status) {
    status = -1;
    points = 0;
    if (mode != 0 || line_ref == nullptr) return;
    uint8_t ref[4];
    std::memcpy(ref, line_ref, 4);
    if (FLB_LIN_STAT(int16_t{1}, ref) != 0) return;
    int16_t layer = ref[2];
    const uint8_t mask = 0;
    const int16_t file = MDVERW(int16_t{2}, int16_t{1}, layer, mask);
    status = -4;
    if (file <= 0) return;
    auto work = std::make_unique<sitelib::LineWork>();
    std::memset(work.get(), 0, sizeof(sitelib::LineWork));
    int16_t m = 0, record = ref_record(ref), code = 0;
    if (PDEF_LES32(m, file, record, *work, code) != 0) return;
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    sitelib::PolygonHeader header{};
    header.record = -1;  // compute only
    int16_t st = 0;
    POLXYG_WC(int16_t{0}, st, *work, header, xy.data());
    if (st == -2 || st == 2 || header.point_count > sitelib::kPolygonBufferPoints) {
        status = -3;
        return;
    }
    if (st != 0) return;
    if (header.point_count < 3) {
        status = -2;
        return;
    }
    xy.resize(2 * static_cast<size_t>(header.point_count));
    std::vector<Element> elements;
    if (elements_of(*work, header.point_count, elements) != 0) return;
    Results r;
    status = compute_line(rounding, elements, xy, absolute == 1, point_height, points, r);
    sign = r.sign;
    area = r.area;
    reduced = r.reduced;
    perimeter = r.perimeter;
    slope_perimeter = r.slope_perimeter;
}
