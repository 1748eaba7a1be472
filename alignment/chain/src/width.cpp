// Width files: the BREITOBJ reader object, widths by linear, parabolic and
// rounded-linear change or from a second alignment, stepping and reporting
// statements, and the two legacy sets of entry points.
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
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/tokens.h"

using chain::BrtElement;
namespace d = chain::detail;

namespace {

constexpr double kStart = -1e20;
constexpr int16_t kRecordSize = 158;

struct Statement {
    int16_t kind = 0;  // 1 B, 2 V, 3 A1, 4 A2/AX, 5 A3, 6 VS, 9 end of file
    double station = kStart;
    double width = 0;
    double constant = 0;  // VS: tangent length
    int16_t axis2 = 0;
    double approx = 0;
    double distance = 0;
    double sign = 1;
};

struct Brt {
    int16_t refs = 1;
    int16_t file = 0;
    int16_t line = 0;
    int16_t axis = 0;
    int16_t open1 = 0, open2 = 0;  // alignments opened for A statements
    int16_t count = 0;             // statements read since the start
    Statement prev, cur;
    double last_eval = kStart;
    double res_width = 0;
    double last_width = 0;  // the result width of the last evaluation that did not fail for good
    int16_t res_code = 0;
    double reached = 0;
    bool fatal = false;
    bool geo_said = false;
    bool eof = false;
    bool lost = false;  // the file's position is not known: read anew from the start
    std::string name;
};

// A line that cannot be read: the evaluation fails as a statement error
// does, but not for good.
constexpr int16_t kUnread = -9;

std::set<Brt*> g_objects;  // every live object's state
bool g_version_done = false;

void meld(Brt& b, int16_t k) {
    STAT_MELD(k, b.line, b.name.data(), static_cast<int32_t>(b.name.size()));
    BEEP();
    b.fatal = true;
}

void close_alignments(Brt& b) {
    if (b.open1 > 0) AXZU(b.open1);
    if (b.open2 > 0 && b.open2 != b.open1) AXZU(b.open2);
    b.open1 = b.open2 = 0;
}

bool open_alignment(Brt& b, int16_t& slot, int16_t number) {
    if (slot == number) return true;
    if (slot > 0 && slot != b.open1 + b.open2 - slot) AXZU(slot);
    slot = 0;
    int16_t st = 0;
    AXAUF(int16_t{1}, number, st);
    if (st != 0) {
        const std::string n = std::to_string(number);
        d::show_text(8811, n.c_str(), b.name.c_str());
        BEEP();
        b.fatal = true;
        return false;
    }
    slot = number;
    return true;
}

void geometry_error(Brt& b, int16_t text) {
    if (b.geo_said) return;
    b.geo_said = true;
    d::show_text(text, b.name.c_str());
}

// Width of A statement s at station x by the geometry; false on failure.
bool geometry_width(Brt& b, const Statement& s, double x, double& w) {
    int16_t st = 0;
    double o = 0;
    if (s.kind == 3) {
        double sta = x, e = 0, n = 0, r = 0, p = 0, dir = 0;
        ACHSXY(b.axis, sta, e, n, r, p, dir, st);
        if (st > 2) {
            geometry_error(b, 8813);
            return false;
        }
        double pe = e + s.constant * std::cos(dir), pn = n - s.constant * std::sin(dir);
        double sta2 = s.approx, off = 0, fe = 0, fn = 0, az = 0;
        SENKAB(int16_t{2}, s.axis2, pe, pn, s.axis2, sta2, off, fe, fn, az, st);
        if (st > 2) {
            geometry_error(b, 8814);
            return false;
        }
        o = off;
        w = s.sign * o + s.distance;
        return true;
    }
    if (s.kind == 4) {
        double a3 = x, a4 = 0, sta2 = s.approx, a7 = 0, a8 = 0, a9 = 0, a10 = 0;
        SENKAB(int16_t{1}, b.axis, a3, a4, s.axis2, sta2, a7, a8, a9, a10, st);
        if (st > 2) {
            geometry_error(b, 8814);
            return false;
        }
        w = s.sign * a4 + s.constant;
        return true;
    }
    double sta2 = s.approx, off2 = 0;
    AX2MIT(b.axis, x, s.distance, o, s.axis2, sta2, off2, st);
    if (st > 2) {
        geometry_error(b, 8815);
        return false;
    }
    w = s.sign * o + s.constant;
    return true;
}

// Reads the next statement into out: 0, 2 at the end, -9 a statement error
// (shown) or a line that cannot be read, -3 a geometry error. An A statement
// whose width cannot be found at its own station is not passed over: the
// file is put back to its line, so every later call beyond it fails too
// rather than bridging it. A line that cannot be read is not the end: the
// file is put back to it as well, so the next call reads it again; where
// the file cannot be put back, the next evaluation reads it from its start.
int16_t read_statement(Brt& b, Statement& out) {
    for (;;) {
        const int32_t here = C_LSEEK(b.file, int32_t{0}, int16_t{1});
        const int16_t got = LREADL(b.file);
        if (got == 1) return 2;
        if (got != 0) {
            b.lost = here < 0 || C_LSEEK(b.file, here, int16_t{0}) < 0;
            return kUnread;
        }
        ++b.line;
        std::string key;
        if (d::token(key, 6) != 0 || key.empty() || key[0] == '*') continue;
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Statement s;
        if (key == "B")
            s.kind = 1;
        else if (key == "V")
            s.kind = 2;
        else if (key == "VS")
            s.kind = 6;
        else if (key.size() >= 2 && key[0] == 'A' &&
                 (key[1] == '1' || key[1] == '2' || key[1] == '3' || key[1] == 'X') &&
                 (key.size() == 2 || (key.size() == 3 && key[2] == 'M'))) {
            s.kind = key[1] == '1' ? 3 : key[1] == '3' ? 5 : 4;
            s.sign = key.size() == 3 ? -1 : 1;
        } else {
            continue;
        }
        if (d::number(s.station) != 0) {
            meld(b, 4);
            return -9;
        }
        if (s.kind == 1 || s.kind == 2 || s.kind == 6) {
            if (d::number(s.width) != 0) {
                meld(b, 6);
                return -9;
            }
            if (s.kind == 6) {
                s.constant = 7.5;
                double t = 0;
                const int16_t st = d::number(t);
                if (st == 10) {
                    meld(b, 12);
                    return -9;
                }
                if (st == 0) s.constant = t;
            }
        } else {
            if (d::number(s.constant) != 0) {
                meld(b, 7);
                return -9;
            }
            double n2 = 0;
            if (d::number(n2) != 0 || n2 < 1 || n2 > 999) {
                meld(b, 8);
                return -9;
            }
            s.axis2 = static_cast<int16_t>(n2);
            if (d::number(s.approx) != 0) {
                meld(b, 9);
                return -9;
            }
            if (d::number(s.distance) != 0) {
                meld(b, 10);
                return -9;
            }
            if (!open_alignment(b, b.open1, b.axis) || !open_alignment(b, b.open2, s.axis2)) return -9;
            if (!geometry_width(b, s, s.station, s.width)) {
                b.lost = here < 0 || C_LSEEK(b.file, here, int16_t{0}) < 0;
                if (!b.lost) --b.line;
                return -3;
            }
        }
        out = s;
        return 0;
    }
}

// Back to the file's start with nothing read; false when the seek fails
// (the position stays unknown, and the next evaluation tries again).
bool rewind_file(Brt& b) {
    b.lost = C_LSEEK(b.file, int32_t{0}, int16_t{0}) < 0;
    b.line = 0;
    b.count = 0;
    b.prev = Statement{};
    b.cur = Statement{};
    b.eof = false;
    return !b.lost;
}

// Width inside the section prev..cur at x.
bool section_width(Brt& b, double x, double& w) {
    const Statement &p = b.prev, &c = b.cur;
    double len = c.station - p.station;
    if (len <= 0) len = 0.001;
    const double dd = x - p.station, t = dd / len, dw = c.width - p.width;
    switch (c.kind) {
        case 2: w = t <= 0.5 ? p.width + 2 * t * t * dw : c.width - 2 * (1 - t) * (1 - t) * dw; return true;
        case 6: {
            const double tt = c.constant;
            if (len < 4 * tt || tt <= 0) break;
            const double m = len - 2 * tt, s = dw / m;
            if (dd < 2 * tt)
                w = p.width + s * dd * dd / (4 * tt);
            else if (dd >= m)
                w = p.width + dw - s * (len - dd) * (len - dd) / (4 * tt);
            else
                w = p.width + s * (dd - tt);
            return true;
        }
        case 3:
        case 4:
        case 5: return geometry_width(b, c, x, w);
        default: break;
    }
    w = p.width + dw * t;
    return true;
}

int16_t report(Brt& b, int16_t result) {
    b.res_width = b.cur.width;
    b.res_code = static_cast<int16_t>(b.cur.kind + 1000);
    b.reached = b.cur.station;
    b.last_eval = b.cur.station;
    return result;
}

// Reads the next statement into cur (prev := cur); 0, 2 at the end, or an error.
int16_t advance(Brt& b) {
    if (b.eof) return 2;
    Statement s;
    const int16_t st = read_statement(b, s);
    if (st == 2) {
        b.eof = true;
        return 2;
    }
    if (st != 0) return st;
    b.prev = b.cur;
    b.cur = s;
    ++b.count;
    return 0;
}

int16_t at_end(Brt& b) {
    b.res_code = 9;
    b.res_width = b.cur.width;
    b.reached = b.cur.station;
    return 2;
}

int16_t evaluate_once(Brt& b, int16_t mode, double x) {
    // A geometry error answers with the last result width.
    auto fail = [&](int16_t st) {
        b.res_width = st == -3 || st == kUnread ? b.last_width : b.cur.width;
        return st;
    };
    if (mode == 8) return report(b, 0);
    if (mode == 1 || mode == 3) {
        if (!rewind_file(b)) return fail(kUnread);
        const int16_t st = advance(b);
        if (st == 2) return at_end(b);
        if (st != 0) return fail(st);
        if (mode == 3 && b.cur.kind != 1) {
            d::show_text(8805, b.name.c_str());
            BEEP();
            b.fatal = true;
            return fail(-9);
        }
        return report(b, 0);
    }
    // Where a failed read left the position unknown, the file is read anew.
    if (b.lost && !rewind_file(b)) return fail(kUnread);
    if (mode == 2) {
        if (b.count > 0 && b.last_eval < b.cur.station) return report(b, -1);
        const int16_t st = advance(b);
        if (st == 2) return at_end(b);
        if (st != 0) return fail(st);
        return report(b, 0);
    }
    for (bool rewound = false;;) {
        if (mode == 4 && b.count > 0 && x >= b.cur.station && b.cur.station != b.last_eval) return report(b, 9);
        if (b.count > 0 && x <= b.cur.station) {
            if (b.count == 1 && x < b.cur.station) {
                b.res_width = b.cur.width;
                b.res_code = b.cur.kind;
                b.reached = x;
                b.last_eval = x;
                return 1;
            }
            if (x > b.prev.station || b.count == 1) {
                double w = 0;
                if (x == b.cur.station)
                    w = b.cur.width;
                else if (!section_width(b, x, w))
                    return fail(-3);
                b.res_width = w;
                b.res_code = x == b.cur.station ? static_cast<int16_t>(b.cur.kind + 1000) : b.cur.kind;
                b.reached = x;
                b.last_eval = x;
                return 0;
            }
            // Once per call: stations out of order cannot make it go round.
            if (rewound) return fail(-9);
            rewound = true;
            if (!rewind_file(b)) return fail(kUnread);
            continue;
        }
        if (b.eof) return at_end(b);
        const int16_t st = advance(b);
        if (st == 2) return at_end(b);
        if (st != 0) return fail(st);
    }
}

// After a statement error every evaluation answers -9 with the width of the
// last one before it.
int16_t evaluate(Brt& b, int16_t mode, double x) {
    if (b.fatal) {
        b.res_width = b.last_width;
        return -9;
    }
    const int16_t result = evaluate_once(b, mode, x);
    if (b.fatal)
        b.res_width = b.last_width;
    else
        b.last_width = b.res_width;
    return result;
}

// Message 100: the object takes the caller's state block, its file handle
// included (see chain.h). The alignments the object opened stay its own: it
// closes them, and opens those of the block's statements itself when needed.
int16_t take_state(Brt& b, const chain::BrtState& s) {
    if (d::take_over_file(b.file, s.file, s.file > 0 ? s.next_line : -1) != 0) return -1;
    b.file = s.file;
    b.refs = s.refs;
    b.line = s.line;
    b.axis = s.axis1;
    b.prev = Statement{};
    b.cur = Statement{};
    b.prev.kind = s.prev_kind;
    b.prev.station = s.prev_station;
    b.prev.width = s.prev_width;
    b.eof = s.kind == 9;
    b.cur.kind = s.kind;
    b.cur.station = s.station;
    b.cur.width = s.cur_width;
    b.cur.axis2 = s.axis2;
    b.cur.approx = s.approx;
    b.cur.sign = s.sign;
    if (s.kind == 6) {
        b.cur.constant = s.distance;
    } else {
        b.cur.constant = s.constant;
        b.cur.distance = s.distance;
    }
    b.count = static_cast<int16_t>((s.kind != 0 ? 1 : 0) + (s.prev_kind != 0 ? 1 : 0));
    b.last_eval = s.last_eval;
    b.res_width = s.width;
    b.last_width = s.last_width;
    b.res_code = s.code;
    b.reached = s.requested;
    b.fatal = s.fatal != 0;
    b.geo_said = s.geo_said != 0;
    b.lost = false;
    return 0;
}

int32_t handler_body(const int16_t& message, void* record, void* a, void* bb) {
    switch (message) {
        case 0: {
            d::set_object_name(record, "BREITOBJ", 8);
            auto b = std::make_unique<Brt>();
            g_objects.insert(b.get());
            d::attach_state(record, b.release());
            d::version_check(g_version_done);
            return 0;
        }
        case 5: return kRecordSize;
        case 9: {
            Brt* b = d::state_of<Brt>(record);
            if (g_objects.erase(b) != 0) {
                close_alignments(*b);
                delete b;
            }
            d::attach_state<Brt>(record, nullptr);
            return 0;
        }
        default: break;
    }
    Brt* found = d::state_of<Brt>(record);
    if (found == nullptr || g_objects.count(found) == 0) return -1;
    Brt& b = *found;
    switch (message) {
        case d::kMsgSetState: return take_state(b, *static_cast<const chain::BrtState*>(a));
        case d::kMsgSetName:
            b.name = d::trimmed(std::string(static_cast<const char*>(a), 13));
            d::set_object_name(record, b.name.data(), b.name.size());
            return 0;
        case d::kMsgOpen: {
            if (b.file > 0) (void)C_CLOSE(b.file);  // opened for reading: nothing to lose
            b.file = 0;
            std::string n = b.name;
            n.push_back('\0');
            const int16_t h = C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0});
            if (h < 0) return h;
            b.file = h;
            // A new handle stands at the start; should the seek fail all the
            // same, the first evaluation rewinds again.
            if (!rewind_file(b)) b.lost = true;
            return 0;
        }
        case d::kMsgAddRef: return ++b.refs;
        case d::kMsgRelease:
            if (b.refs >= 2) return --b.refs;
            close_alignments(b);
            if (b.file <= 0) {
                d::show_text(8803, b.name.c_str());
                return -1;
            }
            (void)C_CLOSE(b.file);  // opened for reading: nothing to lose
            b.file = 0;
            b.refs = 0;
            return 0;
        case d::kBrtEvaluate: return evaluate(b, *static_cast<int16_t*>(bb), *static_cast<double*>(a));
        case d::kBrtWidth: *static_cast<double*>(a) = b.res_width; return 0;
        case d::kBrtCode: *static_cast<int16_t*>(a) = b.res_code; return 0;
        case d::kBrtReached: *static_cast<double*>(a) = b.reached; return 0;
        case d::kBrtStep: return evaluate(b, *static_cast<int16_t*>(bb), *static_cast<double*>(a));
        case d::kBrtEvaluateAll: {               // evaluation with all its results at once (BRT_KLPKT)
            auto* io = static_cast<double*>(a);  // [0] station in/reached out, [1] width out
            const int16_t r = evaluate(b, *static_cast<int16_t*>(bb), io[0]);
            io[0] = b.reached;
            io[1] = b.res_width;
            static_cast<int16_t*>(bb)[1] = b.res_code;
            return r;
        }
        case d::kBrtElement: {
            BrtElement e{};
            e.code = b.res_code;
            e.station = b.reached;
            e.width = b.res_width;
            const Statement& c = b.cur;
            if (c.kind == 6) e.constant = c.constant;
            if (c.kind >= 3 && c.kind <= 5) {
                e.station = c.station;
                e.constant = c.constant;
                e.axis2 = c.axis2;
                e.approx = c.approx;
                e.distance = c.distance;
            }
            std::memcpy(a, &e, sizeof e);
            return 0;
        }
        default: return 0;
    }
}

// Refused memory fails the message in the handler itself (-1): a creation
// that fails is taken out of the registry again, with nothing attached.
int32_t handler(const int16_t& message, void* record, void* a, void* bb) {
    try {
        return handler_body(message, record, a, bb);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t g_legacy[2] = {0, 0};

void legacy_open(int set, int16_t mode, int16_t axis, int16_t fileno, int16_t& status) {
    const int16_t h = BRT_AUF(mode, axis, fileno);
    if (h > 0) {
        g_legacy[set] = h;
        status = 0;
    } else {
        status = h;
    }
}

void legacy_close(int set) {
    if (g_legacy[set] > 0) (void)BRT_ZU(int16_t{0}, g_legacy[set]);  // opened for reading: nothing to lose
    g_legacy[set] = 0;
}

void legacy_width(int set, int16_t mode, double& station, float& width, int16_t& status) {
    const int16_t h = g_legacy[set];
    if (h <= 0) return;
    if (mode == 0 || mode == 8) {
        double w = 0;
        int16_t code = 0;
        const int16_t r = BRT_KLPKT(mode, h, station, w, code);
        width = static_cast<float>(w);
        status = mode == 8 ? code : r < -1 ? static_cast<int16_t>(-r) : r;
        return;
    }
    BrtElement e{};
    const int16_t r = BRT_HPLES(mode, h, station, &e);
    status = r < -1 ? static_cast<int16_t>(-r) : r == 0 ? e.code : r;
    station = e.station;
    width = static_cast<float>(e.width);
}

}  // namespace

namespace chain::detail {
bool width_holds(int16_t file) {
    for (const Brt* b : g_objects)
        if (b->file == file) return true;
    return false;
}

void reset_width() {
    for (Brt* b : g_objects) {
        if (b->file > 0) (void)C_CLOSE(b->file);  // opened for reading: nothing to lose
        delete b;
    }
    g_objects.clear();
    g_version_done = false;
    g_legacy[0] = g_legacy[1] = 0;
}
}  // namespace chain::detail

int16_t BRT_HAND(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    return d::named_object("BRT", axis, fileno);
}

int16_t BRT_AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno) {
    chain::BrtState s{};
    s.refs = 1;
    s.axis1 = axis;
    s.requested = s.prev_station = s.station = s.approx = s.last_eval = kStart;
    s.sign = 1;
    const int16_t h = d::open_object("BRT", axis, fileno, handler, d::kMsgSetState, &s);
    if (h < 0 && mode == 1) d::show_text(8802, d::trimmed(d::vlk_name("BRT", axis, fileno)).c_str());
    return h;
}

int16_t BRT_ZU(const int16_t&, const int16_t& handle) { return d::close_object(handle); }

int16_t BRT_KLPKT(const int16_t& mode, const int16_t& handle, double& station, double& width, int16_t& code) {
    int16_t m[2] = {mode == 1 ? int16_t{4} : mode, 0};
    double io[2] = {station, 0.0};
    const int32_t r = POZ_CALL(d::kBrtEvaluateAll, handle, io, m);
    if (r == screen::kPozUnknown) return -1;
    width = io[1];
    code = m[1];
    if (mode == 8 || r == 9) station = io[0];
    return static_cast<int16_t>(r);
}

int16_t BRT_HPLES(const int16_t& mode, const int16_t& handle, double& station, void* element) {
    int16_t m = mode == 0 ? int16_t{1} : mode == 1 ? int16_t{3} : mode;
    double x = station;
    const int32_t r = POZ_CALL(d::kBrtStep, handle, &x, &m);
    if (r == screen::kPozUnknown) return -1;
    POZ_CALL(d::kBrtElement, handle, element, nullptr);
    return static_cast<int16_t>(r);
}

void BRTAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    legacy_open(0, mode, axis, fileno, status);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}
void BR2AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    legacy_open(1, mode, axis, fileno, status);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}
void BRTZU() { legacy_close(0); }
void BR2ZU() { legacy_close(1); }
void BREITE(const int16_t& mode, double& station, float& width, int16_t& status) try {
    legacy_width(0, mode, station, width, status);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}
void BREIT2(const int16_t& mode, double& station, float& width, int16_t& status) try {
    legacy_width(1, mode, station, width, status);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}
