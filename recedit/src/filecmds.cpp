// File commands of the editor: opening and creating further files, save,
// save as, rename, close and switch, leaving a file, the comment lines of
// new data files, and the editor's seams to them.
//
// A file is only ever written through the line store, which writes a new
// file and renames it over the old one. Files of the central project are
// never written in multi-user state: their data go to a new local file.
#include "recedit/filecmds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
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
#include "platform/paths.h"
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

std::string extension_of(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:>");
    const size_t point = name.find_last_of('.');
    if (point == std::string::npos || (slash != std::string::npos && point < slash)) return {};
    return upper(name.substr(point + 1));
}
std::string base_name(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:>");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string read_line(int16_t handle, int32_t line) {
    char buf[kLineLen];
    int16_t length = 0, status = 0;
    const int16_t column = 1, max = kLineLen;
    CDELES(handle, line, column, buf, kLineLen, max, length, status);
    if (status != 0) return {};
    return std::string(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, kLineLen)));
}

int32_t line_count(int16_t handle) { return CDTIZ(int16_t{3}, handle); }

namespace {

using recedit::detail::trace;

constexpr int16_t kTxtAlignmentLabel = 517, kTxtKinds = 518, kTxtCentral = 538, kMaskNewData = 519,
                  kMaskCentralSave = 542, kTxtFixed = 557, kMaskSaveAs = 561, kTxtOverwrite = 562, kTxtChanged = 565,
                  kMaskRename = 570, kTxtNoMask = 554;
constexpr int16_t kHelpCentral = 590;
// The help of the menu "Datei" for its masks: the editor's help id is a page
// of its help text file, which is mapped only while F1 in the editor looks it up.
constexpr int16_t kHelpFileMenu = 575;
constexpr int16_t kTxtOpenTrace = 23048, kTxtNewComment = 23047, kTxtCommentDate = 23046, kTxtRenameExists = 23044,
                  kTxtRenameFailed = 23045, kTxtNotRegistered = 23016, kTxtEntryNotWritten = 23019, kTxtNotRead = 23026,
                  kTxtNotWrittenNoMemory = 23027, kTxtOpenInOtherHalf = 23028;
constexpr int16_t kMsgSwitch = 600, kMsgComments = 651, kMsgClosing = 652, kMsgReopened = 653, kMsgPartnerClosed = 505;
constexpr int16_t kFlagFixed = 4;
constexpr int32_t kPartnerNewFile = -2;

std::string description_of(const std::string& name) {
    char d[kDescLen];
    std::memset(d, ' ', sizeof d);
    if (INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) < 0) return {};
    return trimmed(std::string(d, kDescLen));
}

// The description a command shows and stores back: false, told, when the
// index holds a record for it that could not be read (a blank is no answer
// to store over it).
bool description_to_edit(const std::string& name, std::string& description) {
    // A name with a project before it has no description of this index, as before.
    if (name.find('<') != std::string::npos) {
        description = description_of(name);
        return true;
    }
    char d[kDescLen];
    std::memset(d, ' ', sizeof d);
    const int16_t read =
        dindex::read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen);
    if (read == dindex::kUnreadable) {
        message(int16_t{0}, kTxtNotRead, name);
        return false;
    }
    description = read < 0 ? std::string() : trimmed(std::string(d, kDescLen));
    return true;
}

// Registers a file's description in the project's index; a description
// that could not be stored is told, and the caller asks again.
bool register_description(const std::string& name, const std::string& description) {
    char d[kDescLen];
    put_field(d, sizeof d, description);
    if (INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) == 0) return true;
    message(int16_t{0}, kTxtNotRegistered, name);
    return false;
}

// A message over a mask that stays open: the mask's window is active again
// afterwards, so that its keys reach it.
void tell_over_mask(int16_t text, const std::string& insert) {
    const int16_t count = screen::window_count();
    const int16_t top = count > 0 ? screen::window_at(count)->number : int16_t{0};
    message(int16_t{0}, text, insert);
    if (top > 0 && screen::position_of(top) > 0) BFENAKT(int16_t{2}, top);
}

// A write the store gave up for want of memory: the store tells only its
// file faults, so this one is told here (the file and the edits stay).
void tell_unwritten(int16_t status, const std::string& name) {
    if (status == recedit::detail::kErrNoMemory) message(int16_t{0}, kTxtNotWrittenNoMemory, name);
}

// A box of the editor with a help page.
int16_t ask(int16_t kind, int16_t text, int16_t help) {
    const int16_t position = 1000, length = 0, object = 0;
    const int16_t answer = MLD_ALLG(kind, position, text, "", 0, length, help, object);
    if (state().window > 0) BFENAKT(int16_t{2}, state().window);
    return answer;
}

// The name-and-description mask: 0 accepted (name upper case, trimmed), 1
// cancelled, -1 the mask could not be shown (told; nothing taken).
int16_t name_mask(int16_t text, std::string& name, std::string& description, bool name_editable) {
    char n[kNameField], d[kDescLen];
    put_field(n, sizeof n, name);
    put_field(d, sizeof d, description);
    const velk::help::Context help(kHelpFileMenu, int16_t{0});
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, centred, centred, fifth);
    if (mask < 0) {
        message(int16_t{0}, kTxtNoMask);
        return -1;
    }
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t shown = velk::edit::kEmptyAllowed;
    const int16_t name_field = 1, description_field = 2, one = 1, display = kDescLen;
    const int16_t name_object = EDT_TEXT(int16_t{0}, display, velk::edit::kUpper, name_editable ? editable : shown,
                                         velk::to_addr(n), int16_t{kNameField}, name_field);
    const int16_t description_object =
        EDT_TEXT(int16_t{0}, display, int16_t{0}, editable, velk::to_addr(d), int16_t{kDescLen}, description_field);
    int16_t result = -1;
    if (name_object > 0 && description_object > 0) {
        MSK_FELD(one, name_object, name_field, mask);
        MSK_FELD(one, description_object, description_field, mask);
        for (;;) {
            int16_t key = 0;
            const int16_t run = 0;
            const int16_t answer = MSK_BEARB(run, mask, key);
            if (outcome(answer) == Outcome::kCancelled) result = 1;
            if (!accepted(answer)) break;
            const std::string typed = upper(trimmed(std::string(n, sizeof n)));
            if (typed.empty()) continue;
            name = typed;
            description = trimmed(std::string(d, sizeof d));
            result = 0;
            break;
        }
    }
    if (name_object > 0) POZ_LOE(name_object);
    if (description_object > 0) POZ_LOE(description_object);
    MSK_LOE(mask);
    if (state().window > 0) BFENAKT(int16_t{2}, state().window);
    if (result < 0) message(int16_t{0}, kTxtNoMask);
    return result;
}

// A file of the central project that may not be written here. Every name
// of its folder counts ("<>", "<PLOT>", a whole path), not only "<VELK>".
bool is_central(const std::string& name) {
    // A bare name is a file of the current project.
    if (name.find_first_of("<>\\/:") == std::string::npos) return false;
    if (TESTVELK() == 1 || PRFLAG(int16_t{6}) != 0) return false;
    if (upper(name).rfind("<VELK>", 0) == 0) return true;
    const int16_t project = project_of(name);
    // A folder that could not be told is not written as if it were local.
    return project == 1 || project < 0;
}

// Writes the store under a new name that it keeps from then on.
int16_t write_as(int16_t handle, const std::string& name) {
    char field[kNameField];
    put_field(field, sizeof field, name);
    int16_t status = 0;
    const int16_t flags = 9;
    CDDWRT(flags, handle, field, sizeof field, status);
    tell_unwritten(status, name);
    if (status != 0) return status;
    const int16_t store_name = 1;
    CDTNAM(store_name, handle, field, sizeof field, status);
    int8_t changed = 0;
    CDTWMO_WC(int16_t{2}, handle, changed, status);
    return 0;
}

// Saving a central-project file: its data as a new local file (0, or the
// write's failure), or nothing when the user cancels the mask (1) or the
// mask could not be shown (-1).
int16_t central_save(int16_t handle) {
    std::string name, description;
    for (;;) {
        const int16_t asked = name_mask(kMaskCentralSave, name, description, true);
        if (asked != 0) return asked < 0 ? int16_t{-1} : int16_t{1};
        // The copy goes to the local project: a name in the central one again is refused.
        if (is_central(name)) {
            BEEP();
            continue;
        }
        if (register_description(name, description)) break;
    }
    const int16_t r = write_as(handle, name);
    return r == 0 ? int16_t{0} : static_cast<int16_t>(-std::abs(r));
}

void restart_undo(int16_t handle) {
    int16_t status = 0;
    CEUZU(int16_t{0}, handle, status);
    CEUNEU(int16_t{0}, handle, status);
}

bool is_fixed(int16_t handle) { return (CDTFLG(int16_t{0}, handle, int16_t{0}) & kFlagFixed) != 0; }

void announce_closed(int16_t slot) {
    Editor& e = state();
    if (e.partner <= 0 || e.slots[slot].line_object <= 0) return;
    char name[kNameField];
    int16_t status = 0;
    const int16_t normalised = 11;
    CDTNAM(normalised, e.slots[slot].store, name, kNameField, status);
    int16_t object = e.slots[slot].line_object;
    POZ_CALL(kMsgPartnerClosed, e.partner, name, &object);
}

// The save question for the active file: 0 saved or left unsaved as
// chosen (saved tells which), 1 cancelled, not asked (the box could not be
// shown) or the save failed (the edits stay in the store).
int16_t ask_save(bool& saved) {
    Editor& e = state();
    flush_line();
    saved = false;
    const int16_t h = active_store();
    if (h <= 0 || CDEMOD(int16_t{0}, h) == 0) {
        saved = true;
        return 0;
    }
    const int16_t answer = message(int16_t{4 | velk::msgbox::kFlagCancel}, kTxtChanged, file_name(e.active));
    if (answer == velk::msgbox::kResultCancel || answer < 0) return 1;
    if (velk::msgbox::said_yes(answer)) {
        const int16_t r = save_slot(e.active);
        if (r < 0) return 1;
        saved = r == 0;
    }
    return 0;
}

// Two views of one file in the two slots.
bool two_views() {
    const Editor& e = state();
    return e.files == 2 && e.slots[0].store == e.slots[1].store;
}

// The whole path a name stands for: project notation put out, the current
// folder before a name that starts from none, "." and ".." steps put out (a
// name through the parent folder and the whole path of the same file meet).
// False when the notation or the current folder cannot be told.
bool whole_path(const std::string& name, std::string& full) {
    std::string path = name;
    if (name.find_first_of("<>") != std::string::npos) {
        char in[300], out[300];
        put_field(in, sizeof in, name);
        const int16_t flags = 0;
        const int16_t n = PROJPFAD(flags, in, sizeof in, out, sizeof out);
        if (n <= 0) return false;
        path = trimmed(std::string(out, std::min<size_t>(static_cast<size_t>(n), sizeof out)));
    }
    std::string joined = plat::full_name(path);
    if (joined.empty()) return false;
    std::replace(joined.begin(), joined.end(), '/', '\\');
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t cut = joined.find('\\', from);
        const std::string part = joined.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (part == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (part != "." && !(part.empty() && !parts.empty())) {
            parts.push_back(part);
        }
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    full.clear();
    for (size_t i = 0; i < parts.size(); ++i) full += (i > 0 ? "\\" : "") + parts[i];
    return true;
}

std::string folder_part(const std::string& path) {
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The slot whose file the name names, or -1.
int16_t slot_of_file(const std::string& name) {
    const Editor& e = state();
    std::string wanted, open;
    if (!whole_path(name, wanted)) wanted = name;
    for (int16_t slot = 0; slot < e.files; ++slot) {
        if (e.slots[slot].store <= 0) continue;
        char held[300];
        int16_t status = 0;
        const int16_t expanded = 10;
        CDTNAM(expanded, e.slots[slot].store, held, sizeof held, status);
        if (status != 0) continue;
        const std::string given = trimmed(std::string(held, sizeof held));
        if (!whole_path(given, open)) open = given;
        if (plat::same_name_nocase(open, wanted)) return slot;
    }
    return -1;
}

void switch_files() {
    Editor& e = state();
    int16_t zero = 0, b = 0;
    line_object_message(kMsgSwitch, &zero, &b);
    keep_view(0, e.active);
    if (e.files == 1) {
        e.slots[1] = e.slots[0];
        e.files = 2;
    }
    keep_view(1, static_cast<int16_t>(1 - e.active));
    layout();
    redraw();
}

// A file that is open already is shown in a second view of its store, not
// loaded again: two stores of one file would each be saved over the other's
// edits. With two files, the view takes the active one's place.
void view_open_file(int16_t slot) {
    Editor& e = state();
    if (e.files == 2) {
        if (two_views() || slot == e.active) return;
        int16_t zero = 0, b = 0;
        line_object_message(kMsgClosing, &zero, &b);
        announce_closed(e.active);
        close_slot(e.active);
    }
    switch_files();
}

void close_active() {
    Editor& e = state();
    if (e.files < 2) return;
    if (two_views()) {
        flush_line();
        close_slot(e.active);
        return;
    }
    if (is_fixed(active_store())) {
        message(int16_t{0}, kTxtFixed);
        return;
    }
    bool saved = false;
    if (ask_save(saved) != 0) return;
    int16_t zero = 0, b = 0;
    line_object_message(kMsgClosing, &zero, &b);
    announce_closed(e.active);
    close_slot(e.active);
}

int16_t save_as() {
    Editor& e = state();
    flush_line();
    const int16_t h = active_store();
    if (h <= 0) return 0;
    std::string name = file_name(e.active), description;
    if (!description_to_edit(name, description)) return 0;
    const std::string old = upper(name);
    for (;;) {
        if (name_mask(kMaskSaveAs, name, description, true) != 0) return 0;
        char probe[kNameField + 2] = {};
        std::memcpy(probe, name.data(), std::min<size_t>(name.size(), kNameField));
        // Not over the file the other half holds: its store would later be
        // saved over the data written now.
        const int16_t open_in = slot_of_file(name);
        if (open_in >= 0 && e.slots[open_in].store != h) {
            message(int16_t{0}, kTxtOpenInOtherHalf, name);
            continue;
        }
        // Not over a file of the central project in multi-user state: its
        // data go to a new local file, as for saving (no question about
        // overwriting a file that is not written).
        if (is_central(name)) {
            if (central_save(h) == 0) {
                restart_undo(h);
                if (h == e.first_store) e.first_saved = true;
            }
            redraw();
            return 0;
        }
        if (name != old && FILEXI(probe, sizeof probe) == 1 &&
            ask(int16_t{2}, kTxtOverwrite, int16_t{-1}) != velk::msgbox::kResultYes)
            continue;
        if (register_description(name, description)) break;
    }
    if (write_as(h, name) == 0) {
        restart_undo(h);
        if (h == e.first_store) e.first_saved = true;
    }
    redraw();
    return 0;
}

// Moves the file index entry of a renamed file to its new name, so that
// its creation date and user stay with it.
// The new name's entry is made (with the new description) before the file
// moves; the old name's entry goes once the file is there. False, and no
// entry for the new name, when the index could not take it.
bool copy_index_entry(const std::string& from, const std::string& to, const std::string& description, bool& had) {
    uint8_t record[dindex::kRecordSize];
    const int16_t file = 0, number = 0;
    const auto size = [](const std::string& s) { return static_cast<int32_t>(s.size()); };
    had = INFORD(file, from.data(), size(from), number, record) == 0;
    if (had && INFOWR(int16_t{0}, to.data(), size(to), number, record) != 0) {
        message(int16_t{0}, kTxtNotRegistered, to);
        return false;
    }
    if (register_description(to, description)) return true;
    if (had) INFODEL(number, to.data(), size(to));
    return false;
}

// Rename: a new name for the active file in its own folder, and its
// description. The file on disk is renamed (never over another file);
// changes not yet saved stay pending under the new name. A fixed file and
// a file of the central project keep their names: only the description
// changes.
int16_t rename_file() {
    Editor& e = state();
    flush_line();
    const int16_t h = active_store();
    if (h <= 0) return 0;
    const std::string old = file_name(e.active);
    const bool may_rename = !is_fixed(h) && !is_central(old);
    const size_t cut = old.find_last_of("\\/:>");
    const std::string folder = cut == std::string::npos ? std::string() : old.substr(0, cut + 1);
    std::string name = base_name(old), description;
    if (!description_to_edit(old, description)) return 0;
    for (;;) {
        if (name_mask(kMaskRename, name, description, may_rename) != 0) return 0;
        const std::string target = folder + name;
        // The store keeps a name of at most 60 characters: a longer one
        // would later be saved under a cut name.
        if (may_rename &&
            (name.find_first_of("\\/:<>*?") != std::string::npos || target.size() > static_cast<size_t>(kNameField))) {
            BEEP();
            continue;
        }
        if (!may_rename || upper(target) == upper(old)) {
            if (!register_description(old, description)) continue;
            break;
        }
        int16_t status = 0;
        char from[300], to[300];
        CDTNAM(int16_t{10}, h, from, sizeof from, status);
        put_field(to, sizeof to, target);
        char expanded[300];
        const int16_t n = target.find_first_of("<>") == std::string::npos
                              ? int16_t{0}
                              : PROJPFAD(int16_t{0}, to, sizeof to, expanded, sizeof expanded);
        if (n > 0) put_field(to, sizeof to, trimmed(std::string(expanded, std::min<size_t>(n, sizeof expanded))));
        const Slot& other = e.slots[1 - e.active];
        const bool other_named = e.files == 2 && other.store != h && upper(file_name(1 - e.active)) == upper(target);
        if (other_named || FILEXI(to, sizeof to) == 1) {
            message(int16_t{0}, kTxtRenameExists, target);
            continue;
        }
        bool had = false;
        if (!copy_index_entry(old, target, description, had)) continue;
        if (FILEXI(from, sizeof from) == 1 && C_MOVENT(from, sizeof from, to, sizeof to) != 0) {
            INFODEL(int16_t{0}, target.data(), static_cast<int32_t>(target.size()));
            message(int16_t{0}, kTxtRenameFailed, old);
            return 0;
        }
        char field[kNameField];
        put_field(field, sizeof field, target);
        CDTNAM(int16_t{1}, h, field, sizeof field, status);
        if (had && INFODEL(int16_t{0}, old.data(), static_cast<int32_t>(old.size())) != 0)
            message(int16_t{0}, kTxtEntryNotWritten, old);
        break;
    }
    redraw();
    return 0;
}

// The kind records of text 518: label and letters for the units 0 to 7.
bool kind_of(int unit, std::string& label, std::string& letters) {
    char rec[24];
    const int16_t offset = static_cast<int16_t>(unit * 24), size = 24;
    if (PTX_LESB(kTxtKinds, offset, rec, size) != 24) return false;
    label = trimmed(std::string(rec, 20));
    letters = trimmed(std::string(rec + 20, 4));
    return true;
}

// The file overview of a project: 0 and the name when a file was chosen.
int16_t overview(int16_t mode, const std::string& pattern, std::string& name) {
    char p[14], n[kNameField], d[kDescLen];
    put_field(p, sizeof p, pattern);
    put_field(n, sizeof n, std::string());
    put_field(d, sizeof d, std::string());
    int16_t status = 1;
    DIS_DATUEB(mode, p, sizeof p, n, sizeof n, d, sizeof d, status);
    name = trimmed(std::string(n, sizeof n));
    return status;
}

// The name of a data file of a kind.
std::string data_file_name(const std::string& letters, int16_t alignment, int16_t file) {
    char name[kNameField];
    put_field(name, sizeof name, std::string());
    const int16_t mode = 0;
    VLKNAM(mode, letters.data(), static_cast<int32_t>(letters.size()), alignment, file, name, sizeof name);
    return trimmed(std::string(name, sizeof name));
}

// Opens or creates a further file (commands 5000-5009, 5050-5059, 5100-5109,
// and the partner's 5200-5349, whose choice the partner makes).
int16_t open_command(int16_t code) {
    Editor& e = state();
    const bool by_partner = code >= 5200;
    if (by_partner && e.partner <= 0) return 0;
    const int unit = code % 10;
    const bool central = code >= 5050 && code <= 5059;
    const bool create = code >= 5100;
    flush_line();
    if (e.files == 2) {
        if (is_fixed(active_store())) {
            message(int16_t{0}, kTxtFixed);
            return 0;
        }
        bool saved = false;
        if (!two_views() && ask_save(saved) != 0) return 0;
    }
    std::string name;
    bool fresh = false;
    if (by_partner) {
        // The partner fills the name record: 0 a file chosen, -2 a new one named.
        char field[kNameField];
        put_field(field, sizeof field, file_name(e.active));
        int16_t b = code;
        const int32_t answer = partner_message(code, field, &b);
        if (answer != 0 && answer != kPartnerNewFile) return 0;
        name = trimmed(std::string(field, strnlen(field, sizeof field)));
        fresh = answer == kPartnerNewFile;
    } else if (unit <= 7) {
        std::string label, letters;
        if (!kind_of(unit, label, letters)) return 0;
        char alignment_label[20];
        put_field(alignment_label, sizeof alignment_label, std::string());
        PTX_LESB(kTxtAlignmentLabel, int16_t{0}, alignment_label, int16_t{20});
        int16_t alignment = 0, file = 0;
        if (create) {
            char kind_label[20], kind[4];
            put_field(kind_label, sizeof kind_label, label);
            put_field(kind, sizeof kind, letters);
            const int16_t zero = 0;
            const velk::help::Context help(kHelpFileMenu, int16_t{0});
            const int16_t made = VLK_NEU(zero, alignment_label, 20, kind_label, 20, kind, 3, alignment, file);
            if (made == 2 || made < 0) return 0;
            fresh = true;
        } else {
            int16_t status = 0;
            const int16_t flags = unit == 7 ? int16_t{6} : int16_t{0};
            // The central project's files are chosen in its folder, with its index.
            const int16_t system_project = 10;
            const int16_t opened = central ? INFOAUF(system_project) : int16_t{0};
            if (opened < 0) return 0;
            VLKMEN(flags, letters.data(), 3, alignment_label, 20, label.data(), static_cast<int32_t>(label.size()),
                   alignment, file, status);
            // closing the file index after this call: each record was written when it changed.
            if (opened == 1) (void)INFOZU(system_project);
            // 1 an existing file chosen, 2 a new one made in the menu.
            if (status != 1 && status != 2) return 0;
            fresh = status == 2;
        }
        name = data_file_name(letters, alignment, file);
        if (central && TESTVELK() == 0) name = "<VELK>" + name;
    } else if (create) {
        char field[kNameField];
        put_field(field, sizeof field, std::string());
        // The dialog takes the extension of the pattern ("*.PLV"; blank for "*.*").
        const char* extension = unit == 9 ? "PLV" : "   ";
        if (DIS_EDNEU(extension, 3, field, sizeof field) != 0) return 0;
        name = trimmed(std::string(field, sizeof field));
        fresh = true;
    } else {
        const int16_t mode = central ? int16_t{5190} : int16_t{70};
        if (overview(mode, unit == 9 ? "*.PLV" : "*.*", name) != 0) return 0;
    }
    if (name.empty()) return 0;
    const int16_t open_in = slot_of_file(name);
    if (open_in >= 0) {
        view_open_file(open_in);
        return 0;
    }
    trace([&] { return recedit::detail::text(kTxtOpenTrace) + " " + name; });
    int16_t handle = 0;
    int32_t count = 0;
    const int16_t mode = e.files == 0 ? int16_t{1} : e.files == 1 ? int16_t{2} : int16_t{3};
    if (e.files == 2 && !two_views()) {
        int16_t zero = 0, b = 0;
        line_object_message(kMsgClosing, &zero, &b);
        announce_closed(e.active);
    }
    if (e.files == 2) close_slot(e.active);
    const int16_t status = open_file(mode == 3 ? int16_t{2} : mode, name, handle, count);
    if (status == 15) {
        e.forced_status = 15;
        return kCmdBack;
    }
    if (status != 0) return 0;
    const std::string ext = extension_of(name);
    if (fresh && (ext == "VLK" || ext == "PLV") && count <= 1 && read_line(handle, 1).empty()) {
        trace([] { return recedit::detail::text(kTxtNewComment); });
        new_file_comments(name, handle);
        reload_line();
        redraw();
    }
    return 0;
}

}  // namespace

int16_t project_of(const std::string& name) {
    std::string full, here, central;
    if (!whole_path(name, full) || !whole_path("X", here)) return -1;
    const std::string folder = folder_part(full);
    if (plat::same_name_nocase(folder, folder_part(here))) return 0;
    if (whole_path("<VELK>X", central) && plat::same_name_nocase(folder, folder_part(central))) return 1;
    return 2;
}

// The dialog for a new data file (mask 519): 0 chosen, 1 the file exists,
// 2 cancelled, -1 the mask could not be shown (told; nothing made).
int16_t new_data_file(const std::string& alignment_label, const std::string& kind_label, const std::string& letters,
                      int16_t& alignment, int16_t& file) {
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskNewData, centred, centred, fifth);
    if (mask < 0) {
        message(int16_t{0}, kTxtNoMask);
        return -1;
    }
    char kind[20], axis[20], axis_description[kDescLen], file_description[kDescLen], kind_letters[4];
    put_field(kind, sizeof kind, trimmed(kind_label));
    put_field(axis, sizeof axis, trimmed(alignment_label));
    put_field(axis_description, sizeof axis_description, std::string());
    put_field(file_description, sizeof file_description, std::string());
    put_field(kind_letters, sizeof kind_letters, letters);
    const int16_t shown = velk::edit::kEmptyAllowed, one = 1, two = 2, label = 20;
    std::vector<int16_t> objects;
    auto bind = [&](int16_t count, int16_t object, int16_t field) {
        objects.push_back(object);
        if (object > 0) MSK_FELD(count, object, field, mask);
    };
    bind(one, EDT_TEXT(int16_t{0}, label, int16_t{0}, shown, velk::to_addr(kind), label, int16_t{1}), 1);
    bind(one, EDT_TEXT(int16_t{0}, label, int16_t{0}, shown, velk::to_addr(axis), label, int16_t{2}), 2);
    const int16_t axis_mode = 7;
    // A label starting with a zero byte: the field's list offers the alignments.
    const char every_alignment[1] = {'\0'};
    bind(
        two,
        MAF_ACHS(axis_mode, velk::to_addr(&alignment), velk::to_addr(axis_description), every_alignment, 1, int16_t{3}),
        3);
    bind(one, EDT_TEXT(int16_t{0}, label, int16_t{0}, shown, velk::to_addr(kind), label, int16_t{5}), 5);
    const int16_t file_flags = 0x13;
    bind(two,
         MAF_VLK(file_flags, kind_letters, 3, velk::to_addr(&file), velk::to_addr(&alignment),
                 velk::to_addr(file_description), int16_t{6}),
         6);
    // A mask short of a field is not shown.
    int16_t status = std::all_of(objects.begin(), objects.end(), [](int16_t o) { return o > 0; }) ? 2 : -1;
    while (status >= 0) {
        int16_t key = 0;
        const int16_t run = 0;
        const int16_t answer = MSK_BEARB(run, mask, key);
        if (!accepted(answer)) {
            status = answer < 0 ? int16_t{-1} : int16_t{2};
            break;
        }
        const std::string name = data_file_name(letters, alignment, file);
        char probe[kNameField + 2] = {};
        std::memcpy(probe, name.data(), std::min<size_t>(name.size(), kNameField));
        if (name.empty() || FILEXI(probe, sizeof probe) == 1) {
            status = 1;
            continue;
        }
        // A description the index did not take is told, and the mask comes
        // again: the file is only made once its description is stored.
        if (INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), file_description, kDescLen) != 0) {
            tell_over_mask(kTxtNotRegistered, name);
            continue;
        }
        if (alignment > 0) {
            char d[kDescLen];
            // Only an alignment without a record gets the mask's: one whose
            // record could not be read keeps it.
            if (dindex::read_description(alignment, "", 0, d, kDescLen) == -1 &&
                INFOTWR(alignment, "", 0, axis_description, kDescLen) != 0) {
                tell_over_mask(kTxtNotRegistered, trimmed(std::string(axis, sizeof axis)));
                continue;
            }
        }
        status = 0;
        break;
    }
    for (int16_t o : objects)
        if (o > 0) POZ_LOE(o);
    MSK_LOE(mask);
    if (state().window > 0) BFENAKT(int16_t{2}, state().window);
    if (status < 0) message(int16_t{0}, kTxtNoMask);
    return status;
}

// ---- The editor's seams ----

bool central_open_check(const std::string& name) {
    if (!is_central(name)) return true;
    return ask(int16_t{4}, kTxtCentral, kHelpCentral) == velk::msgbox::kResultYes;
}

int16_t save_slot(int16_t slot) {
    Editor& e = state();
    if (slot < 0 || slot >= e.files) return 1;
    if (slot == e.active) flush_line();
    const int16_t h = e.slots[slot].store;
    if (h <= 0) return 1;
    const std::string name = file_name(slot);
    // An unchanged file is not written: it does not count as changed.
    const bool changed = CDEMOD(int16_t{0}, h) > 0;
    if (is_central(name)) {
        const int16_t r = central_save(h);
        if (r != 0) return r;
    } else {
        char field[kNameField];
        put_field(field, sizeof field, name);
        int16_t status = 0;
        const int16_t flags = 1;
        CDDWRT(flags, h, field, sizeof field, status);
        tell_unwritten(status, name);
        if (status != 0) return static_cast<int16_t>(-std::abs(status));
    }
    restart_undo(h);
    if (h == e.first_store && changed) e.first_saved = true;
    return 0;
}

void new_file_comments(const std::string& name, int16_t handle) {
    int16_t status = 0;
    CEDDINF(name.data(), static_cast<int32_t>(name.size()), handle, status);
}

int16_t file_command(int16_t code) {
    switch (code) {
        case kCmdSave:
            // The store told a failed write itself; the edits stay.
            (void)save_slot(state().active);
            redraw();
            return 0;
        case kCmdSaveAs: return save_as();
        case kCmdRename: return rename_file();
        case kCmdClose: close_active(); return 0;
        case kCmdSwitch: switch_files(); return 0;
        case kCmdPrint: print_file(); return 0;
        default: break;
    }
    if ((code >= 5000 && code <= 5009) || (code >= 5050 && code <= 5059) || (code >= 5100 && code <= 5109) ||
        (code >= 5200 && code <= 5349))
        return open_command(code);
    return code;
}

}  // namespace recedit::ed

using namespace recedit;
using namespace recedit::ed;

void CEENDD(const int16_t& mode, int16_t& status) {
    Editor& e = state();
    status = 0;
    const int16_t h = active_store();
    if (h <= 0) return;
    flush_line();
    const bool changed = CDEMOD(int16_t{0}, h) != 0;
    // Without the question (or before it is answered) a file counts as saved.
    bool saved = true, written = false;
    if (changed && mode >= -1) {
        const int16_t over_editor = 3000;
        const int16_t answer =
            message_at(over_editor, int16_t{4 | velk::msgbox::kFlagCancel}, kTxtChanged, file_name(e.active));
        // A question that could not be asked leaves everything as it is.
        if (answer == velk::msgbox::kResultCancel || answer < 0) {
            status = 1;
            return;
        }
        if (velk::msgbox::said_yes(answer)) {
            const int16_t r = save_slot(e.active);
            if (r < 0) {  // not written: the edits stay, nothing else happens
                status = 1;
                return;
            }
            written = r == 0;
            saved = written;
        } else {
            saved = false;
            if (mode == 4) status = 2;
        }
    }
    if (mode == -1) return;
    const bool write = saved && changed && !written;
    int16_t zero = 0, b = 0, st = 0;
    if (mode == 1 || mode == -3) {
        // A file whose write fails stays open with its edits.
        if (write && save_slot(e.active) < 0) {
            status = 1;
            return;
        }
        line_object_message(kMsgClosing, &zero, &b);
        announce_closed(e.active);
        close_slot(e.active);
        return;
    }
    if (mode == 0 || mode == 4 || mode == -2) {
        if (write && is_central(file_name(e.active))) {
            // The central project's file is not written: its data go to a
            // new local file, or, when the user cancels, count as not saved
            // and the file is loaded again.
            const int16_t r = central_save(h);
            if (r < 0) {
                status = 1;
                return;
            }
            saved = r == 0;
        } else if (write) {
            char field[kNameField];
            put_field(field, sizeof field, file_name(e.active));
            CDDWRT(int16_t{3}, h, field, sizeof field, st);
            if (st != 0) {
                status = 1;
                return;
            }
        }
        if (write && saved && h == e.first_store) e.first_saved = true;
        CEUZU(int16_t{0}, h, st);
        CEUNEU(int16_t{0}, h, st);
        line_object_message(kMsgReopened, &zero, &b);
        if (!saved) {
            CDDLA(h, st);
            // Not read again: the edits stay in place and still count as
            // changed, so the caller does not take the file as left.
            if (st < 0) {
                status = 1;
                redraw();
                return;
            }
        }
        e.view = View{};
        reload_line();
        redraw();
    }
}

void CEDDINF(const char* name, int32_t name_len, const int16_t& handle, int16_t& status) {
    try {
        status = 0;
        std::string n = name != nullptr && name_len > 0
                            ? std::string(name, strnlen(name, static_cast<size_t>(name_len)))
                            : std::string();
        n = trimmed(n);
        const std::string ext = extension_of(n);
        if (ext != "VLK" && ext != "PLV") return;
        char field[kNameField];
        put_field(field, sizeof field, n);
        int16_t b = 0;
        if (line_object_message(kMsgComments, field, &b) != 0) return;
        char today[10];
        std::memset(today, ' ', sizeof today);
        DATUM(today, sizeof today);
        std::string first = recedit::detail::text(kTxtCommentDate);
        const size_t at = first.find('#');
        if (at != std::string::npos) first.replace(at, 1, base_name(n));
        const size_t at2 = first.find('#');
        if (at2 != std::string::npos) first.replace(at2, 1, trimmed(std::string(today, sizeof today)));
        // A central-project file's description is in the central project's index.
        const bool central = upper(n).rfind("<VELK>", 0) == 0 && TESTVELK() == 0;
        const int16_t system_project = 10;
        const int16_t opened = central ? INFOAUF(system_project) : int16_t{0};
        const std::string description = opened >= 0 ? description_of(base_name(n)) : std::string();
        // closing the file index after this call: each record was written when it changed.
        if (central && opened == 1) (void)INFOZU(system_project);
        const std::string second = "* " + description;
        const std::string lines[] = {first, second};
        int32_t line = 1;
        for (const std::string& l : lines) {
            const int16_t length = static_cast<int16_t>(std::min<size_t>(l.size(), kLineLen));
            CDEWRT(handle, line++, l.data(), length, length, status);
            if (status != 0) return;
        }
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

int16_t VLK_NEU(const int16_t& mode, const char* alignment_label, int32_t alignment_label_len, const char* kind_label,
                int32_t kind_label_len, const char* letters, int32_t letters_len, int16_t& alignment, int16_t& file) {
    if (mode != 0) return static_cast<int16_t>(-mode);
    return ed::new_data_file(std::string(alignment_label, static_cast<size_t>(std::max(alignment_label_len, 0))),
                             std::string(kind_label, static_cast<size_t>(std::max(kind_label_len, 0))),
                             std::string(letters, static_cast<size_t>(std::clamp(letters_len, 0, 3))), alignment, file);
}
