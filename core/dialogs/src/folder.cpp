// The folder choice: a window of our own over the platform's directory
// listing (there is no desktop dialog). It starts in the folder the path
// names (else the current one), lists ".." and the sub-folders, opens one
// with Enter or a click, and takes the folder shown with "OK" (key 10).
// The caller's path is written only when a folder is chosen.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs_internal.h"
#include "platform/files.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/buttons.h"

namespace velk::buttons {
namespace {

// Runs a modal folder chooser and returns 1 for a choice, 27 for Escape and 0 when it cannot
// start. One Listing carries the whole state: list() fills it, select() moves the highlight and
// open_selected() replaces it with another folder. The loop draws that state before it waits for
// each key, so the handlers only change data and never paint. The caller's buffer is read once at
// the start and written once at the end, after the window is gone.
constexpr int16_t kRows = 16, kColumns = 60;
constexpr int16_t kListTop = 3, kListRows = 10;
constexpr int16_t kButtonRow = 14;
constexpr int16_t kRowCode = 1101;
constexpr int16_t kButtonText = 770;
constexpr int16_t kDefaultTitle = 22010;
constexpr char kUp[] = "..";

// While there are entries, selected is a valid index and lies within the ten rows that begin at
// top; select() restores this after each move.
struct Listing {
    std::string folder;
    std::vector<std::string> entries;  // ".." first unless at the top
    int selected = 0, top = 0;
};

// "C:\A\B" gives "C:\A" and "C:\A" gives "C:". "\A" gives "\", because cutting at position 0 would
// leave an empty string.
std::string parent_of(const std::string& folder) {
    const size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos || slash == 0) return "\\";
    return folder.substr(0, slash);
}

// The folder must not be empty, since back() is read. "C:" with "A" gives "C:\A"; "\" with "A"
// gives "\A" without a doubled separator.
std::string child_of(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The listing is changed only after the directory was read, so a folder that cannot be opened
// leaves the previous one on screen. open_selected() relies on this and ignores the result.
bool list(Listing& l, const std::string& folder) {
    std::vector<plat::FileInfo> found;
    if (plat::dir_list(child_of(folder, "*"), found) < 0) return false;
    l.folder = folder;
    l.entries.clear();
    if (folder != "\\" && folder.find('\\') != std::string::npos) l.entries.emplace_back(kUp);
    for (const plat::FileInfo& f : found)
        if ((f.attributes & plat::kAttrDirectory) != 0) l.entries.push_back(f.name);
    l.selected = l.top = 0;
    return true;
}

void draw(const Listing& l) {
    const std::string blank(kColumns, ' ');
    std::string path = l.folder;
    // A long path keeps its end: of 70 characters the first 12 are dropped and 58 are shown.
    if (static_cast<int>(path.size()) > kColumns - 2) path = path.substr(path.size() - (kColumns - 2));
    BTEXT(int16_t{1}, int16_t{0}, blank.data(), kColumns);
    BTEXT(int16_t{1}, int16_t{1}, path.data(), static_cast<int32_t>(path.size()));
    for (int16_t i = 0; i < kListRows; ++i) {
        const int16_t row = static_cast<int16_t>(kListTop + i);
        BTEXT(row, int16_t{0}, blank.data(), kColumns);
        const int n = l.top + i;
        if (n >= static_cast<int>(l.entries.size())) continue;
        std::string line = "  " + l.entries[static_cast<size_t>(n)];
        // Padding to 58 makes the highlight cover the full row, and the same call cuts longer
        // names.
        line.resize(kColumns - 2, ' ');
        const int16_t colour = n == l.selected ? int16_t{25} : int16_t{4};
        BTEXTF(row, int16_t{1}, colour, line.data(), static_cast<int32_t>(line.size()));
    }
}

// Keeps the highlight in view by the smallest scroll. With top 0, moving to entry 10 sets top to
// 1, so entries 1 to 10 show. An empty list returns first because clamp needs an upper bound not
// below the lower.
void select(Listing& l, int to) {
    const int n = static_cast<int>(l.entries.size());
    if (n == 0) return;
    l.selected = std::clamp(to, 0, n - 1);
    if (l.selected < l.top) l.top = l.selected;
    if (l.selected >= l.top + kListRows) l.top = l.selected - kListRows + 1;
}

void open_selected(Listing& l) {
    if (l.entries.empty()) return;
    const std::string& name = l.entries[static_cast<size_t>(l.selected)];
    // The target is a string of its own: name refers into entries, which list() clears.
    const std::string target = name == kUp ? parent_of(l.folder) : child_of(l.folder, name);
    list(l, target);
}

std::string start_folder(const char* path, int32_t capacity) {
    std::string given(path, strnlen(path, static_cast<size_t>(capacity)));
    while (!given.empty() && given.back() == ' ') given.pop_back();
    while (given.size() > 1 && given.back() == '\\') given.pop_back();
    return given;
}

}  // namespace

int16_t choose_folder(int16_t mode, char* path, int32_t capacity, const std::string& title) {
    if (mode != 1 || path == nullptr || capacity <= 0) return 0;
    Listing l;
    const std::string given = start_folder(path, capacity);
    std::string current;
    if (given.empty() || !list(l, given)) {
        if (plat::current_dir(current) < 0 ||
            !list(l, start_folder(current.data(), static_cast<int32_t>(current.size()))))
            return 0;
    }

    const int16_t centre = 1000, attribute = 3, framed = 1;
    if (SWIND(centre, centre, kRows, kColumns, attribute, framed) < 0) return 0;
    TASTEB(int16_t{0}, int16_t{3}, int16_t{12});
    const std::string heading = title.empty() ? dialogs::text_line(kDefaultTitle) : title;
    BTEXT(int16_t{0}, int16_t{0}, heading.data(), static_cast<int32_t>(std::min<size_t>(heading.size(), kColumns)));
    const int16_t per_row = 0x0501, one = 1, width = kColumns - 2;
    TASTDEF(per_row, kListTop, one, kListRows, width, kRowCode);
    const int16_t left = 0, columns = kColumns, both = 6;
    TASTVERT(kButtonRow, left, columns, kButtonText, both);

    int16_t result = 0;
    while (result == 0) {
        draw(l);
        // Dropping the sign lets a code match its constant whichever sign INKEY gives it.
        const int16_t k = static_cast<int16_t>(std::abs(INKEY(int16_t{0x20A4})));
        if (k == screen::kKeyEscape) {
            result = 27;
        } else if (k == screen::kKeyAltEnter) {
            // The folder taken is the one being listed, not the highlighted entry.
            result = 1;
        } else if (k == screen::kKeyEnter) {
            open_selected(l);
        } else if (k == screen::kKeyUp || k == screen::kKeyDown) {
            select(l, l.selected + (k == screen::kKeyUp ? -1 : 1));
        } else if (k == screen::kKeyPageUp || k == screen::kKeyPageDown) {
            select(l, l.selected + (k == screen::kKeyPageUp ? -kListRows : kListRows));
        } else if (k >= kRowCode && k < kRowCode + kListRows) {
            // With top 5, code 1103 means entry 7. Rows below the last entry also send codes,
            // hence the size check.
            const int n = l.top + (k - kRowCode);
            if (n < static_cast<int>(l.entries.size())) {
                select(l, n);
                open_selected(l);
            }
        }
    }
    RWIND();
    if (result != 1) return result;
    // One byte is kept for the closing zero, so a longer path is cut. "C:\TEMP" in a buffer of 10
    // gives 7 characters and 3 zeros.
    const size_t n = std::min(l.folder.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(path, l.folder.data(), n);
    std::memset(path + n, 0, static_cast<size_t>(capacity) - n);
    return 1;
}

}  // namespace velk::buttons
