// Superelevation files: the UEBEROBJ reader object with its window of three
// statements, two values per statement with the ramp between them, and the
// rates of change.
#include <cmath>
#include <new>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "messages.h"
#include "screen/registry.h"
#include "velk/tokens.h"

namespace d = chain::detail;

namespace {

// The lowest finite double marks a window slot that holds no statement. An ordinary station lies
// above it, so an empty window makes position() read on, and evaluate() can tell a real previous
// statement from an unfilled slot.
constexpr double kLow = -1.7976931348623151e308;
constexpr int16_t kRecordSize = 132;

// Laid out as the file's callers see them: no padding.
#pragma pack(push, 1)
struct Entry {
    double station = kLow;
    float v1 = 0, v2 = 0;
    int16_t speed = 0;
    float deficiency = 0;
    char code[2] = {' ', ' '};
};

struct Result {
    double station = 0;
    float v1 = 0, v2 = 0;
    int16_t speed = 0;
    float deficiency = 0;
    int16_t kind = 0;
    float rate1 = 0, rate2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(Entry) == sizeof(chain::UebEntry), "statement entry");
static_assert(sizeof(Result) == sizeof(chain::UebResult), "result block (message 109)");
// Without the packing, deficiency would be aligned to offset 20 instead of 18 and the fields
// behind it would shift. Window and result are copied as raw bytes to and from the chain types, so
// size and offsets must both agree.
static_assert(offsetof(Result, speed) == 16 && offsetof(Result, deficiency) == 18 && offsetof(Result, kind) == 22 &&
                  offsetof(Result, rate1) == 24 && offsetof(Result, rate2) == 28,
              "result block fields");

// The window slides along the file: e[2] is the statement read last, e[1] normally opens the span
// being evaluated, and e[0] is the one before, needed to recognise a ramp that runs over two
// spans.
struct Ueb {
    Entry e[3];
    Result res;
    int16_t file = 0;
    int16_t line = 0;
    bool eof = false;
    std::string name;
};

std::map<const void*, Ueb> g_objects;

// What the line parser needs without an object behind it, so that L_ZEIL can use it on a bare file
// handle. Name and line are references: the counter advances in the owner's variable, and both
// must outlive the Reader.
struct Reader {
    int16_t file;
    const std::string& name;
    int16_t& line;
};

void meld(const Reader& u, int16_t k) { STAT_MELD(k, u.line, u.name.data(), static_cast<int32_t>(u.name.size())); }

// One statement: 0, 1 at the end, -98 bad mark, -99 bad ramp code, or the
// token reader's status after a message.
int16_t read_line(const Reader& u, Entry& out) {
    for (;;) {
        const int16_t st = LREADL(u.file);
        if (st != 0) return st;
        ++u.line;
        std::string mark;
        // Blank lines and those starting with '*' are skipped after the counter has moved, so
        // messages give the line's position in the file, not the number of the statement.
        if (d::token(mark, 13) != 0 || mark.empty() || mark[0] == '*') continue;
        if (mark[0] != 'U' && mark[0] != 'u') {
            meld(u, 17);
            return -98;
        }
        // Filled locally and handed over at the very end, so a line that fails halfway leaves the
        // caller's entry as it was.
        Entry e;
        int16_t t = d::number(e.station);
        if (t != 0) {
            meld(u, 18);
            return t;
        }
        double v = 0;
        t = d::number(v);
        if (t != 0) {
            meld(u, 19);
            return t;
        }
        e.v1 = static_cast<float>(v);
        t = d::number(v);
        if (t != 0) {
            meld(u, 19);
            return t;
        }
        e.v2 = static_cast<float>(v);
        std::string code;
        // Everything from the code on is optional. Without a code the line still counts, with two
        // blanks as code and zero speed and deficiency; speed is looked for only after a code, and
        // deficiency only after a speed.
        if (d::token(code, 2) == 0 && !code.empty()) {
            e.code[0] = code[0];
            e.code[1] = code.size() > 1 ? code[1] : ' ';
            if (d::ramp_kind(e.code) < 0) {
                meld(u, 20);
                return -99;
            }
            int16_t speed = 0;
            INTTOK(speed, t);
            // Only status 10 is an error here. Another nonzero status just ends the line's
            // optional part, and the fields not read keep their zeros.
            if (t == 10) {
                meld(u, 21);
                return t;
            }
            if (t == 0) {
                e.speed = speed;
                float def = 0;
                RTOK(def, t);
                if (t == 10) {
                    meld(u, 45);
                    return t;
                }
                if (t == 0) e.deficiency = def;
            }
        }
        out = e;
        return 0;
    }
}

int16_t read_line(Ueb& u, Entry& out) { return read_line(Reader{u.file, u.name, u.line}, out); }

// Shifts the window by one statement, but only once the new one has been read: at the end of the
// file (1) or on an error the old window stays. The parser's different failures all become -2
// here.
int16_t read_next(Ueb& u) {
    Entry e;
    const int16_t st = read_line(u, e);
    if (st == 1) return 1;
    if (st != 0) return -2;
    u.e[0] = u.e[1];
    u.e[1] = u.e[2];
    u.e[2] = e;
    return 0;
}

// Back to the file's start with an empty window; false when the seek fails
// (the window is emptied all the same, so nothing stale is evaluated).
bool rewind_file(Ueb& u) {
    u.line = 0;
    for (Entry& e : u.e) e = Entry{};
    return C_LSEEK(u.file, int32_t{0}, int16_t{0}) >= 0;
}

// Positions the window so that E1 <= x <= E2 where the file allows; 0, 2
// beyond the end, -2 read error.
int16_t position(Ueb& u, double x) {
    if (u.e[1].station <= x && x <= u.e[2].station) return 0;
    // The file is read forwards only, so a station before the window means starting again from the
    // top.
    if (x < u.e[2].station && !rewind_file(u)) return -2;
    // With statements at 100, 200 and 300 and x = 250, three reads leave e[0] = 100, e[1] = 200
    // and e[2] = 300. If the file ends first, the last statements stay in the window and 2 tells
    // the caller that x lies beyond them.
    while (x > u.e[2].station) {
        const int16_t st = read_next(u);
        if (st == 1) return 2;
        if (st != 0) return st;
    }
    // Just one statement has been read, because x is not beyond the first station. One more read
    // moves the first statement to e[1], so x = 50 before stations 100 and 200 gets the pair
    // 100/200. An end of file here is no error.
    if (u.e[1].station == kLow) {
        const int16_t st = read_next(u);
        if (st < 0) return st;
    }
    return 0;
}

// Interpolates both values at x and leaves them in u.res, to be fetched by a separate message. It
// returns 0, or 2 when x lies beyond the last statement, in which case the result is still filled;
// negative means no new result.
int16_t evaluate(Ueb& u, double x) {
    int16_t st = position(u, x);
    if (st < 0) return st;
    // These must be copies: the read-ahead below rewinds the file and refills u.e, while s and t
    // have to keep the ends of the ramp.
    Entry s = u.e[1], t = u.e[2];
    const int kind = d::ramp_kind(s.code);
    if (kind < 0) return -99;
    // Kinds 8 and 10 form one ramp over two spans when neighbouring statements share the code.
    // With the code at 100 and 150 and a next statement at 200, x = 170 finds its start in e[0],
    // while x = 120 must read ahead for the end at 200. Both are then evaluated over the same
    // length of 100, at offsets 70 and 20.
    if (kind == 8 || kind == 10) {
        if (std::memcmp(u.e[0].code, s.code, 2) == 0 && u.e[0].station > kLow) {
            s = u.e[0];
        } else if (std::memcmp(u.e[2].code, s.code, 2) == 0) {
            Entry ahead;
            const int16_t r = read_line(u, ahead);
            if (r == 0) t = ahead;
            // Rebuild the window up to x: the read-ahead moved the file on.
            // A statement behind the ramp that cannot be read is an error
            // of the evaluation, not a ramp that ends early.
            if (!rewind_file(u) || (r != 0 && r != 1)) return -2;
            const int16_t p = position(u, x);
            if (p < 0) return p;
        }
    }
    // Kinds 2 and 4 are not joined: each span keeps its own length and end values, and the flag
    // tells ramp_value that the previous statement had the same kind, so this is the second part.
    const bool second = d::ramp_kind(u.e[0].code) == kind && (kind == 2 || kind == 4);
    Result& r = u.res;
    r.station = x;
    // Both ends can be the same station, for example right after kUebFirst, which fills the window
    // with copies of one statement; the test keeps a zero length out of ramp_value. Kind 0 is not
    // interpolated and holds the value of s up to and including t. Before the first statement, its
    // values apply.
    if (s.station <= x && x <= t.station && t.station != s.station && kind != 0) {
        const double len = t.station - s.station;
        r.v1 = static_cast<float>(d::ramp_value(kind, second, x - s.station, s.v1, len, double{t.v1} - s.v1));
        r.v2 = static_cast<float>(d::ramp_value(kind, second, x - s.station, s.v2, len, double{t.v2} - s.v2));
    } else if (x > t.station) {
        r.v1 = t.v1;
        r.v2 = t.v2;
    } else {
        r.v1 = s.v1;
        r.v2 = s.v2;
    }
    // Speed and deficiency come from e[1] even when the ramp was taken to start at e[0].
    r.speed = u.e[1].speed;
    r.deficiency = u.e[1].deficiency;
    r.kind = static_cast<int16_t>(kind);
    return st;
}

int32_t handler_body(const int16_t& message, void* record, void* a) {
    switch (message) {
        case 0:
            d::set_object_name(record, "UEBEROBJ", 8);
            g_objects[record] = Ueb{};
            return 0;
        case 5: return kRecordSize;
        // Dropping the state does not close its file, so kMsgRelease has to come first, as in
        // UEB_ZU.
        case 9: g_objects.erase(record); return 0;
        default: break;
    }
    // Looked up only after messages 0, 5 and 9 are done with, because operator[] creates an entry
    // for an unknown record and would bring an erased one back.
    Ueb& u = g_objects[record];
    switch (message) {
        case d::kMsgSetState: {
            // The caller's window and result, file handle included (see chain.h).
            const auto& st = *static_cast<const chain::UebState*>(a);
            // The handle is settled before anything is copied, so a refusal leaves window, result
            // and line count unchanged.
            if (d::take_over_file(u.file, st.file, -1) != 0) return -1;
            u.file = st.file;
            std::memcpy(static_cast<void*>(u.e), st.e, sizeof u.e);
            std::memcpy(static_cast<void*>(&u.res), &st.res, sizeof u.res);
            u.line = st.line;
            u.eof = false;
            return 0;
        }
        case d::kMsgSetName: {
            // Takes exactly 13 characters whether or not a terminator comes earlier, so the
            // caller's buffer must be at least that long.
            u.name = d::trimmed(std::string(static_cast<const char*>(a), 13));
            d::set_object_name(record, u.name.data(), u.name.size());
            return 0;
        }
        case d::kMsgOpen: {
            // The file the object holds (perhaps taken from a state block) is its own.
            if (u.file > 0) (void)C_CLOSE(u.file);  // opened for reading: nothing to lose
            // Cleared before the attempt, so a failed open does not leave the number of a closed
            // file in the object.
            u.file = 0;
            std::string n = u.name;
            n.push_back('\0');
            const int16_t h = C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{32});
            if (h < 0) return h;
            u.file = h;
            return 0;
        }
        case d::kMsgRelease:
            if (u.file > 0) (void)C_CLOSE(u.file);  // opened for reading: nothing to lose
            u.file = 0;
            return 0;
        // Clears window, result and line count but keeps file and name. That is why UEB_AUF can
        // set the name first and reset before it opens.
        case d::kMsgReset: {
            const int16_t f = u.file;
            const std::string n = u.name;
            u = Ueb{};
            u.file = f;
            u.name = n;
            return 0;
        }
        case d::kUebEvaluate: return evaluate(u, *static_cast<double*>(a));
        case d::kUebFirst:
        case d::kUebNext: {
            if (message == d::kUebFirst) {
                if (!rewind_file(u)) return -2;
                Entry e;
                const int16_t st = read_line(u, e);
                if (st == 1) return 1;
                if (st != 0) return -2;
                // Three copies leave no empty slot, so a following kUebNext or evaluation simply
                // reads on from the second statement.
                u.e[0] = u.e[1] = u.e[2] = e;
            } else {
                const int16_t st = read_next(u);
                if (st != 0) return st == 1 ? int16_t{1} : st;
            }
            // After kUebNext the statement just read sits in e[2]; after kUebFirst all slots are
            // equal.
            const Entry& c = message == d::kUebFirst ? u.e[1] : u.e[2];
            u.res = Result{};
            u.res.station = c.station;
            u.res.v1 = c.v1;
            u.res.v2 = c.v2;
            u.res.speed = c.speed;
            u.res.deficiency = c.deficiency;
            u.res.kind = static_cast<int16_t>(d::ramp_kind(c.code));
            return 0;
        }
        case d::kUebResult: std::memcpy(a, &u.res, sizeof u.res); return 0;
        // Updates only the two rates in u.res; station, values and kind stay those of the last
        // evaluation or read. Kind 0 or a span without length gives zero rates.
        case d::kUebRates: {
            const double x = *static_cast<double*>(a);
            const int16_t st = position(u, x);
            if (st < 0) return st;
            const int kind = d::ramp_kind(u.e[1].code);
            if (kind < 0) return -99;
            const bool second = d::ramp_kind(u.e[0].code) == kind && (kind == 2 || kind == 4);
            const double len = u.e[2].station - u.e[1].station;
            const double off = x - u.e[1].station;
            u.res.rate1 = 0;
            u.res.rate2 = 0;
            if (kind != 0 && len > 0) {
                u.res.rate1 = static_cast<float>(d::ramp_rate(kind, second, off, len, double{u.e[2].v1} - u.e[1].v1));
                u.res.rate2 = static_cast<float>(d::ramp_rate(kind, second, off, len, double{u.e[2].v2} - u.e[1].v2));
            }
            return 0;
        }
        case d::kUebName: {
            char* out = static_cast<char*>(a);
            // Padded with blanks to 14 characters and not terminated; the caller's buffer must
            // hold all 14.
            std::memset(out, ' ', 14);
            std::memcpy(out, u.name.data(), std::min<size_t>(14, u.name.size()));
            return 0;
        }
        default: return 0;
    }
}

// Refused memory fails the message in the handler itself (-1): a creation
// that fails is taken out of the registry again, with nothing attached.
int32_t handler(const int16_t& message, void* record, void* a, void*) {
    try {
        return handler_body(message, record, a);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

namespace chain::detail {
bool superelevation_holds(int16_t file) {
    for (const auto& [rec, u] : g_objects)
        if (u.file == file) return true;
    return false;
}

// Files are closed before the map is cleared, because the entries have no destructor that would do
// it.
void reset_superelevation() {
    for (auto& [rec, u] : g_objects)
        if (u.file > 0) (void)C_CLOSE(u.file);  // opened for reading: nothing to lose
    g_objects.clear();
}
}  // namespace chain::detail

// Returns a positive handle or a negative status; a 0 from POZ_NEU becomes -1. If the file cannot
// be opened, the new object is removed again, so the caller has nothing to close.
int16_t UEB_AUF(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    std::string name = d::vlk_name("UEB", axis, fileno);
    const PozHandler fn = handler;
    const int16_t h = POZ_NEU(int16_t{0}, fn, static_cast<int16_t>(screen::kPozNamed), int16_t{0}, int16_t{0});
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    POZ_CALL(d::kMsgSetName, h, name.data(), nullptr);
    POZ_CALL(d::kMsgReset, h, nullptr, nullptr);
    const int16_t st = static_cast<int16_t>(POZ_CALL(d::kMsgOpen, h, nullptr, nullptr));
    if (st < 0) {
        POZ_LOE(h);
        return st;
    }
    return h;
}

// The release must precede POZ_LOE, since it needs the object's state to close the file. Its
// status is the one returned.
int16_t UEB_ZU(const int16_t& handle) {
    const int16_t r = static_cast<int16_t>(POZ_CALL(d::kMsgRelease, handle, nullptr, nullptr));
    POZ_LOE(handle);
    return r;
}

namespace {
void copy_out(const Result& r, float& v1, float& v2, int16_t& kind, int16_t& speed, float& def) {
    v1 = r.v1;
    v2 = r.v2;
    kind = r.kind;
    speed = r.speed;
    def = r.deficiency;
}
}  // namespace

int16_t UEB_KLPKT(const int16_t& handle, const int16_t&, const double& station, float& value1, float& value2,
                  int16_t& kind, int16_t& speed, float& deficiency) {
    double x = station;
    const int32_t st = POZ_CALL(d::kUebEvaluate, handle, &x, nullptr);
    // Only negative statuses stop here. Beyond the last statement evaluate() gives 2, and the
    // caller receives that statement's values with the status of the fetch.
    if (st < 0) return static_cast<int16_t>(st);
    Result r;
    const int32_t f = POZ_CALL(d::kUebResult, handle, &r, nullptr);
    copy_out(r, value1, value2, kind, speed, deficiency);
    return static_cast<int16_t>(f);
}

int16_t UEB_HPLES(const int16_t& handle, const int16_t& mode, double& station, float& value1, float& value2,
                  int16_t& kind, int16_t& speed, float& deficiency) {
    if (mode < 0 || mode > 2) return 1;
    double x = station;
    // The mode is added to the message number: 0 evaluates at station, 1 goes to the first
    // statement, 2 to the next. This holds only while the three message constants stay
    // consecutive.
    const int32_t st = POZ_CALL(static_cast<int16_t>(d::kUebEvaluate + mode), handle, &x, nullptr);
    // For modes 1 and 2, status 1 is the end of the file and the output arguments stay untouched.
    // A 2 from an evaluation beyond the end passes and is reported as 0.
    if (st < 0 || (mode != 0 && st == 1)) return static_cast<int16_t>(st);
    Result r;
    POZ_CALL(d::kUebResult, handle, &r, nullptr);
    station = r.station;
    copy_out(r, value1, value2, kind, speed, deficiency);
    return 0;
}

int16_t UEB_RASTEI(const int16_t& handle, const double& station, float& ramp, float& gradient1, float& gradient2) {
    double x = station;
    const int32_t st = POZ_CALL(d::kUebRates, handle, &x, nullptr);
    if (st < 0) return static_cast<int16_t>(st);
    Result r;
    POZ_CALL(d::kUebResult, handle, &r, nullptr);
    gradient1 = r.rate1 / 1000.0f;
    gradient2 = r.rate2 / 1000.0f;
    const double hi = std::max<double>(gradient1, gradient2), lo = std::min<double>(gradient1, gradient2);
    // The slope between the two gradients, taken through their angles and never negative because
    // the larger comes first. Rates of 3 and -2 give gradients 0.003 and -0.002 and a ramp of
    // about 0.005.
    ramp = static_cast<float>(std::tan(std::atan(hi) - std::atan(lo)));
    return 0;
}

// Reads one statement from a file the caller has opened, with no object involved. The caller keeps
// the line counter between calls; it advances even when the statement is rejected, while the other
// outputs are set only on status 0.
int16_t L_ZEIL(const int16_t& handle, const char* name, int32_t name_len, int16_t& line, double& station, float& value1,
               float& value2, char* code, int32_t code_len, int16_t& speed, float& deficiency) {
    const std::string n = d::trimmed(std::string(name != nullptr ? name : "", name_len > 0 ? name_len : 0));
    Entry e;
    const int16_t st = read_line(Reader{handle, n, line}, e);
    if (st != 0) return st;
    station = e.station;
    value1 = e.v1;
    value2 = e.v2;
    // Fills the caller's whole code field: two characters of code, then blanks. A length of 1 gets
    // just the first character, and a null pointer skips the field.
    for (int32_t i = 0; code != nullptr && i < code_len; ++i) code[i] = i < 2 ? e.code[i] : ' ';
    speed = e.speed;
    deficiency = e.deficiency;
    return 0;
}
