/*
** Assigning layout files to groups (DLY_KONF.STB) and editing them. The
** project's table is made from the central one when the project has none;
** a table made here and not saved is removed again, so cancelling leaves
** the project as it was. The mask and the editor are reached through hooks
** until the file-name field and the editor exist.
*/
#include <cstring>
#include <string>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "internal.h"
#include "layout/layout.h"
#include "symcalc/source.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"

namespace layout {
namespace {

constexpr int16_t kTextNoGroup = 5310;
constexpr int16_t kTextCentral = 5370;
constexpr int kCheckLines = 50;
constexpr int kMaxDialogRounds = 100;
constexpr int kKonfRecord = 40;
constexpr char kKonf[] = "DLY_KONF.STB";
constexpr char kCentralKonf[] = "<VELK>DLY_KONF.STB";

int16_t no_dialog(const std::string&, std::string&, bool& changed) {
    changed = false;
    return 9;
}
AssignmentDialog g_dialog = no_dialog;

void no_editor(int16_t, const std::string&) {}
FileEditor g_editor = no_editor;

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

int16_t open_table(const char* name) { return STB_AUF(int16_t{0}, name, static_cast<int32_t>(std::strlen(name)) + 1); }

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

}  // namespace

bool file_has_group(const std::string& file, const std::string& group) {
    std::string name = file;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0x40});
    if (h <= 0) return false;
    bool found = false;
    if (ZCH_NEU2(symcalc::kSourceFile, h, int32_t{0}) > 0) {
        const std::string want = trim(field(group, kGroupLen));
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
        ZCH_END(int16_t{0});
    }
    C_CLOSE(h);
    return found;
}

void set_assignment_dialog(AssignmentDialog fn) { g_dialog = fn != nullptr ? fn : no_dialog; }
void set_file_editor(FileEditor fn) { g_editor = fn != nullptr ? fn : no_editor; }

void editing_reset() {
    g_dialog = no_dialog;
    g_editor = no_editor;
}

}  // namespace layout

using namespace layout;

VELK_EXPORT void DLY_GRUMSK(const char* group, int32_t group_len) {
    const std::string g = trim(field(
        group != nullptr ? std::string_view(group, static_cast<size_t>(std::max(group_len, 0))) : std::string_view(),
        kGroupLen));
    int16_t t = open_table(kKonf);
    bool created = false;
    if (t <= 0) {
        const int16_t central = open_table(kCentralKonf);
        t = new_project_table();
        if (t <= 0) {
            if (central > 0) {
                int16_t c = central;
                STB_ZU(int16_t{0}, c);
            }
            return;
        }
        created = true;
        if (central > 0) {
            const int16_t count = STB_INFO(central, int16_t{7});
            for (int16_t i = 1; i > 0 && i <= count; ++i) {
                uint8_t rec[kKonfRecord];
                if (STB_LES(central, i, velk::to_addr(rec)) != i) break;
                const std::string file = with_central_prefix(
                    trim(std::string(reinterpret_cast<const char*>(rec + kGroupLen), kFileNameLen)));
                put_record(rec, std::string(reinterpret_cast<const char*>(rec), kGroupLen), file);
                STB_SHR(t, int16_t{0}, velk::to_addr(rec));
            }
            int16_t c = central;
            STB_ZU(int16_t{0}, c);
        }
    }
    const std::string key = field(g, kGroupLen);
    const int16_t n = STB_SUCH(t, velk::to_addr(key.data()));
    std::string file;
    if (n > 0) {
        uint8_t rec[kKonfRecord];
        if (STB_LES(t, n, velk::to_addr(rec)) == n)
            file = trim(std::string(reinterpret_cast<const char*>(rec + kGroupLen), kFileNameLen));
    }
    bool save = false;
    for (int round = 0; round < kMaxDialogRounds; ++round) {
        bool changed = false;
        if (g_dialog(g, file, changed) != 0) break;
        file = trim(file);
        if (changed && !file.empty() && !file_has_group(file, g)) {
            PTV_EIN(kTextNoGroup);
            PTVTXT(g.data(), static_cast<int32_t>(g.size()), static_cast<int16_t>(g.size()));
            show_message(0, -1);
            continue;
        }
        save = true;
        break;
    }
    if (save) {
        if (TESTVELK() != 0) file = with_central_prefix(file);
        uint8_t rec[kKonfRecord];
        put_record(rec, g, file);
        const int16_t at = STB_SUCH(t, velk::to_addr(key.data()));
        STB_SHR(t, at > 0 ? at : int16_t{0}, velk::to_addr(rec));
    }
    int16_t close = t;
    STB_ZU(int16_t{0}, close);
    if (created && !save) {
        std::string name = kKonf;
        C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
    }
}

VELK_EXPORT void DLY_ALGEDIT(const int16_t& mode, const char* name, int32_t name_len) {
    const std::string file =
        trim(name != nullptr ? std::string(name, strnlen(name, static_cast<size_t>(std::max(name_len, 0)))) : "");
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
    const std::string group =
        trim(name != nullptr ? std::string(name, strnlen(name, static_cast<size_t>(std::max(name_len, 0)))) : "");
    std::string file;
    if (!configured_file(group, file)) return;
    DLY_ALGEDIT(layout_mode, file.data(), static_cast<int32_t>(file.size()));
}

VELK_EXPORT int16_t CTEST1() { return 12345; }
