// The averaging dialog of existing numbers: the stored point, the new point
// and their weighted mean as three rows of a table. The user changes rows
// and weights and decides what is stored, for this point or for the rest of
// the run. Without a pair of positions or heights to average the automatic
// mean decides and no dialog is shown.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "pbo_internal.h"
#include "ptbase/pdb.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/origins.h"
#include "ptmgr/pbo.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace ptmgr {
namespace {

constexpr int32_t kRow = 120;
// Byte offsets within a row of 120 bytes; the last column, kContent, takes bytes 118 and 119. kE,
// kN and kH follow each other without a gap, and the code relies on it: it copies all three
// coordinates as one block of 24 bytes from kE.
constexpr size_t kKind = 0, kE = 2, kN = 10, kH = 18, kWeightPosition = 26, kWeightHeight = 34, kCode = 42,
                 kPositionOrigin = 44, kHeightOrigin = 60, kNumber = 76, kRemark = 92, kLabel = 104,
                 kPositionOriginCode = 112, kHeightOriginCode = 114, kChanges = 116, kContent = 118;
constexpr int16_t kLabels = 7424, kLayout = 7415, kHelp = 7417, kChoosePrompt = 7418, kDeviations = 7425,
                  kNumbersChanged = 7428, kDataMask = 7430, kDataPrompt = 7431, kExists = 7432, kExistsAsk = 7433,
                  kWeightMask = 7435, kWeightPrompt = 7436, kWeightRange = 7437;
// Bits of a row's kChanges word. close_by uses them to decide what goes into the work point or the
// stored point, so an edited value without its bit would be lost there.
constexpr int16_t kNumberChanged = 1, kCodeChanged = 256, kRemarkChanged = 1024;
// Bits of TableObject::flags. Both set: the mean can be taken. Valid clear but computable set: a
// mean of two rows with different numbers was refused, so the points can be stored separately.
// Both clear: the weights allow no mean, and neither command is offered.
constexpr int16_t kMeanValid = 32, kMeanComputable = 256;
constexpr int16_t kCmdMean = 600, kCmdStore = 601, kCmdData = 3001, kCmdKeep = 3090, kCmdCancelAll = 4001,
                  kCmdWeights = 5001, kCmdOverwrite = 5102, kCmdAutonumber = 5201, kCmdOverwriteAll = 5202,
                  kCmdAverageAll = 5203;
constexpr double kTiny = 1e-10;
// Messages of the averaging table object: its data block in from a, out to a.
constexpr int16_t kMsgDataIn = 1000, kMsgDataOut = 1001;

void origin_text(uint8_t* row, size_t at, int16_t code) {
    char name[16];
    PKT_HER_TXT(int16_t{0}, code, name, 16);
    std::memcpy(row + at, name, 16);
}

// The kind runs from 1 to 3 and picks 8 characters from one text line, kind 3 those from 16 to 23.
// The 24 blanks appended keep the copy within the string even when the text line is short or
// empty.
void label(uint8_t* row, int kind) {
    const std::string labels = text_line(kLabels, 0) + std::string(24, ' ');
    std::memcpy(row + kLabel, labels.data() + 8 * (kind - 1), 8);
}

// The table object between the table editor and the three rows.
#pragma pack(push, 2)
struct TableObject {
    screen::PozHeader head;
    int16_t table;
    // Handle of the object that gets the messages passed on; 0 until kMsgForward sets it, and
    // forward() then answers 0.
    int16_t forward;
    int16_t menu;
    // Row the cursor is on, kept within 1 to 3: 1 the stored point, 2 the new point, 3 the mean.
    int16_t current;
    // Where the two deviation lines are written. A row of 0 means the table editor has not yet
    // told the place, and PBO_MITTEL_ABW writes nothing.
    int16_t pane_row, pane_column;
    // The new point's number as it was when the dialog opened. Typing it again takes back a number
    // change, and the commands for the whole run restore it in rows 1 and 2.
    char number[16];
    // Stays 0 unless a command for the whole run was chosen; PBO_MITTEL_DLG hands on values above
    // 0 only.
    int16_t behaviour;
    // The command the user really chose. The key passed on can be a different one, so close_by
    // reads this field; 0 means that no closing command came.
    int16_t command;
    int16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(TableObject) == 44, "table object size");
constexpr size_t kDataSize = sizeof(TableObject) - sizeof(screen::PozHeader);

// The columns do not lie on 8-byte boundaries (kE is at 2, kN at 10), so values go through the
// byte-wise helpers instead of a cast to double.
struct Row {
    uint8_t b[kRow];
    double get(size_t at) const { return velk::get_f64(b + at); }
    int16_t word(size_t at) const { return velk::get_i16(b + at); }
    void set(size_t at, double v) { velk::put_f64(b + at, v); }
    void set_word(size_t at, int16_t v) { velk::put_le16(b + at, static_cast<uint16_t>(v)); }
};

bool read_row(int16_t table, int16_t n, Row& r) {
    std::memset(r.b, 0, sizeof r.b);
    return STB_LES(table, n, velk::to_addr(r.b)) >= 0;
}

bool write_row(int16_t table, int16_t n, Row& r) { return STB_SHR(table, n, velk::to_addr(r.b)) >= 0; }

// Looks at the stored and the new row; a changed number of the mean row does not count. A row that
// cannot be read counts as unchanged.
bool numbers_changed(int16_t table) {
    Row r;
    for (int16_t n : {int16_t{1}, int16_t{2}})
        if (read_row(table, n, r) && (r.word(kChanges) & kNumberChanged) != 0) return true;
    return false;
}

// The template's "#" runs filled with the values, right-aligned with the
// run's decimals; a value too wide fills its run with "*".
std::string fill(std::string line, const double* values, int count) {
    size_t at = 0;
    for (int v = 0; v < count; ++v) {
        at = line.find('#', at);
        if (at == std::string::npos) break;
        // A run takes in digits and points alike, so a full stop directly after the last "#"
        // belongs to it and widens the field by one.
        size_t end = line.find_first_not_of("#.", at);
        if (end == std::string::npos) end = line.size();
        const std::string run = line.substr(at, end - at);
        const size_t dot = run.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(run.size() - dot - 1);
        char out[64];
        // The run "###.##" is 6 wide with 2 decimals: 3.14159 becomes "3.14" after two blanks,
        // while 12345.678 would need 8 characters and becomes "******". Because the replacement
        // keeps the width of the run, `end` still points behind it and the search goes on from
        // there.
        std::snprintf(out, sizeof out, "%*.*f", static_cast<int>(run.size()), decimals, values[v]);
        std::string s = out;
        if (s.size() > run.size()) s.assign(run.size(), '*');
        line.replace(at, run.size(), s);
        at = end;
    }
    return line;
}

// Switches all five entries on first and then blocks those that do not fit, so no earlier state is
// left over. The result depends on the current row, the flags and the number changes, and the menu
// must be marked again after a change of one of them.
void mark_menu(const TableObject& o) {
    if (o.menu <= 0) return;
    const int16_t on = 5, off = 4;
    for (int16_t code : {kCmdOverwrite, kCmdWeights, kCmdData, kCmdStore, kCmdMean}) PME_MARK(on, o.menu, code);
    const bool valid = (o.flags & kMeanValid) != 0, computable = (o.flags & kMeanComputable) != 0;
    if (o.current == 3) PME_MARK(off, o.menu, kCmdWeights);
    if (o.current == 3 && !valid) PME_MARK(off, o.menu, kCmdData);
    // Mean and store exclude each other: with a valid mean the store entry is blocked, otherwise
    // the mean entry. If no mean can be computed at all, both are blocked below.
    PME_MARK(off, o.menu, valid ? kCmdStore : kCmdMean);
    if (!computable) {
        PME_MARK(off, o.menu, kCmdMean);
        PME_MARK(off, o.menu, kCmdStore);
    }
    if (numbers_changed(o.table)) PME_MARK(off, o.menu, kCmdOverwrite);
}

// Whether a command the menu offers now may be taken (a blocked entry may
// still come as a key).
bool allowed(const TableObject& o, int16_t command) {
    // These conditions mirror those of mark_menu and have to be changed together with them, or the
    // menu would offer a command that the key handling swallows. Commands without a case of their
    // own are not restricted.
    const bool valid = (o.flags & kMeanValid) != 0, computable = (o.flags & kMeanComputable) != 0;
    switch (command) {
        case kCmdMean: return valid && computable;
        case kCmdStore: return !valid && computable;
        case kCmdWeights: return o.current != 3;
        case kCmdData: return o.current != 3 || valid;
        case kCmdOverwrite: return !numbers_changed(o.table);
        default: return true;
    }
}

int32_t forward(TableObject& o, int16_t message, void* a, void* b) {
    return o.forward > 0 ? POZ_CALL(message, o.forward, a, b) : 0;
}

TableObject* object_of(void* data) {
    // The routines below get the object's data; the header lies before it.
    return reinterpret_cast<TableObject*>(static_cast<uint8_t*>(data) - sizeof(screen::PozHeader));
}

}  // namespace

int16_t pbo::averaging_dialog(int16_t edit, int32_t index, int16_t& override_behaviour) {
    return PBO_MITTEL_DLG(int16_t{0}, edit, index, override_behaviour);
}

}  // namespace ptmgr

using namespace ptmgr;

int16_t PBO_MITTEL_BER(const int16_t& control, const int16_t& count, const void* first, void* mean) {
    if (control != 0 || count < 1 || first == nullptr || mean == nullptr) return -99;
    auto* m = static_cast<uint8_t*>(mean);
    const auto* rows = static_cast<const uint8_t*>(first);
    for (size_t at : {kE, kN, kH, kWeightPosition, kWeightHeight}) velk::put_f64(m + at, 0.0);
    double se = 0, sn = 0, sh = 0, wp = 0, wh = 0;
    int positions = 0, heights = 0;
    bool any_position = false, any_height = false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = rows + static_cast<ptrdiff_t>(i) * kRow;
        // All 16 bytes count, including blanks. On this return the coordinates and weights of the
        // mean are already zero, which keeps an older mean from being taken for the current one.
        if (std::memcmp(r + kNumber, rows + kNumber, 16) != 0) return -1;
        const double p = velk::get_f64(r + kWeightPosition), h = velk::get_f64(r + kWeightHeight);
        se += p * velk::get_f64(r + kE);
        sn += p * velk::get_f64(r + kN);
        sh += h * velk::get_f64(r + kH);
        wp += p;
        wh += h;
        positions += p > 0 ? 1 : 0;
        heights += h > 0 ? 1 : 0;
        const int16_t content = velk::get_i16(r + kContent);
        any_position = any_position || (content & 16) != 0;
        any_height = any_height || (content & 32) != 0;
    }
    // At least one sum of weights must reach kTiny, and so must the sum for each kind of value
    // that some row holds. If both points have positions weighted 0 while their heights are
    // weighted 1, there is no mean; if neither has a height, a height sum of 0 does no harm.
    const bool computable =
        (wp >= kTiny || wh >= kTiny) && (wp >= kTiny || !any_position) && (wh >= kTiny || !any_height);
    if (!computable) return -7;
    if (wp > 0) {
        velk::put_f64(m + kE, se / wp);
        velk::put_f64(m + kN, sn / wp);
    }
    if (wh > 0) velk::put_f64(m + kH, sh / wh);
    velk::put_f64(m + kWeightPosition, wp);
    velk::put_f64(m + kWeightHeight, wh);
    // Tells which values were really averaged from two or more weighted rows: 3 positions and
    // heights, 2 positions, 1 heights, 0 neither. With 0 the mean merely repeats single values.
    return static_cast<int16_t>((positions >= 2 ? 2 : 0) + (heights >= 2 ? 1 : 0));
}

// Computes row 3 anew from rows 1 and 2 and must run after every accepted mask, since the flags
// that steer the menu and close_by are set here. Row 3 keeps its number, code, remark and changes;
// only coordinates and weights are replaced.
int16_t PBO_MITTEL_NEU(const int16_t& control, void* data) {
    if (control != 0 || data == nullptr) return -99;
    TableObject& o = *object_of(data);
    Row rows[3];
    for (int16_t n = 1; n <= 3; ++n)
        if (!read_row(o.table, n, rows[n - 1])) return -99;
    // PBO_MITTEL_BER steps through its rows in strides of kRow, so the two rows are laid side by
    // side in one buffer, apart from the mean row it writes.
    uint8_t pair[2 * kRow];
    std::memcpy(pair, rows[0].b, kRow);
    std::memcpy(pair + kRow, rows[1].b, kRow);
    const int16_t result = PBO_MITTEL_BER(int16_t{0}, int16_t{2}, pair, rows[2].b);
    o.flags = static_cast<int16_t>(o.flags | kMeanValid | kMeanComputable);
    if (result < 0) o.flags = static_cast<int16_t>(o.flags & ~kMeanValid);
    if (result == -7) o.flags = static_cast<int16_t>(o.flags & ~kMeanComputable);
    // Written after a failure too: the row then shows zero coordinates and weights instead of the
    // mean that no longer holds.
    write_row(o.table, 3, rows[2]);
    return result;
}

// Shows mean minus current row below the table. A mean height of 10.2 against 10.0 in the row
// gives 0.2. The differences stay 0 for a value the row has no weight for, and altogether when the
// mean is not valid; on row 3 itself they are 0 by nature.
int16_t PBO_MITTEL_ABW(const int16_t& control, void* data) {
    if (control != 0 || data == nullptr) return -99;
    const TableObject& o = *object_of(data);
    if (o.pane_row <= 0) return 0;
    double d[3] = {0, 0, 0};
    Row mean, row;
    if ((o.flags & kMeanValid) != 0 && read_row(o.table, 3, mean) && read_row(o.table, o.current, row)) {
        if (row.get(kWeightPosition) > 0) {
            d[0] = mean.get(kE) - row.get(kE);
            d[1] = mean.get(kN) - row.get(kN);
        }
        if (row.get(kWeightHeight) > 0) d[2] = mean.get(kH) - row.get(kH);
    }
    const std::vector<std::string> lines = text_lines(kDeviations);
    const int16_t colour = 14;
    // The first text line is a heading and is written as it is, the second is the template for the
    // three differences. Two lines are all the room that the answer to kSrcRowsBelow reserves.
    for (size_t i = 0; i < lines.size() && i < 2; ++i) {
        const std::string s = i == 0 ? lines[i] : fill(lines[i], d, 3);
        if (s.empty()) continue;
        const auto line = static_cast<int16_t>(o.pane_row + static_cast<int16_t>(i));
        BTEXTF(line, o.pane_column, colour, s.data(), static_cast<int32_t>(s.size()));
    }
    return 0;
}

int16_t PBO_MITTEL_PROT(const int16_t& control, const int16_t& table) {
    if (control != 0) return -99;
    Row rows[3];
    for (int16_t n = 1; n <= 3; ++n)
        if (!read_row(table, n, rows[n - 1])) return -99;
    const Row& mean = rows[2];
    // One record per row: the number in bytes 0 to 15, five values from 16 to 55 and the
    // deviations from 64 to 87. What is not filled stays zero, and so do the deviations of the
    // mean's own record and those of values without a weight in the mean.
    uint8_t records[3][90] = {};
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        uint8_t* out = records[i];
        std::memcpy(out, r.b + kNumber, 16);
        const double values[5] = {r.get(kE), r.get(kN), r.get(kH), r.get(kWeightPosition), r.get(kWeightHeight)};
        for (int v = 0; v < 5; ++v) velk::put_f64(out + 16 + 8 * v, values[v]);
        if (i < 2 && mean.get(kWeightPosition) > 0) {
            velk::put_f64(out + 64, mean.get(kE) - r.get(kE));
            velk::put_f64(out + 72, mean.get(kN) - r.get(kN));
        }
        if (i < 2 && mean.get(kWeightHeight) > 0) velk::put_f64(out + 80, mean.get(kH) - r.get(kH));
    }
    return PBO_PROT_MITTEL(int16_t{0}, records[0], records[1], records[2]);
}

namespace ptmgr {
namespace {

MaskPlace g_data_place, g_weight_place;

// A mask over a row: `bind` binds, `accept` decides at Enter (false: back
// to the mask). 1 accepted, 0 left with Esc, -9 the mask could not be made
// whole or run (the row as it was).
template <typename Bind, typename Accept>
int16_t row_mask(MaskPlace& place, int16_t text, int16_t prompt, Bind bind, Accept accept) {
    const int16_t mask = MSK_NEU(uint16_t{23}, text, place.x, place.y, int32_t{0});
    if (mask < 0) return kMaskFailed;
    MaskFields fields(mask);
    bind(fields);
    const int16_t zero = 0;
    const bool helped = HLF_NEU(kHelp, zero) >= 0;  // only one pushed is taken back
    CATEXT(prompt, zero);
    int16_t answer = fields.whole() ? 0 : kMaskFailed;
    // Key 27 or a cancelled mask leaves with 0, a failed run with kMaskFailed. Any other key
    // except 10 goes round again, and so does an Enter that `accept` turns down. The clean-up
    // below the loop is reached on every one of these ways out.
    while (fields.whole()) {
        int16_t key = 1;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(int16_t{1}, mask, key));
        if (outcome == velk::mask::Outcome::kFailed) {
            answer = kMaskFailed;
            break;
        }
        if (key == 27 || outcome == velk::mask::Outcome::kCancelled) break;
        if (key != 10 || !accept()) continue;
        answer = 1;
        break;
    }
    if (helped) HLF_ALT();
    CATEXR();
    keep_place(place);
    MSK_LOE(mask);
    return answer;
}

bool exists(const char* number) { return PDB_PIDX(int16_t{4}, int32_t{0}, number, 16) > 0; }

}  // namespace
}  // namespace ptmgr

int16_t PBO_MSK_PDAT(const int16_t& control, const int16_t& control2, void* data) {
    if (control != 0 || control2 != 0 || data == nullptr) return -9;
    // The mask makes objects, and the registry may move the table object:
    // what the mask needs is copied first.
    const TableObject o = *object_of(data);
    Row row;
    if (!read_row(o.table, o.current, row)) return -9;
    // The fields edit these copies and not the row, so leaving with Esc changes nothing. The
    // accept step below copies them into the row once the number has been checked.
    char number[16], remark[12];
    std::memcpy(number, row.b + kNumber, 16);
    std::memcpy(remark, row.b + kRemark, 12);
    int16_t code = row.word(kCode), position_origin = row.word(kPositionOriginCode),
            height_origin = row.word(kHeightOriginCode);
    double e = row.get(kE), n = row.get(kN), h = row.get(kH);
    int32_t index = 0;
    uint8_t found = 0;
    // The code field keeps the designation's address while the mask runs.
    char designation[40];
    std::memset(designation, ' ', sizeof designation);
    const int16_t zero = 0, state = 7, shown = 256;
    return row_mask(
        g_data_place, kDataMask, kDataPrompt,
        [&](MaskFields& f) {
            f.bind(MAF_PN(zero, state, velk::to_addr(number), velk::to_addr(&found), int16_t{1}), 1);
            f.need(code_field(f.mask(), int16_t{3}, code, designation, 2));
            f.bind(MAF_KOOR(shown, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{4}), 4, 2);
            f.bind(MAF_HOE(zero, state, velk::to_addr(&h), int16_t{6}), 6);
            f.bind(EDT_TEXT(zero, int16_t{12}, zero, state, velk::to_addr(remark), int16_t{12}, zero), 7);
            f.bind(PKT_HER_FELD(shown, velk::to_addr(&position_origin), int16_t{8}), 8);
            f.bind(PKT_HER_FELD(shown, velk::to_addr(&height_origin), int16_t{9}), 9);
        },
        [&] {
            int16_t changes = row.word(kChanges);
            // A number left as it was needs no check. If "12" became "12A" earlier, typing "12"
            // again matches o.number and clears the bit, although that number may exist in the
            // database; without this case the user could not go back.
            if (std::memcmp(number, row.b + kNumber, 16) != 0) {
                if (std::memcmp(number, o.number, 16) == 0) {
                    changes = static_cast<int16_t>(changes & ~kNumberChanged);
                } else if (!exists(number)) {
                    changes = static_cast<int16_t>(changes | kNumberChanged);
                } else if (o.current == 3) {
                    if (PVW_PNR_MELD(velk::msgbox::kKindQuestion, int16_t{1}, int16_t{4000}, kExistsAsk, number, 16) !=
                        velk::msgbox::kResultYes)
                        return false;
                    changes = static_cast<int16_t>(changes | kNumberChanged);
                } else {
                    PVW_PNR_MELD(velk::msgbox::kKindError, int16_t{1}, int16_t{4000}, kExists, number, 16);
                    return false;
                }
            }
            // Compared with the row as last written, so a second visit to the mask keeps the bits
            // set by the first. Unlike the number's bit, these two are not cleared when the old
            // value is typed again; the value is then simply written once more.
            if (code != row.word(kCode)) changes = static_cast<int16_t>(changes | kCodeChanged);
            if (std::memcmp(remark, row.b + kRemark, 12) != 0) changes = static_cast<int16_t>(changes | kRemarkChanged);
            std::memcpy(row.b + kNumber, number, 16);
            std::memcpy(row.b + kRemark, remark, 12);
            row.set_word(kCode, code);
            row.set(kH, h);
            row.set_word(kChanges, changes);
            // If the row cannot be written, the false result keeps the mask open, with the input
            // still in it.
            return write_row(o.table, o.current, row);
        });
}

int16_t PBO_MSK_GEW(const int16_t& control, const int16_t& control2, void* data) {
    if (control != 0 || control2 != 0 || data == nullptr) return -9;
    const TableObject o = *object_of(data);
    Row row;
    if (!read_row(o.table, o.current, row)) return -9;
    // Edit fields keep the addresses of their limits.
    static const double low = 0.0, high = 1000.0;
    double e = row.get(kE), n = row.get(kN), h = row.get(kH);
    double wp = row.get(kWeightPosition), wh = row.get(kWeightHeight);
    int32_t index = 0;
    const int16_t zero = 0, state = 7, shown = 256;
    const auto weight = [&](double& w, int16_t field) {
        const int16_t f = EDT_REAL(zero, int16_t{10}, int16_t{3}, state, velk::to_addr(&w), int16_t{8}, zero);
        if (f <= 0) return f;
        EDT_MIMA(int16_t{1}, velk::to_addr(&low), kWeightRange, f);
        EDT_MIMA(int16_t{2}, velk::to_addr(&high), kWeightRange, f);
        (void)field;
        return f;
    };
    return row_mask(
        g_weight_place, kWeightMask, kWeightPrompt,
        [&](MaskFields& f) {
            f.bind(MAF_KOOR(shown, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{1}), 1, 2);
            f.bind(weight(wp, 3), 3);
            f.bind(MAF_HOE(zero, zero, velk::to_addr(&h), int16_t{4}), 4);
            f.bind(weight(wh, 5), 5);
        },
        [&] {
            // Only the weights go back; the coordinates are there to be looked at. A weight of 0
            // takes the row's value out of the mean, and 0 in both rows makes PBO_MITTEL_BER
            // return -7 if either point holds such a value. The table object has the mean computed
            // anew after this.
            row.set(kWeightPosition, wp);
            row.set(kWeightHeight, wh);
            return write_row(o.table, o.current, row);
        });
}

int32_t PBO_MITTEL_TAB(const int16_t& message, void* record, void* a, void* b) {
    // Answered before `record` is touched, as the size is what an object is made from.
    if (message == screen::kPozMsgSize) return sizeof(TableObject);
    auto& o = *static_cast<TableObject*>(record);
    uint8_t* data = reinterpret_cast<uint8_t*>(&o) + sizeof(screen::PozHeader);
    switch (message) {
        case screen::kPozMsgCreated: std::memset(data, 0, kDataSize); return 0;
        case screen::kPozMsgDeleted: return 0;
        case velk::table::kSrcRowsBelow: return 2;
        case velk::table::kSrcMenuHandle:
        case velk::table::kSrcBelowPlace:
        case velk::table::kSrcCurrentIs:
        case kMsgDataIn:
        case kMsgDataOut:
        case velk::stbedit::kMsgForward:
            // The messages listed above read or write through `a` in the second switch, so a null
            // pointer ends them here.
            if (a == nullptr) return 0;
            break;
        default: break;
    }
    switch (message) {
        case velk::table::kSrcMenuHandle: o.menu = *static_cast<int16_t*>(a); return forward(o, message, a, b);
        case velk::table::kSrcBelowPlace:
            o.pane_row = *static_cast<int16_t*>(a);
            o.pane_column = 1;
            return 0;
        case kMsgDataIn: std::memcpy(data, a, kDataSize); return 0;
        case kMsgDataOut: std::memcpy(a, data, kDataSize); return 0;
        case velk::stbedit::kMsgForward: o.forward = *static_cast<int16_t*>(a); return 0;
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            // The row comes as a 32-bit number, unlike the 16-bit values of the other messages.
            // Anything outside 1 to 3 becomes 1, so that o.current can be used to read a row
            // without a further check.
            std::memcpy(&row, a, 4);
            o.current = static_cast<int16_t>(row < 1 || row > 3 ? 1 : row);
            mark_menu(o);
            PBO_MITTEL_ABW(int16_t{0}, data);
            return forward(o, message, a, b);
        }
        case velk::table::kSrcKey: {
            if (b == nullptr) return forward(o, message, a, b);
            // The key is changed in place: 0 tells the caller that it has been dealt with, another
            // code replaces what the user pressed.
            int16_t& k = *static_cast<int16_t*>(b);
            if ((k == kCmdMean || k == kCmdStore || k == kCmdData || k == kCmdWeights || k == kCmdOverwrite) &&
                !allowed(o, k)) {
                k = 0;
                return 0;
            }
            switch (k) {
                case kCmdMean:
                case kCmdStore:
                case kCmdOverwrite:
                    // Three commands end the table the same way, so each is passed on as kCmdMean,
                    // while o.command keeps the real choice for close_by. Cancelling the whole run
                    // is likewise passed on as kCmdKeep.
                    o.command = k;
                    k = kCmdMean;
                    break;
                case kCmdKeep: o.command = k; break;
                case kCmdCancelAll:
                    o.command = k;
                    k = kCmdKeep;
                    break;
                case kCmdData:
                case kCmdWeights: {
                    // The handle is taken before the mask opens because `o` and `data` may point
                    // to the object's old place afterwards. From there on only `moved` may be
                    // used.
                    const int16_t zero = 0, handle = o.head.handle;
                    const int16_t changed =
                        k == kCmdData ? PBO_MSK_PDAT(zero, zero, data) : PBO_MSK_GEW(zero, zero, data);
                    k = 0;
                    if (changed != 1) return 0;
                    // The mask made objects: the table object is looked up anew.
                    velk::addr32_t at = 0;
                    if (POZ_ZEIG(handle, at) < 0 || at == 0) return 0;
                    TableObject& moved = *velk::from_addr<TableObject>(at);
                    uint8_t* moved_data = reinterpret_cast<uint8_t*>(&moved) + sizeof(screen::PozHeader);
                    // The table's flags say whether the new mean can be used.
                    (void)PBO_MITTEL_NEU(zero, moved_data);
                    mark_menu(moved);
                    PBO_MITTEL_ABW(zero, moved_data);
                    return velk::table::kRedrawAll;
                }
                case kCmdAutonumber:
                case kCmdOverwriteAll:
                case kCmdAverageAll: {
                    // Everything needed after the question is copied now, as the question may move
                    // the object.
                    const int16_t command = k, handle = o.head.handle, table = o.table;
                    char number[16];
                    std::memcpy(number, o.number, 16);
                    k = kCmdMean;
                    bool go_on = true;
                    // A decision for the whole run starts from the number the points had in
                    // common. If it was changed in row 1 or 2, the user is asked, and with yes
                    // both rows get the old number back and lose their change bit; codes and
                    // remarks stay as edited.
                    if (numbers_changed(table)) {
                        const std::string none(16, ' ');
                        go_on = PVW_PNR_MELD(kKindAsk, int16_t{0}, int16_t{4000}, kNumbersChanged, none.data(), 16) ==
                                velk::msgbox::kResultYes;
                        if (go_on) {
                            Row r;
                            for (int16_t n : {int16_t{1}, int16_t{2}}) {
                                if (!read_row(table, n, r)) continue;
                                std::memcpy(r.b + kNumber, number, 16);
                                r.set_word(kChanges, static_cast<int16_t>(r.word(kChanges) & ~kNumberChanged));
                                write_row(table, n, r);
                            }
                        }
                    }
                    // The question made objects: the table object is looked up anew.
                    velk::addr32_t at = 0;
                    if (POZ_ZEIG(handle, at) < 0 || at == 0) return 0;
                    TableObject& moved = *velk::from_addr<TableObject>(at);
                    // With no, the key is swallowed and the command cleared, so the table stays
                    // open and a later close does not find a command that was taken back.
                    if (!go_on) {
                        k = 0;
                        moved.command = 0;
                        return 0;
                    }
                    moved.command = command;
                    moved.behaviour = command == kCmdAutonumber     ? int16_t{1}
                                      : command == kCmdOverwriteAll ? int16_t{2}
                                                                    : int16_t{4};
                    return forward(moved, message, a, b);
                }
                default: break;
            }
            if (k == 0) return 0;
            return forward(o, message, a, b);
        }
        default: return forward(o, message, a, b);
    }
}

namespace ptmgr {
namespace {

// A changed number, code or remark of the new row goes into the work point.
void take_new_row(int16_t table, int16_t edit) {
    // Values without a change bit are not written, which leaves the work point's own values alone.
    // The work point is addressed through the edit object's handle, and coordinates are not
    // touched here.
    Row r;
    if (!read_row(table, 2, r)) return;
    const int16_t set = 2, zero = 0;
    const int16_t changes = r.word(kChanges);
    if ((changes & kNumberChanged) != 0) PBO_PNR(set, edit, reinterpret_cast<char*>(r.b + kNumber), 16);
    if ((changes & kCodeChanged) != 0) {
        int16_t code = r.word(kCode);
        PBO_KODE(set, edit, zero, code);
    }
    if ((changes & kRemarkChanged) != 0) PBO_BEM(set, edit, reinterpret_cast<char*>(r.b + kRemark), 12);
}

// A changed number, code or remark of the stored row goes into the stored
// point.
// False when a change could not be stored.
bool update_stored(int16_t table, int32_t index) {
    Row r;
    if (!read_row(table, 1, r)) return false;
    // Without changes the stored point is neither read nor written. Otherwise all three values are
    // copied whichever bit is set, since the unchanged ones still equal the stored ones. The
    // record is read afresh first, so its other values stay as they are.
    if (r.word(kChanges) == 0) return true;
    ptbase::PKT_SATZ p{};
    if (PDB_PLES(int16_t{0}, index, p) != 0) return false;
    std::memcpy(p.number, r.b + kNumber, 16);
    std::memcpy(p.remark, r.b + kRemark, 12);
    p.code = r.word(kCode);
    return PDB_PSHR(int16_t{0}, int16_t{257}, index, p) >= 0;
}

// Carries out the chosen command and returns what the caller is to do: 0 merge into the stored
// point, 1 or 2 store the point under its number, -1 or -2 do not store, -99 for a failure. It
// reads the rows again, so the table must still be open.
int16_t close_by(TableObject& o, int16_t edit, int32_t index) {
    const int16_t zero = 0;
    switch (o.command) {
        case kCmdMean:
        case kCmdStore: {
            // Without a valid mean the two points stay separate: the new one takes its edited
            // number, code and remark, the stored one gets its own, and 2 has the new point stored
            // beside it.
            if ((o.flags & kMeanValid) == 0) {
                take_new_row(o.table, edit);
                PBO_MITTEL_PROT(zero, o.table);
                // A change of the stored point that was not stored fails the dialog.
                if (!update_stored(o.table, index)) return -99;
                return 2;
            }
            Row mean, old;
            if (!read_row(o.table, 3, mean) || !read_row(o.table, 1, old)) return -99;
            uint8_t work[pbo::kValueSize];
            const int16_t get = 1, set = 2;
            // The whole 36-byte value is fetched first because only its first 24 bytes, the
            // coordinates, are replaced by the mean. The validity marks and origins behind them go
            // back unchanged.
            if (PBO_3DPKT(get, edit, work) != 0) return -99;
            std::memcpy(work, mean.b + kE, 24);
            PBO_3DPKT(set, edit, work);
            const int16_t changes = mean.word(kChanges);
            if ((changes & kCodeChanged) != 0) {
                int16_t code = mean.word(kCode);
                PBO_KODE(set, edit, zero, code);
            }
            if ((changes & kRemarkChanged) != 0) PBO_BEM(set, edit, reinterpret_cast<char*>(mean.b + kRemark), 12);
            int16_t result = 0;
            // With a number changed in the mean or the stored row, the mean no longer belongs to
            // the stored point's number. The work point gets the mean row's number and 1 has it
            // stored under that; otherwise 0 merges it.
            if ((changes & kNumberChanged) != 0 || (old.word(kChanges) & kNumberChanged) != 0) {
                PBO_PNR(set, edit, reinterpret_cast<char*>(mean.b + kNumber), 16);
                result = 1;
            }
            PBO_MITTEL_PROT(zero, o.table);
            if (!update_stored(o.table, index)) return -99;
            return result;
        }
        case kCmdKeep: return -1;
        case kCmdCancelAll: return -2;
        case kCmdOverwrite:
        case kCmdOverwriteAll:
            take_new_row(o.table, edit);
            // The protocol line is the only trace of the values overwritten:
            // a point or settings that cannot be read keep the point out.
            if (PBO_UEBERSCHR(zero, edit, index) < 0) return -99;
            return 0;
        // Both give the same result here. What differs is the behaviour the table object has set
        // for the further points, 1 for numbering and 4 for averaging.
        case kCmdAutonumber:
        case kCmdAverageAll:
            take_new_row(o.table, edit);
            if (!update_stored(o.table, index)) return -99;
            return 1;
        // Reached with command 0, when the table was left without a closing command: the point is
        // not stored.
        default: return -1;
    }
}

}  // namespace
}  // namespace ptmgr

// Builds the three rows from the stored point and the work point, lets the table editor run on
// them and has close_by carry out the choice. `behaviour` is left alone unless a command for the
// whole run was chosen.
int16_t PBO_MITTEL_DLG(const int16_t& control, const int16_t& edit, const int32_t& index, int16_t& behaviour) {
    if (control != 0) return -99;
    ptbase::PKT_SATZ stored{};
    if (PDB_PLES(int16_t{0}, index, stored) != 0) return -99;
    uint8_t work[36];
    char number[16], remark[12];
    int16_t code = 0;
    const int16_t get = 1, zero = 0;
    if (PBO_3DPKT(get, edit, work) != 0 || PBO_PNR(get, edit, number, 16) != 0 ||
        PBO_KODE(get, edit, zero, code) != 0 || PBO_BEM(get, edit, remark, 12) != 0)
        return -99;
    Row rows[3];
    std::memset(rows, 0, sizeof rows);
    Row& old_row = rows[0];
    old_row.set_word(kKind, 1);
    old_row.set(kE, stored.easting);
    old_row.set(kN, stored.northing);
    old_row.set(kH, stored.height);
    old_row.set_word(kContent, static_cast<int16_t>(stored.content & (16 | 32)));
    // A value the point holds starts with weight 1, a missing one with 0. Two complete points thus
    // begin with the plain average, and a missing height does not pull the mean towards 0.
    old_row.set(kWeightPosition, (stored.content & 16) != 0 ? 1.0 : 0.0);
    old_row.set(kWeightHeight, (stored.content & 32) != 0 ? 1.0 : 0.0);
    old_row.set_word(kCode, stored.code);
    origin_text(old_row.b, kPositionOrigin, stored.origin_position);
    origin_text(old_row.b, kHeightOrigin, stored.origin_height);
    std::memcpy(old_row.b + kNumber, stored.number, 16);
    std::memcpy(old_row.b + kRemark, stored.remark, 12);
    label(old_row.b, 1);
    Row& new_row = rows[1];
    // In the 36-byte value the coordinates take bytes 0 to 23; the words at 24 and 30 tell whether
    // position and height are there, and those at 28 and 34 hold their origins.
    const bool position = velk::get_i16(work + 24) != 0, height = velk::get_i16(work + 30) != 0;
    new_row.set_word(kKind, 2);
    std::memcpy(new_row.b + kE, work, 24);
    new_row.set_word(kContent, static_cast<int16_t>((position ? 16 : 0) | (height ? 32 : 0)));
    new_row.set(kWeightPosition, position ? 1.0 : 0.0);
    new_row.set(kWeightHeight, height ? 1.0 : 0.0);
    new_row.set_word(kCode, code);
    const int16_t position_origin = velk::get_i16(work + 28), height_origin = velk::get_i16(work + 34);
    origin_text(new_row.b, kPositionOrigin, position_origin);
    origin_text(new_row.b, kHeightOrigin, height_origin);
    new_row.set_word(kPositionOriginCode, position_origin);
    new_row.set_word(kHeightOriginCode, height_origin);
    std::memcpy(new_row.b + kNumber, number, 16);
    std::memcpy(new_row.b + kRemark, remark, 12);
    label(new_row.b, 2);
    Row& mean_row = rows[2];
    // The mean starts as a copy of the new row and so takes over its number, remark and origins.
    // Kind, label and content are then set for the mean, and a new code of 0 gives way to the
    // stored point's code.
    mean_row = new_row;
    mean_row.set_word(kKind, 3);
    label(mean_row.b, 3);
    if (code == 0) mean_row.set_word(kCode, stored.code);
    mean_row.set_word(kContent, static_cast<int16_t>(old_row.word(kContent) | new_row.word(kContent)));
    uint8_t pair[2 * kRow];
    std::memcpy(pair, old_row.b, kRow);
    std::memcpy(pair + kRow, new_row.b, kRow);
    const int16_t pairs = PBO_MITTEL_BER(zero, int16_t{2}, pair, mean_row.b);
    // Covers 0, where no value has two weighted rows, as well as the negative results. It comes
    // before the table is made, so nothing has to be released.
    if (pairs < 1) return PBO_AUTOMITTEL(zero, edit, index) < 0 ? int16_t{-99} : int16_t{0};
    // A value missing in the new point comes from the stored one alone, and so must the origin
    // shown beside it.
    if (!position) std::memcpy(mean_row.b + kPositionOrigin, old_row.b + kPositionOrigin, 16);
    if (!height) std::memcpy(mean_row.b + kHeightOrigin, old_row.b + kHeightOrigin, 16);

    const int16_t table = STB_NEU(zero, "", 0, int16_t{kRow}, int16_t{1}, int16_t{2}, zero, zero);
    if (table <= 0) return -99;
    // The rows go in one after the other and are later addressed as 1, 2 and 3, so their order
    // here decides which row counts as stored, new and mean.
    for (Row& r : rows) {
        if (STB_SHR(table, zero, velk::to_addr(r.b)) < 0) {
            (void)STB_ZU(zero, table);  // a memory table: its closing writes nothing
            return -99;
        }
    }
    const bool menu_hidden = CADINFO(int16_t{201}) == 1;
    if (menu_hidden) CAM_ANZEIG(int16_t{10});
    // Stays -99 if the table editor or the table object cannot be set up; the steps below still
    // undo what was done.
    int16_t result = -99;
    LvsControl list{};
    int16_t size = 0;
    if (STB_TEDVOR(zero, table, kLayout, list, size) == 0) {
        const PozHandler h = PBO_MITTEL_TAB;
        const int16_t object = POZ_NEU(zero, h, zero, zero, int16_t{sizeof(TableObject)});
        if (object > 0) {
            velk::addr32_t at = 0;
            POZ_ZEIG(object, at);
            TableObject& o = *velk::from_addr<TableObject>(at);
            o.table = table;
            std::memcpy(o.number, number, 16);
            o.flags = kMeanValid | kMeanComputable;
            o.current = 1;
            CATEXT(kChoosePrompt, zero);
            int16_t current = 1;
            STB_TEDZWO(zero, table, object, list, current);
            CATEXR();
            // The object may have moved while the table was open, so its address is asked for
            // again. close_by has to run before POZ_LOE and STB_ZU, as it needs both the object's
            // command and the rows.
            POZ_ZEIG(object, at);
            TableObject& done = *velk::from_addr<TableObject>(at);
            result = close_by(done, edit, index);
            if (done.behaviour > 0) behaviour = done.behaviour;
            POZ_LOE(object);
        }
        STB_TEDEND(list);
    }
    if (menu_hidden) CAM_ANZEIG(zero);
    (void)STB_ZU(zero, table);  // a memory table: its closing writes nothing
    return result;
}
