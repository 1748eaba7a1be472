// The module state of the area library and its accessors.
#include <cstring>

#include "flaeche/areas.h"
#include "internal.h"

namespace flaeche {

// The one state every accessor works on, made at the first call. Callers get a reference, so
// whatever they assign is seen by all others at once.
State& state() {
    static State s;
    return s;
}

namespace {

// Mode 1 copies the item to the caller, mode 2 takes the caller's value over. With any other mode
// nothing happens and value keeps what it held, with no status to tell.
void access(int16_t mode, int16_t& item, int16_t& value) {
    if (mode == 1)
        value = item;
    else if (mode == 2)
        item = value;
}

// The settings are a byte block, so the word is copied bytewise. The offsets in use, 14 and 16,
// lie between the rounding words, which end at 13, and the formula at 18.
void access_word(int16_t mode, int offset, int16_t& value) {
    if (mode == 1)
        std::memcpy(&value, state().settings + offset, 2);
    else if (mode == 2)
        std::memcpy(state().settings + offset, &value, 2);
}

}  // namespace
}  // namespace flaeche

using flaeche::access;
using flaeche::state;

void FLB_Z_DATEI(const int16_t& mode, int16_t& value) { access(mode, state().file, value); }
void FLB_Z_FLTAB(const int16_t& mode, int16_t& value) { access(mode, state().areas, value); }
void FLB_Z_TFTAB(const int16_t& mode, int16_t& value) { access(mode, state().parts, value); }
void FLB_Z_AKTFL(const int16_t& mode, int16_t& value) { access(mode, state().area, value); }
void FLB_Z_AKTTF(const int16_t& mode, int16_t& value) { access(mode, state().part, value); }
void FLB_Z_WERT1(const int16_t& mode, int16_t& value) { access(mode, state().edit_table, value); }
void FLB_Z_WERT2(const int16_t& mode, int16_t& value) { access(mode, state().edit_entry, value); }
void FLB_Z_EINST1(const int16_t& mode, int16_t& value) { flaeche::access_word(mode, 14, value); }
void FLB_Z_EINST2(const int16_t& mode, int16_t& value) { flaeche::access_word(mode, 16, value); }

// The caller's array must have room for six words, as 12 bytes are copied in either direction.
void FLB_Z_RUND(const int16_t& mode, int16_t* words) {
    if (words == nullptr) return;
    if (mode == 1)
        std::memcpy(words, state().settings + 2, 12);
    else if (mode == 2)
        std::memcpy(state().settings + 2, words, 12);
}

// The text has a fixed length and gets no closing zero byte. Reading fills a longer buffer with
// blanks and cuts the text for a shorter one; writing blanks the rest of the stored formula, so
// that no end of an earlier, longer one remains.
void FLB_Z_FORMEL(const int16_t& mode, char* formula, int32_t formula_len) {
    if (formula == nullptr || formula_len <= 0) return;
    const size_t n = formula_len < flaeche::kFormulaLen ? static_cast<size_t>(formula_len) : flaeche::kFormulaLen;
    if (mode == 1) {
        std::memcpy(formula, state().settings + 18, n);
        if (static_cast<size_t>(formula_len) > n) std::memset(formula + n, ' ', static_cast<size_t>(formula_len) - n);
    } else if (mode == 2) {
        std::memcpy(state().settings + 18, formula, n);
        if (n < static_cast<size_t>(flaeche::kFormulaLen))
            std::memset(state().settings + 18 + n, ' ', flaeche::kFormulaLen - n);
    }
}

// The settings are part of the state and go back to their initial values too, so they have to be
// read again afterwards.
void flaeche::state_reset() { state() = State{}; }
