// What the site plan draws, switched from the drawing menu: marked or all
// points, point labels (with their own menu), the layer choice, the data
// types, the plot and the code representation (with its menu), the sheets
// and the areas.
#include "sitelib/drawsettings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cad/attributes.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "mesh/tables.h"
#include "present_internal.h"
#include "screen/textwin.h"
#include "sitelib/drawlayer.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/plotrep.h"
#include "sitelib/repdialogs.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/stbedit.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::present;

constexpr int16_t kTxtPrompt = 2004, kTxtLabelMenu = 2083, kTxtTriangles = 2090, kTxtContours = 2091,
                  kTxtPlotColumn = 2835, kTxtLayersWithContours = 2818, kTxtLayers = 2838, kTxtCodeMenu = 3512,
                  kTxtElementsPrompt = 3510;
// Answers shared by the label menu and the code menu; kCodeBack is the one that ends their loops.
constexpr int16_t kCodeInfo = 20, kCodeBack = 9999, kCodeSection = 10000, kCodeRedraw = 10001;
constexpr int16_t kGroupsItem = 112, kTrianglesItem = 119, kContoursItem = 120, kPlotItem = 107, kCodeItem = 108,
                  kAreasItem = 125;
// General flag bits follow the menu codes as 1 << (code - 101): item 103 gives 4, item 105 gives
// 16.
constexpr int16_t kLabelsBit = 4, kChosenLayersBit = 16;
constexpr int16_t kFlagCode = 1, kFlagPlot = 256;
constexpr int32_t kLabel = 14;

int16_t general_flags() {
    int16_t v = 0;
    LAG_GFLAG(int16_t{1}, v);
    return v;
}
void set_general_flags(int16_t v) { LAG_GFLAG(int16_t{2}, v); }
int16_t display_mask() {
    int16_t v = 0;
    LAG_DFLAG(int16_t{1}, v);
    return v;
}
void set_display_mask(int16_t v) { LAG_DFLAG(int16_t{2}, v); }

void mark(int16_t code, bool on) {
    const uint8_t flag = on ? 1 : 0;
    CAM_MARK(int16_t{1}, code, flag);
}

// The result is kLabel characters long whatever the text's length, because the field is blanked
// first and not trimmed. The menu and title calls are given that full length.
std::string label_of(int16_t given) {
    char field[kLabel];
    int16_t length = 0;
    std::memset(field, ' ', sizeof field);
    PTZEIL(given, field, kLabel, int16_t{kLabel}, length);
    return std::string(field, kLabel);
}

// Does nothing when the item to follow is not in the menu. The code and the label are copied
// because CAM_ZEILE takes them as changeable arguments.
void insert_after(int16_t after, int16_t code, int16_t text) {
    const int16_t slot = KENNSU(after);
    if (slot <= 0) return;
    std::string label = label_of(text);
    int16_t c = code;
    CAM_ZEILE(int16_t{1}, static_cast<int16_t>(slot + 1), c, label.data(), kLabel);
}

// Sets every mark anew from the stored state. Codes 101 to 109 stand for general flag bits 0 to 8,
// and 110 to 124 for display mask bits 0 to 14, so 119 tests 1 << 9 = 512. Plot, code and areas
// have sources of their own.
void mark_drawing_menu() {
    const int16_t general = general_flags(), mask = display_mask();
    const int16_t source = active_source();
    int16_t areas = 0;
    FLB_ZEICH(int16_t{0}, areas);
    for (int16_t code = 101; code <= 125; ++code) {
        bool on = false;
        // Plot (107) and code (108) must be tested before the range up to 109, or they would be
        // marked from general flag bits 6 and 7. Both compare the same source value, so at most
        // one of them is marked.
        if (code == kPlotItem)
            on = source == kSourcePlot;
        else if (code == kCodeItem)
            on = source == kSourceCode;
        else if (code == kAreasItem)
            on = areas != 0;
        else if (code <= 109)
            on = (general & (1 << (code - 101))) != 0;
        else
            on = (mask & (1 << (code - 110))) != 0;
        // Items not in the menu at the moment are passed over; triangles and contours, for
        // example, are only put in by LZEICH.
        if (KENNSU(code) > 0) mark(code, on);
    }
}

// ---- the layer choice ----

constexpr int32_t kRowLength = 70, kAtDraw = 54, kAtFirstType = 56;
constexpr int16_t kKeyUpperText = 3;
constexpr int16_t kEditorOptions = 7, kEsc = 27;
// Layer flag bits. Switching a layer on sets the first two together; switching it off keeps
// nothing but kActiveBit.
constexpr int16_t kDrawBit = 1, kWithItBit = 2, kActiveBit = 128;

// While this is null, the choice table is edited with STB_TEDLVS.
sitelib::LayerChoiceEditor g_editor = nullptr;

// The row field of a data type (its byte in the row), -1 for none.
int32_t type_field(int16_t type) {
    // Each column is a 2-byte value: the first starts at 56 and the seventh at 68, which fills the
    // row to its 70 bytes. Type 11 and embankments share a column, so records of either one mark
    // it.
    switch (type) {
        case 1: return kAtFirstType;
        case 11:
        case sitelib::kDataEmbankment: return kAtFirstType + 2;
        case 6: return kAtFirstType + 4;
        case 13: return kAtFirstType + 6;
        case 4: return kAtFirstType + 8;
        case 2: return kAtFirstType + 10;
        case sitelib::kDataContour: return kAtFirstType + 12;
        default: return -1;
    }
}

// Records of the layer's file of the data type: from the open file, else
// from the file itself; 0 when it cannot be counted.
int32_t records_of(int16_t type, int16_t layer) {
    // MDVERW takes the layer as a changeable argument, so it gets a copy.
    int16_t l = layer;
    const uint8_t any = 0;
    const int16_t open = MDVERW(int16_t{10}, type, l, any);
    if (open > 0) {
        const int32_t n = type == 109 ? LDR_H_ANZ(open) : type == 9 ? LDR_D_ANZ(open) : MDB_INFO(int16_t{1}, open);
        // A negative count is a status and becomes 0, so the layer is shown as having no such
        // records.
        return std::max<int32_t>(n, 0);
    }
    char name[sitelib::kFileNameLength];
    MDNAME(type, layer, name, sitelib::kFileNameLength);
    // The name may fill the whole buffer without a terminator, so the search for its end is
    // bounded.
    const auto length = static_cast<int32_t>(strnlen(name, sitelib::kFileNameLength));
    if (!file_exists(std::string(name, static_cast<size_t>(length)))) return 0;
    // Triangle and contour files are tables, not record files.
    if (type == 9 || type == 109)
        return std::max<int32_t>(type == 109 ? LDR_H_HANZ(name, length) : LDR_D_HANZ(name, length), 0);
    return std::max<int32_t>(MDB_HINFO(int16_t{1}, name, length), 0);
}

// Builds one row of the choice: the two names at the front, the value to edit at kAtDraw, and a 1
// in the column of each data type with records. Mode 0 edits the draw bit, mode 1 the plot value.
// The name is also the key by which layer_choice finds the layer again.
std::vector<uint8_t> choice_row(int16_t mode, const sitelib::LayerRecord& r) {
    std::vector<uint8_t> row(static_cast<size_t>(kRowLength), 0);
    std::memcpy(row.data(), r.name, sitelib::kLayerNameLength);
    std::memcpy(row.data() + sitelib::kLayerNameLength, r.long_name, sitelib::kLayerLongNameLength);
    velk::put_le16(row.data() + kAtDraw, static_cast<uint16_t>(mode == 0 ? (r.flags & kDrawBit) : r.plot));
    // The layer's record files are those the table of record files holds.
    int16_t entries = 0;
    LAG_NPV(int16_t{1}, entries);
    for (int16_t e = 1; e <= entries; ++e) {
        // Both start at -1 in each round, so an entry that cannot be read is skipped instead of
        // taking the values of the entry before it.
        int16_t layer = -1, type = -1;
        LAG_KPVLES(int16_t{3}, e, layer);
        LAG_KPVLES(int16_t{4}, e, type);
        if (layer != r.number || type_field(type) < 0) continue;
        if (records_of(type, r.number) > 0) velk::put_le16(row.data() + type_field(type), 1);
    }
    return row;
}

// The layout text read into a list of its own (room for one more title).
struct Layout {
    // The list points into these bytes, so they must live as long as the list and must not be
    // resized or copied away from it after read().
    std::vector<uint8_t> bytes;
    LvsControl list{};
    bool read(int16_t text) {
        velk::addr32_t at = 0;
        int16_t length = 0;
        PTIND(text, at, length);
        if (length <= 0) return false;
        bytes.assign(static_cast<size_t>(length) + 64, 0);
        const int16_t offset = 0;
        PTX_LESB(text, offset, bytes.data(), length);
        list.buffer = velk::to_addr(bytes.data());
        list.capacity = static_cast<int16_t>(bytes.size());
        // The end is looked for in the list itself, so buffer and capacity have to be set before
        // this call.
        list.used = LVS_ENDE(list);
        list.flags = 0;
        return true;
    }
};

int16_t edit_choice(int16_t table, Layout& layout) {
    // The replacement works on the same table and layout. Its result is read the same way too:
    // kEsc discards the choice.
    if (g_editor != nullptr) return g_editor(table, layout.list);
    int16_t current = 1;
    return STB_TEDLVS(kEditorOptions, table, layout.list, current);
}

// Copies the layers into an in-memory table with one row each, lets the user edit it, then
// compares each row with its layer and writes back only those that differ. Mode 0 switches
// drawing, mode 1 changes the plot value.
void layer_choice(int16_t mode) {
    int16_t count = 0;
    const int16_t layers = SHIDAT(int16_t{3}, count);
    if (layers <= 0) return;
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{kRowLength}, kKeyUpperText,
                                  int16_t{sitelib::kLayerNameLength}, int16_t{0}, int16_t{0});
    if (table <= 0) {
        // Nothing was changed; a table that cannot be stored was told.
        (void)sitelib::store_layer_table(int16_t{2});
        return;
    }
    // The position is the record number in the layer table. It is kept because unreadable records
    // are skipped, so the index in the vector can differ from it.
    struct Layer {
        int16_t position;
        sitelib::LayerRecord r;
    };
    std::vector<Layer> records;
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t raw[sitelib::kLayerRecordSize];
        // A layer that cannot be read is not offered and therefore stays unchanged.
        if (STB_LES(layers, n, velk::to_addr(raw)) < 0) continue;
        Layer l{static_cast<int16_t>(n), {}};
        sitelib::unpack_layer(raw, l.r);
        records.push_back(l);
        std::vector<uint8_t> row = choice_row(mode, l.r);
        // A row the in-memory list cannot take is only not offered.
        (void)STB_SHR(table, int16_t{0}, velk::to_addr(row.data()));
    }
    {
        // The CAD menu is greyed while the choice is open.
        const cad::MenuHidden menu;
        Layout layout;
        const int16_t text = PRFLAG(int16_t{7}) != 0 ? kTxtLayersWithContours : kTxtLayers;
        if (layout.read(text)) {
            // Both modes use the same layout; for the plot values only a title is replaced, and
            // the spare room in the layout's bytes is meant for that.
            if (mode == 1) {
                std::string title = label_of(kTxtPlotColumn);
                LVS_TEXT(int16_t{2}, layout.list, int16_t{3}, int16_t{25}, title.data(),
                         static_cast<int32_t>(title.size()));
            }
            // Esc leaves every layer as it was, since edits have so far reached only the choice
            // table. Any other end of the editor accepts them.
            if (edit_choice(table, layout) != kEsc) {
                const int16_t rows = STB_INFO(table, int16_t{7});
                std::vector<uint8_t> row(static_cast<size_t>(kRowLength));
                // The 32-bit counter can pass the last row even with 32767 rows. A negative row
                // count, being a status, gives no rounds.
                for (int32_t k = 1; k <= rows; ++k) {
                    if (STB_LES(table, k, velk::to_addr(row.data())) < 0) continue;
                    const int16_t chosen = velk::get_i16(row.data() + kAtDraw);
                    for (Layer& l : records) {
                        sitelib::LayerRecord& r = l.r;
                        // Layer and row are matched by the name's bytes, not by their order, as
                        // the choice table is keyed and need not keep the order of the layers.
                        if (std::memcmp(r.name, row.data(), sitelib::kLayerNameLength) != 0) continue;
                        bool changed = false;
                        if (mode == 0 && chosen != (r.flags & kDrawBit)) {
                            if (chosen == 0) {
                                // Flags of 131 become 128 here: an active layer stays active but
                                // is no longer drawn. Switching on turns 128 into 128 | 1 | 2 =
                                // 131.
                                r.flags = static_cast<int16_t>(r.flags & kActiveBit);
                                int16_t result = 0;
                                SCH_MD_ALLE(int16_t{0}, r.number, result);
                            } else {
                                r.flags = static_cast<int16_t>(r.flags | kDrawBit | kWithItBit);
                            }
                            // The low byte of the new flags goes to LAG_KLS as well as into the
                            // record, so the state held there follows the change.
                            int16_t state = static_cast<int16_t>(r.flags & 0xFF);
                            LAG_KLS(int16_t{2}, r.number, state);
                            changed = true;
                        } else if (mode == 1 && chosen != r.plot) {
                            r.plot = chosen;
                            changed = true;
                        }
                        if (changed) {
                            // Only a changed layer is packed and written. A failed write is
                            // reported and the loop goes on with the other rows.
                            uint8_t raw[sitelib::kLayerRecordSize];
                            sitelib::pack_layer(r, raw);
                            if (STB_SHR(layers, l.position, velk::to_addr(raw)) < 0) report_not_stored("SCHICHTN.STB");
                        }
                        break;
                    }
                }
            }
        }
    }
    // The choice table lives in memory only: nothing of it is stored.
    if (STB_ZU(int16_t{0}, table) != 0) POZ_LOE(table);
    // A layer table that cannot be stored keeps the choice open in memory
    // and the user is told.
    (void)sitelib::store_layer_table(int16_t{2});
}

}  // namespace

namespace sitelib {
void set_layer_choice_editor(LayerChoiceEditor editor) { g_editor = editor; }
}  // namespace sitelib

void ZEICH_WAHL(const int16_t& mode) {
    // Noted before the mode is checked, so the trace also shows calls that do nothing.
    sitelib::note_drawn("ZEICH_WAHL", mode, 0);
    if (mode != 0 && mode != 1) return;
    // A choice put in place takes over both modes and is not told which one was asked for.
    if (sitelib::drawing_choice() != nullptr) return sitelib::drawing_choice()();
    layer_choice(mode);
}

// Calls LIS_DST_LES with -1 and a blank name. Whatever status that gives is replaced by 0, so
// callers need not test it.
void LIS_DST_RESET(const int16_t&, int16_t& status) {
    char blank[8];
    std::memset(blank, ' ', sizeof blank);
    uint8_t record[sitelib::kLineRepresentationSize] = {};
    LIS_DST_LES(int16_t{-1}, blank, 8, record, status);
    status = 0;
}

// Works as a switch: labels that are on go off without a menu, labels that are off go on and their
// menu runs until "back". The status is -1 if the menu could not be opened or was ended by short
// memory, else 0.
void PBEZ_MEN(const int16_t&, int16_t& status) {
    status = 0;
    const int16_t general = general_flags();
    if ((general & kLabelsBit) != 0) {
        set_general_flags(static_cast<int16_t>(general & ~kLabelsBit));
        return;
    }
    set_general_flags(static_cast<int16_t>(general | kLabelsBit));
    // Without their menu level (short memory) the labels stay switched on;
    // only their menu is not shown.
    if (CMENU(kTxtLabelMenu, int16_t{0}, int16_t{0}) <= 0) {
        status = -1;
        return;
    }
    bool whole = true;
    try {
        // Reads the bits afresh on each call, so the marks show what is stored. Items 201 to 204
        // stand for bits 0 to 3; a value of 5 marks 201 and 203.
        const auto marks = [] {
            int16_t bits = 0;
            LAG_PBEZ(int16_t{1}, int16_t{2}, bits);
            for (int16_t k = 0; k < 4; ++k) mark(static_cast<int16_t>(201 + k), (bits & (1 << k)) != 0);
        };
        marks();
        int16_t request[12];
        CAE_INIS(int16_t{0}, request);
        // Set after CAE_INIS, which prepares the whole request and could replace the prompt.
        request[4] = kTxtPrompt;
        for (;;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            if (code == kCodeBack) break;
            if (code == 101) {
                // PIX_TEXT gets the address of this local and changes the size in place, so it is
                // read before and stored after the call.
                int16_t size = 0;
                LAG_PBEZ(int16_t{1}, int16_t{1}, size);
                status = PIX_TEXT(int16_t{0}, velk::to_addr(&size));
                LAG_PBEZ(int16_t{2}, int16_t{1}, size);
            } else if (code >= 201 && code <= 204) {
                int16_t bits = 0;
                LAG_PBEZ(int16_t{1}, int16_t{2}, bits);
                // Flips one bit and leaves the other three: 203 gives 1 << 2 = 4.
                bits = static_cast<int16_t>(bits ^ (1 << (code - 201)));
                LAG_PBEZ(int16_t{2}, int16_t{2}, bits);
                marks();
            } else if (code == kCodeSection) {
                CADAUS();
            } else if (code == kCodeRedraw) {
                CAD_ALL();
            }
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    // Reached after short memory too, so the menu level opened by CMENU is taken back on either
    // way out.
    CMENUR();
    status = whole ? int16_t{0} : int16_t{-1};
}

// Works as a switch like PBEZ_MEN, but on the representation flags. The menu level and the window
// are both given back before it returns.
void KDZMEN(const int16_t&, int16_t& status) {
    status = 0;
    int16_t elements = 0;
    TDATEI(int16_t{4}, elements);
    TDATPU(int16_t{4}, elements);
    int16_t flags = representation_flags();
    if ((flags & kFlagCode) != 0) {
        // Clears the code bit alone, so the options in bits 1 to 4 are still there when the
        // representation is switched on again.
        set_representation_flags(static_cast<int16_t>(flags & ~kFlagCode));
        return;
    }
    // Code and plot representation exclude each other, so the plot bit goes as the code bit comes:
    // 272 (256 + 16) becomes 17.
    flags = static_cast<int16_t>((flags & ~kFlagPlot) | kFlagCode);
    set_representation_flags(flags);
    TDATEI(int16_t{6}, elements);
    TDATPU(int16_t{6}, elements);
    // RWIND must follow on each way out below when this is positive, and must not be called
    // otherwise.
    const int16_t window = CEDFEN(int16_t{0});
    // Without its menu level (short memory) the code representation stays
    // switched on; only its menu is not shown.
    if (CMENU(kTxtCodeMenu, int16_t{0}, int16_t{0}) <= 0) {
        if (window > 0) RWIND();
        status = -1;
        return;
    }
    bool whole = true;
    try {
        // Item k stands for bit 1 << k, so items 1 to 4 show 2, 4, 8 and 16. The last is the bit
        // that representation_colours tests together with the code bit.
        const auto marks = [] {
            const int16_t f = representation_flags();
            for (int16_t k = 1; k <= 4; ++k) mark(k, (f & (1 << k)) != 0);
        };
        marks();
        int16_t request[12];
        CAE_INIS(int16_t{0}, request);
        request[4] = kTxtElementsPrompt;
        for (;;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            if (code == kCodeBack) break;
            if (code >= 1 && code <= 4) {
                // The flags are read again, because the local copy dates from before the menu and
                // lacks the changes made in it.
                set_representation_flags(static_cast<int16_t>(representation_flags() ^ (1 << code)));
                marks();
            } else if (code == kCodeInfo) {
                uint8_t group[kGroupRecordLength];
                DGR_AKT(int16_t{0}, group);
                int16_t shown = 0;
                DGR_MASK(int16_t{0}, group, shown);
            } else if (code == kCodeSection) {
                CADAUS();
            } else if (code == kCodeRedraw) {
                CAD_ALL();
            }
            // Runs after each answer except "back", so a changed option is not met by a line
            // representation read earlier.
            int16_t reset = 0;
            LIS_DST_RESET(int16_t{0}, reset);
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    CMENUR();
    if (window > 0) RWIND();
    if (!whole) status = -1;
}

// Code 0 prepares the menu and a positive code switches an item by its last two digits, so 103 is
// handled as 3. Whatever the code, all marks are set anew at the end.
void LZEICH(const int16_t& code) {
    if (code == 0) {
        // The test for the triangle item keeps repeated calls from inserting the two lines twice.
        if (PRFLAG(int16_t{7}) != 0 && KENNSU(kTrianglesItem) <= 0) {
            insert_after(kGroupsItem, kTrianglesItem, kTxtTriangles);
            // Must come second, as it looks for the triangle line just inserted and does nothing
            // without it.
            insert_after(kTrianglesItem, kContoursItem, kTxtContours);
            CMENUF();
        }
    } else if (code > 0) {
        const int16_t n = static_cast<int16_t>(code % 100);
        int16_t general = general_flags();
        if (n == 1) {
            // Bit 2 is never left on without bit 1 here: switching item 1 off clears both, and
            // switching item 2 on sets both. Item 1 going on, or item 2 going off, touches just
            // its own bit.
            general = (general & 1) == 0 ? static_cast<int16_t>(general | 1) : static_cast<int16_t>(general & ~3);
            set_general_flags(general);
        } else if (n == 2) {
            general = (general & 2) == 0 ? static_cast<int16_t>(general | 3) : static_cast<int16_t>(general & ~2);
            set_general_flags(general);
        } else if (n >= 3 && n <= 10) {
            // Items 3, 7 and 8 are left to their own routines. PBEZ_MEN flips the label bit
            // itself, so flipping it here as well would undo the switch.
            if (n != 3 && n != 7 && n != 8) set_general_flags(static_cast<int16_t>(general ^ (1 << (n - 1))));
            int16_t status = 0;
            if (n == 3) PBEZ_MEN(int16_t{0}, status);
            // Reads the flags after the flip above, so the layer choice opens when the item goes
            // on and not when it goes off.
            if (n == 5 && (general_flags() & kChosenLayersBit) != 0) ZEICH_WAHL(int16_t{0});
            if (n == 7) PLOMEN(int16_t{0}, status);
            if (n == 8) KDZMEN(int16_t{0}, status);
        } else if (n >= 11 && n <= 24) {
            // The same bit that mark_drawing_menu tests: item 119 gives n = 19 and 1 << 9, as does
            // 119 - 110.
            set_display_mask(static_cast<int16_t>(display_mask() ^ (1 << (n - 10))));
        } else if (n == 25) {
            int16_t answer = 0;
            FLB_ZEICH(code, answer);
        }
    }
    // The whole menu is marked again because one item can change others, as with items 1 and 2, or
    // code and plot.
    mark_drawing_menu();
}
