// Settings masks of the point presets, the point-data changers, the
// behaviour at existing numbers and the coordinate input, and the push
// button that opens the deviation limits. Values are edited in aligned
// copies of the record's fields and put back when the mask is stored.
#include <cmath>
#include <cstring>

#include "dindex/dindex.h"
#include "filesys/dll.h"
#include "ptmgr/checks.h"
#include "ptmgr/codetab.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/pnfield.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "settings_mask.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/flags.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// The limits button takes its button state from a.
constexpr int16_t kMsgButtonState = 1000;

// Ties a settings record to its version, length and the text that holds its defaults. The buffer
// handed to read and write must hold at least length bytes.
struct Layout {
    int16_t record, version, length, defaults;
};
constexpr Layout kPresets{11506, 3, 128, 7278};
constexpr Layout kChange{11507, 2, 256, 7288};
constexpr Layout kMerge{11509, 7, 128, 7308};

constexpr int16_t kPresetsMask = 7275, kPresetsAnchor = 110, kPresetsPrompt = 7277, kNumbering = 7279;
constexpr int16_t kChangeMask = 7285, kChangeAnchor = 190, kChangePrompt = 7287, kCodeModes = 7289, kSwapModes = 7290,
                  kRemarkModes = 7291, kFactorTooSmall = 7292, kChangeButtons = 7293, kTableKey = 10106;
constexpr int16_t kMergeMask = 7305, kMergeAnchor = 120, kMergePrompt = 7307, kBehaviours = 7309,
                  kProtectedHandling = 7310, kLimitsButton = 7311;
constexpr int16_t kInputMask = 7247, kInputAnchor = 145, kInputPrompt = 7249, kPlaces = 7245;
// Smallest size of a scale factor regardless of sign: -1.0 passes, 0.0005 does not.
constexpr double kSmallestFactor = 0.001;

// Bounds of the change mask's real fields (the fields keep the addresses).
const double g_shift_low = -9999999.0, g_shift_high = 9999999.0, g_height_low = -20000.0, g_height_high = 20000.0,
             g_factor_low = -1000.0, g_factor_high = 1000.0;
const int16_t g_no_negative = 0;
// File patterns are fixed 14-character fields padded with blanks, without a terminating zero.
char g_table_pattern[14] = {'*', '.', 'T', 'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
char g_protocol_pattern[14] = {'*', '.', 'P', 'R', 'T', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Answers 0 on success; the masks give up with -9 on anything else before a window is opened.
int16_t read(const Layout& l, void* buffer) {
    return PVW_CNF_LES(int16_t{0}, l.version, l.record, l.defaults, l.length, velk::to_addr(buffer));
}
int16_t write(const Layout& l, void* buffer) {
    return PVW_CNF_SHR(int16_t{0}, l.version, l.record, l.length, velk::to_addr(buffer));
}

// Decimals shown by the real fields, four while program flag 1 is set and three otherwise.
int16_t decimals() { return PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3}; }

// True when the field object was made and bound.
bool bind(int16_t mask, int16_t handle, int16_t field, int16_t count = 1) {
    // A handle of zero or less means the field object could not be made and is not passed on.
    // count is the number of consecutive mask fields the object takes.
    return handle > 0 && MSK_FELD(count, handle, field, mask) >= 0;
}

int16_t yes_no(int16_t& variable) {
    const int16_t zero = 0;
    return MAF_JANE(zero, velk::to_addr(&variable), zero, zero);
}

// A switch on its field whose dependent fields take input only while it is
// yes; false when one of them could not be made.
bool toggle(int16_t mask, int16_t& variable, int16_t field, std::initializer_list<std::pair<int16_t, int16_t>> fields) {
    // The number of dependents is taken from the list, so a caller adds one by naming its field
    // and handle.
    const int16_t zero = 0, one = 1, two = 2, dependents = static_cast<int16_t>(fields.size());
    const int16_t sw = yes_no(variable);
    const int16_t group =
        sw > 0 ? MSK_TOGV(zero, sw, velk::to_addr(&variable), two, one, dependents, field) : int16_t{-1};
    bool made = group > 0;
    if (group > 0) {
        // A dependent that could not be made is left out here; the bind at the end then turns the
        // answer to false.
        for (const auto& [f, h] : fields)
            if (h > 0 && MSK_TOGVFLD(zero, group, f, h) < 0) made = false;
        // bind stands left of && here and below, so every field is still bound after an earlier
        // one has failed.
        made = bind(mask, group, field) && made;
    } else {
        // Without a group the switch is bound by itself, but made is already false and the caller
        // gives the mask up.
        bind(mask, sw, field);
    }
    for (const auto& [f, h] : fields) made = bind(mask, h, f) && made;
    return made;
}

// The bounds are handed over by address, so low and high must outlive the mask; a literal passed
// here would leave the field with a dangling address.
int16_t real(double& value, int16_t width, const double& low, const double& high) {
    const int16_t zero = 0, on = velk::edit::kEnabled | velk::edit::kSelectAll;
    const int16_t h = EDT_REAL(zero, width, decimals(), on, velk::to_addr(&value), int16_t{8}, zero);
    if (h > 0) {
        EDT_MIMA(int16_t{1}, velk::to_addr(&low), zero, h);
        EDT_MIMA(int16_t{2}, velk::to_addr(&high), zero, h);
    }
    return h;
}

int16_t choice(int16_t& variable, int16_t text, int16_t width) {
    const int16_t zero = 0;
    // The list is two characters wider than its text, so a width of 24 opens a list of 26.
    return EDK_PTX(zero, width, velk::to_addr(&variable), text, static_cast<int16_t>(width + 2), zero);
}

// The type of the variable picks the width: an int16_t moves 2 bytes and a double 8. Changing a
// member's type therefore changes what is read from the record and written back. Going through
// bytes also allows doubles at offsets such as 22 that are not aligned for them.
void get(int16_t& v, const uint8_t* r, size_t at) { v = velk::get_i16(r + at); }
void get(double& v, const uint8_t* r, size_t at) { v = velk::get_f64(r + at); }
void put(int16_t v, uint8_t* r, size_t at) { velk::put_le16(r + at, static_cast<uint16_t>(v)); }
void put(double v, uint8_t* r, size_t at) { velk::put_f64(r + at, v); }

// The push button of the deviation limits: a button definition for
// MSK_BUTTON and the address of the limits switch it follows.
#pragma pack(push, 2)
struct LimitsButton {
    // The header comes first, as in every record handled by the screen registry, and the packing
    // of 2 fixes where the parts after it lie.
    screen::PozHeader head;
    velk::buttons::ButtonState state;
    // Only the address is held, so the switch must live as long as the button.
    velk::addr32_t limits;
};
#pragma pack(pop)

// Handler of the button: it takes its state from a message of its own, opens the limits mask on
// its key while the switch is on, and leaves drawing and all other behaviour to MSK_BUTTON.
int32_t limits_button(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched, since the size is asked for in order to make the
    // record.
    if (message == screen::kPozMsgSize) return sizeof(LimitsButton);
    auto* t = static_cast<LimitsButton*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case kMsgButtonState:
            // Copied into the record, so the caller's state may be a local variable.
            if (a != nullptr) std::memcpy(&t->state, a, sizeof t->state);
            return 0;
        case msg::kFldKey: {
            const int16_t key = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            // The switch is read at the moment of the key, so a change made in the same mask
            // counts at once.
            const bool on = t->limits != 0 && *velk::from_addr<int16_t>(t->limits) == 1;
            if (key == 9001 && on) {
                PBH_MSK_ABW(int16_t{0}, int16_t{0});
                // The answer 1 is given here without MSK_BUTTON seeing the key; with the switch
                // off the key goes on to it.
                return 1;
            }
            return MSK_BUTTON(message, t->state, a);
        }
        default: return MSK_BUTTON(message, t->state, a);
    }
}

}  // namespace

// The code picker of the site plan, with flag bit 0 its designation on the
// next field; without the site-plan library an integer field and the
// designation from the code table.
bool code_field(int16_t mask, int16_t flags, int16_t& code, char* designation, int16_t field) {
    // The designation, where wanted, always takes the field after the code.
    const int16_t zero = 0, second = static_cast<int16_t>(field + 1);
    const bool with_designation = (flags & 1) != 0 && designation != nullptr;
    // The library's routine is looked up at run time; an address of 0 means the library is not
    // there and plain fields are built instead.
    const uint32_t at = site_routine("MAF_DKOD");
    if (at != 0) {
        const auto make = reinterpret_cast<DkodField>(static_cast<uintptr_t>(at));
        // Without a designation the picker is told so by address 0.
        const velk::addr32_t text = with_designation ? velk::to_addr(designation) : velk::addr32_t{0};
        const int16_t h = make(flags, zero, velk::to_addr(&code), text, field);
        // The picker takes the next field only for the designation. One
        // that could not be made is not replaced by a field of another
        // kind: the mask is short of it.
        return bind(mask, h, field, (flags & 1) != 0 ? int16_t{2} : int16_t{1});
    }
    const bool code_made =
        bind(mask, EDT_INT(zero, int16_t{4}, int16_t{7}, velk::to_addr(&code), int16_t{2}, zero), field);
    if (!with_designation) return code_made;
    // The lookup works on a copy, so the code being edited stays as it is whatever code_table does
    // with its argument.
    int16_t found = code;
    // A code missing from the table shows a blank designation. The text is looked up once, when
    // the mask is built.
    if (code_table(zero, found, designation) != 0) std::memset(designation, ' ', 40);
    // The designation field has no input flags, unlike the code field with its 7: it is there to
    // be read.
    return bind(mask, EDT_TEXT(zero, int16_t{40}, zero, zero, velk::to_addr(designation), int16_t{40}, zero), second) &&
           code_made;
}

}  // namespace ptmgr

using namespace ptmgr;

// Makes the button in two steps: its state goes in by message, then the address of the switch is
// written straight into its record. limits must outlive the button. Answers the handle or -99.
int16_t PBH_TAST_NEU(const int16_t& state, const int16_t& text, int16_t& limits, const int16_t& field) {
    const PozHandler h = limits_button;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return -99;
    velk::buttons::ButtonState s{};
    s.text = static_cast<uint16_t>(text);
    s.key = 9001;
    s.field = static_cast<uint16_t>(field);
    // State 0 gives a button that can be used, any other value a greyed one.
    s.greyed = state == 0 ? 0 : 1;
    int16_t none = 0;
    POZ_CALL(kMsgButtonState, handle, &s, &none);
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    // The address has to be set after the creation, since the record does not exist before; until
    // then it is tested against 0 by the handler.
    velk::from_addr<LimitsButton>(at)->limits = velk::to_addr(&limits);
    return handle;
}

// Edits the presets for new points: the record is read, unpacked into v, edited there by the mask
// and packed again when the mask is stored. Leaving the mask otherwise changes nothing in the
// record.
int16_t PBH_MSK_PINI(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t record[128];
    // The buffer matches the 128 bytes named in kPresets; the two lengths have to be changed
    // together.
    if (read(kPresets, record) != 0) return -9;
    // v lives in this function because the fields work on the addresses of its members while
    // run_settings runs. result, star, designation and index serve the mask alone and are not put
    // back into the record.
    struct Values {
        int16_t numbering, code, mark, protect_position, protect_height;
        double easting, northing, height;
        int32_t index;
        char base[16], result[16], star[16], designation[40];
    } v{};
    get(v.numbering, record, 2);
    // The record offsets follow from the sizes: the base number fills 4 to 19, the code 20 and 21,
    // the easting 22 to 29, the northing 30 to 37 and the height 38 to 45.
    std::memcpy(v.base, record + 4, 16);
    get(v.code, record, 20);
    get(v.easting, record, 22);
    get(v.northing, record, 30);
    get(v.height, record, 38);
    get(v.mark, record, 46);
    get(v.protect_position, record, 48);
    get(v.protect_height, record, 50);
    {
        char none[16];
        std::memset(none, ' ', sizeof none);
        const int16_t zero = 0, star = 1;
        // Shown only: a search that fails leaves the star field blank.
        (void)PVW_PNR_STERN(zero, star, none, 16, v.star, 16);
    }
    // Starts true so that a mask left without storing is not reported as a failed write.
    bool written = true;
    const int16_t answer = run_settings(
        kPlacePresets, kPresetsMask, kPresetsAnchor, kPresetsPrompt,
        [&](int16_t mask) {
            const int16_t zero = 0;
            bool made = bind(mask, choice(v.numbering, kNumbering, 24), 1);
            made = bind(mask, MAF_PN(int16_t{257}, zero, velk::to_addr(v.star), 0, int16_t{2}), 2) && made;
            const int16_t pair =
                MAF_PNTEXT(int16_t{1}, int16_t{16}, velk::to_addr(v.base), velk::to_addr(v.result), int16_t{3});
            // The pair object takes fields 3 and 4, so the code follows on field 5 and its
            // designation on 6.
            made = bind(mask, pair, 3, 2) && made;
            // Code 0, the preset, is in no code table: codes missing from it are taken.
            made = code_field(mask, int16_t{3}, v.code, v.designation, 5) && made;
            made = bind(mask, yes_no(v.mark), 7) && made;
            const int16_t position = MAF_KOOR(zero, velk::to_addr(&v.easting), velk::to_addr(&v.northing),
                                              velk::to_addr(&v.index), int16_t{8});
            // The position takes fields 8 and 9, its easting and northing being edited together.
            made = bind(mask, position, 8, 2) && made;
            made = bind(mask, yes_no(v.protect_position), 10) && made;
            made = bind(mask, MAF_HOE(zero, int16_t{7}, velk::to_addr(&v.height), int16_t{11}), 11) && made;
            made = bind(mask, yes_no(v.protect_height), 12) && made;
            // A mask short of a field would store what the user never saw:
            // it ends as one that could not be made.
            if (!made) throw std::bad_alloc();
        },
        [&] {
            // Must mirror the offsets of the reading above; a member put at another place would
            // come back wrong at the next call.
            put(v.numbering, record, 2);
            std::memcpy(record + 4, v.base, 16);
            put(v.code, record, 20);
            put(v.easting, record, 22);
            put(v.northing, record, 30);
            put(v.height, record, 38);
            put(v.mark, record, 46);
            put(v.protect_position, record, 48);
            put(v.protect_height, record, 50);
            // The result is kept outside the callback, which answers 0 either way; the failure is
            // reported after the mask has closed.
            written = write(kPresets, record) == 0;
            return int16_t{0};
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}

// Edits the rules for changing point data: prefixes to remove or add, code, shift and scale per
// axis, swapping and remark. Apart from the button row, each part is a switch with dependent
// fields that open with it.
int16_t PBH_MSK_PAND(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t record[256];
    if (read(kChange, record) != 0) return -9;
    struct Values {
        int16_t add, remove, code_switch, code_mode, code, swap, swap_mode, remark_switch, remark_mode;
        int16_t shift[3], scale[3];
        double offsets[3], factors[3];
        char add_prefix[16], remove_prefix[16], code_table[24], remark[12], remark_table[24];
        char none[16];
    } v{};
    get(v.add, record, 2);
    std::memcpy(v.add_prefix, record + 4, 16);
    get(v.remove, record, 20);
    std::memcpy(v.remove_prefix, record + 22, 16);
    get(v.code_switch, record, 38);
    get(v.code_mode, record, 40);
    get(v.code, record, 42);
    // Table names are 24 characters wide and carry no terminating zero, so they are moved by
    // length, like the prefixes and the remark.
    std::memcpy(v.code_table, record + 44, 24);
    get(v.swap, record, 68);
    get(v.swap_mode, record, 70);
    get(v.remark_switch, record, 72);
    get(v.remark_mode, record, 74);
    std::memcpy(v.remark, record + 76, 12);
    std::memcpy(v.remark_table, record + 88, 24);
    // The axis values lie in four arrays, one after the other. For i = 2 this reads the switches
    // at 116 and 122, the offset at 140 and the factor at 164, which ends at byte 171.
    for (int i = 0; i < 3; ++i) {
        get(v.shift[i], record, 112 + 2 * static_cast<size_t>(i));
        get(v.scale[i], record, 118 + 2 * static_cast<size_t>(i));
        get(v.offsets[i], record, 124 + 8 * static_cast<size_t>(i));
        get(v.factors[i], record, 148 + 8 * static_cast<size_t>(i));
    }
    bool written = true;
    const int16_t answer = run_settings(
        kPlaceChange, kChangeMask, kChangeAnchor, kChangePrompt,
        [&](int16_t mask) {
            // Table names may carry a path; a blank one stands while its
            // switch is off; a name typed without extension is a ".TAB".
            const int16_t zero = 0, on = 7, table_flags = 0x020 | 0x008 | 0x004;
            // The field numbers follow the mask, not the record: removing stands on fields 1 and 2
            // and adding on 3 and 4, although the record holds adding first.
            const int16_t remove = MAF_PNTEXT(zero, int16_t{8}, velk::to_addr(v.remove_prefix), 0, int16_t{2});
            bool made = toggle(mask, v.remove, 1, {{2, remove}});
            const int16_t add = MAF_PNTEXT(zero, int16_t{8}, velk::to_addr(v.add_prefix), 0, int16_t{4});
            made = toggle(mask, v.add, 3, {{4, add}}) && made;
            const int16_t constant = EDT_INT(zero, int16_t{4}, on, velk::to_addr(&v.code), int16_t{2}, zero);
            // The address of a lasting constant is given as lower bound, so a negative code cannot
            // be entered.
            if (constant > 0) EDT_MIMA(int16_t{1}, velk::to_addr(&g_no_negative), zero, constant);
            const int16_t table =
                DIS_DATNAM2(table_flags, velk::to_addr(v.code_table), velk::to_addr(g_table_pattern), 0, 0, int16_t{8});
            made =
                toggle(mask, v.code_switch, 5, {{6, choice(v.code_mode, kCodeModes, 32)}, {7, constant}, {8, table}}) &&
                made;
            for (int16_t i = 0; i < 3; ++i) {
                // Each axis takes four fields: shift switch, offset, scale switch and factor. The
                // rows start at 9, 13 and 17, which fills fields 9 to 20 and leaves 21 for the
                // swap switch.
                const int16_t row = static_cast<int16_t>(9 + 4 * i);
                // Both branches name a global of the same type, so the reference keeps that
                // global's address for the field. A conditional that yields a temporary would not
                // live as long as the mask.
                const double& low = i < 2 ? g_shift_low : g_height_low;
                const double& high = i < 2 ? g_shift_high : g_height_high;
                made = toggle(mask, v.shift[i], row,
                              {{static_cast<int16_t>(row + 1), real(v.offsets[i], 13, low, high)}}) &&
                       made;
                made = toggle(mask, v.scale[i], static_cast<int16_t>(row + 2),
                              {{static_cast<int16_t>(row + 3), real(v.factors[i], 12, g_factor_low, g_factor_high)}}) &&
                       made;
            }
            made = toggle(mask, v.swap, 21, {{22, choice(v.swap_mode, kSwapModes, 28)}}) && made;
            const int16_t text = EDT_TEXT(zero, int16_t{12}, zero, on, velk::to_addr(v.remark), int16_t{12}, zero);
            const int16_t remark_table = DIS_DATNAM2(table_flags, velk::to_addr(v.remark_table),
                                                     velk::to_addr(g_table_pattern), 0, 0, int16_t{26});
            made = toggle(mask, v.remark_switch, 23,
                          {{24, choice(v.remark_mode, kRemarkModes, 32)}, {25, text}, {26, remark_table}}) &&
                   made;
            // The button row comes last, on field 27; one of its keys is kTableKey, handled by the
            // last callback.
            made = MSK_TAST(zero, kChangeButtons, int16_t{27}, mask) >= 0 && made;
            // Storing from a mask short of a field would write values the user never saw, so it is
            // given up like one that could not be made.
            if (!made) throw std::bad_alloc();
        },
        [&] {
            // Every factor must be usable, whatever its switch says.
            for (int i = 0; i < 3; ++i) {
                // Written as "large enough, go on", so a value that is not a number fails the
                // comparison too and is refused.
                if (std::fabs(v.factors[i]) >= kSmallestFactor) continue;
                message(0, kFactorTooSmall);
                // Answers the field of the refused factor instead of 0: for i = 1 this is 16, the
                // fourth field of the row starting at 13. It has to follow the row layout used
                // when the fields are bound. Nothing has been put into the record yet.
                return static_cast<int16_t>(12 + 4 * i);
            }
            put(v.add, record, 2);
            std::memcpy(record + 4, v.add_prefix, 16);
            put(v.remove, record, 20);
            std::memcpy(record + 22, v.remove_prefix, 16);
            put(v.code_switch, record, 38);
            put(v.code_mode, record, 40);
            put(v.code, record, 42);
            std::memcpy(record + 44, v.code_table, 24);
            put(v.swap, record, 68);
            put(v.swap_mode, record, 70);
            put(v.remark_switch, record, 72);
            put(v.remark_mode, record, 74);
            std::memcpy(record + 76, v.remark, 12);
            std::memcpy(record + 88, v.remark_table, 24);
            for (int i = 0; i < 3; ++i) {
                put(v.shift[i], record, 112 + 2 * static_cast<size_t>(i));
                put(v.scale[i], record, 118 + 2 * static_cast<size_t>(i));
                put(v.offsets[i], record, 124 + 8 * static_cast<size_t>(i));
                put(v.factors[i], record, 148 + 8 * static_cast<size_t>(i));
            }
            written = write(kChange, record) == 0;
            return int16_t{0};
        },
        [](int16_t key) {
            // The code table is edited over the open mask, which goes on afterwards.
            if (key == kTableKey) KTAB_EDI(int16_t{0}, int16_t{0});
            return true;
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}

// Edits what happens when a point to be stored meets an existing number: the behaviour, the
// treatment of protected points, the deviation check with its limits, the protocol and the three
// switches after it.
int16_t PBH_MSK_PSHR(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t record[128];
    if (read(kMerge, record) != 0) return -9;
    struct Values {
        int16_t behaviour, handling, check, protocol, autonumbering, overwriting, averaging;
        char name[14];
    } v{};
    get(v.behaviour, record, 2);
    get(v.handling, record, 4);
    get(v.check, record, 6);
    get(v.protocol, record, 8);
    // The name fills bytes 10 to 23, so the next switch starts at 24.
    std::memcpy(v.name, record + 10, 14);
    get(v.autonumbering, record, 24);
    get(v.overwriting, record, 26);
    get(v.averaging, record, 28);
    bool written = true;
    const int16_t answer = run_settings(
        kPlaceMerge, kMergeMask, kMergeAnchor, kMergePrompt,
        [&](int16_t mask) {
            const int16_t zero = 0, one = 1, two = 2;
            bool made = bind(mask, choice(v.behaviour, kBehaviours, 36), 1);
            made = bind(mask, choice(v.handling, kProtectedHandling, 20), 2) && made;
            made = bind(mask, yes_no(v.check), 3) && made;
            // The button takes input while the check is on.
            const int16_t button = PBH_TAST_NEU(zero, kLimitsButton, v.check, int16_t{4});
            // The button is wrapped in a group that compares v.check with 1. The button's handler
            // tests the same variable again before it opens the limits.
            const int16_t group = button > 0 ? MSK_TOGE(zero, button, int16_t{4}, one) : int16_t{-1};
            if (group > 0) {
                made = MSK_TOGEFLD(int16_t{velk::flags::kEqual}, group, velk::to_addr(&v.check), two, zero, one) >= 0 &&
                       made;
                made = bind(mask, group, 4) && made;
            } else {
                // Without the group the button would not follow the check, so the mask is given up
                // even if the button itself could be bound.
                bind(mask, button, 4);
                made = false;
            }
            // The switch before the name; a file not there yet is begun by
            // the protocol, an existing one is appended to. A name typed
            // without extension is a ".PRT", the files the protocol editor lists.
            const int16_t file =
                DIS_DATNAM2(int16_t{0x080 | 0x020 | 0x800}, velk::to_addr(v.name), velk::to_addr(g_protocol_pattern), 0,
                            velk::to_addr(&v.protocol), int16_t{5});
            // The file object holds the protocol switch as well as the name and takes fields 5 and
            // 6, so the next switch stands on 7.
            made = bind(mask, file, 5, 2) && made;
            made = bind(mask, yes_no(v.autonumbering), 7) && made;
            made = bind(mask, yes_no(v.overwriting), 8) && made;
            made = bind(mask, yes_no(v.averaging), 9) && made;
            if (!made) throw std::bad_alloc();
        },
        [&] {
            put(v.behaviour, record, 2);
            put(v.handling, record, 4);
            put(v.check, record, 6);
            put(v.protocol, record, 8);
            std::memcpy(record + 10, v.name, 14);
            put(v.autonumbering, record, 24);
            put(v.overwriting, record, 26);
            put(v.averaging, record, 28);
            written = write(kMerge, record) == 0;
            return int16_t{0};
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}

// The list of cursor places by itself, here so that other masks can offer the same choice; the
// coordinate mask below uses it for its three axes. The choice is kept in the variable behind the
// given address.
int16_t PBH_KOOR_STELLE(const int16_t& flags, const velk::addr32_t& choice_variable, const int16_t& field) {
    return EDK_PTX(flags, int16_t{24}, choice_variable, kPlaces, int16_t{26}, field);
}

// Edits the cursor, place, zeroing and last-value settings of the three axes. They come from two
// records, one for the coordinates and one for the heights, which the Axis table makes look alike
// to the loops.
int16_t PBH_MSK_KOOR(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t coordinates[128], heights[132];
    // Both records are needed: if either cannot be read, no mask is shown.
    if (PVW_EINS_KOOR(int16_t{1}, coordinates) != 0 || PVW_EINS_HOE(int16_t{1}, heights) != 0) return -9;
    // Per axis (easting, northing, height): offsets of the cursor switch,
    // cursor place, zeroing switch and last-value switch.
    struct Axis {
        uint8_t* record;
        size_t cursor, place, zeroing, last;
    };
    // Easting and northing share a record and alternate in it, the northing lying 4 bytes behind.
    // The loops touch two bytes at each offset; all other bytes go back as they were read.
    const Axis axes[3] = {{coordinates, 2, 10, 26, 34}, {coordinates, 6, 14, 30, 38}, {heights, 2, 6, 14, 18}};
    int16_t values[3][4] = {};
    for (int i = 0; i < 3; ++i) {
        get(values[i][0], axes[i].record, axes[i].cursor);
        int16_t place = 0;
        get(place, axes[i].record, axes[i].place);
        // The record counts the places in the opposite direction to the list. Taking the value
        // from 9 turns it round both ways: a stored 7 is shown as 2 and stored again as 9 - 2 = 7.
        values[i][1] = static_cast<int16_t>(9 - place);
        get(values[i][2], axes[i].record, axes[i].zeroing);
        get(values[i][3], axes[i].record, axes[i].last);
    }
    bool written = true;
    const int16_t answer = run_settings(
        kPlaceInput, kInputMask, kInputAnchor, kInputPrompt,
        [&](int16_t mask) {
            const int16_t zero = 0;
            bool made = true;
            for (int16_t i = 0; i < 3; ++i) {
                // Four fields per axis, so the cursor switches stand on fields 1, 5 and 9 and the
                // last field is 12.
                const int16_t first = static_cast<int16_t>(1 + 4 * i);
                made =
                    toggle(
                        mask, values[i][0], first,
                        {{static_cast<int16_t>(first + 1), PBH_KOOR_STELLE(zero, velk::to_addr(&values[i][1]), zero)},
                         {static_cast<int16_t>(first + 2), yes_no(values[i][2])},
                         {static_cast<int16_t>(first + 3), yes_no(values[i][3])}}) &&
                    made;
            }
            // A mask short of a field would store what the user never saw:
            // it ends as one that could not be made.
            if (!made) throw std::bad_alloc();
        },
        [&] {
            // Copies are taken before the loop below, because it writes the new values into the
            // very buffers that were read.
            uint8_t old_coordinates[sizeof coordinates], old_heights[sizeof heights];
            std::memcpy(old_coordinates, coordinates, sizeof coordinates);
            std::memcpy(old_heights, heights, sizeof heights);
            for (int i = 0; i < 3; ++i) {
                put(values[i][0], axes[i].record, axes[i].cursor);
                put(static_cast<int16_t>(9 - values[i][1]), axes[i].record, axes[i].place);
                put(values[i][2], axes[i].record, axes[i].zeroing);
                put(values[i][3], axes[i].record, axes[i].last);
            }
            // The two records are one setting: both stored or neither, so a
            // write that fails takes back the one written before it.
            const bool coordinates_written = PVW_EINS_KOOR(int16_t{2}, coordinates) == 0;
            // If the coordinates fail, && keeps the heights from being written at all, so there is
            // nothing to take back for them.
            written = coordinates_written && PVW_EINS_HOE(int16_t{2}, heights) == 0;
            if (!written) {
                if (coordinates_written) PVW_EINS_HOE(int16_t{2}, old_heights);
                // Written back even when the coordinate write itself failed, since such a write
                // may have got part of the way. The answers of both restoring calls are not used:
                // written is already false and the user is told.
                PVW_EINS_KOOR(int16_t{2}, old_coordinates);
            }
            return int16_t{0};
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}
