// The point mark: bit 0 of a point's flag word in the coordinate index.
#include "sitelib/marks.h"

#include "ptbase/coordindex.h"
#include "sitelib/messages.h"
#include "velk/ptext_screen.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kReading = 2612;
constexpr int16_t kCountLimit = 32767;  // the index's count stops there

// The marked points one by one, for counts the index cannot give.
int32_t walk_count() {
    PKFMSK(int16_t{1}, int16_t{1});
    int32_t n = 0;
    int16_t mode = 17;
    for (;;) {
        double x = 0, y = 0;
        int16_t flags = 0, code = 0;
        int32_t record = 0;
        if (PKFLES(mode, x, y, flags, code, record) != 0) break;
        mode = 18;
        ++n;
    }
    return n;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int32_t ANZMRKP(int16_t& status) {
    status = 0;
    PTEXTV(int16_t{1}, int16_t{0}, kReading);
    const int16_t counted = PKMUSTER(int16_t{0}, int16_t{1});
    int32_t n = counted < 0 ? 0 : counted;
    if (counted == kCountLimit) n = walk_count();
    CLRZEI(int16_t{1});
    return n;
}

int32_t LPSEL(const int32_t& record) {
    if (PKFIND(record) != 0) return 0;
    return (PKFLAG(int16_t{0}, int16_t{0}) & 1) == 1 ? 1 : 0;
}

void PSELS32(const int32_t& record, const uint8_t& flag) {
    if (flag != 0)
        PKFLG(int16_t{12}, record, int16_t{1});
    else
        PKFLG(int16_t{11}, record, int16_t{32766});
}
