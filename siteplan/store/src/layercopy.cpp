// Copying and moving layer data between layers.
#include "sitelib/layercopy.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "runtime/text.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "layers_internal.h"
#include "store_internal.h"
#include "velk/choice.h"
#include "velk/help.h"
#include "velk/messages.h"
#include "velk/ptext_screen.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "velk/buttons.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace sitelib::store {
namespace {

struct Row {
    int16_t bit;
    int16_t types[2];
};
constexpr Row kRows[] = {{kMaskLines, {1, 101}},        {kMaskContours, {109, 0}}, {kMaskTriangles, {9, 0}},
                         {kMaskEmbankments, {111, 11}}, {kMaskTexts, {13, 0}},     {kMaskSymbols, {6, 0}},
                         {kMaskTrees, {4, 0}},          {kMaskGroups, {2, 0}}};

constexpr int16_t kTxtDiskFull = 2858, kTxtNoSpace = 2859, kTxtReadError = 2860, kTxtCloseError = 2861,
                  kTxtOpenError = 2862, kTxtTableFull = 4016, kTxtRenameError = 23100;
constexpr int16_t kWriteBack = 12;  // a file opened for reading switched to writing, no box
constexpr int32_t kMaxRecords = 32767;

struct DrawParameters {
    int16_t mode = 0, layer = 0, mask = 0;
};
DrawParameters g_draw;

constexpr int16_t kTxtCopying = 2876, kTxtMoving = 2878;
constexpr int16_t kTxtNotWritten = 23146;  // "Die Datei # kann nicht geschrieben werden!"

// The text the user reads while files are copied or moved, in the CAD mask
// window, with the spinner turning for a move.
struct Working {
    int16_t window = 0, spinner = 0;
    Working(int16_t text, bool spin) {
        window = CEDFEN(int16_t{0});
        if (window <= 0) return;
        // From column 0: the spinner stands after the text, not on it.
        PTEXTV(int16_t{0}, int16_t{0}, text);
        PTEXTV(int16_t{1}, int16_t{0}, int16_t{0});
        if (spin) spinner = KRSL_START(text, int16_t{0});
    }
    ~Working() {
        if (spinner > 0) KRSL_ENDE(spinner);
        if (window > 0) RWIND();
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
};

struct Name {
    char text[kFileNameLength];
};
Name name_of(int16_t type, int16_t layer) {
    Name n{};
    MDNAME(type, layer, n.text, kFileNameLength);
    return n;
}
bool exists(Name n) { return FILEXI(n.text, kFileNameLength) == 1; }
// A file of a data type and layer on disk, or open with the manager: one
// made in this session is in block memory only until it is closed.
bool has_file(int16_t type, int16_t layer) {
    int16_t l = layer;
    return exists(name_of(type, layer)) || MDVERW(int16_t{10}, type, l, uint8_t{0}) > 0;
}

void message(int16_t text, const char* insert) {
    const int16_t kind = velk::msgbox::kKindError, position = 4000, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, text, insert, kFileNameLength, length, help, object);
}

// The entry of a data type and layer, 1-based; 0 when the table has none.
int16_t entry_of(int16_t type, int16_t layer) {
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_type(e) == static_cast<int16_t>(static_cast<int8_t>(type)) &&
            static_cast<uint8_t>(entry_layer(e)) == static_cast<uint8_t>(layer))
            return static_cast<int16_t>(i + 1);
    }
    return 0;
}

void drop_entry(int16_t type, int16_t layer) {
    FileTable& t = files();
    const int16_t p = entry_of(type, layer);
    if (p > 0) I4LOES(t.entries.data(), t.count, p);
}

// Adds an entry (closed); false when the table is full.
bool add_entry(int16_t type, int16_t layer) {
    FileTable& t = files();
    if (entry_of(type, layer) > 0) return true;
    if (t.count >= kMaxFiles) return false;
    I4EINS(t.entries.data(), t.count, make_entry(type, layer, 0));
    return true;
}

// Room for the files of every row: the most one copy or move handles.
constexpr int kMaxTypes = static_cast<int>(sizeof kRows / sizeof kRows[0]) * 2;

// Closes the file when it is open, written back (an empty one goes with
// it): 0, or the close's failure, after which the file is still open with
// the session's changes, and its disk file is stale.
[[nodiscard]] int16_t close_file(int16_t type, int16_t layer) {
    int16_t l = layer;
    const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
    if (h <= 0) return 0;
    const int16_t closed = MDVZU(int16_t{0}, h);
    return closed < 0 ? closed : int16_t{0};
}

// Best effort: a target file left is found by the copy's own check of it.
void remove_file(Name n) { (void)C_UNLINK(n.text, kFileNameLength); }

// A copy into a new layer taken back: its files closed unwritten and
// deleted, their entries dropped.
void undo_copy(int16_t mask, int16_t layer) {
    for (const Row& row : kRows) {
        if ((mask & row.bit) == 0) continue;
        for (const int16_t type : row.types) {
            if (type == 0) continue;
            int16_t l = layer;
            const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
            if (h > 0) (void)MDVZU(int16_t{1}, h);  // closed without a write: the file goes
            drop_entry(type, layer);
            remove_file(name_of(type, layer));
        }
    }
}

// The copy answers the system's error codes (negated): a full disk is
// "die Platte ist voll", a target that may not be written or replaced (read
// only, held) cannot be opened, a failure while the copy is put in place is
// one of closing the target; anything else names the source.
void copy_error(int16_t rc, const Name& source, const Name& target) {
    switch (-static_cast<int32_t>(rc)) {
        case plat::kErrDiskFull:
        case plat::kErrHandleDiskFull: message(kTxtDiskFull, ""); break;
        case plat::kErrNotEnoughMemory: message(kTxtNoSpace, ""); break;
        case plat::kErrAccessDenied:
        case plat::kErrSharingViolation:
        case plat::kErrLockViolation:
        case plat::kErrFileExists: message(kTxtOpenError, target.text); break;
        case plat::kErrIoDevice:
        case plat::kErrGenFailure: message(kTxtCloseError, target.text); break;
        case plat::kErrHandleEof: message(kTxtReadError, source.text); break;
        default: message(kTxtOpenError, source.text); break;
    }
}

// The line references of the embankment definitions of one layer that name
// the old layer name the new one; -1 when the file cannot be opened.
int16_t embankment_lines(int16_t layer, int16_t old_layer, int16_t new_layer) {
    constexpr int16_t kDefinitionType = 11, kLinesEntry = 1, kEntryBytes = 80, kEndOfFile = -250;
    constexpr int16_t kLayerWords[] = {2, 34};
    if (!has_file(kDefinitionType, layer)) return 0;
    int16_t l = layer;
    const int16_t handle = MDVERW(int16_t{2}, kDefinitionType, l, uint8_t{0});
    if (handle <= 0) return -1;
    int16_t mode = 1, record = 0, code = 0, errors = 0, result = 0;
    for (int32_t n = 0; n < kMaxRecords; ++n) {
        // One byte more than a definition holds: the list always ends.
        uint8_t data[kEmbankmentBytes + 1] = {};
        sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{kEmbankmentBytes}, int16_t{0}};
        const int16_t st = BDEF_LES(mode, handle, record, d, code);
        if (st != 0) {
            // One read error of any kind is passed over; the end of the
            // file or a second error stops.
            if (st != kEndOfFile && ++errors < 2) continue;
            break;
        }
        LvsControl list{velk::to_addr(data),
                        static_cast<int16_t>(std::clamp<int16_t>(d.length, 0, kEmbankmentBytes) + 1),
                        static_cast<int16_t>(d.length + 1), 0};
        uint8_t entry[kEntryBytes] = {};
        const int16_t got = LVS_ALLG(int16_t{0x101}, list, int16_t{0}, kLinesEntry, velk::to_addr(entry), kEntryBytes);
        if (got < kLayerWords[1] + 2) continue;
        bool changed = false;
        for (const int16_t at : kLayerWords)
            if (velk::get_i16(entry + at) == old_layer) {
                velk::put_le16(entry + at, static_cast<uint16_t>(new_layer));
                changed = true;
            }
        if (!changed) continue;
        // The entry keeps its length, so does the definition.
        if (LVS_ALLG(int16_t{0x202}, list, int16_t{0}, kLinesEntry, velk::to_addr(entry), got) != got) continue;
        if (BDEF_SHR(kWriteBack, handle, record, d, code) < 0) result = -1;
    }
    if (MDVZU(int16_t{0}, handle) < 0) result = -1;
    return result;
}

}  // namespace
}  // namespace sitelib::store

int16_t sitelib::mask_bit_of(int16_t type) {
    if (type == 11) type = 111;
    if (type == 10) type = 109;
    for (const auto& row : store::kRows)
        if (row.types[0] == type || row.types[1] == type) return row.bit;
    return 0;
}

using namespace sitelib::store;
using sitelib::LayerRecord;

int16_t SCH_DATKOP(const int16_t& mask, const LayerRecord& source, const LayerRecord& target) {
    struct Copied {
        int16_t type;
        Name name;
        bool entered;
    };
    // Fixed: a list that memory could refuse half way would leave a copied
    // file that no one takes away.
    std::array<Copied, kMaxTypes> copied{};
    int count = 0;
    bool full = false;
    const Working working(kTxtCopying, false);
    // Nothing of a failed copy stays behind: a later layer of this number
    // would otherwise inherit the files.
    const auto undo = [&] {
        for (int i = 0; i < count; ++i) {
            remove_file(copied[static_cast<size_t>(i)].name);
            if (copied[static_cast<size_t>(i)].entered) drop_entry(copied[static_cast<size_t>(i)].type, target.number);
        }
    };
    for (const Row& row : kRows) {
        if ((mask & row.bit) == 0 || full) continue;
        for (const int16_t type : row.types) {
            if (type == 0 || full) continue;
            const Name from = name_of(type, source.number), to = name_of(type, target.number);
            // A file whose session changes cannot be written back is not
            // copied from its stale disk file, nor replaced.
            if (close_file(type, source.number) < 0) {
                message(kTxtCloseError, from.text);
                undo();
                return -1;
            }
            if (!exists(from)) continue;
            if (close_file(type, target.number) < 0) {
                message(kTxtCloseError, to.text);
                undo();
                return -1;
            }
            Name t = to, f = from;
            if (exists(to)) remove_file(to);
            const int16_t rc = C_COPY(f.text, sitelib::kFileNameLength, t.text, sitelib::kFileNameLength);
            if (rc != 0) {
                copy_error(rc, from, to);
                remove_file(to);
                drop_entry(type, target.number);
                undo();
                return -1;
            }
            const bool had = entry_of(type, target.number) > 0;
            if (!add_entry(type, target.number)) {
                message(kTxtTableFull, "");
                full = true;
                copied[static_cast<size_t>(count++)] = {type, to, false};
                continue;
            }
            copied[static_cast<size_t>(count++)] = {type, to, !had};
        }
    }
    if ((mask & sitelib::kMaskEmbankments) != 0) SCH_BOE_UMH(int16_t{1}, source.number, target.number);
    // A group not written back is the rewrite's own failure: the copy stands.
    if ((mask & sitelib::kMaskGroups) != 0) (void)SCH_OBJ_UMH1(mask, target.number, source.number, target.number);
    return 0;
}

int16_t SCH_DATVER(const int16_t& mask, const LayerRecord& from, const LayerRecord& to) {
    struct Moved {
        int16_t type;
        Name source, target;
    };
    // Fixed: a list that memory could refuse half way would leave moved
    // files that the way back does not know.
    std::array<Moved, kMaxTypes> moved{};
    int count = 0;
    bool full = false;
    const Working working(kTxtMoving, true);
    // Back as it was: the files moved so far return to the source layer,
    // with their entries.
    const auto undo = [&] {
        for (int i = count - 1; i >= 0; --i) {
            const Moved& m = moved[static_cast<size_t>(i)];
            Name back = m.target, home = m.source;
            if (C_MOVENT(back.text, sitelib::kFileNameLength, home.text, sitelib::kFileNameLength) != 0) {
                message(kTxtRenameError, m.target.text);
                continue;
            }
            drop_entry(m.type, to.number);
            // Its entry was dropped by this move: there is room for it.
            (void)add_entry(m.type, from.number);
        }
    };
    for (const Row& row : kRows) {
        if ((mask & row.bit) == 0 || full) continue;
        for (const int16_t type : row.types) {
            if (type == 0 || full) continue;
            KRSL();
            const Name source = name_of(type, from.number), target = name_of(type, to.number);
            // A file whose session changes cannot be written back is not
            // moved as its stale disk file, nor replaced.
            if (close_file(type, from.number) < 0) {
                message(kTxtCloseError, source.text);
                undo();
                return -1;
            }
            if (!exists(source)) continue;
            if (close_file(type, to.number) < 0) {
                message(kTxtCloseError, target.text);
                undo();
                return -1;
            }
            if (exists(target)) remove_file(target);
            Name s = source, t = target;
            if (C_MOVENT(s.text, sitelib::kFileNameLength, t.text, sitelib::kFileNameLength) != 0) {
                message(kTxtRenameError, source.text);
                undo();
                return -1;
            }
            drop_entry(type, from.number);
            moved[static_cast<size_t>(count++)] = {type, source, target};
            if (!add_entry(type, to.number)) {
                message(kTxtTableFull, "");
                full = true;
            }
        }
    }
    if ((mask & sitelib::kMaskLines) != 0) SCH_BOE_UMH(int16_t{2}, from.number, to.number);
    SCH_OBJ_UMH(mask, from.number, to.number);
    return 0;
}

void SCH_BOE_UMH(const int16_t& mode, const int16_t& old_layer, const int16_t& new_layer) {
    constexpr int16_t kLines = 1, kDefinitions = 11;
    if (entry_of(kLines, new_layer) == 0) return;
    if (mode == 1) {
        if (entry_of(kDefinitions, new_layer) > 0) embankment_lines(new_layer, old_layer, new_layer);
        return;
    }
    if (mode != 2) return;
    std::vector<int16_t> layers;
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_type(e) == kDefinitions) layers.push_back(static_cast<uint8_t>(entry_layer(e)));
    }
    for (const int16_t l : layers) {
        KRSL();
        embankment_lines(l, old_layer, new_layer);
    }
}

int16_t SCH_OBJ_UMH1(const int16_t& mask, const int16_t& group_layer, const int16_t& old_layer,
                     const int16_t& new_layer) {
    if (!has_file(int16_t{2}, group_layer)) return 0;
    int16_t l = group_layer;
    const int16_t handle = MDVERW(int16_t{2}, int16_t{2}, l, uint8_t{0});
    if (handle <= 0) return -1;
    int16_t mode = 1, record = 0, code = 0, result = 0;
    for (int32_t n = 0; n < kMaxRecords; ++n) {
        sitelib::GroupRecord g{};
        const int16_t st = OBJ_LES32(mode, handle, record, code, g);
        if (st == sitelib::kDamagedRecord) continue;
        if (st != 0) break;
        bool changed = false;
        const int16_t count = g.count < 0 ? int16_t{0} : std::min<int16_t>(g.count, sitelib::kGroupMembers);
        for (int16_t i = 0; i < count; ++i) {
            sitelib::ObjectRef o{};
            std::memcpy(&o, &g.members[i], sizeof o);
            int16_t type = 0, layer = 0;
            int32_t number = 0;
            LP_STZG(int16_t{1}, o, type, layer, number);
            if (type == 0 || layer != old_layer || (sitelib::mask_bit_of(type) & mask) == 0) continue;
            layer = new_layer;
            LP_STZG(int16_t{0}, o, type, layer, number);
            std::memcpy(&g.members[i], &o, sizeof o);
            changed = true;
        }
        if (changed && OBJ_SHR32(kWriteBack, handle, record, code, g) < 0) result = -1;
    }
    if (MDVZU(int16_t{0}, handle) < 0) result = -1;
    return result;
}

void SCH_OBJ_UMH(const int16_t& mask, const int16_t& old_layer, const int16_t& new_layer) {
    std::vector<int16_t> layers;
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_type(e) == 2) layers.push_back(static_cast<uint8_t>(entry_layer(e)));
    }
    for (const int16_t l : layers) {
        KRSL();
        SCH_OBJ_UMH1(mask, l, old_layer, new_layer);
    }
}

void SCH_ZEIPAR(const int16_t& mode, const LayerRecord& layer, const int16_t& mask) {
    g_draw = DrawParameters{mode, layer.number, mask};
}

void SCH_ZEIDAT() {
    const DrawParameters p = g_draw;
    for (const Row& row : kRows) {
        if (p.mask != 0 && (p.mask & row.bit) == 0) continue;
        // The first type of a row draws the row (a line with its polygon,
        // an embankment by its hatching).
        const int16_t type = row.types[0];
        if (entry_of(type, p.layer) > 0) draw_data(type, p.mode, p.layer);
    }
}

void SCH_PRUEF(const LayerRecord& source, const int16_t& mask) {
    BFENVST(int16_t{3});
    Settings& set = settings();
    const int16_t active = set.active_layer;
    set.active_layer = 0;
    CAD_ALL();
    SCH_ZEIPAR(sitelib::kDrawMark, source, mask);
    CAT_INI(int16_t{1});
    SCH_ZEIDAT();
    CADAUS();
    set.active_layer = active;
    CAD_ALL();
    BFENVST(int16_t{4});
}

// ---- the copy and split mask ----

namespace sitelib::store {
namespace {

constexpr int16_t kCopyMask = 2826, kNoText = 2827, kSplitTitle = 2830;
constexpr int16_t kTxtEmptySource = 2853, kTxtTargetTaken = 2854, kTxtNothingChosen = 2855, kTxtSameNames = 2856,
                  kTxtBlankName = 2857, kTxtSplitTaken = 2863, kTxtNoMask = 23136, kTxtReferences = 23111;
constexpr int16_t kFirstTargetField = 10;
constexpr int16_t kStandardButtons = 770, kCheckButton = 2828, kKeyCheck = 10010, kKeyOk = 10;
constexpr int16_t kKeyHelp = 272, kKeyChoice = 273, kKeyListSwitch = 2000;
constexpr int16_t kHelpPage = 2906, kChoiceLayout = 2816;
constexpr int16_t kChoiceRecord = 58, kChoiceDataAt = 56;

// The choice table of the target (SCH_WAHLTAB): every layer with a switch
// saying whether any of its record files holds records, in the order of
// the layer table.
int16_t choice_table(int16_t layers) {
    const int16_t t =
        STB_NEU(int16_t{0}, " ", 1, kChoiceRecord, int16_t{3}, int16_t{kLayerNameLength}, int16_t{2}, int16_t{0});
    if (t <= 0) return t;
    const int16_t n = std::max<int16_t>(STB_INFO(layers, int16_t{7}), 0);
    const FileTable files_now = files();
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        if (!read_layer_record(layers, i, r)) continue;
        int16_t data = 0;
        for (int16_t k = 0; k < files_now.count && data == 0; ++k) {
            const int32_t e = files_now.entries[static_cast<size_t>(k)];
            if (static_cast<uint8_t>(entry_layer(e)) != static_cast<uint8_t>(r.number)) continue;
            if (records_of(static_cast<int16_t>(static_cast<uint8_t>(entry_type(e))), r.number) > 0) data = 1;
        }
        uint8_t row[kChoiceRecord] = {};
        velk::put_le16(row, static_cast<uint16_t>(r.number));
        std::memcpy(row + 2, r.name, kLayerNameLength);
        std::memcpy(row + 2 + kLayerNameLength, r.long_name, kLayerLongNameLength);
        velk::put_le16(row + kChoiceDataAt, static_cast<uint16_t>(data));
        // A row the in-memory list cannot take is only not offered.
        (void)STB_SHR(t, int16_t{0}, velk::to_addr(row));
    }
    return t;
}

std::string trimmed_name(const char* text) { return velk::trimmed_blanks({text, kLayerNameLength}); }

// The target check (SCH_ZIELPRUEF): 0 accepted, 9 refused (a message said why).
int16_t target_check(int16_t op, const LayerRecord& target, const char source_key[kLayerNameLength]) {
    char key[kLayerNameLength];
    normalised_name(target.name, kLayerNameLength, key);
    if (key[0] == ' ') {
        layer_message(kTxtBlankName, "");
        return 9;
    }
    if (std::memcmp(key, source_key, kLayerNameLength) == 0) {
        layer_message(kTxtSameNames, "");
        return 9;
    }
    if (op == 3) {
        int16_t n = 0;
        const int16_t table = SHIDAT(int16_t{0}, n);
        const int16_t at = table > 0 ? find_layer_row(table, target.name) : int16_t{0};
        LayerRecord existing;
        if (at > 0 && read_layer_record(table, at, existing)) {
            const FileTable& t = files();
            for (int16_t i = 0; i < t.count; ++i)
                if (static_cast<uint8_t>(entry_layer(t.entries[static_cast<size_t>(i)])) ==
                    static_cast<uint8_t>(existing.number)) {
                    layer_message(kTxtTargetTaken, trimmed_name(target.name));
                    return 9;
                }
        }
    }
    return 0;
}

// ---- the target-layer field group ----

// The five mask fields of the target layer (name, long name, plot switch,
// drawn, drawing sequence) as one field object over the caller's target
// record, which must outlive it.
enum TargetPart : int16_t { kPartName, kPartLongName, kPartPlot, kPartDrawn, kPartSequence, kTargetParts };
constexpr int16_t kNoPart = -1;

#pragma pack(push, 2)
struct TargetDefinition {
    int16_t op;
    velk::addr32_t target;
    char source[kLayerNameLength];
    int16_t first;
};
struct TargetFieldRecord {
    screen::PozHeader head;
    int16_t table;                // the layer table
    int16_t first;                // the mask field of the name
    int16_t current;              // the part that has the focus, or kNoPart
    int16_t parts[kTargetParts];  // the sub-field objects (the sequence as its list)
    velk::addr32_t target;        // the target layer record
    int16_t drawn;                // the drawn switch
    char source_key[kLayerNameLength];
    int16_t op;          // 3 copy, 5 split
    int16_t sequence;    // the integer field inside the sequence's list
    char next_layer[4];  // the list's one entry: the number of layers + 1
    int16_t defined;
};
#pragma pack(pop)
static_assert(sizeof(TargetFieldRecord) == 56, "target-layer field group");

int16_t field_arg(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int32_t to_part(const TargetFieldRecord& r, int16_t part, int16_t message, void* a, void* b) {
    if (part < 0 || part >= kTargetParts || r.parts[part] <= 0) return 0;
    return POZ_CALL(message, r.parts[part], a, b);
}

// Sends a message to every part, with the part's field number.
void each_part(const TargetFieldRecord& r, int16_t message) {
    for (int16_t i = 0; i < kTargetParts; ++i) {
        int16_t zero = 0, field = static_cast<int16_t>(r.first + i);
        if (r.parts[i] > 0) POZ_CALL(message, r.parts[i], &zero, &field);
    }
}

void make_parts(TargetFieldRecord& r) {
    auto& target = *velk::from_addr<LayerRecord>(r.target);
    int16_t n = 0;
    r.table = SHIDAT(int16_t{0}, n);
    r.drawn = target.flags > 0 ? int16_t{1} : int16_t{0};
    const int16_t on = velk::edit::kEnabled | velk::edit::kEmptyAllowed, none = 0;
    const auto field = [&](int16_t part) { return static_cast<int16_t>(r.first + part); };
    r.parts[kPartName] = EDT_TEXT(none, int16_t{kLayerNameLength}, none, on, velk::to_addr(target.name),
                                  int16_t{kLayerNameLength}, field(kPartName));
    r.parts[kPartLongName] = EDT_TEXT(none, int16_t{kLayerLongNameLength}, none, on, velk::to_addr(target.long_name),
                                      int16_t{kLayerLongNameLength}, field(kPartLongName));
    // The switches are yes/no fields on a byte: the plot switch's low byte.
    r.parts[kPartPlot] = MAF_JANE(none, velk::to_addr(&target.plot), none, field(kPartPlot));
    r.parts[kPartDrawn] = MAF_JANE(none, velk::to_addr(&r.drawn), none, field(kPartDrawn));
    r.parts[kPartSequence] =
        sequence_field(r.table, velk::to_addr(&target.sequence), r.next_layer, field(kPartSequence), r.sequence);
}

void drop_parts(TargetFieldRecord& r) {
    for (int16_t& h : r.parts) {
        if (h > 0) POZ_LOE(h);
        h = 0;
    }
    if (r.sequence > 0) POZ_LOE(r.sequence);
    r.sequence = 0;
}

// F2 or the name field's button: the chosen layer's record becomes the
// target, and the five fields show it.
void choose_target(TargetFieldRecord& r) {
    int16_t n = 0;
    const int16_t layers = SHIDAT(int16_t{0}, n);
    if (layers <= 0) return;
    const int16_t t = choice_table(layers);
    if (t <= 0) return;
    int16_t row = 1;
    const int16_t key = STB_TED(int16_t{velk::table::kChoose}, t, kChoiceLayout, row);
    uint8_t chosen[kChoiceRecord] = {};
    const bool taken = key == 13 && row > 0 && STB_LES(t, row, velk::to_addr(chosen)) >= 0;
    POZ_LOE(t);
    if (!taken) return;
    const int16_t at = STB_SUCH(layers, velk::to_addr(chosen + 2));
    LayerRecord layer;
    if (at <= 0 || !read_layer_record(layers, at, layer)) return;
    *velk::from_addr<LayerRecord>(r.target) = layer;
    r.drawn = (layer.flags & 1) != 0 ? int16_t{1} : int16_t{0};
    for (int16_t i = 0; i < kTargetParts; ++i) {
        int16_t zero = 0, field = static_cast<int16_t>(r.first + i);
        if (r.parts[i] <= 0) continue;
        POZ_CALL(i == kPartName ? velk::msg::kFldReedit : velk::msg::kFldReload, r.parts[i], &zero, &field);
    }
    each_part(r, velk::msg::kFldState);
}

int16_t check_target(const TargetFieldRecord& r) {
    return target_check(r.op, *velk::from_addr<const LayerRecord>(r.target), r.source_key);
}

// SCH_ZIELFELD_HAND: the mask's messages go to the part of the field they
// name.
int32_t target_field_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(TargetFieldRecord);
    auto& r = *static_cast<TargetFieldRecord*>(record);
    if (message == screen::kPozMsgCreated) {
        std::memset(reinterpret_cast<uint8_t*>(&r) + sizeof r.head, 0, sizeof r - sizeof r.head);
        r.current = kNoPart;
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        drop_parts(r);
        return 0;
    }
    if (message == velk::msg::kFldDefine) {
        const velk::addr32_t at = a == nullptr ? 0 : *static_cast<const velk::addr32_t*>(a);
        if (at == 0 || r.defined != 0) return 0;
        const auto& d = *velk::from_addr<const TargetDefinition>(at);
        r.op = d.op;
        r.target = d.target;
        r.first = d.first;
        normalised_name(d.source, kLayerNameLength, r.source_key);
        r.defined = 1;
        make_parts(r);
        return 0;
    }
    if (r.defined == 0) return 0;
    // Keys (their second argument is the key) and the focus messages go to
    // the part that has the focus.
    const bool focus =
        message == velk::msg::kFldKey || (message >= velk::msg::kFldFocusFirst && message <= velk::msg::kFldFocusLast);
    const int16_t part = focus ? r.current : static_cast<int16_t>(field_arg(b) - r.first);
    switch (message) {
        case velk::msg::kFldBind:
        case velk::msg::kFldButtons: {
            const int32_t answer = to_part(r, part, message, a, b);
            // The name field offers the existing layers through its button.
            if (part == kPartName && (message == velk::msg::kFldButtons || (answer & velk::edit::kEnabled) != 0)) {
                const int16_t kind = 2, own = r.head.handle, field = r.first;
                MSK_SCHALT(message, kind, own, field);
            }
            return answer;
        }
        case velk::msg::kFldEnter:
            r.current = part >= 0 && part < kTargetParts ? part : kNoPart;
            return to_part(r, r.current, message, a, b);
        case velk::msg::kFldKey: {
            if (r.current == kPartName && b != nullptr) {
                int16_t& key = *static_cast<int16_t*>(b);
                if (key == kKeyChoice || key == kKeyListSwitch + r.first) {
                    key = 0;
                    choose_target(r);
                    return 0;
                }
            }
            return to_part(r, part, message, a, b);
        }
        case velk::msg::kFldLeave: {
            int32_t answer = to_part(r, part, message, a, b);
            auto& target = *velk::from_addr<LayerRecord>(r.target);
            if (part == kPartDrawn)
                target.flags =
                    r.drawn == 1 ? static_cast<int16_t>(target.flags | 3) : static_cast<int16_t>(target.flags & 128);
            if (part == kPartName && (answer & velk::msg::kFldAnswerFocusKept) == 0 &&
                (answer & velk::edit::kChangedSinceFocus) != 0 && check_target(r) != 0)
                answer |= velk::msg::kFldAnswerFocusKept;
            return answer;
        }
        case velk::msg::kFldCheck: {
            // Every exit but Esc asks, " Prüfen " too: a blank name is
            // refused (2857) like any other wrong target.
            const int32_t answer = to_part(r, part, message, a, b);
            if (answer != 0 || part != kPartName) return answer;
            return check_target(r);
        }
        default: return to_part(r, part, message, a, b);
    }
}

// The yes/no rows of the mask, in field order, with the mask bits each gives.
struct Choice {
    int16_t bit;
};
constexpr Choice kChoices[] = {{kMaskLines}, {kMaskEmbankments}, {kMaskSymbols},  {kMaskTexts},
                               {kMaskTrees}, {kMaskGroups},      {kMaskTriangles}};

// The data-type mask of the answers: triangles bring their contour lines.
int16_t chosen_mask(int16_t present, const int16_t yes[7]) {
    int16_t chosen = 0;
    for (int i = 0; i < 7; ++i)
        if ((present & kChoices[i].bit) != 0 && yes[i] == 1) chosen = static_cast<int16_t>(chosen | kChoices[i].bit);
    if ((chosen & kMaskTriangles) != 0 && (present & kMaskContours) != 0)
        chosen = static_cast<int16_t>(chosen | kMaskContours);
    return chosen;
}

// The mask bits of the data types the layer holds records of.
int16_t present_types(int16_t layer) {
    int16_t present = 0;
    const FileTable t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (static_cast<uint8_t>(entry_layer(e)) != static_cast<uint8_t>(layer)) continue;
        const int16_t type = static_cast<int16_t>(static_cast<uint8_t>(entry_type(e)));
        if (records_of(type, layer) > 0) present = static_cast<int16_t>(present | sitelib::mask_bit_of(type));
    }
    return present;
}

// True, with the message naming both layers, when the split's target layer
// already has a file of a chosen data type.
bool split_taken(int16_t target, int16_t chosen, const std::string& source_name, const LayerRecord& existing) {
    bool taken = false;
    const FileTable& now = files();
    for (int16_t i = 0; i < now.count && !taken; ++i) {
        const int32_t e = now.entries[static_cast<size_t>(i)];
        if (static_cast<uint8_t>(entry_layer(e)) != static_cast<uint8_t>(target)) continue;
        taken = (sitelib::mask_bit_of(static_cast<int16_t>(static_cast<uint8_t>(entry_type(e)))) & chosen) != 0;
    }
    if (!taken) return false;
    // Both names: the source's and the target's.
    const std::string target_name = trimmed_name(existing.name);
    PTV_EIN(kTxtSplitTaken);
    PTVTXT(source_name.c_str(), static_cast<int32_t>(source_name.size()), static_cast<int16_t>(source_name.size()));
    PTVTXT(target_name.c_str(), static_cast<int32_t>(target_name.size()), static_cast<int16_t>(target_name.size()));
    const int16_t kind = velk::msgbox::kKindError, position = 4000, from_buffer = -1, none = 0;
    MLD_ALLG(kind, position, from_buffer, "", 0, none, none, none);
    return true;
}

// The journal record: operation, target, source, mask, target name.
[[nodiscard]] bool journal_entry(int16_t journal, int16_t op, const LayerRecord& target, const LayerRecord& source,
                                 int16_t chosen) {
    uint8_t raw[24] = {};
    velk::put_le16(raw, static_cast<uint16_t>(std::max<int16_t>(STB_INFO(journal, int16_t{7}), 0) + 1));
    velk::put_le16(raw + 2, static_cast<uint16_t>(op == 3 ? 1 : 2));
    velk::put_le16(raw + 4, static_cast<uint16_t>(target.number));
    velk::put_le16(raw + 6, static_cast<uint16_t>(source.number));
    velk::put_le16(raw + 8, static_cast<uint16_t>(chosen));
    std::memcpy(raw + 10, target.name, sitelib::kLayerNameLength);
    return STB_SHR(journal, int16_t{0}, velk::to_addr(raw)) >= 0;
}

}  // namespace
}  // namespace sitelib::store

void SCH_KOPIEREN(const int16_t& op, LayerRecord& record, const int16_t& table, const int16_t& journal,
                  int16_t& answer) {
    answer = 0;
    const LayerRecord source = record;
    LayerRecord target;
    blank_record(target);
    target.plot = 1;
    target.flags = 3;
    target.sequence = 1;
    const int16_t present = present_types(source.number);
    const std::string source_name = trimmed_name(source.name);
    if (present == 0) {
        layer_message(kTxtEmptySource, source_name);
        return;
    }
    char source_key[sitelib::kLayerNameLength];
    normalised_name(source.name, sitelib::kLayerNameLength, source_key);
    int16_t yes[7];
    for (int i = 0; i < 7; ++i) {
        const int16_t bit =
            kChoices[i].bit == sitelib::kMaskTriangles ? int16_t{sitelib::kMaskTriangles} : kChoices[i].bit;
        yes[i] = (present & bit) != 0 ? int16_t{1} : int16_t{0};
    }
    char no_text[sitelib::kLayerNameLength] = {};
    {
        int16_t length = 0;
        PTEXTZ(kNoText, no_text, 4, int16_t{4}, length);
    }
    char shown_name[sitelib::kLayerNameLength], shown_long[sitelib::kLayerLongNameLength];
    std::memcpy(shown_name, source.name, sizeof shown_name);
    std::memcpy(shown_long, source.long_name, sizeof shown_long);
    for (;;) {
        // The mask binds its own buttons: no standard OK/Abbruch besides.
        const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable;
        const int16_t mask = MSK_NEU(flags, kCopyMask, int16_t{1000}, int16_t{1000}, int32_t{0});
        if (mask < 0) {
            layer_message(kTxtNoMask, "");
            answer = mask;
            return;
        }
        if (op == 5) {
            char title[sitelib::kLayerLongNameLength + 1] = {};
            int16_t length = 0;
            PTEXTZ(kSplitTitle, title, sitelib::kLayerLongNameLength, int16_t{sitelib::kLayerLongNameLength}, length);
            BTEXT(int16_t{0}, int16_t{0}, title, std::clamp<int16_t>(length, 0, sitelib::kLayerLongNameLength));
        }
        const int16_t none = 0;
        // On the stack: a refused allocation here would leave the mask and
        // the fields made so far in the registry.
        std::array<int16_t, 9> fields{};
        fields[0] = EDT_TEXT(none, int16_t{sitelib::kLayerNameLength}, none, none, velk::to_addr(shown_name),
                             int16_t{sitelib::kLayerNameLength}, int16_t{1});
        fields[1] = EDT_TEXT(none, int16_t{sitelib::kLayerLongNameLength}, none, none, velk::to_addr(shown_long),
                             int16_t{sitelib::kLayerLongNameLength}, int16_t{2});
        for (int i = 0; i < 7; ++i) {
            const bool has = (present & kChoices[i].bit) != 0;
            const int16_t field = static_cast<int16_t>(3 + i);
            fields[static_cast<size_t>(2 + i)] =
                has ? MAF_JANE(none, velk::to_addr(&yes[i]), none, field)
                    : EDT_TEXT(none, int16_t{4}, none, none, velk::to_addr(no_text), int16_t{4}, field);
        }
        const int16_t target_fields =
            SCH_ZIELFELD(op, target, source.name, sitelib::kLayerNameLength, kFirstTargetField);
        int16_t result = -1, exit_key = 0;
        const bool made =
            target_fields > 0 && std::all_of(fields.begin(), fields.end(), [](int16_t h) { return h > 0; });
        if (made) {
            for (size_t i = 0; i < fields.size(); ++i)
                MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 1), mask);
            const int16_t after = MSK_FELD(int16_t{5}, target_fields, kFirstTargetField, mask);
            // OK and Abbruch, then " Prüfen ".
            const int16_t next = MSK_TAST(int16_t{0}, kStandardButtons, after, mask);
            if (next > 0) MSK_TAST(int16_t{0}, kCheckButton, next, mask);
            // F1 in the mask shows the help of the copy or the split.
            // Only a context pushed is taken back: never the caller's.
            const bool help = HLF_NEU(kHelpPage, op == 3 ? int16_t{3} : int16_t{4}) >= 0;
            result = MSK_BEARB(int16_t{0}, mask, exit_key);
            if (help) HLF_ALT();
        }
        if (target_fields > 0) POZ_LOE(target_fields);
        for (const int16_t h : fields)
            if (h > 0) POZ_LOE(h);
        MSK_LOE(mask);
        // Never a key that did nothing: the user learns the mask is missing.
        if (!made) layer_message(kTxtNoMask, "");
        if (result < 0 || result == velk::mask::kCancelled) {
            answer = result < 0 ? result : int16_t{9};
            return;
        }
        if (exit_key == kKeyHelp) {
            HLF_ZEIG(kHelpPage, op == 3 ? int16_t{3} : int16_t{4});
            continue;
        }
        const int16_t shown_mask = chosen_mask(present, yes);
        if (exit_key == kKeyCheck) {
            // The chosen data shown in the graphics; the mask comes back as
            // it was left.
            SCH_PRUEF(source, shown_mask);
            continue;
        }
        // Only OK goes on: another button's key brings the mask back.
        if (exit_key != kKeyOk) continue;
        const int16_t chosen = shown_mask;
        if (chosen == 0) {
            layer_message(kTxtNothingChosen, source_name);
            answer = 9;
            return;
        }
        if (target_check(op, target, source_key) != 0) continue;
        const int16_t at = find_layer_row(table, target.name);
        if (at <= 0) {
            int16_t number = -1;
            const int16_t rc = SCH_NEUNR(number, journal);
            if (rc < 0) {
                answer = rc;
                return;
            }
            if (number == -1) {
                answer = 9;
                return;
            }
            target.number = number;
        } else {
            LayerRecord existing;
            if (!read_layer_record(table, at, existing)) {
                answer = -1;
                return;
            }
            target.number = existing.number;
            if (op == 5 && split_taken(target.number, chosen, source_name, existing)) continue;
        }
        const bool numbered = target.number >= 1 && target.number <= sitelib::kMaxLayer;
        uint8_t* state = numbered ? &settings().layer_state[static_cast<size_t>(target.number)] : nullptr;
        const uint8_t state_before = state != nullptr ? *state : uint8_t{0};
        if (state != nullptr) *state = static_cast<uint8_t>(target.flags & 0xff);
        int16_t rc = 0;
        if (op == 3) {
            rc = SCH_DATKOP(chosen, source, target);
            int16_t status = 0;
            if (rc >= 0) PVWSCI(int16_t{1}, target.number, status);
            if (rc >= 0 && status < 0) {
                // The copy's point references could not be counted (a walk
                // that fails counts none): without them its points could be
                // deleted under it, so the copy is taken back.
                undo_copy(chosen, target.number);
                layer_message(kTxtReferences, trimmed_name(target.name));
                rc = status;
            }
        } else {
            rc = SCH_DATVER(chosen, source, target);
        }
        if (rc < 0) {
            // Nothing was copied or moved: the target stays as it was drawn.
            if (state != nullptr) *state = state_before;
            answer = rc;
            return;
        }
        // Done on disk, but a cancel cannot take back a step the journal
        // could not keep: the user is told.
        if (journal > 0 && !journal_entry(journal, op, target, source, chosen))
            layer_message(kTxtNotWritten, "SCHICHTN.STB");
        record = target;
        answer = 1;
        return;
    }
}

int16_t SCH_ZIELFELD(const int16_t& op, LayerRecord& target, const char* source, int32_t source_len,
                     const int16_t& first) {
    const PozHandler handler = target_field_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    TargetDefinition d{op, velk::to_addr(&target), {}, first};
    std::memset(d.source, ' ', sizeof d.source);
    if (source != nullptr)
        std::memcpy(d.source, source, static_cast<size_t>(std::clamp(source_len, 0, sitelib::kLayerNameLength)));
    velk::addr32_t at = velk::to_addr(&d);
    int16_t length = sizeof d;
    POZ_CALL(velk::msg::kFldDefine, handle, &at, &length);
    velk::addr32_t record = 0;
    if (POZ_ZEIG(handle, record) != 0 || record == 0) return -1;
    const auto& r = *velk::from_addr<const TargetFieldRecord>(record);
    if (std::any_of(std::begin(r.parts), std::end(r.parts), [](int16_t h) { return h <= 0; })) {
        POZ_LOE(handle);
        return -1;
    }
    return handle;
}
