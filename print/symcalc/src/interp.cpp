// The statement interpreter: interpreter objects, statement blocks and
// their runs. A block's structure (condition parts, loops, labels) is
// checked on its first run and kept in a list of the library; every jump
// goes to a line recorded there, so a run never jumps to a line the check
// did not see. Each run pushes its own scope and line source and takes
// exactly those off again on every path, so the caller's symbols, source
// and cursor are current afterwards. Calls nest at most kMaxCallDepth deep
// (error 17: the scope cannot be made); structures at most kMaxNesting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "internal.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "symcalc/calc.h"
#include "symcalc/interp.h"
#include "symcalc/symbols.h"
#include "velk/msgbox.h"

// Runs blocks of statements written in a line-oriented language and offers them as objects that
// procedure symbols can name. An interpreter object holds the keyword tables and an optional
// interface object; a block object holds a name, the place of its text and its interpreter's
// handle. A call reads its arguments from the caller's line into a new scope, opens the block's
// source, checks the structure if that is still outstanding, renames the arguments to the declared
// names and then executes line by line. The interpreter must exist before its blocks, and nested
// runs share the structure lists, the call depth and the current source.
VELK_EXPORT void VERS_SYMCALC(char* text, int32_t text_len, const int16_t& mode);

namespace symcalc {
namespace {

// Codes the keyword tables answer with. kCodeThen and kCodeGotoWord are looked up in the
// interpreter's words table, the others in its keywords table.
constexpr int16_t kCodeFunction = 10000;
constexpr int16_t kCodeIf = 10010;
constexpr int16_t kCodeThen = 10011;
constexpr int16_t kCodeElse = 10012;
constexpr int16_t kCodeEndIf = 10013;
constexpr int16_t kCodeLoop = 10020;
constexpr int16_t kCodeGoto = 10030;
constexpr int16_t kCodeGotoWord = 10031;
constexpr int16_t kCodeReturn = 10090;
constexpr int16_t kCodeBreakpoint = 10098;
constexpr int16_t kCodeEnd = 10099;
// Not a keyword code: it marks the label entries in a structure list and must differ from kCodeIf
// and kCodeLoop, the kinds of the other entries.
constexpr int16_t kKindLabel = 0;

constexpr int16_t kMsgRun = 110;
constexpr int16_t kTextKeywords = 5010;
constexpr int16_t kTextWords = 5011;
constexpr int16_t kTextVersion = 20306;
constexpr int16_t kTextRuleStructure = 20310;
constexpr int16_t kTextLoop = 20311;
constexpr int16_t kTextIf = 20312;
constexpr int16_t kTextLabel = 20313;
constexpr int16_t kTextUpTo = 20314;

constexpr int16_t kErrEnd = 9;
constexpr int16_t kErrKeyword = 12;
constexpr int16_t kErrSyntax = 14;
constexpr int16_t kErrFull = 17;
constexpr int16_t kErrUndefined = 18;
constexpr int16_t kErrBadName = 19;
constexpr int16_t kErrParams = 22;
constexpr int16_t kErrLabel = 51;
constexpr int16_t kErrWrongClose = 53;
constexpr int16_t kErrNothingOpen = 55;
// A failure of a called block that its run has reported already.
constexpr int16_t kReported = 999;
constexpr int kMaxNesting = 100;
// Bounds the labels in front of one statement and the recursion of Runner::statement through
// labels and one-line conditions.
constexpr int kMaxStatementDepth = 32;
constexpr int kMaxParams = 100;
// A condition holds above this value, not at it: 1 holds; 0.0001, 0 and -1 do not.
constexpr double kHolds = 0.0001;

#pragma pack(push, 2)
// The two table handles and the interface handle belong to this record, which gives them back when
// the interpreter is deleted.
struct InterpRecord {
    screen::PozHeader header;
    int16_t iface;
    int16_t keywords;
    int16_t words;
    char spare[4];
};
// Holds where the text begins, not the text itself, which is read again on each run. The
// interpreter is kept as a handle and looked up per run, so a block whose interpreter is gone
// answers kErrUndefined.
struct BlockRecord {
    screen::PozHeader header;
    char name[kNameMax];
    SourceDesc source;
    int16_t interp;
    int16_t kind;  // 0 unchecked, 1 value, 2 text
    // Key of the block's list in g_structures; the entry is erased when the block is deleted.
    int16_t structure;
    int16_t args;
    velk::addr32_t result;
    char spare[6];
};
#pragma pack(pop)
static_assert(sizeof(InterpRecord) == 20, "interpreter record layout");
static_assert(sizeof(BlockRecord) == 58, "statement block layout");

struct Structure {
    int32_t start;
    int32_t end;
    int16_t kind;
    int16_t depth;
    char label[kNameMax];
};

// A run keeps a reference to its list while the blocks it calls may add theirs; std::map leaves
// references to existing elements valid on insertion.
std::map<int16_t, std::vector<Structure>> g_structures;
int16_t g_next_structure = 0;
int g_call_depth = 0;

int32_t interp_handler(const int16_t& message, void* record, void* a, void* b);
int32_t block_handler(const int16_t& message, void* record, void* a, void* b);

// The handler address in the record's header serves as its type. A handle of 0 or less, one that
// POZ_ZEIG does not find and one of another kind of object all give nullptr, so the cast record is
// handed out only when the kind matches.
template <typename T>
T* record_of(int16_t handle, PozHandler handler) {
    velk::addr32_t addr = 0;
    if (handle <= 0 || POZ_ZEIG(handle, addr) < 0 || addr == 0) return nullptr;
    auto* r = velk::from_addr<T>(addr);
    const velk::addr32_t h = r->header.handler;
    return h == velk::to_addr(reinterpret_cast<const void*>(handler)) ? r : nullptr;
}

// An empty word answers -1, which is none of the codes, so callers can pass on what read_word left
// without testing it first.
int16_t keyword(int16_t table, const std::string& word) {
    if (word.empty()) return -1;
    const auto len = static_cast<int16_t>(word.size());
    return KENNW_NR(table, word.data(), static_cast<int32_t>(word.size()), len);
}

// Consumes blanks and tabs but not the character it returns. 0 means the line has ended, which is
// how a condition over several lines is told from a one-line condition.
int peek_blank_skipped() {
    int c = next_char(0);
    while (c == ' ' || c == '\t') {
        next_char(1);
        c = next_char(0);
    }
    return c;
}

int32_t line_now() {
    const int16_t zero = 0;
    const int32_t none = 0;
    return ZCH_POS(zero, none);
}

bool jump_to(int32_t line) {
    const int16_t one = 1;
    return line >= 1 && ZCH_POS(one, line) == 0;
}

// ---- structure check -------------------------------------------------------

struct Checker {
    const InterpRecord& ip;
    std::vector<Structure>& list;
    // Indices rather than pointers, since the list grows while structures are open and may move
    // its elements.
    std::vector<size_t> open;  // indices into list

    // The depth recorded is the number of structures around this one, so an outermost one has 0.
    // The label is blanked because the entry has no name.
    int16_t open_here(int16_t kind, int32_t line) {
        if (static_cast<int>(open.size()) >= kMaxNesting) return kErrSyntax;
        list.push_back(Structure{line, 0, kind, static_cast<int16_t>(open.size()), {}});
        std::memset(list.back().label, ' ', kNameMax);
        open.push_back(list.size() - 1);
        return 0;
    }
    // Only the innermost open structure can be closed: a loop end inside an open condition gives
    // kErrWrongClose, and an end with nothing open gives kErrNothingOpen.
    int16_t close_here(int16_t kind, int32_t line) {
        if (open.empty()) return kErrNothingOpen;
        Structure& s = list[open.back()];
        if (s.kind != kind) return kErrWrongClose;
        s.end = line;
        open.pop_back();
        return 0;
    }
    // Names are compared in their normalised form, so labels differing only in case are the same
    // label. A second one is refused because a jump could not tell them apart.
    int16_t label(const std::string& name, int32_t line) {
        char n22[kNameMax];
        if (const int16_t st = normalise_name(name, 1, n22); st != 0) return st;
        for (const Structure& s : list)
            if (s.kind == kKindLabel && std::memcmp(s.label, n22, kNameMax) == 0) {
                set_insert(name);
                return kErrWrongClose;
            }
        list.push_back(Structure{line, 0, kKindLabel, static_cast<int16_t>(open.size()), {}});
        std::memcpy(list.back().label, n22, kNameMax);
        return 0;
    }

    // One line; `done` when "ENDE FUNKTION" was met.
    int16_t line(int32_t at, bool& done) {
        // Each turn takes one leading label and goes on with the rest of the line, so a label may
        // stand before a statement that opens or closes a structure.
        for (int guard = 0; guard < kMaxStatementDepth; ++guard) {
            std::string word;
            const int16_t delim = read_word(word);
            if (delim == 9 || (!word.empty() && word[0] == '*')) return 0;
            if (delim == 2) {
                if (word.empty()) return kErrSyntax;
                if (const int16_t st = label(word, at); st != 0) return st;
                continue;
            }
            // Assignments and calls with this kind of delimiter open no structure, so the rest of
            // the line is left to the run.
            if (delim == 1 || delim == 3 || delim == 4) return 0;
            switch (keyword(ip.keywords, word)) {
                case kCodeIf: {
                    int16_t st = 0;
                    // Moves past the condition so that the next word can be read; the status is
                    // not looked at here.
                    DPARD75(st);
                    std::string then;
                    read_word(then);
                    if (keyword(ip.words, then) != kCodeThen) {
                        set_insert(then);
                        return kErrKeyword;
                    }
                    // With nothing behind the word the condition spans lines and needs an entry.
                    // Otherwise its statement is on the same line, and the check does not look
                    // into it.
                    return peek_blank_skipped() == 0 ? open_here(kCodeIf, at) : int16_t{0};
                }
                case kCodeElse:
                    // The else line ends the first part and starts the second. Both are of kind
                    // kCodeIf, so the closing word needs no distinction between them.
                    if (const int16_t st = close_here(kCodeIf, at); st != 0) return st;
                    return open_here(kCodeIf, at);
                case kCodeEndIf: return close_here(kCodeIf, at);
                case kCodeLoop: return open_here(kCodeLoop, at);
                case kCodeEnd: {
                    std::string what;
                    read_word(what);
                    const int16_t code = keyword(ip.keywords, what);
                    if (what.empty() || code == kCodeFunction) {
                        // Ends the check also with a structure left open: a
                        // run that must jump behind it fails there.
                        done = true;
                        return 0;
                    }
                    if (code == kCodeLoop) return close_here(kCodeLoop, at);
                    set_insert(what);
                    return kErrKeyword;
                }
                case kCodeFunction: return kErrSyntax;
                case kCodeGoto:
                case kCodeReturn:
                case kCodeBreakpoint: return 0;
                default:
                    if (ip.iface > 0) {
                        auto len = static_cast<int16_t>(word.size());
                        // The interface object is told of the word, but its answer is not used: an
                        // unknown word may still be a block's name, which is resolved when the
                        // line runs.
                        POZ_CALL(kMsgCheckStatement, ip.iface, word.data(), &len);
                    }
                    return 0;
            }
        }
        return kErrSyntax;
    }
};

// Called at the end of a successful check, so a block's structure is traced then and not on its
// later runs.
void protocol_structure(const std::vector<Structure>& list) {
    protocol(text_line(kTextRuleStructure));
    for (const Structure& s : list) {
        if (s.kind == kKindLabel)
            protocol(text_line(kTextLabel) + std::to_string(s.start) + " " + velk::trimmed(s.label, kNameMax));
        else
            protocol(text_line(s.kind == kCodeLoop ? kTextLoop : kTextIf) + std::to_string(s.start) +
                     text_line(kTextUpTo) + std::to_string(s.end));
    }
}

// Reading starts behind the line the source stands on, so the heading is not checked, and a good
// check leaves the source on the end line; the caller must jump back. The list is emptied first
// because an earlier failed check may have left entries in it.
int16_t check_structure(BlockRecord& b, const InterpRecord& ip, std::vector<Structure>& list) {
    Checker c{ip, list, {}};
    list.clear();
    for (;;) {
        const int16_t one = 1;
        // The text ran out before the block's end line was met.
        if (ZCH_LES(one) != 0) return kErrEnd;
        bool done = false;
        if (const int16_t st = c.line(line_now(), done); st != 0) return st;
        if (done) break;
    }
    protocol_structure(list);
    (void)b;
    return 0;
}

// ---- parameters ------------------------------------------------------------

void internal_name(int16_t kind, int k, char out[kNameMax]) {
    const auto pos = static_cast<int16_t>(k);
    char buf[kNameMax];
    SYM75_TNAM(kind, pos, buf, kNameMax);
    normalise_name(velk::trimmed(buf, kNameMax), 0, out);
}

// Reads the block's heading and gives each argument its declared name. With the parameters A and
// !B, argument 1 must exist as a value and argument 2 as a text. The source must stand on the
// heading and the call's scope must be the current one.
int16_t bind(const InterpRecord& ip, int16_t args) {
    std::string word;
    read_word(word);
    if (keyword(ip.keywords, word) != kCodeFunction) return kErrSyntax;
    int16_t delim = read_word(word);  // the block's name
    int k = 0;
    while (delim != 7 && delim != 9) {
        delim = read_word(word);
        // An empty word is accepted only at the end of the list, as with empty brackets; between
        // two parameters it is a syntax error.
        if (word.empty()) {
            if (delim == 9 || delim == 7) break;
            return kErrSyntax;
        }
        if (++k > kMaxParams) return kErrParams;
        // Surplus parameters are still counted, so that the comparison at the end finds the
        // mismatch.
        if (k > args) continue;
        const bool text = word[0] == '!';
        char from[kNameMax];
        internal_name(text ? 1 : 0, k, from);
        char other[kNameMax];
        internal_name(text ? 0 : 1, k, other);
        if (SYM75_SUCH(int16_t{1}, from, kNameMax) != 0) {
            // The argument is there but of the other kind, so the parameter is named in the
            // insert; if it is under neither name, the count is at fault.
            if (SYM75_SUCH(int16_t{1}, other, kNameMax) == 0) {
                set_insert(word);
                return kErrBadName;
            }
            return kErrParams;
        }
        if (const int16_t st = SYM75_UMNAM(from, kNameMax, word.data(), static_cast<int32_t>(word.size())); st != 0)
            return st;
    }
    return k == args ? int16_t{0} : kErrParams;
}

// ---- execution -------------------------------------------------------------

enum class Flow { kNext, kReread, kEnd };

struct Runner {
    BlockRecord& block;
    const InterpRecord& ip;
    const std::vector<Structure>& list;
    int16_t result = 0;  // the run's answer once Flow::kEnd
    // True while a loop line is executed again from its end line, which tells loop() to step the
    // variable instead of setting it to the start value.
    bool loop_turn = false;

    // On an else line this finds the part that line opened, since the part it closed has the line
    // as its end, not its start.
    const Structure* starting(int16_t kind, int32_t line) const {
        for (const Structure& s : list)
            if (s.kind == kind && s.start == line) return &s;
        return nullptr;
    }
    const Structure* loop_ending(int32_t line) const {
        for (const Structure& s : list)
            if (s.kind == kCodeLoop && s.end == line) return &s;
        return nullptr;
    }

    // Reports the error and ends the run with -1. kReported skips the report, so one failure deep
    // in nested calls is not reported again by each caller.
    Flow fail(int16_t n) {
        if (n == kReported) {
            result = -1;
            return Flow::kEnd;
        }
        report_error(n);
        result = -1;
        return Flow::kEnd;
    }
    Flow end(int16_t r) {
        result = r;
        return Flow::kEnd;
    }
    // The line jumped to is not executed itself: kNext makes run() read the one behind it.
    Flow go_after(int32_t line) { return jump_to(line) ? Flow::kNext : fail(kErrEnd); }

    // A called block: 0 go on, 1 end this run with 1, else an error.
    int16_t call(const std::string& name, bool params) {
        int16_t h = 0;
        if (AWB_HAND(name.data(), static_cast<int32_t>(name.size()), h) != 0) return kErrUndefined;
        const int16_t mode = params ? 1 : 0;
        const int16_t r = AWB_HRUN(mode, h);
        // A negative answer comes from a run that has already ended in failure; a positive one
        // above 1 is a setup error still to be reported by the caller.
        if (r < 0) return kReported;
        return r;
    }

    Flow call_statement(const std::string& name, bool params) {
        const int16_t r = call(name, params);
        // The answer 1 ends this run as well and so travels up through the calling blocks.
        if (r == 1) return end(1);
        return r == 0 ? Flow::kNext : fail(r);
    }

    Flow statement(int depth) {
        if (depth >= kMaxStatementDepth) return fail(kErrSyntax);
        const int32_t at = line_now();
        std::string word;
        const int16_t delim = read_word(word);
        if (delim == 9 || (!word.empty() && word[0] == '*')) return Flow::kNext;
        // A label has no effect when reached in sequence; the rest of the line is the statement.
        if (delim == 2) return statement(depth + 1);
        if (delim == 1 || delim == 3 || delim == 4) {
            if (delim == 4) {
                int16_t type = 0, extra = 0;
                // A name with this delimiter is a call if it is a procedure symbol; otherwise it
                // is treated as the target of an assignment.
                if (SYM75_PARA(word.data(), static_cast<int32_t>(word.size()), type, extra) == 0 &&
                    type == kTypeProcedure)
                    return call_statement(word, true);
                PRF75_INI();
            }
            int16_t st = 0;
            SYM75_ZUW(word.data(), static_cast<int32_t>(word.size()), delim, st);
            return st == 0 ? Flow::kNext : fail(st);
        }
        const int16_t code = keyword(ip.keywords, word);
        switch (code) {
            case kCodeIf: return condition(at, depth);
            case kCodeElse: {
                const Structure* s = starting(kCodeIf, at);
                return s != nullptr ? go_after(s->end) : fail(kErrNothingOpen);
            }
            case kCodeEndIf: return Flow::kNext;
            case kCodeLoop: return loop(at);
            case kCodeEnd: {
                std::string what;
                read_word(what);
                const int16_t c = keyword(ip.keywords, what);
                if (what.empty() || c == kCodeFunction) return end(0);
                if (c == kCodeLoop) {
                    const Structure* s = loop_ending(at);
                    // Goes back to the loop line, which decides whether another pass follows.
                    // kReread is needed because a normal step would read past that line.
                    if (s == nullptr || !jump_to(s->start)) return fail(kErrNothingOpen);
                    return Flow::kReread;
                }
                set_insert(what);
                return fail(kErrKeyword);
            }
            case kCodeGoto: return go_to(at);
            case kCodeReturn: return give_back();
            case kCodeBreakpoint: {
                char buf[kLineMax];
                const auto n = ZCH_TEXT(buf, kLineMax, int16_t{kLineMax});
                protocol(std::string(buf, static_cast<size_t>(std::max<int16_t>(n, 0))));
                return Flow::kNext;
            }
            case kCodeFunction: return fail(kErrSyntax);
            default: break;
        }
        if (ip.iface > 0) {
            auto len = static_cast<int16_t>(word.size());
            // The interface object is asked before block names, so its statements win over a block
            // of the same name. 0 means done, kIfaceEndRun ends the run with 1, another positive
            // answer is an error, and a negative one leaves the word to the block call below.
            const int32_t r = POZ_CALL(kMsgRunStatement, ip.iface, word.data(), &len);
            const auto a = static_cast<int16_t>(r);
            if (a == 0) return Flow::kNext;
            if (a == kIfaceEndRun) return end(1);
            if (a > 0) return fail(a);
        }
        // The bracket around the arguments is optional here; passing it lets AWB_APAR start at the
        // first argument.
        if (peek_blank_skipped() == '(') next_char(1);
        PRF75_INI();
        const int16_t r = call(word, true);
        if (r == kErrUndefined) set_insert(word);
        if (r == 1) return end(1);
        return r == 0 ? Flow::kNext : fail(r);
    }

    Flow condition(int32_t at, int depth) {
        double v = 0;
        int16_t st = 0;
        DPAR75(v, st);
        if (st > 2) return fail(st);
        std::string then;
        read_word(then);
        if (keyword(ip.words, then) != kCodeThen) {
            set_insert(then);
            return fail(kErrKeyword);
        }
        const bool holds = st == 0 && v > kHolds;
        if (peek_blank_skipped() == 0) {
            if (holds) return Flow::kNext;
            const Structure* s = starting(kCodeIf, at);
            return s != nullptr ? go_after(s->end) : fail(kErrNothingOpen);
        }
        return holds ? statement(depth + 1) : Flow::kNext;
    }

    // Executed once on entry and again after each pass. The limits and the step are evaluated each
    // time, so changes the body makes to symbols in them take effect.
    Flow loop(int32_t at) {
        // Taken and cleared at once, so the flag serves just this one execution of the line.
        const bool turn = loop_turn;
        loop_turn = false;
        std::string var;
        if (read_word(var) != 1) return fail(kErrSyntax);
        char n22[kNameMax];
        if (const int16_t st = normalise_name(var, 1, n22); st != 0) return fail(st);
        double start = 0, last = 0, step = 1;
        int16_t st = 0;
        DPAR75(start, st);
        if (st != 0) return fail(st);
        DPAR75(last, st);
        if (st != 0) return fail(st);
        DPAR75(step, st);
        if (st > 9) return fail(st);
        // A missing or nearly zero step becomes 1; a zero step would leave the variable unchanged
        // and the loop without an end of its own.
        if (st != 0 || std::fabs(step) < 0.00001) step = 1;
        double v = start;
        if (turn) {
            if (const int16_t e = get_value(n22, v); e != 0) return fail(e);
            v += step;
        }
        if (const int16_t e = set_value(n22, v); e != 0) return fail(e);
        // Read back so that the test uses the value the symbol really holds after the assignment.
        if (const int16_t e = get_value(n22, v); e != 0) return fail(e);
        // The last value is included: from 1 to 3 with step 1 the body runs for 1, 2 and 3, and
        // the variable is 4 afterwards. A negative step tests the other way round.
        const bool runs = step > 0 ? v <= last : v >= last;
        if (runs) return Flow::kNext;
        const Structure* s = starting(kCodeLoop, at);
        return s != nullptr ? go_after(s->end) : fail(kErrNothingOpen);
    }

    Flow go_to(int32_t at) {
        std::string label;
        read_word(label);
        // The second word of the two-word form is optional and passed over.
        if (keyword(ip.words, label) == kCodeGotoWord) read_word(label);
        char n22[kNameMax];
        if (normalise_name(label, 1, n22) != 0) return fail(kErrLabel);
        const Structure* target = nullptr;
        for (const Structure& s : list)
            if (s.kind == kKindLabel && std::memcmp(s.label, n22, kNameMax) == 0) target = &s;
        if (target == nullptr) {
            set_insert(label);
            return fail(kErrLabel);
        }
        // Execution resumes on the line behind the label, so that line decides which structures
        // the jump would enter.
        const int32_t to = target->start + 1;
        for (const Structure& s : list) {
            if (s.kind == kKindLabel) continue;
            const bool in_target = s.start < to && to <= s.end;
            const bool in_here = s.start < at && at <= s.end;
            if (in_target && !in_here) return end(-1);
        }
        return go_after(target->start);
    }

    // Without a result address the expression is not evaluated and the run just ends with 0.
    Flow give_back() {
        if (block.result == 0) return end(0);
        if (block.kind == 2) {
            char buf[kTextMax];
            int16_t len = 0, st = 0;
            const int16_t mode = 0, max = kTextMax;
            PAR75_TEXT(mode, buf, kTextMax, max, len, st);
            if (st > 9) return fail(st);
            char* out = velk::from_addr<char>(block.result);
            // The caller's buffer must hold kTextMax characters: it is filled completely, with
            // zeros behind the text.
            std::memset(out, 0, kTextMax);
            std::memcpy(out, buf, static_cast<size_t>(std::clamp<int>(len, 0, kTextMax)));
            return end(0);
        }
        double v = 0;
        int16_t st = 0;
        DPAR75(v, st);
        if (st > 9) return fail(st);
        // A status from 1 to 9 ends the run normally but leaves the caller's value as it was.
        if (st == 0) std::memcpy(velk::from_addr<void>(block.result), &v, sizeof v);
        return end(0);
    }

    // Drives the run until a statement answers kEnd. Jumps only move the source; the next line is
    // read here, so the line source is also the run's program counter.
    int16_t run() {
        bool reread = false;
        for (;;) {
            if (!reread) {
                const int16_t zero = 0;
                // Asked before each line read. A repeated loop line skips this, but the line after
                // it does not, so a long loop can still be stopped.
                if (KSTOP(zero) != 0) return -1;
                const int16_t one = 1;
                const int16_t st = ZCH_LES(one);
                // Made negative so that callers take the run as failed, not as ended with a
                // positive answer.
                if (st != 0) return static_cast<int16_t>(-std::abs(st));
            }
            if (ip.iface > 0) {
                int32_t at = line_now();
                // Sent for each line about to be executed, repeated loop lines included. An answer
                // other than 0 ends the run as a normal end.
                if (POZ_CALL(kMsgBeforeStatement, ip.iface, &at, nullptr) != 0) return 0;
            }
            loop_turn = reread;
            const Flow f = statement(0);
            if (f == Flow::kEnd) return result;
            reread = f == Flow::kReread;
        }
    }
};

// Runs a block: scope, parameters, source, check, binding, execution.
template <class Finish>
int16_t run_block_body(int16_t handle, void* result, int16_t mode, const std::string& name, const InterpRecord& ip_in,
                       Finish& finish);

// Answers 0 for a normal end, 1 when the callers are to end too, a negative number for a failed
// run and a larger positive one for an error not yet reported. The early returns have nothing to
// undo; once the scope is made, each exit must go through finish.
int16_t run_block(int16_t handle, BlockRecord& b, void* result, int16_t mode) {
    const InterpRecord* ip = record_of<InterpRecord>(b.interp, interp_handler);
    if (ip == nullptr) return kErrUndefined;
    if (g_call_depth >= kMaxCallDepth) return kErrFull;
    const std::string name = velk::trimmed(b.name, kNameMax);
    // A text block writes 200 characters, a value block a double: the
    // caller's result must be of the block's kind.
    const bool text_block = !name.empty() && name[0] == '!';
    if (result != nullptr && text_block != ((mode & kProcTextResult) != 0)) {
        set_insert(name);
        return kErrBadName;
    }
    mode = static_cast<int16_t>(mode & ~kProcTextResult);
    const int scopes = scope_depth();
    // Scope depth and source are noted before anything is pushed; they are the marks finish
    // unwinds to.
    const int16_t caller_source = current_source_handle();
    const int16_t capacity = 100;
    if (SYM75_NEU(capacity) <= 0) return kErrFull;
    ++g_call_depth;
    auto finish = [&](int16_t r) {
        while (current_source_handle() != caller_source && current_source_handle() != 0) {
            const int16_t zero = 0;
            // sources read only: nothing to lose
            (void)ZCH_END(zero);
        }
        // the call's own scopes, in memory: nothing stored
        for (int guard = 0; scope_depth() > scopes && guard < 1000; ++guard) (void)SYM75_END(int16_t{1});
        --g_call_depth;
        return r;
    };
    // Memory refused anywhere in the run gives back the sources, scopes
    // and call depth as for any failure of the block.
    try {
        return run_block_body(handle, result, mode, name, *ip, finish);
    } catch (const std::bad_alloc&) {
        set_insert(name);
        return finish(kErrFull);
    }
}

template <class Finish>
int16_t run_block_body(int16_t handle, void* result, int16_t mode, const std::string& name, const InterpRecord& ip_in,
                       Finish& finish) {
    const InterpRecord* ip = &ip_in;
    int16_t args = 0;
    // The arguments stand on the caller's line, so they must be read before the block's own source
    // becomes the current one. They are defined in the scope run_block has just made.
    if (mode >= 1) {
        if (const int16_t st = AWB_APAR(args); st != 0) return finish(st);
    }
    // The block record may only be touched through its handle from here on:
    // a called block can delete nothing, but look it up again to be sure.
    BlockRecord* br = record_of<BlockRecord>(handle, block_handler);
    if (br == nullptr) return finish(kErrUndefined);
    br->args = args;
    br->result = velk::to_addr(result);
    const SourceDesc src = br->source;
    const int32_t first = src.position;
    int16_t h = 0;
    if (src.kind == kSourceFile) {
        // A file source is made at position 0 and then moved to the block's first line. If the
        // move fails, finish still takes the new source off.
        h = ZCH_NEU2(src.kind, src.handle, int32_t{0});
        if (h > 0 && !jump_to(first)) h = -1;
    } else {
        h = ZCH_NEU(src);
    }
    if (h <= 0) {
        set_insert(name);
        return finish(kErrEnd);
    }
    // An editor source stands on the block's first line once made.
    bool at_first = src.kind == kSourceEditor && first >= 1;
    auto& list = g_structures[br->structure];
    if (br->kind == 0) {
        // The kind stays 0 after a failed check, so the next run checks again instead of using an
        // incomplete list.
        if (const int16_t st = check_structure(*br, *ip, list); st != 0) {
            set_insert(name);
            return finish(st);
        }
        br->kind = name[0] == '!' ? 2 : 1;
        at_first = false;
    }
    // The check has left the source on the end line, and bind needs the heading.
    if (!at_first && !jump_to(first)) {
        set_insert(name);
        return finish(kErrEnd);
    }
    if (const int16_t st = bind(*ip, args); st != 0) {
        // A more exact insert from bind, such as the parameter's name, is kept.
        if (insert().empty()) set_insert(name);
        return finish(st);
    }
    // The parameters were read within the first line: back to its start.
    if (LineRecord* line = current_source(); line != nullptr && line->position == first)
        line->cursor = 1;
    else if (!jump_to(first))
        return finish(kErrEnd);
    Runner runner{*br, *ip, list};
    const int16_t r = runner.run();
    // Looked up again because the statements run in between may have deleted the block.
    if (BlockRecord* again = record_of<BlockRecord>(handle, block_handler)) again->result = 0;
    return finish(r);
}

// The current line, when it is a "FUNKTION" line, becomes a statement block
// of this interpreter; the sender is told (kMsgBlockMade) and the line
// source is left on the block's "ENDE FUNKTION" line. The block's handle,
// 0 for any other line, -kErrEnd when the source ends before the block.
int32_t take_block(int16_t interp, int16_t sender) {
    LineRecord* line = current_source();
    InterpRecord* ip = record_of<InterpRecord>(interp, interp_handler);
    if (line == nullptr || ip == nullptr) return 0;
    // The caller may have read part of the line already, so it is read again from its start.
    line->cursor = 1;
    std::string word, name;
    read_word(word);
    if (keyword(ip->keywords, word) != kCodeFunction) return 0;
    read_word(name);
    const SourceDesc source{line->kind, line->handle, line->position};
    const int16_t block = AWB_NEU(name.data(), static_cast<int32_t>(name.size()), source, interp);
    if (block <= 0) return block;
    if (sender > 0) {
        char n22[kNameMax];
        std::memset(n22, ' ', sizeof n22);
        if (BlockRecord* b = record_of<BlockRecord>(block, block_handler)) std::memcpy(n22, b->name, kNameMax);
        int16_t h = block;
        // Sent before the block's end has been looked for, so the sender may learn of a block
        // although the answer is then -kErrEnd.
        POZ_CALL(kMsgBlockMade, sender, &h, n22);
    }
    for (;;) {
        const int16_t one = 1;
        if (ZCH_LES(one) != 0) return -kErrEnd;
        ip = record_of<InterpRecord>(interp, interp_handler);
        if (ip == nullptr) return block;
        std::string first, second;
        read_word(first);
        // Other lines are passed over unchecked. An end word followed by something else, such as a
        // loop's end, does not finish the block.
        if (keyword(ip->keywords, first) != kCodeEnd) continue;
        read_word(second);
        if (second.empty() || keyword(ip->keywords, second) == kCodeFunction) return block;
    }
}

int32_t interp_handler(const int16_t& message, void* record, void* a, void*) {
    auto* r = static_cast<InterpRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgSize: return sizeof(InterpRecord);
        case screen::kPozMsgDeleted: {
            const int16_t zero = 0;
            // the word tables in memory: nothing stored
            if (r->keywords > 0) (void)STB_ZU(zero, r->keywords);
            if (r->words > 0) (void)STB_ZU(zero, r->words);
            r->keywords = r->words = 0;
            // The interpreter owns its interface object, so the two are deleted together.
            if (r->iface > 0) POZ_LOE(r->iface);
            r->iface = 0;
            return 0;
        }
        case kMsgSetInterface: r->iface = *static_cast<const int16_t*>(a); return 0;
        case kMsgTakeBlock: return take_block(r->header.handle, a != nullptr ? *static_cast<const int16_t*>(a) : 0);
        default: return 0;
    }
}

int32_t block_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<BlockRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgSize: return sizeof(BlockRecord);
        case screen::kPozMsgDeleted: g_structures.erase(r->structure); return 0;
        case kMsgRun: {
            const int16_t mode = b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0};
            return run_block(r->header.handle, *r, a, mode);
        }
        default: return 0;
    }
}

}  // namespace

// Translates a block's answer for the symbol routines: a failed run becomes kReported, and 1,
// which between blocks ends the caller, becomes 0 here. Answers of objects that are not blocks
// pass unchanged.
int32_t call_object(int16_t message, int16_t object, void* result, int16_t mode) {
    if (object <= 0) return screen::kPozUnknown;
    const int32_t r = POZ_CALL(message, object, result, &mode);
    if (r == screen::kPozUnknown) return r;
    if (record_of<BlockRecord>(object, block_handler) == nullptr) return r;
    const auto a = static_cast<int16_t>(r);
    if (a < 0) return kReported;
    return a == 1 ? 0 : a;
}

// Expects no run to be under way, since a run holds a reference into the lists cleared here.
void interp_reset() {
    g_structures.clear();
    g_next_structure = 0;
    g_call_depth = 0;
}

}  // namespace symcalc

using namespace symcalc;

// Gives the handle of a new interpreter, or a negative number. On success the interpreter takes
// over the interface object and deletes it with itself.
VELK_EXPORT int16_t AWB_IPR(const int16_t& interface_object) {
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(InterpRecord);
    const PozHandler handler = interp_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    InterpRecord* r = record_of<InterpRecord>(h, interp_handler);
    r->iface = 0;
    std::memset(r->spare, 0, sizeof r->spare);
    // t starts at 0 for each table, never handing one out twice. A table
    // that could not be made (the texts are the library's own, so memory or
    // an object was refused) would leave every word unknown: the
    // interpreter is not made, and what it holds goes with it.
    int16_t t = 0;
    const int16_t keywords = KENNW_LES(kTextKeywords, t);
    r = record_of<InterpRecord>(h, interp_handler);
    r->keywords = t;
    t = 0;
    const int16_t words = KENNW_LES(kTextWords, t);
    r = record_of<InterpRecord>(h, interp_handler);
    r->words = t;
    if (keywords < 0 || words < 0) {
        POZ_LOE(h);
        return -1;
    }
    int16_t iface = interface_object;
    // Done after the tables are made, so a failed creation deletes the interpreter while its
    // interface is still 0 and leaves the caller's object alone.
    POZ_CALL(kMsgSetInterface, h, &iface, nullptr);
    char version[8], date[8];
    VERS_SYMCALC(version, 8, int16_t{0});
    VERS_SYMCALC(date, 8, int16_t{1});
    try {
        protocol(text_line(kTextVersion) + std::string(version, 8) + " " + std::string(date, 8));
    } catch (const std::bad_alloc&) {
        // a trace only: dropped, never the interpreter it reports
    }
    return h;
}

// Errors are negative because a positive answer is the block's handle. The text is not looked at
// here: kind 0 leaves its check to the first run.
VELK_EXPORT int16_t AWB_NEU(const char* name, int32_t name_len, const SourceDesc& source, const int16_t& interpreter) {
    char n22[kNameMax];
    if (name == nullptr || normalise_name(velk::field_string(name, name_len), 0, n22) != 0) return -kErrBadName;
    if (record_of<InterpRecord>(interpreter, interp_handler) == nullptr) return -kErrUndefined;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(BlockRecord);
    const PozHandler handler = block_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    BlockRecord* b = record_of<BlockRecord>(h, block_handler);
    std::memcpy(b->name, n22, kNameMax);
    b->source = source;
    b->interp = interpreter;
    b->kind = 0;
    if (++g_next_structure <= 0) g_next_structure = 1;
    b->structure = g_next_structure;
    b->args = 0;
    b->result = 0;
    std::memset(b->spare, 0, sizeof b->spare);
    return h;
}

VELK_EXPORT int16_t AWB_SYM(const char* name, int32_t name_len, const int16_t& block) {
    if (record_of<BlockRecord>(block, block_handler) == nullptr) return kErrUndefined;
    const int16_t type = kTypeProcedure;
    const int32_t owned = 0, message = kMsgRun, object = block;
    return SYM75_DEF(name, name_len, type, owned, message, object);
}

// Finds a block through its procedure symbol. A procedure symbol that stands for another kind of
// object answers kErrUndefined, and block is then 0.
VELK_EXPORT int16_t AWB_HAND(const char* name, int32_t name_len, int16_t& block) {
    block = 0;
    int16_t type = 0, extra = 0;
    if (SYM75_PARA(name, name_len, type, extra) != 0 || type != kTypeProcedure ||
        record_of<BlockRecord>(extra, block_handler) == nullptr)
        return kErrUndefined;
    block = extra;
    return 0;
}

// Runs without a result address, so a return statement delivers no value and a text or a value
// block can be run alike. Mode 1 reads arguments from the current line.
VELK_EXPORT int16_t AWB_HRUN(const int16_t& mode, const int16_t& block) {
    BlockRecord* b = record_of<BlockRecord>(block, block_handler);
    if (b == nullptr) return kErrUndefined;
    return run_block(block, *b, nullptr, mode >= 1 ? int16_t{1} : int16_t{0});
}

VELK_EXPORT int16_t AWB_CALL(const char* name, int32_t name_len) {
    int16_t h = 0;
    if (const int16_t st = AWB_HAND(name, name_len, h); st != 0) return st;
    return AWB_HRUN(int16_t{1}, h);
}

// Runs without reading arguments, so a block that declares parameters answers kErrParams.
VELK_EXPORT int16_t AWB_INPRET(const char* name, int32_t name_len) {
    int16_t h = 0;
    const int32_t len = std::min<int32_t>(name_len, kNameMax);
    if (const int16_t st = AWB_HAND(name, len, h); st != 0) return st;
    return AWB_HRUN(int16_t{0}, h);
}

// Reads arguments from the current line up to the closing delimiter and defines them in the
// current scope under their internal names. The count is raised after each definition, so on an
// error it tells how many succeeded.
VELK_EXPORT int16_t AWB_APAR(int16_t& count) {
    count = 0;
    for (int k = 1; k <= kMaxParams; ++k) {
        const int16_t zero = 0;
        const int16_t next = PAR75_NEXT(zero);
        if (next == -9 || next == -7) return 0;
        char n22[kNameMax];
        int16_t st = 0;
        if (next >= 16) {
            std::string target;
            // Collects the name up to the closing bracket, dropping blanks; a line that ends first
            // is a syntax error. The parameter then refers to that symbol instead of holding a
            // copy.
            for (int c = next_char(1); c != ']'; c = next_char(1)) {
                if (c == 0) return kErrSyntax;
                if (c != ' ' && target.size() < 40) target.push_back(static_cast<char>(c));
            }
            char t22[kNameMax];
            if (const int16_t e = normalise_name(target, 0, t22); e != 0) return e;
            internal_name(t22[0] == '!' ? 1 : 0, k, n22);
            st = define_reference_here(n22, t22);
            // This branch reads characters itself, so it must also step over the comma before the
            // next argument.
            if (peek_blank_skipped() == ',') next_char(1);
        } else if (next == 1) {
            char buf[kTextMax];
            int16_t len = 0;
            const int16_t mode = kTextInCall, max = kTextMax;
            PAR75_TEXT(mode, buf, kTextMax, max, len, st);
            if (st > 9) return st;
            internal_name(1, k, n22);
            st = define_text_here(n22, std::string(buf, static_cast<size_t>(std::clamp<int>(len, 0, kTextMax))));
        } else {
            double v = 0;
            DPAR75(v, st);
            if (st != 0) return st;
            internal_name(0, k, n22);
            st = define_value_here(n22, v);
        }
        if (st != 0) return st;
        count = static_cast<int16_t>(k);
    }
    return kErrSyntax;
}
