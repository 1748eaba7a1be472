// Cross-fall files: the QUEROBJ reader object with its window of three
// statements, interpolation by ramp shape, percent and degrees, and the
// legacy single-file interface.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "alnbase/geom.h"
#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "messages.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/msgbox.h"
#include "velk/tokens.h"

using chain::QueElement;
namespace d = chain::detail;

namespace {

// Station of an empty window slot. It lies above any real station, so a request compares as before
// E0 and position reads the file from its start; a test against it also tells a filled window from
// an empty one.
constexpr double kMax = 1.7976931348623151e308;
constexpr int16_t kRecordSize = 97;

struct Que {
    // Held in file order, so the stations are expected to rise from E0 to E2. Right after
    // reposition all slots derive from the first statement, and E0 equals E1.
    QueElement e[3]{};
    bool e0_real = false;  // E0 is a statement before E1 (not a copy of it)
    bool eof = false;
    QueElement cur{};  // the statement the stepping stands on
    int16_t file = 0;
    // The creator holds the first reference; open_object adds one for each further open of the
    // same name.
    int16_t refs = 1;
    int16_t line = 0;
    std::string name;
};

// The handler checks a record's state pointer against this set before using it, so a pointer whose
// state reset_crossfall deleted is answered with -1 and never followed.
std::set<Que*> g_objects;  // every live object's state
bool g_version_done = false;
// Shared by all objects, not kept per file: a free evaluation of one object also makes the next
// stepped call on another one position from scratch.
int16_t g_last_mode = 0;
int16_t g_legacy = 0;

void reset_window(Que& q) {
    for (QueElement& e : q.e) {
        e = QueElement{};
        e.station = kMax;
    }
    q.e0_real = false;
    q.eof = false;
}

// The two units have opposite signs: 100 percent becomes -45 degrees, and to_percent turns -45
// degrees back into 100. Both functions must keep the minus sign, or converting there and back
// would flip the slope.
double to_degrees(double pct) { return -std::atan(pct / 100.0) * 180.0 / std::acos(-1.0); }
double to_percent(double deg) { return -std::tan(deg * std::acos(-1.0) / 180.0) * 100.0; }

// Reads the next statement: 0, 2 at the end (or a missing station or value),
// 10 a station or value that is no number, -98 bad mark, -99 bad ramp code,
// -2 a line that cannot be read. That is not the end of the file: the window
// is given up, so the next evaluation reads the file anew.
int16_t read_statement(Que& q, QueElement& out) {
    for (;;) {
        const int16_t got = LREADL(q.file);
        if (got == 1) return 2;
        if (got != 0) {
            reset_window(q);
            return -2;
        }
        // Counted before blank and comment lines are skipped, so the number shown in a message is
        // the line's place in the file.
        ++q.line;
        std::string mark;
        const int16_t end = d::token(mark, 8);
        if (end != 0 || mark.empty() || mark[0] == '*') continue;
        QueElement e{};
        // QG has to be tested before the plain Q, which would accept it as percent.
        if (mark.size() >= 2 && mark[0] == 'Q' && mark[1] == 'G')
            e.unit = 2;
        else if (mark[0] == 'Q')
            e.unit = 1;
        else {
            STAT_MELD(int16_t{25}, q.line, q.name.data(), static_cast<int32_t>(q.name.size()));
            return -98;
        }
        double value = 0;
        int16_t st = d::number(value);
        e.station = value;
        if (st != 0) {
            STAT_MELD(int16_t{24}, q.line, q.name.data(), static_cast<int32_t>(q.name.size()));
            return st == 10 ? int16_t{10} : int16_t{2};
        }
        st = d::number(value);
        e.value = value;
        if (st != 0) {
            STAT_MELD(int16_t{26}, q.line, q.name.data(), static_cast<int32_t>(q.name.size()));
            return st == 10 ? int16_t{10} : int16_t{2};
        }
        std::string code;
        // A statement without a ramp code is linear, and a code that ramp_kind numbers 0 is stored
        // as 1 too, so a statement that was read never carries kind 0.
        e.kind = 1;
        if (d::token(code, 2) == 0 && !code.empty()) {
            char c[2] = {code[0], code.size() > 1 ? code[1] : ' '};
            // Cross-fall codes are upper case and have no "L ": no code is linear.
            const auto lower = [](char ch) { return ch >= 'a' && ch <= 'z'; };
            const bool listed = !(c[0] == 'L' && c[1] == ' ') && !lower(c[0]) && !lower(c[1]);
            const int k = listed ? d::ramp_kind(c) : -1;
            if (k < 0) {
                STAT_MELD(int16_t{27}, q.line, q.name.data(), static_cast<int32_t>(q.name.size()));
                return -99;
            }
            e.kind = static_cast<int16_t>(k == 0 ? 1 : k);
        }
        out = e;
        return 0;
    }
}

// Line counter and end flag go back together with the file position; with eof still set, shift
// would refuse to read the file again.
int16_t rewind_file(Que& q) {
    q.line = 0;
    q.eof = false;
    return C_LSEEK(q.file, int32_t{0}, int16_t{0}) < 0 ? int16_t{-2} : int16_t{0};
}

// Moves the window on by one statement; at the end of the file E2 moves
// into E1 once.
int16_t shift(Que& q) {
    if (q.eof) return 2;
    QueElement next{};
    const int16_t st = read_statement(q, next);
    if (st == 2) {
        q.eof = true;
        // With statements at 0, 100 and 200 the window (0, 100, 200) becomes (100, 200, 200) here.
        // The pair E1, E2 then has no length, and a station of 250 gets the last value with status
        // 2. Equal stations mean there is nothing left to move.
        if (q.e[1].station != q.e[2].station) {
            q.e[0] = q.e[1];
            q.e0_real = true;
            q.e[1] = q.e[2];
        }
        return 2;
    }
    if (st != 0) return st;
    q.e[0] = q.e[1];
    q.e[1] = q.e[2];
    q.e[2] = next;
    // Once true it stays true while the window moves on, even if two later statements share a
    // station; only an emptied or repositioned window clears it.
    q.e0_real = q.e[0].station != q.e[1].station || q.e0_real;
    // Flag 0 on E1 means a straight line between two values of the same unit; a ramp shape or a
    // change of unit up to E2 sets it to 1.
    const bool plain = q.e[1].unit == q.e[2].unit && q.e[1].kind == 1;
    q.e[1].flag = plain ? 0 : 1;
    return 0;
}

// Restarts the window at the top of the file: the first statement fills all three slots, then one
// shift brings the second into E2. A file without any statement gives -4. A file with a single
// statement is valid and leaves three equal slots, so its value holds everywhere.
int16_t reposition(Que& q) {
    if (rewind_file(q) != 0) return -2;
    QueElement first{};
    const int16_t st = read_statement(q, first);
    if (st != 0) return st == 2 ? int16_t{-4} : st;
    q.e[0] = q.e[1] = q.e[2] = first;
    q.e0_real = false;
    const int16_t s2 = shift(q);
    return s2 == 2 ? int16_t{0} : s2;
}

bool sg_or_cg(const QueElement& a, const QueElement& b, int kind) { return a.kind == kind && b.kind == kind; }

// p and q are the ends interpolated between; g is the statement whose kind and unit the result
// carries. first_interval says that x lies before E1 in a pair spanning E0 to E2, which changes
// how interpolate finds the ramp length.
struct Pair {
    QueElement p, q, g;
    bool first_interval = false;
    bool second_half = false;
};

// Positions the window at x and picks the governing pair; 0 or a status
// (-97 outside the pair of an incremental call).
int16_t position(Que& q, double x, bool incremental, Pair& out) {
    QueElement* e = q.e;
    // Two statements of kind 8 or 10 at one station give no first interval to work with, so the
    // window moves on by one. Reaching the end of the file (2) is no error here.
    if (!incremental && e[0].station == e[1].station && (sg_or_cg(e[0], e[1], 8) || sg_or_cg(e[0], e[1], 10)) &&
        e[0].station < kMax) {
        if (const int16_t st = shift(q); st < 0 || st == 10) return st;
    }
    // A stepped call never moves the window backward or past E2; it gives up with -97 and evaluate
    // hands the caller E2 instead.
    if (incremental && (x < e[0].station || x > e[2].station)) return -97;
    bool before = x < e[0].station;
    if (!before && x < e[1].station) {
        // Two neighbours of kind 8, or two of kind 10, form one ramp from E0 to E2, so a station
        // between E0 and E1 can be answered without reading the file again.
        if (q.e0_real && (sg_or_cg(e[0], e[1], 8) || sg_or_cg(e[0], e[1], 10))) {
            out = {e[0], e[2], e[0], true, false};
            return 0;
        }
        if (incremental) return -97;
        // E0 to E1 is no pair of its own here, so a free call starts over from the top of the file
        // and lets the loop below bring x between E1 and E2.
        before = true;
    }
    if (before && !incremental) {
        if (const int16_t st = reposition(q); st != 0) return st;
    }
    if (!incremental) {
        // For statements at 0, 100, 200 and 300 and x = 250 the window goes (0, 0, 100), (0, 100,
        // 200), (100, 200, 300) and stops, with x between E1 and E2. The eof test ends the loop
        // for stations behind the last statement.
        while (x > e[2].station && !q.eof) {
            const int16_t st = shift(q);
            if (st < 0 || st == 10) return st;
        }
    }
    if (e[1].kind != 8 || !q.e0_real) {
        out = {e[1], e[2], e[1], false, false};
    } else if (e[0].kind == 8) {
        out = {e[0], e[2], e[0], false, false};
    } else if (e[2].kind == 8 || e[2].kind == 10) {
        if (incremental) return -97;
        const int16_t st = shift(q);
        if (st < 0 || st == 10) return st;
        out = {e[0], e[2], e[0], false, false};
    } else {
        // A lone SG statement ramps to the next one like a sine ramp.
        out = {e[1], e[2], e[1], false, false};
    }
    // True when the pair starts at E1 and the statement before it has the same kind. ramp_value
    // and ramp_rate receive it along with the kind to choose the part of the shape.
    out.second_half = q.e0_real && e[0].kind == out.p.kind && e[0].station < out.p.station;
    return 0;
}

// Value at x over the pair; the status 0, 1 before, 2 after.
int16_t interpolate(const Que& q, const Pair& pr, double x, double& value, bool& converted) {
    QueElement p = pr.p, r = pr.q;
    converted = false;
    // Percent and degrees cannot be interpolated against each other, so a mixed pair is worked out
    // in degrees; converted tells element_at that the value no longer has the unit of the
    // statement.
    if (p.unit != r.unit) {
        if (p.unit == 1) p.value = to_degrees(p.value);
        if (r.unit == 1) r.value = to_degrees(r.value);
        p.unit = r.unit = 2;
        converted = true;
    }
    // Outside the pair the nearer end value is held and nothing is extrapolated.
    if (x < p.station) {
        value = p.value;
        return 1;
    }
    if (x > r.station) {
        value = r.value;
        return 2;
    }
    // Must come before the ramp formulas, which would otherwise be given a length of zero.
    if (p.station == r.station) {
        value = p.value;
        return 0;
    }
    const double dq = r.value - p.value;
    double len = r.station - p.station, off = x - p.station;
    // For these kinds the ramp length comes from LG_SICO_GS, based on the distance from E1 to its
    // neighbour, and need not equal the distance between the stations. In the first interval the
    // offset counts from p; otherwise the ramp is laid back from r. With r at 200 and a length of
    // 95 it starts at 105, so x = 150 gives 45, while x = 100 gives -5 and is clamped to 0.
    if (p.kind == 8 || p.kind == 10) {
        int16_t k = p.kind;
        if (pr.first_interval) {
            len = std::fabs(LG_SICO_GS(k, p.value, r.value, -(q.e[1].station - q.e[0].station)));
        } else {
            len = std::fabs(LG_SICO_GS(k, r.value, p.value, q.e[2].station - q.e[1].station));
            off = x - (r.station - len);
        }
        if (off < 0) off = 0;
        if (off > len) off = len;
    }
    // Kind 7 holds the first value over the whole interval instead of running toward the next one.
    value = p.kind == 7 ? p.value : d::ramp_value(p.kind, pr.second_half, off, p.value, len, dq);
    return 0;
}

// The pair's element carried to x with the value found there; a value
// converted to percent says so in its unit and flag.
QueElement element_at(const Que& q, const Pair& pr, double x, int16_t& status) {
    double value = 0;
    bool converted = false;
    status = interpolate(q, pr, x, value, converted);
    QueElement out = pr.g;
    out.station = x;
    out.value = value;
    // Mixed units leave interpolate in degrees, hence unit 2 whatever unit the governing statement
    // has; convert_element can then still bring the result to the unit asked for.
    if (converted) {
        out.unit = 2;
        out.flag = 1;
    }
    return out;
}

// 1 asks for percent, 2 for degrees; other values leave the element as it is. Flag 1 marks a value
// that was changed, and an element already in the wanted unit keeps its flag.
void convert_element(QueElement& e, int16_t convert) {
    if (convert == 1 && e.unit == 2) {
        e.value = to_percent(e.value);
        e.unit = 1;
        e.flag = 1;
    } else if (convert == 2 && e.unit == 1) {
        e.value = to_degrees(e.value);
        e.unit = 2;
        e.flag = 1;
    }
}

// Evaluates at el.station and overwrites el with the result, but leaves it alone on an error.
// Returns 0 inside the pair, 1 before it, 2 after it, 9 when a stepped call left the window, and a
// negative status on failure. A caller that passes twist must pass kind as well.
int16_t evaluate(Que& q, int16_t mode, int16_t convert, QueElement& el, double* twist = nullptr,
                 int16_t* kind = nullptr) {
    // A window emptied by stepping holds no pair to go on from.
    const bool incremental = mode == 1 && g_last_mode == 1 && q.e[0].station < kMax;
    g_last_mode = mode;
    const double x = el.station;
    Pair pr{};
    const int16_t st = position(q, x, incremental, pr);
    if (st == -97) {
        // The caller gets the statement at E2, station included, to go on from. Clearing the last
        // mode makes the next call position freely even if it asks for a step again.
        el = q.e[2];
        convert_element(el, convert);
        g_last_mode = 0;
        return 9;
    }
    // A positive read status such as 10 is negated so that it cannot be taken for one of the
    // results 1, 2 or 9.
    if (st != 0) return st < 0 ? st : static_cast<int16_t>(-st);
    int16_t r = 0;
    QueElement out = element_at(q, pr, x, r);
    convert_element(out, convert);
    el = out;
    if (twist != nullptr) {
        // Both ends must be in one unit before their difference is taken: the requested one, or
        // that of the first end when no conversion is asked for. A pair without length or without
        // change has twist 0, which also avoids a division by zero.
        QueElement a = pr.p, b = pr.q;
        convert_element(a, convert != 0 ? convert : a.unit);
        convert_element(b, convert != 0 ? convert : a.unit);
        const double len = b.station - a.station, dq = b.value - a.value;
        *twist = (len == 0 || dq == 0) ? 0.0 : d::ramp_rate(a.kind, pr.second_half, x - a.station, len, dq);
        *kind = pr.g.kind;
    }
    return r;
}

int32_t handler_body(const int16_t& message, void* record, void* a, void* b) {
    switch (message) {
        case 0: {
            d::set_object_name(record, "QUEROBJ", 7);
            auto q = std::make_unique<Que>();
            reset_window(*q);
            // Inserted while the unique_ptr still owns the state: if the insertion runs out of
            // memory, the state is freed and the record has nothing attached.
            g_objects.insert(q.get());
            d::attach_state(record, q.release());
            d::version_check(g_version_done);
            return 0;
        }
        case 5: return kRecordSize;
        case 9: {
            Que* q = d::state_of<Que>(record);
            // Deletes only a state that is still listed, so a record destroyed after
            // reset_crossfall does not free it a second time.
            if (g_objects.erase(q) != 0) delete q;
            d::attach_state<Que>(record, nullptr);
            return 0;
        }
        default: break;
    }
    Que* found = d::state_of<Que>(record);
    if (found == nullptr || g_objects.count(found) == 0) return -1;
    Que& q = *found;
    switch (message) {
        case d::kMsgSetState: {
            // The caller's window, file handle included (see chain.h).
            const auto& st = *static_cast<const chain::QueState*>(a);
            // Has to come first: a refused handle leaves the object unchanged, and an accepted one
            // has already closed the object's former file.
            if (d::take_over_file(q.file, st.file, -1) != 0) return -1;
            q.file = st.file;
            for (int i = 0; i < 3; ++i) q.e[i] = st.e[i];
            q.cur = st.e[1];
            q.refs = st.refs;
            q.line = st.line;
            q.e0_real = (st.flags & 1) != 0;
            q.eof = (st.flags & 2) != 0;
            return 0;
        }
        case d::kMsgSetName: {
            // Reads 13 characters whatever the name's length, so the sender must supply the full
            // padded field, as vlk_name does.
            const std::string n = d::trimmed(std::string(static_cast<const char*>(a), 13));
            d::set_object_name(record, n.data(), n.size());
            q.name = n;
            return 0;
        }
        // Needs the name set beforehand. The old handle is cleared before the new open, so a
        // failed open leaves the object without a file and not with a closed handle.
        case d::kMsgOpen: {
            if (q.file > 0) {
                (void)C_CLOSE(q.file);  // opened for reading: nothing to lose
                q.file = 0;
            }
            std::string n = q.name;
            n.push_back('\0');
            const int16_t h = C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0});
            if (h < 0) return h;
            q.file = h;
            q.line = 0;
            return 0;
        }
        case d::kMsgAddRef: ++q.refs; return q.refs;
        case d::kMsgRelease:
            // The count returned is what close_object acts on: above 0 the object stays, at 0 it
            // is removed from the registry. Without an open file the answer is -1, and the object
            // stays registered.
            if (q.refs >= 2) return --q.refs;
            if (q.file <= 0) {
                d::show_text(8823, q.name.c_str());
                return -1;
            }
            (void)C_CLOSE(q.file);  // opened for reading: nothing to lose
            q.file = 0;
            q.refs = 0;
            return 0;
        case d::kMsgReset: reset_window(q); return 0;
        case d::kQueStatementAt:
        case d::kQueFirst:
        // Reads on from where the file stands, and evaluations move that position too, so stepping
        // through statements should not be mixed with them.
        case d::kQueNext: {
            QueElement e{};
            int16_t st = 0;
            if (message != d::kQueNext) {
                if (rewind_file(q) != 0) return -2;
            }
            do {
                // Only the search by station repeats, up to the first statement at or behind the
                // wanted one; the other two messages read exactly one statement.
                st = read_statement(q, e);
            } while (st == 0 && message == d::kQueStatementAt && e.station < static_cast<QueElement*>(a)->station);
            // Reading has moved the file away from the window, so the window is emptied and the
            // next evaluation starts from the top.
            reset_window(q);
            if (st != 0) return st == 10 ? int16_t{2} : st;
            q.cur = e;
            return 0;
        }
        case d::kQueValueFree:
        case d::kQueValueStepped:
            return evaluate(q, static_cast<int16_t>(message - d::kQueValueFree), *static_cast<int16_t*>(b),
                            *static_cast<QueElement*>(a));
        case d::kQueTwist: {
            auto* args = static_cast<double*>(a);  // [0] station in, [1] twist out; [2] convert
            QueElement e{};
            e.station = args[0];
            int16_t kind = 0;
            // Runs as a free evaluation and so also ends a stepped sequence; the element itself is
            // dropped and only twist and kind go back.
            const int16_t st = evaluate(q, 0, static_cast<int16_t>(args[2]), e, &args[1], &kind);
            *static_cast<int16_t*>(b) = kind;
            return st;
        }
        case d::kQueCurrent: {
            // Converts a copy, so the stored statement keeps its unit from the file and can be
            // fetched again in another one.
            QueElement e = q.cur;
            convert_element(e, *static_cast<int16_t*>(b));
            *static_cast<QueElement*>(a) = e;
            return 0;
        }
        default: return 0;
    }
}

// Refused memory fails the message in the handler itself (-1): a creation
// that fails is taken out of the registry again, with nothing attached.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    try {
        return handler_body(message, record, a, b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

namespace chain::detail {
// Meant for positive handles only: an object without a file holds 0 and would match that.
bool crossfall_holds(int16_t file) {
    for (const Que* q : g_objects)
        if (q->file == file) return true;
    return false;
}

// The registry records are not touched and still point to the deleted states; clearing the set is
// what makes the handler turn them away. Unit 63 is the one QUEAUF opens in mode 1.
void reset_crossfall() {
    for (Que* q : g_objects) {
        if (q->file > 0) (void)C_CLOSE(q->file);  // opened for reading: nothing to lose
        delete q;
    }
    g_objects.clear();
    g_version_done = false;
    g_last_mode = 0;
    g_legacy = 0;
    rt::close(63);
}
}  // namespace chain::detail

int16_t QUE_HAND(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    return d::named_object("QUE", axis, fileno);
}

// A file that is already open is not opened again: the same handle comes back with one more
// reference, so each successful call needs its own QUE_ZU. Bit 0 of flags asks for a message on
// failure.
int16_t QUE_AUF(const int16_t& flags, const int16_t& axis, const int16_t& fileno) {
    const int16_t h = d::open_object("QUE", axis, fileno, handler, d::kMsgReset, nullptr);
    if (h < 0 && (flags & 1) != 0) d::show_text(8822, d::trimmed(d::vlk_name("QUE", axis, fileno)).c_str());
    return h;
}

int16_t QUE_ZU(const int16_t&, const int16_t& handle) { return d::close_object(handle); }

int16_t QUE_HPLES(const int16_t& mode, const int16_t& convert, const int16_t& handle, void* element) {
    if (mode < 0 || mode > 2) return 2;
    // The mode is added to the message number, so the three statement messages must stay
    // consecutive. For a search, element brings in the station; at the end (2) or on an error it
    // is left unwritten.
    const int32_t r = POZ_CALL(static_cast<int16_t>(d::kQueStatementAt + mode), handle, element, nullptr);
    if (r < 0 || r == 2) return static_cast<int16_t>(r);
    int16_t c = convert;
    return static_cast<int16_t>(POZ_CALL(d::kQueCurrent, handle, element, &c));
}

int16_t QUE_KLPKT(const int16_t& mode, const int16_t& convert, const int16_t& handle, void* element) {
    int16_t c = convert;
    const int16_t m = mode == 1 ? int16_t{1} : int16_t{0};
    return static_cast<int16_t>(POZ_CALL(static_cast<int16_t>(d::kQueValueFree + m), handle, element, &c));
}

int16_t QUE_FAVERW(const int16_t&, const int16_t& convert, const int16_t& handle, const double& station, int16_t& kind,
                   double& twist) {
    // The message carries only two pointers, so station, twist and the conversion code share one
    // array of doubles. On failure twist stays 0 and kind 0.
    double args[3] = {station, 0.0, static_cast<double>(convert)};
    kind = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(d::kQueTwist, handle, args, &kind));
    twist = args[1];
    return r;
}

int16_t UMR_NEIG(const int16_t& mode, const double& value, double& result) {
    if (mode == 0) {
        // The tangent has no value at 90 degrees and at each half turn from it: 270 leaves 90 and
        // is refused with -1, and so is -90. The result is not written then.
        const double m = std::fmod(value, 180.0);
        if (std::fabs(std::fabs(m) - 90.0) == 0) return -1;
        result = to_percent(value);
        return 0;
    }
    if (mode == 1) {
        result = to_degrees(value);
        return 0;
    }
    return -2;
}

void QUEAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    // Mode 1 creates a new file on unit 63 and involves no reader object; every other mode opens
    // the file for reading and keeps its handle for QUER.
    if (mode == 1) {
        const std::string name = d::trimmed(d::vlk_name("QUE", axis, fileno, 1));
        status = static_cast<int16_t>(rt::open(63, name, "NEW"));
        return;
    }
    const int16_t flags = 0;
    const int16_t h = QUE_AUF(flags, axis, fileno);
    if (h > 0) {
        g_legacy = h;
        status = 0;
    } else {
        status = h;
    }
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

void QUEZU() {
    if (g_legacy > 0) (void)QUE_ZU(int16_t{0}, g_legacy);  // opened for reading: nothing to lose
    g_legacy = 0;
}

void QUER(const int16_t& mode, double& station, float& value, int16_t& status) try {
    // Without an open file, or with a mode not listed below, the call returns with station, value
    // and status untouched.
    if (g_legacy <= 0) return;
    QueElement e{};
    e.station = station;
    const int16_t percent = 1;
    int16_t r = 0;
    if (mode == 0)
        r = QUE_KLPKT(int16_t{0}, percent, g_legacy, &e);
    else if (mode >= 10)
        r = QUE_KLPKT(int16_t{1}, percent, g_legacy, &e);
    else if (mode == 1 || mode == 2)
        r = QUE_HPLES(mode, percent, g_legacy, &e);
    else if (mode == 8)
        r = QUE_HPLES(int16_t{0}, percent, g_legacy, &e);
    else
        return;
    // The failure code 9 and the stepped result 9 meet here: errors become 9, while a step that
    // left the window becomes -1 and still delivers the station and value of E2.
    status = r < 0 ? int16_t{9} : r == 9 ? int16_t{-1} : r;
    if (status == 9) return;
    if (mode != 0 && status != 1 && status != 2) station = e.station;
    const bool stepping = mode == 1 || mode == 2 || mode == 8;
    // Status 2 has two meanings. After stepping no statement was read and e.value is only its
    // initial 0, so the caller's value is kept; after an evaluation it is the value held behind
    // the last statement.
    if (!(status == 2 && stepping)) value = static_cast<float>(e.value);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

// Evaluates a window supplied by the caller. A local Que, never registered and without a file,
// lets element_at and interpolate be used as they are; only the station of element is read, and
// the result replaces the whole element.
int16_t QUE_KLP_3HP(const int16_t&, const void* window, void* element) {
    Que q;
    std::memcpy(q.e, window, sizeof q.e);
    q.eof = true;  // no file behind the window
    q.e0_real = q.e[0].station < q.e[1].station;
    QueElement el;
    std::memcpy(&el, element, sizeof el);
    const double x = el.station;
    const QueElement* e = q.e;
    Pair pr{};
    // Chooses the pair without moving the window, so E0 to E1 serves as a pair of its own. For
    // linear statements of 2, 4 and 4 percent at 0, 100 and 200, x = 50 takes E0 and E1 and gives
    // 2 + 2 * 50 / 100 = 3.
    const bool spans = sg_or_cg(e[0], e[1], 8) || sg_or_cg(e[0], e[1], 10);
    if (q.e0_real && (spans || (e[1].kind == 8 && e[0].kind == 8)))
        pr = {e[0], e[2], e[0], x < e[1].station, false};
    else if (q.e0_real && x < e[1].station)
        pr = {e[0], e[1], e[0], false, false};
    else
        pr = {e[1], e[2], e[1], false, false};
    pr.second_half = q.e0_real && e[0].kind == pr.p.kind && e[0].station < pr.p.station;
    int16_t r = 0;
    QueElement out = element_at(q, pr, x, r);
    std::memcpy(element, &out, sizeof out);
    return r;
}
