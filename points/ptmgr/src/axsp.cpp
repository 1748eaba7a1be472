// Main points of an alignment into the point database: each as a new point,
// numbered by its station or by the number presets, with a code and a
// remark, confirmed in the point-data mask or stored without asking.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/maskfields.h"
#include "alndraw/alndraw.h"
#include "cad/menus.h"
#include "ptmgr/axsp.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/ptv.h"

namespace ptmgr {
namespace {

// Lets the user pick an alignment in a mask and turns its main points into database points.
// PVW_AXSP_MSK collects the choices and hands them to PVW_AXSP_SPEICH, which reads the main points
// in order and passes them one after another through a single point edit object. The result of
// that run decides whether the mask closes or stays open for another attempt. The mask fields
// write directly into local variables of PVW_AXSP_MSK, which must therefore outlive the mask.
constexpr int16_t kPrompt = 7560, kMask = 7561, kNumbering = 7562, kBehaviour = 7563, kListButton = 7564,
                  kPresetsButton = 7565, kHelp = 7566, kReport = 7567;
constexpr int16_t kListKey = 10101, kPresetsKey = 10102;
// Byte size of a main point record. The code here reads the station as a double at offset 8 and 16
// bytes of position at offset 32.
constexpr int kMainPoint = 114;

// Kept at file level so that the mask reopens where it was last left.
MaskPlace g_place;

// Message text n with the values in its "#" places, through the
// text-with-variables buffer.
int16_t report(int16_t kind, int16_t text, const std::vector<std::string>& values) {
    // If the text cannot be loaded into the buffer, the message still goes out, but with the first
    // value only.
    if (PTV_EIN(text) < 0) return message(kind, text, values.empty() ? std::string_view() : values[0]);
    for (const std::string& v : values)
        PTVTXT(v.data(), static_cast<int32_t>(v.size()), static_cast<int16_t>(v.size()));
    return message(kind, int16_t{-1});
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Returns 2 when every main point was stored, 1 for some, 0 for none and -99 when the alignment
// cannot be opened. Behaviour 1 asks for each point in the mask, 2 stores without asking; any
// other value stores nothing.
int16_t PVW_AXSP_SPEICH(const int16_t& alignment, const int16_t& numbering, const int16_t& behaviour,
                        const int16_t& code, const char* remark, int32_t remark_len) {
    const int16_t zero = 0;
    const int16_t handle = AX_AUF(zero, alignment);
    if (handle <= 0) return -99;
    // A negative count becomes 0, so the loop is skipped and the report says 0 of 0.
    const int16_t total = std::max<int16_t>(AX_INFO(int16_t{1}, handle), 0);
    const int16_t edit = PBO_NEU(int16_t{15}, zero);
    int16_t stored = 0;
    if (edit > 0) {
        char rem[12];
        put_field(rem, 12,
                  remark != nullptr && remark_len > 0
                      ? std::string_view(remark, static_cast<size_t>(std::min<int32_t>(remark_len, 12)))
                      : std::string_view());
        // Chosen once before the loop, so all station numbers of a run share one format.
        const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{44} : int16_t{33};
        uint8_t point[kMainPoint];
        int16_t record = 0;
        for (int16_t i = 0; i < total; ++i) {
            // Mode 1 fetches the first main point, mode 2 the following one, with record carrying
            // the position between calls: three points use modes 1, 2, 2.
            if (AX_HPRD(i == 0 ? int16_t{1} : int16_t{2}, handle, record, point) != 0) break;
            // The edit object is reused, so it is initialised anew before the values of each point
            // are set.
            if (PBO_PINI(zero, edit) != 0) break;
            const int16_t set = 2, get = 1;
            // Only numbering 1 overwrites the number, with the station as text; otherwise the one
            // from the presets stands.
            if (numbering == 1) {
                char number[16];
                FORMR8(zero, velk::get_f64(point + 8), number, 16, int16_t{16}, decimals);
                PBO_PNR(set, edit, number, 16);
            }
            // A fresh copy per point, so the call cannot alter the caller's code for the points
            // that follow.
            int16_t c = code;
            PBO_KODE(set, edit, zero, c);
            PBO_BEM(set, edit, rem, 12);
            uint8_t work[36];
            // The current 3D record is read first and only some of its fields replaced, so the
            // rest goes back as it was. The height is set to 0.
            if (PBO_3DPKT(get, edit, work) == 0) {
                std::memcpy(work, point + 32, 16);
                velk::put_f64(work + 16, 0.0);
                velk::put_le16(work + 24, 1);
                velk::put_le16(work + 30, 0);
                PBO_3DPKT(set, edit, work);
            }
            bool store = behaviour == 2;
            // Only the answer 1 stores the point; any other skips it and goes on to the next,
            // which leaves the run incomplete.
            if (behaviour == 1) store = PBO_PMSK(zero, int16_t{256}, edit, zero, zero, kHelp) == 1;
            if (!store) continue;
            int16_t failed = 0;
            const int16_t result = PBO_PSHR(zero, edit, failed);
            if (result == 0) ++stored;
            // -2 ends the whole run; other failures only leave this point uncounted.
            if (result == -2) break;
        }
        // Its points were stored or answered one by one: deleting the edit
        // object loses nothing.
        (void)PBO_LOE(zero, edit);
    }
    // The alignment was only read.
    (void)AX_ZU(zero, handle);
    // An alignment without main points does not count as complete: 0 of 0 returns 0, while 3 of 5
    // returns 1 and 5 of 5 returns 2.
    const bool all = stored == total && total > 0;
    report(all ? int16_t{6} : int16_t{1}, kReport, {std::to_string(stored), std::to_string(total)});
    return all ? int16_t{2} : stored > 0 ? int16_t{1} : int16_t{0};
}

int16_t PVW_AXSP_NUMMER(const int16_t& options, const velk::addr32_t& value, const int16_t& field) {
    return EDK_PTX(options, int16_t{11}, value, kNumbering, int16_t{13}, field);
}

int16_t PVW_AXSP_VERHALTEN(const int16_t& options, const velk::addr32_t& value, const int16_t& field) {
    return EDK_PTX(options, int16_t{18}, value, kBehaviour, int16_t{20}, field);
}

// Returns 1 once any run has stored a point, even if the mask is cancelled afterwards, 0 if none
// was stored, and kMaskFailed or -99 on failure.
int16_t PVW_AXSP_MSK(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -99;
    const int16_t zero = 0;
    CATEXT(kPrompt, zero);
    const int16_t mask = MSK_NEU(uint16_t{55}, kMask, g_place.x, g_place.y, int32_t{0});
    if (mask < 0) {
        // The prompt set by CATEXT is taken back on this early exit as well as at the end.
        CATEXR();
        return kMaskFailed;
    }
    // Pushed over the point menu's page, which F1 would take first.
    const bool helped = HLF_NEU(kHelp, zero) >= 0;  // only one pushed is taken back
    int16_t alignment = 0, numbering = 1, behaviour = 1, code = 0;
    char description[40], remark[12];
    std::memset(description, ' ', sizeof description);
    std::memset(remark, ' ', sizeof remark);
    MaskFields fields(mask);
    const char label[1] = {' '};
    fields.bind(MAF_ACHS(int16_t{26}, velk::to_addr(&alignment), velk::to_addr(description), label, 1, int16_t{1}), 1,
                2);
    fields.bind(PVW_AXSP_NUMMER(zero, velk::to_addr(&numbering), int16_t{3}), 3);
    char designation[40];
    std::memset(designation, ' ', sizeof designation);
    fields.need(code_field(mask, int16_t{3}, code, designation, 4));
    fields.bind(EDT_TEXT(zero, int16_t{12}, zero, int16_t{7}, velk::to_addr(remark), int16_t{12}, zero), 6);
    fields.bind(PVW_AXSP_VERHALTEN(zero, velk::to_addr(&behaviour), int16_t{7}), 7);
    fields.need(MSK_TAST(zero, kListButton, int16_t{8}, mask) >= 0);
    fields.need(MSK_TAST(zero, kPresetsButton, int16_t{8}, mask) >= 0);
    // A mask short of a field never runs: no main point is stored.
    int16_t answer = fields.whole() ? int16_t{0} : kMaskFailed;
    while (fields.whole()) {
        int16_t key = 1;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(int16_t{1}, mask, key));
        if (outcome == velk::mask::Outcome::kFailed) {
            // Points stored by an earlier run stay stored.
            if (answer == 0) answer = kMaskFailed;
            break;
        }
        if (key == 27 || outcome == velk::mask::Outcome::kCancelled) break;
        if (key == kListKey) {
            uint8_t record[kMainPoint];
            int16_t row = 0;
            HP_TABEL(zero, alignment, record, row);
            continue;
        }
        if (key == kPresetsKey) {
            PBH_MSK_PINI(zero, zero);
            continue;
        }
        // Only key 10 starts storing; other keys return to the mask.
        if (key != 10) continue;
        const int16_t stored = PVW_AXSP_SPEICH(alignment, numbering, behaviour, code, remark, 12);
        if (stored > 0) answer = 1;
        // Only a complete run closes the mask. After a partial or failed one the user can change
        // the entries and start again.
        if (stored == 2) break;
    }
    if (helped) HLF_ALT();
    CATEXR();
    // keep_place gets no mask handle, so it is called while the mask still exists, before MSK_LOE.
    keep_place(g_place);
    MSK_LOE(mask);
    return answer;
}
