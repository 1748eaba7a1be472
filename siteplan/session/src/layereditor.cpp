// The layer editor: layers created, changed, copied, split, deleted and
// completed from the central table, in the status-table editor's window.
// What an edit does to the record files is kept in a journal: saving
// finishes it (files of deleted layers go), cancelling rolls it back.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "../../store/src/layers_internal.h"
#include "runtime/text.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/layercopy.h"
#include "sitelib/layereditor.h"
#include "sitelib/layers.h"
#include "sitelib/messages.h"
#include "sitelib/refs.h"
#include "../../store/src/store_internal.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/ptext_screen.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace sitelib::store {
namespace {

constexpr int16_t kEditorLayout = 2801, kEditorEntries = 2807, kMergeEntries = 2808;
constexpr int16_t kLayerMask = 2822, kChangeTitle = 2829, kHelpPage = 2906;
constexpr int16_t kTxtNameTaken = 2850, kTxtNoCentral = 2852, kTxtMergeAsk = 2870, kTxtMerged = 2871;
constexpr int16_t kTxtDeleteAsk = 2873, kTxtDeleteSure = 2874, kTxtUpdating = 2878, kTxtTableFull = 4016;
constexpr int16_t kTxtNotWritten = 23146;  // "Die Datei # kann nicht geschrieben werden!"
constexpr int16_t kTxtNoMask = 23136;      // "Die Maske konnte nicht aufgebaut werden. ..."
constexpr int16_t kTxtReferences = 23111;  // "Die Punktverweise der Schicht # konnten nicht gezählt werden. ..."
constexpr int16_t kTxtNotDeleted = 23112;  // "Die Datei # kann nicht gelöscht werden!"
constexpr int16_t kTxtCloseError = 2861;   // "Fehler beim Schließen der Datei #"
constexpr int16_t kKeyChange = 3001, kKeyCreate = 3002, kKeyCopy = 3003, kKeyDelete = 3004, kKeySplit = 3005,
                  kKeyMerge = 3006, kKeyMerged = 3007, kKeyEnd = 600, kKeySave = 3110, kKeyCancel = 3090,
                  kKeyRevert = 3112;
constexpr int16_t kJournalRecord = 24;
constexpr int16_t kOpDeleted = 0, kOpCopied = 1, kOpSplit = 2;
constexpr int16_t kMenuEntry = 62;
constexpr int16_t kActiveBit = 128;

#pragma pack(push, 2)
struct EditObject {
    screen::PozHeader head;
    int16_t table;
    int16_t editor;
    int16_t journal;
    int16_t current;
    int16_t merged;
    int16_t first_query;
    char name[kLayerNameLength];
    int16_t rolling_back;  // a cancel's roll-back began and did not end
};
#pragma pack(pop)

int16_t new_journal() {
    const int16_t h = STB_NEU(int16_t{0}, " ", 1, kJournalRecord, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    return h > 0 ? h : int16_t{0};
}

// False when the journal could not take the step.
[[nodiscard]] bool append(int16_t journal, int16_t op, int16_t a, int16_t b, int16_t word, const char* name) {
    if (journal <= 0) return true;
    uint8_t raw[kJournalRecord] = {};
    velk::put_le16(raw, static_cast<uint16_t>(std::max<int16_t>(STB_INFO(journal, int16_t{7}), 0) + 1));
    velk::put_le16(raw + 2, static_cast<uint16_t>(op));
    velk::put_le16(raw + 4, static_cast<uint16_t>(a));
    velk::put_le16(raw + 6, static_cast<uint16_t>(b));
    velk::put_le16(raw + 8, static_cast<uint16_t>(word));
    std::memcpy(raw + 10, name, kLayerNameLength);
    return STB_SHR(journal, int16_t{0}, velk::to_addr(raw)) >= 0;
}

std::string trimmed(const char* text, size_t n) { return velk::trimmed_blanks({text, n}); }

// The layers' state bytes as they go with the layer table on disk: a
// cancel or revert puts them back with the table, or the next settings
// save would store the state of layers the user threw away.
std::array<uint8_t, kLayers + 1>& kept_states() {
    static std::array<uint8_t, kLayers + 1> kept{};
    return kept;
}
void keep_states() { kept_states() = settings().layer_state; }

// The layer table written back; false, after telling the user, when it
// could not be. Files of deleted layers go only once a table without them
// is on disk.
bool table_written() {
    int16_t n = 0;
    if (SHIDAT(int16_t{4}, n) > 0) return true;
    layer_message(kTxtNotWritten, "SCHICHTN.STB");
    return false;
}

// The files of a layer in the project folder: "LSD" + three characters +
// the layer in two digits + the extension.
void layer_pattern(int16_t layer, const char* extension, char (&pattern)[16]) {
    std::snprintf(pattern, sizeof pattern, "LSD???%02d.%s", layer % 100, extension);
}

void tell_not_deleted(const char* name) { layer_message(kTxtNotDeleted, std::string(name)); }

// Deletes the files of a layer, in batches gathered from the folder and
// deleted after each walk (no list that memory could refuse half way),
// until a walk finds no file it has not tried. False, with each file that
// could not be deleted told by its name, when one is left.
bool delete_layer_files(int16_t layer, const char* extension) {
    constexpr int kBatch = 16, kMostFailed = 64;
    using FileName = std::array<char, sizeof(FilesysDirEntry{}.name)>;
    std::array<FileName, kMostFailed> failed{};
    int failures = 0;
    char pattern[16];
    layer_pattern(layer, extension, pattern);
    for (;;) {
        std::array<FileName, kBatch> batch{};
        int n = 0;
        bool refused = false;
        int16_t ignored = 0;
        const uint32_t walk = ENTRY_AUF(ignored, pattern, static_cast<int32_t>(std::strlen(pattern)));
        if (walk == 0) {
            refused = true;
        } else {
            FilesysDirEntry e{};
            for (;;) {
                const int16_t found = ENTRY_SUCH(walk, e);
                if (found == filesys::kRefused) refused = true;
                if (found != 0 || n == kBatch) break;
                if ((e.attributes & 0x10) != 0) continue;  // a folder
                const auto same = [&e](const FileName& f) { return std::strncmp(f.data(), e.name, f.size()) == 0; };
                if (std::any_of(failed.begin(), failed.begin() + failures, same)) continue;
                std::memcpy(batch[static_cast<size_t>(n++)].data(), e.name, sizeof e.name);
            }
            (void)ENTRY_ZU(walk);  // a folder search: nothing written
        }
        if (refused) {
            // The files the walk could not list stay: told by the pattern.
            tell_not_deleted(pattern);
            return false;
        }
        if (n == 0) return failures == 0;
        for (int i = 0; i < n; ++i) {
            FileName& name = batch[static_cast<size_t>(i)];
            KRSL();
            if (C_UNLINK(name.data(), static_cast<int32_t>(strnlen(name.data(), name.size()))) == 0) continue;
            tell_not_deleted(name.data());
            if (failures == kMostFailed) return false;
            failed[static_cast<size_t>(failures++)] = name;
        }
    }
}

int16_t entry_position(int16_t type, int16_t layer) {
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (static_cast<uint8_t>(entry_type(e)) == static_cast<uint8_t>(type) &&
            static_cast<uint8_t>(entry_layer(e)) == static_cast<uint8_t>(layer))
            return static_cast<int16_t>(i + 1);
    }
    return 0;
}

// Closes the open files of a layer without writing them back: their block
// sets would otherwise stay open under the names, and a later file of that
// name would be read from them.
void close_unwritten(int16_t layer) {
    std::array<int16_t, kMaxFiles> types{};
    int n = 0;
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count && n < kMaxFiles; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (static_cast<uint8_t>(entry_layer(e)) == static_cast<uint8_t>(layer))
            types[static_cast<size_t>(n++)] = entry_type(e);
    }
    for (int i = 0; i < n; ++i) {
        const int16_t type = types[static_cast<size_t>(i)];
        int16_t l = layer;
        const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (h > 0) (void)MDVZU(int16_t{1}, h);  // closed without a write: nothing to lose
    }
}

void drop_entries_of(int16_t layer) {
    FileTable& t = files();
    for (int16_t i = t.count; i >= 1; --i)
        if (static_cast<uint8_t>(entry_layer(t.entries[static_cast<size_t>(i - 1)])) == static_cast<uint8_t>(layer))
            I4LOES(t.entries.data(), t.count, i);
}

// A window with a text and the spinner for the journal's file work.
struct Working {
    int16_t spinner = 0;
    bool window = false;
    Working() {
        window = SWIND(int16_t{1000}, int16_t{1000}, int16_t{2}, int16_t{50}, int16_t{17}, int16_t{1}) > 0;
        PTEXTV(int16_t{0}, int16_t{0}, kTxtUpdating);  // the spinner stands after the text
        spinner = KRSL_START(kTxtUpdating, int16_t{0});
    }
    ~Working() {
        KRSL_ENDE(spinner);
        if (window) RWIND();  // never the caller's window
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
};

}  // namespace

namespace {

// Enters every record file of a layer in the table of record files (state
// 0), walking the folder: false after message 4016 when the table is full.
bool enter_layer_files(int16_t layer) {
    FileTable& t = files();
    char pattern[16];
    layer_pattern(layer, "MD7", pattern);
    int16_t ignored = 0;
    const uint32_t walk = ENTRY_AUF(ignored, pattern, static_cast<int32_t>(std::strlen(pattern)));
    if (walk == 0) return true;  // no walk: the next session's scan enters them
    bool room = true;
    FilesysDirEntry e{};
    while (room && ENTRY_SUCH(walk, e) == 0) {
        if ((e.attributes & 0x10) != 0) continue;  // a folder
        int16_t type = 0, l = 0;
        char field[kFileNameLength];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, e.name, strnlen(e.name, sizeof e.name));
        if (LSD_NAME(int16_t{1}, type, l, field, kFileNameLength) != 0 || l != layer) continue;
        if (entry_position(type, l) > 0) continue;
        if (t.count >= kMaxFiles) {
            layer_message(kTxtTableFull, "");
            room = false;
            break;
        }
        I4EINS(t.entries.data(), t.count, make_entry(type, l, 0));
    }
    (void)ENTRY_ZU(walk);  // a folder search: nothing written
    return room;
}

// Files of a layer that could not be deleted are its data all the same:
// entered again and their point references counted, so that no point goes
// from under them; a count that fails is told.
void keep_files_left(int16_t layer, const char* name) {
    (void)enter_layer_files(layer);  // a full table was told; the count needs the entries
    int16_t status = 0;
    PVWSCI(int16_t{1}, layer, status);
    if (status < 0) layer_message(kTxtReferences, trimmed(name, kLayerNameLength));
}

}  // namespace

// Files of layers deleted in the run go now.
void finish_journal(int16_t journal) {
    if (journal <= 0) return;
    const int16_t n = STB_INFO(journal, int16_t{7});
    if (n <= 0) return;
    Working w;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t raw[kJournalRecord];
        if (STB_LES(journal, i, velk::to_addr(raw)) < 0 || velk::get_i16(raw + 2) != kOpDeleted) continue;
        const int16_t layer = velk::get_i16(raw + 4);
        if (layer < 1 || layer > kMaxLayer) continue;
        const bool records_gone = delete_layer_files(layer, "MD7");
        // A file of the layer left behind is told; the layer is gone from
        // the table for good.
        (void)delete_layer_files(layer, "LAG");
        if (!records_gone) keep_files_left(layer, reinterpret_cast<const char*>(raw + 10));
    }
}

// Everything the run did to the record files, undone from the last step. A
// step that cannot be undone is told by its own message and left as it is;
// the steps before it are undone all the same (a full table of record files
// stops the roll-back, as its message says).
void roll_back_journal(int16_t journal) {
    if (journal <= 0) return;
    const int16_t n = STB_INFO(journal, int16_t{7});
    if (n <= 0) return;
    Working w;
    Settings& set = settings();
    for (int16_t i = n; i >= 1; --i) {
        uint8_t raw[kJournalRecord];
        if (STB_LES(journal, i, velk::to_addr(raw)) < 0) continue;
        const int16_t op = velk::get_i16(raw + 2), a = velk::get_i16(raw + 4), b = velk::get_i16(raw + 6);
        const int16_t word = velk::get_i16(raw + 8);
        const char* name = reinterpret_cast<const char*>(raw + 10);
        if (a < 1 || a > kMaxLayer) continue;
        int16_t status = 0;
        KRSL();
        if (op == kOpDeleted) {
            set.layer_state[static_cast<size_t>(a)] = static_cast<uint8_t>(word & 0xff);
            if ((word & kActiveBit) != 0) {
                set.active_layer = a;
                std::memcpy(set.layer_text.data(), raw + 10, set.layer_text.size());
                clear_status_field();
            }
            const bool room = enter_layer_files(a);
            PVWSCI(int16_t{1}, a, status);
            if (status < 0) layer_message(kTxtReferences, trimmed(name, kLayerNameLength));
            if (!room) break;
        } else if (op == kOpCopied) {
            PVWSCI(int16_t{-1}, a, status);
            if (status < 0) {
                // Its references stay counted: the copy stays, told.
                layer_message(kTxtReferences, trimmed(name, kLayerNameLength));
                continue;
            }
            set.layer_state[static_cast<size_t>(a)] = 0;
            close_unwritten(a);
            drop_entries_of(a);
            if (!delete_layer_files(a, "MD7")) keep_files_left(a, name);
        } else if (op == kOpSplit) {
            set.layer_state[static_cast<size_t>(a)] = 0;
            LayerRecord from, to;
            blank_record(from);
            blank_record(to);
            from.number = a;
            to.number = b;
            // A move back that fails was told by the move, and left the
            // data where they were.
            (void)SCH_DATVER(word, from, to);
        }
    }
}

namespace {

// ---- the operations ----

// The create and change mask: 1 changed, 0 not, 9 or an error otherwise.
int16_t layer_mask(EditObject& o, LayerRecord& r, bool change) {
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    const int16_t mask = MSK_NEU(flags, kLayerMask, int16_t{1000}, int16_t{1000}, int32_t{0});
    if (mask < 0) {
        layer_message(kTxtNoMask, "");
        return mask;
    }
    if (change) {
        char title[kLayerLongNameLength + 1] = {};
        int16_t length = 0;
        PTEXTZ(kChangeTitle, title, kLayerLongNameLength, int16_t{kLayerLongNameLength}, length);
        BTEXT(int16_t{0}, int16_t{0}, title, std::clamp<int16_t>(length, 0, kLayerLongNameLength));
    }
    int16_t plot = r.plot != 0 ? int16_t{1} : int16_t{0};
    int16_t drawn = (r.flags & (change ? 2 : 1)) != 0 ? int16_t{1} : int16_t{0};
    int16_t sequence = r.sequence;
    char next_place[4];
    int16_t sequence_number = 0;
    const int16_t on = velk::edit::kEnabled | velk::edit::kEmptyAllowed, none = 0;
    const int16_t fields[5] = {
        EDT_TEXT(none, int16_t{kLayerNameLength}, none, on, velk::to_addr(r.name), int16_t{kLayerNameLength},
                 int16_t{1}),
        EDT_TEXT(none, int16_t{kLayerLongNameLength}, none, on, velk::to_addr(r.long_name),
                 int16_t{kLayerLongNameLength}, int16_t{2}),
        MAF_JANE(none, velk::to_addr(&plot), none, int16_t{3}), MAF_JANE(none, velk::to_addr(&drawn), none, int16_t{4}),
        sequence_field(o.table, velk::to_addr(&sequence), next_place, int16_t{5}, sequence_number)};
    int16_t answer = -1;
    const bool made = std::all_of(std::begin(fields), std::end(fields), [](int16_t h) { return h > 0; });
    if (made) {
        for (int16_t i = 0; i < 5; ++i) MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 1), mask);
        const int16_t anchor = change ? int16_t{2} : int16_t{1};
        const velk::help::Context help(kHelpPage, anchor);
        for (;;) {
            int16_t key = 0;
            answer = MSK_BEARB(int16_t{0}, mask, key);
            if (answer == velk::mask::kCancelled || answer < 0) break;
            if (key == screen::kKeyHelp) {
                HLF_ZEIG(kHelpPage, anchor);
                continue;
            }
            // Only OK checks the name: another button's key runs the mask again.
            if (key != screen::kKeyAltEnter) continue;
            char wanted[kLayerNameLength];
            normalised_name(r.name, kLayerNameLength, wanted);
            if (wanted[0] == ' ') continue;
            const int16_t found = find_layer_row(o.table, r.name);
            if (found > 0 && (!change || found != o.current)) {
                layer_message(kTxtNameTaken, "");
                continue;
            }
            break;
        }
    }
    for (const int16_t h : fields)
        if (h > 0) POZ_LOE(h);
    if (sequence_number > 0) POZ_LOE(sequence_number);
    MSK_LOE(mask);
    // Never a key that did nothing: the user learns the mask is missing.
    if (!made) layer_message(kTxtNoMask, "");
    if (answer != velk::mask::kChanged) return answer;
    r.plot = plot;
    r.sequence = sequence;
    if (!change) {
        int16_t number = -1;
        SCH_NEUNR(number, o.journal);
        if (number == -1) return velk::mask::kCancelled;
        r.number = number;
        if (drawn == 1) r.flags = static_cast<int16_t>(r.flags | 3);
        settings().layer_state[static_cast<size_t>(number)] = static_cast<uint8_t>(drawn == 1 ? 3 : 0);
        return 1;
    }
    r.flags = drawn == 1 ? static_cast<int16_t>(r.flags | 3) : static_cast<int16_t>(r.flags & kActiveBit);
    if (r.number >= 1 && r.number <= kMaxLayer)
        settings().layer_state[static_cast<size_t>(r.number)] = static_cast<uint8_t>(r.flags & 0xff);
    return 1;
}

// The deletion of a layer's data: 1 done (the files stay until the journal
// is finished; only the table forgets them), -1 with the user told and the
// layer as it was.
int16_t delete_files_of(EditObject& o, const LayerRecord& r) {
    FileTable& t = files();
    // Written out first: the reference walk goes by the files on disk, and
    // one made in this session is in block memory only (an emptied file
    // goes). One that cannot be written back keeps the layer: its set would
    // stay open under the file's name for the next layer of that number.
    for (int16_t i = t.count; i >= 1; --i) {
        if (i > t.count) continue;  // a close took entries out
        const int32_t e = t.entries[static_cast<size_t>(i - 1)];
        if (static_cast<uint8_t>(entry_layer(e)) != static_cast<uint8_t>(r.number)) continue;
        const int16_t type = entry_type(e);
        int16_t l = r.number;
        const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (h > 0 && MDVZU(int16_t{0}, h) < 0) {
            char file[kFileNameLength];
            MDNAME(type, r.number, file, kFileNameLength);
            layer_message(kTxtCloseError, std::string(file, strnlen(file, sizeof file)));
            return -1;
        }
    }
    // Without its journal step the deletion could be neither finished nor
    // taken back: the layer stays.
    if (!append(o.journal, kOpDeleted, r.number, r.number, r.flags, r.name)) {
        layer_message(kTxtNotWritten, "SCHICHTN.STB");
        return -1;
    }
    int16_t status = 0;
    PVWSCI(int16_t{-1}, r.number, status);
    if (status < 0) {
        // A walk that fails counts nothing: the layer stays as it was, and
        // its journal step goes (an in-memory table: its last row goes
        // without memory).
        if (o.journal > 0) (void)STB_LOE(o.journal, STB_INFO(o.journal, int16_t{7}));
        layer_message(kTxtReferences, trimmed(r.name, kLayerNameLength));
        return -1;
    }
    // The walk opened the files again: closed (it only read them) before
    // the table forgets them, or their sets would stay open under the names.
    close_unwritten(r.number);
    drop_entries_of(r.number);
    if (r.number >= 1 && r.number <= kMaxLayer) settings().layer_state[static_cast<size_t>(r.number)] = 0;
    return 1;
}

int16_t delete_layer(EditObject& o, const LayerRecord& r) {
    Settings& set = settings();
    BFENVST(int16_t{3});
    CAT_INI(int16_t{0});
    const bool is_active = r.number == set.active_layer;
    const auto kept_name = set.layer_text;
    if (!is_active) {
        int16_t st = 0;
        AKTSHI(int16_t{2}, st);
        std::memcpy(set.layer_text.data(), r.name, set.layer_text.size());
        clear_status_field();
    }
    const std::string name = trimmed(r.name, kLayerNameLength);
    int16_t answer = 0;
    SCH_ZEIPAR(kDrawMark, r, int16_t{0});
    SCH_ZEIDAT();
    if (layer_message(kTxtDeleteAsk, name, velk::msgbox::kKindQuestion) == velk::msgbox::kResultYes) {
        CAT_INI(int16_t{0});
        SCH_ZEIPAR(kDrawErase, r, int16_t{0});
        SCH_ZEIDAT();
        if (layer_message(kTxtDeleteSure, name, int16_t{4}) == velk::msgbox::kResultYes) answer = delete_files_of(o, r);
    }
    if (is_active && answer == 1) {
        no_active_layer();
    } else if (!is_active) {
        set.layer_text = kept_name;
        if (set.active_layer == 0) no_active_layer();
    }
    CAD_ALL();
    BFENVST(int16_t{4});
    return answer;
}

int16_t merge(EditObject& o) {
    char name[kFileNameLength] = {'S', 'C', 'H', 'I', 'C', 'H', 'T', 'N', '.', 'S', 'T', 'B', '\0', ' '};
    char path[260];
    const int16_t where = CPROJEKT(int16_t{1}, name, kFileNameLength, path, int32_t{sizeof path});
    if (where == -1) return 0;
    if (where == -2) {
        layer_message(kTxtNoCentral, "SCHICHTN.STB");
        return 9;
    }
    if (where < 0) return -1;
    const std::string full(path, strnlen(path, sizeof path));
    const int16_t central = STB_AUF(int16_t{0}, full.c_str(), static_cast<int32_t>(full.size()));
    if (central <= 0) return -1;
    int16_t answer = 0;
    if (layer_message(kTxtMergeAsk, "", int16_t{3 | velk::msgbox::kFlagCancel}) == velk::msgbox::kResultCancel) {
        answer = 9;
    } else {
        const int16_t n = STB_INFO(central, int16_t{7});
        for (int32_t i = 1; i <= n; ++i) {
            LayerRecord r;
            if (!read_layer_record(central, i, r)) continue;
            if (find_layer_row(o.table, r.name) > 0) continue;
            int16_t number = -1;
            if (SCH_NEUNR(number, o.journal) != 0 || number == -1) break;
            r.number = number;
            r.plot = 1;
            r.flags = 1;
            r.sequence = 1;
            std::memset(r.reserved, 0, sizeof r.reserved);
            const int16_t at = write_layer_record(o.table, int16_t{0}, r);
            if (at <= 0) {
                answer = -1;
                break;
            }
            o.current = at;
            settings().layer_state[static_cast<size_t>(number)] = 3;
            ++o.merged;
            answer = 1;
        }
    }
    (void)STB_ZU(int16_t{0}, central);  // the central table was only read
    return answer;
}

void refresh(EditObject& o) {
    int32_t row = o.current;
    int16_t one = 1, none = 0;
    POZ_CALL(velk::table::kSrcCurrentIs, o.editor, &row, &none);
    POZ_CALL(int16_t{1300}, o.editor, &none, &one);
}

// One operation of the editor; the answer to the table window.
int16_t operation(EditObject& o, int16_t op) {
    const int16_t n = std::max<int16_t>(STB_INFO(o.table, int16_t{7}), 0);
    LayerRecord r;
    blank_record(r);
    if (op != 2 && op != 6) {
        if (n < 1 || o.current < 1 || !read_layer_record(o.table, o.current, r)) return 0;
    } else {
        r.plot = 1;
        r.flags = 1;
        r.sequence = 1;
    }
    int16_t answer = 0;
    switch (op) {
        case 1: answer = layer_mask(o, r, true); break;
        case 2: answer = layer_mask(o, r, false); break;
        case 3:
        case 5: SCH_KOPIEREN(op, r, o.table, o.journal, answer); break;
        case 4: answer = delete_layer(o, r); break;
        case 6: answer = merge(o); break;
        default: return 0;
    }
    if (answer < 0) return -1;
    if (answer == 9) return 0;
    if (answer != 1) return op == 6 ? int16_t{velk::table::kKeyReplaced} : int16_t{0};
    int16_t result = 0;
    char key[kLayerNameLength];
    normalised_name(r.name, kLayerNameLength, key);
    switch (op) {
        case 2: {
            const int16_t at = write_layer_record(o.table, int16_t{0}, r);
            if (at <= 0) return -1;
            o.current = at;
            result = 287;
            break;
        }
        case 6: result = 287; break;
        case 1: {
            const int16_t found = STB_SUCH(o.table, velk::to_addr(key));
            // A name stored with blanks is found by its own key only.
            const int16_t same = found > 0 ? found : STB_SUCH(o.table, velk::to_addr(r.name));
            if (same == o.current) {
                if (write_layer_record(o.table, o.current, r) <= 0) return -1;
                result = 1;
            } else if (same <= 0) {
                // Renamed: the changed record goes in first and the old one
                // is deleted only then, so a refused insert loses no layer.
                const int16_t at = write_layer_record(o.table, int16_t{0}, r);
                if (at <= 0) return -1;
                const int16_t old_at = at <= o.current ? static_cast<int16_t>(o.current + 1) : o.current;
                if (STB_LOE(o.table, old_at) < 0) {
                    // Never the layer twice: the new record goes again.
                    (void)STB_LOE(o.table, at);
                    return -1;
                }
                o.current = at > old_at ? static_cast<int16_t>(at - 1) : at;
                result = 31;
            } else {
                // Another layer's name, typed with blanks the check leaves out.
                if (found <= 0) layer_message(kTxtNameTaken, "");
                return -1;
            }
            break;
        }
        case 4: {
            const int16_t found = find_layer_row(o.table, r.name);
            if (found > 0 && STB_LOE(o.table, found) < 0) return -1;
            o.current = std::min<int16_t>(o.current, std::max<int16_t>(STB_INFO(o.table, int16_t{7}), 0));
            result = 287;
            break;
        }
        default: {  // copy and split: the target record
            const int16_t found = find_layer_row(o.table, r.name);
            if (found > 0) {
                o.current = found;
                if (write_layer_record(o.table, found, r) <= 0) return -1;
            } else {
                const int16_t at = write_layer_record(o.table, int16_t{0}, r);
                if (at <= 0) return -1;
                o.current = at;
            }
            result = 31;
        }
    }
    refresh(o);
    return result;
}

// The editor's own entries in the table editor's menus.
void set_up_menu(int16_t menu) {
    std::string_view raw;
    std::vector<uint8_t> entries;
    int16_t length = 0;
    velk::addr32_t at = 0;
    PTIND(kEditorEntries, at, length);
    if (at == 0 || length < kMenuEntry) return;
    entries.assign(velk::from_addr<uint8_t>(at), velk::from_addr<uint8_t>(at) + length);
    for (int32_t i = 0; (i + 1) * kMenuEntry <= length; ++i) {
        uint8_t* e = entries.data() + i * kMenuEntry;
        const int16_t code = velk::get_i16(e + kMenuEntry - 2);
        if (code == kKeySplit)
            PME_INS(int16_t{0}, menu, kKeyCopy, velk::to_addr(e));
        else
            PME_AND(int16_t{9}, menu, code, velk::to_addr(e));
    }
    PME_BLOCK(int16_t{0}, menu, kKeyChange, kMergeEntries);
}

void end_journal(EditObject& o, bool finish) {
    if (finish) {
        finish_journal(o.journal);
    } else {
        o.rolling_back = 1;
        roll_back_journal(o.journal);
        settings().layer_state = kept_states();
    }
    o.rolling_back = 0;
    keep_states();
    if (o.journal > 0) POZ_LOE(o.journal);
    o.journal = new_journal();  // the run goes on with an empty one
}

int32_t edit_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgSize || message == screen::kPozMsgDeleted)
        return 0;
    auto& o = *static_cast<EditObject*>(record);
    switch (message) {
        case velk::table::kSrcCurrentRow:
            if (o.first_query != 0) {
                o.first_query = 0;
                int32_t row = 1;
                const int16_t n = STB_INFO(o.table, int16_t{7});
                for (int32_t i = 1; n >= 2 && i <= n; ++i) {
                    LayerRecord r;
                    if (read_layer_record(o.table, i, r) && (r.flags & kActiveBit) != 0) {
                        row = i;
                        break;
                    }
                }
                o.current = static_cast<int16_t>(row);
                std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &row, 4);
                return 0;
            }
            break;
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            std::memcpy(&row, a, 4);
            o.current = static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
            break;
        }
        case velk::table::kSrcMenuHandle: {
            const int32_t r = POZ_CALL(message, o.editor, a, b);
            set_up_menu(*static_cast<int16_t*>(a));
            return r;
        }
        case velk::table::kSrcKey: {
            int16_t& k = *static_cast<int16_t*>(b);
            switch (k) {
                case kKeyChange:
                case kKeyCreate:
                case kKeyCopy:
                case kKeyDelete:
                case kKeySplit: {
                    const int16_t op = static_cast<int16_t>(k - kKeyChange + 1);
                    const int16_t ops[] = {1, 2, 3, 4, 5};
                    // The key is used up: a replaced key would run the
                    // operation again.
                    k = 0;
                    return operation(o, ops[op - 1]);
                }
                case kKeyMerge: {
                    const int16_t result = operation(o, int16_t{6});
                    k = (result & velk::table::kKeyReplaced) != 0 ? kKeyMerged : int16_t{0};
                    return result;
                }
                case kKeyMerged: {
                    const std::string count = std::to_string(o.merged);
                    layer_message(kTxtMerged, count, int16_t{3});
                    o.merged = 0;
                    k = 0;
                    return 0;
                }
                case kKeyEnd:
                    // A table that cannot be written keeps the editor open
                    // with every edit and the journal as it is.
                    if (!table_written()) {
                        k = 0;
                        return 0;
                    }
                    end_journal(o, true);
                    return 0;
                case kKeySave: {
                    if (!table_written()) {
                        k = 0;
                        return 0;
                    }
                    const int32_t r = POZ_CALL(message, o.editor, a, b);
                    end_journal(o, true);
                    k = 0;
                    return r;
                }
                case kKeyCancel: {
                    const int32_t r = POZ_CALL(message, o.editor, a, b);
                    if (k > 0) end_journal(o, false);
                    return r;
                }
                case kKeyRevert: {
                    const int32_t r = POZ_CALL(message, o.editor, a, b);
                    if (r != 0) end_journal(o, false);
                    k = 0;
                    return r;
                }
                default: break;
            }
            break;
        }
        default: break;
    }
    return o.editor > 0 ? POZ_CALL(message, o.editor, a, b) : 0;
}

}  // namespace
}  // namespace sitelib::store

using namespace sitelib::store;

void SCH_EDIT() {
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    if (table <= 0) return;
    LvsControl layout{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, kEditorLayout, layout, size) != 0) return;
    CAM_ANZEIG(int16_t{10});
    EditObject o{};
    o.table = table;
    o.first_query = 1;
    keep_states();
    o.journal = new_journal();
    o.editor = STB_TEDNEU(layout, table, int16_t{0});
    int16_t key = 27;
    if (o.editor > 0) {
        // The table editor keeps the table as it was, for its cancel and
        // revert.
        int16_t none = 0;
        POZ_CALL(int16_t{200}, o.editor, &none, &none);
        const PozHandler h = edit_handler;
        const int16_t object = POZ_LOKAL(int16_t{0}, h, int16_t{0}, int16_t{0}, velk::to_addr(&o));
        if (object > 0) {
            const int16_t centred = 1000, zero = 0;
            const int16_t window = TED_NEU(zero, object, centred, centred, zero, zero);
            if (window > 0) {
                key = TED_BEARB(zero, window);
                POZ_LOE(window);
            }
            POZ_LOE(object);
        }
        POZ_LOE(o.editor);
    }
    STB_TEDEND(layout);
    // A run left any other way than by its keys keeps what it did, once
    // the table is on disk; otherwise the files go back with the table.
    // A journal whose roll-back a cancel began is rolled back, never
    // finished: the table it belongs to went back with the cancel.
    if (o.journal > 0) {
        if (STB_INFO(o.journal, int16_t{7}) > 0) end_journal(o, o.rolling_back == 0 && table_written());
        if (o.journal > 0) POZ_LOE(o.journal);
    }
    // The table was written at "Ende"; a close that fails is told.
    if (key == kKeyEnd) (void)sitelib::store_layer_table(int16_t{2});
    if (key != 27) {
        int16_t status = 0;
        SCH_TAB_AUF(int16_t{1}, status);
        CAD_ALL();
    }
    CAM_ANZEIG(int16_t{0});
}
