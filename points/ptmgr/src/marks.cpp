// Marking points by criteria and changing all marked points at once. The
// mark is bit 0 of a point's coordinate-index flag word; walks go through
// the points in number order so the first hit is the smallest number.
#include "ptmgr/marks.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/jobs.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "recedit/editor.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

// A stop request is polled once per this many points, so a walk can go on for up to 999 more
// points before it ends.
constexpr int32_t kStopEvery = 1000;
constexpr int16_t kFailedText = 7405, kProtocolNotOpened = 23605, kProtocolNotWritten = 23606;
constexpr const char* kProtocolFile = "AND_PROT.ASC";

// Switches of the protection test: position, height.
int16_t g_protection[2] = {0, 0};

constexpr int16_t kHelp = 7478;

// Where each marking form was last closed, for the program run.
std::map<int16_t, MaskPlace> g_places;

// A failing PKFLG answer is not 1 either, so a point whose flags cannot be read counts as not
// marked.
bool is_marked(int32_t index) { return PKFLG(int16_t{1}, index, int16_t{1}) == 1; }

// How a marking mask ended.
enum class Ended { kEnter, kLeft, kFailed };

// The common frame of the marking masks: the form of the mode (mark,
// unmark) where that form was last closed, the fields bound by `bind`. The
// mask also ends on any code from 10000 up (another window's button, a
// menu code): only Enter does the work, Esc leaves, any other end runs the
// mask again. A mask short of a field never runs.
Ended run_mask(int16_t mode, int16_t mark_form, int16_t prompt, const std::function<void(MaskFields&)>& bind) {
    // Mode 1 takes mark_form itself and mode 2 the form after it, so 7480 gives 7480 for marking
    // and 7481 for unmarking. The callers check the mode first; another value would open an
    // unrelated form.
    const auto form = static_cast<int16_t>(mark_form + mode - 1);
    // References into a std::map stay valid when other entries are added, so the place can be
    // written back after the mask has run.
    MaskPlace& place = g_places[form];
    const int16_t zero = 0;
    const int16_t mask = MSK_NEU(uint16_t{23}, form, place.x, place.y, int32_t{0});
    if (mask < 0) return Ended::kFailed;
    // Stays kFailed unless a key decides otherwise, which covers both a mask short of a field and
    // a failed MSK_BEARB.
    Ended ended = Ended::kFailed;
    {
        // A context of its own: F1 shows the marking page over any caller's.
        const velk::help::Context help(kHelp, zero);
        CATEXT(prompt, zero);
        MaskFields fields(mask);
        bind(fields);
        while (fields.whole()) {
            int16_t key = 0;
            const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(zero, mask, key));
            if (outcome == velk::mask::Outcome::kFailed) break;
            if (outcome == velk::mask::Outcome::kCancelled || key == 27) {
                ended = Ended::kLeft;
                break;
            }
            if (key == 10) {
                ended = Ended::kEnter;
                break;
            }
        }
        // All ways out of the loop are breaks or its condition, so the prompt set by CATEXT is
        // taken back here in every case.
        CATEXR();
    }
    // The place is taken while the mask still exists, so this has to stay ahead of MSK_LOE.
    keep_place(place);
    MSK_LOE(mask);
    return ended;
}

// The routine's answer when the mask did not end with Enter.
int16_t not_run(Ended ended) { return ended == Ended::kLeft ? int16_t{0} : kMaskFailed; }

// Supplies the preset values of the masks from the current point. An index of zero or less gives
// just the initialised record.
ptbase::PKT_SATZ current_point(int32_t index) {
    ptbase::PKT_SATZ p{};
    PDB_PINI(int16_t{0}, p);
    if (index > 0 && PDB_PLES(int16_t{0}, index, p) != 0) {
        // A failed read may leave the record partly filled, so it is initialised again before
        // height and code are zeroed.
        PDB_PINI(int16_t{0}, p);
        p.height = 0.0;
        p.code = 0;
    }
    return p;
}

template <typename T>
void order(T& low, T& high) {
    if (high < low) std::swap(low, high);
}

}  // namespace

bool number_matches(const char* mask, const char* number) {
    for (int i = 0; i < 16; ++i) {
        if (mask[i] == '?') continue;
        if (mask[i] != number[i]) return false;
        // Both sides hold a blank here, so the number has ended and the rest is not compared.
        if (number[i] == ' ') return true;
    }
    return true;
}

// Shared walk of the criteria: marks (mode 1) or unmarks (mode 2) the points that pass the test.
// The answer is 1 when at least one point was handled, 0 when none was and -9 for a wrong mode.
// position is a place in number order, not a coordinate index, and is left alone when nothing was
// hit.
int16_t mark_where(int16_t mode, const std::function<bool(int32_t index, const ptbase::PKT_SATZ&)>& test,
                   int32_t& position) {
    if (mode != 1 && mode != 2) return -9;
    const bool unmark = mode == 2;
    const int32_t points = PDB_INFO(int16_t{5});
    char blank[16];
    std::memset(blank, ' ', sizeof blank);
    bool any = false;
    for (int32_t k = 1; k <= points; ++k) {
        // A stop keeps the points changed so far, and the answer still reports them.
        if (k % kStopEvery == 0 && stop_asked()) break;
        const int32_t index = PDB_PIDX(int16_t{3}, k, blank, 16);
        if (index <= 0) continue;
        // When unmarking, points without the mark are skipped before the record is read, so they
        // cannot count as hits. When marking, a point that already has the mark does count.
        if (unmark && !is_marked(index)) continue;
        ptbase::PKT_SATZ p{};
        if (PDB_PLES(int16_t{0}, index, p) != 0 || !test(index, p)) continue;
        // Marking passes 1, which is bit 0 alone; unmarking passes -2, which has every bit except
        // bit 0, so the other flags of the word are kept.
        const int16_t r = unmark ? PKFLG(int16_t{11}, index, int16_t{-2}) : PKFLG(int16_t{12}, index, int16_t{1});
        if (r < 0) continue;
        if (!any) position = k;
        any = true;
    }
    return any ? 1 : 0;
}

// Both bounds belong to the range. A point without a height is refused even when 0.0 lies inside
// it, because its height value means nothing.
bool height_within(const ptbase::PKT_SATZ& p, double low, double high) {
    return (p.content & ptbase::kFieldHeight) != 0 && p.height >= low && p.height <= high;
}

// Walks the places low to high directly instead of testing every point, so no point record is
// read. Returns as mark_where does.
int16_t mark_range(int16_t mode, int32_t low, int32_t high, int32_t& position) {
    if (mode != 1 && mode != 2) return -9;
    // An empty range is no error: nothing is marked and position stays as it was.
    if (low <= 0 || high < low) return 0;
    char blank[16];
    std::memset(blank, ' ', sizeof blank);
    bool any = false;
    for (int32_t k = low; k <= high; ++k) {
        // Counted from low, so a range starting at place 501 polls first at place 1500.
        if ((k - low + 1) % kStopEvery == 0 && stop_asked()) break;
        const int32_t index = PDB_PIDX(int16_t{3}, k, blank, 16);
        if (index <= 0) continue;
        if (mode == 2 && !is_marked(index)) continue;
        const int16_t r = mode == 2 ? PKFLG(int16_t{11}, index, int16_t{-2}) : PKFLG(int16_t{12}, index, int16_t{1});
        any = any || r >= 0;
    }
    if (any) position = low;
    return any ? 1 : 0;
}

}  // namespace ptmgr

using namespace ptmgr;

int16_t PVW_MARK_MUSTER(const int16_t& mode, const int16_t& control, int32_t& position) {
    if ((mode != 1 && mode != 2) || control != 0) return -9;
    char m[16];
    // Preset to sixteen '?', which fits every number: Enter without typing handles all points.
    std::memset(m, '?', sizeof m);
    const int16_t zero = 0;
    const Ended ended = run_mask(mode, int16_t{7480}, int16_t{7482}, [&](MaskFields& f) {
        f.bind(EDT_TEXT(zero, int16_t{16}, zero, int16_t{7}, velk::to_addr(m), int16_t{16}, zero), 1);
    });
    if (ended != Ended::kEnter) return not_run(ended);
    return mark_where(
        mode, [&](int32_t, const ptbase::PKT_SATZ& p) { return number_matches(m, p.number); }, position);
}

int16_t PVW_MARK_BEREICH(const int16_t& mode, const int16_t& control, const int32_t& current, int32_t& position) {
    if ((mode != 1 && mode != 2) || control != 0) return -9;
    const ptbase::PKT_SATZ p = current_point(current);
    char from[16], to[16];
    std::memcpy(from, p.number, 16);
    // Both bounds start as the current point's number, so the user has to change just one of them.
    std::memcpy(to, p.number, 16);
    const int16_t zero = 0, state = 7;
    const Ended ended = run_mask(mode, int16_t{7485}, int16_t{7487}, [&](MaskFields& f) {
        f.bind(MAF_PN(zero, state, velk::to_addr(from), 0, int16_t{1}), 1);
        f.bind(MAF_PN(zero, state, velk::to_addr(to), 0, int16_t{2}), 2);
    });
    if (ended != Ended::kEnter) return not_run(ended);
    // The bounds may be given upside down.
    if (PNR_VGL(from, 16, to, 16) > 0) std::swap(from, to);
    // The two numbers become places in number order here, which is what mark_range walks; they
    // need not be numbers of existing points for the walk to be bounded.
    return mark_range(mode, PDB_PRAG(int16_t{3}, from, 16), PDB_PRAG(int16_t{4}, to, 16), position);
}

int16_t PVW_MARK_HOEHE(const int16_t& mode, const int16_t& control, const int32_t& current, int32_t& position) {
    if ((mode != 1 && mode != 2) || control != 0) return -9;
    const ptbase::PKT_SATZ p = current_point(current);
    // Both bounds start at the current point's height, or at 0.0 when it has none.
    double low = (p.content & ptbase::kFieldHeight) != 0 ? p.height : 0.0, high = low;
    const int16_t zero = 0, state = 7;
    const Ended ended = run_mask(mode, int16_t{7490}, int16_t{7492}, [&](MaskFields& f) {
        f.bind(MAF_HOE(zero, state, velk::to_addr(&low), int16_t{1}), 1);
        f.bind(MAF_HOE(zero, state, velk::to_addr(&high), int16_t{2}), 2);
    });
    if (ended != Ended::kEnter) return not_run(ended);
    // Bounds entered upside down, such as 200 and 100, are swapped; otherwise height_within would
    // accept nothing.
    order(low, high);
    return mark_where(
        mode, [&](int32_t, const ptbase::PKT_SATZ& q) { return height_within(q, low, high); }, position);
}

int16_t PVW_MARK_KODE(const int16_t& mode, const int16_t& control, const int32_t& current, int32_t& position) {
    if ((mode != 1 && mode != 2) || control != 0) return -9;
    const ptbase::PKT_SATZ p = current_point(current);
    // Both bounds start at the current point's code, so Enter alone handles the points that share
    // it.
    int16_t low = p.code, high = p.code;
    // Any code, also one the point code table lacks (list on F2), without
    // designation.
    const int16_t picker = 2;
    const Ended ended = run_mask(mode, int16_t{7495}, int16_t{7497}, [&](MaskFields& f) {
        f.need(code_field(f.mask(), picker, low, nullptr, 1));
        f.need(code_field(f.mask(), picker, high, nullptr, 2));
    });
    if (ended != Ended::kEnter) return not_run(ended);
    order(low, high);
    return mark_where(
        mode, [&](int32_t, const ptbase::PKT_SATZ& q) { return q.code >= low && q.code <= high; }, position);
}

// Marks by protection through the public filter interface: the two answers are stored as switches
// first, then PVW_MARK_FILTER calls PVW_SCHUTZ_FILTER for the points it walks.
int16_t PVW_MARK_SCHUTZ(const int16_t& mode, const int16_t& control, int32_t& position) {
    if ((mode != 1 && mode != 2) || control != 0) return -9;
    int16_t by_position = 1, by_height = 1;
    const int16_t zero = 0;
    const Ended ended = run_mask(mode, int16_t{7550}, int16_t{7552}, [&](MaskFields& f) {
        f.bind(MAF_JANE(zero, velk::to_addr(&by_position), zero, zero), 1);
        f.bind(MAF_JANE(zero, velk::to_addr(&by_height), zero, zero), 2);
    });
    if (ended != Ended::kEnter) return not_run(ended);
    // With both answers no, the filter could accept no point, so the walk is spared.
    if (by_position == 0 && by_height == 0) return 0;
    // Both switches are set on every run, because they keep their values from the call before.
    PVW_SCHUTZ_FILTER(int16_t{1}, by_position);
    PVW_SCHUTZ_FILTER(int16_t{2}, by_height);
    const MarkTest test = [](const int16_t&, const int32_t& index) { return PVW_SCHUTZ_FILTER(int16_t{0}, index); };
    // Bit 0 chooses unmarking and bit 16 asks for the position, so mode 1 becomes 16 and mode 2
    // becomes 17.
    return PVW_MARK_FILTER(static_cast<int16_t>(mode == 1 ? 16 : 17), int16_t{0}, test, position);
}

// Runs mark_where with a caller's test, which accepts a point by answering exactly 1. An even mode
// marks and an odd one unmarks, unlike the 1 and 2 of the mask routines.
int16_t PVW_MARK_FILTER(const int16_t& mode, const int16_t& control, const MarkTest& test, int32_t& position) {
    if (control != 0 || test == nullptr) return -9;
    int32_t found = 0;
    const int16_t r =
        mark_where((mode & 1) != 0 ? 2 : 1,
                   [&](int32_t index, const ptbase::PKT_SATZ&) { return test(int16_t{0}, index) == 1; }, found);
    // The caller's position is written only on request and after a hit; until then the result is
    // held in found.
    if (r == 1 && (mode & 16) != 0) position = found;
    return r;
}

// One routine with two uses: modes 1 and 2 store a switch from value, mode 0 takes value as a
// coordinate index and tests that point against the stored switches. An unreadable point is not
// accepted.
int16_t PVW_SCHUTZ_FILTER(const int16_t& mode, const int32_t& value) {
    switch (mode) {
        case 0: {
            ptbase::PKT_SATZ p{};
            if (PDB_PLES(int16_t{0}, value, p) != 0) return 0;
            // Protection bit 16 belongs to the position and 32 to the height; one protected part
            // whose switch is on is enough.
            const bool position = g_protection[0] != 0 && (p.protection & 16) != 0;
            const bool height = g_protection[1] != 0 && (p.protection & 32) != 0;
            return position || height ? 1 : 0;
        }
        case 1:
        case 2: g_protection[mode - 1] = static_cast<int16_t>(value); return 0;
        default: return -99;
    }
}

// Works in two passes, first collecting the marked points and then asking about and storing them
// one by one through a job. Returns 1 when a job was available, even if single points failed, 0
// when nothing was done or no job could be made, and -9 on wrong controls or lack of memory.
int16_t PVW_AND_MARK(const int16_t& control, const int16_t& control2) {
    if (control != 0 || control2 != 0) return -9;
    // None marked: nothing is done, not even the progress display shown.
    // (The count stops at 32767, so it only tells none from some.)
    if (PKMUSTER(int16_t{0}, int16_t{1}) == 0) return 0;
    const int32_t points = PDB_INFO(int16_t{5});
    struct Entry {
        int32_t index;
        int16_t status;
    };
    // The indices are gathered before anything is changed, because a changed number could shift
    // the order being walked.
    std::vector<Entry> list;
    int16_t bar = -1;
    // Gives the collecting pass about half of the bar's 100 steps: 1000 points make a step every
    // 20 points, 50 in all. The max keeps the divisor above zero for small files.
    const int32_t step = std::max<int32_t>(points / 50, 1);
    if (points >= 500) bar = progress(0, 0, 100);
    const auto advance = [&](int32_t k) {
        if (bar >= 0 && k % step == 0) progress(1, bar, 1);
    };
    char blank[16];
    std::memset(blank, ' ', sizeof blank);
    bool stopped = false;
    try {
        for (int32_t k = 1; k <= points; ++k) {
            if (k % kStopEvery == 0 && stop_asked()) {
                stopped = true;
                break;
            }
            advance(k);
            const int32_t index = PDB_PIDX(int16_t{3}, k, blank, 16);
            if (index > 0 && is_marked(index)) list.push_back({index, 0});
        }
    } catch (const std::bad_alloc&) {
        if (bar >= 0) progress(2, bar, 0);
        return -9;
    }
    // Stopped while collecting: nothing was changed.
    if (list.empty() || stopped) {
        if (bar >= 0) progress(2, bar, 0);
        return 0;
    }

    // Without its protocol the failures could not be shown: nothing is
    // changed.
    const int16_t file = ascii(0, 0, 0, kProtocolFile, static_cast<int32_t>(std::strlen(kProtocolFile)));
    if (file <= 0) {
        if (bar >= 0) progress(2, bar, 0);
        message(0, kProtocolNotOpened, kProtocolFile);
        return 0;
    }
    const int16_t job = PVA_NEU(int16_t{271}, int16_t{0});
    // The second half of the bar: 200 marked points step it every 4 points, again 50 times.
    const int32_t every = std::max<int32_t>(static_cast<int32_t>(list.size()) / 50, 1);
    bool failures = false, lines_written = true;
    const int16_t zero = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        int16_t failed = 0;
        if (job <= 0) {
            e.status = 1;  // no job: every point is refused
        } else if (PVA_PLES(zero, job, e.index) != 0 || PVA_PAND(zero, job, failed) < 0) {
            e.status = 1;
        } else {
            const int16_t stored = PVA_PSHR(zero, job, failed);
            // The answer -2 ends the whole run without a protocol line for this point; points
            // stored earlier stay stored.
            if (stored == -2) break;
            if (stored < 0) e.status = 2;
        }
        if (e.status != 0) {
            failures = true;
            // A line that fails is remembered, not acted on at once, so the remaining points are
            // still handled and the user is told at the end.
            if (ascii(1, file, e.index) < 0) lines_written = false;
        }
        if (bar >= 0 && static_cast<int32_t>(i + 1) % every == 0) progress(1, bar, 1);
        if ((i + 1) % kStopEvery == 0 && stop_asked()) break;
    }
    if (bar >= 0) progress(2, bar, 0);
    // Every point was stored or answered one by one: deleting the job loses nothing.
    if (job > 0) (void)PVA_LOE(zero, job);
    // The protocol is closed in any case; its loss is reported only when there were failures to
    // show.
    const bool written = ascii(2, file, 0) >= 0 && lines_written;
    if (failures && !written) {
        message(0, kProtocolNotWritten, kProtocolFile);
    } else if (failures && message(kKindAsk, kFailedText, kProtocolFile) == velk::msgbox::kResultYes) {
        std::string name = kProtocolFile;
        // The editor gets the name padded with blanks to 60 characters, together with that length.
        name.resize(60, ' ');
        int16_t status = 0;
        RECEDIT(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), status);
    }
    return job > 0 ? int16_t{1} : int16_t{0};
}
