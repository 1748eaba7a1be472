// Runs of the point print layouts: the phases in their fixed order, the
// points collected group by group so a print of many points needs only
// the 800 entries of the value cells.
#include "ptmgr/printjobs.h"

#include <cstddef>
#include <cstring>

#include "cad/menus.h"
#include "layout/layout.h"
#include "ptmgr/korsys.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/jobs.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

constexpr int16_t kLimitText = 7510, kNotOpened = 7506, kPrintHelp = 7505;
constexpr int32_t kStopEvery = 1000;
// Kept apart from the -1 with which collect reports that the print limit is reached, since
// print_phases treats the two differently.
constexpr int16_t kStopped = -2;
constexpr int16_t kLayoutButton = 7502, kPreviewButton = 7503, kParameterButton = 7504;
constexpr const char* kGroup = "PUNKTE";
// Messages of a print job object.
constexpr int16_t kJobSetUp = 1001, kJobRun = 1002, kJobLayout = 1003, kJobNote = 1004, kJobChange = 1005,
                  kJobSystem = 1006;

#pragma pack(push, 2)
// What a print job knows, both as part of its object and as the block sent with kJobSetUp. The
// four addresses lead into the PrintContext, so they are good only as long as that exists. Packed,
// it is 2 + 20 + 4 * 4 + 2 = 40 bytes, and the header adds 10.
struct JobRecord {
    int16_t kind;
    char layout_name[20];
    velk::addr32_t note, change, system, context;
    int16_t layout;
};
struct JobObject {
    screen::PozHeader head;
    JobRecord job;
};
#pragma pack(pop)
static_assert(sizeof(JobRecord) == 40 && sizeof(JobObject) == 50, "print job layout");

// Where each of the two masks was last left, kept for as long as the program runs, so the next
// print opens its mask at the same place.
MaskPlace g_mark_place, g_system_place;

// The "Parameter" button: a mask push button that takes input only while
// the change flag of its yes/no field is set, and opens the point-change
// settings.
#pragma pack(push, 2)
struct ParameterDefinition {
    velk::buttons::ButtonState state;
    int16_t spare;
    // Number of the mask field whose change switches this button on or off.
    int16_t watched;
    // Address of the yes/no value itself, read anew at each test, so the button has no copy that
    // could go stale.
    velk::addr32_t flag;
    int16_t field;
    int16_t handle;
};
struct ParameterButton {
    screen::PozHeader head;
    ParameterDefinition d;
};
#pragma pack(pop)
static_assert(sizeof(ParameterDefinition) == 22 && sizeof(ParameterButton) == 32, "parameter button layout");

bool flag_set(const ParameterDefinition& d) { return d.flag != 0 && *velk::from_addr<int16_t>(d.flag) != 0; }

// An ordinary mask button in most respects: MSK_BUTTON does the work, and this handler steps in
// only where the flag decides whether the button takes input.
int32_t parameter_button(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(ParameterButton);
    auto& d = static_cast<ParameterButton*>(record)->d;
    const auto arg = [](const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); };
    switch (message) {
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case velk::msg::kFldDefine: {
            // The argument holds the address of a definition, not the definition; PVW_DRU_PARTAST
            // sends it this way. The whole block is copied, so the sender's may go afterwards.
            const velk::addr32_t from = a == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(a);
            if (from != 0) std::memcpy(&d, velk::from_addr<void>(from), sizeof d);
            return 0;
        }
        case velk::msg::kFldBind:
            // Set before MSK_BUTTON handles the binding, so the button already starts out grey or
            // active. Other fields' bindings do not touch it.
            if (arg(b) == d.field) d.state.greyed = flag_set(d) ? 0 : 1;
            return MSK_BUTTON(message, d.state, a);
        case velk::msg::kFldChanged:
            if (arg(a) != d.watched) return 0;
            return MSK_BUTTON(flag_set(d) ? velk::msg::kFldEnable : velk::msg::kFldDisable, d.state, nullptr);
        case velk::msg::kFldKey:
            // Only the button's own key with the flag set opens the settings. While the flag is
            // clear the same key is handled like any other.
            if (arg(b) != static_cast<int16_t>(d.state.key) || !flag_set(d)) return MSK_BUTTON(message, d.state, a);
            PBH_MSK_PAND(int16_t{0}, int16_t{0});
            return 1;
        default: return MSK_BUTTON(message, d.state, a);
    }
}

// Opens the job's layout and defines the print symbols on it; 7506 when
// it cannot be opened.
void open_layout(JobRecord& j) {
    // Zero stays behind if the opening fails, and kJobRun takes that as the sign that there is no
    // layout to print with.
    j.layout = 0;
    const std::string name = trimmed(j.layout_name, 20);
    const int16_t h = DLY_AUF(int16_t{0}, kGroup, 6, j.layout_name, 20);
    if (h <= 0) {
        message(velk::msgbox::kKindError, kNotOpened, name);
        return;
    }
    j.layout = h;
    // The symbols are tied to the print context, so the context has to stay in place while the
    // layout is open.
    PVW_DRU_SYMB(int16_t{0}, h, *velk::from_addr<PrintContext>(j.context));
}

void close_layout(JobRecord& j) {
    if (j.layout > 0) (void)DLY_ZU(j.layout);  // a layout opened for reading: nothing to lose
    // Clearing the handle makes a second call harmless, as when a job is deleted after its layout
    // failed to open again.
    j.layout = 0;
}

int32_t job_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(JobObject);
    auto& j = static_cast<JobObject*>(record)->job;
    const auto out = [a](velk::addr32_t v) {
        if (a != nullptr) std::memcpy(a, &v, 4);
        return 0;
    };
    switch (message) {
        case screen::kPozMsgDeleted: close_layout(j); return 0;
        case kJobSetUp: {
            if (a == nullptr) return -1;
            std::memcpy(&j, a, sizeof j);
            // The name in the sender's block is ignored and chosen here by kind. Both names have
            // 15 characters and are copied with their terminating zero, which leaves four blanks
            // in the field of 20.
            std::memset(j.layout_name, ' ', sizeof j.layout_name);
            const char* name = j.kind == 1 ? "PUNKTLISTE_MARK" : "PUNKTLISTE_KSYS";
            std::memcpy(j.layout_name, name, std::strlen(name) + 1);
            open_layout(j);
            // Answers 0 even if the layout did not open. The mask still appears, and the user can
            // go to the layouts before printing.
            return 0;
        }
        case kJobRun: {
            if (j.context == 0) return -1;
            // Without its layout nothing is printed: the user is told again.
            if (j.layout <= 0) {
                ptmgr::message(velk::msgbox::kKindError, kNotOpened, trimmed(j.layout_name, 20));
                return -1;
            }
            // Without an argument the job prints; 2 asks for the preview.
            const int16_t mode = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{1};
            auto& c = *velk::from_addr<PrintContext>(j.context);
            return j.kind == 1 ? PVW_DRU_MARK_LAUF(mode, j.layout, c) : PVW_DRU_KSYS_LAUF(mode, j.layout, c);
        }
        case kJobLayout:
            // The layout is closed while DLY_GRUMSK runs and then opened anew under the same name,
            // so later prints do not use a handle from before.
            close_layout(j);
            DLY_GRUMSK(kGroup, 6);
            open_layout(j);
            return 0;
        case kJobNote: return out(j.note);
        case kJobChange: return out(j.change);
        case kJobSystem: return out(j.system);
        default: return 0;
    }
}

// Starts from 0, so a job that does not answer looks like one without that value, and print_mask
// leaves the field out.
velk::addr32_t ask_address(int16_t job, int16_t message) {
    velk::addr32_t v = 0;
    int16_t none = 0;
    POZ_CALL(message, job, &v, &none);
    return v;
}

// The print mask of the kind: 1 after printing, 0 left without, -1.
int16_t print_mask(int16_t kind, int16_t job) {
    const int16_t zero = 0;
    // A reference, so that keep_place at the end changes the stored place and not a copy.
    MaskPlace& place = kind == 1 ? g_mark_place : g_system_place;
    CATEXT(kind == 1 ? int16_t{7500} : int16_t{7507}, zero);
    const int16_t mask = MSK_NEU(uint16_t{23}, kind == 1 ? int16_t{7501} : int16_t{7508}, place.x, place.y, int32_t{0});
    if (mask < 0) {
        CATEXR();
        return -1;
    }
    // Pushed over the menu's or the table's page, which F1 would take first.
    const bool helped = HLF_NEU(kPrintHelp, zero) >= 0;  // only one pushed is taken back
    const velk::addr32_t note = ask_address(job, kJobNote);
    MaskFields fields(mask);
    if (note != 0) fields.bind(EDT_TEXT(zero, int16_t{40}, zero, int16_t{7}, note, int16_t{100}, zero), 1);
    int16_t buttons = 0;
    if (kind == 1) {
        const velk::addr32_t change = ask_address(job, kJobChange);
        if (change != 0) {
            fields.bind(MAF_JANE(zero, change, zero, zero), 2);
            int16_t* flag = velk::from_addr<int16_t>(change);
            // Field 3 watches field 2, the yes/no field bound just above. Both use the same flag
            // in the print context, which PVW_DRU_MARK_PKT reads later, so nothing has to be
            // carried back from the mask.
            fields.bind(PVW_DRU_PARTAST(zero, zero, kParameterButton, int16_t{2}, *flag, int16_t{3}), 3);
        }
        buttons = 4;
    } else {
        const velk::addr32_t system = ask_address(job, kJobSystem);
        if (system != 0)
            fields.bind(MAF_KOSY(int16_t{2}, int16_t{1}, zero, system, 0, 0, 0, 0, 0, 0, 0, int16_t{2}), 2, 3);
        // The field number for the first of the two buttons, behind the fields of this kind; the
        // second takes the next one. That makes 4 and 5 in the mask for marked points, 5 and 6 in
        // the other.
        buttons = 5;
    }
    fields.need(MSK_TAST(zero, kLayoutButton, buttons, mask) >= 0);
    fields.need(MSK_TAST(zero, kPreviewButton, static_cast<int16_t>(buttons + 1), mask) >= 0);
    // A mask short of a field never runs: nothing is printed.
    int16_t result = fields.whole() ? int16_t{0} : int16_t{-1};
    while (fields.whole()) {
        int16_t key = 0;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(zero, mask, key));
        if (outcome == velk::mask::Outcome::kFailed) {
            result = -1;
            break;
        }
        // Leaves the result at 0, also when previews were shown before.
        if (outcome == velk::mask::Outcome::kCancelled || key == 27) break;
        if (key == 10101) {
            int16_t none = 0;
            POZ_CALL(kJobLayout, job, nullptr, &none);
            continue;
        }
        // Only OK prints; any other end of the mask (a code from 10000 up
        // that is not one of its buttons) runs it again.
        if (key != 10 && key != 10102) continue;
        int16_t mode = key == 10102 ? int16_t{2} : int16_t{1};
        // A print that could not run is not one: the mask stays for another
        // layout or Esc.
        if (POZ_CALL(kJobRun, job, nullptr, &mode) < 0) continue;
        // After a preview the mask stays open, so the user can still print or change the layout;
        // only a print through OK ends it.
        if (key == 10) {
            result = 1;
            break;
        }
    }
    if (helped) HLF_ALT();
    CATEXR();
    // Done before the mask is deleted, while it still has a place to remember.
    keep_place(place);
    MSK_LOE(mask);
    return result;
}

int16_t start_print(int16_t kind) {
    PrintContext context{};
    if (PVW_DRU_INI(kind, context) != 0) return 0;
    const int16_t zero = 0;
    const int16_t job = POZ_NEU(zero, job_handler, zero, zero, zero);
    if (job > 0) {
        JobRecord j{};
        j.kind = kind;
        // The job gets addresses into the context and no copies, so what the user enters in the
        // mask is what the print reads.
        j.note = velk::to_addr(context.note);
        auto* base = reinterpret_cast<uint8_t*>(&context);
        if (kind == 1)
            j.change = velk::to_addr(base + offsetof(PrintContext, change_points));
        else
            j.system = velk::to_addr(base + offsetof(PrintContext, chosen_system));
        j.context = velk::to_addr(&context);
        int16_t none = 0;
        POZ_CALL(kJobSetUp, job, &j, &none);
        print_mask(kind, job);
        // Deleting the job closes its layout, whose symbols refer to the context, so it comes
        // before the context is given up.
        POZ_LOE(job);
    }
    (void)PVW_DRU_END(context);  // freeing the print context: nothing to lose
    return 0;
}

using Take = std::function<bool(int32_t index, ptbase::PKT_SATZ& point)>;

// Fills the next group with the points `take` accepts, from the position
// after `position` in number order.
int16_t collect(PrintContext& context, int32_t& position, int32_t group, int16_t& count, const Take& take) {
    const ptbase::PKT_SATZ none{};
    PVW_DRU_WERTE(int16_t{11}, int16_t{0}, none, 0.0, 0.0, 0.0, int16_t{0}, int16_t{0}, context, 0, 0);
    // The points of the earlier groups, which were all full, as print_phases asks for another
    // group only then. With 800 to a group, group 3 starts behind 1600.
    const int64_t before = (static_cast<int64_t>(group) - 1) * kPrintGroup;
    int16_t i = 0;
    char blank[16];
    std::memset(blank, ' ', sizeof blank);
    while (i < kPrintGroup && before + i < kPrintLimit) {
        // The position belongs to the caller and moves on for refused points too, so the next
        // group continues where this one ended and no point is looked at twice.
        ++position;
        // Tied to the position and not to the points taken, so the user can also stop a search in
        // which hardly a point is accepted.
        if (position % kStopEvery == 0 && stop_asked()) {
            count = i;
            context.fill_count = i;
            return kStopped;
        }
        const int32_t index = PDB_PIDX(int16_t{3}, position, blank, 16);
        if (index <= 0) break;
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        if (!take(index, p)) continue;
        // Raised before the point is stored, because the cells count from 1; a refused point uses
        // up no cell.
        ++i;
        PVW_DRU_PKT(index, p, i, group, context);
    }
    count = i;
    context.fill_count = i;
    return before + i >= kPrintLimit ? int16_t{-1} : int16_t{0};
}

// "KOORSYS_TAB" once per system in use, the main position and height
// systems among them, its symbols filled first. An answer other than 0
// ends the system phases; only 1 (the output was stopped) is passed on, so
// a layout without the phase (-1) still ends with "ENDE".
int16_t systems_table(PrintContext& context, const PhaseRunner& phase) {
    const int16_t add = 3, entry = 5, count_of = 7;
    const int32_t main_systems[2] = {PDB_INFO(int16_t{20}), PDB_INFO(int16_t{21})};
    // Added before anything is counted, so that the count passed to each phase includes the main
    // systems. List 1 is for positions, list 2 for heights.
    for (int16_t list = 1; list <= 2; ++list)
        if (main_systems[list - 1] > 0) PVW_DRU_KSYS_LISTE(add, list, main_systems[list - 1]);
    for (int16_t list = 1; list <= 2; ++list) {
        const int32_t count = PVW_DRU_KSYS_LISTE(count_of, list, 0);
        for (int32_t k = 1;; ++k) {
            const int32_t system = PVW_DRU_KSYS_LISTE(entry, list, k);
            if (system < 0) break;  // no k-th entry, or no lists at all
            // A system whose details cannot be filled in is passed over, and the loop goes on with
            // the next k; the phase would otherwise print the symbols of the system before.
            if (PVW_DRU_KSYS_INFO(static_cast<int16_t>(system), list, static_cast<int16_t>(count),
                                  static_cast<int16_t>(k), context) != 0)
                continue;
            if (const int16_t answer = phase("KOORSYS_TAB"); answer != 0) return answer == 1 ? int16_t{1} : int16_t{0};
        }
    }
    return 0;
}

PhaseRunner layout_phases(int16_t layout) {
    // The handle is captured by value, so the returned function may outlive this call; the layout
    // itself has to be open whenever it is called.
    return [layout](const std::string& phase) {
        return DLY_PHASE(int16_t{0}, layout, phase.data(), static_cast<int32_t>(phase.size()));
    };
}

int16_t run(int16_t kind, int16_t mode, int16_t layout, PrintContext& context) {
    const int16_t zero = 0;
    // DLY_ENDE belongs to a start that succeeded, so a refused one returns without it.
    if ((mode == 1 ? DLY_START(zero, layout) : DLY_VORSCHAU(zero, layout)) != 0) return 0;
    print_phases(kind, context, layout_phases(layout));
    DLY_ENDE(zero, layout);
    return 0;
}

}  // namespace

void print_phases(int16_t kind, PrintContext& context, const PhaseRunner& phase) {
    // Paired with the call on the last line, which each path reaches: a failed phase or a stop
    // skips the phases in between but does not leave the function.
    PVW_DRU_KSYS_LISTE(int16_t{1}, int16_t{0}, 0);
    const int16_t chosen = context.chosen_system;
    // Filled before "INIT", so the chosen system's symbols are already set for the first phase.
    if (kind == 2) PVW_DRU_KSYS_INFO(chosen, int16_t{-1}, int16_t{1}, int16_t{1}, context);
    int16_t status = phase("INIT");
    int16_t last = 0;
    if (status == 0) {
        const int16_t job = kind == 1 ? PVA_NEU(int16_t{0}, int16_t{0}) : int16_t{0};
        int32_t position = 0, total = 0;
        // Starts as if a full group had gone before, so the loop is entered. With 800 to a group,
        // 1700 points make groups of 800, 800 and 100, and the short one ends the loop; 1600
        // points make two full groups and an empty third.
        int16_t count = kPrintGroup;
        // An empty group follows only a full one (or stands alone).
        for (int32_t group = 1; count == kPrintGroup && total < kPrintLimit && status == 0 && last == 0; ++group) {
            last = kind == 1 ? PVW_DRU_MARK_PKT(int16_t{0}, context, job, position, group, count)
                             : PVW_DRU_KSYS_PKT(int16_t{0}, context, position, group, count);
            // The user stopped the collection: nothing more is output.
            if (last == kStopped) {
                // A status other than 0 keeps all the later phases from running, while the job and
                // the lists are still released below.
                status = 1;
                break;
            }
            total += count;
            // Printed once, and only after the first group is collected, because until then it is
            // not known whether there are points. Without points the print consists of "INIT",
            // "PUNKT" and "ENDE".
            if (group == 1 && total > 0) status = phase("KOPF");
            if (status == 0) status = phase("PUNKT");
        }
        if (status == 0) {
            if (total >= 1) status = phase("FUSS");
            if (status == 0) {
                if (total >= 1) {
                    status = systems_table(context, phase);
                    // Set before "ENDE", so that this phase can tell a list with points from an
                    // empty one.
                    context.points_found = 1;
                } else {
                    context.points_found = 0;
                }
            }
            if (status == 0) phase("ENDE");
        }
        // Told after the output, which holds the points up to the limit.
        if (last == -1) PVW_DRU_GRENZE(int16_t{1}, kPrintLimit);
        if (job > 0) (void)PVA_LOE(int16_t{0}, job);  // a print job changes no stored point
    }
    PVW_DRU_KSYS_LISTE(int16_t{9}, int16_t{0}, 0);
}

}  // namespace ptmgr

using namespace ptmgr;

// Returns 0 for no, 1 for coordinates found in the system and 2 for systems 1 and 2, which are
// accepted without a look into the database. Callers test for more than 0. Kind 4 looks for a
// height, other kinds for a position.
int16_t PVW_PKT_IM_KSYS(const int16_t& system, const int16_t& kind, const int32_t& index, int16_t& answer) {
    answer = -1;
    if (system <= 0) return 0;
    if (system <= 2) {
        answer = 0;
        return 2;
    }
    const int16_t has = 3, main = 0;
    answer = kind == 4 ? PDB_PHO_NR(has, index, main, system) : PDB_PKO_NR(has, index, main, system);
    return answer > 0 ? int16_t{1} : int16_t{0};
}

int16_t PVW_DRU_MARK_PKT(const int16_t&, PrintContext& context, const int16_t& job, int32_t& position,
                         const int32_t& group, int16_t& count) {
    // Without a usable job the stored values are printed, even if the user asked for the changes.
    const bool change = context.change_points == 1 && job > 0;
    return collect(context, position, group, count, [&](int32_t index, ptbase::PKT_SATZ& p) {
        // The mark is tested first, so unmarked points are passed over without being read.
        if (PKFLG(int16_t{1}, index, int16_t{1}) != 1) return false;
        if (PDB_PLES(int16_t{0}, index, p) != 0) return false;
        if (!change) return true;
        const int16_t zero = 0;
        int16_t failed = 0;
        // The point is loaded into the job and the changes are applied there. If either fails, the
        // point is left out of the print and not shown with its old values.
        if (PVA_PLES(zero, job, index) != 0 || PVA_PAND(zero, job, failed) < 0) return false;
        // The print shows the changed values; the stored point stays.
        uint8_t v[36], survey[8];
        PVA_PNR(int16_t{1}, job, p.number, 16);
        PVA_KODE(int16_t{1}, job, zero, p.code);
        // Easting, northing and height are read as three eight-byte numbers at offsets 0, 8 and
        // 16. If the call fails, the stored coordinates remain in the print.
        if (PVA_3DPKT(int16_t{1}, job, v) == 0) {
            p.easting = velk::get_f64(v);
            p.northing = velk::get_f64(v + 8);
            p.height = velk::get_f64(v + 16);
        }
        PVA_BEM(int16_t{1}, job, p.remark, 12);
        if (PVA_SURVEY(int16_t{1}, job, survey) == 0) {
            p.mark_type = velk::get_i16(survey);
            p.mark_depth = velk::get_i16(survey + 2);
        }
        return true;
    });
}

int16_t PVW_DRU_KSYS_PKT(const int16_t&, PrintContext& context, int32_t& position, const int32_t& group,
                         int16_t& count) {
    const int16_t system = context.chosen_system, kind = context.chosen_kind;
    return collect(context, position, group, count, [&](int32_t index, ptbase::PKT_SATZ& p) {
        int16_t answer = 0;
        // Membership is tested before the point is read, so the points of other systems cost no
        // read of the full record.
        return PVW_PKT_IM_KSYS(system, kind, index, answer) > 0 && PDB_PLES(int16_t{0}, index, p) == 0;
    });
}

int16_t PVW_DRU_MARK_LAUF(const int16_t& mode, const int16_t& layout, PrintContext& context) {
    return run(1, mode, layout, context);
}
int16_t PVW_DRU_KSYS_LAUF(const int16_t& mode, const int16_t& layout, PrintContext& context) {
    return run(2, mode, layout, context);
}

int16_t PVW_DRU_KSYS_TAB(const int16_t& layout, PrintContext& context) {
    return layout > 0 ? systems_table(context, layout_phases(layout)) : int16_t{0};
}

int16_t PVW_DRU_GRENZE(const int16_t& mode, const int32_t& count) {
    if (mode != 1) return 0;
    message(kKindNotice, kLimitText, std::to_string(count));
    return 0;
}

int16_t PVW_DRU_MARK(const int16_t& a, const int16_t& b) { return a != 0 || b != 0 ? int16_t{-1} : start_print(1); }
int16_t PVW_DRU_KSYS(const int16_t& a, const int16_t& b) { return a != 0 || b != 0 ? int16_t{-1} : start_print(2); }

// For a job that already exists and answers the kJob messages. The result is that of print_mask: 1
// printed, 0 left, -1 failed or called with a wrong argument.
int16_t PVW_DRU_MARK_MSK(const int16_t& mode, const int16_t& job) {
    return mode != 0 || job <= 0 ? int16_t{-1} : print_mask(1, job);
}
int16_t PVW_DRU_KSYS_MSK(const int16_t& mode, const int16_t& job) {
    return mode != 0 || job <= 0 ? int16_t{-1} : print_mask(2, job);
}

int16_t PVW_DRU_PARTAST(const int16_t&, const int16_t&, const int16_t& text, const int16_t& watched, int16_t& flag,
                        const int16_t& field) {
    const PozHandler h = parameter_button;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    ParameterDefinition d{};
    d.state.text = static_cast<uint16_t>(text);
    d.state.field = static_cast<uint16_t>(field);
    d.watched = watched;
    // The address of the caller's flag is kept, so the flag must live as long as the button.
    d.flag = velk::to_addr(&flag);
    d.field = field;
    d.handle = handle;
    // The definition goes out as the address of a variable that holds its address, the form the
    // handler's kFldDefine expects. The handler copies it during the call, so the local definition
    // may end with this function.
    velk::addr32_t at = velk::to_addr(&d);
    int16_t size = sizeof d;
    POZ_CALL(velk::msg::kFldDefine, handle, &at, &size);
    return handle;
}
