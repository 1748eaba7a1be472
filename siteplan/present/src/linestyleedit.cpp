// The line-style table in the table editor (layout 3200). The macro-line
// column is a text field wrapped so that, while it is being edited, F2
// offers the macro lines of VELK.LIN to choose from.
#include <algorithm>
#include <cstring>

#include "block/lvs.h"
#include "block/stb.h"
#include "present_internal.h"
#include "screen/registry.h"
#include "sitelib/linedraw.h"
#include "sitelib/plotrep.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"

namespace sitelib::present {
namespace {

constexpr int16_t kChoiceKey = 273;
constexpr int16_t kMacroColumn = 2, kMacroOffset = 8, kNameLength = 8, kStyleRecord = 52, kMacroRecord = 48;
constexpr int16_t kMsgActive = 120, kMsgLeft = 128, kMsgCancelled = 129;
constexpr int32_t kWrapperSize = 14;  // header, wrapped handle, active flag
constexpr int16_t kStyleKeyType = 2;
constexpr char kStyleFile[] = "LISTIL.STB";
constexpr int16_t kTxtForeignStyles = 23147;

// "LISTIL.STB" holds no line styles (another table's layout).
void report_foreign_styles() {
    PTV_EIN(kTxtForeignStyles);
    PTVTXT(kStyleFile, static_cast<int32_t>(sizeof kStyleFile - 1), static_cast<int16_t>(sizeof kStyleFile - 1));
    const int16_t kind = 1, buffer = -1, none = 0;
    MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

struct MacroField {
    bool active = false;
    velk::lineedit::SpecialKeyHandler previous = nullptr;
};
MacroField& macro_field() {
    static MacroField m;
    return m;
}

// F2 in the macro-line field: the chosen name into the field.
int16_t special_key(int16_t& key, char* buffer, const int16_t& length) {
    MacroField& m = macro_field();
    if (!m.active || key != kChoiceKey) return m.previous != nullptr ? m.previous(key, buffer, length) : int16_t{0};
    char chosen[kMacroRecord];
    if (MLINWAHL(chosen, kMacroRecord) == 0 && buffer != nullptr) {
        const int16_t n = std::clamp<int16_t>(length, 0, velk::lineedit::kWorkBuffer);
        std::memset(buffer, ' ', static_cast<size_t>(n));
        std::memcpy(buffer, chosen, static_cast<size_t>(std::min<int16_t>(n, kNameLength)));
        key = 0;
    }
    return 1;
}

// Passes every message to the wrapped text field and notes while it is
// the active field of the row dialog.
int32_t wrapper(const int16_t& message, void* record, void* a, void* b) {
    // The size query comes before the record exists.
    if (message == screen::kPozMsgSize) return kWrapperSize;
    if (message == screen::kPozMsgCreated) return 0;
    const int16_t wrapped = velk::get_i16(static_cast<uint8_t*>(record) + 10);
    switch (message) {
        case screen::kPozMsgDeleted:
            if (wrapped > 0) POZ_LOE(wrapped);
            macro_field().active = false;
            return 0;
        case kMsgActive: macro_field().active = true; break;
        case kMsgLeft:
        case kMsgCancelled: macro_field().active = false; break;
        default: break;
    }
    return wrapped > 0 ? POZ_CALL(message, wrapped, a, b) : 0;
}

int16_t macro_line_field(LvsControl& list) {
    const velk::addr32_t variable = STB_TEDSZG(kMacroOffset, list);
    if (variable == 0) return 0;
    const int16_t zero = 0, options = velk::edit::kEnabled;
    const int16_t text = EDT_TEXT(zero, kNameLength, zero, options, variable, kNameLength, zero);
    if (text <= 0) return 0;
    const PozHandler h = wrapper;
    const int16_t field = POZ_NEU(zero, h, zero, zero, zero);
    if (field <= 0) {
        POZ_LOE(text);
        return 0;
    }
    velk::addr32_t record = 0;
    POZ_ZEIG(field, record);
    velk::put_le16(velk::from_addr<uint8_t>(record) + 10, static_cast<uint16_t>(text));
    return field;
}

}  // namespace
}  // namespace sitelib::present

using namespace sitelib::present;

int16_t LIS_TED(const int16_t& mode, const int16_t& handle, const int16_t& layout, int16_t& current) {
    LvsControl list{};
    int16_t size = 0;
    const int16_t ready = STB_TEDVOR(int16_t{0}, handle, layout, list, size);
    if (ready != 0) return ready;
    if (const int16_t field = macro_line_field(list); field > 0) STB_TEDFLD(kMacroColumn, field, list);
    MacroField& m = macro_field();
    m.active = false;
    velk::lineedit::SpecialKeyHandler previous = nullptr;
    SET_ESF(int16_t{2}, previous);
    m.previous = previous != special_key ? previous : nullptr;
    velk::lineedit::SpecialKeyHandler mine = special_key;
    SET_ESF(int16_t{1}, mine);
    const int16_t result = STB_TEDLVS(mode, handle, list, current);
    velk::lineedit::SpecialKeyHandler restore = m.previous;
    SET_ESF(restore != nullptr ? int16_t{1} : int16_t{0}, restore);
    m = MacroField{};
    STB_TEDEND(list);
    return result;
}

// A table of another layout is not shown: its rows are not line styles and
// would not fit the style record. An edit whose table cannot be stored is
// reported and answered with the store's status.
int16_t LIS_EDIT(const int16_t& mode, const int16_t&, char* name, int32_t name_len) {
    int16_t status = 0;
    const int16_t table = LIS_STB(int16_t{0}, int16_t{0}, status);
    if (table <= 0) return status != 0 ? status : int16_t{-1};
    if (STB_INFO(table, int16_t{3}) != kStyleRecord || STB_INFO(table, int16_t{4}) != kStyleKeyType ||
        STB_INFO(table, int16_t{5}) != kNameLength || STB_INFO(table, int16_t{6}) != 0) {
        report_foreign_styles();
        return block::kStbBadHeader;
    }
    int16_t row = 0;
    const int16_t result = LIS_TED(mode, table, text_number(3200), row);
    if (row > 0 && name != nullptr) {
        // The layout is checked above: the row fits the style record.
        uint8_t record[kStyleRecord];
        if (STB_LES(table, row, velk::to_addr(record)) > 0)
            std::memcpy(name, record, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kNameLength)));
    }
    const int16_t stored = STB_ZU(int16_t{1}, table);
    LIS_DST_LES(int16_t{-1}, "", 0, nullptr, status);
    if (stored < 0) {
        report_not_stored(kStyleFile);
        return stored;
    }
    return row > 0 ? row : result;
}
