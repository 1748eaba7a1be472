// The CAD menus of point management: the point menu with its functions and
// the settings menu. Menus of the site plan are reached by name, so this
// library, loaded before the site plan, never imports them.
#include "ptmgr/pointmenus.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "cad/cad.h"
#include "cad/menus.h"
#include "layout/layout.h"
#include "ptmgr/axsp.h"
#include "ptmgr/codetab.h"
#include "ptmgr/korsys.h"
#include "ptmgr/ops.h"
#include "ptmgr/pointtable.h"
#include "ptmgr/printjobs.h"
#include "ptmgr/settings.h"
#include "ptmgr/vermart.h"
#include "ptmgr_internal.h"
#include "screen/textwin.h"
#include "velk/help.h"

namespace ptmgr {
namespace {

constexpr int16_t kPointMenu = 7460, kPrintItems = 7461, kSettingsMenu = 7462, kLayoutItem = 7463,
                  kConversionItem = 7464, kPrompt = 7466, kPointHelp = 7101, kSettingsHelp = 7276;
constexpr int16_t kExtended = 0x100;
constexpr int16_t kLeave = 9999;
// The point menu.
constexpr int16_t kItemNew = 10, kItemTable = 40, kItemMarking = 500, kItemChange = 110, kItemPointCode = 130,
                  kItemDelete = 210, kItemDeleteMarked = 220, kItemMainPoints = 250, kItemPrintMarked = 300,
                  kItemPrintSystem = 310, kItemProtocol = 400, kItemShow = 10020, kItemSettings = 10011;
// The settings menu.
constexpr int16_t kItemPresets = 10, kItemStore = 30, kItemMerge = 40, kItemInput = 50, kItemPrintLayout = 100,
                  kItemSystems = 150, kItemCodeTable = 160, kItemCodeConversion = 170, kItemMarkType = 180;
// Items of both menus.
constexpr int16_t kItemDraw = 10010, kItemRedraw = 10001, kItemSection = 10000;

using NoArguments = void (*)();
using WithStatus = void (*)(const int16_t&, int16_t&);

// A menu of the site plan that takes no arguments; nothing without it.
void site_menu(const char* name) {
    const uint32_t at = site_routine(name);
    if (at != 0) reinterpret_cast<NoArguments>(static_cast<uintptr_t>(at))();
}

// The show menu (`ZEIGEN_MEN`) and the point code table (`KOD_KPKTMEN`) of
// the site plan take a mode and answer through their second argument.
using ShowMenu = void (*)(const int16_t& mode, int16_t& status);
using CodeTableMenu = int16_t (*)(const int16_t& mode, int16_t& menu_object);

template <typename F>
void site_menu_with_answer(const char* name) {
    const uint32_t at = site_routine(name);
    if (at == 0) return;
    int16_t answer = 0;
    reinterpret_cast<F>(static_cast<uintptr_t>(at))(int16_t{0}, answer);
}

void drawing_menu() {
    const uint32_t at = site_routine("ZEI_MEN");
    if (at == 0) return;
    int16_t status = 0;
    reinterpret_cast<WithStatus>(static_cast<uintptr_t>(at))(int16_t{0}, status);
}

void draw_point(int32_t index) {
    using PointDraw = void (*)(const int32_t&, const int16_t&);
    const uint32_t at = site_routine("PKTDIS");
    if (at != 0) reinterpret_cast<PointDraw>(static_cast<uintptr_t>(at))(index, int16_t{1});
}

// Inserts the items of a text after the item with the code.
void insert_after(int16_t code, int16_t text) {
    const int16_t at = CAM_INDX(int16_t{0}, code);
    if (at > 0) CAM_BLOCK(int16_t{1}, static_cast<int16_t>(at + 1), text);
}

// The menu functions that open a dialog run with the menu in its dialog
// state.
template <typename F>
void as_dialog(F f) {
    CAM_ANZEIG(int16_t{10});
    f();
    CAM_ANZEIG(int16_t{0});
}

// Opens a menu level: its items, the optional ones, the prompt; the
// caller's input request comes back initialised. False when the level
// could not be made: the caller's menu and windows are as they were.
bool open_menu(int16_t text, bool extended, int16_t* request,
               const std::initializer_list<std::pair<int16_t, int16_t>>& more, bool& window) {
    const int16_t zero = 0;
    window = CEDFEN(zero) > 0;
    if (CMENU(text, zero, zero) <= 0) {
        if (window) RWIND();
        return false;
    }
    CAE_INIS(zero, request);
    request[4] = kPrompt;
    if (extended) {
        for (const auto& [code, items] : more) insert_after(code, items);
        CMENUF();
    }
    return true;
}

void close_menu(bool window, bool helped) {
    if (helped) HLF_ALT();
    CMENUR();
    if (window) RWIND();
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

void PKT_MEN(const int16_t& options, const int16_t& preset) {
    const bool extended = (options & kExtended) != 0;
    int16_t request[12] = {};
    bool window = false;
    if (!open_menu(kPointMenu, extended, request, {{kItemDeleteMarked, kPrintItems}}, window)) return;
    // The preset is the item shown as the active function.
    if (preset > 0) request[3] = preset;
    const bool helped = HLF_NEU(kPointHelp, int16_t{0}) >= 0;  // only one pushed is taken back
    int16_t next = 0;
    for (;;) {
        const int16_t code = next != 0 ? next : CAE_EING(int16_t{0}, request);
        next = 0;
        if (code == kLeave) break;
        int32_t index = 0, row = 0;
        switch (code) {
            case kItemNew:
                as_dialog([&] {
                    while (PVW_OP_NEU(int16_t{0}, int16_t{193}, index, row) == 1) draw_point(index);
                });
                break;
            case kItemTable: as_dialog([&] { PKT_EDIT(extended ? int16_t{267} : int16_t{11}, int32_t{0}); }); break;
            case kItemMarking: site_menu("PMARK"); break;
            case kItemChange:
                next = PVW_OP_GRAF(int16_t{1}, int16_t{2}, kItemChange, int16_t{0}, request, index);
                break;
            case kItemPointCode: site_menu("PKTART"); break;
            case kItemDelete:
                next = PVW_OP_GRAF(int16_t{1}, int16_t{3}, kItemDelete, int16_t{0}, request, index);
                break;
            case kItemDeleteMarked: as_dialog([] { PVW_OP_LOEMARK(int16_t{0}, int16_t{1}); }); break;
            case kItemMainPoints: as_dialog([] { PVW_AXSP_MSK(int16_t{0}, int16_t{0}); }); break;
            case kItemPrintMarked:
                if (extended) as_dialog([] { PVW_DRU_MARK(int16_t{0}, int16_t{0}); });
                break;
            case kItemPrintSystem:
                if (extended) as_dialog([] { PVW_DRU_KSYS(int16_t{0}, int16_t{0}); });
                break;
            case kItemProtocol: as_dialog([] { PKT_PRT_EDI(int16_t{0}, int16_t{0}); }); break;
            case kItemShow: site_menu_with_answer<ShowMenu>("ZEIGEN_MEN"); break;
            case kItemSettings: PKT_MEN_EIN(extended ? kExtended : int16_t{0}, int16_t{0}); break;
            case kItemDraw: drawing_menu(); break;
            case kItemRedraw: CAD_ALL(); break;
            case kItemSection: CADAUS(); break;
            default: break;
        }
        // The pick loops end on the input that follows; a preset is used once.
        request[3] = 0;
    }
    close_menu(window, helped);
}

void PKT_MEN_EIN(const int16_t& options, const int16_t& mode) {
    if (mode != 0) return;
    const bool extended = (options & kExtended) != 0;
    int16_t request[12] = {};
    bool window = false;
    if (!open_menu(kSettingsMenu, extended, request, {{kItemInput, kLayoutItem}, {kItemCodeTable, kConversionItem}},
                   window))
        return;
    const bool helped = HLF_NEU(kSettingsHelp, int16_t{0}) >= 0;  // only one pushed is taken back
    for (;;) {
        const int16_t code = CAE_EING(int16_t{0}, request);
        if (code == kLeave) break;
        switch (code) {
            case kItemPresets: as_dialog([] { PBH_MSK_PINI(int16_t{0}, int16_t{0}); }); break;
            // The settings masks tell a record they could not store themselves.
            case kItemStore: as_dialog([] { (void)PBH_MSK_PSPEI(int16_t{0}, int16_t{0}); }); break;
            case kItemMerge: as_dialog([] { (void)PBH_MSK_PSHR(int16_t{0}, int16_t{0}); }); break;
            case kItemInput: as_dialog([] { PBH_MSK_KOOR(int16_t{0}, int16_t{0}); }); break;
            case kItemPrintLayout:
                if (extended) as_dialog([] { PKT_DLY_MSK(int16_t{0}); });
                break;
            case kItemSystems: as_dialog([] { KOSY_EDIT(int16_t{0}, int16_t{1}); }); break;
            case kItemCodeTable: site_menu_with_answer<CodeTableMenu>("KOD_KPKTMEN"); break;
            case kItemCodeConversion:
                if (extended) as_dialog([] { KTAB_EDI(int16_t{0}, int16_t{0}); });
                break;
            case kItemMarkType: as_dialog([] { VART_EDIT(int16_t{0}, int16_t{1}); }); break;
            case kItemDraw: drawing_menu(); break;
            case kItemRedraw: CAD_ALL(); break;
            case kItemSection: CADAUS(); break;
            default: break;
        }
    }
    close_menu(window, helped);
}

int16_t PKT_DLY_MSK(const int16_t& mode) {
    if (mode != 0) return -99;
    DLY_GRUMSK("PUNKTE", 6);
    return 0;
}
