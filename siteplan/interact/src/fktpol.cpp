// The point test and search window of the function polygon.
#include "sitelib/fktpol.h"

#include "ptbase/coordindex.h"
#include "sitelib/objdraw.h"
#include "velk/le.h"

int32_t XYFIND32_R8(const double& x, const double& y, const void* polygon) {
    if (polygon == nullptr) return 0;
    return sitelib::point_in_function_polygon(x, y, static_cast<const uint8_t*>(polygon)) ? 1 : 0;
}

void MRK_PKFAUS(const void* polygon) {
    if (polygon == nullptr) return;
    const uint8_t* box = static_cast<const uint8_t*>(polygon) + sitelib::kAtFunctionPolygonBox;
    PKFAUS(velk::get_f64(box), velk::get_f64(box + 8), velk::get_f64(box + 16), velk::get_f64(box + 24));
}
