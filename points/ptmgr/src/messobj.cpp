// The coordinate display of the point inputs: while the input waits, the
// display line of the CAD window shows the pointer's easting and northing.
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

constexpr int16_t kTemplate = 7160, kTemplateFine = 7161;
constexpr int16_t kWaitBegins = 10, kWaitBlocks = 11, kWindowMessage = 12, kSetUp = 100;
constexpr int kLine = 30;

#pragma pack(push, 2)
struct Display {
    screen::PozHeader head;
    uint8_t drawn;
    int16_t mode;
    double reference[4];
    char line[kLine];
};
#pragma pack(pop)

int32_t handler(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Display);
    auto& d = *static_cast<Display*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&d) + sizeof(screen::PozHeader), 0,
                        sizeof(Display) - sizeof(screen::PozHeader));
            return 0;
        case kSetUp: d.mode = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0}; return 0;
        case kWaitBegins: {
            d.drawn = 0;
            std::memset(d.line, ' ', kLine);
            int16_t length = 0;
            const int16_t text = PRFLAG(int16_t{2}) != 0 ? kTemplateFine : kTemplate;
            PTZEIL(text, d.line, kLine, int16_t{kLine}, length);
            return 0;
        }
        case kWaitBlocks: {
            double e = 0, n = 0;
            if (d.mode != 0 || LGR_MZKOOR(e, n) <= 0) return 0;
            char line[kLine];
            std::memcpy(line, d.line, kLine);
            PTVKOP(int16_t{0}, line, kLine, int16_t{kLine});
            PTVR8(e);
            PTVR8(n);
            std::memset(line, ' ', kLine);
            PTVKOP(int16_t{11}, line, kLine, int16_t{kLine});
            CZEIGT(line, kLine, int16_t{kLine});
            return 0;
        }
        case kWindowMessage: d.drawn = 0; return 0;
        default: return 0;
    }
}

}  // namespace

int16_t coordinate_display() {
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, zero, zero, zero);
    if (handle <= 0) return 0;
    int16_t none = 0, mode = 0;
    POZ_CALL(kSetUp, handle, &none, &mode);
    return handle;
}

}  // namespace ptmgr
