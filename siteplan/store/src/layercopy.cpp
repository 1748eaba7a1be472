// Copying and moving layer data between layers.
#include "sitelib/layercopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "block/lvs.h"
#include "filesys/fileio.h"
#include "mesh/draw.h"
#include "sitelib/drawlayer.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "store_internal.h"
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

struct Name {
    char text[kFileNameLength];
};
Name name_of(int16_t type, int16_t layer) {
    Name n{};
    MDNAME(type, layer, n.text, kFileNameLength);
    return n;
}
bool exists(Name n) { return FILEXI(n.text, kFileNameLength) == 1; }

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

// Closes the file when it is open (an empty one goes with it).
void close_file(int16_t type, int16_t layer) {
    int16_t l = layer;
    const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
    if (h > 0) MDVZU(int16_t{0}, h);
}

void remove_file(Name n) { C_UNLINK(n.text, kFileNameLength); }

void copy_error(int16_t rc, const Name& source, const Name& target) {
    switch (rc) {
        case -2:
        case -5: message(kTxtDiskFull, ""); break;
        case -3: message(kTxtNoSpace, ""); break;
        case -4: message(kTxtReadError, source.text); break;
        case -6: message(kTxtCloseError, target.text); break;
        case -7: message(kTxtCloseError, source.text); break;
        default: message(kTxtOpenError, source.text); break;
    }
}

// The line references of the embankment definitions of one layer that name
// the old layer name the new one; -1 when the file cannot be opened.
int16_t embankment_lines(int16_t layer, int16_t old_layer, int16_t new_layer) {
    constexpr int16_t kDefinitionType = 11, kLinesEntry = 1, kEntryBytes = 80;
    constexpr int16_t kLayerWords[] = {2, 34};
    if (!exists(name_of(kDefinitionType, layer))) return 0;
    int16_t l = layer;
    const int16_t handle = MDVERW(int16_t{2}, kDefinitionType, l, uint8_t{0});
    if (handle <= 0) return -1;
    int16_t mode = 1, record = 0, code = 0, errors = 0;
    for (int32_t n = 0; n < kMaxRecords; ++n) {
        // One byte more than a definition holds: the list always ends.
        uint8_t data[kEmbankmentBytes + 1] = {};
        sitelib::BufferDescriptor d{velk::to_addr(data), int16_t{kEmbankmentBytes}, int16_t{0}};
        const int16_t st = BDEF_LES(mode, handle, record, d, code);
        if (st != 0) {
            if (st == sitelib::kDamagedRecord && ++errors < 2) continue;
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
        BDEF_SHR(kWriteBack, handle, record, d, code);
    }
    MDVZU(int16_t{0}, handle);
    return 0;
}

void draw(int16_t type, int16_t mode, int16_t layer) {
    switch (type) {
        case 1: POLALL(mode, int16_t{1}, layer); break;
        case 109: LDR_HOEALL(mode, layer); break;
        case 9: LDR_DREIALL(mode, layer); break;
        case 111: BOEALL(mode, layer); break;
        case 13: TXTALL(mode, layer); break;
        case 6: SYMALL(mode, layer); break;
        case 4: BAMALL(mode, layer); break;
        case 2: OBJALL(mode, layer); break;
        default: break;
    }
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
    std::vector<Copied> copied;
    bool full = false;
    for (const Row& row : kRows) {
        if ((mask & row.bit) == 0 || full) continue;
        for (const int16_t type : row.types) {
            if (type == 0 || full) continue;
            const Name from = name_of(type, source.number), to = name_of(type, target.number);
            close_file(type, source.number);
            if (!exists(from)) continue;
            close_file(type, target.number);
            Name t = to, f = from;
            if (exists(to)) remove_file(to);
            const int16_t rc = C_COPY(f.text, sitelib::kFileNameLength, t.text, sitelib::kFileNameLength);
            if (rc != 0) {
                copy_error(rc, from, to);
                // Nothing of a failed copy stays behind: a later layer of
                // this number would otherwise inherit the files.
                remove_file(to);
                drop_entry(type, target.number);
                for (const Copied& c : copied) {
                    remove_file(c.name);
                    if (c.entered) drop_entry(c.type, target.number);
                }
                return -1;
            }
            const bool had = entry_of(type, target.number) > 0;
            if (!add_entry(type, target.number)) {
                message(kTxtTableFull, "");
                full = true;
                copied.push_back({type, to, false});
                continue;
            }
            copied.push_back({type, to, !had});
        }
    }
    if ((mask & sitelib::kMaskEmbankments) != 0) SCH_BOE_UMH(int16_t{1}, source.number, target.number);
    if ((mask & sitelib::kMaskGroups) != 0) SCH_OBJ_UMH1(mask, target.number, source.number, target.number);
    return 0;
}

int16_t SCH_DATVER(const int16_t& mask, const LayerRecord& from, const LayerRecord& to) {
    struct Moved {
        int16_t type;
        Name source, target;
    };
    std::vector<Moved> moved;
    bool full = false;
    for (const Row& row : kRows) {
        if ((mask & row.bit) == 0 || full) continue;
        for (const int16_t type : row.types) {
            if (type == 0 || full) continue;
            const Name source = name_of(type, from.number), target = name_of(type, to.number);
            close_file(type, from.number);
            if (!exists(source)) continue;
            close_file(type, to.number);
            if (exists(target)) remove_file(target);
            Name s = source, t = target;
            if (C_MOVENT(s.text, sitelib::kFileNameLength, t.text, sitelib::kFileNameLength) != 0) {
                message(kTxtRenameError, source.text);
                // Back as it was: the files moved so far return to the
                // source layer, with their entries.
                for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
                    Name back = m->target, home = m->source;
                    if (C_MOVENT(back.text, sitelib::kFileNameLength, home.text, sitelib::kFileNameLength) != 0) {
                        message(kTxtRenameError, m->target.text);
                        continue;
                    }
                    drop_entry(m->type, to.number);
                    add_entry(m->type, from.number);
                }
                return -1;
            }
            drop_entry(type, from.number);
            moved.push_back({type, source, target});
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
    if (!exists(name_of(int16_t{2}, group_layer))) return 0;
    int16_t l = group_layer;
    const int16_t handle = MDVERW(int16_t{2}, int16_t{2}, l, uint8_t{0});
    if (handle <= 0) return -1;
    int16_t mode = 1, record = 0, code = 0;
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
        if (changed) OBJ_SHR32(kWriteBack, handle, record, code, g);
    }
    MDVZU(int16_t{0}, handle);
    return 0;
}

void SCH_OBJ_UMH(const int16_t& mask, const int16_t& old_layer, const int16_t& new_layer) {
    std::vector<int16_t> layers;
    const FileTable& t = files();
    for (int16_t i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_type(e) == 2) layers.push_back(static_cast<uint8_t>(entry_layer(e)));
    }
    for (const int16_t l : layers) SCH_OBJ_UMH1(mask, l, old_layer, new_layer);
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
        if (entry_of(type, p.layer) > 0) draw(type, p.mode, p.layer);
    }
}
