// The functions behind the items of the area menu.
#include "flaeche/areas.h"
#include "flaeche/masks.h"

namespace flaeche {

int16_t run_function(int16_t code, int16_t kind, int16_t& next) {
    (void)code;
    (void)kind;
    next = 0;
    FLB_NICHT_REAL();
    return 0;
}

}  // namespace flaeche

int16_t FLB_DRU_FL(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation) {
    if ((mode != 0 && mode != 1) || (kind != 1 && kind != 2) || record == nullptr || computation < 1) return -1;
    FLB_NICHT_REAL();
    return -1;
}

int16_t FLB_DRU_FLS(const int16_t& mode, const int16_t& kind, const int16_t& list, const int16_t&, const double&,
                    const double&) {
    if ((mode != 0 && mode != 1) || (kind != 1 && kind != 2) || list < 1) return -1;
    FLB_NICHT_REAL();
    return -1;
}

int16_t FLB_DRU_TFS(const int16_t& mode, const int16_t& kind, const int16_t& computation) {
    if ((mode != 0 && mode != 1) || (kind != 1 && kind != 2) || computation < 1) return -1;
    FLB_NICHT_REAL();
    return -1;
}
