// The point input every interactive function asks positions through: the
// cross-hair, a coordinate mask, an existing point, a main point, a turnout
// point, an element point of the host, typed input with key letters, and
// the constructions, which call it again. Picked points are marked and
// shown in a box and confirmed by a second pick. Routines of the point and
// site-plan libraries are bound by number at every call; a missing one
// skips its feature with a message.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnbase/bound.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/valueedit.h"

namespace alndraw {
namespace {

constexpr int16_t kPoint = 0, kMenu = 1, kOptions = 2, kTyped = 3;
constexpr int16_t kOk = 9000, kBack = 9999;
// Codes of the options offered with existing points. In number mode kAllPoints is also reported
// through the last code, where AB_AX_PK tests for 1001.
constexpr int16_t kAllPoints = 1001, kMarkedPoints = 1002, kPointList = 1003;
// The refusal message in run() names this limit as the literal "7"; change both together.
constexpr int kMaxNesting = 7;
constexpr char kApplicationObject[] = "APLI_UMF";

// Counts the GET_KOR calls in progress, because a construction started from one asks for its
// points through another. Each way out of run() has to count down again.
int16_t g_nesting = 0;

// Routines of other libraries, by their exported argument lists.
using LpdSta = alnbase::bound::LpdSta;
using PkfMsk = alnbase::bound::Pkfmsk;
using PkfKsu = alnbase::bound::Pkfksu;
using PktRdi = alnbase::bound::Pktrdi;
using PktList = alnbase::bound::PktList;
using LpPktinf = alnbase::bound::LpPktinf32;

template <class F>
F bind(int16_t library, int16_t routine) {
    return needsymb_routine<F>(NEEDSYMB(int16_t{0}, library, routine));
}

// The input kinds run() may begin with directly. For any other starting code it goes to the cursor
// first.
bool is_input_code(int16_t c) {
    switch (c) {
        case 10:
        case 20:
        case 30:
        case 40:
        case 42:
        case 45:
        case 50:
        case 60:
        case 70: return true;
        default: return false;
    }
}

void message_with(int16_t text, const std::string& insert) {
    // An empty insert is passed as one blank, so the message always receives a text.
    const std::string t = insert.empty() ? std::string(" ") : insert;
    GCFEHL(text, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
}

// What the main loop does after a handler: read the next input, treat code_ as a chosen menu item
// without reading, or go back to the caller.
enum class Next { Wait, Dispatch, Return };

// Carries out one GET_KOR call. The position, codes and status are references to the caller's
// variables and change while the input runs; a picked point sits in east_ and north_ before it is
// confirmed. Handlers report through Next, and run() alone ends the call.
class PointInput {
  public:
    PointInput(int16_t mode, uint8_t* letters, int16_t options, double& east, double& north, int16_t& code,
               int16_t& last_code, int16_t& status)
        : mode_(mode),
          record_(letters),
          options_arg_(options),
          east_(east),
          north_(north),
          code_(code),
          last_(last_code),
          status_(status),
          entry_code_(code) {}

    void run() {
        ++g_nesting;
        // Comes before the nesting check, because write_back() needs the colon position even when
        // the call is refused.
        start();
        // The eighth nested call is refused. It answers like a chosen Back, so the construction
        // that asked is left in the ordinary way.
        if (g_nesting > kMaxNesting) {
            --g_nesting;
            status_ = kMenu;
            code_ = kBack;
            message_with(int16_t{8130}, "7");
            write_back();
            return;
        }
        east_ = north_ = 0;
        // A known input kind is first handled as if just chosen from the menu, so code 20 opens
        // its mask at once and 30 switches OK off before the cursor is read.
        bool dispatch = is_input_code(code_);
        if (dispatch) status_ = kMenu;
        for (int guard = 0; guard < 100000; ++guard) {
            Next next = Next::Wait;
            if (dispatch) {
                next = on_menu();
            } else {
                // CADCUR_OM overwrites code_, so the kind in force must be saved first. Callers
                // rely on it to resume after a view change, and on_menu() to know what OK refers
                // to.
                last_ = code_;
                // The choice between all points, marked points and the list is offered only while
                // existing points are picked.
                const int16_t options_text = code_ == 30 ? int16_t{8079} : int16_t{0};
                if (!blank_letters()) CEINPR(work_.data(), 6);
                float x = 0, y = 0;
                int16_t kind = 0;
                CADCUR_OM(code_ == 40 ? int16_t{12} : int16_t{13}, options_text, x, y, code_, option_code_, kind);
                status_ = kind;
                switch (kind) {
                    case kPoint: next = on_point(); break;
                    case kMenu: next = on_menu(); break;
                    case kOptions: next = on_options(options_text != 0); break;
                    case kTyped: next = on_typed(); break;
                    default: next = Next::Wait; break;
                }
            }
            if (next == Next::Return) break;
            dispatch = next == Next::Dispatch;
        }
        restore_prompt();  // a point taken from the list while a pick was pending
        // Also reached when the loop's limit runs out, so the record is filled in on that path
        // too.
        write_back();
        --g_nesting;
    }

  private:
    // The point picked but not yet confirmed. The code tells which of the other fields count; 0
    // means no pick.
    struct Pick {
        int16_t code = 0;
        int32_t index = 0;  // existing point
        int16_t alignment = 0, main_point = 0;
        int32_t turnout = 0;
        int16_t point = 0;
        int16_t element = 0, element_kind = 0;
        bool any() const { return code != 0; }
    };

    void start() {
        option_code_ = kMarkedPoints;
        std::memcpy(work_.data(), record_, 6);
        // The second copy keeps the caller's spelling. work_ is upper-cased for comparing, while
        // the case in given_ decides in on_typed() what is read.
        std::memcpy(given_.data(), record_, 6);
        default_letter_ = static_cast<char>(record_[6]);
        app_ =
            POZ_HAND(int16_t{0}, kApplicationObject, static_cast<int32_t>(sizeof kApplicationObject - 1), int16_t{0});
        bool prompt_mode = false, element_points = false;
        if (app_ > 0) {
            int16_t a = 0, b = 0;
            // Only the low 16 bits of the answer are evaluated. The arguments go by address, so
            // they are cleared again before the next call.
            prompt_mode = static_cast<int16_t>(POZ_CALL(int16_t{3003}, app_, &a, &b)) != 0;
            a = b = 0;
            element_points = static_cast<int16_t>(POZ_CALL(int16_t{2004}, app_, &a, &b)) == 1;
        }
        if (prompt_mode) {
            // In this mode the host leaves out existing points, turnout points and both
            // constructions 60 and 70; the '#' letter goes with them.
            for (int16_t c : {int16_t{42}, int16_t{30}, int16_t{60}, int16_t{70}})
                if (const int16_t row = KENNSU(c); row > 0) CAM_LOEZ(row, int16_t{1});
            const auto at = std::find(work_.begin(), work_.end(), '#');
            if (at != work_.end()) {
                const auto i = at - work_.begin();
                // Both copies are shifted alike, because a position found in work_ is used as an
                // index into given_. "#K:" becomes "K:", and the colon, searched for afterwards,
                // is then at 2 instead of 3.
                std::copy(at + 1, work_.end(), at);
                work_.back() = ' ';
                std::copy(given_.begin() + i + 1, given_.end(), given_.begin() + i);
                given_.back() = ' ';
            }
        }
        // The element-point item is offered only if the host object says it can supply such
        // points.
        if (!element_points)
            if (const int16_t row = KENNSU(int16_t{40}); row > 0) CAM_LOEZ(row, int16_t{1});
        CMENUF();
        if (options_arg_ != 0) CMENUO(options_arg_);
        has_ok_ = KENNSU(kOk) > 0;
        // An odd mode starts with OK enabled, though choosing a kind that needs a pick switches it
        // off until something is picked.
        set_ok((mode_ & 1) != 0);
        lpd_sta_ = bind<LpdSta>(int16_t{2}, int16_t{8});
        pkfmsk_ = bind<PkfMsk>(int16_t{3}, int16_t{14});
        pkfksu_ = bind<PkfKsu>(int16_t{3}, int16_t{6});
        pktrdi_ = bind<PktRdi>(int16_t{3}, int16_t{10});
        pkt_list_ = bind<PktList>(int16_t{4}, int16_t{11});
        lp_pktinf_ = bind<LpPktinf>(int16_t{2}, int16_t{9});
        NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{13});
        // Number mode is the tens digit 1 in the low byte of the mode: 10 and 110 have it, 0, 1
        // and 20 do not.
        number_mode_ = ((mode_ & 255) % 100) / 10 == 1;
        for (char& c : work_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Counted from 1, with 0 for no colon. The letters before it are accepted, those behind it
        // are refused.
        colon_ = 0;
        for (int i = 0; i < 6; ++i)
            if (work_[static_cast<size_t>(i)] == ':') {
                colon_ = static_cast<int16_t>(i + 1);
                break;
            }
    }

    // Bytes 7 and 8 are written on each call, byte 9 only after typed input, so a record used
    // again keeps an older letter there. The caller's record needs at least ten bytes.
    void write_back() {
        velk::put_le16(record_ + 7, static_cast<uint16_t>(colon_));
        if (letter_ != 0) record_[9] = static_cast<uint8_t>(letter_);
    }

    bool blank_letters() const {
        for (char c : work_)
            if (c != ' ') return false;
        return true;
    }

    // Does nothing when the current menu has no OK item, so callers need not check.
    void set_ok(bool on) {
        if (has_ok_) CAM_MARK(int16_t{0}, kOk, on ? uint8_t{1} : uint8_t{0});
    }

    // Draws or moves the cross marker with the graphics window active while
    // a box is open.
    void mark(double e, double n) {
        const bool box = pick_.any();
        int16_t previous = 0;
        if (box) {
            previous = BFENAKT(int16_t{0}, int16_t{0});
            BFENVST(int16_t{3});
        }
        const int16_t m = KON_KREUZ(marker_, uint8_t{0}, e, n);
        // When moving or drawing fails, the old number is kept, so unmark() can still remove the
        // existing cross.
        if (m > 0) marker_ = m;
        if (box) BFENAKT(int16_t{1}, previous);
    }
    void unmark() {
        if (marker_ > 0) KON_LOSCH(int16_t{1}, marker_);
        marker_ = 0;
    }

    // Closes the information of the pending pick, when it is shown.
    void close_box() {
        if (!box_open_) return;
        box_open_ = false;
        int32_t index = pick_.index;
        char number[16];
        std::memset(number, ' ', sizeof number);
        switch (pick_.code) {
            case 30:
                if (lp_pktinf_ != nullptr) lp_pktinf_(int16_t{32}, int32_t{0}, index, number, 16);
                break;
            case 40: EP_INFO(int16_t{32}, int16_t{0}, pick_.element_kind, east_, north_); break;
            case 42: WP_INFO(int16_t{32}, int16_t{0}, pick_.point, turnout_.data()); break;
            case 45: HP_INFO(int16_t{32}, int16_t{0}, pick_.alignment, pick_.main_point); break;
            default: break;
        }
    }

    // The prompt of the pending pick back to the caller's, when it is shown.
    void restore_prompt() {
        if (!prompt_shown_) return;
        prompt_shown_ = false;
        CATEXR();
    }

    // The information of a pick: opened unless it is shown, else filled.
    int16_t box_flags() {
        const bool open = box_open_;
        box_open_ = true;
        return open ? int16_t{1} : int16_t{17};
    }

    // A pick of the same point a second time confirms it.
    Next confirm() {
        restore_prompt();
        close_box();
        unmark();
        pick_ = Pick{};
        status_ = kPoint;
        return Next::Return;
    }
    // Remembers a first pick and waits. The prompt is stacked once however many different points
    // are picked in turn, and OK becomes available as another way to accept.
    Next pending(const Pick& p) {
        if (!prompt_shown_) {
            CATEXT(int16_t{8134}, int16_t{0});
            prompt_shown_ = true;
        }
        pick_ = p;
        set_ok(true);
        return Next::Wait;
    }

    Next on_point() {
        double e = 0, n = 0;
        LGR_MZKOOR(e, n);
        // The four pick kinds search for something near the cursor and need confirming. With any
        // other kind the cursor position itself is the answer, at once.
        switch (code_) {
            case 30: return existing_point(e, n);
            case 40: return element_point();
            case 42: return turnout_point(e, n);
            case 45: return main_point(e, n);
            default:
                east_ = e;
                north_ = n;
                status_ = kPoint;
                return Next::Return;
        }
    }

    // Finds the existing point near the cursor. In number mode the caller gets the cursor position
    // and looks the point up itself; otherwise the coordinates are replaced by those stored for
    // the point.
    Next existing_point(double e, double n) {
        int16_t state = 0, st = 0;
        uint8_t flags[2] = {0, 0};
        if (lpd_sta_ != nullptr) lpd_sta_(int16_t{0}, int16_t{0}, state, flags, st);
        // Without the point library, or with none of the three low state bits set, there is
        // nothing to search and the input goes on.
        if (lpd_sta_ == nullptr || (state & 7) == 0) {
            BEEP();
            return Next::Wait;
        }
        if (pkfmsk_ == nullptr || pkfksu_ == nullptr) {
            GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        float radius = static_cast<float>(pixels(kPickPixels));
        pkfmsk_(int16_t{1}, int16_t{1});
        // The last argument chooses between all points (0) and the restricted set (8). AB_AX_PK
        // repeats this search and must pass the same value.
        int32_t index = pkfksu_(e, n, radius, option_code_ == kAllPoints ? int16_t{0} : int16_t{8});
        if (index <= 0) {
            GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        char number[16];
        std::memset(number, ' ', sizeof number);
        if (!number_mode_) {
            if (pktrdi_ == nullptr) {
                GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
                return Next::Wait;
            }
            double pe = 0, pn = 0, ph = 0;
            int16_t attributes[14] = {};
            char remark[12];
            int16_t rs = 0;
            // Mode 4 reads by the index just found, while on_typed() uses mode 0 to look up a
            // typed number.
            pktrdi_(int16_t{4}, index, number, 16, pe, pn, ph, attributes, remark, 12, rs);
            if (rs != 0) {
                GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
                return Next::Wait;
            }
            e = pe;
            n = pn;
        }
        // The box belongs to the previous index and is closed under it before the new one opens.
        // It can be open for code 30 only if lp_pktinf_ was bound, so no null test is needed.
        if (pick_.code == 30 && box_open_) {
            int32_t old = pick_.index;
            lp_pktinf_(int16_t{32}, int32_t{0}, old, number, 16);
            box_open_ = false;
        }
        east_ = e;
        north_ = n;
        mark(e, n);
        if (lp_pktinf_ != nullptr) {
            lp_pktinf_(int16_t{17}, int32_t{0}, index, number, 16);
            box_open_ = true;
        }
        if (pick_.code == 30 && pick_.index == index) {
            // Tells a caller in number mode which set was searched; for AB_AX_PK last becomes
            // 1001.
            if (number_mode_ && option_code_ == kAllPoints) last_ = kAllPoints;
            return confirm();
        }
        Pick p;
        p.code = 30;
        p.index = index;
        return pending(p);
    }

    Next element_point() {
        std::array<uint8_t, 22> point{};
        int16_t none = 0;
        // The host fills a 22-byte record: element number at 0, east at 2, north at 10 and kind at
        // 18. A nonzero answer means no point.
        if (app_ <= 0 || static_cast<int16_t>(POZ_CALL(int16_t{2005}, app_, point.data(), &none)) != 0) {
            GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        const int16_t element = velk::get_i16(point.data()), kind = velk::get_i16(&point[18]);
        east_ = velk::get_f64(&point[2]);
        north_ = velk::get_f64(&point[10]);
        mark(east_, north_);
        EP_INFO(box_flags(), int16_t{0}, kind, east_, north_);
        // The number alone is not enough: one element can offer points of several kinds, and each
        // has to be confirmed separately.
        if (pick_.code == 40 && pick_.element == element && pick_.element_kind == kind) return confirm();
        Pick p;
        p.code = 40;
        p.element = element;
        p.element_kind = kind;
        return pending(p);
    }

    Next turnout_point(double e, double n) {
        std::array<uint8_t, 168> record{};
        int32_t turnout = 0;
        // WP_SUCH receives the click in these variables and leaves the coordinates of the point
        // found in them.
        double pe = e, pn = n;
        const int16_t point = WP_SUCH(int16_t{0}, pe, pn, record.data(), turnout);
        if (point == 0) {
            GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        east_ = pe;
        north_ = pn;
        // Kept beyond this call because close_box() hands the record to WP_INFO again.
        turnout_ = record;
        mark(pe, pn);
        WP_INFO(box_flags(), int16_t{0}, point, turnout_.data());
        // pick_ still holds the previous pick here. Both turnout and point must agree, since a
        // turnout has more than one point.
        if (pick_.code == 42 && pick_.turnout == turnout && pick_.point == point) return confirm();
        Pick p;
        p.code = 42;
        p.turnout = turnout;
        p.point = point;
        return pending(p);
    }

    Next main_point(double e, double n) {
        uint8_t found[52] = {};
        // Preset to a failure, so a status left untouched counts as nothing found.
        int16_t st = 10;
        AXHPSUCH(int16_t{0}, e, n, found, st);
        if (st != 0) {
            GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        const int16_t alignment = velk::get_i16(found), number = velk::get_i16(found + 2);
        // In this record north comes first, at 12, and east follows at 20, the reverse of the
        // element record.
        north_ = velk::get_f64(found + 12);
        east_ = velk::get_f64(found + 20);
        mark(east_, north_);
        HP_INFO(box_flags(), int16_t{0}, alignment, number);
        if (pick_.code == 45 && pick_.alignment == alignment && pick_.main_point == number) return confirm();
        Pick p;
        p.code = 45;
        p.alignment = alignment;
        p.main_point = number;
        return pending(p);
    }

    // Handles a chosen menu item, or a code set by the program itself through Next::Dispatch.
    // Input kinds prepare their input or run their construction; codes unknown here go back to the
    // caller with the menu status.
    Next on_menu() {
        const bool picked_for_code = pick_.any() && pick_.code == code_;
        if (!picked_for_code && (code_ == 30 || code_ == 40 || code_ == 42 || code_ == 45)) set_ok(false);
        // This runs for OK as well. The pick's box, prompt and cross go, but east_ and north_ keep
        // its position, and that is what OK returns below.
        if (pick_.any()) {
            close_box();
            restore_prompt();
            unmark();
            set_ok(false);
        }
        pick_ = Pick{};
        status_ = kMenu;
        switch (code_) {
            case 10:
            case 30:
            case 42:
            case 45: return Next::Wait;
            case 20: {
                east_ = north_ = 0;
                int16_t text = 0;
                if (MSK2R8(int16_t{1}, text, east_, north_) == 0) {
                    status_ = kPoint;
                    return Next::Return;
                }
                east_ = north_ = 0;
                // A cancelled mask falls back to the kind used before. If that was 20 too, the
                // mask would reopen without end, so the input is left with Back instead.
                code_ = last_ == code_ ? kBack : last_;
                return Next::Dispatch;
            }
            case 40: {
                GETAKT(active_);
                // Element points belong to the active element. Without one, the previous kind
                // stays in force and a message is shown.
                if (active_ == 0) {
                    code_ = last_;
                    GCFEHL(int16_t{8021}, " ", 1, int16_t{0});
                    return Next::Wait;
                }
                if (app_ > 0) {
                    int16_t a = 0, b = active_;
                    const auto r2006 = static_cast<int16_t>(POZ_CALL(int16_t{2006}, app_, &a, &b));
                    // The call before had both by address, so they are set again.
                    a = 0;
                    b = active_;
                    const auto r2007 = static_cast<int16_t>(POZ_CALL(int16_t{2007}, app_, &a, &b));
                    // Refused only if the first query answers 0 and the second lacks bit 2; either
                    // one alone is enough to go on.
                    if (r2006 == 0 && (r2007 & 2) == 0) {
                        code_ = last_;
                        char t[12];
                        const int len = std::snprintf(t, sizeof t, "%10d", active_);
                        GCFEHL(int16_t{8023}, t, len, static_cast<int16_t>(len));
                    }
                }
                return Next::Wait;
            }
            case 50: {
                std::array<uint8_t, 114> record{};
                const int16_t zero = 0, kind = static_cast<int16_t>(256 | ((mode_ & 0x8000) != 0 ? 32768 : 0));
                int16_t r = AXZ_KLPKT(kind, zero, zero, zero, zero, zero, zero, zero, zero, active_, small_distance_,
                                      record.data());
                // The alignment could not be evaluated: no point, a cancel.
                if (r < 0) r = kBack;
                // Values 1 to 29999 are menu codes chosen during the construction, others mean a
                // finished point in the record. An answer of -1 becomes 9999, is dispatched and
                // returns to the caller as Back.
                if (r >= 1 && r <= 29999) {
                    last_ = 50;
                    code_ = r;
                    return Next::Dispatch;
                }
                east_ = velk::get_f64(&record[32]);
                north_ = velk::get_f64(&record[40]);
                status_ = kPoint;
                return Next::Return;
            }
            case 60:
            case 70: {
                const int16_t kind = static_cast<int16_t>((mode_ & 0x8000) != 0 ? 0x8000 : 0);
                // The construction writes to code_, so the kind is kept here for last_.
                const int16_t which = code_;
                if (which == 60)
                    AXZ_ORTHO(kind, east_, north_, code_, status_);
                else
                    AXZ_POLAR(kind, east_, north_, code_, status_);
                // A menu choice that ended the construction is handled here as if it had been made
                // at this level; any other status goes straight to the caller.
                if (status_ == kMenu) {
                    last_ = which;
                    return Next::Dispatch;
                }
                return Next::Return;
            }
            case kOk:
                status_ = kPoint;
                // OK says how the point was accepted, not what it is; the caller gets the kind
                // that produced it.
                code_ = last_;
                // For kind 11 with an odd mode, OK is itself the answer and is passed on as a menu
                // choice.
                if (last_ == 11 && (mode_ & 1) != 0) {
                    status_ = kMenu;
                    code_ = kOk;
                }
                // After a construction the last kind goes back to the one the call began with, so
                // a caller that resumes with last does not restart the construction.
                if (code_ == 50 || code_ == 60 || code_ == 70)
                    last_ = entry_code_;
                else if (number_mode_ && last_ == 30 && option_code_ == kAllPoints)
                    last_ = kAllPoints;
                return Next::Return;
            default: return Next::Return;
        }
    }

    Next on_options(bool options_shown) {
        if (option_code_ == kPointList && pkt_list_ != nullptr) {
            // The box and cross go before the list appears, but the pick stays: its index is
            // passed to the list. The stacked prompt also stays and is taken back at a later pick
            // or at the end of run().
            if (pick_.code == 30) {
                int32_t index = pick_.index;
                char number[16];
                std::memset(number, ' ', sizeof number);
                if (box_open_) lp_pktinf_(int16_t{32}, int32_t{127}, index, number, 16);
                box_open_ = false;
                unmark();
            }
            CAM_ANZEIG(int16_t{10});
            // Above 0 is the index of the chosen point, 0 means none was chosen, below 0 is a
            // failure with a message.
            const int32_t chosen = pkt_list_(int16_t{0}, pick_.code == 30 ? pick_.index : int32_t{0});
            CAM_ANZEIG(int16_t{0});
            if (chosen > 0) {
                int32_t index = chosen;
                char number[16];
                std::memset(number, ' ', sizeof number);
                double pe = 0, pn = 0, ph = 0;
                // Starts as a failure, so an unbound pktrdi_ leads to the message and not to
                // coordinates 0, 0.
                int16_t attributes[14] = {}, rs = 1;
                char remark[12];
                if (pktrdi_ != nullptr) pktrdi_(int16_t{4}, index, number, 16, pe, pn, ph, attributes, remark, 12, rs);
                if (rs != 0) {
                    // The list is a single action, not a lasting filter; without the reset its
                    // code would remain the current option.
                    option_code_ = kMarkedPoints;
                    GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
                    return Next::Wait;
                }
                if (number_mode_) {
                    status_ = type_for_caller(number);
                    return Next::Return;
                }
                east_ = pe;
                north_ = pn;
                status_ = kPoint;
                return Next::Return;
            }
            option_code_ = kMarkedPoints;
            if (chosen < 0) GCFEHL(int16_t{8131}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        // Reached with the list code only if the list routine is missing; the filter then returns
        // to marked points.
        if (option_code_ == kPointList) option_code_ = kMarkedPoints;
        // With this input's own options shown, a choice just changes the filter for the next pick.
        // Otherwise the options are the caller's and the choice is returned.
        return options_shown ? Next::Wait : Next::Return;
    }

    // Types the point number into the input line for the caller and reads
    // one input; its kind becomes the status.
    static int16_t type_for_caller(const char* number) {
        const PozHandler h = GK_TIPP;
        const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        if (object <= 0) return kMenu;
        INP_OBJ(int16_t{1}, object);
        // Trailing blanks are not typed: "12" and 14 blanks give length 2, so the keys are '1',
        // '2' and Enter.
        int16_t length = 16;
        while (length > 0 && number[length - 1] == ' ') --length;
        char text[16];
        std::memcpy(text, number, sizeof text);
        POZ_CALL(int16_t{1000}, object, text, &length);
        int16_t code = 0;
        const int16_t kind = KCADCU(int16_t{1}, code);
        INP_OBJ(int16_t{0}, object);
        POZ_LOE(object);
        return kind;
    }

    Next on_typed() {
        // The pick stays (OK still takes it), but its box, marker and
        // prompt go; a later pick shows them again.
        if (pick_.any()) {
            close_box();
            unmark();
            restore_prompt();
        }
        // With "#K:" the colon is at 3, so the first two letters are searched; without a colon all
        // six are.
        const int16_t before_colon = colon_ > 0 ? static_cast<int16_t>(colon_ - 1) : int16_t{6};
        const int16_t at = CEINF(work_.data(), before_colon);
        char letter = 0;
        if (at > 0) {
            // Takes the letter in the caller's case: 'd' and 'D' are treated differently below.
            letter = given_[static_cast<size_t>(at - 1)];
        } else if (CEINF(work_.data(), 6) == 0 && default_letter_ != ' ') {
            // Not one of the letters: the default letter (a letter behind
            // the ":" is refused below).
            letter = default_letter_;
        }
        if (letter == 0) {
            GCFEHL(int16_t{8133}, " ", 1, int16_t{0});
            return Next::Wait;
        }
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        if (upper == '#') {
            // The number is left unread in the input line for the caller, as AB_AX_PK does with
            // CEINC.
            if (number_mode_) return typed_result('#');
            char number[16];
            const int16_t len = CEINC(number, 16, int16_t{16});
            // Remains a failure if the number is empty or the read routine is missing, so both
            // give the same message as an unknown number.
            int16_t rs = 1;
            if (pktrdi_ != nullptr && len > 0) {
                int32_t index = 0;
                double ph = 0;
                int16_t attributes[14] = {};
                char remark[12];
                pktrdi_(int16_t{0}, index, number, 16, east_, north_, ph, attributes, remark, 12, rs);
            }
            if (rs != 0) {
                message_with(int16_t{8132}, std::string(number, static_cast<size_t>(len > 0 ? len : 0)));
                return Next::Wait;
            }
            return typed_result('#');
        }
        // The caller's letter as given: only these read values; any other
        // letter (a lower-case one too) comes back upper-cased.
        if (letter == 'K' || letter == 'D') {
            // Read into local variables first: if the second number is bad, a pending pick's
            // position in east_ and north_ stays intact for OK.
            double e = 0, n = 0;
            if (CEINR8(e) != 0 || CEINR8(n) != 0) {
                BEEP();
                return Next::Wait;
            }
            east_ = e;
            north_ = n;
            return typed_result(letter);
        }
        // These letters carry one value, returned in east_ with north_ set to 0. A zero letter was
        // refused above, so strchr cannot match the string's terminator.
        if (letter == 'd' || std::strchr("RWSALF", letter) != nullptr) {
            double v = 0;
            if (CEINR8(v) != 0) {
                BEEP();
                return Next::Wait;
            }
            east_ = v;
            north_ = 0;
            return typed_result(letter == 'd' ? 'D' : letter);
        }
        return typed_result(upper);
    }

    Next typed_result(char letter) {
        // write_back() puts this into byte 9 of the caller's record.
        letter_ = letter;
        status_ = kTyped;
        return Next::Return;
    }

    // Bit 0 enables OK at the start, the tens digit of the low byte selects number mode, and
    // 0x8000 is handed on to the constructions.
    int16_t mode_;
    // The caller's record, not a copy; it is read in start() and written in write_back().
    uint8_t* record_;
    int16_t options_arg_;
    double& east_;
    double& north_;
    int16_t& code_;
    int16_t& last_;
    int16_t& status_;
    // The kind this call began with, saved because code_ refers to the caller's variable and
    // changes during the input.
    int16_t entry_code_;
    std::array<char, 6> work_{}, given_{};
    char default_letter_ = ' ';
    char letter_ = 0;
    int16_t colon_ = 0;
    // The filter for existing points, marked points unless another option is chosen. It starts
    // anew with each call.
    int16_t option_code_ = kMarkedPoints;
    int16_t app_ = 0;
    bool has_ok_ = false, number_mode_ = false;
    Pick pick_;
    bool box_open_ = false;      // the pending pick's information is shown
    bool prompt_shown_ = false;  // prompt 8134 stands over the caller's
    int16_t marker_ = 0;
    int16_t active_ = 0;
    float small_distance_ = 0.0f;
    std::array<uint8_t, 168> turnout_{};
    LpdSta lpd_sta_ = nullptr;
    PkfMsk pkfmsk_ = nullptr;
    PkfKsu pkfksu_ = nullptr;
    PktRdi pktrdi_ = nullptr;
    PktList pkt_list_ = nullptr;
    LpPktinf lp_pktinf_ = nullptr;
};

// The typing object: a point number handed over with message 1000 is given
// out one character per key request, then Enter.
struct TypingRecord {
    // GK_TIPP receives the object's record as a plain pointer and casts it to this type, and
    // reports this type's size for message 5.
    screen::PozHeader head;
    char text[16];
    int16_t length;
};
// Position of the next character, counted from 1. It is shared by all typing objects, so one at a
// time can be read; message 1000 sets it back.
int16_t g_read_position = 1;

}  // namespace

// Drops a nesting count left over from an input that did not end normally; otherwise later calls
// would reach the limit too early.
void reset_point_input() {
    g_nesting = 0;
    g_read_position = 1;
}

}  // namespace alndraw

using namespace alndraw;

void GET_KOR(const int16_t& mode, void* letters, const int16_t& options, double& east, double& north, int16_t& code,
             int16_t& last_code, int16_t& status) {
    // Stands in when the caller passes no letters: nothing but blanks is accepted, and the colon
    // position and letter written back are discarded.
    std::array<uint8_t, 10> none{};
    none.fill(' ');
    uint8_t* record = letters != nullptr ? static_cast<uint8_t*>(letters) : none.data();
    PointInput(mode, record, options, east, north, code, last_code, status).run();
}

// Answers the messages sent to a typing object: 5 asks for the record size, 1000 hands over text
// and length, 13 asks for a key. For 13 the result 1 means that a key was supplied through b, 0
// that there is none.
int32_t GK_TIPP(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<TypingRecord*>(record);
    switch (message) {
        case 5: return static_cast<int32_t>(sizeof(TypingRecord));
        case 1000: {
            std::memset(r->text, ' ', sizeof r->text);
            const int16_t n = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            // Clamped to the 16 characters of the buffer, so the copy below cannot run past it; a
            // missing length counts as 0.
            r->length = static_cast<int16_t>(n < 0 ? 0 : n > 16 ? 16 : n);
            if (a != nullptr) std::memcpy(r->text, a, static_cast<size_t>(r->length));
            g_read_position = 1;
            return 0;
        }
        case 13: {
            // With an empty or blank text no key is given at all, not even Enter.
            bool blank = true;
            for (int i = 0; i < r->length; ++i)
                if (r->text[i] != ' ') blank = false;
            if (blank || b == nullptr) return 0;
            auto& key = *static_cast<int16_t*>(b);
            if (g_read_position <= r->length) {
                // Through uint8_t, so characters above 127 give a positive key code where char is
                // signed.
                key = static_cast<uint8_t>(r->text[g_read_position - 1]);
                ++g_read_position;
            } else {
                // Once the text is used up, each further request gets Enter.
                key = 13;
            }
            return 1;
        }
        default: return 0;
    }
}

// Lets the user enter east and north in a mask and returns 0 when they are accepted, 10 otherwise.
// After 10 the two values may already have been edited, so the caller must not use them; on_menu()
// sets them back to 0. Window 1 means a window of its own, anything else the caller's.
int16_t MSK2R8(const int16_t& window, int16_t& text, double& east, double& north) {
    // The default mask number is also stored in the caller's variable.
    if (text == 0) text = 8129;
    const int16_t decimals = PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3};
    const auto width = static_cast<int16_t>(decimals + 9);
    if (window == 1) {
        // A window that did not open (a full stack) is not closed.
        if (CEDFEN(int16_t{0}) < 0) {
            BEEP();
            return 10;
        }
    } else {
        SCLR();
    }
    if (open_mask_here(text) != 0) {
        BEEP();
        // The own window was opened before the mask failed and must be closed here.
        if (window == 1) RWIND();
        return 10;
    }
    // The fields at the mask's places; in a caller's window two columns
    // further left.
    int16_t east_row = 1, east_column = -1, north_row = 2, north_column = -1;
    if (window != 1) {
        MASKEP(int16_t{1}, int16_t{-1}, east_row, east_column);
        MASKEP(int16_t{2}, int16_t{-1}, north_row, north_column);
        // Clamped at 0: a field at column 1 would otherwise land at -1.
        east_column = static_cast<int16_t>(std::max(east_column - 2, 0));
        north_column = static_cast<int16_t>(std::max(north_column - 2, 0));
    }
    int16_t mode = 0, a1 = 0, a2 = 0;
    EDSET(mode, a1, a2);
    int16_t exit_code = 0;
    // A first pass in mode 0 puts both values on the screen; the input starts after the switch to
    // mode 1.
    DEDIT(east_row, east_column, int16_t{0}, east, width, decimals, exit_code);
    DEDIT(north_row, north_column, int16_t{0}, north, width, decimals, exit_code);
    mode = 1;
    EDSET(mode, a1, a2);
    int field = 1;
    bool accepted = false;
    for (int guard = 0; guard < 10000; ++guard) {
        // Exit code 4 cancels in either field. Code 1 goes back one field, which from east means
        // leaving the mask as well.
        if (field == 1) {
            DEDIT(east_row, east_column, int16_t{0}, east, width, decimals, exit_code);
            if (exit_code == 1 || exit_code == 4) break;
            field = 2;
        } else {
            DEDIT(north_row, north_column, int16_t{0}, north, width, decimals, exit_code);
            if (exit_code == 4) break;
            if (exit_code == 1) {
                // Codes 2 and 3 on north accept the values. Other codes accept only in a caller's
                // window; in the own window they lead round to east again.
                field = 1;
            } else if (exit_code == 2 || exit_code == 3 || window != 1) {
                accepted = true;
                break;
            } else {
                field = 1;
            }
        }
    }
    // The input is cleared away only after a cancel; accepted values stay visible in a caller's
    // window.
    if (!accepted) SCLR();
    MASKER();
    if (window == 1) RWIND();
    return accepted ? int16_t{0} : int16_t{10};
}
