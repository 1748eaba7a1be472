// The show menu of the site plan and the show loop of one data type.
#include "sitelib/showmenu.h"

#include <cstring>
#include <string>
#include <vector>

#include "alndraw/alndraw.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptmgr/checks.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/datamasks.h"
#include "sitelib/dispatch.h"
#include "sitelib/files.h"
#include "sitelib/layerdialogs.h"
#include "sitelib/layers.h"
#include "sitelib/linetable.h"
#include "sitelib/measure.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/pktachs.h"
#include "sitelib/pointshow.h"
#include "sitelib/redraw.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "velk/ptext_screen.h"
#include "velk/texts.h"
#include "weiche/selection.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// Drives the show menu and the picking of single site-plan objects. In ZEIGEN_MEN one variable,
// code, is both the last choice and the next step: a branch sets it to 0 to ask the menu, keeps it
// to run the same item again, or takes over the code with which a show ended. LP_DPRF is asked
// before a show whether there is anything of that type to pick. Codes 100 to 120 go to LP_DZEI,
// which picks through LP_DATSU, highlights through LP_DATZEI and hands the picked object to its
// next call in g_last.
constexpr int16_t kMenuText = 2781, kPromptMenu = 2004, kLayerLines = 2783, kPickPrompt = 2797, kInfoButton = 4033,
                  kNoPoints = 2789;
constexpr int16_t kBack = 9999, kInfoKey = 10300;
constexpr int16_t kNormal = 1, kHighlight = 10;
constexpr char kExtension[] = "MEN_ERW";

struct Last {
    int16_t layer = 0;
    int32_t record = 0;
};
// The object highlighted by the latest pick; record 0 means none. No type is kept: a record stays
// here only when LP_DZEI ended with a pick, and then the code is unchanged and the next round runs
// the same type.
Last g_last;

// Lines are looked up under file type 101; every other type is its own file type.
int16_t file_type(int16_t type) { return type == 1 ? int16_t{101} : type; }

using Drawer = int16_t (*)(const int16_t&, const sitelib::ObjectRef*, const int16_t&);
// The types listed here are the same six as in missing_text, info_of, LP_DATKOD and LP_DATSU; a
// new type has to be added to all of them. A null result means that the type cannot be drawn.
Drawer drawer(int16_t type) {
    switch (type) {
        case 1: return POLSDI;
        case 2: return OBJSDI;
        case 4: return BAMSDI;
        case 6: return SYMSDI;
        case 11: return BOESDI;
        case 13: return TXTSDI;
        default: return nullptr;
    }
}

// With 0 there is no message to show, but LP_DPRF still refuses the type.
int16_t missing_text(int16_t type) {
    switch (type) {
        case 1: return 2790;
        case 2: return 2791;
        case 4: return 2792;
        case 6: return 2793;
        case 11: return 2794;
        case 13: return 2795;
        default: return 0;
    }
}

// The layer and code of the object in the two message lines.
void show_layer_and_code(int16_t type, int16_t layer, int32_t record) {
    int16_t code = 0, status = 0;
    char designation[40];
    LP_DATKOD(int16_t{0}, type, layer, record, code, designation, 40, status);
    // LP_DATKOD leaves the buffer untouched when the code cannot be read, so it must be blanked
    // here before 40 characters of it are printed.
    if (status != 0) std::memset(designation, ' ', sizeof designation);
    sitelib::LayerRecord r{};
    // The names are printed with fixed lengths, so an unread record is filled with blanks instead
    // of the zero bytes it was initialized with.
    if (SCH_SATZ(layer, r) <= 0) {
        std::memset(r.name, ' ', sizeof r.name);
        std::memset(r.long_name, ' ', sizeof r.long_name);
    }
    // Each line is loaded on its own and takes its own values; the places
    // are put into the attribute before they are filled.
    if (PTVEIN(kLayerLines) != 0) return;
    PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
    PTVTXT(r.name, 14, int16_t{14});
    PTVTXT(r.long_name, 40, int16_t{40});
    PTV_TEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    if (PTVEIN(int16_t{0}) == 0) {
        PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
        PTVI2(code);
        PTVTXT(designation, 40, int16_t{40});
        PTV_TEXT(int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    }
    PTV_ATTR(int16_t{1}, int16_t{0}, int16_t{0});
}

void info_of(int16_t type, int16_t layer, int32_t record) {
    // Every branch runs on to the closing CAM_ANZEIG call; a return inside the switch would leave
    // the display in mode 10.
    CAM_ANZEIG(int16_t{10});
    switch (type) {
        case 1: LP_ZGPOL(int16_t{0}, layer, record); break;
        case 2: ZEIG_OBJ(int16_t{0}, layer, record); break;
        case 4: ZEIG_BAM(int16_t{0}, layer, record); break;
        case 6: ZEIG_SYM(int16_t{0}, layer, record); break;
        case 11: ZEIG_BOE(int16_t{0}, layer, record); break;
        case 13: ZEIG_TXT(int16_t{0}, layer, record); break;
        default: break;
    }
    CAM_ANZEIG(int16_t{0});
}

// The same test as LP_DPRF makes for type 0, but without a message, so ZEIGEN_MEN can fall back to
// the menu silently.
bool points_drawn() {
    int16_t flags = 0;
    LAG_GFLAG(int16_t{1}, flags);
    return (flags & 3) != 0;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

// Returns 0 when objects of the type can be shown and -1 when not; mode 1 also gives the message.
// Type 0 stands for the points, and types outside 0 to 13 pass unchecked.
int16_t LP_DPRF(const int16_t& mode, const int16_t& type) {
    int16_t flags = 0, active_type = 0, active_layer = 0, shown = 0;
    LAG_GFLAG(int16_t{1}, flags);
    LAG_IDART(int16_t{1}, active_type);
    LAG_ISCHI(int16_t{1}, active_layer);
    LAG_DFLAG(int16_t{1}, shown);
    if (type == 0) {
        if ((flags & 3) != 0) return 0;
        if (mode == 1) FEHLANZ(int16_t{0}, kNoPoints, int16_t{1});
        return -1;
    }
    if (type < 1 || type > 13) return 0;
    // Each type has its own bit: type 6 is tested with 1 << 6, that is 64.
    if ((shown & (1 << type)) != 0) return 0;
    // The active type still passes with its bit off, provided that the file of its active layer is
    // open and holds at least one record.
    if (type == active_type && active_layer > 0) {
        int16_t layer = active_layer;
        // A file not open counts as nothing drawn; the test opens none.
        const int16_t file = MDVERW(int16_t{10}, file_type(type), layer, uint8_t{0});
        if (file > 0 && MDB_INFO(int16_t{1}, file) > 0) return 0;
    }
    if (mode == 1 && missing_text(type) > 0) FEHLANZ(int16_t{0}, missing_text(type), int16_t{1});
    return -1;
}

// Draws one object in the given state. Layer 0 or record 0 gives status -1, so callers may pass an
// empty reference; a type without a drawer gives status 0 although nothing is drawn.
void LP_DATZEI(const int16_t& state, const int16_t& type, const int16_t& layer, const int32_t& record,
               int16_t& status) {
    status = -1;
    if (layer == 0 || record == 0) return;
    status = 0;
    const Drawer d = drawer(type);
    if (d == nullptr) return;
    sitelib::ObjectRef ref{};
    int16_t t = type, l = layer;
    int32_t r = record;
    // Mode 0 packs type, layer and record into the reference, mode 1 takes them apart again. The
    // copies are there because the parameters are const.
    LP_STZG(int16_t{0}, ref, t, l, r);
    d(state, &ref, int16_t{1});
}

void LP_DATKOD(const int16_t&, const int16_t& type, const int16_t& layer, const int32_t& record, int16_t& code,
               char* designation, int32_t designation_len, int16_t& status) {
    const int16_t r = static_cast<int16_t>(record);
    static sitelib::LineWork work;
    switch (type) {
        case 1: code = POL_KOD32(int16_t{0}, layer, r, work); break;
        case 2: code = OBJ_KOD(int16_t{0}, layer, r); break;
        case 4: code = BAUM_KOD(int16_t{0}, layer, r); break;
        case 6: code = SYMB_KOD(int16_t{0}, layer, r); break;
        case 11: code = BOE_KOD(int16_t{0}, layer, r); break;
        case 13: code = TXT_KODE(int16_t{0}, layer, r); break;
        default: code = -1; break;
    }
    // A negative code means that the record could not be read; the designation is then left as the
    // caller passed it.
    if (code < 0) {
        status = -1;
        return;
    }
    int16_t c = code, s = 0;
    // The read is given a fixed length of 40, so a shorter buffer gets no designation, while the
    // code and status 0 are still returned.
    if (designation != nullptr && designation_len >= 40) DK_LES(int16_t{0}, type, c, designation, 40, s);
    status = 0;
}

// On entry code holds the menu item. Status 0 reports a pick, with type, layer and record set and
// code unchanged; status 1 means that the search ended with the choice now in code; -2 means that
// there was no memory for the work areas.
void LP_DATSU(const int16_t&, int16_t& type, int16_t& layer, int32_t& record, int16_t& code, int16_t& status) {
    const int16_t incoming = code;
    // A search that ends without a pick leaves the reference as it is, so
    // the incoming object comes back when its item is chosen again.
    sitelib::ObjectRef found{};
    LP_STZG(int16_t{0}, found, type, layer, record);
    status = 1;
    switch (type) {
        case 1: {
            // The work areas come from the heap.
            const block::HeapBlock coordinates(2 * 4093 * static_cast<int64_t>(sizeof(double)));
            const block::HeapBlock definition(sizeof(sitelib::LineSearchWork));
            if (!coordinates || !definition) {
                status = -2;
                return;
            }
            auto* const work = definition.get<sitelib::LineSearchWork>();
            std::memset(work, 0, sizeof *work);
            int16_t header[5] = {};
            POLSU_WC(int16_t{2}, int16_t{-1}, found, *work, header, coordinates.get<double>(), code, status);
            // The line search reports a pick in status, the others by leaving code alone. Putting
            // the incoming code back gives the caller the same answer for both.
            if (status == 0) {
                code = incoming;
                type = 1;
                layer = static_cast<uint8_t>(found.layer);
                record = found.record;
            }
            return;
        }
        case 11: {
            const block::HeapBlock strokes(sitelib::kHatchingStrokes * static_cast<int64_t>(sizeof(sitelib::Stroke)));
            if (!strokes) {
                status = -2;
                return;
            }
            sitelib::HatchingHeader header{};
            BOESUS_WC(int16_t{100}, int16_t{2784}, found, header, strokes.get<sitelib::Stroke>(), code);
            break;
        }
        case 6: SYMSU(int16_t{100}, int16_t{2785}, found, code); break;
        case 4: BAMSU(int16_t{100}, int16_t{2786}, found, code); break;
        case 13: TXTSU(int16_t{100}, int16_t{2787}, found, code); break;
        case 2:
            OBJSU(int16_t{100}, int16_t{2788}, found, code);
            // For this search a code of 0 also counts as a pick, so it is turned into the
            // unchanged code tested below.
            if (code == 0) code = incoming;
            break;
        default: code = 0; return;
    }
    if (code == incoming) {
        status = 0;
        LP_STZG(int16_t{1}, found, type, layer, record);
        return;
    }
    // Without a pick or a usable menu code the item itself is returned; status stays 1, and the
    // menu loop runs the same item again.
    if (code < 1) code = incoming;
}

// Handles one pick and returns; the menu loop calls it again while the code stays the same. With
// code 106, a pick of record 12 on layer 3 stores {3, 12} in g_last and returns 106; the next call
// starts with that object highlighted and sets it back to normal once something else is picked.
void LP_DZEI(const int16_t&, const int16_t& type, int16_t& code) {
    const int16_t initial = code;
    const Last previous = g_last;
    // Only a pick in this call may fill the record again. Any other way out leaves it 0, which
    // clears the message lines at the end.
    g_last.record = 0;
    int16_t shown_layer = previous.layer;
    int32_t shown_record = previous.record;
    for (;;) {
        // Codes handled inside the loop have overwritten code, and LP_DATSU needs the item's own
        // code to recognize a pick.
        code = initial;
        char name[40];
        int16_t length = 0;
        if (KOD_DTXT(int16_t{2}, type, name, 40, length) < 0 || length <= 0) {
            // A type without a designation (a code an extension put in the
            // menu) has nothing to pick: wait for the next choice instead
            // of running the same show again and again.
            code = 0;
            break;
        }
        if (PTVEIN(kPickPrompt) == 0) PTVTXT(name, length, length);
        int16_t t = type, layer = previous.layer, status = 0;
        int32_t record = previous.record;
        LP_DATSU(int16_t{0}, t, layer, record, code, status);
        if (status == 1 && code >= 10000 && code <= 10299) {
            ALLGPRO32(code);
            int16_t s = 0;
            // The view may have been drawn anew, so the highlight is set again. With no object
            // shown yet, LP_DATZEI returns without drawing.
            LP_DATZEI(kHighlight, type, shown_layer, shown_record, s);
            continue;
        }
        if (status == 1 && code == kInfoKey) {
            info_of(type, shown_layer, shown_record);
            continue;
        }
        // The old object goes back to normal before the new one is highlighted. In the reverse
        // order, picking the same object twice would leave it without its highlight.
        if (shown_record > 0) {
            TASTER();
            int16_t s = 0;
            LP_DATZEI(kNormal, type, shown_layer, shown_record, s);
        }
        if (status == 0) {
            g_last.layer = layer;
            g_last.record = record;
            if (record > 0) {
                uint8_t entry[screen::kButtonEntrySize] = {};
                TASTEB(int16_t{0}, int16_t{1}, int16_t{1});
                // The info button is set only when its whole entry could be read; its key then
                // brings up the data of the highlighted object.
                if (PTX_LESB(kInfoButton, int16_t{0}, entry, static_cast<int16_t>(sizeof entry)) ==
                    screen::kButtonEntrySize)
                    TASTDES(int16_t{0}, entry, int16_t{1});
            }
            int16_t s = 0;
            LP_DATZEI(kHighlight, t, layer, record, s);
            if (layer > 0) show_layer_and_code(t, layer, record);
        }
        break;
    }
    if (g_last.record == 0) {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
}

void ZEIGEN_MEN(const int16_t&, int16_t& status) {
    status = 0;
    if (CADINFO(int16_t{0}) == 0) return;  // no CAD screen to choose on
    // Only the input window opened here is closed at the end.
    const bool window = CEDFEN(int16_t{0}) > 0;
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    const int16_t extension = POZ_HAND(int16_t{0}, kExtension, sizeof kExtension - 1, int16_t{0});
    if (CMENU(kMenuText, int16_t{0}, int16_t{0}) <= 0) {
        if (window) RWIND();
        return;
    }
    // The extension adds its items after the menu is created and before CMENUF is called.
    if (extension > 0) {
        int16_t a = 0, b = 0;
        POZ_CALL(sitelib::menu_extension::kShowFill, extension, &a, &b);
    }
    CMENUF();
    // The menu starts in the show of marked points; the first round changes this to 0, the menu
    // itself, when no points are drawn.
    int16_t code = 1;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (code == kBack) break;
        if (code == 1 && !points_drawn()) code = 0;
        // Taken before the menu is asked, so it is 0 when the choice came from the menu, and a
        // view or redraw command then leads back there.
        const int16_t previous = code;
        if (code == 0) {
            request[4] = kPromptMenu;
            code = CAE_EING(int16_t{0}, request);
        }
        if (extension > 0) {
            int32_t answer = 1;
            // The extension sees each code first and may change it. Answer 1 asks it again, 0
            // leaves the code to the switch below, and any other answer starts a new round with
            // the code it left.
            while (answer == 1) {
                int16_t a = 0;
                answer = POZ_CALL(sitelib::menu_extension::kShowCode, extension, &a, &code);
            }
            if (answer != 0) continue;
        }
        switch (code) {
            // Listed so that it does not reach the default branch and beep; the next round ends
            // the loop.
            case kBack: break;
            case 1:
            case 2: {
                if (LP_DPRF(int16_t{1}, int16_t{0}) != 0) {
                    code = 0;
                    break;
                }
                const int16_t again = code;
                int16_t menu = 0;
                PUNKTZL(code == 1 ? int16_t{1} : int16_t{0}, menu);
                // Menu 0 means that the show ended without a choice and runs again; any other
                // value becomes the next item.
                code = menu == 0 ? again : menu;
                break;
            }
            case 3:
                if (LP_DPRF(int16_t{1}, int16_t{0}) != 0) {
                    code = 0;
                    break;
                }
                {
                    int16_t menu = 0, s = 0;
                    PKT_NRANZ(int16_t{0}, menu, s);
                    // Here the code is taken as it is, so 0 leads back to the menu instead of
                    // repeating the item.
                    code = menu;
                }
                break;
            case 4:
            case 90:
                CAM_ANZEIG(int16_t{10});
                if (code == 4) {
                    MSK_PINFO(int16_t{0}, int16_t{0});
                } else {
                    SCH_UEBER(int16_t{0});
                }
                CAM_ANZEIG(int16_t{0});
                code = 0;
                break;
            case 10:
            case 11:
                if (LP_DPRF(int16_t{1}, int16_t{0}) != 0) {
                    code = 0;
                    break;
                }
                {
                    const int16_t again = code;
                    int16_t menu = 0, s = 0;
                    PKT_MESS(code == 10 ? int16_t{1} : int16_t{2}, menu, s);
                    code = menu == 0 ? again : menu;
                }
                break;
            case 12: {
                if (LP_DPRF(int16_t{1}, int16_t{0}) != 0) {
                    code = 0;
                    break;
                }
                int16_t menu = 0, s = 0;
                PKT_ACHS(int16_t{0}, menu, s);
                // Status 99 moves on to the show of marked points, menu 0 repeats this item, and
                // any other menu code is carried out next.
                code = s == 99 ? int16_t{1} : menu == 0 ? int16_t{12} : menu;
                break;
            }
            case 60: {
                int16_t number = 0, s = 0;
                float offset = 0;
                AWAHL(int16_t{9}, int16_t{0}, number, offset, s);
                code = 0;
                break;
            }
            case 70:
                ZEI_STAT();
                code = 0;
                break;
            case 80:
                EW_ZEIG(int16_t{0});
                code = 0;
                break;
            case sitelib::general::kView:
            case sitelib::general::kRedraw:
            case sitelib::general::kDrawingMenu:
                ALLGPRO32(code);
                code = previous;
                break;
            default:
                if (code >= 100 && code <= 120) {
                    // Code 113, for example, shows type 13. Types 14 to 20 pass the check but end
                    // in LP_DZEI with code 0 if they have no designation.
                    const int16_t type = static_cast<int16_t>(code - 100);
                    if (LP_DPRF(int16_t{1}, type) != 0) {
                        code = 0;
                        break;
                    }
                    const int16_t asked = code;
                    LP_DZEI(int16_t{0}, type, code);
                    if (code != asked) {
                        CLRZEI(int16_t{0});
                        CLRZEI(int16_t{1});
                    }
                    break;
                }
                BEEP();
                code = 0;
                break;
        }
    }
    status = 0;
    // The extension is told of the end while the menu still exists; the input window is closed
    // last.
    if (extension > 0) {
        int16_t a = 0, b = 0;
        POZ_CALL(sitelib::menu_extension::kShowEnd, extension, &a, &b);
    }
    CMENUR();
    int16_t checked = 0;
    AKT_PRF(int16_t{0}, checked);
    if (window) RWIND();
}
