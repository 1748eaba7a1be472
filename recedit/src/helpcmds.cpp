// The file information box and the help pages of the editor: the page of
// the active file comes from the help records of the help text file.
#include "recedit/filecmds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/maskfields.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "editor.h"
#include "filecmds_internal.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/lineobj.h"
#include "recedit/undo.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/dates.h"
#include "velk/strutil.h"
#include "velk/texts.h"
#include "vlklst/vlklst.h"

namespace recedit::ed {
namespace {

constexpr int16_t kTxtInfo = 516;
constexpr int16_t kHelpIndex = 571, kHelpKeys = 580, kHelpList = 10001, kHelpNone = 10000;

void file_information() {
    Editor& e = state();
    const std::string name = file_name(e.active);
    if (name.empty()) return;
    uint8_t rec[96] = {};
    const std::string bare = base_name(name);
    const bool other = bare != name;
    // A name with a path: the index of the project its folder is, the
    // current one, the system project (10, by any of its names: "<>",
    // "<VELK>", "<PLOT>", a whole path) or the plot project (11); of any
    // other folder no index is read, as the current one would give another
    // file's record.
    int16_t other_project = 0;
    bool here = !other;
    if (other) {
        const int16_t project = project_of(name);
        here = project == 0;
        if (project == 1) other_project = 10;
        if (project == 2 && name.rfind("<+>", 0) == 0) other_project = 11;
    }
    const int16_t opened = other_project > 0 ? INFOAUF(other_project) : int16_t{-1};
    const int16_t kind = 0, number = 0;
    const bool readable = here || opened >= 0;
    const bool found = readable && INFORD(kind, bare.data(), static_cast<int32_t>(bare.size()), number, rec) >= 0;
    // closing the file index after this call: each record was written when it changed.
    if (opened == 1) (void)INFOZU(other_project);
    char probe[kNameField + 2] = {};
    std::memcpy(probe, name.data(), std::min<size_t>(name.size(), kNameField));
    const int32_t size = GETFS(probe, sizeof probe);
    // The system's date and time texts: "dd.mm.yy" and "hh:mm:ss".
    auto date = [](uint16_t d, uint16_t t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02u.%02u.%02u %02u:%02u:%02u", d & 31u, (d >> 5) & 15u,
                      (1980u + (d >> 9)) % 100u, t >> 11, (t >> 5) & 63u, (t & 31u) * 2u);
        return std::string(buf);
    };
    auto u16 = [&rec](int at) { return static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8)); };
    PTV_EIN(kTxtInfo);
    const std::string fields[] = {
        name,
        found ? std::string(reinterpret_cast<const char*>(rec + 14), kDescLen) : std::string(kDescLen, ' '),
        std::to_string(std::max<int32_t>(size, 0)),
        found ? std::string(reinterpret_cast<const char*>(rec + 66), 2) : std::string("  "),
        found ? date(u16(54), u16(56)) : std::string(),
        found ? date(u16(58), u16(60)) : std::string()};
    for (const std::string& f : fields)
        PTVTXT(f.data(), static_cast<int32_t>(f.size()), static_cast<int16_t>(f.size()));
    const int16_t info = 7, position = 1000, n = 0, length = 0, help = -1, object = 0;
    MLD_ALLG(info, position, n, "", 0, length, help, object);
    if (e.window > 0) BFENAKT(int16_t{2}, e.window);
}

// The help records of the help text file for file names.
std::vector<recedit::files::HelpRecord> help_records() {
    std::vector<recedit::files::HelpRecord> out;
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(kHelpList, at, length);
    if (at == 0 || length < 4) return out;
    const uint8_t* ranges = velk::from_addr<const uint8_t>(at);
    for (int i = 0; i + 4 <= length; i += 4) {
        const int16_t from = static_cast<int16_t>(ranges[i] | (ranges[i + 1] << 8));
        const int16_t to = static_cast<int16_t>(ranges[i + 2] | (ranges[i + 3] << 8));
        for (int32_t t = from; t <= to && t > 0 && t - from < 1000; ++t) {
            velk::addr32_t rat = 0;
            int16_t rlen = 0;
            PTIND(static_cast<int16_t>(t), rat, rlen);
            const uint8_t* r = velk::from_addr<const uint8_t>(rat);
            for (int k = 0; rat != 0 && k + 26 <= rlen; k += 26) {
                recedit::files::HelpRecord h;
                h.pattern = trimmed(std::string(reinterpret_cast<const char*>(r + k), 14));
                h.page = static_cast<int16_t>(r[k + 22] | (r[k + 23] << 8));
                h.anchor = static_cast<int16_t>(r[k + 24] | (r[k + 25] << 8));
                out.push_back(h);
            }
        }
    }
    return out;
}

// Maps the help text file EDITOR.PTB (found through VELK, then PATH) for
// `use` and unmaps it again; false, and `use` not called, when it cannot
// be found or mapped.
template <class Use>
bool with_help_file(Use use) {
    char name[] = "EDITOR.PTB";
    char path[260];
    bool found = false;
    for (const char* where : {"VELK", "PATH"}) {
        char variable[8];
        put_field(variable, sizeof variable, where);
        std::memset(path, ' ', sizeof path);
        const int16_t mode = 1;
        if (FFIND(mode, name, static_cast<int32_t>(std::strlen(name)), variable,
                  static_cast<int32_t>(std::strlen(where)), path, sizeof path) >= 0) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const std::string file = trimmed(std::string(path, sizeof path));
    const int16_t attach = 1, detach = 2;
    if (PTAUF2(attach, file.data(), static_cast<int32_t>(file.size())) != 0) return false;
    use();
    PTAUF2(detach, file.data(), static_cast<int32_t>(file.size()));
    return true;
}

// The page and anchor the help records give a name (the file is mapped).
void page_of(const std::string& name, int16_t& page, int16_t& anchor) {
    recedit::files::help_page_of(name, help_records(), page, anchor);
    if (page == 10046 && PRFLAG(int16_t{3}) != 0) page = 10045;
}

void current_help() {
    Editor& e = state();
    const bool shown = with_help_file([&e] {
        int16_t page = kHelpNone, anchor = 0;
        page_of(base_name(file_name(e.active)), page, anchor);
        HLF_ZEIG(page, anchor);
    });
    if (!shown) HLF_ZEIG(kHelpNone, int16_t{0});
    if (e.window > 0) BFENAKT(int16_t{2}, e.window);
}

}  // namespace

int16_t help_command(int16_t code) {
    switch (code) {
        case kCmdHelpIndex: HLF_ZEIG(kHelpIndex, int16_t{0}); break;
        case kCmdHelpKeys: HLF_ZEIG(kHelpKeys, int16_t{0}); break;
        case kCmdHelpCurrent: current_help(); break;
        case kCmdFileInfo: file_information(); break;
        default: return code;
    }
    if (state().window > 0) BFENAKT(int16_t{2}, state().window);
    return 0;
}

// The kind of file decides: a data file by its first three letters and
// extension, any other by its extension. Only the number is kept, so the
// help file is not held mapped while the editor runs.
void set_file_help(const std::string& name) {
    const std::string bare = base_name(name);
    const size_t dot = bare.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : bare.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string like =
        extension == "VLK" ? bare.substr(0, std::min<size_t>(3, dot)) + "?????." + extension : "????????." + extension;
    int16_t before = 0;
    // Set while the help file is mapped, where its page stands.
    const bool mapped = with_help_file([&] {
        int16_t page = kHelpNone, anchor = 0;
        page_of(like, page, anchor);
        before = IHILFE(page);
    });
    if (!mapped) before = IHILFE(kHelpNone);
    Editor& e = state();
    if (!e.help_set) e.caller_help = before;
    e.help_set = true;
}

void restore_file_help() {
    Editor& e = state();
    if (!e.help_set) return;
    IHILFE(e.caller_help);
    e.help_set = false;
}

}  // namespace recedit::ed

namespace recedit::files {

void help_page_of(const std::string& name, const std::vector<HelpRecord>& records, int16_t& page, int16_t& anchor) {
    page = 10000;
    anchor = 0;
    for (const HelpRecord& r : records) {
        std::string n = name, p = r.pattern;
        if (MASKFN(n.data(), static_cast<int32_t>(n.size()), p.data(), static_cast<int32_t>(p.size())) == 1) {
            page = r.page;
            anchor = r.anchor;
            return;
        }
    }
}

}  // namespace recedit::files
