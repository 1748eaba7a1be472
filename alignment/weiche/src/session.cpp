// The turnout session, the track design parameters of an alignment and the
// turnout rows of its main-point table.
#include "weiche/session.h"

#include <cmath>
#include <cstring>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "record.h"
#include "state.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/texts.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/fitting.h"
#include "weiche/list.h"

namespace weiche {
namespace {

constexpr int16_t kTxtDate = 7800;
constexpr int16_t kTxtTooOld = 7801;
constexpr int16_t kTxtSwitchesNotStored = 23302;
constexpr int16_t kProjectConfig = 2;
constexpr int16_t kSwitchesItem = 10606;
// Size in bytes of a parameter block. Callers of TRAS_INI must pass at least this much, since it
// clears the whole block first, and TRAS_RW copies the whole of it on a read.
constexpr int kBlock = 64;
// Length of one table row. The last field, the record number written at offset 114, takes four
// bytes and so ends exactly at 118.
constexpr int kRow = 118;
// Status of AX_HDTRASP that TRAS_RW takes as "no parameters in this header yet" rather than as a
// failure.
constexpr int16_t kNotStored = -8;
constexpr int16_t kKeyExists = -804;

const float kKind1[8] = {1500.0f, 0.0f, 0.4f, 70.0f, 170.0f, 10.0f, 7.5f, 7.1f};

// Fills six values for every kind but 1. The angle is copied from its bit pattern, so the float
// holds exactly these bits with no decimal rounding.
void other_defaults(float v[6]) {
    const uint32_t bits = 0x3E5675DAu;
    float angle = 0;
    std::memcpy(&angle, &bits, sizeof angle);
    const float d[6] = {0.0f, angle, 1.5f, 0.0f, 0.0f, 0.5f};
    std::memcpy(v, d, sizeof d);
}

// -1 means the switches may be stored at the end of the session. A value of 0 or more means the
// record could not be read, and holds the switch bits the session started with.
int32_t g_unread_switches = -1;

}  // namespace

int32_t& unread_switches() { return g_unread_switches; }

// Upper bound for a walk over the project turnouts, one step more than the count from MDB_INFO: 5
// gives 6. A file that is not open or a count of 0 or less gives 0, so the walk does not start.
int32_t walk_steps() {
    const TurnoutFile* f = turnout_file(kProject);
    if (f == nullptr || f->handle <= 0) return 0;
    const int32_t n = MDB_INFO(int16_t{1}, f->handle);
    return n > 0 ? n + 1 : 0;
}

}  // namespace weiche

using namespace weiche;

void WEI_INIT() {
    char date[8];
    std::memset(date, ' ', sizeof date);
    VERS_WEICHE(date, sizeof date, int16_t{1});
    if (PTBVER(kTxtDate, date, sizeof date) == 0)
        MLD_ALLG(int16_t{0}, int16_t{0}, kTxtTooOld, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
    uint8_t word[2] = {0, 0};
    const int16_t got = CNFLES(kProjectConfig, kSwitchesItem, word, int16_t{2});
    // Anything but a full two-byte record counts as all switches off.
    const int bits = got == 2 ? velk::get_le16(word) : 0;
    // WZFLAG takes 1 for on and 2 for off, because WEI_ENDE passes 0 to ask for the state. A word
    // of 5 turns switches 0 and 2 on and switch 1 off.
    for (int16_t b = 0; b < 3; ++b) WZFLAG((bits >> b) & 1 ? int16_t{1} : int16_t{2}, b);
    // A record that could not be read is not missing: the session starts
    // with the switches off, and its end never stores them over it.
    unread_switches() = got < 0 ? bits & 7 : -1;
    // Files an earlier session left open are saved and closed: forgetting
    // them lost their header and changed blocks and kept their handles.
    CL_UNITS(kProject);
    CL_UNITS(kLibrary);
}

// Gathers the three switches back into the bit layout WEI_INIT reads, so bit b must stay switch b
// in both places.
void WEI_ENDE() {
    int bits = 0;
    for (int16_t b = 0; b < 3; ++b)
        if (WZFLAG(int16_t{0}, b) == 1) bits |= 1 << b;
    uint8_t word[2];
    velk::put_le16(word, static_cast<uint16_t>(bits));
    // The next session would start with the switches stored before, the
    // user's choice lost without a word. A record the start could not read
    // stays as it is; a choice the user made meanwhile is then told.
    const int32_t unread = unread_switches();
    unread_switches() = -1;
    // After a failed read nothing is written. The result still counts as stored if the switches
    // equal those at the start, so the message appears only when a change is lost.
    const bool stored = unread < 0 ? CNFSHR(kProjectConfig, kSwitchesItem, word, int16_t{2}) >= 0 : bits == unread;
    if (!stored)
        MLD_ALLG(velk::msgbox::kKindError, int16_t{0}, kTxtSwitchesNotStored, "", 0, int16_t{0}, int16_t{0},
                 int16_t{0});
    CL_UNITS(kProject);
}

// Builds a fresh block: the number 2 at offset 0, kind at 2, number at 4, then floats from offset
// 6. Kind 1 has eight floats and ends at byte 38, other kinds have six and end at 30; the rest
// stays zero. A text below 1 selects the built-in values, otherwise they are read through
// PTX_LESB.
int16_t TRAS_INI(const int16_t& text, const int16_t& number, const int16_t& kind, void* block) {
    auto* b = static_cast<uint8_t*>(block);
    std::memset(b, 0, kBlock);
    velk::put_le16(b, 2);
    velk::put_le16(b + 2, static_cast<uint16_t>(kind));
    velk::put_le16(b + 4, static_cast<uint16_t>(number));
    const int count = kind == 1 ? 8 : 6;
    if (text < 1) {
        float v[8];
        if (kind == 1)
            std::memcpy(v, kKind1, sizeof kKind1);
        else
            other_defaults(v);
        for (int i = 0; i < count; ++i) velk::put_f32(b + 6 + 4 * i, v[i]);
    } else {
        // Zeroed first, so bytes PTX_LESB does not fill reach the block as zeros.
        uint8_t values[32] = {};
        PTX_LESB(text, int16_t{0}, values, static_cast<int16_t>(4 * count));
        std::memcpy(b + 6, values, static_cast<size_t>(4 * count));
    }
    return 0;
}

// Mode 0 reads, any other mode writes. A read returns 1 if the header kind is neither 2 nor 4, and
// 2 if no parameters are stored; in both cases the caller's block is left unchanged. Negative
// results are errors.
int16_t TRAS_RW(const int16_t& mode, const int16_t& number, void* block) {
    auto* b = static_cast<uint8_t*>(block);
    const int16_t h = AX_AUF(mode == 0 ? int16_t{0} : int16_t{10}, number);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    int16_t kind = 0;
    int16_t st = AX_HDRI2(int16_t{0}, h, kind);
    if (st >= 0) {
        const bool with_parameters = kind == 2 || kind == 4;
        if (mode == 0) {
            if (!with_parameters) {
                st = 1;
            } else {
                uint8_t stored[kBlock];
                st = AX_HDTRASP(int16_t{0}, h, stored);
                if (st == kNotStored)
                    st = 2;
                else if (st >= 0)
                    std::memcpy(b, stored, kBlock);
            }
        } else if (with_parameters) {
            uint8_t stored[kBlock];
            st = AX_HDTRASP(int16_t{0}, h, stored);
            // Bit 4 of the mode protects parameters already stored: mode 5 writes only where there
            // are none, mode 1 replaces them.
            if (st == kNotStored || (st >= 0 && (mode & 4) == 0)) {
                velk::put_le16(b + 4, static_cast<uint16_t>(number));
                st = AX_HDTRASP(int16_t{1}, h, b);
            }
        } else {
            // The header kind is changed before the parameters are written, to 4 for a block of
            // kind 2 and to 2 for the others. Bit 2 of the mode leaves the header kind as it is.
            if ((mode & 2) == 0) st = AX_HDWI2(int16_t{0}, h, velk::get_i16(b + 2) == 2 ? int16_t{4} : int16_t{2});
            if (st >= 0) {
                velk::put_le16(b + 4, static_cast<uint16_t>(number));
                st = AX_HDTRASP(int16_t{1}, h, b);
            }
        }
    }
    const int16_t closed = AX_ZU(int16_t{0}, h);
    // A failed close is reported only if nothing failed earlier, so the first error reaches the
    // caller.
    if (st >= 0 && closed < 0) st = closed;
    return st;
}

int16_t TRAS_INP(const int16_t& flags, const int16_t& text, const int16_t& number, void* block) {
    // Bit 0 is forced on, so TRAS_RW never gets mode 0 and always writes: flags 0 become mode 1,
    // flags 4 and 5 both become 5. The caller's own bit 0 asks for the second step below.
    const int16_t mode = static_cast<int16_t>((flags & ~1) + 1);
    int16_t st = TRAS_RW(mode, number, block);
    if (st == 0 && (flags & 1) != 0) {
        const int16_t kind = velk::get_i16(static_cast<const uint8_t*>(block) + 2);
        uint8_t record[kBlock];
        (void)GRZ_INI(text, kind, record);  // fills the defaults: always 0
        st = GRZ_RW(int16_t{3}, text, kind, record);
    }
    return st;
}

// Creates a table with up to two rows for each turnout that touches this alignment. On success the
// caller gets the table in list; it stays 0 if the alignment or the table could not be opened.
int16_t WEI_LIST(const int16_t& number, int16_t& list) {
    list = 0;
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{kRow}, int16_t{8}, int16_t{8}, int16_t{8}, int16_t{0});
    if (table < 0) {
        (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        return table;
    }
    list = table;
    // The project file is opened for the walk when no one holds it open.
    const int16_t opened = OP_UNITS(kProject);
    if (opened >= 0) {
        uint8_t record[kPweiSize];
        uint8_t row[kRow];
        int16_t mode = 1;
        int32_t recno = 0;
        // The step count bounds the loop even if EW_LESP never reports an end. A status of -3
        // skips one record but still uses up a step.
        for (int32_t left = walk_steps(); left > 0; --left) {
            const int16_t st = EW_LESP(int16_t{0}, mode, recno, record);
            if (st == -3) continue;
            if (st != 0) break;
            const int32_t at = recno;
            const int16_t main = velk::get_i16(record + 6);
            const int16_t branch = velk::get_i16(record + 8);
            // A turnout belongs to the list if the alignment is either its main or its branch
            // line.
            if (main != number && branch != number) continue;
            double s[3] = {0, 0, 0};
            int16_t status = 0;
            WE_STAT(int16_t{3}, record, number, s[0], s[1], s[2], status);
            if (status != 0) continue;
            // The first two stations from WE_STAT become rows of type 14 and 15. If AX_XY fails
            // for one, the other is still tried.
            for (int i = 0; i < 2; ++i) {
                double station = s[i];
                std::memset(row, 0, sizeof row);
                if (AX_XY(int16_t{0}, h, station, row) < 0) continue;
                velk::put_le16(row, static_cast<uint16_t>(i == 0 ? 14 : 15));
                if (std::fabs(velk::get_f64(row + 48)) >= 1.0e7) velk::put_f64(row + 48, 0.0);
                velk::put_f64(row + 76, WNK_AUSA(velk::get_f64(row + 76)));
                // The record number leads from the row back to its turnout in the project file.
                velk::put_le32(row + 114, static_cast<uint32_t>(at));
                double key = velk::get_f64(row + 8);
                int16_t put = STB_SHR(table, int16_t{0}, velk::to_addr(row));
                // Rows at one station follow each other 1.0e-10 apart.
                for (int tries = 0; put == kKeyExists && tries < 1000; ++tries) {
                    // The key at offset 8 must be unique, so a taken one moves up a step: a third
                    // row at 250.0 ends at 250.0000000002.
                    key += 1.0e-10;
                    velk::put_f64(row + 8, key);
                    put = STB_SHR(table, int16_t{0}, velk::to_addr(row));
                }
            }
        }
        // Closed only for the results 0 and 2 of OP_UNITS; otherwise the file stays open for
        // whoever held it before.
        if (opened == 0 || opened == 2) CL_UNITS(kProject);
    }
    int16_t result = STB_INFO(table, int16_t{7});
    const int16_t closed = AX_ZU(int16_t{0}, h);
    // A failed close replaces the table result, but list still names the table, which the caller
    // has to deal with.
    if (closed < 0) result = closed;
    return result;
}
