// File lists inside the CAD window: the names of a folder (DIRCAD) or the
// files of the project with their file information (DISCAD) are written
// into the CAD menu as a paged list; the user picks a line with the CAD
// cursor, types a name or a new pattern, or chooses an item of the caller's
// own menu, whose code is passed back so the caller goes on with it.
//
// The list lives on the C++ heap of each call, so a nested call never
// touches the caller's list. The menu level the list opens is closed on
// every way out. A name handed back never runs past the caller's field:
// one that would not fit is refused with a message.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/dates.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/valueedit.h"

namespace dindex {
namespace {

constexpr int16_t kTxtMissing = 357, kTxtInvalid = 358, kMaskWorking = 418, kMaskSystem = 419;
constexpr int16_t kCodeLine = 20000, kCodePage = 30000, kCodeSwitch = 9997, kCodeEdit = 9998, kCodeNothing = 9999;
constexpr int16_t kKindMenu = 1, kKindTyped = 3;
constexpr int16_t kWaitMode = 65;
constexpr int kMaxNames = 500, kNameWidth = 14, kLabelWidth = 14;
constexpr int kDirPatternLen = 30, kDisPatternLen = 14;
constexpr int16_t kEditRow = 10;
constexpr char kSystemPrefix[] = "<VELK>";

std::string text_arg(const char* p, int32_t len) {
    if (p == nullptr || len <= 0) return {};
    std::string s(p, static_cast<size_t>(len));
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

bool exists(const std::string& name) {
    char probe[262] = {};
    std::memcpy(probe, name.data(), std::min<size_t>(name.size(), 260));
    return FILEXI(probe, sizeof probe) == 1;
}

bool matches_any(const std::string& pattern) {
    char p[262] = {};
    std::memcpy(p, pattern.data(), std::min<size_t>(pattern.size(), 260));
    int16_t attributes = 0;
    return ENTRY_DA(p, sizeof p, attributes) == 0;
}

// The extension of the pattern added to a name without one; a wild one
// ("*.*") makes the name a pattern of its own.
std::string with_pattern_extension(std::string name, const std::string& pattern) {
    const size_t dot = pattern.rfind('.');
    const size_t cut = pattern.find_last_of(":\\");
    if (dot == std::string::npos || (cut != std::string::npos && cut > dot)) return name;
    const std::string ext = pattern.substr(dot + 1);
    if (ext.empty()) return name;
    const size_t name_cut = name.find_last_of(":\\");
    const size_t name_dot = name.rfind('.');
    if (name_dot != std::string::npos && (name_cut == std::string::npos || name_dot > name_cut)) return name;
    return name + "." + ext;
}

std::string folder_of(const std::string& pattern) {
    const size_t cut = pattern.find_last_of(":\\");
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

void show(int16_t text, const std::string& value) {
    MLD_ALLG(int16_t{1}, int16_t{0}, text, value.data(), static_cast<int32_t>(value.size()),
             static_cast<int16_t>(value.size()), int16_t{-1}, int16_t{0});
}

// The name into the caller's field, NUL-terminated; false (and message
// 358) when it does not fit.
bool hand_back(const std::string& value, char* name, int32_t name_len) {
    if (name == nullptr || name_len <= 0 || static_cast<int32_t>(value.size()) >= name_len) {
        show(kTxtInvalid, value);
        return false;
    }
    std::memset(name, 0, static_cast<size_t>(name_len));
    std::memcpy(name, value.data(), value.size());
    return true;
}

// The typed text of the CAD input line, at most `width` characters.
std::string typed_text(int width) {
    char field[32];
    std::memset(field, ' ', sizeof field);
    const auto n = static_cast<int16_t>(std::min<int>(width, 30));
    CEINC(field, sizeof field, n);
    std::string s(field, static_cast<size_t>(n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

// A name edited in the text line; "" when the edit was left with 1 or 4.
std::string edited_name(int width) {
    char text[32];
    std::memset(text, ' ', sizeof text);
    const auto length = static_cast<int16_t>(width);
    int16_t exit = 0;
    ZEDIT(kEditRow, int16_t{1}, int16_t{0}, text, width + 1, length, exit);
    if (exit == 1 || exit == 4) {
        SCLR();
        return {};
    }
    return text_arg(text, width);
}

// One page of a paged menu list: writes the lines of entries first..last.
template <typename Label>
void write_page(int16_t key, int16_t& first, int16_t count, Label label) {
    int16_t last = 0, slot = 0;
    CADTA2(key, first, last, slot);
    for (int32_t e = first; e <= last && e <= count; ++e) {
        char l[kLabelWidth];
        std::memset(l, ' ', sizeof l);
        const std::string t = label(e);
        std::memcpy(l, t.data(), std::min<size_t>(t.size(), kLabelWidth));
        int16_t code = static_cast<int16_t>(kCodeLine + e);
        const auto n = static_cast<int16_t>(slot + e - first);
        CAM_ZEILE(int16_t{0}, n, code, l, kLabelWidth);
    }
    CADTA3(static_cast<int16_t>(slot + std::max<int16_t>(0, static_cast<int16_t>(last - first + 1))), last);
}

// ---- DIRCAD ----

std::vector<std::string> folder_names(const std::string& pattern) {
    std::vector<std::string> names;
    char p[kDirPatternLen + 2] = {};
    std::memcpy(p, pattern.data(), std::min<size_t>(pattern.size(), kDirPatternLen));
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, p, sizeof p);
    if (scan == 0) return names;
    FilesysDirEntry e;
    while (static_cast<int>(names.size()) < kMaxNames && ENTRY_SUCH(scan, e) == 0) {
        if ((e.attributes & 0x10) != 0) continue;
        std::string n(e.name, strnlen(e.name, sizeof e.name));
        n.resize(kNameWidth, ' ');
        names.push_back(n);
    }
    // ending a folder scan: nothing was written.
    (void)ENTRY_ZU(scan);
    std::sort(names.begin(), names.end());
    // Names equal but for case come upper-cased alike and open one file.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// ---- DISCAD ----

struct Entry {
    int16_t record;
    Key key;
};

// The date and time of the last scan of every file ("*.*"); 0: none yet.
struct FullScan {
    uint16_t date = 0, time = 0;
};
FullScan g_full_scan;

bool newer_than_full_scan(const FilesysDirEntry& e) {
    if (g_full_scan.date == 0) return true;
    return e.date > g_full_scan.date || (e.date == g_full_scan.date && e.time > g_full_scan.time);
}

// Fills the list from the folder: every file with a record, the records of
// changed files refreshed. -1 when the folder cannot be scanned.
int16_t fill_list(int16_t mode, const std::string& pattern, std::vector<Entry>& list) {
    list.clear();
    // The one-line status window of the scan, as the regeneration shows it.
    const bool status = (mode & 256) == 0 && open_message_window(kTxtReadingFolder);
    struct CloseStatus {
        bool open;
        ~CloseStatus() {
            if (open) RWIND();
        }
    } closing{status};
    int16_t header = 0;
    // A list made against a header that could not be read would show stale kinds.
    if (DIS_KOPFLES(header) < 0) return -1;
    char p[kDisPatternLen + 2] = {};
    std::memcpy(p, pattern.data(), std::min<size_t>(pattern.size(), kDisPatternLen));
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, p, sizeof p);
    if (scan == 0) {
        BEEP();
        BEEP();
        BEEP();
        return -1;
    }
    FilesysDirEntry e;
    while (ENTRY_SUCH(scan, e) == 0) {
        if ((e.attributes & 0x10) != 0) continue;
        Key key;
        if (host_name_key(e.name, key.data()) != 0 || DIS_SONDFL(key.data(), kKeySize) != 0) continue;
        bool open = false;
        int32_t unit = 0;
        rt::inquire_file(e.name, open, unit);
        if (unit == rt::kProtocolUnit) continue;
        Record r;
        int16_t number = 0, flags = 0;
        if (DIS_LSUCH(key.data(), kKeySize, number, flags) == 0 && number > 0 && DIS_RDSATZ(number, r.data()) == 0) {
            if (newer_than_full_scan(e)) {
                const Record before = r;
                DIS_SATZZEIT(r.data());
                if (before != r) DIS_WRSATZ(number, r.data());
            }
        } else {
            DIS_SATZINI(r.data());
            std::memcpy(r.data() + rec::kKey, key.data(), kKeySize);
            DIS_DATART(r.data());
            DIS_SATZZEIT(r.data());
            number = 0;
            DIS_WRSATZ(number, r.data());
        }
        if (mode == 2) {
            const int16_t kind = get16(r, rec::kFlags);
            if (kind != 0 && kind != 2) continue;
        }
        const bool listed = std::any_of(list.begin(), list.end(), [&](const Entry& x) { return x.key == key; });
        if (!listed) list.push_back(Entry{number, key});
    }
    // ending a folder scan: nothing was written.
    (void)ENTRY_ZU(scan);
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (pattern == "*.*") {
        int16_t packed = 0, d = 0, m = 0, y = 0, h = 0, mi = 0, s = 0;
        DATINT(int16_t{0}, packed, d, m, y);
        g_full_scan.date = static_cast<uint16_t>(packed);
        ZEIINT(int16_t{0}, packed, h, mi, s);
        g_full_scan.time = static_cast<uint16_t>(packed);
    }
    return 0;
}

std::string label_of(const Entry& e) {
    Record r{};
    if (e.record > 0) DIS_RDSATZ(e.record, r.data());
    char line[80];
    std::memset(line, ' ', sizeof line);
    DIS_NAMZEI(int16_t{1}, e.key.data(), kKeySize, line, sizeof line);
    return std::string(line, kLabelWidth);
}

// The file information of the current row in the mask fields 1 to 8.
void show_information(const Entry& e) {
    Record r{};
    if (e.record <= 0 || DIS_RDSATZ(e.record, r.data()) != 0) return;
    char name[13] = {};
    DIS_NAMAUS(e.key.data(), kKeySize, name, sizeof name);
    char dates[4][8];
    DATUMI(dates[0], 8, get16(r, rec::kCreatedDate));
    ZEITI(dates[1], 8, get16(r, rec::kCreatedTime));
    DATUMI(dates[2], 8, get16(r, rec::kChangedDate));
    ZEITI(dates[3], 8, get16(r, rec::kChangedTime));
    const int16_t attribute = 0, column = -1;
    auto put = [&](int16_t field, const char* text, int16_t length) {
        ETEXT(field, column, attribute, text, length, length);
    };
    char padded[12];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, name, strnlen(name, sizeof name - 1));
    put(1, padded, 12);
    put(2, reinterpret_cast<const char*>(r.data() + rec::kDescription), rec::kDescriptionSize);
    put(3, dates[0], 8);
    put(4, dates[1], 5);
    put(5, dates[2], 8);
    put(6, dates[3], 5);
    put(7, reinterpret_cast<const char*>(r.data() + rec::kUser), rec::kUserSize);
    put(8, reinterpret_cast<const char*>(r.data() + rec::kProgram), rec::kProgramSize);
}

int row_of(const std::vector<Entry>& list, int16_t record) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].record == record) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

void cadlists_reset() { g_full_scan = FullScan{}; }

bool in_system_project(const std::string& pattern) {
    char n[262] = {}, path[262] = {};
    std::memcpy(n, pattern.data(), std::min<size_t>(pattern.size(), 260));
    // The path check takes a name as it stands: a pattern is looked for by
    // the folder scan, as it is in the working project.
    if (!has_wildcard(pattern)) return CPROJEKT(int16_t{1}, n, sizeof n, path, sizeof path) >= 0;
    const int16_t length = CPROJEKT(int16_t{0}, n, sizeof n, path, sizeof path);
    if (length <= 0) return false;
    int16_t attributes = 0;
    return ENTRY_DA(path, std::min<int32_t>(length, sizeof path), attributes) == 0;
}

}  // namespace dindex

using namespace dindex;

void DIRCAD(const int16_t& flags, const int16_t& menu_text, const int16_t& prompt_text, const char* pattern,
            int32_t pattern_len, char* name, int32_t name_len, int16_t& code) {
    std::string current = text_arg(pattern, std::min<int32_t>(pattern_len, kDirPatternLen));
    if ((flags & 16) != 0 && !matches_any(current)) {
        code = kCodeNothing;
        return;
    }
    // Without its input window the list is not shown: the caller's windows
    // stay as they are and the list ends as "zurück".
    if (CEDFEN(int16_t{0}) <= 0) {
        code = kCodeNothing;
        return;
    }
    bool done = false;
    auto take = [&](const std::string& chosen) {
        if (!hand_back(chosen, name, name_len)) return;
        code = 0;
        done = true;
    };
    while (!done) {
        const std::vector<std::string> names = folder_names(current);
        const auto count = static_cast<int16_t>(names.size());
        // A list whose menu level cannot be made leaves the caller's menu
        // as it is and ends as "zurück".
        if (CADTA1(int16_t{256}, menu_text, prompt_text, count) <= 0) {
            code = kCodeNothing;
            break;
        }
        int16_t first = 1;
        write_page(int16_t{0}, first, count, [&](int16_t e) { return names[static_cast<size_t>(e - 1)]; });
        bool rebuild = false;
        while (!done && !rebuild) {
            CEINPR(" Name:", 6);
            const int16_t kind = KCADCU(kWaitMode, code);
            if (kind == kKindTyped) {
                std::string typed = typed_text(kDirPatternLen);
                if (typed.empty()) continue;
                typed = with_pattern_extension(typed, current);
                if (has_wildcard(typed)) {
                    current = typed;
                    rebuild = true;
                } else if (exists(typed)) {
                    take(typed);
                } else {
                    show(kTxtMissing, typed);
                }
                continue;
            }
            if (kind != kKindMenu) continue;
            if (code >= kCodePage) {
                write_page(code, first, count, [&](int16_t e) { return names[static_cast<size_t>(e - 1)]; });
            } else if (code == kCodeEdit) {
                for (;;) {
                    const std::string edited = edited_name(kDirPatternLen);
                    if (edited.empty()) break;
                    if (exists(edited)) {
                        take(edited);
                        break;
                    }
                    show(kTxtMissing, edited);
                }
            } else if (code > kCodeLine && code - kCodeLine <= count) {
                std::string chosen = names[static_cast<size_t>(code - kCodeLine - 1)];
                while (!chosen.empty() && chosen.back() == ' ') chosen.pop_back();
                take(folder_of(current) + chosen);
            } else if (code <= kCodeNothing) {
                done = true;
            }
        }
        CMENUR();
    }
    RWIND();
}

void DISCAD(const int16_t& flags, const int16_t& menu_text, const int16_t& prompt_text, const char* pattern,
            int32_t pattern_len, char* name, int32_t name_len, int16_t& code) {
    std::string current = text_arg(pattern, std::min<int32_t>(pattern_len, kDisPatternLen));
    code = 0;
    if ((flags & 16) != 0 && !matches_any(current)) {
        code = kCodeNothing;
        if ((flags & 32) != 0) {
            if (in_system_project(current)) code = 1;
        }
        if (code == kCodeNothing) return;
    }
    bool system = false;
    if (code == 1) {
        const int16_t opened = INFOAUF(int16_t{10});
        if (opened < 0) {
            code = kCodeNothing;
            return;
        }
        system = opened == 1;
    }
    const int16_t window = BFENAKT(int16_t{0}, int16_t{0});
    std::vector<Entry> list;
    const int16_t mode = static_cast<int16_t>(flags & 256);
    fill_list(mode, current, list);
    int current_row = 0;
    if ((flags & 1) != 0 && name != nullptr) {
        Key key;
        const std::string given = text_arg(name, name_len);
        int16_t number = 0, f = 0;
        if (DIS_NAMEIN(given.data(), static_cast<int32_t>(given.size()), key.data(), kKeySize) == 0 &&
            DIS_LSUCH(key.data(), kKeySize, number, f) == 0)
            current_row = row_of(list, number);
    }
    // Without its input window the list is not shown; only what this call
    // opened is given back.
    if (CEDFEN(int16_t{0}) <= 0) {
        if (window > 0) BFENAKT(int16_t{2}, window);
        // closing the file index after this call: each record was written when it changed.
        if (system) (void)INFOZU(int16_t{10});
        code = kCodeNothing;
        return;
    }
    bool done = false;
    // The name as the caller gets it: in the system project "<VELK>" with
    // the name, or its full path. One that does not fit the caller's field
    // is refused here, while the list is still shown.
    auto take = [&](const std::string& chosen) {
        std::string result = chosen;
        if (system) {
            if ((flags & 4096) != 0) {
                result = kSystemPrefix + result;
            } else {
                char n[262] = {}, path[262] = {};
                std::memcpy(n, result.data(), std::min<size_t>(result.size(), 260));
                if (CPROJEKT(int16_t{0}, n, sizeof n, path, sizeof path) >= 0) result = text_arg(path, sizeof path);
            }
        }
        if (!hand_back(result, name, name_len)) return;
        code = 0;
        done = true;
    };
    while (!done) {
        const int16_t mask = system ? kMaskSystem : kMaskWorking;
        const uint16_t mask_flags = 0;
        const int16_t zero = 0;
        const int32_t fifth = 0;
        const bool mask_open = MASKEL(mask_flags, mask, zero, zero, fifth) == 0;
        const auto count = static_cast<int16_t>(list.size());
        if (CADTA1(int16_t{256}, menu_text, prompt_text, count) <= 0) {
            if (mask_open) MASKER();
            code = kCodeNothing;
            break;
        }
        int16_t first = 1;
        auto label = [&](int16_t e) { return label_of(list[static_cast<size_t>(e - 1)]); };
        auto mark = [&](int row, uint8_t on) {
            if (row <= 0) return;
            const int16_t slot = static_cast<int16_t>(KENNSU(static_cast<int16_t>(kCodeLine + row)));
            if (slot > 0) CAM_MARK(int16_t{256 | 1}, slot, on);
        };
        write_page(int16_t{0}, first, count, label);
        mark(current_row, 1);
        if (current_row > 0) show_information(list[static_cast<size_t>(current_row - 1)]);
        bool rebuild = false;
        while (!done && !rebuild) {
            CEINPR("      ", 6);
            const int16_t kind = KCADCU(kWaitMode, code);
            if (kind == kKindTyped) {
                std::string typed = typed_text(kDisPatternLen);
                if (typed.empty()) continue;
                if (typed.find_first_of(":\\") != std::string::npos) {
                    show(kTxtInvalid, typed);
                    continue;
                }
                typed = with_pattern_extension(typed, current);
                if (has_wildcard(typed)) {
                    current = typed;
                    fill_list(mode, current, list);
                    current_row = 0;
                    rebuild = true;
                } else if (exists(typed)) {
                    take(typed);
                } else {
                    show(kTxtMissing, typed);
                }
                continue;
            }
            if (kind != kKindMenu) continue;
            if (code >= kCodePage) {
                write_page(code, first, count, label);
                mark(current_row, 1);
            } else if (code == kCodeSwitch) {
                if (system) {
                    // closing the file index after this call: each record was written when it changed.
                    (void)INFOZU(int16_t{10});
                    system = false;
                } else {
                    system = INFOAUF(int16_t{10}) == 1;
                }
                fill_list(mode, current, list);
                current_row = 0;
                rebuild = true;
            } else if (code == kCodeEdit) {
                for (;;) {
                    const std::string edited = edited_name(12);
                    if (edited.empty()) break;
                    if (exists(edited)) {
                        take(edited);
                        break;
                    }
                    show(kTxtMissing, edited);
                }
            } else if (code >= kCodeLine && code - kCodeLine >= 1 && code - kCodeLine <= count) {
                const int row = code - kCodeLine;
                const Entry& e = list[static_cast<size_t>(row - 1)];
                if (row == current_row) {
                    char n[13] = {};
                    DIS_NAMAUS(e.key.data(), kKeySize, n, sizeof n);
                    take(std::string(n, strnlen(n, sizeof n)));
                } else {
                    mark(current_row, 0);
                    current_row = row;
                    mark(current_row, 1);
                    show_information(e);
                }
            } else if (code <= kCodeNothing) {
                done = true;
            }
        }
        CMENUR();
        if (mask_open) MASKER();
    }
    RWIND();
    if (window > 0) BFENAKT(int16_t{2}, window);
    // closing the file index after this call: each record was written when it changed.
    if (system) (void)INFOZU(int16_t{10});
}
