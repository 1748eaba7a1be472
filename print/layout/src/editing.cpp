// Assigning layout files to groups (DLY_KONF.STB) and editing them. The
// project's table is made from the central one when the project has none;
// a table made here and not saved is removed again, so cancelling leaves
// the project as it was.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "internal.h"
#include "layout/layout.h"
#include "platform/files.h"
#include "recedit/editor.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "symcalc/source.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace layout {
namespace {

constexpr int16_t kTextMask = 5300;
constexpr int16_t kTextButtons = 5302;
constexpr int16_t kTextNoGroup = 5310;
constexpr int16_t kHelpMask = 5318;
constexpr int16_t kTextFileList = 5320;
constexpr int16_t kTextCentral = 5370;
constexpr int16_t kTextNotStored = 20404;
constexpr int16_t kKeySearch = 10001;
constexpr int16_t kKeyEdit = 10002;
constexpr int16_t kMaskPosition = 1000;
constexpr int kCheckLines = 50;
constexpr int kMaxDialogRounds = 1000;
constexpr int kKonfRecord = 40;
constexpr int kListRecord = 66;
constexpr int kDescriptionLen = 40;
constexpr char kKonf[] = "DLY_KONF.STB";
constexpr char kCentralKonf[] = "<VELK>DLY_KONF.STB";
constexpr char kCentral[] = "<VELK>";

void editor_run(int16_t mode, const std::string& file);
FileEditor g_editor = editor_run;

int16_t new_project_table() {
    return STB_NEU(int16_t{1}, kKonf, static_cast<int32_t>(sizeof kKonf), int16_t{kKonfRecord}, int16_t{2},
                   int16_t{kGroupLen}, int16_t{0}, int16_t{0});
}

std::string with_central_prefix(const std::string& file) {
    return !file.empty() && file[0] != '<' ? "<VELK>" + file : file;
}

void put_record(uint8_t* rec, const std::string& group, const std::string& file) {
    std::memset(rec, ' ', kKonfRecord);
    const std::string g = field(group, kGroupLen);
    std::memcpy(rec, g.data(), kGroupLen);
    std::memcpy(rec + kGroupLen, file.data(), std::min<size_t>(file.size(), kFileNameLen));
}

// ---- the editor ------------------------------------------------------------------

// One editor run on the file; mode 1 with the extension object of the
// layout mode. The window: the frame window's height less 6 lines, at most
// 100 columns, centred and framed.
void editor_run(int16_t mode, const std::string& file) {
    const int16_t options1 = 0, options2 = 0, centred_framed = 2 | 4, top = 0, left = 0;
    const auto height = static_cast<int16_t>(std::max(BF_INFO(int16_t{101}) - 6, 11));
    const auto width = static_cast<int16_t>(std::clamp<int>(BF_INFO(int16_t{102}), 42, 100));
    int16_t status = 0;
    int16_t extension = 0;
    if (mode == 1) {
        extension = new_editor_extension();
        if (extension <= 0) return;
        status = CEED_OBJ(options1, options2, centred_framed, top, left, height, width, extension);
    } else {
        CEEDIN(options1, options2, centred_framed, top, left, height, width, status);
    }
    if (status == 0) {
        char name[61];
        std::memset(name, 0, sizeof name);
        std::memcpy(name, file.data(), std::min<size_t>(file.size(), 60));
        int16_t store = 0;
        int32_t lines = 0;
        const int16_t first_slot = 1;
        CEDAUF(first_slot, name, 60, store, lines, status);
        if (status == 0) CE_EDIT(status);
        CEDEND();
    }
    if (extension > 0) POZ_LOE(extension);
}

// ---- the assignment mask -----------------------------------------------------------

// The layout files that contain the group: the central project's (when
// its file index opens; named "<VELK>...") and the current project's, as
// 66-byte records (name 24, description 40, 2 zero bytes) of a new status
// table keyed by the name; 0 when the table cannot be made.
int16_t group_file_list(const std::string& group) {
    const int16_t t =
        STB_NEU(int16_t{0}, "", 1, int16_t{kListRecord}, int16_t{2}, int16_t{kFileNameLen}, int16_t{0}, int16_t{0});
    if (t <= 0) return 0;
    const auto add = [&](const std::string& name, const std::string& description) {
        uint8_t rec[kListRecord];
        std::memset(rec, ' ', kFileNameLen + kDescriptionLen);
        rec[kListRecord - 2] = rec[kListRecord - 1] = 0;
        const std::string n = field(name, kFileNameLen);
        std::memcpy(rec, n.data(), kFileNameLen);
        std::memcpy(rec + kFileNameLen, description.data(), std::min<size_t>(description.size(), kDescriptionLen));
        // best effort: a row the list in memory did not take is only not offered
        if (STB_SUCH(t, velk::to_addr(rec)) <= 0) (void)STB_SHR(t, int16_t{0}, velk::to_addr(rec));
    };
    const auto scan = [&](const std::string& folder_pattern, const std::string& prefix) {
        std::vector<plat::FileInfo> files;
        if (plat::dir_list(folder_pattern, files) != 0) return;
        for (const plat::FileInfo& f : files) {
            const std::string name = prefix + f.name;
            if (name.size() > static_cast<size_t>(kFileNameLen) || !file_has_group(name, group)) continue;
            char description[kDescriptionLen];
            std::memset(description, ' ', sizeof description);
            std::string n = name;
            if (prefix.empty()) {
                // shown only: blank when it cannot be read
                (void)INFOTRD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), description, sizeof description);
            } else {
                DIS_INFOTRC(n.data(), static_cast<int32_t>(n.size()), description, sizeof description);
            }
            add(name, std::string(description, sizeof description));
        }
    };
    const int16_t opened = INFOAUF(int16_t{10});
    if (opened >= 0) {
        // the other project's index, opened only to read: nothing to lose
        if (opened == 1) (void)INFOZU(int16_t{10});
        char pattern[] = "*.DLY";
        char path[260];
        std::memset(path, ' ', sizeof path);
        const int16_t len = CPROJEKT(int16_t{0}, pattern, sizeof pattern - 1, path, sizeof path);
        if (len > 0) scan(std::string(path, static_cast<size_t>(std::min<int>(len, sizeof path))), kCentral);
    }
    if (TESTVELK() == 0) scan("*.DLY", "");
    return t;
}

// Shows the group file list; true with the chosen name in `file`.
bool choose_from_list(const std::string& group, std::string& file) {
    int16_t t = group_file_list(group);
    if (t <= 0) return false;
    bool chosen = false;
    if (STB_INFO(t, int16_t{7}) > 0) {
        int16_t current = 1;
        const int16_t choose = velk::table::kChoose;
        if (STB_TED(choose, t, kTextFileList, current) == 13 && current > 0) {
            uint8_t rec[kListRecord];
            if (STB_LES(t, current, velk::to_addr(rec)) == current) {
                file = velk::trimmed(std::string(reinterpret_cast<const char*>(rec), kFileNameLen));
                chosen = true;
            }
        }
    }
    // the list in memory: nothing stored
    (void)STB_ZU(int16_t{0}, t);
    return chosen;
}

// The mask's values: the fields edit them in place.
struct MaskValues {
    char group[kGroupLen];
    char file[kFileNameLen];
};

// Runs the mask until it is cancelled (false) or confirmed (true, `file`
// the name to save).
bool assignment_mask(const std::string& group, std::string& file) {
    static MaskValues v;
    std::memset(&v, ' ', sizeof v);
    std::memcpy(v.group, group.data(), std::min<size_t>(group.size(), kGroupLen));
    std::memcpy(v.file, file.data(), std::min<size_t>(file.size(), kFileNameLen));
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
    const int16_t mask = MSK_NEU(flags, kTextMask, kMaskPosition, kMaskPosition, int32_t{0});
    if (mask <= 0) return false;
    std::vector<int16_t> objects;
    const int16_t display_only = 0, upper = 0, group_field = 1, file_field = 2;
    const int16_t g =
        EDT_TEXT(int16_t{0}, int16_t{15}, upper, display_only, velk::to_addr(v.group), int16_t{15}, group_field);
    if (g > 0) {
        MSK_FELD(int16_t{1}, g, group_field, mask);
        objects.push_back(g);
    }
    // All 24 characters of the table's file name are edited: a central
    // "<VELK>" name takes 18 more, beyond the file index's name field.
    const int16_t editable = velk::edit::kEnabled | velk::edit::kInsert | velk::edit::kSelectAll;
    const int16_t f = EDT_TEXT(int16_t{0}, int16_t{kFileNameLen}, velk::edit::kUpper, editable, velk::to_addr(v.file),
                               int16_t{kFileNameLen}, file_field);
    if (f > 0) {
        MSK_FELD(int16_t{1}, f, file_field, mask);
        objects.push_back(f);
    }
    MSK_TAST(int16_t{0}, kTextButtons, int16_t{file_field + 1}, mask);
    const int16_t old_help = IHILFE(kHelpMask);
    const std::string original = file;
    bool save = false;
    // A mask short of a field does not run: nothing unseen is taken.
    const int rounds = g > 0 && f > 0 ? kMaxDialogRounds : 0;
    for (int round = 0; round < rounds; ++round) {
        int16_t key = 0;
        const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
        if (!velk::mask::accepted(result)) break;
        std::string chosen = velk::trimmed(std::string(v.file, kFileNameLen));
        // A name typed without extension is a layout file's.
        if (!chosen.empty() && chosen.find('.') == std::string::npos && chosen.size() + 4 <= kFileNameLen)
            chosen += ".DLY";
        if (key == kKeySearch) {
            if (choose_from_list(group, chosen)) {
                std::memset(v.file, ' ', kFileNameLen);
                std::memcpy(v.file, chosen.data(), std::min<size_t>(chosen.size(), kFileNameLen));
                MSK_FCALL(int16_t{110}, file_field, nullptr, nullptr, mask);
            }
            continue;
        }
        if (key == kKeyEdit) {
            DLY_DATEDIT(int16_t{100}, chosen.data(), static_cast<int32_t>(chosen.size()));
            continue;
        }
        if (chosen != original && !chosen.empty() && !file_has_group(chosen, group)) {
            PTV_EIN(kTextNoGroup);
            PTVTXT(group.data(), static_cast<int32_t>(group.size()), static_cast<int16_t>(group.size()));
            show_message(0, -1);
            continue;
        }
        file = field(chosen, chosen.size());
        save = true;
        break;
    }
    IHILFE(old_help);
    for (int16_t h : objects) POZ_LOE(h);
    MSK_LOE(mask);
    return save;
}

}  // namespace

bool file_has_group(const std::string& file, const std::string& group) {
    std::string name = file;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0x40});
    if (h <= 0) return false;
    bool found = false;
    if (ZCH_NEU2(symcalc::kSourceFile, h, int32_t{0}) > 0) {
        const std::string want = velk::trimmed(field(group, kGroupLen));
        bool inside = false;
        for (int n = 0; n < kCheckLines && ZCH_LES(int16_t{1}) == 0; ++n) {
            char w[20];
            int16_t len = 0, st = 0;
            KENNW75(w, sizeof w, len, st);
            const std::string first(w, static_cast<size_t>(len));
            if (!inside) {
                if (first != "ABSCHNITT") continue;
                KENNW75(w, sizeof w, len, st);
                inside = std::string(w, static_cast<size_t>(len)) == "INHALT";
                continue;
            }
            if (first == "ENDE" || first == "ABSCHNITT") break;
            if (first != "GRUPPE") continue;
            KENNW75(w, sizeof w, len, st);
            if (std::string(w, static_cast<size_t>(len)) == want) {
                found = true;
                break;
            }
        }
        // read only: nothing to lose
        (void)ZCH_END(int16_t{0});
    }
    // opened for reading: nothing to lose
    (void)C_CLOSE(h);
    return found;
}

void set_file_editor(FileEditor fn) { g_editor = fn != nullptr ? fn : editor_run; }

void editing_reset() { g_editor = editor_run; }

}  // namespace layout

using namespace layout;

VELK_EXPORT void DLY_GRUMSK(const char* group, int32_t group_len) {
    const std::string g = velk::trimmed(field(
        group != nullptr ? std::string_view(group, static_cast<size_t>(std::max(group_len, 0))) : std::string_view(),
        kGroupLen));
    group_forget(g);
    // A table that is there but could not be read is told and left as it
    // is: neither written over nor deleted.
    int16_t t = open_konf(kKonf);
    if (t < 0) return;
    bool created = false;
    if (t > 0 && !konf_layout_ok(t)) {
        // A project table of another layout is neither read nor replaced.
        // read only, unchanged: nothing to lose
        (void)STB_ZU(int16_t{0}, t);
        return;
    }
    if (t == 0) {
        // A project table made without the central assignments it could
        // not read would hide them from every list of the project.
        int16_t central = open_konf(kCentralKonf);
        if (central < 0) return;
        if (central > 0 && !konf_layout_ok(central)) {
            // read only, unchanged: nothing to lose
            (void)STB_ZU(int16_t{0}, central);
            central = 0;
        }
        t = new_project_table();
        if (t <= 0) {
            if (central > 0) {
                int16_t c = central;
                // read only, unchanged: nothing to lose
                (void)STB_ZU(int16_t{0}, c);
            }
            return;
        }
        created = true;
        bool whole = true;
        if (central > 0) {
            const int16_t count = STB_INFO(central, int16_t{7});
            for (int16_t i = 1; whole && i > 0 && i <= count; ++i) {
                uint8_t rec[kKonfRecord];
                whole = STB_LES(central, i, velk::to_addr(rec)) == i;
                if (!whole) break;
                const std::string file = with_central_prefix(
                    velk::trimmed(std::string(reinterpret_cast<const char*>(rec + kGroupLen), kFileNameLen)));
                put_record(rec, std::string(reinterpret_cast<const char*>(rec), kGroupLen), file);
                whole = STB_SHR(t, int16_t{0}, velk::to_addr(rec)) > 0;
            }
            int16_t c = central;
            // read only, unchanged: nothing to lose
            (void)STB_ZU(int16_t{0}, c);
        }
        if (!whole) {
            // A project table without every central assignment would hide
            // the missing ones from the project's lists: it is dropped
            // unstored (handing out its image clears its changed flag).
            velk::addr32_t image = 0;
            int32_t size = 0;
            (void)STB_INFMEM(int16_t{0}, t, image, size);
            POZ_LOE(t);
            std::string name = kKonf;
            (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));  // best effort: none was there
            show_message(0, kTextNotStored);
            return;
        }
    }
    const std::string key = field(g, kGroupLen);
    const int16_t n = STB_SUCH(t, velk::to_addr(key.data()));
    std::string file;
    if (n > 0) {
        uint8_t rec[kKonfRecord];
        if (STB_LES(t, n, velk::to_addr(rec)) == n)
            file = velk::trimmed(std::string(reinterpret_cast<const char*>(rec + kGroupLen), kFileNameLen));
    }
    const bool save = assignment_mask(g, file);
    bool stored = true;
    if (save) {
        if (TESTVELK() != 0) file = with_central_prefix(file);
        uint8_t rec[kKonfRecord];
        put_record(rec, g, file);
        const int16_t at = STB_SUCH(t, velk::to_addr(key.data()));
        stored = STB_SHR(t, at > 0 ? at : int16_t{0}, velk::to_addr(rec)) > 0;
    }
    int16_t close = t;
    if (STB_ZU(int16_t{0}, close) < 0) stored = false;
    // The user chose an assignment: one that did not reach the table is told.
    if (save && !stored) show_message(0, kTextNotStored);
    if (created && !save) {
        std::string name = kKonf;
        // best effort: a table left holds the central assignments as copied, nothing else
        (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
    }
}

VELK_EXPORT void DLY_ALGEDIT(const int16_t& mode, const char* name, int32_t name_len) {
    const std::string file = velk::trimmed(
        name != nullptr ? std::string(name, strnlen(name, static_cast<size_t>(std::max(name_len, 0)))) : "");
    if (file.empty()) return;
    if (file[0] == '<' && PRFLAG(int16_t{6}) == 0) {
        PTV_EIN(kTextCentral);
        PTVTXT(file.data(), static_cast<int32_t>(file.size()), static_cast<int16_t>(file.size()));
        show_message(0, -1);
        return;
    }
    g_editor(mode == 1 ? int16_t{1} : int16_t{0}, file);
}

VELK_EXPORT void DLY_DATEDIT(const int16_t& mode, const char* name, int32_t name_len) {
    const int16_t layout_mode = 1;
    if (mode == 100) {
        DLY_ALGEDIT(layout_mode, name, name_len);
        return;
    }
    const std::string group = velk::trimmed(
        name != nullptr ? std::string(name, strnlen(name, static_cast<size_t>(std::max(name_len, 0)))) : "");
    group_forget(group);
    std::string file;
    if (!configured_file(group, file)) return;
    DLY_ALGEDIT(layout_mode, file.data(), static_cast<int32_t>(file.size()));
}

VELK_EXPORT int16_t CTEST1() { return 12345; }
