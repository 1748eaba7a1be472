// The layer choice window, the layer overview and the choice of the active
// layer, over the layer table in the status-table editor's windows.
#include "sitelib/layerdialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cad/menus.h"
#include "../../store/src/layers_internal.h"
#include "mesh/tables.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "sitelib/drawlayer.h"
#include "sitelib/layers.h"
#include "../../store/src/store_internal.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/strutil.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace sitelib::store {
namespace {

constexpr int16_t kChoiceLayout = 2814, kButtonsNew = 2821;
constexpr int16_t kNewLayerMask = 2834, kHelpNewLayer = 2909;
constexpr int16_t kTxtNameTaken = 2850;
constexpr int16_t kTxtActiveTitle = 2831;
constexpr int16_t kOverviewLayout = 2048, kOverviewLayoutMesh = 2049;
constexpr int16_t kTxtMakeActive = 25012;
constexpr int16_t kTitleType = 25, kMenuType = 77;
// kKeyEsc doubles as the result SCHI_WA starts with, so the 27 its callers see is this constant.
// The two codes from 3000 up are keys that choice_handler takes for itself before the table editor
// sees them.
constexpr int16_t kKeyEnter = 13, kKeyEsc = 27, kKeyNew = 3002, kKeyOverview = 3010;
constexpr int16_t kMoved = 287;  // row and count changed, all redrawn, the key replaced
constexpr int16_t kOverviewRecord = 128, kCountWidth = 14;

// ---- the choice window ----

#pragma pack(push, 2)
struct ChoiceObject {
    // POZ_LOKAL receives the address of this struct and choice_handler casts its record pointer
    // back to it. It lives on SCHI_WA's stack, so the window and the object must be deleted before
    // that function returns.
    screen::PozHeader head;
    int16_t table;
    int16_t editor;
    int16_t start;
    // Set for one query only: the first question for the current row is answered with start, later
    // ones by the editor.
    int16_t first_query;
    int16_t mode;
};
#pragma pack(pop)

int32_t forward(const int16_t& message, int16_t editor, void* a, void* b) {
    return editor > 0 ? POZ_CALL(message, editor, a, b) : 0;
}

// The row goes out by address as a 32-bit value although the callers hold 16 bits. The current row
// is set first, so that message 1300 finds the editor already on it.
void move_window(int16_t editor, int16_t row) {
    int32_t r = row;
    int16_t one = 1, none = 0;
    POZ_CALL(velk::table::kSrcCurrentIs, editor, &r, &none);
    POZ_CALL(int16_t{1300}, editor, &none, &one);
}

// The editor gets the address of a variable that itself holds the 32-bit address of the row, the
// same double step choice_handler follows when it answers this message. If nothing is filled in,
// the result is 0, which callers take as no row. The clamp keeps a large row from wrapping: 40000
// becomes 32767, not -25536.
int16_t current_row(int16_t editor) {
    int32_t row = 0;
    velk::addr32_t at = velk::to_addr(&row);
    int16_t none = 0;
    POZ_CALL(velk::table::kSrcCurrentRow, editor, &at, &none);
    return static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
}

// The new-layer mask of the choice window: 1 with the new record's
// position, 9 cancelled, or the mask's error.
int16_t new_layer(const ChoiceObject& c, int16_t& position) {
    LayerRecord r;
    blank_record(r);
    r.flags = 3;
    r.sequence = 1;
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    const int16_t centred = 1000;
    const int16_t mask = MSK_NEU(flags, kNewLayerMask, centred, centred, int32_t{0});
    if (mask < 0) return mask;
    const int16_t on = velk::edit::kEnabled | velk::edit::kEmptyAllowed, none = 0;
    // Both fields edit r in place through its address, so the record has to outlive them and no
    // copying back is needed after the mask ends.
    const int16_t fields[2] = {EDT_TEXT(none, int16_t{kLayerNameLength}, none, on, velk::to_addr(r.name),
                                        int16_t{kLayerNameLength}, int16_t{1}),
                               EDT_TEXT(none, int16_t{kLayerLongNameLength}, none, on, velk::to_addr(r.long_name),
                                        int16_t{kLayerLongNameLength}, int16_t{2})};
    // Stays -1 when one of the two fields could not be made; the mask then never runs, but the
    // clean-up below still does.
    int16_t answer = -1;
    if (fields[0] > 0 && fields[1] > 0) {
        MSK_FELD(int16_t{1}, fields[0], int16_t{1}, mask);
        MSK_FELD(int16_t{1}, fields[1], int16_t{2}, mask);
        const velk::help::Context help(kHelpNewLayer, int16_t{1});
        for (;;) {
            int16_t key = 0;
            answer = MSK_BEARB(int16_t{0}, mask, key);
            if (answer == velk::mask::kCancelled || answer < 0) break;
            char key_name[kLayerNameLength];
            normalised_name(r.name, kLayerNameLength, key_name);
            // A name with nothing left after normalising runs the mask again without a message,
            // while a name already taken is told first. In both cases the typed text is still in
            // r.
            if (key_name[0] == ' ') continue;
            if (find_layer_row(c.table, r.name) > 0) {
                layer_message(kTxtNameTaken, "");
                continue;
            }
            // The -1 set beforehand is the sign of failure: if it is still there after the call,
            // no layer number was free to use, and the mask ends as if cancelled, before the table
            // or the settings are touched.
            int16_t number = -1;
            SCH_NEUNR(number, int16_t{0});
            if (number == -1) {
                answer = velk::mask::kCancelled;
                break;
            }
            r.number = number;
            uint8_t state = 3;
            // The flags in the record and the state byte in the settings describe the same layer
            // and must change together: 3 and 3 normally, 0 and 0 for a layer created hidden.
            if ((c.mode & 256) != 0) {
                r.flags = 0;
                state = 0;
            }
            settings().layer_state[static_cast<size_t>(number)] = state;
            // Row 0 asks for a new row, and the table answers with the position it got. Zero or a
            // negative value is a refusal and is handed on, so only an answer of 1 comes with a
            // usable position.
            position = write_layer_record(c.table, 0, r);
            answer = position > 0 ? int16_t{1} : position;
            break;
        }
    }
    for (const int16_t h : fields)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    return answer;
}

int32_t choice_handler(const int16_t& message, void* record, void* a, void* b) {
    // The editor is created and deleted by SCHI_WA itself, so these messages about the object's
    // own life end here and are not passed on to it.
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgSize || message == screen::kPozMsgDeleted)
        return 0;
    auto& c = *static_cast<ChoiceObject*>(record);
    if (message == velk::table::kSrcCurrentRow && c.first_query != 0) {
        c.first_query = 0;
        const int32_t row = c.start;
        // The argument a points to a 32-bit address, and the row is copied to the place that
        // address names. Without this first answer the window would open on the editor's own row
        // instead of the layer passed in.
        std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &row, 4);
        return 0;
    }
    if (message == velk::table::kSrcKey && b != nullptr) {
        int16_t& k = *static_cast<int16_t*>(b);
        if (k == kKeyNew) {
            int16_t position = 0;
            if (new_layer(c, position) == 1) {
                move_window(c.editor, position);
                // Creating a layer also chooses it: the window first moves to the new row, then
                // the key is turned into Enter, so SCHI_WA reads that row as the choice.
                k = kKeyEnter;
                return kMoved;
            }
            // A key set to 0 is used up. Left as it was, it could start the mask again.
            k = 0;
            return 0;
        }
        if (k == kKeyOverview) {
            k = 0;
            const int16_t position = SCH_UEBER(int16_t{0});
            // Zero, an error status or the row already current leaves the window as it is; only a
            // real move asks for a redraw.
            if (position > 0 && position != current_row(c.editor)) {
                move_window(c.editor, position);
                return kMoved;
            }
            return 0;
        }
    }
    return forward(message, c.editor, a, b);
}

// ---- the overview ----

struct Column {
    int16_t type;
    int16_t offset;
};
// Pairs of file type and byte offset in the overview row. Each field is kCountWidth wide, so the
// offsets run 16, 30, 44 up to 114, and the last field ends at 114 + 14 = 128, exactly
// kOverviewRecord. A further column needs a longer record and layouts to match.
constexpr Column kColumns[] = {{1, 16}, {6, 30}, {13, 44}, {4, 58}, {111, 72}, {2, 86}, {9, 100}, {109, 114}};

void blank_counts(uint8_t* r) {
    for (const Column& c : kColumns) {
        // The dash stands where the count's last digit would be in most columns: place 8 for the
        // "%8ld" format, place 11 for the "%11ld" of type 111. Both texts must be kCountWidth
        // long, as that many bytes are copied.
        const bool wide = c.type == 111 || c.type == 109;
        std::memcpy(r + c.offset, wide ? "          -   " : "       -      ", kCountWidth);
    }
}

// Formats the count by type and puts it into the matching column. A count of 42 ends at place 8 of
// a narrow field and becomes "(       42)" for type 109. A type without a column changes nothing.
// The format widths are minimums, so the copy is bounded by the field width.
void write_count(uint8_t* r, int16_t type, int32_t count) {
    char text[32];
    if (type == 111)
        std::snprintf(text, sizeof text, "%11ld", static_cast<long>(count));
    else if (type == 109)
        std::snprintf(text, sizeof text, "(%9ld)", static_cast<long>(count));
    else
        std::snprintf(text, sizeof text, "%8ld", static_cast<long>(count));
    for (const Column& c : kColumns)
        if (c.type == type) {
            std::memset(r + c.offset, ' ', kCountWidth);
            std::memcpy(r + c.offset, text, std::min<size_t>(std::strlen(text), kCountWidth));
        }
}

}  // namespace

// The overview table: a row per layer with the record counts of its files;
// its handle (0 or a status on failure) and the row of the active layer.
int16_t build_overview(int16_t& active_row) {
    active_row = 0;
    const int16_t overview = STB_NEU(int16_t{0}, " ", 1, kOverviewRecord, int16_t{3},
                                     int16_t{sitelib::kLayerNameLength}, int16_t{2}, int16_t{0});
    // A handle of 0 is turned into -2, so every failure is negative and SCH_UEBER can test for
    // below 0 alone.
    if (overview <= 0) return overview == 0 ? int16_t{-2} : overview;
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{0}, n);
    // Without a layer table the loop does not run, and the result is a valid but empty overview.
    for (int32_t i = 1; table > 0 && i <= n; ++i) {
        LayerRecord r;
        if (!read_layer_record(table, i, r)) continue;
        uint8_t row[kOverviewRecord] = {};
        velk::put_le16(row, static_cast<uint16_t>(r.number));
        std::memcpy(row + 2, r.name, sitelib::kLayerNameLength);
        blank_counts(row);
        (void)STB_SHR(overview, int16_t{0}, velk::to_addr(row));  // an in-memory list: a row refused is not shown
    }
    // Positions by layer number, now that every row is in.
    const int16_t rows = std::max<int16_t>(STB_INFO(overview, int16_t{7}), 0);
    // Fixed: a list that memory could refuse would end the overview half made.
    std::array<int16_t, sitelib::kMaxLayer + 1> position{};
    for (int32_t i = 1; i <= rows; ++i) {
        uint8_t row[kOverviewRecord];
        if (STB_LES(overview, i, velk::to_addr(row)) < 0) continue;
        const int16_t l = velk::get_i16(row);
        // Numbers outside the range are left out, since they would index past the array. An entry
        // still 0 means the layer has no row.
        if (l >= 1 && l <= sitelib::kMaxLayer) position[static_cast<size_t>(l)] = i;
    }
    // Taken as a copy, so the count and entries the loop walks stay fixed even if a call below
    // changes the live table.
    const FileTable files_now = files();
    for (int16_t i = 0; i < files_now.count; ++i) {
        const int32_t e = files_now.entries[static_cast<size_t>(i)];
        // The step through uint8_t keeps a byte above 127 positive: 200 read as a signed byte
        // would be -56 and match no type or layer.
        const int16_t type = static_cast<int16_t>(static_cast<uint8_t>(entry_type(e)));
        const int16_t l = static_cast<int16_t>(static_cast<uint8_t>(entry_layer(e)));
        // The range test has to come before the look-up in position, which it protects.
        if (type == 11 || l < 1 || l > sitelib::kMaxLayer || position[static_cast<size_t>(l)] == 0) continue;
        const int32_t count = records_of(type, l);
        // No records, or an error status, leaves the dash from blank_counts standing.
        if (count <= 0) continue;
        uint8_t row[kOverviewRecord];
        const int16_t at = position[static_cast<size_t>(l)];
        if (STB_LES(overview, at, velk::to_addr(row)) < 0) continue;
        write_count(row, type, count);
        (void)STB_SHR(overview, at, velk::to_addr(row));  // an in-memory list: its count is only not shown
    }
    const int16_t active = settings().active_layer;
    if (active >= 1 && active <= sitelib::kMaxLayer) active_row = position[static_cast<size_t>(active)];
    return overview;
}

}  // namespace sitelib::store

using namespace sitelib::store;
using sitelib::LayerRecord;

int16_t SHIFWA(const int16_t&) {
    // A copy, not a reference: compared with itself after the dialog, the state would never show a
    // change.
    const auto before = settings().layer_state;
    ZEICH_WAHL(int16_t{0});
    return before == settings().layer_state ? 0 : 1;
}

int16_t SCHI_WA(const int16_t& mode, const int16_t& title, int16_t& layer, char* name, int32_t name_len) {
    int16_t result = kKeyEsc, n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    if (table <= 0) return result;
    LvsControl layout{};
    int16_t size = 0;
    // From here on the layout is prepared and has to be given back with STB_TEDEND, so there is no
    // early return below this line. The same holds for the CAM_ANZEIG pair.
    if (STB_TEDVOR(int16_t{0}, table, kChoiceLayout, layout, size) != 0) return result;
    if (title > 0) {
        char line[sitelib::kLayerLongNameLength + 1] = {};
        int16_t length = 0;
        PTEXTZ(title, line, sitelib::kLayerLongNameLength, int16_t{sitelib::kLayerLongNameLength}, length);
        length = std::clamp<int16_t>(length, 0, sitelib::kLayerLongNameLength);
        LVS_TEXT(int16_t{2}, layout, int16_t{0}, kTitleType, line, length);
    }
    if ((mode & 1) != 0) {
        int16_t buttons = kButtonsNew;
        LVS_ALLG(int16_t{2}, layout, int16_t{0}, kMenuType, velk::to_addr(&buttons), int16_t{2});
    }
    CAM_ANZEIG(int16_t{10});
    LayerRecord r;
    ChoiceObject c{};
    c.table = table;
    // An unknown layer or none starts the window on row 1, as rows count from 1.
    c.start = std::max<int16_t>(layer > 0 ? SCH_SATZ(layer, r) : int16_t{0}, 1);
    c.first_query = 1;
    c.mode = mode;
    c.editor = STB_TEDNEU(layout, table, int16_t{velk::table::kChoose});
    if (c.editor > 0) {
        const PozHandler h = choice_handler;
        const int16_t object = POZ_LOKAL(int16_t{0}, h, int16_t{0}, int16_t{0}, velk::to_addr(&c));
        if (object > 0) {
            const int16_t centred = 1000, zero = 0;
            const int16_t window = TED_NEU(int16_t{velk::table::kChoose}, object, centred, centred, zero, zero);
            if (window > 0) {
                if (TED_BEARB(zero, window) == kKeyEnter) {
                    // The row must be read while the editor still exists; it is deleted a few
                    // lines further down.
                    const int16_t row = current_row(c.editor);
                    if (row > 0 && read_layer_record(table, row, r)) {
                        layer = r.number;
                        if (name != nullptr && name_len > 0) {
                            // The name is padded with blanks and gets no ending zero. A shorter
                            // buffer receives only the beginning of the name. On any other way
                            // out, layer and name are left untouched.
                            std::memset(name, ' ', static_cast<size_t>(name_len));
                            std::memcpy(name, r.name,
                                        static_cast<size_t>(std::min(name_len, sitelib::kLayerNameLength)));
                        }
                        result = 0;
                    }
                }
                POZ_LOE(window);
            }
            POZ_LOE(object);
        }
        POZ_LOE(c.editor);
    }
    STB_TEDEND(layout);
    // A new layer the table cannot store stays in it, open, and the user is
    // told; it is stored with the table's next write.
    (void)sitelib::store_layer_table(int16_t{4});
    // Runs after Esc as well, not only after a choice.
    if ((mode & 1) != 0) {
        int16_t status = 0;
        SCH_TAB_AUF(int16_t{1}, status);
    }
    CAM_ANZEIG(int16_t{0});
    return result;
}

std::vector<std::string> sitelib::layer_overview() {
    std::vector<std::string> out;
    int16_t active_row = 0;
    const int16_t overview = store::build_overview(active_row);
    if (overview <= 0) return out;
    for (int32_t i = 1; i <= STB_INFO(overview, int16_t{7}); ++i) {
        uint8_t row[store::kOverviewRecord];
        // The two bytes of the layer number are skipped, so each text starts with the name and is
        // 126 characters long.
        if (STB_LES(overview, i, velk::to_addr(row)) >= 0)
            out.emplace_back(reinterpret_cast<const char*>(row + 2), store::kOverviewRecord - 2);
    }
    POZ_LOE(overview);
    return out;
}

int16_t SCH_UEBER(const int16_t& mode) {
    if (mode != 0 && mode != 1) return -1;
    int16_t current = 0;
    const int16_t overview = build_overview(current);
    if (overview < 0) return overview;
    const int16_t active = settings().active_layer;
    const int16_t layout = PRFLAG(int16_t{7}) != 0 ? kOverviewLayoutMesh : kOverviewLayout;
    // Starting from the active layer means that in mode 1 leaving without Enter raises no
    // question.
    int16_t chosen = active;
    int16_t row = std::max<int16_t>(current, 1);
    if (STB_TED(int16_t{5}, overview, layout, row) == kKeyEnter && row > 0) {
        uint8_t raw[kOverviewRecord];
        // The layer number is taken out before the overview is deleted, because row positions
        // there belong to the overview and not to the layer table.
        if (STB_LES(overview, row, velk::to_addr(raw)) >= 0) chosen = velk::get_i16(raw);
    }
    POZ_LOE(overview);
    if (chosen <= 0) return 0;
    LayerRecord r;
    if (mode == 0) return SCH_SATZ(chosen, r);
    // SCH_SATZ both checks that the layer is still in the table and fills r, whose name the
    // question needs.
    if (chosen != active && SCH_SATZ(chosen, r) > 0) {
        const std::string layer_name(r.name, sitelib::kLayerNameLength);
        // For a name of blanks only, the search gives npos, and npos + 1 wraps to 0, so the result
        // is an empty text.
        const std::string trimmed = layer_name.substr(0, layer_name.find_last_not_of(' ') + 1);
        if (layer_message(kTxtMakeActive, trimmed, velk::msgbox::kKindQuestion) == velk::msgbox::kResultYes) {
            int16_t status = 0;
            ASHSET(int16_t{1}, chosen, status);
        }
    }
    return 0;
}

int16_t AKTSH_WAHL(const int16_t& mode) {
    int16_t layer = settings().active_layer;
    char name[sitelib::kLayerNameLength];
    const int16_t title = mode == 0 ? kTxtActiveTitle : int16_t{0};
    const int16_t result = SCHI_WA(int16_t{0}, title, layer, name, sitelib::kLayerNameLength);
    // Choosing the layer that is already active counts as success but does not set it again.
    if (result == 0 && layer != settings().active_layer) {
        int16_t status = 0;
        ASHSET(int16_t{1}, layer, status);
    }
    return result;
}

int16_t ASH_WHLANL() {
    int16_t layer = settings().active_layer;
    char name[sitelib::kLayerNameLength];
    // Mode 1 also returns a layer just created in the window as the choice, so it becomes the
    // active one right below.
    const int16_t result = SCHI_WA(int16_t{1}, int16_t{0}, layer, name, sitelib::kLayerNameLength);
    if (result == 0 && layer != settings().active_layer) {
        int16_t status = 0;
        ASHSET(int16_t{1}, layer, status);
    }
    return result;
}
