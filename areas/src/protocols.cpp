// The area protocols: the results handed to the user's print layouts of
// category "FLAECHE" as named variables, and the layouts' phases run over
// the areas, partial areas and line points of a computation.
#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/protocols.h"
#include "internal.h"
#include "layout/layout.h"
#include "ptbase/pdb.h"
#include "records.h"
#include "screen/registry.h"
#include "survey/printmask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

using namespace flaeche;

namespace {

// Names go to the layout calls with an explicit length, so kCategoryLen counts the 7 letters
// without the terminating zero that sizeof would include.
constexpr char kCategory[] = "FLAECHE";
constexpr int32_t kCategoryLen = 7;
// One list entry for each of the 51 offsets in Var, so the whole list takes 51 * 32 = 1632 bytes.
// A new variable needs an offset, a list entry and a higher count together.
constexpr int kVariables = 51, kEntryLen = 32;
// Messages of a protocol object.
constexpr int16_t kJobSetUp = 1001, kJobRun = 1002, kJobLayout = 1003, kJobNote = 1004;

// Byte offsets of the variables in the protocol record (their order in the
// variable list).
enum Var : int {
    // Fields lie back to back without alignment gaps: kFlZeile at 34 plus its 240 characters gives
    // kFlKode at 274. Doubles may therefore start at offsets such as 658 that are not multiples of
    // 8, and go through set_f64. FLB_DLY_SYM does not use these constants but adds up the lengths
    // in the variable list, so both orders must agree.
    kBfFber = 0,
    kBfFred = 8,
    kFlAnz = 16,
    kFlInd = 18,
    kFlName = 20,
    kFlZeile = 34,
    kFlKode = 274,
    kFlKlbz = 276,
    kFlIsoll = 316,
    kFlIzufl = 318,
    kFlFber = 320,
    kFlFred = 328,
    kFlFsoll = 336,
    kFlSollIst = 344,
    kFlIfehl = 352,
    kTfAnz = 354,
    kTfInd = 356,
    kTfName = 358,
    kTfZeile = 372,
    kTfKode = 612,
    kTfKlbz = 614,
    kTfIsoll = 654,
    kTfIzufl = 656,
    kTfFber = 658,
    kTfFred = 666,
    kTfFsoll = 674,
    kTfSollIst = 682,
    kTfIfehl = 690,
    kTfIfabs = 692,
    kTfXko = 694,
    kTfYko = 702,
    kTfUber = 710,
    kTfUsch = 718,
    kTfIoff = 726,
    kTfIlin = 728,
    kTfLikode = 730,
    kTfLiklbz = 732,
    kLpAnz = 772,
    kLpInd = 774,
    kLpNr = 776,
    kLpRech = 792,
    kLpHoch = 800,
    kLpHoeh = 808,
    kLiVerbind = 816,
    kLiFbspa = 818,
    kLiFsspa = 826,
    kLiKbumf = 834,
    kLiKsumf = 842,
    kLiKbrad = 850,
    kLiSplLh = 858,
    kLiSplLs = 866
};
constexpr int kProtLen = 874;
// The last field is an 8-byte double: 866 + 8 = 874. FLB_DLY_SYM uses the same length as the upper
// bound for the variables it declares.
static_assert(kLiSplLs + 8 == kProtLen, "protocol record");

// Chosen at compile time through the template argument of handler; it decides the layout name and
// the sequence of phases. The batch has two variants, told apart at run time by Job::kind.
enum class Protocol { kArea, kBatch, kPart, kParts };

#pragma pack(push, 2)
// Filled by the FLB_DRU_ routines and copied bytewise into the protocol object. note and record
// are bare addresses of memory owned by the caller, which must stay alive until dialog has deleted
// the object.
struct Job {
    int16_t kind;           // 1 block area, 0 all others
    velk::addr32_t note;    // the 100-character print note
    int16_t layout;         // open layout, 0 outside a run
    // What it holds depends on the protocol: partial areas for kArea and kParts, areas for kBatch,
    // line points for kPart.
    int16_t table;          // the table the protocol runs over
    int16_t host;           // host kind
    velk::addr32_t record;  // the protocol record
};
struct ProtRecord {
    screen::PozHeader head;
    Job job;
};
#pragma pack(pop)
static_assert(sizeof(ProtRecord) == 26, "protocol object record");

// 0 no target, 1 inside the error limit, 2 outside.
int16_t error_state(double target, double difference, double permitted) {
    // Written as a negation so that a NaN target also counts as no target. The limit itself is
    // already outside: with target 500 and permitted 0.5, a difference of -0.3 gives 1 and one of
    // 0.5 gives 2.
    if (!(target > 0.0)) return 0;
    return std::fabs(difference) < permitted ? int16_t{1} : int16_t{2};
}

// A table number below 1 means there is no table and counts as zero rows, so loops starting at row
// 1 do nothing.
int16_t count_of(int16_t table) {
    if (table < 1) return 0;
    return STB_INFO(table, int16_t{7});
}

// Any non-zero result stops the callers' sequence of phases; run later turns a 1 into success.
int16_t phase(int16_t layout, const char* name) {
    return DLY_PHASE(int16_t{0}, layout, name, static_cast<int32_t>(std::strlen(name)));
}

// The record starts as zeros, which suits the numbers, but the texts are fixed-width and padded
// with spaces. Blanking them first matters for fields a protocol does not fill, such as the area
// texts in a partial area protocol.
void blank_texts(uint8_t* p) {
    for (const auto& [off, len] : {std::pair{kFlName, 14},
                                   {kFlZeile, 240},
                                   {kFlKlbz, 40},
                                   {kTfName, 14},
                                   {kTfZeile, 240},
                                   {kTfKlbz, 40},
                                   {kTfLiklbz, 40},
                                   {kLpNr, 16}})
        std::memset(p + off, ' ', static_cast<size_t>(len));
}

// Translates a 420-byte area record into the kFl fields. The number of areas and the current index
// are not in that record, so the callers set kFlAnz and kFlInd themselves.
void fill_area(uint8_t* p, const uint8_t* ber) {
    std::memcpy(p + kFlName, ber + kBerName, kNameLen);
    std::memcpy(p + kFlZeile, ber + kBerLines, 240);
    const int16_t code = i16(ber, kBerCode);
    set_i16(p, kFlKode, code);
    FLB_KODTXT(code, reinterpret_cast<char*>(p + kFlKlbz), 40);
    set_i16(p, kFlIsoll, i16(ber, kBerUse));
    set_i16(p, kFlIzufl, i16(ber, kBerSign));
    set_f64(p, kFlFber, f64(ber, kBerComputed));
    set_f64(p, kFlFred, f64(ber, kBerReduced));
    set_f64(p, kFlFsoll, f64(ber, kBerTarget));
    set_f64(p, kFlSollIst, f64(ber, kBerDiff));
    set_i16(p, kFlIfehl, error_state(f64(ber, kBerTarget), f64(ber, kBerDiff), f64(ber, kBerPermitted)));
}

// `line` is the line state: 0 none, 1 computed, 2 not recomputed, 3 failed.
void fill_part(uint8_t* p, const uint8_t* r, int16_t line) {
    std::memcpy(p + kTfName, r + kTbName, kNameLen);
    std::memcpy(p + kTfZeile, r + kTbLines, 240);
    const int16_t code = i16(r, kTbCode);
    set_i16(p, kTfKode, code);
    FLB_KODTXT(code, reinterpret_cast<char*>(p + kTfKlbz), 40);
    set_i16(p, kTfIsoll, i16(r, kTbUse));
    set_i16(p, kTfIzufl, i16(r, kTbSign));
    set_f64(p, kTfFber, f64(r, kTbComputed));
    set_f64(p, kTfFred, f64(r, kTbReduced));
    set_f64(p, kTfFsoll, f64(r, kTbTarget));
    set_f64(p, kTfSollIst, f64(r, kTbDiff));
    // Without a line the error state stays 0 even when the record carries a target.
    set_i16(p, kTfIfehl,
            line == 0 ? int16_t{0} : error_state(f64(r, kTbTarget), f64(r, kTbDiff), f64(r, kTbPermitted)));
    set_i16(p, kTfIfabs, i16(r, kTbAbsolute));
    set_f64(p, kTfXko, f64(r, kTbX));
    set_f64(p, kTfYko, f64(r, kTbY));
    set_f64(p, kTfUber, f64(r, kTbPerimeter));
    set_f64(p, kTfUsch, f64(r, kTbSlope));
    set_i16(p, kTfIoff, i16(r, kTbOpen));
    set_i16(p, kTfIlin, line);
    // A failed line (3) is passed on in kTfIlin but gets code 0 and a blank text, just like no
    // line.
    const bool has_line = line == 1 || line == 2;
    set_i16(p, kTfLikode, has_line ? i16(r, kTbLineCode) : int16_t{0});
    // The same protocol record serves row after row, so without this the line text of the previous
    // partial area would remain for one that has no line.
    std::memset(p + kTfLiklbz, ' ', 40);
    if (has_line) FLB_KODTXT2(i16(r, kTbLineCode), reinterpret_cast<char*>(p + kTfLiklbz), 40);
}

// Runs head phase, line points and foot phase for each partial area. FLB_PROT_TF must come first
// in each pass: it fills the fields the phases print, sets the line state that FLB_PROT_LP tests,
// and delivers the point table.
int16_t parts_phases(int16_t layout, int16_t table, uint8_t* p) {
    const int16_t n = count_of(table);
    int16_t st = 0;
    const int16_t zero = 0;
    // The counter is wider than the 16-bit row count so that the loop still ends at 32767 rows.
    for (int32_t j = 1; j <= n && st == 0; ++j) {
        int16_t points = 0;
        st = FLB_PROT_TF(zero, layout, table, n, j, points, p);
        if (st == 0) st = phase(layout, "FLB_TFSDE_K");
        if (st == 0) st = FLB_PROT_LP(zero, layout, points, p);
        if (st == 0) st = phase(layout, "FLB_TFSDE_F");
    }
    return st;
}

// Phases ending in _K come before the rows and those ending in _F after them. A plain batch of two
// areas runs FLB_FLSD_K, then twice FLB_FLSDE_K, partial areas, FLB_FLSDE_F, and finally
// FLB_FLSD_F. The first non-zero status skips everything that follows, foot phases included.
int16_t run_phases(Protocol k, const Job& job, uint8_t* p) {
    const int16_t layout = job.layout, zero = 0;
    int16_t st = 0;
    switch (k) {
        case Protocol::kArea:
            st = phase(layout, "FLB_FLD_K");
            if (st == 0) st = parts_phases(layout, job.table, p);
            if (st == 0) st = phase(layout, "FLB_FLD_F");
            break;
        case Protocol::kBatch: {
            const bool block = job.kind == 1;
            st = phase(layout, block ? "FLB_BFD_K" : "FLB_FLSD_K");
            const int16_t n = count_of(job.table);
            for (int32_t i = 1; i <= n && st == 0; ++i) {
                int16_t parts = 0;
                // Refills the area fields for row i and returns in parts the table of that area's
                // partial areas, which the nested run below needs.
                st = FLB_PROT_FL(zero, layout, job.table, n, i, parts, p);
                if (st == 0) st = phase(layout, "FLB_FLSDE_K");
                if (st == 0) st = parts_phases(layout, parts, p);
                if (st == 0) st = phase(layout, "FLB_FLSDE_F");
            }
            if (st == 0) st = phase(layout, block ? "FLB_BFD_F" : "FLB_FLSD_F");
            break;
        }
        // The partial area's fields were already filled by FLB_DRU_TFP, so just its line points
        // are read here.
        case Protocol::kPart:
            st = phase(layout, "FLB_TFD_K");
            if (st == 0) st = FLB_PROT_LP(zero, layout, job.table, p);
            if (st == 0) st = phase(layout, "FLB_TFD_F");
            break;
        case Protocol::kParts:
            st = phase(layout, "FLB_TFSD_K");
            if (st == 0) st = parts_phases(layout, job.table, p);
            if (st == 0) st = phase(layout, "FLB_TFSD_F");
            break;
    }
    return st;
}

// The batch's choice must match the one in run_phases, since each layout is run with its own set
// of phase names.
const char* layout_name(Protocol k, const Job& job) {
    switch (k) {
        case Protocol::kArea: return "FLB_FL";
        case Protocol::kBatch: return job.kind == 1 ? "FLB_BF" : "FLB_FLS";
        case Protocol::kPart: return "FLB_TF";
        case Protocol::kParts: return "FLB_TFS";
    }
    return "";
}

// Opens the layout, declares the variables by address, starts the output, runs the phases, then
// ends and closes. The variables must be declared before the start, and the phases only change the
// record behind those addresses. Each way out leaves job.layout at 0, because the number is valid
// just while the layout is open.
int16_t run(Protocol k, Job& job, int16_t output) {
    const char* name = layout_name(k, job);
    const int16_t zero = 0;
    const int16_t layout = DLY_AUF(zero, kCategory, kCategoryLen, name, static_cast<int32_t>(std::strlen(name)));
    if (layout <= 0) {
        PTVEIN(int16_t{1341});
        PTVTXT(kCategory, kCategoryLen, int16_t{kCategoryLen});
        MLD_ALLG(int16_t{1}, zero, int16_t{-1}, "", 0, zero, zero, zero);
        job.layout = 0;
        return -1;
    }
    job.layout = layout;
    uint8_t* p = velk::from_addr<uint8_t>(job.record);
    int16_t st = FLB_DLY_SYM(zero, layout, p);
    if (st == 0) {
        // The note lies outside the protocol record and so is not in the variable list; it is
        // declared separately with its own address as a 100-character text.
        const char note[] = "!DRUCKNOTIZ";
        const int16_t none = 0;
        st = DLY_SYMBOL(zero, layout, note, sizeof note, "C*100", 6, none, none, job.note);
    }
    if (st != 0) {
        (void)DLY_ZU(layout);  // the print's own status is the answer
        job.layout = 0;
        return st;
    }
    // Stays -1 for an output other than 1 or 2: nothing is started or printed, but the layout is
    // still ended and closed.
    st = -1;
    if (output == 1) st = DLY_START(zero, layout);
    if (output == 2) st = DLY_VORSCHAU(zero, layout);
    if (output == 1 || output == 2) {
        if (st == 0) st = run_phases(k, job, p);
        // A 1 from the start or from a phase has already stopped the remaining phases; here it
        // counts as a normal end, not as an error.
        if (st == 1) st = 0;
    }
    const int16_t ended = DLY_ENDE(zero, layout);
    // A failure on ending is reported only if nothing failed before, so the first error is the one
    // returned.
    if (st == 0 && ended < 0) st = ended;
    (void)DLY_ZU(layout);  // the print's own status is the answer
    job.layout = 0;
    return st;
}

// The message routine shared by the four FLB_DLY_ functions. The size query is answered without
// touching the record. kJobSetUp must come before kJobRun and kJobNote, which read the stored job.
template <Protocol K>
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ProtRecord*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(ProtRecord);
        case kJobSetUp:
            if (a == nullptr) return -1;
            // Copies the addresses, not what they point to: the object works on the caller's
            // protocol record and note.
            std::memcpy(&r->job, a, sizeof r->job);
            r->job.layout = 0;
            return 0;
        // b points to the output kind, 1 for print and 2 for preview. A null b becomes 0, for
        // which run returns -1.
        case kJobRun: return run(K, r->job, b == nullptr ? int16_t{0} : *static_cast<int16_t*>(b));
        case kJobLayout: DLY_GRUMSK(kCategory, kCategoryLen); return 0;
        case kJobNote:
            if (a != nullptr) *static_cast<velk::addr32_t*>(a) = r->job.note;
            return 0;
        default: return 0;
    }
}

// Creates the protocol object, runs the preview (mode 0) or the print
// dialog (mode 1) and deletes the object.
int16_t dialog(PozHandler h, int16_t mode, Job& job) {
    // All four protocols pass through here. The object is deleted whatever the outcome of the run,
    // because its job points into buffers on the stack of the calling FLB_DRU_ routine. An error
    // from the run takes precedence over one from the deletion.
    const int16_t zero = 0;
    const int16_t object = POZ_NEU(zero, h, zero, zero, zero);
    if (object <= 0) return object;
    int16_t b = 0;
    int32_t st = POZ_CALL(kJobSetUp, object, &job, &b);
    if (st == 0) {
        if (mode == 0) {
            // Output kind 2 selects the preview in run.
            b = 2;
            st = POZ_CALL(kJobRun, object, &job, &b);
        } else {
            st = DRU_MASK(zero, object);
        }
    }
    const int16_t deleted = POZ_LOE(object);
    if (st == 0 && deleted < 0) st = deleted;
    return static_cast<int16_t>(st);
}

bool bad(int16_t mode, int16_t kind) { return (mode != 0 && mode != 1) || (kind != 1 && kind != 2); }

}  // namespace

// Binds the 51 variables to the record. Each 32-byte list entry holds a 22-character name, a
// 6-character type, the dimension at byte 28 and the length at byte 30. Offsets are the running
// sum of the lengths: two doubles of 8 bytes put the third variable at 16, which is kFlAnz.
int16_t FLB_DLY_SYM(const int16_t& mode, const int16_t& layout, uint8_t* record) {
    if (mode != 0 || layout < 1 || record == nullptr) return -1;
    uint8_t list[kVariables * kEntryLen] = {};
    const int16_t size = sizeof list;
    const int16_t read = PTX_LESB(int16_t{1340}, int16_t{0}, list, size);
    // An empty read must become -1, since returning its 0 would signal success with no variable
    // declared.
    if (read <= 0) return read < 0 ? read : int16_t{-1};
    int32_t offset = 0;
    for (int i = 0; i < kVariables; ++i) {
        const uint8_t* e = list + i * kEntryLen;
        const int16_t dimension = velk::get_i16(e + 28), length = velk::get_i16(e + 30);
        // Checked before declaring, so no variable is bound beyond the 874 bytes of the record.
        if (length < 0 || offset + length > kProtLen) return -1;
        const int16_t zero = 0;
        const int16_t st =
            DLY_SYMBOL(zero, layout, reinterpret_cast<const char*>(e), 22, reinterpret_cast<const char*>(e + 22), 6,
                       dimension, zero, velk::to_addr(record + offset));
        if (st != 0) return st;
        offset += length;
    }
    return 0;
}

int16_t FLB_PROT_FL(const int16_t& mode, const int16_t& layout, const int16_t& list, const int16_t& count,
                    const int16_t& index, int16_t& parts, uint8_t* record) {
    // Cleared before the checks so that the caller holds no stale table number after a failure.
    parts = 0;
    if (mode != 0 || layout < 1 || list < 1 || record == nullptr) return -1;
    uint8_t ber[kBerLen];
    const int16_t st = STB_LES(list, index, velk::to_addr(ber));
    // Only negative results of the table read are errors; a positive one is accepted and 0
    // returned, as the callers stop on any non-zero status.
    if (st < 0) return st;
    set_i16(record, kFlAnz, count);
    set_i16(record, kFlInd, index);
    fill_area(record, ber);
    parts = i16(ber, kBerComputation);
    return 0;
}

int16_t FLB_PROT_TF(const int16_t& mode, const int16_t& layout, const int16_t& computation, const int16_t& count,
                    const int16_t& index, int16_t& points, uint8_t* record) {
    points = 0;
    if (mode != 0 || layout < 1 || computation < 1 || record == nullptr) return -1;
    uint8_t r[kTfBerLen];
    const int16_t st = STB_LES(computation, index, velk::to_addr(r));
    if (st < 0) return st;
    set_i16(record, kTfAnz, count);
    set_i16(record, kTfInd, index);
    // Here the line state comes from the stored record, whereas FLB_DRU_TFP derives it from its
    // argument.
    fill_part(record, r, i16(r, kTbState));
    points = i16(r, kTbPoints);
    return 0;
}

// Relies on fill_part having run on the same record, because it takes the line state from kTfIlin.
// Each 32-byte row holds the point index at 2, the connection kind at 6 and up to three values
// from 8 on.
int16_t FLB_PROT_LP(const int16_t& mode, const int16_t& layout, const int16_t& points, uint8_t* p) {
    if (mode != 0 || layout < 1 || p == nullptr) return -1;
    // Points are run just for a computed line; the other states are no error and simply print
    // none.
    if (i16(p, kTfIlin) != 1) return 0;
    const int16_t n = count_of(points);
    if (n <= 0) return n;
    set_i16(p, kLpAnz, n);
    int16_t st = 0;
    for (int32_t k = 1; k <= n && st == 0; ++k) {
        uint8_t rec[32];
        st = STB_LES(points, k, velk::to_addr(rec));
        if (st < 0) break;
        // Drops a positive read status, which would otherwise end the loop after this row.
        st = 0;
        ptbase::PKT_SATZ pt{};
        const int32_t index = velk::get_i32(rec + 2);
        // A missing or unreadable point does not stop the protocol: its row still runs, with a
        // blank number and zero coordinates.
        const bool read = index > 0 && PDB_PLES(int16_t{0}, index, pt) == 0;
        set_i16(p, kLpInd, k);
        if (read) {
            std::memcpy(p + kLpNr, pt.number, 16);
            set_f64(p, kLpRech, pt.easting);
            set_f64(p, kLpHoch, pt.northing);
            set_f64(p, kLpHoeh, pt.height);
        } else {
            std::memset(p + kLpNr, ' ', 16);
            set_f64(p, kLpRech, 0.0);
            set_f64(p, kLpHoch, 0.0);
            set_f64(p, kLpHoeh, 0.0);
        }
        const int16_t kind = i16(rec, 6);
        // Tells the layout which of the kLi values belong to this row, since just those of the
        // current kind are set below.
        set_i16(p, kLiVerbind, kind);
        const double v1 = f64(rec, 8), v2 = f64(rec, 16), v3 = f64(rec, 24);
        bool segment = true;
        if (kind == 1) {
            set_f64(p, kLiFbspa, v1);
            set_f64(p, kLiFsspa, v2);
        } else if (kind == 2 || kind == 3) {
            set_f64(p, kLiKbumf, v1);
            set_f64(p, kLiKsumf, v2);
            set_f64(p, kLiKbrad, v3);
        } else if (kind == 4) {
            set_f64(p, kLiSplLh, v1);
            set_f64(p, kLiSplLs, v2);
        } else {
            segment = false;
        }
        // The connection is run before its point. Rows with kinds 0, 1 and 2 give FLB_LP, then
        // FLB_LI and FLB_LP, then again FLB_LI and FLB_LP.
        if (segment) st = phase(layout, "FLB_LI");
        if (st == 0) st = phase(layout, "FLB_LP");
    }
    return st;
}

// ---- The dialog routines.

int16_t FLB_DRU_FLP(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation) {
    if (bad(mode, kind) || record == nullptr || computation < 1) return -1;
    uint8_t p[kProtLen] = {};
    blank_texts(p);
    // A single area appears as number 1 of 1; in a batch FLB_PROT_FL sets both from the list.
    set_i16(p, kFlAnz, 1);
    set_i16(p, kFlInd, 1);
    fill_area(p, record);
    // The note is used in place inside the caller's area record, so that record must outlive the
    // dialog.
    Job job{0, velk::to_addr(record + kBerNote), 0, computation, kind, velk::to_addr(p)};
    return dialog(FLB_DLY_FL, mode, job);
}

int16_t FLB_DRU_FLS(const int16_t& mode, const int16_t& kind, const int16_t& list, const int16_t& batch_kind,
                    const double& sum, const double& reduced) {
    if (bad(mode, kind) || (batch_kind != 0 && batch_kind != 1)) return -1;
    uint8_t p[kProtLen] = {};
    blank_texts(p);
    // The batch totals come from the caller and are not added up from the rows. No other protocol
    // sets them, so there they stay 0.
    set_f64(p, kBfFber, sum);
    set_f64(p, kBfFred, reduced);
    // A batch has no single record to carry a note, so a blank local one serves until dialog
    // returns.
    char note[100];
    std::memset(note, ' ', sizeof note);
    Job job{batch_kind, velk::to_addr(note), 0, list, kind, velk::to_addr(p)};
    return dialog(FLB_DLY_FLS, mode, job);
}

int16_t FLB_DRU_TFP(const int16_t& mode, const int16_t& kind, const int16_t& line, uint8_t* record) {
    if (bad(mode, kind) || record == nullptr) return -1;
    uint8_t p[kProtLen] = {};
    blank_texts(p);
    set_i16(p, kTfAnz, 1);
    set_i16(p, kTfInd, 1);
    // A non-zero line becomes state 1, which enables the line code, the error state and the point
    // phases; 0 turns all three off.
    fill_part(p, record, line != 0 ? int16_t{1} : int16_t{0});
    Job job{0, velk::to_addr(record + kTbNote), 0, i16(record, kTbPoints), kind, velk::to_addr(p)};
    return dialog(FLB_DLY_TF, mode, job);
}

int16_t FLB_DRU_TFS(const int16_t& mode, const int16_t& kind, const int16_t& computation) {
    if (bad(mode, kind) || computation < 1) return -1;
    // Just the blanked record is prepared here; parts_phases fills the partial area fields row by
    // row during the run.
    uint8_t p[kProtLen] = {};
    blank_texts(p);
    char note[100];
    std::memset(note, ' ', sizeof note);
    Job job{0, velk::to_addr(note), 0, computation, kind, velk::to_addr(p)};
    return dialog(FLB_DLY_TFS, mode, job);
}

int16_t FLB_DRU_FL(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation) {
    return FLB_DRU_FLP(mode, kind, record, computation);
}

int16_t FLB_DRU_TF(const int16_t& mode, const int16_t& kind, uint8_t* record) {
    if (bad(mode, kind)) return -1;
    const int16_t line = 1;
    return FLB_DRU_TFP(mode, kind, line, record);
}

int16_t FLB_DRU_TFO(const int16_t& mode, const int16_t& kind, uint8_t* record) {
    if (bad(mode, kind)) return -1;
    // Prints the partial area without its line: no error state, no line code and no points, even
    // if the record holds them.
    const int16_t line = 0;
    return FLB_DRU_TFP(mode, kind, line, record);
}

// This and the three functions below give each protocol a plain function that POZ_NEU can take as
// the object's handler.
int32_t FLB_DLY_FL(const int16_t& message, void* record, void* a, void* b) {
    return handler<Protocol::kArea>(message, record, a, b);
}
int32_t FLB_DLY_FLS(const int16_t& message, void* record, void* a, void* b) {
    return handler<Protocol::kBatch>(message, record, a, b);
}
int32_t FLB_DLY_TF(const int16_t& message, void* record, void* a, void* b) {
    return handler<Protocol::kPart>(message, record, a, b);
}
int32_t FLB_DLY_TFS(const int16_t& message, void* record, void* a, void* b) {
    return handler<Protocol::kParts>(message, record, a, b);
}
