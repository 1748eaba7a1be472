// Formula categories from the library's binary texts, read entry by entry,
// and the evaluation of formula texts. Every entry read is checked for its
// full length, so a short or missing text ends a walk instead of reading
// stale bytes.
#include "survey/categories.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "block/stb.h"
#include "screen/textout.h"
#include "velk/msgbox.h"
#include "survey/formulas.h"
#include "symcalc/calc.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"
#include "velk/le.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kTxtNames = 7724;
constexpr int16_t kTxtParams = 7725;
constexpr int16_t kTxtDefaultNames = 7750;
constexpr int16_t kTxtDefaultTexts = 7751;
constexpr int16_t kHelpBase = 7720;
// A name entry is a 2-byte category and 80 characters. A parameter entry is three 16-bit words
// (category, help text, anchor) and four slots of 36 bytes: 6 + 4 * 36 = 150. A slot holds 22
// bytes of name, 6 of type and an 8-byte double.
constexpr int kNameEntry = 82, kParamEntry = 150, kSlots = 4, kSlotSize = 36;
constexpr int kSlotName = 22, kSlotType = 6;
constexpr int kFormulaLen = 100;

int16_t g_walk = 0;  // index of the next entry of the category walk

// The array size is both the length read and the stride of the list, so out must be declared with
// exactly the entry size of the text it is used for.
template <size_t N>
bool entry(int16_t text, int index, std::array<uint8_t, N>& out) {
    const int32_t offset = static_cast<int32_t>(index) * static_cast<int32_t>(N);
    // The text is addressed by a 16-bit offset. With 150-byte entries index 218 (32700) is the
    // last that fits; 219 would give 32850 and ends the walk.
    if (offset > INT16_MAX) return false;
    return PTX_LESB(text, static_cast<int16_t>(offset), out.data(), static_cast<int16_t>(N)) == static_cast<int16_t>(N);
}

// The index of the category's entry in the text, or -1.
template <size_t N>
int find(int16_t text, int16_t category, std::array<uint8_t, N>& out) {
    // The first match wins and stays in out for the caller to read. After -1 out may hold another
    // category's entry and must not be used.
    for (int i = 0; entry(text, i, out); ++i)
        if (velk::get_i16(out.data()) == category) return i;
    return -1;
}

// A name or type field without blanks, upper-cased.
std::string normal(const uint8_t* field, int len) {
    char buf[kSlotName];
    // The buffer is as long as the name field, the longer of the two fields passed in; a len above
    // 22 would overrun it.
    std::memcpy(buf, field, static_cast<size_t>(len));
    int16_t n = 0;
    NORMTX(buf, len, static_cast<int16_t>(len), n);
    return velk::field_string(buf, n);
}

struct Slot {
    std::string name, type;
    double value = 0.0;
};

// Reads the category's four parameter slots for both the evaluation and the definitions handed to
// the editor. When the category has no entry, slots is left as it was.
bool slots_of(int16_t category, std::array<Slot, kSlots>& slots) {
    std::array<uint8_t, kParamEntry> e{};
    if (find(kTxtParams, category, e) < 0) return false;
    for (int s = 0; s < kSlots; ++s) {
        const uint8_t* p = e.data() + 6 + s * kSlotSize;
        slots[static_cast<size_t>(s)].name = normal(p, kSlotName);
        slots[static_cast<size_t>(s)].type = normal(p + kSlotName, kSlotType);
        double v = 0.0;
        // Copied bytewise because the value is not aligned in the entry: the first one starts at 6
        // + 22 + 6 = 34.
        std::memcpy(&v, p + kSlotName + kSlotType, sizeof v);
        slots[static_cast<size_t>(s)].value = v;
    }
    return true;
}

// The size a type gives its value ("R*8": 8), 0 when it gives none.
int size_of(const std::string& type) {
    if (type.size() < 3) return 0;
    switch (type[2]) {
        case '1': return 1;
        case '2': return 2;
        case '4': return 4;
        case '8': return 8;
        default: return 0;
    }
}

}  // namespace

int16_t FML_KAT_BEZ(const int16_t& category, char* name, int32_t name_len) {
    velk::set_field(name, name_len, "");
    std::array<uint8_t, kNameEntry> e{};
    if (find(kTxtNames, category, e) < 0) return -1;
    velk::set_field(name, name_len, std::string_view(reinterpret_cast<const char*>(e.data() + 2), 80));
    return 0;
}

// Hands out a memory table with the raw 82-byte entries as rows, so the category is read back from
// a row's first two bytes. The caller closes the table; a number of 0 or below means there is
// none.
void FML_KAT_STB(int16_t& table) {
    table = STB_NEU(int16_t{0}, "", 0, int16_t{kNameEntry}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (table <= 0) return;
    std::array<uint8_t, kNameEntry> e{};
    // A list without every category is not handed out.
    for (int i = 0; entry(kTxtNames, i, e); ++i) {
        if (STB_SHR(table, int16_t{0}, velk::to_addr(e.data())) < 0) {
            (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
            table = -1;
            return;
        }
    }
}

int16_t FML_KAT_PAR(const int16_t& category, void* definitions) {
    auto* out = static_cast<uint8_t*>(definitions);
    // The caller provides 144 bytes. Clearing them first leaves four empty slots when the category
    // is unknown, and formula_check passes over slots without a name.
    std::memset(out, 0, kSlots * kSlotSize);
    std::array<Slot, kSlots> slots;
    if (!slots_of(category, slots)) return -1;
    for (int s = 0; s < kSlots; ++s) {
        uint8_t* p = out + s * kSlotSize;
        const Slot& sl = slots[static_cast<size_t>(s)];
        // One byte less than the field is copied, so the zero from the clearing above always ends
        // the name, and likewise the type below.
        std::memcpy(p, sl.name.data(), std::min<size_t>(sl.name.size(), kSlotName - 1));
        std::memcpy(p + kSlotName, sl.type.data(), std::min<size_t>(sl.type.size(), kSlotType - 1));
        std::memcpy(p + kSlotName + kSlotType, &sl.value, sizeof sl.value);
    }
    return 0;
}

int16_t FML_KAT_HLF(const int16_t& category, int16_t& help_text, int16_t& anchor) {
    help_text = 0;
    anchor = 0;
    std::array<uint8_t, kParamEntry> e{};
    if (find(kTxtParams, category, e) < 0) return -1;
    // The entry stores the help text relative to the base: a stored 3 means text 7723.
    help_text = static_cast<int16_t>(kHelpBase + velk::get_i16(e.data() + 2));
    anchor = velk::get_i16(e.data() + 4);
    return 0;
}

// Steps through the category list, one category per call. Mode 1 starts over and is changed to 2,
// so a caller can loop with the same variable. The position is shared by all callers, so a new
// start also moves a walk already under way.
int16_t FML_KAT_NXT(int16_t& mode) {
    if (mode == 1) {
        g_walk = 0;
        mode = 2;
    } else if (mode != 2) {
        return -2;
    }
    std::array<uint8_t, kNameEntry> e{};
    // The index advances only after a full read, so further calls at the end of the list keep
    // answering -1.
    if (!entry(kTxtNames, g_walk, e)) return -1;
    ++g_walk;
    return velk::get_i16(e.data());
}

int16_t FML_KAT_STDF(const int16_t& category, char* name, int32_t name_len, char* formula, int32_t formula_len) {
    velk::set_field(name, name_len, "");
    velk::set_field(formula, formula_len, "");
    std::array<uint8_t, 42> n{};
    std::array<uint8_t, 102> t{};
    for (int i = 0; entry(kTxtDefaultNames, i, n) && entry(kTxtDefaultTexts, i, t); ++i) {
        // The two lists run in parallel: name and text belong together by index, and both must
        // carry the category. The shorter list ends the search.
        if (velk::get_i16(n.data()) != category || velk::get_i16(t.data()) != category) continue;
        velk::set_field(name, name_len, std::string_view(reinterpret_cast<const char*>(n.data() + 2), 40));
        velk::set_field(formula, formula_len, std::string_view(reinterpret_cast<const char*>(t.data() + 2), 100));
        return 0;
    }
    return -1;
}

// Needs a started catalogue, whose file handle FML_ZUST supplies; without one the answer is -4,
// and -1 when the record cannot be read. The formula is cleared before either check.
int16_t FML_TXT_NR(const int32_t& number, char* formula, int32_t formula_len) {
    velk::set_field(formula, formula_len, "");
    int32_t handle = 0;
    if (FML_ZUST(int16_t{1}, int16_t{1}, handle) != 0 || handle <= 0) return -4;
    uint8_t r[survey::kFormulaSize];
    std::memset(r, 0, sizeof r);
    int16_t mode = 0;
    int32_t recno = 0;
    if (FMLDAT_LES(mode, static_cast<int16_t>(handle), int16_t{0}, number, r, recno) != 0) return -1;
    velk::set_field(formula, formula_len, std::string_view(reinterpret_cast<const char*>(r + 48), 100));
    return 0;
}

// Evaluates a formula with the category's parameters taken from the caller's block. The return
// value only tells whether each parameter type had a size; whether the calculation worked is in
// interpreter_status, so both have to be checked.
int16_t FML_INPR_T(const int16_t& /*mode*/, const char* formula, int32_t formula_len, const int16_t& category,
                   const velk::addr32_t& block, double& result, int16_t& interpreter_status) {
    result = 0.0;
    interpreter_status = 0;
    // The interpreter reads the text in place: a copy of exactly 100 characters.
    char text[kFormulaLen];
    velk::set_field(text, kFormulaLen, std::string_view(formula, static_cast<size_t>(std::max(0, formula_len))));
    // The descriptor carries only the address of text, so text has to live until ZCH_END.
    const symcalc::SourceDesc desc{symcalc::kSourceMemory, kFormulaLen, static_cast<int32_t>(velk::to_addr(text))};
    const int16_t source = ZCH_NEU(desc);
    int16_t table = 0;
    // Without its table the symbols are not defined: the calculation below says so.
    (void)SYM75_INI(int16_t{0}, table, int16_t{100});
    int16_t status = 0;
    std::array<Slot, kSlots> slots;
    if (slots_of(category, slots)) {
        uint32_t offset = 0;
        for (const Slot& s : slots) {
            if (s.name.empty()) continue;
            // The parameters lie packed in the block, in slot order and without padding: types
            // I*2, R*8 and R*4 are expected at offsets 0, 2 and 10. Slots without a name take no
            // room.
            SYM75_ADEF(int16_t{1}, s.name.data(), static_cast<int32_t>(s.name.size()), s.type.data(),
                       static_cast<int32_t>(s.type.size()), int16_t{0}, int16_t{0}, block + offset);
            const int size = size_of(s.type);
            if (size == 0) {
                BEEP();
                status = -2;
            }
            offset += static_cast<uint32_t>(size);
        }
    }
    (void)ZCH_LES(int16_t{0});  // a source not read: the calculation below says so
    interpreter_status = CALC75(result, int16_t{0});
    // Releasing the calculator's tables: nothing to lose.
    (void)SYM75_END(int16_t{1});
    (void)ZCH_END(source);
    return status;
}

// Translates an interpreter status into the number of its message text. Every other status, 0
// included, gives -1, which FML_TEST takes as nothing to report.
int16_t FML_INPERR(const int16_t& status) {
    switch (status) {
        case -1: return 7730;
        case -7: return 7731;
        case -9: return 7732;
        case -10: return 7733;
        case -11: return 7734;
        case -14: return 7735;
        case -16: return 7736;
        case -17: return 7737;
        case -18: return 7738;
        case -19: return 7739;
        default: return -1;
    }
}

namespace survey {

// Trial run of a formula with the default values in place of a caller's block. The formula must
// have 100 readable characters, as no length is passed, and definitions has the 144-byte layout
// that FML_KAT_PAR fills.
int16_t formula_check(const char* formula, const uint8_t* definitions, int16_t& interpreter_status) {
    char text[kFormulaLen];
    std::memcpy(text, formula, kFormulaLen);
    const symcalc::SourceDesc desc{symcalc::kSourceMemory, kFormulaLen, static_cast<int32_t>(velk::to_addr(text))};
    const int16_t source = ZCH_NEU(desc);
    int16_t table = 0;
    // Without its table the symbols are not defined: the calculation below says so.
    (void)SYM75_INI(int16_t{0}, table, int16_t{100});
    for (int s = 0; s < kSlots; ++s) {
        const uint8_t* p = definitions + s * kSlotSize;
        // The bounded length also copes with a field filled to its last byte, without a
        // terminating zero.
        const std::string name(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), kSlotName));
        const std::string type(reinterpret_cast<const char*>(p + kSlotName),
                               strnlen(reinterpret_cast<const char*>(p + kSlotName), kSlotType));
        if (name.empty() || type.size() < 3) continue;
        double value = 0.0;
        std::memcpy(&value, p + kSlotName + kSlotType, sizeof value);
        const int size = size_of(type);
        if (type[0] == 'I' && (size == 1 || size == 2 || size == 4)) {
            // The default as an integer of that size; one outside its range is no value.
            const double limit = size == 1 ? 128.0 : size == 2 ? 32768.0 : 2147483648.0;
            // Written as a negation so that NaN is refused too. A default of 200 for I*1 leaves
            // the symbol undefined; one that fits loses its fraction below, 2.7 becoming 2.
            if (!(std::fabs(value) < limit)) continue;
            const int32_t v = static_cast<int32_t>(value);
            const int16_t v16 = static_cast<int16_t>(v);
            if (size == 4) {
                SYM75_ADEF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), "I*4", 3, int16_t{0}, int16_t{0},
                           velk::to_addr(&v));
            } else {
                // One-byte integers are defined as I*2 as well, with the value widened to 16 bits.
                SYM75_ADEF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), "I*2", 3, int16_t{0}, int16_t{0},
                           velk::to_addr(&v16));
            }
        } else if (type[0] == 'R' && size == 4) {
            const float f = static_cast<float>(value);
            SYM75_ADEF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), "R*4", 3, int16_t{0}, int16_t{0},
                       velk::to_addr(&f));
        } else if (type[0] == 'R' && size == 8) {
            SYM75_ADEF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), "R*8", 3, int16_t{0}, int16_t{0},
                       velk::to_addr(&value));
        }
    }
    (void)ZCH_LES(int16_t{0});  // a source not read: the calculation below says so
    double result = 0.0;
    interpreter_status = CALC75(result, int16_t{0});
    // Releasing the calculator's tables: nothing to lose.
    (void)SYM75_END(int16_t{1});
    (void)ZCH_END(source);
    return FML_INPERR(interpreter_status);
}

}  // namespace survey

// The definition starts with the 4-byte address of the formula, followed by three 16-bit words,
// which puts the parameter slots at byte 10. This is the packed FormulaEdit record after its
// header, so the two layouts must change together.
int16_t FML_TEST(const void* definition) {
    const auto* d = static_cast<const uint8_t*>(definition);
    const velk::addr32_t formula = velk::get_le32(d);
    if (formula == 0) return 0;
    int16_t status = 0;
    const int16_t message = survey::formula_check(velk::from_addr<const char>(formula), d + 10, status);
    // Only a status with a message text fails the test; the -1 returned after the message makes
    // the editor field keep the cursor.
    if (message < 0) return 0;
    const char none = '\0';
    MLD_ALLG(int16_t{0}, int16_t{0}, message, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    return -1;
}
