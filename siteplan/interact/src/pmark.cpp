// The point marking menu: marks and unmarks points of the point database
// through bit 0 of their flag word in the coordinate index.
#include "sitelib/pmark.h"

#include <cstring>
#include <utility>

#include "cad/cad.h"
#include "marks_internal.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/pointtable.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/codeinput.h"
#include "sitelib/corridor.h"
#include "sitelib/fktpol.h"
#include "sitelib/lmark.h"
#include "sitelib/messages.h"
#include "sitelib/objdraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/pointdraw.h"
#include "sitelib/pointsearch.h"
#include "sitelib/pointshow.h"
#include "sitelib/redraw.h"
#include "sitelib/settings.h"
#include "velk/exec_info.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/valueedit.h"

namespace sitelib::interact {
namespace {

// The menu, questions, masks and prompts are the point texts: offsets from
// the base a host may set (PKT_PTXNR) to use texts of its own.
constexpr int16_t kMenu = 2, kAskMarkAll = 8, kAskUnmarkAll = 9, kPickPrompt = 10, kListOption = 11, kMaskMask = 12,
                  kCodeMaskMark = 14, kCodeMaskUnmark = 16, kCodePrompt = 17, kRangeMaskMark = 20, kHeightMaskMark = 21,
                  kRangeMaskUnmark = 22, kHeightMaskUnmark = 23, kNoNumber = 24, kHeightOrder = 25, kReading = 30,
                  kHeightPrompt = 80, kRangePrompt = 81, kMaskPrompt = 82;
// A full message number, not an offset: it is used without text() and does not move with the
// host's base.
constexpr int16_t kNotFound = 2760;
constexpr int16_t kBack = 9999, kView = 10000, kRedraw = 10001, kDrawMenu = 10010;
// The functions have codes from 1 to 20, the range PMARK remembers for repeating. 87 and 88 lie
// outside it, so switching between mark and unmark does not replace the remembered function.
constexpr int16_t kAll = 1, kSingle = 2, kNumberMask = 3, kCodeRange = 4, kHeightRange = 5, kInvertAll = 6,
                  kNumberRange = 8, kPolygon = 7, kLinePoints = 9, kMarkedLinePoints = 10, kVisibleLinePoints = 11,
                  kCorridor = 20, kMark = 87, kUnmark = 88;
// kGoOn and kLeave are answers of EDMASK about the movement in a mask; kEsc is an exit key of the
// editors. The two must not be compared with each other.
constexpr int16_t kGoOn = 1, kLeave = 2, kEsc = 4;
constexpr int kNumber = 16;
constexpr int16_t kDrawSymbol = 2;  // flags bit 1 of the point drawer

// The base is read at each call, so a changed base takes effect at once. With a base of 2000,
// kAskMarkAll gives text 2008.
int16_t text(int16_t offset) { return static_cast<int16_t>(sitelib::point_text_base() + offset); }

// Exactly one of the two menu entries is shown as active, so both have to be set on each change.
void show_mode(bool mark) {
    CAM_MARK(int16_t{1}, kMark, static_cast<uint8_t>(mark ? 1 : 0));
    CAM_MARK(int16_t{1}, kUnmark, static_cast<uint8_t>(mark ? 0 : 1));
}

// Spinner, abort poll and the point representation of one long operation.
class Run {
  public:
    // The limit is the number of stopped() calls for each question to ISTOP, so a larger one means
    // less polling and a slower reaction to the user.
    explicit Run(int limit) : limit_(limit) {
        spinner_ = KRSL_START(text(kReading), int16_t{1});
        CPTEXT(int16_t{1}, int16_t{0}, int16_t{0}, text(kReading));  // the spinner stands after it
        TDATPU(int16_t{2}, elements_);
        int16_t source = 0;
        TDATFLG(int16_t{0}, flags_, source);
        // The point drawer draws a symbol only by its flags bit 1; the
        // plot representation keeps its own symbols switch.
        if ((elements_ & 1) != 0) flags_ = static_cast<int16_t>(flags_ | kDrawSymbol);
    }
    // Runs on every way out of an operation, including a break after a refused mark, so the
    // spinner and the text lines never need cleaning up by hand.
    ~Run() {
        if (spinner_ > 0) KRSL_ENDE(spinner_);
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    // A copy would end the same spinner a second time.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Turns the spinner; true when the user stops the operation.
    bool stopped() {
        if (spinner_ > 0) KRSL();
        // With a limit of 50, the first 49 calls answer false without polling; the 50th asks ISTOP
        // and the count starts over.
        if (++count_ < limit_) return false;
        count_ = 0;
        return ISTOP(int16_t{0}) != 0;
    }
    void draw(double x, double y, int16_t code, int16_t point_flags) const {
        int16_t status = 0;
        PKTEINZ(int16_t{1}, code, flags_, x, y, code, point_flags, status);  // the symbol of the point's own code
    }

  private:
    int limit_;
    int count_ = 0;
    int16_t spinner_ = 0, elements_ = 0, flags_ = 0;
};

// One point as the coordinate index delivers it. Bit 0 of flags is the mark as it was when the
// search reached the point.
struct Hit {
    double x = 0, y = 0;
    int16_t flags = 0, code = 0;
    int32_t record = 0;
};

// Steps a coordinate-index search started with `mode`.
class Search {
  public:
    explicit Search(int16_t mode) : mode_(mode) {}
    bool next(Hit& h) {
        const int16_t r = PKFLES(mode_, h.x, h.y, h.flags, h.code, h.record);
        // Bit 0 starts a search and bit 1 continues it, while the higher bits are kept: 49 becomes
        // 50 and 17 becomes 18. Searches that rely on PKFMSK start with 17 or 49, those without it
        // with 1 or 33.
        mode_ = static_cast<int16_t>((mode_ & ~1) | 2);
        // The end of the data and an error look alike to the caller: both end the loop.
        return r == 0;
    }

  private:
    int16_t mode_;
};

// The filter that delivers the points whose mark differs from the mode.
void filter_opposite(bool mark) { PKFMSK(int16_t{1}, static_cast<int16_t>(mark ? 0 : 1)); }

// XOR 1 into the current hit and draws it with its new mark. A mark the
// index refused is told and not drawn; false then, and the function ends.
bool invert_hit(const Run& run, const Hit& h) {
    // PKFLAG acts on the index's current point, so this must run before the search moves on. XOR
    // sets or clears only because the callers let through points with the opposite mark; a point
    // already in the wanted state would lose it.
    const int16_t now = PKFLAG(int16_t{13}, int16_t{1});
    if (now < 0) {
        tell_marks_not_changed();
        return false;
    }
    run.draw(h.x, h.y, h.code, now);
    return true;
}

void redraw_view(int16_t mode, int limit) {
    Run run(limit);
    HPKAUS();
    Search search(mode);
    for (Hit h; search.next(h);) {
        // The marks were changed before this search began, so the flags it delivers already show
        // the new state.
        run.draw(h.x, h.y, h.code, h.flags);
        // Stopping ends the drawing only; the marks of the whole index have already been changed.
        if (run.stopped()) break;
    }
}

// PKFLGA answers -1 for a point database without points or index: then
// there is nothing to change or to draw.
bool changed_all(int16_t op, int16_t operand) {
    const int16_t rc = PKFLGA(op, operand);
    // Only answers below -1 are told. -1 stays silent, yet still returns false, so the caller does
    // not redraw.
    if (rc < -1) tell_marks_not_changed();
    return rc == 0;
}

void all(bool mark) {
    if (!changed_all(mark ? int16_t{12} : int16_t{11}, mark ? int16_t{1} : int16_t{0})) return;
    // The filter asks for the new state here, the reverse of filter_opposite, because the points
    // to be drawn already carry it.
    PKFMSK(int16_t{1}, static_cast<int16_t>(mark ? 1 : 0));
    redraw_view(49, 100);
}

void ask_all(bool mark) {
    const int16_t answer = MLD_ALLG(int16_t{2}, int16_t{8000}, text(mark ? kAskMarkAll : kAskUnmarkAll), "", 0,
                                    int16_t{0}, int16_t{-1}, int16_t{0});
    if (velk::msgbox::said_yes(answer)) all(mark);
}

void invert_all() {
    if (!changed_all(int16_t{13}, int16_t{1})) return;
    // After inverting, points of both states have changed, so the search runs without the mark
    // filter.
    redraw_view(33, 100);
}

// Finds a point in the coordinate index; a beep when it is not there.
bool found(int32_t record) {
    // PKFIND makes the record the current one of the index, which the PKFLAG and PKFSUK calls in
    // single() depend on.
    if (record > 0 && PKFIND(record) == 0) return true;
    BEEP();
    return false;
}

int16_t single() {
    const bool window = CEDFEN(int16_t{0}) > 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        float radius = PIXFAK(int16_t{20});
        CATEXT(text(kPickPrompt), int16_t{0});
        CMENUO(text(kListOption));
        CEINPR("#", 1);
        // Typed input on (a point number after "#"); the function's own
        // entry is the default row.
        int16_t code = kSingle;
        // The kind decides the round: 0 is a pick on the drawing, 3 a typed number, 2 the list
        // option. Everything else leaves with the code for PMARK to carry out.
        const int16_t kind = KCADCU(int16_t{1}, code);
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        CATEXR();
        bool hit = false;
        if (kind == 0) {
            const int32_t record = PKFKSU(x, y, radius, int16_t{0});
            if (record > 0) {
                hit = true;
            } else {
                BEEP();
            }
        } else if (kind == 3) {
            char number[kNumber];
            std::memset(number, ' ', sizeof number);
            CEINC(number, kNumber, int16_t{kNumber});
            int16_t mode = 0, status = 0;
            int32_t record = 0;
            PKTEXI(mode, record, number, kNumber, status);
            // The message gets the number without its trailing blanks, so n is counted down and
            // may reach 0 for an empty input. Any other status is judged by the record in found().
            if (status == 1) {
                int n = kNumber;
                while (n > 0 && number[n - 1] == ' ') --n;
                MLD_ALLG(int16_t{0}, int16_t{0}, kNotFound, number, n, static_cast<int16_t>(n), int16_t{-1},
                         int16_t{0});
            } else {
                hit = found(record);
            }
        } else if (kind == 2) {
            CAM_ANZEIG(int16_t{10});
            const int32_t record = PKT_LIST(int16_t{0}, int32_t{0});
            CAM_ANZEIG(int16_t{0});
            if (record > 0) hit = found(record);
        } else {
            if (window) RWIND();
            return code;
        }
        if (!hit) continue;
        // A mark the index refused is not drawn as changed: the user is
        // told and picks again.
        if (PKFLAG(int16_t{13}, int16_t{1}) < 0) {
            tell_marks_not_changed();
            continue;
        }
        double px = 0, py = 0;
        int16_t c = 0, f = 0;
        int32_t record = 0;
        // Reads back the point that is current in the index, so pick, typed number and list all
        // continue in the same way from here.
        PKFSUK(px, py, c, f, record);
        PKTDIS(record, int16_t{1});
        PKTDAZ(int16_t{0}, record);
    }
    return 0;
}

// A mask of the menu, the CAD menu hidden while it is open.
class Mask {
  public:
    // Each step depends on the one before: no mask without its window, and the menu is hidden only
    // for an open mask. The flags record what has to be undone.
    explicit Mask(int16_t text) {
        window_ = CEDFEN(int16_t{0}) > 0;
        open_ = window_ && MASKEL(uint16_t{0}, text, int16_t{1}, int16_t{0}, int32_t{0}) == 0;
        hidden_ = open_ && CADINFO(int16_t{201}) == 1;
        if (hidden_) CAM_ANZEIG(int16_t{10});
    }
    // The mask stands in an input window of its own, which goes with it,
    // also when the mask could not be made.
    ~Mask() {
        // Undone in the order mask, window, menu, so the menu returns only after the input window
        // is gone.
        if (open_) MASKER();
        if (window_) RWIND();
        if (hidden_) CAM_ANZEIG(int16_t{0});
    }
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    bool open() const { return open_; }

  private:
    bool window_ = false, open_ = false, hidden_ = false;
};

// EDSET takes its arguments as variables, hence the locals. The number mask uses mode 1, the other
// inputs mode 0.
void editor_colours(int16_t mode) {
    int16_t m = mode, a = 0, b = 0;
    EDSET(m, a, b);
}

// Compares position by position, and '?' stands for any one character, blanks included. The mask
// "A?" followed by blanks fits "A7" but not "A71", whose third character meets a blank.
bool matches(const char* mask, const char* number) {
    for (int i = 0; i < kNumber; ++i)
        if (mask[i] != '?' && mask[i] != number[i]) return false;
    return true;
}

void mark_by_mask(bool mark, char* mask);

void number_mask(bool mark) {
    char mask[kNumber];
    // Prefilled with '?', so accepting the mask unchanged selects every number.
    std::memset(mask, '?', sizeof mask);
    int16_t exit_key = 0;
    {
        // The inner block closes the mask and its window before the marking starts to draw and to
        // show its spinner.
        const Mask m(text(kMaskMask));
        if (!m.open()) return;
        CATEXT(text(kMaskPrompt), int16_t{0});
        editor_colours(1);
        int16_t current = 1, movement = kGoOn;
        while (movement == kGoOn) {
            EDIT(current, int16_t{-1}, int16_t{0}, mask, kNumber, int16_t{kNumber}, exit_key);
            movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{1}, current, exit_key);
        }
        CATEXR();
    }
    if (exit_key == kEsc) return;
    mark_by_mask(mark, mask);
}

void mark_by_mask(bool mark, char* mask) {
    // GROSS works on the mask in place, so the caller must pass 16 writable characters.
    GROSS(mask, kNumber, int16_t{kNumber});
    Run run(50);
    // Must be set before the first step of the search. It makes the XOR in invert_hit correct, and
    // points that already have the wanted mark are not delivered.
    filter_opposite(mark);
    Search search(17);
    for (Hit h; search.next(h);) {
        char number[kNumber];
        int16_t status = 0;
        PKTNRA(int16_t{0}, h.record, number, kNumber, status);
        // A point whose number cannot be read is passed over; only a refused mark ends the loop.
        if (status == 0 && matches(mask, number) && !invert_hit(run, h)) break;
        if (run.stopped()) break;
    }
}

void code_range(bool mark) {
    int16_t from = 0, to = 0, exit_key = 0;
    {
        const Mask m(text(mark ? kCodeMaskMark : kCodeMaskUnmark));
        if (!m.open()) return;
        CATEXT(text(kCodePrompt), int16_t{0});
        editor_colours(0);
        int16_t current = 1, movement = kGoOn;
        while (movement == kGoOn) {
            SET_ESFLP(int16_t{0}, int16_t{0});
            IEDIT(current, int16_t{-1}, int16_t{0}, current == 1 ? from : to, int16_t{4}, exit_key);
            SET_ESFLP(int16_t{1}, int16_t{0});
            // The first value is copied to the second field after each edit, so entering 5 and
            // confirming gives the range 5 to 5. Returning to the first field overwrites an upper
            // limit already entered.
            if (current == 1) to = from;
            movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{2}, current, exit_key);
        }
        CATEXR();
    }
    if (exit_key == kEsc) return;
    // The limits may be typed in either order: 30 and 10 become 10 to 30, both included.
    if (to < from) std::swap(from, to);
    Run run(50);
    filter_opposite(mark);
    Search search(17);
    for (Hit h; search.next(h);) {
        if (h.code < from || h.code > to) continue;
        if (!invert_hit(run, h) || run.stopped()) break;
    }
}

// The height range; false when the input was left.
bool height_input(bool mark, double& from, double& to) {
    from = to = 0.0;
    const bool fine = PRFLAG(int16_t{2}) != 0;
    // The number of decimals follows the same PRFLAG(2) as the tolerance in height_range; the two
    // have to change together.
    const int16_t decimals = fine ? 4 : 3;
    const Mask m(text(mark ? kHeightMaskMark : kHeightMaskUnmark));
    if (!m.open()) return false;
    CATEXT(text(kHeightPrompt), int16_t{0});
    editor_colours(0);
    int16_t current = 1, exit_key = 0;
    bool accepted = false;
    for (int guard = 0; guard < 1000000; ++guard) {
        DEDIT(current, int16_t{-1}, int16_t{0}, current == 1 ? from : to, int16_t{12}, decimals, exit_key);
        const int16_t movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{2}, current, exit_key);
        if (movement == kGoOn) continue;
        if (movement == kLeave) break;
        // Limits in the wrong order are not swapped as codes are, but refused, and the cursor goes
        // back to the first field. Equal limits are allowed.
        if (from > to) {
            BEEP();
            FEHLANZ(int16_t{0}, text(kHeightOrder), int16_t{1});
            current = 1;
            continue;
        }
        accepted = true;
        break;
    }
    CATEXR();
    return accepted;
}

void height_range(bool mark) {
    double from = 0, to = 0;
    if (!height_input(mark, from, to)) return;
    // Half a unit of the last decimal that can be entered, so a height fits when it rounds to a
    // limit. With three decimals, the range 100 to 100 takes in 100.0004 but not 100.0006.
    const double tolerance = PRFLAG(int16_t{2}) != 0 ? 0.00005 : 0.0005;
    from -= tolerance;
    to += tolerance;
    Run run(50);
    Search search(1);
    for (Hit h; search.next(h);) {
        double z = 0;
        int16_t status = 0;
        PKTHOA(int16_t{0}, h.record, z, status);
        // Points without a readable height are never marked or unmarked by this function.
        if (status != 0 || z < from || z > to) continue;
        // This search has no mark filter, so the bit is written outright instead of inverted.
        // Points that already have it keep it and are drawn again.
        const int16_t word = mark ? 1 : 0;
        // A mark the index refused is not drawn as set: the function ends
        // and says so.
        if (PKFLAG(int16_t{10}, word) < 0) {
            tell_marks_not_changed();
            break;
        }
        run.draw(h.x, h.y, h.code, word);
        if (run.stopped()) break;
    }
}

// The points of one polygon; the code word stays, so the menu asks for
// the next polygon.
int16_t polygon(bool mark, int16_t code) {
    uint8_t p[sitelib::kFunctionPolygonSize] = {};
    int16_t menu = code;
    FKTPOL32(int16_t{2}, p, menu, int16_t{10000}, int16_t{0});
    // 999 means the polygon was completed. Any other value is a menu code, which goes back to
    // PMARK without touching a mark.
    if (menu != 999) return menu;
    Run run(50);
    filter_opposite(mark);
    MRK_PKFAUS(p);
    Search search(49);
    for (Hit h; search.next(h);) {
        // The test against the polygon itself decides for each point; a hit of the search alone is
        // not enough.
        if (XYFIND32_R8(h.x, h.y, p) == 1 && !invert_hit(run, h)) break;
        if (run.stopped()) break;
    }
    return code;
}

bool same(const char* a, const char* b) { return std::memcmp(a, b, kNumber) == 0; }

// The number range: 0 accepted, else the field that failed.
int16_t check_range(char* from, char* to) {
    // Equal numbers mean a single point, which must exist itself. This is also the case when only
    // the first field was filled in.
    if (same(from, to)) {
        int16_t mode = 0, status = 0;
        int32_t record = 0;
        PKTEXI(mode, record, from, kNumber, status);
        return status == 0 ? int16_t{0} : int16_t{1};
    }
    const int16_t order = PNR_VGL(from, kNumber, to, kNumber);
    // Answers above 1 mean that a number could not be compared. Bit 16 puts the fault in the first
    // field, so 16 returns 1, while 32 would return 2.
    if (order > 1) return (order & 16) != 0 ? int16_t{1} : int16_t{2};
    // An answer of 1 means the first number is the greater one, so the two are exchanged.
    if (order == 1) {
        char t[kNumber];
        std::memcpy(t, from, kNumber);
        std::memcpy(from, to, kNumber);
        std::memcpy(to, t, kNumber);
    }
    // PKTEXI may replace a number by one that exists. It gets copies, so that from and to take
    // over the new ends only when both were found.
    char a[kNumber], b[kNumber];
    std::memcpy(a, from, kNumber);
    std::memcpy(b, to, kNumber);
    int16_t mode = 10, status = 0;
    int32_t record = 0;
    PKTEXI(mode, record, a, kNumber, status);
    if (status != 0) return 1;
    // The mode is passed as a variable, so it is set again for the upper end.
    mode = 20;
    PKTEXI(mode, record, b, kNumber, status);
    if (status != 0) return 1;
    // The ends can cross once they have moved to existing numbers. With points 10 and 20 and a
    // range of 12 to 18, ends at 20 and 10 would enclose nothing, so the range is refused.
    if (PNR_VGL(a, kNumber, b, kNumber) == 1) return 1;
    std::memcpy(from, a, kNumber);
    std::memcpy(to, b, kNumber);
    return 0;
}

void number_range(bool mark) {
    char from[kNumber], to[kNumber];
    std::memset(from, ' ', sizeof from);
    std::memset(to, ' ', sizeof to);
    int16_t exit_key = 0;
    bool accepted = false;
    {
        const Mask m(text(mark ? kRangeMaskMark : kRangeMaskUnmark));
        if (!m.open()) return;
        CATEXT(text(kRangePrompt), int16_t{0});
        editor_colours(0);
        int16_t current = 1;
        for (int guard = 0; guard < 1000000; ++guard) {
            EDIT(current, int16_t{-1}, int16_t{0}, current == 1 ? from : to, kNumber, int16_t{kNumber}, exit_key);
            // Entering one number is enough for a single point. After an error in the first field
            // the second is overwritten again by the next edit.
            if (current == 1) std::memcpy(to, from, kNumber);
            const int16_t movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{2}, current, exit_key);
            if (movement == kGoOn) continue;
            if (movement == kLeave) break;
            const int16_t failed = check_range(from, to);
            if (failed > 0) {
                FEHLANZ(int16_t{0}, text(kNoNumber), int16_t{1});
                // check_range returns the number of the failing field, which is used directly as
                // the next cursor position.
                current = failed;
                continue;
            }
            accepted = true;
            break;
        }
        CATEXR();
    }
    if (!accepted || exit_key == kEsc) return;
    Run run(50);
    // The search has no mark filter, so the comparison of bit 0 in the condition below takes its
    // place and must come before invert_hit.
    Search search(1);
    for (Hit h; search.next(h);) {
        char number[kNumber];
        int16_t status = 0;
        PKTNRA(int16_t{0}, h.record, number, kNumber, status);
        // The upper limit is tested for the answers 0 and -1 one by one, because PNR_VGL can also
        // answer above 1 for numbers it cannot compare, and those must not count as inside.
        if (status >= 0 && PNR_VGL(number, kNumber, from, kNumber) != -1 &&
            (PNR_VGL(number, kNumber, to, kNumber) == 0 || PNR_VGL(number, kNumber, to, kNumber) == -1) &&
            ((h.flags & 1) != 0) != mark && !invert_hit(run, h))
            break;
        if (run.stopped()) break;
    }
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

// Changes all marks without the question that the menu asks first.
void sitelib::pmark_all(bool mark) { all(mark); }

void sitelib::pmark_number_mask(bool mark, const char* mask) {
    char m[kNumber];
    // The caller's mask is constant and mark_by_mask alters its argument, so a copy is passed. All
    // 16 characters are read; a shorter mask must be padded by the caller.
    std::memcpy(m, mask, kNumber);
    mark_by_mask(mark, m);
}

void PMARK() {
    if (CADINFO(int16_t{0}) == 0) return;  // no CAD screen to choose on
    int16_t drawing = 0;
    LAG_GFLAG(int16_t{1}, drawing);
    // Points have to be on the drawing for their marks to be seen. If bit 0 is off it is set,
    // turning 4 into 5 for example, and the points are drawn. The flag stays on when the menu is
    // left.
    if ((drawing & 1) == 0) {
        drawing = static_cast<int16_t>(drawing | 1);
        LAG_GFLAG(int16_t{2}, drawing);
        CAT_INI(int16_t{0});
        PKTALL(int16_t{2});
    }
    const bool window = CEDFEN(int16_t{0}) > 0;
    if (CMENU(text(kMenu), int16_t{0}, int16_t{0}) <= 0) {
        if (window) RWIND();
        return;
    }
    bool mark = true;
    show_mode(mark);
    // The menu starts with single picking, and last begins there too, so a 0 before any other
    // function simply picks again.
    int16_t code = kSingle, last = kSingle;
    for (int guard = 0; guard < 1000000; ++guard) {
        // single() returns when something other than a point was chosen, and that code is carried
        // out in the same round.
        if (code == kSingle) code = single();
        // 0 repeats the last function, with the mark mode that is set now and not the one it ran
        // with before.
        if (code == 0) code = last;
        // These two hand back their own code while they want to run again;
        // a 0 (their item chosen again) runs them anew.
        if (code == kPolygon) {
            last = code;
            code = polygon(mark, code);
            // -1 falls back to single picking. Any other code is handled by the next round, which
            // is how the polygon function repeats itself by returning its own code.
            if (code == -1) code = kSingle;
            continue;
        }
        if (code == kLinePoints) {
            last = code;
            PMRK_LINIE(mark, code);
            if (code == -1) code = kSingle;
            continue;
        }
        // Two of the functions below receive code as a variable and may change it, so the chosen
        // one is kept for the memory after the switch.
        const int16_t function = code;
        switch (code) {
            case kBack:
                CMENUR();
                if (window) RWIND();
                return;
            case kView: CADAUS(); break;
            case kRedraw: CAD_ALL(); break;
            case kDrawMenu: {
                int16_t status = 0;
                ZEI_MEN(int16_t{0}, status);
                break;
            }
            case kMark:
            case kUnmark:
                mark = code == kMark;
                show_mode(mark);
                break;
            case kAll: ask_all(mark); break;
            case kNumberMask: number_mask(mark); break;
            case kCodeRange: code_range(mark); break;
            case kHeightRange: height_range(mark); break;
            case kInvertAll: invert_all(); break;
            case kNumberRange: number_range(mark); break;
            case kMarkedLinePoints: PMRK_LMARK(mark, code); break;
            case kVisibleLinePoints: PMRK_LSICHT(mark, code); break;
            case kCorridor: PMRK_KORR(mark); break;
            default: break;
        }
        // Only real functions are remembered. View, redraw and the mode entries lie outside the
        // range, and single picking is left out so that a 0 repeats the function before it.
        if (function >= kAll && function <= kCorridor && function != kSingle) last = function;
        // After each function the menu is back in single picking, whatever the function wrote into
        // code.
        code = kSingle;
    }
    CMENUR();
    if (window) RWIND();
}
