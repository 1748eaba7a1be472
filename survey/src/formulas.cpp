// The tolerance formula file. Records are read and written through the
// record-file layer with little-endian field helpers; the catalogue state
// never keeps a failed handle, so a later read meets "no catalogue" rather
// than a stale set number.
#include "survey/formulas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "block/mdb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "survey/utils.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace {

constexpr char kFileName[] = "FML_DAT.MD7";
constexpr int16_t kTxtDescription = 7744;
constexpr int16_t kTxtDefaultNames = 7750;
constexpr int16_t kTxtDefaultTexts = 7751;
constexpr int kNameEntry = 42;
constexpr int kTextEntry = 102;
constexpr int kOffNr = 2, kOffVz = 6, kOffBez = 8, kOffTxt = 48;
constexpr int kBezLen = 40, kTxtLen = 100;
constexpr int16_t kTxtCategories = 7724;
// What the file layer answers for a name that is not there, and the folder bit.
constexpr int16_t kNotFound = -2, kPathNotFound = -3, kFolder = 0x10;
// The record files' answer past the last record of a walk.
constexpr int16_t kMdbEnd = -250;
constexpr int kNameEntryList = 82;
constexpr int16_t kTxtAskCreate = 7741;
constexpr int16_t kTxtTakenOver = 7745;
constexpr int16_t kTxtAskTakeOver = 7746;
constexpr int16_t kTxtNotTakenOver = 23753;

struct Catalogue {
    int16_t handle = 0;
    int32_t highest = 0;
};
Catalogue g_state;

int16_t category_of(const uint8_t* r) { return static_cast<int16_t>(velk::get_le16(r)); }
int32_t number_of(const uint8_t* r) { return static_cast<int32_t>(velk::get_le32(r + kOffNr)); }

void blank_name_and_text(uint8_t* r) { std::memset(r + kOffBez, ' ', kBezLen + kTxtLen); }

// The central file's path: the system folder joined with the name,
// upper-cased and without its padding. Empty when there is no system folder.
// Blanks inside the path stay: a system folder such as "VELK Zentral" names
// another folder without them.
std::string central_path() {
    char name[sizeof kFileName];
    std::memcpy(name, kFileName, sizeof name);
    char path[260];
    const int16_t n = CPROJEKT(int16_t{0}, name, static_cast<int32_t>(sizeof kFileName - 1), path, 260);
    if (n <= 0) return {};
    const auto len = static_cast<int16_t>(velk::field_length(path, std::min<int32_t>(n, 260)));
    GROSS(path, 260, len);
    return velk::field_string(path, len);
}

int16_t open_file(const std::string& name, bool read_only) {
    if (name.empty()) return -1;
    const int16_t kind = read_only ? 2 : 1;
    const int16_t h = MDB_AUF(kind, name.data(), static_cast<int32_t>(name.size()));
    return h > 0 ? h : static_cast<int16_t>(-1);
}

// The largest formula number of the file (0 for an empty file); -1 when a
// record cannot be read (damaged, memory refused): a number counted from
// part of the file would be given again to a new formula.
int32_t highest_number(int16_t handle) {
    int32_t highest = 0, rec = 0;
    int16_t mode = 1;
    uint8_t r[survey::kFormulaSize];
    MDB_MASK(int16_t{0}, int16_t{0});
    for (;;) {
        int16_t len = 0, flags = 0;
        const int16_t rc = MDB_LES(mode, handle, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, len, flags);
        if (rc == kMdbEnd) return highest;
        if (rc < 0) return -1;
        if (len >= kOffNr + 4 && number_of(r) > highest) highest = number_of(r);
    }
}

// Whether the file holds a formula of the category: 1, 0, or -1 when the
// file could not be read (then it is not "none").
int16_t holds_category(int16_t handle, int16_t category) {
    MDB_MASK(int16_t{-1}, category);
    int16_t mode = 17, len = 0, flags = 0;
    int32_t rec = 0;
    uint8_t r[survey::kFormulaSize];
    const int16_t rc = MDB_LES(mode, handle, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, len, flags);
    if (rc >= 0) return 1;
    return rc == kMdbEnd ? int16_t{0} : int16_t{-1};
}

// Closes a file the catalogue wrote to. A set whose write-back failed stays
// open with its data, and the next open of the name would find that set
// rather than the file: it is dropped unwritten, so what is read next is
// what the file holds.
bool close_or_drop(int16_t handle) {
    int16_t h = handle;
    if (FMLDAT_ZU(h) == 0) return true;
    (void)MDB_ZU(int16_t{2}, handle);  // dropped unwritten: the failure is answered
    return false;
}

}  // namespace

namespace survey {
void formulas_reset() { g_state = Catalogue{}; }
}  // namespace survey

int16_t FML_ZUST(const int16_t& mode, const int16_t& item, int32_t& value) {
    if (mode < 0 || mode > 2) return -1;
    if (item != 1 && item != 2) return -2;
    switch (mode) {
        case 0:
            if (item == 1)
                g_state.handle = 0;
            else
                g_state.highest = 0;
            return 0;
        case 1:
            if (g_state.handle == 0) return -3;
            value = item == 1 ? g_state.handle : g_state.highest;
            return 0;
        default:
            if (item == 1)
                g_state.handle = static_cast<int16_t>(value);
            else
                g_state.highest = value;
            return 0;
    }
}

int16_t FMLDAT_NEU(const int16_t& /*mode*/) {
    // A project copy that is there but does not open (damaged, of another
    // version, held by another program) holds the user's formulas: it is
    // never replaced by the defaults.
    if (FMLDAT_EXIST(int16_t{1}) == 1) return -1;
    const int16_t h = MDB_NEU(int16_t{1}, kFileName, static_cast<int32_t>(sizeof kFileName - 1), int16_t{0},
                              int16_t{survey::kFormulaSize}, int16_t{0});
    if (h <= 0) return -1;
    char line[kBezLen];
    std::memset(line, ' ', sizeof line);
    int16_t len = 0;
    PTEXTZ(kTxtDescription, line, kBezLen, int16_t{kBezLen}, len);
    // Without the file index the file is still usable: registering is a courtesy.
    if (velk::field_length(line, kBezLen) > 0)
        (void)INFOTWR(int16_t{0}, kFileName, static_cast<int32_t>(sizeof kFileName - 1), line, kBezLen);
    FMLDAT_STDF(int16_t{0}, h);
    return h;
}

int16_t FMLDAT_AUF(const int16_t& mode, int32_t& highest) {
    const int which = mode & 0xFF;
    const bool read_only = (mode & 256) != 0;
    int16_t h = -1;
    if (which == 1 || which == 3) h = open_file(kFileName, read_only);
    if (h < 0 && (which == 2 || which == 3)) h = open_file(central_path(), read_only);
    if (h < 0) return -1;
    const int32_t n = highest_number(h);
    if (n < 0) {
        // Nothing was changed: the set is dropped unwritten.
        (void)MDB_ZU(int16_t{2}, h);
        return -1;
    }
    highest = n;
    return h;
}

int16_t FMLDAT_ZU(int16_t& handle) {
    if (MDB_ZU(int16_t{0}, handle) < 0) return -1;
    handle = 0;
    return 0;
}

int16_t FMLDAT_EXIST(const int16_t& mode) {
    std::string name;
    if (mode == 1)
        name = kFileName;
    else if (mode == 2)
        name = central_path();
    else
        return -1;
    if (name.empty()) return 0;
    // The name is looked up, never opened: a copy another program holds is
    // there all the same. Only a name that is not found is missing; a look-up
    // that fails otherwise cannot tell, and nothing may be made over it.
    int16_t attributes = 0;
    const int16_t rc = C_ATTRIB(name.data(), static_cast<int32_t>(name.size()), attributes);
    if (rc == kNotFound || rc == kPathNotFound) return 0;
    if (rc >= 0 && (rc & kFolder) != 0) return 0;
    return 1;
}

int16_t FMLDAT_ANZ(const int16_t& mode, const int16_t& handle) {
    if (mode != 1 || handle <= 0) return -1;
    const int32_t n = MDB_INFO(int16_t{1}, handle);
    return n < 0 ? static_cast<int16_t>(-1) : static_cast<int16_t>(n);
}

int16_t FMLDAT_LES(int16_t& mode, const int16_t& handle, const int16_t& category, const int32_t& number, void* record,
                   int32_t& recno) {
    auto* out = static_cast<uint8_t*>(record);
    const int sub = mode & 15;
    const bool in_category = (mode & 16) != 0;
    if (in_category)
        MDB_MASK(int16_t{-1}, category);
    else
        MDB_MASK(int16_t{0}, int16_t{0});
    const int16_t filter = static_cast<int16_t>(in_category ? 16 : 0);
    int16_t status = 0;
    if (sub == 1 || sub == 2) {
        uint8_t r[survey::kFormulaSize];
        int16_t len = 0, flags = 0;
        if (MDB_LES(mode, handle, recno, velk::to_addr(r), int16_t{survey::kFormulaSize}, len, flags) < 0) {
            status = -3;
        } else {
            std::memcpy(out, r, static_cast<size_t>(len));
        }
    } else if (sub == 0 || sub == 5) {
        status = -2;
        int16_t walk = static_cast<int16_t>(1 | filter);
        int32_t rec = 0;
        uint8_t r[survey::kFormulaSize];
        for (;;) {
            int16_t len = 0, flags = 0;
            std::memset(r, 0, sizeof r);
            const int16_t rc = MDB_LES(walk, handle, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, len, flags);
            // A record that cannot be read ends the search as a failed read,
            // not as "none": the caller would add a second record of it.
            if (rc == kMdbEnd) break;
            if (rc < 0) {
                status = -3;
                break;
            }
            const bool hit = sub == 0 ? number_of(r) == number
                                      : V_STR_VERGL(int16_t{1}, reinterpret_cast<const char*>(r + kOffBez), kBezLen,
                                                    int16_t{kBezLen}, reinterpret_cast<const char*>(out + kOffBez),
                                                    kBezLen, int16_t{kBezLen}) == 1;
            if (hit) {
                std::memcpy(out, r, sizeof r);
                recno = rec;
                status = 0;
                break;
            }
        }
    } else {
        status = -1;
    }
    if (status != 0) blank_name_and_text(out);
    return status;
}

int16_t FMLDAT_SHR(const int16_t& mode, const int16_t& handle, const void* record) {
    const auto* in = static_cast<const uint8_t*>(record);
    const int16_t category = category_of(in);
    int32_t rec = 0;
    if (mode == 2) {
        uint8_t found[survey::kFormulaSize];
        std::memset(found, 0, sizeof found);
        int16_t search = 16;
        if (FMLDAT_LES(search, handle, category, number_of(in), found, rec) != 0) return -2;
    } else if (mode != 1) {
        return 0;
    }
    uint8_t r[survey::kFormulaSize];
    std::memcpy(r, in, sizeof r);
    const int16_t rc = MDB_SHR(int16_t{0}, handle, rec, velk::to_addr(r), int16_t{survey::kFormulaSize}, category);
    return rc < 0 ? static_cast<int16_t>(-1) : static_cast<int16_t>(0);
}

int16_t FMLDAT_LOE(const int16_t& handle, const int16_t& category, const int32_t& number) {
    uint8_t found[survey::kFormulaSize];
    std::memset(found, 0, sizeof found);
    int16_t search = 16;
    int32_t rec = 0;
    if (FMLDAT_LES(search, handle, category, number, found, rec) != 0) return -1;
    return MDB_LOE(int16_t{0}, handle, rec) < 0 ? static_cast<int16_t>(-2) : static_cast<int16_t>(0);
}

int16_t FMLDAT_STDF(const int16_t& /*mode*/, const int16_t& handle) {
    if (handle <= 0) return -1;
    int32_t highest = 0;
    if (FML_ZUST(int16_t{1}, int16_t{2}, highest) != 0) highest = 0;
    int16_t count = 0;
    for (int16_t i = 0;; ++i) {
        uint8_t name[kNameEntry], text[kTextEntry];
        const int16_t off_name = static_cast<int16_t>(i * kNameEntry), off_text = static_cast<int16_t>(i * kTextEntry);
        if (PTX_LESB(kTxtDefaultNames, off_name, name, int16_t{kNameEntry}) != kNameEntry) break;
        if (PTX_LESB(kTxtDefaultTexts, off_text, text, int16_t{kTextEntry}) != kTextEntry) break;
        const int16_t category = static_cast<int16_t>(velk::get_le16(name));
        uint8_t r[survey::kFormulaSize];
        std::memset(r, 0, sizeof r);
        // A category whose records could not be read gets no second standard formula.
        if (holds_category(handle, category) != 0) continue;
        std::memset(r, 0, sizeof r);
        velk::put_le16(r, static_cast<uint16_t>(category));
        velk::put_le32(r + kOffNr, static_cast<uint32_t>(highest + 1));
        velk::put_le16(r + kOffVz, 0);
        std::memcpy(r + kOffBez, name + 2, kBezLen);
        std::memcpy(r + kOffTxt, text + 2, kTxtLen);
        if (FMLDAT_SHR(int16_t{1}, handle, r) == 0) {
            ++highest;
            ++count;
        }
    }
    if (highest > 0) FML_ZUST(int16_t{2}, int16_t{2}, highest);
    return count;
}

void FML_END() {
    if (g_state.handle > 0) {
        int16_t h = g_state.handle;
        close_or_drop(h);
    }
    g_state.handle = 0;
}

int16_t FML_INI() {
    FML_END();
    int32_t highest = 0;
    int16_t h = FMLDAT_AUF(int16_t{1}, highest);
    if (h < 0 && FMLDAT_EXIST(int16_t{1}) == 1) {
        // The project copy is there but does not open: it is kept as it is,
        // and the catalogue comes from whichever file opens.
        h = FMLDAT_AUF(int16_t{259}, highest);
        if (h <= 0) return -1;
        g_state = {h, highest};
        return 0;
    }
    bool made = false;
    if (h < 0) {
        h = FMLDAT_NEU(int16_t{0});
        highest = h > 0 ? highest_number(h) : 0;
        if (h > 0 && highest < 0) {
            // Its numbers cannot be counted: the new copy is not made.
            (void)MDB_ZU(int16_t{2}, h);
            return -1;
        }
        made = true;
    }
    if (h <= 0) return -1;
    g_state = {h, highest};
    const int16_t written = FMLDAT_STDF(int16_t{0}, h);
    // A new project copy exists only once it is written: one that could not
    // be is not made, whatever catalogue opens below.
    const bool kept = close_or_drop(h) || !made;
    g_state.handle = 0;
    if (written > 0) {
        int32_t central_highest = 0;
        int16_t c = FMLDAT_AUF(int16_t{2}, central_highest);
        if (c > 0) {
            g_state = {c, central_highest};
            FMLDAT_STDF(int16_t{0}, c);
            close_or_drop(c);
            g_state.handle = 0;
        }
    }
    h = FMLDAT_AUF(int16_t{259}, highest);
    // A catalogue that cannot be opened is reported, and no failed handle is kept.
    if (h <= 0) return -4;
    g_state = {h, highest};
    return kept ? int16_t{0} : int16_t{-1};
}

int16_t FMLDAT_ZENT(const int16_t& mode) {
    if (FMLDAT_EXIST(int16_t{2}) != 1) return 0;
    if ((mode & 1) != 0) return 1;
    int32_t highest = 0;
    int16_t h = FMLDAT_AUF(int16_t{258}, highest);
    if (h <= 0) return -2;
    const int16_t n = FMLDAT_ANZ(int16_t{1}, h);
    (void)FMLDAT_ZU(h);  // opened for reading only: nothing to lose
    if (n < 0) return -3;
    return n > 0 ? 2 : 1;
}

namespace survey {

int16_t fml_take_over(bool create_missing) {
    FML_END();
    int32_t highest = 0;
    int16_t project = FMLDAT_AUF(int16_t{1}, highest);
    if (project < 0 && create_missing) project = FMLDAT_NEU(int16_t{0});
    // Every way out starts the catalogue again: the formula fields of the
    // program must keep their lists after a failed alignment too.
    if (project <= 0) {
        (void)FML_INI();  // the catalogue starts again from the files, as they are
        return -14;
    }
    int32_t central_highest = 0;
    int16_t central = FMLDAT_AUF(int16_t{258}, central_highest);
    if (central <= 0) {
        (void)close_or_drop(project);  // nothing was taken over yet
        (void)FML_INI();               // the catalogue starts again from the files, as they are
        return -12;
    }
    int16_t count = 0;
    bool stored = true;
    if (FMLDAT_ANZ(int16_t{1}, central) <= 0) {
        count = -1;
    } else {
        std::array<uint8_t, kNameEntryList> entry{};
        for (int16_t i = 0; PTX_LESB(kTxtCategories, static_cast<int16_t>(i * kNameEntryList), entry.data(),
                                     int16_t{kNameEntryList}) == kNameEntryList;
             ++i) {
            const int16_t category = static_cast<int16_t>(velk::get_le16(entry.data()));
            int16_t walk = 17;
            int32_t rec = 0;
            uint8_t r[kFormulaSize];
            for (;;) {
                std::memset(r, 0, sizeof r);
                MDB_MASK(int16_t{-1}, category);
                int16_t len = 0, flags = 0;
                const int16_t rc = MDB_LES(walk, central, rec, velk::to_addr(r), int16_t{kFormulaSize}, len, flags);
                if (rc == kMdbEnd) break;
                // A central record that cannot be read is not taken over
                // silently: the taking over fails as a whole.
                if (rc < 0) {
                    stored = false;
                    break;
                }
                // Each file keeps its own walk position, so the search in
                // the project copy does not disturb the central walk.
                uint8_t probe[kFormulaSize];
                std::memcpy(probe, r, sizeof probe);
                int16_t by_name = 21;
                int32_t found = 0;
                const int16_t known = FMLDAT_LES(by_name, project, category, int32_t{0}, probe, found);
                if (known == 0) {
                    walk = 18;
                    continue;
                }
                if (known != -2) {
                    stored = false;
                    break;
                }
                if (FMLDAT_SHR(int16_t{1}, project, r) != 0) {
                    stored = false;
                    break;
                }
                ++count;
                walk = 18;
            }
            if (!stored) break;
        }
    }
    (void)FMLDAT_ZU(central);  // opened for reading only: nothing to lose
    // The copies reach the file when it is closed. A copy that failed, or a
    // close that did, leaves the project copy as it was: its set is dropped
    // unwritten, so neither this catalogue nor a later close writes part of
    // the taking over.
    if (stored && FMLDAT_ZU(project) != 0) stored = false;
    if (!stored) {
        (void)MDB_ZU(int16_t{2}, project);  // dropped unwritten: the failure is answered
        count = kTakeOverNotStored;
    }
    (void)FML_INI();  // the catalogue starts again from the files, as they are
    return count;
}

}  // namespace survey

int16_t FMLDAT_ABGL(const int16_t& /*mode*/) {
    const char none = '\0';
    if (MLD_ALLG(velk::msgbox::kKindQuestion, int16_t{0}, kTxtAskTakeOver, &none, 1, int16_t{0}, int16_t{-1},
                 int16_t{0}) != velk::msgbox::kResultYes)
        return -2;
    bool create = false;
    if (FMLDAT_EXIST(int16_t{1}) != 1)
        create = MLD_ALLG(velk::msgbox::kKindQuestion, int16_t{0}, kTxtAskCreate, &none, 1, int16_t{0}, int16_t{-1},
                          int16_t{0}) == velk::msgbox::kResultYes;
    const int16_t count = survey::fml_take_over(create);
    if (count == survey::kTakeOverNotStored)
        MLD_ALLG(int16_t{1}, int16_t{0}, kTxtNotTakenOver, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    if (count >= 0) {
        const std::string n = std::to_string(count);
        MLD_ALLG(int16_t{6}, int16_t{0}, kTxtTakenOver, n.data(), static_cast<int32_t>(n.size()),
                 static_cast<int16_t>(n.size()), int16_t{-1}, int16_t{0});
    }
    return count;
}
