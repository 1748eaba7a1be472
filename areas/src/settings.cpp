// Settings of the area management (configuration record 10250) and the
// error-limit formula.
#include <cmath>
#include <cstring>

#include "flaeche/areas.h"
#include "internal.h"
#include "survey/categories.h"
#include "survey/formulas.h"
#include "velk/cnf.h"

namespace flaeche {
namespace {

constexpr int16_t kConfigKind = 2;
// The formula category of the error limit of areas computed from coordinates.
constexpr int16_t kCategory = 30;
bool bad(int16_t mode, int16_t kind) { return mode != 0 || (kind != 1 && kind != 2); }

// Layout of the settings record: the version at 0, six rounding words from 2 to 13, two single
// words at 14 and 16, the formula from 18 on. The first three rounding words are decimals, and
// their default 9 switches rounding off; the last three are methods.
void set_defaults(uint8_t* rec) {
    std::memset(rec, 0, kSettingsLen);
    set_i16(rec, 0, kVersion);
    const int16_t words[6] = {9, 9, 9, 1, 1, 1};
    for (int i = 0; i < 6; ++i) set_i16(rec, 2 + 2 * i, words[i]);
    char name[40];
    char formula[kFormulaLen];
    if (FML_KAT_STDF(kCategory, name, 40, formula, kFormulaLen) == 0)
        std::memcpy(rec + 18, formula, kFormulaLen);
    else
        std::memset(rec + 18, ' ', kFormulaLen);
}

// The leading zero byte is tested separately because a zeroed buffer holds no blanks to trim.
bool blank(const char* text, int32_t len) {
    return text == nullptr || text[0] == '\0' || velk::field_length(text, len) == 0;
}

}  // namespace
}  // namespace flaeche

using namespace flaeche;

void FLB_EINST_LES(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (bad(mode, kind)) {
        status = -1;
        return;
    }
    uint8_t rec[kSettingsLen] = {};
    const int16_t n = CNF_LES(kConfigKind, kConfigRecord, velk::to_addr(rec), int16_t{kSettingsLen});
    // A record of another length or version is not converted but replaced as a whole by the
    // defaults, and the status is still 0.
    if (n != kSettingsLen || i16(rec, 0) != kVersion) set_defaults(rec);
    std::memcpy(state().settings, rec, kSettingsLen);
    status = 0;
}

void FLB_EINST_SHR(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (bad(mode, kind)) {
        status = -1;
        return;
    }
    // The version is stamped before writing, since FLB_EINST_LES discards a record without it.
    set_i16(state().settings, 0, kVersion);
    const int16_t st = CNF_SHR(kConfigKind, kConfigRecord, velk::to_addr(state().settings), int16_t{kSettingsLen});
    status = st < 0 ? st : int16_t{0};
}

void FLB_FML_INI(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (bad(mode, kind)) {
        status = -1;
        return;
    }
    status = FML_INI() < 0 ? int16_t{-2} : int16_t{0};
}

void FLB_FML_END(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (bad(mode, kind)) {
        status = -1;
        return;
    }
    FML_END();
    status = 0;
}

void FLB_FML_SETZ(const int16_t& mode, const int16_t& kind, const char* formula, int32_t formula_len, int16_t& status) {
    status = -1;
    if (bad(mode, kind) || blank(formula, formula_len)) return;
    char padded[kFormulaLen];
    // The formula is held at fixed length: a shorter text is filled up with blanks, a longer one
    // cut off. This changes only the settings in memory; FLB_EINST_SHR writes them.
    std::memset(padded, ' ', kFormulaLen);
    std::memcpy(padded, formula, static_cast<size_t>(formula_len < kFormulaLen ? formula_len : kFormulaLen));
    if (std::memcmp(padded, state().settings + 18, kFormulaLen) != 0)
        std::memcpy(state().settings + 18, padded, kFormulaLen);
    status = 0;
}

void FLB_FEHLERGRENZE(const int16_t& mode, const int16_t& kind, const double& area, double& permitted,
                      int16_t& status) {
    // The limit is 0.0 unless the formula was evaluated, which compare in the computation runs
    // relies on. A bad parameter or a blank formula answers -1, a failed evaluation -3.
    permitted = 0.0;
    status = -1;
    if (bad(mode, kind)) return;
    const char* formula = reinterpret_cast<const char*>(state().settings + 18);
    if (blank(formula, kFormulaLen)) return;
    // The one parameter of the category: F, the area (8 bytes).
    const double parameter = std::fabs(area);
    // The sign of the area is dropped, so -250.0 and 250.0 get the same limit.
    double value = 0.0;
    int16_t interpreter = 0;
    const int16_t st =
        FML_INPR_T(int16_t{0}, formula, kFormulaLen, kCategory, velk::to_addr(&parameter), value, interpreter);
    // The interpreter reports through two values, and a negative one in either discards the
    // result.
    if (st < 0 || interpreter < 0) {
        status = -3;
        return;
    }
    permitted = value;
    status = 0;
}
