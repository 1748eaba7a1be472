// The point-data mask of a point edit object: the user edits a copy of the
// work point; Enter puts the copy into the work point and, as the caller
// asks, runs the input checks and stores it, and a refusal returns to the
// mask with the user's values.
#include <cstring>
#include <string>

#include "cad/menus.h"
#include "korsys_internal.h"
#include "pbo_internal.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/korsys.h"
#include "ptmgr/origins.h"
#include "ptmgr/pbo.h"
#include "ptmgr/pnfield.h"
#include "ptmgr/checks.h"
#include "ptmgr/vermart.h"
#include "ptmgr_internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace ptmgr::pbo {
namespace {

constexpr int16_t kMask = 7315, kPrompt = 7317, kTitle = 7318, kHelp = 7286, kSecondaryButton = 7320,
                  kSecondaryHeightButton = 7321, kInfoButton = 7322;
constexpr int16_t kSecondaryKey = 10110, kSecondaryHeightKey = 10111, kInfoKey = 10112;
constexpr int16_t kTyped = 9;  // origin "Tastatur"

MaskPlace g_place;

void show_title(int16_t title) {
    std::string t = text_line(title > 0 ? title : kTitle, 0);
    if (t.size() > 100) t.resize(100);
    t = " " + t;
    const int16_t line = 0, column = 0, colour = 3;
    BTEXTF(line, column, colour, t.data(), static_cast<int32_t>(t.size()));
}

}  // namespace

int32_t point_mask(Work& work, int16_t mode, int16_t flags, int16_t prompt, int16_t title, int16_t help,
                   const std::function<int32_t()>& check, const std::function<int32_t()>& store) {
    Work copy = work;
    const double e0 = copy.rec.easting, n0 = copy.rec.northing, h0 = copy.rec.height;
    const bool picking = (flags & (4096 | 8192 | 16384 | 32768)) != 0;
    const int16_t mask = MSK_NEU(picking ? uint16_t{55} : uint16_t{23}, kMask, g_place.x, g_place.y, int32_t{0});
    if (mask < 0) return mask;
    show_title(title);
    const int16_t zero = 0, state = 7;
    MaskFields fields(mask);
    int16_t number_field = 0;
    const velk::addr32_t number = velk::to_addr(copy.rec.number), no_flag = 0;
    if ((mode & 3) == 0) {
        int16_t options = (flags & 256) != 0 ? int16_t{9} : int16_t{265};
        if ((flags & 4096) != 0) options = static_cast<int16_t>(options + 512);
        number_field = MAF_PN(options, state, number, no_flag, int16_t{1});
    } else {
        int16_t options = (mode & 2) != 0 ? int16_t{271} : int16_t{269};
        if ((flags & 256) != 0) options = static_cast<int16_t>(options - 256);
        if ((flags & 4096) != 0) options = static_cast<int16_t>(options + 512);
        number_field = MAF_PNNEU(options, state, number, no_flag, zero, int16_t{1});
    }
    fields.bind(number_field, 1);
    fields.bind(MAF_JANE(zero, velk::to_addr(&copy.marked), zero, zero), 2);
    char designation[40];
    std::memset(designation, ' ', sizeof designation);
    fields.need(code_field(mask, int16_t{3}, copy.rec.code, designation, 3));
    int32_t index = 0;
    const auto passed = static_cast<int16_t>(mode & 192);
    const auto position_options = static_cast<int16_t>(passed + 12288 + ((flags & 8192) != 0 ? 16 : 0));
    fields.bind(MAF_KOOR_S(position_options, velk::to_addr(&copy.rec.easting), velk::to_addr(&copy.rec.northing),
                           velk::to_addr(&index), velk::to_addr(&copy.position_protected),
                           velk::to_addr(&copy.position_valid), int16_t{5}),
                5, 4);
    const auto height_options = static_cast<int16_t>(passed + 48 + ((flags & 16384) != 0 ? 2 : 0));
    fields.bind(MAF_HOE_S(height_options, velk::to_addr(&copy.rec.height), velk::to_addr(&copy.height_protected),
                          velk::to_addr(&copy.height_valid), int16_t{9}),
                9, 3);
    fields.bind(MAF_VART(int16_t{3}, velk::to_addr(&copy.rec.mark_type), 0, int16_t{12}), 12, 2);
    fields.bind(EDT_INT(zero, int16_t{3}, state, velk::to_addr(&copy.rec.mark_depth), int16_t{2}, zero), 14);
    fields.bind(EDT_TEXT(zero, int16_t{12}, zero, state, velk::to_addr(copy.rec.remark), int16_t{12}, zero), 15);
    const int16_t shown_only = 256;
    fields.bind(MAF_JANE(shown_only, velk::to_addr(&copy.secondary_valid), zero, zero), 16);
    fields.bind(MAF_JANE(shown_only, velk::to_addr(&copy.secondary_height_valid), zero, zero), 17);
    for (const int16_t row : {kSecondaryButton, kSecondaryHeightButton, kInfoButton})
        fields.need(MSK_TAST(zero, row, int16_t{18}, mask) >= 0);
    const bool helped = HLF_NEU(help > 0 ? help : kHelp, zero) >= 0;  // only one pushed is taken back
    CATEXT(prompt > 0 ? prompt : kPrompt, zero);
    // A mask short of a field never runs: nothing of it is stored.
    int32_t answer = fields.whole() ? 0 : kMaskFailed;
    int16_t start = 1;
    while (fields.whole()) {
        int16_t key = start;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(int16_t{1}, mask, key));
        start = 1;
        // A value typed anew, not merely confirmed, is the user's.
        if (copy.rec.easting != e0 || copy.rec.northing != n0) copy.rec.origin_position = kTyped;
        if (copy.rec.height != h0) copy.rec.origin_height = kTyped;
        if (outcome == velk::mask::Outcome::kFailed) {
            answer = kMaskFailed;
            break;
        }
        if (key == 27 || outcome == velk::mask::Outcome::kCancelled) break;
        if (key == kSecondaryKey) {
            PBO_MSK_NLAG(zero, zero, &copy);
            continue;
        }
        if (key == kSecondaryHeightKey) {
            PBO_MSK_NHOE(zero, zero, &copy);
            continue;
        }
        if (key == kInfoKey) {
            PKT_IMSK(zero, copy.marked != 0 ? int16_t{1} : int16_t{0}, copy.rec);
            continue;
        }
        if (key != 10) continue;
        work = copy;
        if ((flags & 16) != 0 && check() < 0) continue;
        if ((flags & 32) != 0 && store() < 0) continue;
        answer = 1;
        break;
    }
    if (helped) HLF_ALT();
    CATEXR();
    keep_place(g_place);
    MSK_LOE(mask);
    return answer;
}

}  // namespace ptmgr::pbo

using namespace ptmgr;

namespace ptmgr::pbo {
namespace {

constexpr int16_t kSecondaryMask = 7335, kSecondaryHeightMask = 7340, kOutsideSystem = 7336;
constexpr int16_t kNotInTable = 7215;
MaskPlace g_secondary_place, g_secondary_height_place;

// A valid secondary value needs a system of its kind from the table other
// than the main ones: under system 0 (a system field tabbed past) it would
// be stored where no list or print by system finds it. True when refused
// (shown with 7215).
bool system_refused(int16_t system, int16_t kinds) {
    korsys::Table t;
    KosySatz r{};
    if (system > 2 && korsys::find(t, 1, kinds, system, {}, {}, r) > 0) return false;
    message(0, kNotInTable, std::to_string(system));
    return true;
}

// A small mask over a copy: `fields` binds, `accept` decides at Enter
// (0 accepted, else the mask field where the user goes on). 1 accepted, 0
// left with Esc, -9 the mask could not be made whole or run.
template <typename Bind, typename Accept>
int16_t run_small(MaskPlace& place, int16_t text, Bind bind, Accept accept) {
    const int16_t mask = MSK_NEU(uint16_t{23}, text, place.x, place.y, int32_t{0});
    if (mask < 0) return kMaskFailed;
    MaskFields fields(mask);
    bind(fields);
    // A mask short of a field never runs: nothing of it is taken over.
    int16_t answer = fields.whole() ? 0 : kMaskFailed;
    int16_t start = 1;
    while (fields.whole()) {
        int16_t key = start;
        start = 1;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(int16_t{1}, mask, key));
        if (outcome == velk::mask::Outcome::kFailed) {
            answer = kMaskFailed;
            break;
        }
        if (key == 27 || outcome == velk::mask::Outcome::kCancelled) break;
        if (key != 10) continue;
        const int16_t refused = accept();
        if (refused > 0) {
            start = refused;
            continue;
        }
        answer = 1;
        break;
    }
    keep_place(place);
    MSK_LOE(mask);
    return answer;
}

}  // namespace
}  // namespace ptmgr::pbo

using namespace ptmgr;

int16_t PBO_MSK_NLAG(const int16_t& control, const int16_t& control2, void* copy) {
    if (control != 0 || control2 != 0 || copy == nullptr) return -9;
    auto& w = *static_cast<pbo::Work*>(copy);
    int16_t system = w.secondary_system, valid = w.secondary_default;
    double e = w.secondary_easting, n = w.secondary_northing;
    int32_t index = 0;
    return pbo::run_small(
        pbo::g_secondary_place, pbo::kSecondaryMask,
        [&](MaskFields& f) {
            const int16_t open = 1, kinds = 3;
            f.bind(MAF_KOSY(int16_t{4102}, open, kinds, velk::to_addr(&system), 0, 0, 0, 0, 0, 0, 0, int16_t{1}), 1, 4);
            f.bind(MAF_KOOR_S(int16_t{8192}, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), 0,
                              velk::to_addr(&valid), int16_t{5}),
                   5, 3);
        },
        [&]() -> int16_t {
            if (valid == 1 && pbo::system_refused(system, 3)) return 1;
            if (valid == 1 && KOSY_IN_GRENZ(system, e, n) == 0) {
                const std::string none(16, ' ');
                // Only "yes" goes on: a box that could not be shown stores nothing outside the bounds.
                if (!velk::msgbox::said_yes(PVW_MELD(kKindAsk, int16_t{0}, pbo::kOutsideSystem, none.data(), 16)))
                    return 5;
            }
            w.secondary_valid = w.secondary_default = valid;
            w.secondary_system = system;
            w.secondary_easting = e;
            w.secondary_northing = n;
            return 0;
        });
}

int16_t PBO_MSK_NHOE(const int16_t& control, const int16_t& control2, void* copy) {
    if (control != 0 || control2 != 0 || copy == nullptr) return -9;
    auto& w = *static_cast<pbo::Work*>(copy);
    int16_t system = w.secondary_height_system, valid = w.secondary_height_default;
    double h = w.secondary_height;
    return pbo::run_small(
        pbo::g_secondary_height_place, pbo::kSecondaryHeightMask,
        [&](MaskFields& f) {
            f.bind(MAF_HOE_S(int16_t{32}, velk::to_addr(&h), 0, velk::to_addr(&valid), int16_t{1}), 1, 2);
            const int16_t open = 1, kinds = 4;
            f.bind(MAF_KOSY(int16_t{4102}, open, kinds, velk::to_addr(&system), 0, 0, 0, 0, 0, 0, 0, int16_t{3}), 3, 4);
        },
        [&]() -> int16_t {
            if (valid == 1 && pbo::system_refused(system, 4)) return 3;
            w.secondary_height_valid = w.secondary_height_default = valid;
            w.secondary_height_system = system;
            w.secondary_height = h;
            return 0;
        });
}
