// The formula table of one category as the table editor edits it, and its
// writing back into the open formula file. A row whose name was changed is
// written under its new name whether the editor marks it changed or new:
// the record of its old name is gone after the deletion step, so a changed
// row that finds no record of its number is appended under that number.
// A taken-over central formula keeps its number, so one number may stand
// for two formulas of a category: records are deleted and overwritten at
// their own place in the file, never found again by number alone.
#include <cstring>

#include "block/mdb.h"
#include "block/stb.h"
#include "survey/formulas.h"
#include "survey/utils.h"
#include "velk/le.h"

namespace {

constexpr int kRow = 148;
constexpr int kOffFlags = 0, kOffNr = 2, kOffVz = 6, kOffBez = 8, kOffTxt = 48;
constexpr int kBezLen = 40, kTxtLen = 100;
constexpr int16_t kRowChanged = 4, kRowNew = 8, kRowReferenced = 32;
// The record files' answer to a write into a file open for reading only.
constexpr int16_t kMdbReadOnly = -259;
// The record files' answer past the last record of a walk.
constexpr int16_t kMdbEnd = -250;

// A failed delete or write: a set open for reading only refuses every one,
// the first included, so it holds nothing of the edits.
int16_t refused(int16_t rc) { return rc == kMdbReadOnly ? survey::kTableReadOnly : int16_t{-1}; }

// A new record at the end of the file (FMLDAT_SHR mode 1, with MDB's own answer).
int16_t append(int16_t file, uint8_t* r) {
    int32_t rec = 0;
    const int16_t rc =
        MDB_SHR(int16_t{0}, file, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, velk::get_i16(r));
    return rc < 0 ? rc : int16_t{0};
}

int16_t catalogue_handle() {
    int32_t h = 0;
    return FML_ZUST(int16_t{1}, int16_t{1}, h) == 0 && h > 0 ? static_cast<int16_t>(h) : int16_t{0};
}

bool same_name(const uint8_t* a, const uint8_t* b) {
    return V_STR_VERGL(int16_t{1}, reinterpret_cast<const char*>(a), kBezLen, int16_t{kBezLen},
                       reinterpret_cast<const char*>(b), kBezLen, int16_t{kBezLen}) == 1;
}

// The record of the category a changed row stands for: the one of its
// number and name; else one of its number whose name has gone to a row of
// another number (names swapped in the editor). 0 when none is left: the
// row was renamed and its old record deleted.
int32_t record_of_row(int16_t file, int16_t category, int16_t table, const uint8_t* row) {
    const int32_t number = velk::get_i32(row + kOffNr);
    int32_t taken_name = 0, rec = 0;
    int16_t mode = 17;
    uint8_t r[survey::kFormulaSize];
    while (FMLDAT_LES(mode, file, category, int32_t{0}, r, rec) == 0) {
        if (velk::get_i32(r + kOffNr) != number) continue;
        if (same_name(r + kOffBez, row + kOffBez)) return rec;
        if (taken_name != 0) continue;
        uint8_t key[kBezLen], other[kRow];
        std::memcpy(key, r + kOffBez, kBezLen);
        const int16_t at = STB_SUCH(table, velk::to_addr(key));
        if (at <= 0 || STB_LES(table, at, velk::to_addr(other)) < 0 || velk::get_i32(other + kOffNr) != number)
            taken_name = rec;
    }
    return taken_name;
}

}  // namespace

// The table holds every formula of the category or is not handed out: the
// editor deletes from the file every record whose name the table lacks, so
// a formula left out because its read or its row failed would be lost when
// the editor is closed. Only the end of the walk (no further record) ends
// the load.
void FML_TED_LES(const int16_t& category, int16_t& table) {
    table = STB_NEU(int16_t{0}, "", 0, int16_t{kRow}, int16_t{3}, int16_t{kBezLen}, int16_t{kOffBez}, int16_t{0});
    const int16_t file = catalogue_handle();
    if (table <= 0 || file <= 0) return;
    MDB_MASK(int16_t{-1}, category);
    int16_t mode = 17;
    int32_t rec = 0;
    uint8_t r[survey::kFormulaSize];
    for (;;) {
        int16_t length = 0, flags = 0;
        std::memset(r, 0, sizeof r);
        const int16_t rc = MDB_LES(mode, file, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, length, flags);
        if (rc == kMdbEnd) return;
        bool taken = rc >= 0;
        if (taken) {
            uint8_t row[kRow] = {};
            const int16_t vz = velk::get_i16(r + 6);
            velk::put_le16(row + kOffFlags, vz > 0 ? kRowReferenced : 0);
            std::memcpy(row + kOffNr, r + 2, 4);
            std::memcpy(row + kOffVz, r + 6, 2);
            std::memcpy(row + kOffBez, r + 8, kBezLen);
            std::memcpy(row + kOffTxt, r + 48, kTxtLen);
            // A second record of a name the table holds (names are unique in
            // a category) is not shown; its name is in the table, so nothing
            // of it is deleted.
            const int16_t put = STB_SHR(table, int16_t{0}, velk::to_addr(row));
            taken = put >= 0 || put == block::kStbKeyExists;
        }
        if (!taken) {
            // A memory table: its closing writes nothing.
            (void)STB_ZU(int16_t{0}, table);
            table = -1;
            return;
        }
    }
}

namespace survey {

int16_t fml_table_write(int16_t category, int16_t table) {
    const int16_t file = catalogue_handle();
    if (table <= 0 || file <= 0) return -1;
    int32_t highest = 0;
    FML_ZUST(int16_t{1}, int16_t{2}, highest);

    // Records whose name is no longer in the table go: the record walked,
    // the walk goes on with the next one.
    int16_t mode = 17;
    int32_t rec = 0;
    uint8_t r[kFormulaSize];
    while (FMLDAT_LES(mode, file, category, int32_t{0}, r, rec) == 0) {
        uint8_t key[kBezLen];
        std::memcpy(key, r + 8, kBezLen);
        const int16_t at = STB_SUCH(table, velk::to_addr(key));
        if (at > 0) continue;
        // A search that failed does not say the name left the table.
        if (at < 0) return -1;
        const int16_t rc = MDB_LOE(int16_t{0}, file, rec);
        if (rc < 0) return refused(rc);
    }

    // A row that cannot be read or written ends the write: the caller
    // gives the file back as it was rather than keep part of the edits.
    const int16_t rows = STB_INFO(table, int16_t{7});
    for (int32_t i = 1; i <= rows; ++i) {
        uint8_t row[kRow];
        if (STB_LES(table, i, velk::to_addr(row)) < 0) return -1;
        const int16_t flags = velk::get_i16(row + kOffFlags);
        if ((flags & (kRowChanged | kRowNew)) == 0) continue;
        std::memset(r, 0, sizeof r);
        velk::put_le16(r, static_cast<uint16_t>(category));
        std::memcpy(r + 8, row + kOffBez, kBezLen);
        std::memcpy(r + 48, row + kOffTxt, kTxtLen);
        if ((flags & kRowNew) != 0) {
            velk::put_le32(r + 2, static_cast<uint32_t>(highest + 1));
            const int16_t rc = append(file, r);
            if (rc < 0) return refused(rc);
            ++highest;
            continue;
        }
        std::memcpy(r + 2, row + kOffNr, 4);
        std::memcpy(r + 6, row + kOffVz, 2);
        int32_t at = record_of_row(file, category, table, row);
        const int16_t rc =
            at > 0 ? MDB_SHR(int16_t{0}, file, at, velk::to_addr(r), int16_t{kFormulaSize}, category) : append(file, r);
        if (rc < 0) return refused(rc);
    }
    if (highest > 0) FML_ZUST(int16_t{2}, int16_t{2}, highest);
    return 0;
}

}  // namespace survey

void FML_TED_SHR(const int16_t& category, const int16_t& table) { survey::fml_table_write(category, table); }
