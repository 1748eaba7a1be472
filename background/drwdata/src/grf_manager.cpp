// The background files of the site plan: which graphic data files are shown
// under the site plan and how, their reopening and recording with the
// site-plan session (record 11390 of the project file), their drawing with
// every redraw, the menu item and the file table through which they are
// chosen, and saving an imported drawing under a name of the user's.
//  - Background files are the file objects with code -1000; the manager
//    keeps no list of its own.
//  - Names in record 11390 and the name given to GRF_SAVEAS are bare names
//    of the project folder: a name with a separator, a drive or ".." is
//    passed over (session start) or refused (saving).
//  - The range to save is widened to multiples of 50 m outward, negative
//    coordinates included.
//  - Names are compared in the file layer's upper case of code page 850
//    (umlauts included), the form in which the folder's files are listed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "drwdata/draw.h"
#include "drwdata/grf.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "platform/cp850.h"
#include "platform/paths.h"
#include "runtime/text.h"
#include "velk/choice.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/flags.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/texts.h"
#include "velk/toggles.h"

namespace drwdata {
namespace {

constexpr int16_t kRecord = 11390;
constexpr int kSlots = 200, kSlot = 14;
constexpr int16_t kTextBase = 5801;
constexpr int16_t kMenuBlock = 5801, kTableLayout = 5803, kToggleMenu = 5824, kSaveMask = 5821,
                  kDefaultDescription = 5822, kRangeLabels = 5823, kTooSmall = 5830;
constexpr int16_t kMenuCode = 800, kAfterCode = 401;
constexpr int16_t kAccept = 10;
// The session's end did not record the list (the one read at the start was unreadable).
constexpr int16_t kListNotStored = -1;
constexpr const char* kSection = "GRF_Schichtdaten";
constexpr const char* kObjectName = "GRD_Datei";
constexpr int32_t kDescription = 40;
constexpr double kGrid = 50.0;

ManagerState g_state{0, 0, static_cast<int16_t>(0xFFFF)};
// The session's list could not be read (damaged, read error): its end must
// not write the files of this session over the user's list.
bool g_list_unread = false;
// The names of the list the session start did not open: the file whose open
// failed and every name after it. The end records them after the open
// files, so the user's list loses none of them.
constexpr int kNameSlots = kSlots - 1;
struct UnopenedNames {
    int count = 0;
    char names[kNameSlots][kSlot] = {};
};
UnopenedNames g_unopened;
ConfigRead g_read = nullptr;
ConfigWrite g_write = nullptr;

int16_t read_record(int16_t record, void* buffer, int16_t length) {
    if (g_read != nullptr) return g_read(2, record, buffer, length);
    return CNF_LES(int16_t{2}, record, velk::to_addr(buffer), length);
}
int16_t write_record(int16_t record, const void* buffer, int16_t length) {
    if (g_write != nullptr) return g_write(2, record, buffer, length);
    return CNF_SHR(int16_t{2}, record, velk::to_addr(buffer), length);
}

int16_t select_section(int16_t handle) {
    return GRD_AAUF(int16_t{0}, handle, kSection, static_cast<int32_t>(std::strlen(kSection)));
}

// The next file object after `after` (0: the first), 0 when there is none.
int16_t next_file(int16_t after) {
    return POZ_HANDI(kObjectName, static_cast<int32_t>(std::strlen(kObjectName)) + 1, after);
}

int16_t code_of(int16_t handle) {
    int16_t code = 0;
    GRD_KODE(int16_t{1}, handle, code);
    return code;
}

// The name a file object was opened under, without trailing blanks or zeros.
std::string name_of(int16_t handle) {
    char name[kGrdFileName] = {};
    GRF_NAME(int16_t{0}, handle, name, kGrdFileName);
    return std::string(name, static_cast<size_t>(velk::field_length(name, kGrdFileName)));
}

bool bare(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." &&
           name.find("..") == std::string::npos;
}

// A file name as the folder lists it: in capitals, its umlauts too.
std::string file_key(const std::string& name) { return plat::cp850_upper_text(name); }

std::string base_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void tell(int16_t text) {
    const int16_t zero = 0;
    MLD_ALLG(zero, zero, text, "", 0, zero, int16_t{-1}, zero);
}

void keep_unopened(const std::string& name) {
    if (g_unopened.count >= kNameSlots) return;
    std::memcpy(g_unopened.names[g_unopened.count++], name.data(), std::min<size_t>(name.size(), kSlot - 1));
}

// Forgets a name the start did not open (the user has chosen about its file).
void forget_unopened(const std::string& key) {
    int kept = 0;
    for (int i = 0; i < g_unopened.count; ++i) {
        if (file_key(std::string(g_unopened.names[i], strnlen(g_unopened.names[i], kSlot))) == key) continue;
        if (kept != i) std::memcpy(g_unopened.names[kept], g_unopened.names[i], kSlot);
        ++kept;
    }
    for (int i = kept; i < g_unopened.count; ++i) std::memset(g_unopened.names[i], 0, kSlot);
    g_unopened.count = kept;
}

// The session's recorded list: the state words and the names. A list that
// is there but cannot be read is not taken as none: the user is told, and
// the session's end leaves it as it is.
void session_start(int16_t& result) {
    g_state = {0, 0, static_cast<int16_t>(0xFFFF)};
    g_unopened = {};
    std::vector<uint8_t> list(kSlots * kSlot, 0);
    const int16_t got = read_record(kRecord, list.data(), static_cast<int16_t>(list.size()));
    g_list_unread = got < 0;
    if (g_list_unread) {
        result = got;
        tell(kTxtListUnread);
    }
    int16_t slots = got;
    if (got > 0) {
        const int32_t used = std::min<int32_t>(got, kSlots * kSlot);
        if (used >= 6) g_state = {velk::get_i16(&list[0]), velk::get_i16(&list[2]), velk::get_i16(&list[4])};
        slots = static_cast<int16_t>(used / kSlot);
        for (int s = 1; s < used / kSlot; ++s) {
            const char* slot = reinterpret_cast<const char*>(&list[static_cast<size_t>(s * kSlot)]);
            std::string name(slot, strnlen(slot, kSlot));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            if (!bare(name) || name.size() >= kSlot) continue;
            char n[kSlot + 1] = {};
            std::memcpy(n, name.data(), name.size());
            if (FILEXI(n, kSlot) <= 0) continue;
            if (g_unopened.count > 0) {
                keep_unopened(name);
                continue;
            }
            const int16_t h = GRF_AUF(int16_t{2}, n, static_cast<int32_t>(name.size()));
            if (h <= 0) {
                // The remaining names are not opened; the user learns which
                // file stopped them, and none of them leaves the list.
                result = h;
                keep_unopened(name);
                const int16_t zero = 0;
                MLD_ALLG(zero, zero, kTxtNotOpened, name.c_str(), static_cast<int32_t>(name.size()),
                         static_cast<int16_t>(name.size()), int16_t{-1}, zero);
                continue;
            }
            int16_t code = kBackgroundCode;
            GRD_KODE(int16_t{0}, h, code);
            select_section(h);
        }
    }
    protocol(kTxtManagerStarted, {rt::arg(slots), rt::arg(g_state.display), rt::arg(kTextBase)});
}

// Records and closes the background files: 0, the failed write's status,
// or kListNotStored when the list read at the start was unreadable. A file
// whose close could not write back its changes is told by its name.
int16_t session_end() {
    int16_t result = 0;
    std::vector<uint8_t> list(kSlots * kSlot, 0);
    velk::put_le16(&list[0], static_cast<uint16_t>(g_state.display));
    velk::put_le16(&list[2], static_cast<uint16_t>(g_state.colour));
    velk::put_le16(&list[4], static_cast<uint16_t>(g_state.options));
    int used = 1;
    for (int16_t h = next_file(0); h > 0 && used < kSlots;) {
        const int16_t next = next_file(h);
        if (code_of(h) == kBackgroundCode) {
            const std::string name = base_of(name_of(h));
            if (name.size() < static_cast<size_t>(kSlot)) {
                std::memcpy(&list[static_cast<size_t>(used * kSlot)], name.data(), name.size());
                ++used;
            }
            const int16_t closed = GRF_ZU(int16_t{0}, h);
            if (closed < 0) {
                const int16_t zero = 0;
                MLD_ALLG(zero, zero, kTxtNotSaved, name.c_str(), static_cast<int32_t>(name.size()),
                         static_cast<int16_t>(name.size()), int16_t{-1}, zero);
                result = closed;
            }
        }
        h = next;
    }
    // The names the start did not open follow, each once.
    for (int i = 0; i < g_unopened.count && used < kSlots; ++i) {
        const std::string name(g_unopened.names[i], strnlen(g_unopened.names[i], kSlot));
        bool listed = false;
        for (int u = 1; u < used && !listed; ++u) {
            const char* slot = reinterpret_cast<const char*>(&list[static_cast<size_t>(u * kSlot)]);
            listed = file_key(std::string(slot, strnlen(slot, kSlot))) == file_key(name);
        }
        if (listed) continue;
        std::memcpy(&list[static_cast<size_t>(used * kSlot)], name.data(), name.size());
        ++used;
    }
    g_unopened = {};
    if (g_list_unread) return kListNotStored;
    const int16_t written = write_record(kRecord, list.data(), static_cast<int16_t>(used * kSlot));
    if (written >= 0) return result;
    tell(kTxtListNotStored);
    return written;
}

// ---- The file table ----

constexpr int kRow = 58, kRowName = 0, kRowDescription = 14, kRowMark = 54, kRowHandle = 56;

// The toggle menu's groups: the colour word and the option word.
constexpr int16_t kColourGroup = 1, kOptionGroup = 2;
// The table window's end key of an accepted table, its options (choose and
// mark rows).
constexpr int16_t kTableAccepted = 13, kTableOptions = 3;

// The file table in the table window with the toggle menu of the colour and
// option words. Accepted, the marked files become the background files and
// the words are taken over; anything else changes nothing.
void edit_table(int16_t table) {
    LvsControl layout{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, kTableLayout, layout, size) != 0) return;
    const int16_t owner = 0;  // the editor, once the table window runs
    const int16_t toggles = TED_TGL_MEN(owner, kToggleMenu, int16_t{2});
    if (toggles > 0) {
        TED_TGL_SET(toggles, kColourGroup, g_state.colour);
        TED_TGL_SET(toggles, kOptionGroup, g_state.options);
        CAM_ANZEIG(int16_t{10});
        int16_t row = 1;
        const int16_t end = STB_TEDZWO(kTableOptions, table, toggles, layout, row);
        CAM_ANZEIG(int16_t{0});
        if (end == kTableAccepted) {
            apply_background_table(table);
            TED_TGL_GET(toggles, kColourGroup, g_state.colour);
            TED_TGL_GET(toggles, kOptionGroup, g_state.options);
        }
        // deleting the toggle menu object: nothing stored.
        (void)TED_TGL_END(toggles);
    }
    STB_TEDEND(layout);
}

// Closes a background file and tells by its name when its changes did not
// reach the disk.
void close_telling(int16_t h) {
    const std::string name = base_of(name_of(h));
    if (GRF_ZU(int16_t{0}, h) < 0) {
        const int16_t zero = 0;
        MLD_ALLG(zero, zero, kTxtNotSaved, name.c_str(), static_cast<int32_t>(name.size()),
                 static_cast<int16_t>(name.size()), int16_t{-1}, zero);
    }
}

}  // namespace

ManagerState manager_state() { return g_state; }
void set_manager_state(const ManagerState& s) { g_state = s; }
void set_manager_config_hooks(ConfigRead read, ConfigWrite write) {
    g_read = read;
    g_write = write;
}

int16_t background_table() {
    static const char kName[] = "GRF_ZEI.TMP";
    const int16_t table = STB_NEU(int16_t{0}, kName, static_cast<int32_t>(sizeof kName - 1), int16_t{kRow}, int16_t{3},
                                  int16_t{14}, int16_t{0}, int16_t{0});
    if (table <= 0) return table;
    int16_t zero = 0;
    char pattern[] = "*.GRF";
    const uint32_t search = ENTRY_AUF(zero, pattern, static_cast<int32_t>(sizeof pattern));
    if (search != 0) {
        FilesysDirEntry e{};
        while (ENTRY_SUCH(search, e) == 0) {
            uint8_t row[kRow] = {};
            std::memcpy(row + kRowName, e.name, strnlen(e.name, sizeof e.name));
            char description[kDescription];
            std::memset(description, ' ', sizeof description);
            // a description only shown: blanks when it cannot be read.
            (void)INFOTRD(int16_t{0}, e.name, static_cast<int32_t>(strnlen(e.name, sizeof e.name)), description,
                          kDescription);
            std::memcpy(row + kRowDescription, description, kDescription);
            // a memory list of this call: a row missing is only not shown.
            (void)STB_SHR(table, int16_t{0}, velk::to_addr(row));
        }
        // ending a folder scan: nothing was written.
        (void)ENTRY_ZU(search);
    }
    // Open files: a background file of this folder is marked, any other
    // file object's file is not offered.
    for (int16_t h = next_file(0); h > 0; h = next_file(h)) {
        std::string name = file_key(name_of(h));
        if (!bare(name)) {
            // A file of this folder opened under a path is the row's file
            // all the same, and must not be opened a second time.
            const std::string base = file_key(base_of(name));
            std::error_code ec;
            if (base.empty() ||
                !std::filesystem::equivalent(plat::to_host_path(name_of(h)), plat::to_host_path(base), ec) || ec)
                continue;
            name = base;
        }
        if (name.size() >= 14) continue;
        uint8_t key[14] = {};
        std::memcpy(key, name.data(), name.size());
        const int16_t n = STB_SUCH(table, velk::to_addr(key));
        if (n <= 0) continue;
        if (code_of(h) != kBackgroundCode) {
            // a memory list of this call: a row left over is only shown.
            (void)STB_LOE(table, n);
            continue;
        }
        uint8_t row[kRow];
        if (STB_LES(table, n, velk::to_addr(row)) < 0) continue;
        velk::put_le16(row + kRowMark, 1);
        velk::put_le16(row + kRowHandle, static_cast<uint16_t>(h));
        // a memory list of this call: a row missing is only not shown.
        (void)STB_SHR(table, n, velk::to_addr(row));
    }
    // A name the session start did not open is still chosen: marked, not
    // open (accepted, it is opened; unmarked, it leaves the list).
    for (int i = 0; i < g_unopened.count; ++i) {
        const std::string name = file_key(std::string(g_unopened.names[i], strnlen(g_unopened.names[i], kSlot)));
        uint8_t key[14] = {};
        std::memcpy(key, name.data(), std::min<size_t>(name.size(), sizeof key - 1));
        const int16_t n = STB_SUCH(table, velk::to_addr(key));
        uint8_t row[kRow];
        if (n <= 0 || STB_LES(table, n, velk::to_addr(row)) < 0 || velk::get_i16(row + kRowHandle) != 0) continue;
        velk::put_le16(row + kRowMark, 1);
        // a memory list of this call: a row missing is only not shown.
        (void)STB_SHR(table, n, velk::to_addr(row));
    }
    return table;
}

void apply_background_table(int16_t table) {
    const int16_t count = table > 0 ? STB_INFO(table, int16_t{7}) : int16_t{0};
    for (int16_t n = 1; n >= 1 && n <= count; ++n) {
        uint8_t row[kRow];
        if (STB_LES(table, n, velk::to_addr(row)) < 0) continue;
        const int16_t mark = velk::get_i16(row + kRowMark), handle = velk::get_i16(row + kRowHandle);
        const auto* name = reinterpret_cast<const char*>(row + kRowName);
        if (mark == 0) forget_unopened(file_key(std::string(name, strnlen(name, 14))));
        if (mark != 0 && handle == 0) {
            const int16_t h = GRF_AUF(int16_t{2}, name, static_cast<int32_t>(strnlen(name, 14)));
            if (h > 0) {
                int16_t code = kBackgroundCode;
                GRD_KODE(int16_t{0}, h, code);
                select_section(h);
            }
            velk::put_le16(row + kRowHandle, static_cast<uint16_t>(h));
        } else if (mark == 0 && handle > 0) {
            close_telling(handle);
            velk::put_le16(row + kRowHandle, 0);
        }
        // a memory list of this call: a row missing is only not shown.
        (void)STB_SHR(table, n, velk::to_addr(row));
    }
}

}  // namespace drwdata

using namespace drwdata;

int16_t GRF_LINI(const int16_t& mode) {
    int16_t result = 0;
    if (mode == 0)
        session_start(result);
    else if (mode == 1)
        result = session_end();
    return result;
}

void GRF_LALL() {
    if ((g_state.display & 1) == 0) return;
    int16_t mode = 0x200;
    if ((g_state.colour & 1) == 0) {
        GRATTR(int16_t{-1}, int16_t{-1}, int16_t{73});
        mode = 0x300;
    }
    for (int16_t h = next_file(0); h > 0; h = next_file(h)) {
        if (code_of(h) != kBackgroundCode) continue;
        if (CAT_STOP(int16_t{0}) != 0) break;
        if (GRF_ALL(mode, h) == kDrawStopped) break;
    }
}

void GRF_ZEICH(const int16_t& code) {
    if (code == 0) {
        const int16_t after = KENNSU(kAfterCode);
        if (after <= 0 || KENNSU(kMenuCode) > 0) return;
        CAM_BLOCK(int16_t{1}, static_cast<int16_t>(after + 1), kMenuBlock);
        CMENUF();
        if ((g_state.display & 1) != 0) CAM_MARK(int16_t{1}, kMenuCode, uint8_t{1});
        return;
    }
    if (code != kMenuCode) return;
    g_state.display = static_cast<int16_t>(g_state.display ^ 1);
    CAM_MARK(int16_t{1}, kMenuCode, static_cast<uint8_t>(g_state.display & 1));
    if ((g_state.display & 1) == 0) return;
    // The file table: the files of the folder, the background files marked.
    const int16_t table = background_table();
    if (table <= 0) return;
    edit_table(table);
    // closing a table made or read for this call: nothing to write back.
    (void)STB_ZU(int16_t{0}, table);
}

namespace {

// The lower corner of the range taken down, the upper one up, to 50 m.
void widen(double* box) {
    box[0] = std::floor(box[0] / kGrid) * kGrid;
    box[1] = std::floor(box[1] / kGrid) * kGrid;
    box[2] = std::floor(box[2] / kGrid) * kGrid + kGrid;
    box[3] = std::floor(box[3] / kGrid) * kGrid + kGrid;
}

std::string text_line(int16_t number) {
    char field[kDescription];
    int16_t length = 0;
    PTEXTZ(number, field, kDescription, int16_t{kDescription}, length);
    return std::string(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, kDescription)));
}

void close_others(int16_t handle, const std::string& name) {
    for (int16_t h = next_file(0); h > 0;) {
        const int16_t next = next_file(h);
        if (h != handle && file_key(base_of(name_of(h))) == name) close_telling(h);
        h = next;
    }
}

// The three ranges a coordinate can be taken from: the file's, the
// project's and the view's (x1, y1, x2, y2 each).
struct Ranges {
    double file[4], project[4], view[4];
};

// The choice lists of the four coordinates: per coordinate three lines of
// the value (12 characters, 3 decimals) and the range's label.
constexpr int kChoices = 3, kChoiceValue = 12, kChoiceLine = 29;
using ChoiceLists = char[4][kChoices][kChoiceLine];

void fill_choices(const Ranges& r, ChoiceLists& lists) {
    const std::vector<std::string> labels = velk::texts::lines(kRangeLabels);
    const double* ranges[kChoices] = {r.file, r.project, r.view};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < kChoices; ++k) {
            char value[32];
            const int n = std::snprintf(value, sizeof value, "%12.3f", ranges[k][i]);
            std::string line = n == kChoiceValue ? std::string(value) : std::string(kChoiceValue, '*');
            line += ' ';
            if (static_cast<size_t>(k) < labels.size()) line += labels[static_cast<size_t>(k)];
            line.resize(kChoiceLine, ' ');
            std::memcpy(lists[i][k], line.data(), kChoiceLine);
        }
}

// The mask of the name, description and range; true when accepted.
bool ask(char* name, char* description, const Ranges& ranges, double* range, int16_t& adapt) {
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000, zero = 0;
    const int32_t fifth = 0;
    // A menu hidden by the caller stays hidden.
    const cad::MenuHidden menu;
    const int16_t mask = MSK_NEU(flags, kSaveMask, centred, centred, fifth);
    if (mask <= 0) return false;
    ChoiceLists lists;
    fill_choices(ranges, lists);
    // Field objects in the order of their mask fields, with the number of
    // fields each takes; a coordinate's list stands in front of its field.
    std::vector<std::pair<int16_t, int16_t>> fields;
    std::vector<int16_t> objects;
    const auto keep = [&](int16_t object) {
        if (object > 0) objects.push_back(object);
        return object;
    };
    const int16_t name_field = 35;  // a new name allowed, with its description
    const velk::addr32_t no_choice = 0;
    fields.emplace_back(
        keep(DIS_DATNAM(name_field, velk::to_addr(name), velk::to_addr(description), no_choice, int16_t{1})), 2);
    const int16_t editable = velk::edit::kEnabled | velk::edit::kSelectAll;
    for (int16_t i = 0; i < 4; ++i) {
        const auto field = static_cast<int16_t>(3 + i);
        const int16_t real =
            keep(EDT_REAL(zero, int16_t{12}, int16_t{3}, editable, velk::to_addr(&range[i]), int16_t{8}, field));
        const int16_t list = real > 0
                                 ? keep(EDL_TAB(zero, velk::to_addr(lists[i]), int16_t{kChoices}, int16_t{kChoiceLine},
                                                int16_t{kChoiceValue}, uint16_t{0}, real, field))
                                 : real;
        fields.emplace_back(list, 1);
    }
    fields.emplace_back(keep(EDF_FLAG(zero, int16_t{1}, velk::to_addr(&adapt), int16_t{2}, zero, int16_t{7})), 1);
    bool ok = true;
    int16_t next = 1;
    for (const auto& [object, count] : fields) {
        if (object <= 0)
            ok = false;
        else
            MSK_FELD(count, object, next, mask);
        next = static_cast<int16_t>(next + count);
    }
    bool accepted = false;
    int16_t run = 0, key = 0;
    while (ok) {
        const int16_t result = MSK_BEARB(run, mask, key);
        if (result == kCancelled || key != kAccept) break;
        if (adapt != 0 && (range[2] - range[0] < kGrid || range[3] - range[1] < kGrid)) {
            MLD_ALLG(zero, zero, kTooSmall, "", 0, zero, int16_t{-1}, zero);
            run = 1;
            key = 3;
            continue;
        }
        const std::string n(name, static_cast<size_t>(velk::field_length(name, 12)));
        if (!bare(n)) {
            MLD_ALLG(zero, zero, kTxtBadName, n.c_str(), static_cast<int32_t>(n.size()), static_cast<int16_t>(n.size()),
                     int16_t{-1}, zero);
            run = 1;
            key = 1;
            continue;
        }
        accepted = true;
        break;
    }
    // The lists go before the fields they stand in front of.
    for (auto o = objects.rbegin(); o != objects.rend(); ++o) POZ_LOE(*o);
    MSK_LOE(mask);
    return accepted;
}

// Moves the saved drawing to its new name. A file already there is moved
// aside first and removed only once the drawing has taken its place; when
// the move fails it gets its name back, so neither file is lost. 0, or the
// status of the failed move.
int16_t move_to(const std::string& from, const std::string& to) {
    const auto move = [](const std::string& a, const std::string& b) {
        char x[kGrdFileName + 1] = {}, y[kGrdFileName + 1] = {};
        std::memcpy(x, a.data(), std::min<size_t>(a.size(), kGrdFileName));
        std::memcpy(y, b.data(), std::min<size_t>(b.size(), kGrdFileName));
        return C_MOVENT(x, kGrdFileName, y, kGrdFileName);
    };
    const auto present = [](const std::string& name) {
        char n[kGrdFileName + 1] = {};
        std::memcpy(n, name.data(), std::min<size_t>(name.size(), kGrdFileName));
        return FILEXI(n, kGrdFileName) > 0;
    };
    // Without a file of the new name (or when the new name is the drawing's
    // own, written another way) the move alone does it.
    const int16_t first = move(from, to);
    if (first == 0 || !present(to)) return first;
    std::string aside;
    for (int i = 0; i < 100 && aside.empty(); ++i) {
        const std::string candidate = "GRFSAV" + std::to_string(i / 10) + std::to_string(i % 10) + ".TMP";
        if (!present(candidate)) aside = candidate;
    }
    if (aside.empty() || move(to, aside) != 0) return first;
    const int16_t moved = move(from, to);
    if (moved != 0) {
        move(aside, to);
        return moved;
    }
    char gone[kGrdFileName + 1] = {};
    std::memcpy(gone, aside.data(), aside.size());
    // best effort: removing a temporary or partial file of this call.
    (void)C_UNLINK(gone, kGrdFileName);
    return 0;
}

}  // namespace

int16_t GRF_SAVEAS(const int16_t& mode, const int16_t& description, int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    if (handle <= 0) return -1;
    select_section(handle);
    Ranges ranges{};
    LGR_MIMA(ranges.view);
    GRD_MIMA(int16_t{0}, handle, ranges.file[0], ranges.file[1], ranges.file[2], ranges.file[3]);
    widen(ranges.view);
    widen(ranges.file);
    uint8_t project[34] = {};
    PRJKORINFO(int16_t{1}, velk::to_addr(project));
    for (int i = 0; i < 4; ++i) ranges.project[i] = velk::get_f64(project + 8 * i);
    const std::string old_name = name_of(handle);
    std::string proposed = file_key(base_of(old_name));
    const size_t dot = proposed.find('.');
    if (dot != std::string::npos) proposed.resize(dot);
    proposed += ".GRF";
    char name[13];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, proposed.data(), std::min<size_t>(proposed.size(), 12));
    char text[kDescription];
    std::memset(text, ' ', sizeof text);
    std::string given;
    if (description == 0)
        given = text_line(kDefaultDescription);
    else if (description == -1) {
        char field[kDescription + 1] = {};
        const int16_t n = PTVKOP(int16_t{11}, field, kDescription + 1, int16_t{kDescription});
        given.assign(field, static_cast<size_t>(std::clamp<int16_t>(n, 0, kDescription)));
    } else
        given = text_line(description);
    std::memcpy(text, given.data(), std::min<size_t>(given.size(), kDescription));
    double range[4] = {ranges.file[0], ranges.file[1], ranges.file[2], ranges.file[3]};
    int16_t adapt = 0;
    if (!ask(name, text, ranges, range, adapt)) return -1;

    const std::string target = file_key(std::string(name, static_cast<size_t>(velk::field_length(name, 12))));
    close_others(handle, target);
    const int16_t keep = 1;
    const auto not_saved = [&target] {
        const int16_t zero = 0;
        MLD_ALLG(zero, zero, kTxtNotSaved, target.c_str(), static_cast<int32_t>(target.size()),
                 static_cast<int16_t>(target.size()), int16_t{-1}, zero);
        return kSaveFailed;
    };
    // A drawing not marked to be kept could go with its close: it stays
    // open under its old name.
    if (GRF_ABSCHL(keep, handle) < 0) return not_saved();
    // A drawing that could not be written back whole (a full disk) takes
    // no other file's name and is not described.
    const int16_t closed = GRF_ZU(int16_t{0}, handle);
    // Kept under its own name, the drawing is described there.
    const bool moving = file_key(old_name) != target;
    const int16_t moved = closed < 0 ? closed : moving ? move_to(old_name, target) : int16_t{0};
    const std::string& saved = moving && moved == 0 ? target : old_name;
    handle = GRF_AUF(int16_t{2}, saved.data(), static_cast<int32_t>(saved.size()));
    if (handle > 0) select_section(handle);
    if (moved != 0 || handle <= 0) return not_saved();
    // Saved, but without its description the save is not done as asked.
    if (INFOTWR(int16_t{0}, saved.data(), static_cast<int32_t>(saved.size()), text, kDescription) != 0) {
        const int16_t zero = 0;
        MLD_ALLG(zero, zero, kTxtNotDescribed, saved.c_str(), static_cast<int32_t>(saved.size()),
                 static_cast<int16_t>(saved.size()), int16_t{-1}, zero);
        return kNotDescribed;
    }
    if (adapt == 0) return 0;
    LGR_TINI(int16_t{0}, range[0], range[1], range[2], range[3]);
    return 1;
}
