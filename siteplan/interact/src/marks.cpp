// The point mark: bit 0 of a point's flag word in the coordinate index.
#include "sitelib/marks.h"

#include "block/mdb.h"
#include "ptbase/coordindex.h"
#include "marks_internal.h"
#include "sitelib/files.h"
#include "sitelib/messages.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kReading = 2612, kNoMarkedLines = 2528, kNotChanged = 23148;
constexpr int16_t kNoRecord = -250;
constexpr int kFailedReads = 21;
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

void tell_marks_not_changed() {
    (void)MLD_ALLG(int16_t{0}, int16_t{0}, kNotChanged, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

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
    // The routine has no result: a point the index does not hold has no
    // flag word, so nothing is set, and its callers read the mark back
    // with LPSEL.
    if (flag != 0)
        (void)PKFLG(int16_t{12}, record, int16_t{1});
    else
        (void)PKFLG(int16_t{11}, record, int16_t{32766});
}

int32_t LMARKL(const int16_t& mode, const int16_t& layer, int16_t& status) {
    status = -1;
    int16_t l = layer;
    const int16_t file = MDVERW(int16_t{2}, int16_t{101}, l, uint8_t{0});
    bool found = false;
    if (file > 0) {
        MDB_MASK(int16_t{1}, int16_t{1});
        int16_t walk = 17;
        int32_t record = 0;
        for (int i = 0; i < kFailedReads; ++i) {
            const int16_t r = MDB_FLAG(walk, file, record, int16_t{0});
            if (r >= 0) {
                found = true;
                break;
            }
            if (r == kNoRecord) break;
        }
        status = 0;
    }
    if (!found && mode == 1)
        MLD_ALLG(int16_t{0}, int16_t{0}, kNoMarkedLines, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    return found ? 1 : 0;
}
