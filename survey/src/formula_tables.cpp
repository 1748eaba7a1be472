// The formula table of one category as the table editor edits it, and its
// writing back into the open formula file. A row whose name was changed is
// written under its new name whether the editor marks it changed or new:
// the record of its old name is gone after the deletion step, so a changed
// row that finds no record of its number is appended under that number.
#include <cstring>

#include "block/stb.h"
#include "survey/formulas.h"
#include "velk/le.h"

namespace {

constexpr int kRow = 148;
constexpr int kOffFlags = 0, kOffNr = 2, kOffVz = 6, kOffBez = 8, kOffTxt = 48;
constexpr int kBezLen = 40, kTxtLen = 100;
constexpr int16_t kRowChanged = 4, kRowNew = 8, kRowReferenced = 32;

int16_t catalogue_handle() {
    int32_t h = 0;
    return FML_ZUST(int16_t{1}, int16_t{1}, h) == 0 && h > 0 ? static_cast<int16_t>(h) : int16_t{0};
}

}  // namespace

void FML_TED_LES(const int16_t& category, int16_t& table) {
    table = STB_NEU(int16_t{0}, "", 0, int16_t{kRow}, int16_t{3}, int16_t{kBezLen}, int16_t{kOffBez}, int16_t{0});
    const int16_t file = catalogue_handle();
    if (table <= 0 || file <= 0) return;
    int16_t mode = 17;
    int32_t rec = 0;
    uint8_t r[survey::kFormulaSize];
    while (FMLDAT_LES(mode, file, category, int32_t{0}, r, rec) == 0) {
        uint8_t row[kRow] = {};
        const int16_t vz = velk::get_i16(r + 6);
        velk::put_le16(row + kOffFlags, vz > 0 ? kRowReferenced : 0);
        std::memcpy(row + kOffNr, r + 2, 4);
        std::memcpy(row + kOffVz, r + 6, 2);
        std::memcpy(row + kOffBez, r + 8, kBezLen);
        std::memcpy(row + kOffTxt, r + 48, kTxtLen);
        STB_SHR(table, int16_t{0}, velk::to_addr(row));
    }
}

void FML_TED_SHR(const int16_t& category, const int16_t& table) {
    const int16_t file = catalogue_handle();
    if (table <= 0 || file <= 0) return;
    int32_t highest = 0;
    FML_ZUST(int16_t{1}, int16_t{2}, highest);

    // Records whose name is no longer in the table go.
    int16_t mode = 17;
    int32_t rec = 0;
    uint8_t r[survey::kFormulaSize];
    while (FMLDAT_LES(mode, file, category, int32_t{0}, r, rec) == 0) {
        uint8_t key[kBezLen];
        std::memcpy(key, r + 8, kBezLen);
        if (STB_SUCH(table, velk::to_addr(key)) <= 0) FMLDAT_LOE(file, category, velk::get_i32(r + 2));
    }

    const int16_t rows = STB_INFO(table, int16_t{7});
    for (int32_t i = 1; i <= rows; ++i) {
        uint8_t row[kRow];
        if (STB_LES(table, i, velk::to_addr(row)) < 0) continue;
        const int16_t flags = velk::get_i16(row + kOffFlags);
        if ((flags & (kRowChanged | kRowNew)) == 0) continue;
        std::memset(r, 0, sizeof r);
        velk::put_le16(r, static_cast<uint16_t>(category));
        std::memcpy(r + 8, row + kOffBez, kBezLen);
        std::memcpy(r + 48, row + kOffTxt, kTxtLen);
        if ((flags & kRowNew) != 0) {
            velk::put_le32(r + 2, static_cast<uint32_t>(highest + 1));
            if (FMLDAT_SHR(int16_t{1}, file, r) == 0) ++highest;
            continue;
        }
        std::memcpy(r + 2, row + kOffNr, 4);
        std::memcpy(r + 6, row + kOffVz, 2);
        if (FMLDAT_SHR(int16_t{2}, file, r) == -2) FMLDAT_SHR(int16_t{1}, file, r);
    }
    if (highest > 0) FML_ZUST(int16_t{2}, int16_t{2}, highest);
}
