// The site-plan redraw. ZEI_ALL draws raster images, background drawings,
// the plot overlay, the site plan, alignments and turnouts in this order;
// LAGALL draws areas, points and sheets and then, data type by data type,
// every visible layer of the drawing list, the active layer last. A drawer
// that sets its layer negative, or the data store's -226, ends the site
// plan at once; the stop key ends the layer loops. Either way the active
// layer switched off for the redraw is switched on again and the polyline
// buffering closed.
#include "sitelib/dispatch.h"
#include "sitelib/redraw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "alndraw/alndraw.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "drwdata/draw.h"
#include "flaeche/areas.h"
#include "imgsite/imgsite.h"
#include "mesh/draw.h"
#include "mesh/triangles.h"
#include "present_internal.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "sitelib/drawlayer.h"
#include "sitelib/drawsettings.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/linedraw.h"
#include "sitelib/pointdraw.h"
#include "sitelib/session.h"
#include "sitelib/settings.h"
#include "sitelib/sheets.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "vecdraw/overlay.h"
#include "velk/ptv.h"
#include "weiche/drawing.h"

namespace sitelib::present {
namespace {

constexpr std::array<int16_t, 8> kTypeOrder{1, 109, 9, 111, 13, 6, 4, 2};
constexpr int16_t kTriangles = 9, kContours = 109;
constexpr int16_t kShownBit = 16, kSheetsBit = 14, kTriangleProjectBit = 7;
constexpr int16_t kNoMessage = 256, kEndOfRedraw = -226;
constexpr int16_t kTxtStatus = 20002, kTxtNoLayer = 20003;
constexpr int32_t kStatusText = 50, kAtStatusForm = 108, kLayerName = 14, kShortStatus = 36;
constexpr int16_t kTxtDrawingMenu = 2080, kTxtChooseType = 2082;
constexpr int16_t kMsgFill = sitelib::menu_extension::kDrawFill, kMsgCode = sitelib::menu_extension::kDrawCode,
                  kMsgEnd = sitelib::menu_extension::kDrawEnd;
constexpr int16_t kCodeBack = 9999;

using LineHook = void (*)(const int16_t&, const int16_t&, int16_t&);
using TypeHook = void (*)(const int16_t&, int16_t&);

struct RedrawState {
    uint32_t line_hook = 0, text_hook = 0, group_hook = 0;
    std::array<uint8_t, kStatusBlockSize> status{};
    std::map<std::string, RedrawStep> steps;
    LayerDrawer drawer = nullptr;
    PlanStep plan = nullptr;
};
RedrawState& rs() {
    static RedrawState s;
    return s;
}

template <typename T>
T routine(uint32_t address) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(address));
}

void step(const char* name, int16_t argument) {
    const auto it = rs().steps.find(name);
    if (it != rs().steps.end()) {
        it->second(argument);
        return;
    }
    const std::string n(name);
    if (n == "CAT_INI") {
        CAT_INI(argument);
    } else if (n == "RASTALL") {
        RASTALL(argument);
    } else if (n == "GRF_LALL") {
        GRF_LALL();
    } else if (n == "LPL_ALL") {
        LPL_ALL(argument);
    } else if (n == "LAGALL") {
        LAGALL(argument);
    } else if (n == "AXALL") {
        AXALL();
    } else if (n == "EW_ZALL") {
        EW_ZALL(argument);
    }
}

// The contributors of the drawing menu, each with its hundred of menu
// codes: raster images, alignments, turnouts, the plot overlay, graphic
// data files and the site plan itself. Called, never taken by address: some
// live in libraries loaded after this one, bound at their first call.
constexpr int16_t kContributorHundreds[] = {6, 3, 7, 4, 8, 1};

void contribute(int16_t hundreds, int16_t code) {
    switch (hundreds) {
        case 6: RZEICH(code); break;
        case 3: AZEICH(code); break;
        case 7: WZEICH(code); break;
        case 4: LPL_ZEICH(code); break;
        case 8: GRF_ZEICH(code); break;
        case 1: LZEICH(code); break;
        default: break;
    }
}

// The general site-plan functions: 1 when the next input may be read
// without redrawing the menu.
int16_t general_function(int16_t code) {
    int16_t c = code;
    return static_cast<int16_t>(ALLGPRO(c));
}

// Areas, points and sheets.
void plan(const char* name, int16_t argument) {
    if (rs().plan != nullptr) {
        rs().plan(name, argument);
        return;
    }
    const std::string n(name);
    if (n == "FLB")
        FLB_ZEI_ALL(argument);
    else if (n == "PKT")
        PKTALL(argument);
    else if (n == "BL")
        BLALL(argument);
}

// All data of one type of a layer with the built-in drawers; the store
// draws through this too.
void draw_all(int16_t type, int16_t state, int16_t& layer) {
    switch (type) {
        case 1: POLALL(state, int16_t{1}, layer); break;
        case kContours: LDR_HOEALL(state, layer); break;
        case kTriangles: {
            int16_t s = state;
            LDR_DREIALL(s, layer);
            break;
        }
        case kDataEmbankment: BOEALL(state, layer); break;
        case 13: TXTALL(state, layer); break;
        case 6: SYMALL(state, layer); break;
        case 4: BAMALL(state, layer); break;
        case 2: OBJALL(state, layer); break;
        default: break;
    }
}

void draw_type(int16_t type, int16_t state, int16_t& layer) {
    if (rs().drawer != nullptr) {
        rs().drawer(type, state, layer);
        return;
    }
    draw_all(type, state, layer);
}

[[gnu::constructor]] void offer_drawer() { set_data_drawer(draw_all); }

int16_t display_bit(int16_t type) {
    if (type == kContours) return 10;
    if (type == 111) return 11;
    return type;
}

bool shown(int16_t mask, int16_t type) { return (mask & (1 << display_bit(type))) != 0; }

int16_t setting(void (*accessor)(const int16_t&, int16_t&)) {
    int16_t v = 0;
    accessor(int16_t{1}, v);
    return v;
}

// Makes the layer's record file of the type available: above 0 its handle,
// kEndOfRedraw, or 0 and less to skip.
int16_t available(int16_t type, int16_t layer) {
    const int16_t mode = type == kTriangles || type == kContours ? int16_t{2 | kNoMessage} : int16_t{2};
    int16_t l = layer;
    const uint8_t any = 0;
    return MDVERW(mode, type, l, any);
}

enum class Outcome { kDone, kStopped, kEnded };

// One layer of one data type; kEnded for -226 or a layer set negative.
Outcome draw_layer(int16_t type, int16_t state, int16_t layer) {
    const int16_t file = available(type, layer);
    if (file == kEndOfRedraw) return Outcome::kEnded;
    if (file <= 0) return Outcome::kDone;
    int16_t l = layer;
    draw_type(type, state, l);
    return l < 0 ? Outcome::kEnded : Outcome::kDone;
}

// Every visible layer of the drawing list but the active one.
Outcome draw_list(int16_t mode, int16_t mask, int16_t active, int16_t saved, bool meshes) {
    const int16_t list = drawing_order_table();
    const int16_t count = list > 0 ? STB_INFO(list, int16_t{7}) : int16_t{0};
    const int16_t active_type = setting(LAG_IDART);
    for (const int16_t type : kTypeOrder) {
        if (!shown(mask, type)) continue;
        if ((type == kTriangles || type == kContours) && !meshes) continue;
        for (int32_t n = 1; n <= count; ++n) {
            uint8_t entry[6] = {};
            if (STB_LES(list, n, velk::to_addr(entry)) < 0) continue;
            const int16_t layer = velk::get_i16(entry);
            if (layer <= 0 || layer == active) continue;
            int16_t visible = 0;
            LAG_KLS(int16_t{1}, layer, visible);
            if ((visible & 1) == 0) continue;
            if (mode == 2 && type == active_type && layer == saved) continue;
            if (draw_layer(type, 1, layer) == Outcome::kEnded) return Outcome::kEnded;
            if (CAT_STOP(int16_t{0}) != 0) return Outcome::kStopped;
        }
    }
    return Outcome::kDone;
}

// The active layer after all others: state 2 in mode 1, its active data
// type even when not shown, its triangles only when shown (state 1).
void draw_active(int16_t mode, int16_t mask, int16_t active, bool meshes) {
    CAT_INI(int16_t{1});
    const int16_t active_type = setting(LAG_IDART);
    for (const int16_t type : kTypeOrder) {
        const bool bit = shown(mask, type);
        if (!bit && type != active_type) continue;
        if ((type == kTriangles || type == kContours) && !meshes) continue;
        if (type == kTriangles && !bit) continue;
        const int16_t state = mode == 1 && type != kTriangles ? int16_t{2} : int16_t{1};
        if (draw_layer(type, state, active) == Outcome::kEnded) return;
        if (CAT_STOP(int16_t{0}) != 0) return;
    }
}

}  // namespace
}  // namespace sitelib::present

namespace sitelib {
void set_redraw_step(const char* name, RedrawStep s) {
    if (s == nullptr)
        present::rs().steps.erase(name);
    else
        present::rs().steps[name] = s;
}
void set_layer_drawer(LayerDrawer drawer) { present::rs().drawer = drawer; }
void set_plan_step(PlanStep s) { present::rs().plan = s; }
void redraw_reset() { present::rs() = present::RedrawState{}; }
}  // namespace sitelib

using namespace sitelib::present;

void ZEI_ALL(const int16_t& mode) {
    step("CAT_INI", 1);
    step("RASTALL", 0);
    step("GRF_LALL", 0);
    step("LPL_ALL", 0);
    step("CAT_INI", 1);
    step("LAGALL", mode);
    step("AXALL", 0);
    step("EW_ZALL", 1);
}

void LAGALL(const int16_t& mode) {
    plan("FLB", 0);
    GR_POLMOD(int16_t{1});
    const bool meshes = PRFLAG(kTriangleProjectBit) != 0;
    plan("PKT", 2);
    int16_t saved = 0;
    if (mode == 0 || mode == 2) {
        const int16_t active = setting(LAG_ISCHI);
        sitelib::note_start_layer(active);
        if (active > 0) {
            int16_t status = 0;
            SICASH(int16_t{0}, status);
            saved = active;
        }
    }
    const int16_t mask = setting(LAG_DFLAG);
    if ((mask & (1 << kSheetsBit)) != 0) plan("BL", 1);
    const int16_t active = setting(LAG_ISCHI);
    Outcome outcome = Outcome::kDone;
    if ((setting(LAG_GFLAG) & kShownBit) != 0) outcome = draw_list(mode, mask, active, saved, meshes);
    if (outcome != Outcome::kEnded && active > 0) draw_active(mode, mask, active, meshes);
    if (saved > 0) {
        int16_t status = 0;
        SICASH(int16_t{1}, status);
    }
    GR_POLMOD(int16_t{-1});
}

void POLALL(const int16_t& state, const int16_t& flag, int16_t& layer) {
    if (rs().line_hook != 0) {
        routine<LineHook>(rs().line_hook)(state, flag, layer);
        return;
    }
    int16_t drawn = flag;
    LIN_ZEI_SCH(state, drawn, layer);
}

void TXTALL(const int16_t& state, int16_t& layer) {
    if (rs().text_hook != 0) {
        routine<TypeHook>(rs().text_hook)(state, layer);
        return;
    }
    TXT_ZEI_SCH(state, layer);
}

void OBJALL(const int16_t& state, int16_t& layer) {
    if (rs().group_hook != 0) {
        routine<TypeHook>(rs().group_hook)(state, layer);
        return;
    }
    OBJ_ZEI_SCH(state, layer);
}

void SET_POLALL(const uint32_t& r) { rs().line_hook = r; }
void SET_TXTALL(const uint32_t& r) { rs().text_hook = r; }
void SET_OBJALL(const uint32_t& r) { rs().group_hook = r; }

void LPD_STA(const int16_t& mode, const int16_t& data_type, int16_t& state, uint8_t* flags, int16_t& status) {
    status = 0;
    if (mode != 0) return;
    const int16_t general = setting(LAG_GFLAG);
    if (data_type == 0) {
        state = static_cast<int16_t>(general & 7);
    } else {
        const int bit = ((data_type % 32) + 32) % 32;
        const auto mask = static_cast<uint16_t>(setting(LAG_DFLAG));
        state = bit < 16 && ((mask >> bit) & 1) != 0 ? int16_t{3} : int16_t{0};
    }
    uint8_t f = 0;
    if ((general & kShownBit) != 0) f |= 1;
    if (setting(LAG_ISCHI) > 0) f |= 2;
    if (data_type > 0 && data_type == setting(LAG_IDART)) f |= 4;
    flags[0] = f;
    flags[1] = 0;
}

void ZEI_MEN(const int16_t&, int16_t& status) {
    const int16_t window = CEDFEN(int16_t{0});
    const char name[] = "MEN_ERW";
    const auto extension = [&] { return POZ_HAND(int16_t{0}, name, static_cast<int32_t>(sizeof name), int16_t{0}); };
    // A level that cannot be made (short memory) leaves the caller's menu as
    // it was: its items are not overwritten and it is not left.
    if (const int16_t level = CAM_EBENE(); level <= 0) {
        status = level < 0 ? level : int16_t{-1};
        if (window > 0) RWIND();
        return;
    }
    // A missing text was told by its box and leaves the level empty.
    (void)CAM_EINLES(kTxtDrawingMenu);
    for (const int16_t hundreds : kContributorHundreds) contribute(hundreds, int16_t{0});
    if (const int16_t h = extension(); h > 0) POZ_CALL(kMsgFill, h, nullptr, nullptr);
    CMENUF();
    int16_t request[12];
    CAE_INIS(kTxtChooseType, request);
    request[4] = kTxtChooseType;  // the prompt line while the menu waits
    for (;;) {
        int16_t code = CAE_EING(int16_t{0}, request);
        if (code == kCodeBack) break;
        int16_t answer = 0;
        for (int16_t h = extension(); h > 0; h = extension()) {
            answer = static_cast<int16_t>(POZ_CALL(kMsgCode, h, nullptr, &code));
            if (answer != 1) break;
        }
        if (answer != 0 && answer != 1) continue;
        bool found = false;
        for (const int16_t hundreds : kContributorHundreds)
            if (code / 100 == hundreds) {
                contribute(hundreds, code);
                found = true;
            }
        if (!found && general_function(code) == 1) continue;
        CMENUF();
    }
    if (const int16_t h = extension(); h > 0) POZ_CALL(kMsgEnd, h, nullptr, nullptr);
    CMENUR();
    status = 0;
    if (window > 0) RWIND();
}

void GSTAT_ACT(const int16_t& mode, uint8_t* block) {
    if (mode == 0)
        std::memcpy(block, rs().status.data(), sitelib::kStatusBlockSize);
    else
        std::memcpy(rs().status.data(), block, sitelib::kStatusBlockSize);
}

void GSTATZ() {
    RedrawState& s = rs();
    char layer[kLayerName];
    std::memset(layer, ' ', sizeof layer);
    LAG_SCHITX(int16_t{1}, layer, kLayerName);
    char* text = reinterpret_cast<char*>(s.status.data());
    if (velk::get_i16(s.status.data() + kAtStatusForm) == 0) {
        std::memset(text, ' ', kStatusText);
        PTVEIN(kTxtNoLayer);
        // The copy ends its text with a NUL, which would end the status
        // line there: the rest of the field stays blank.
        const int16_t copied = PTVKOP(int16_t{1}, text, kStatusText, int16_t{kStatusText});
        const int32_t kept = std::clamp<int32_t>(copied, 0, kStatusText);
        std::memset(text + kept, ' ', static_cast<size_t>(kStatusText - kept));
        PTVEIN(kTxtStatus);
        PTVTXT(text, kStatusText, int16_t{kStatusText});
        PTVTXT(layer, kLayerName, int16_t{kLayerName});
    } else {
        PTVEIN(kTxtStatus);
        PTVTXT(layer, kLayerName, int16_t{kLayerName});
        PTVTXT(text, kShortStatus, int16_t{kShortStatus});
    }
    CAM_STATUS(int16_t{0}, int16_t{-1});
}
