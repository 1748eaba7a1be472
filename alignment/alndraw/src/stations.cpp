// Stations on alignments: the station choice (by a projected point, the
// nearest main point, or typed as a station or a difference) with its
// confirmation mask, the perpendicular distance from an alignment, the
// point input against an alignment that both use, and the show-station
// command.
#include <algorithm>
#include <array>
#include <optional>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/angles.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/ptv.h"

namespace alndraw {
namespace {

constexpr int16_t kPoint = 0, kMenu = 1, kOptions = 2, kTyped = 3;
// The results from 30000 up lie clear of the menu codes 1 to 9998 that are handed through, so a
// caller can tell a station from a chosen menu row.
constexpr int16_t kByPoint = 30000, kTypedValue = 30001, kOptionsUsed = 30002, kBack = 9999, kSection = 10000;
constexpr int kMaxNesting = 3;
constexpr int kRecLen = 114;
constexpr int16_t kOkText = 8183, kDifferenceText = 8184, kCancelRow = 8189;
constexpr int16_t kDifferenceKey = 10101, kOkKey = 10102, kRightButton = 902;
// Message of the button object: a holds the address of its definition, b its size.
constexpr int16_t kMsgDefine = 200;

#pragma pack(push, 2)
// A mask push button: the button part MSK_BUTTON keeps, the caller's
// result cell and whether the button starts marked.
struct Knopf {
    screen::PozHeader head;
    velk::buttons::ButtonState state;
    velk::addr32_t cell;
    int16_t marked;
};
// Its definition as STA_KNOPF hands it over: text, 0, field, marked, 0, cell.
struct KnopfDefinition {
    uint16_t text, zero1, field;
    int16_t marked;
    uint16_t zero2;
    velk::addr32_t cell;
};
#pragma pack(pop)
// Five 16-bit words and a 32-bit address make 14 bytes. With natural alignment the address would
// move from byte 10 to 12 and the size to 16, hence the packing of 2.
static_assert(sizeof(KnopfDefinition) == 14, "button definition layout");

int16_t g_sta_nesting = 0, g_stabst_nesting = 0;

using Rec = std::array<uint8_t, kRecLen>;

double f64(const void* r, int at) { return velk::get_f64(static_cast<const uint8_t*>(r) + at); }
void put(void* r, int at, double v) { velk::put_f64(static_cast<uint8_t*>(r) + at, v); }

// The text insert "3" is kMaxNesting written out; change the two together.
void too_deep() { GCFEHL(int16_t{8130}, "3", 1, int16_t{1}); }

// The prompt text with the alignment number in its place.
void prompt(int16_t text, int16_t number) {
    PTVEIN(text);
    PTVI2(number);
    CATEXT(int16_t{-1}, int16_t{0});
}

// A key-letter record of the point input.
struct Letters {
    // Bytes 0 to 5 hold the accepted letters padded with blanks, byte 6 the default letter, bytes
    // 7 and 8 a 16-bit word left at 0 here, and byte 9 the letter GET_KOR answers with.
    std::array<uint8_t, 10> r{};
    Letters(const char* letters, char default_letter) {
        r.fill(' ');
        std::memcpy(r.data(), letters, std::min<size_t>(std::strlen(letters), 6));
        r[6] = static_cast<uint8_t>(default_letter);
        r[7] = r[8] = 0;
    }
    char letter() const { return static_cast<char>(r[9]); }
};

// The record at station s with a parallel's shift and the record changes of
// a chosen station; the negative status of opening, else 0.
int16_t evaluate(int16_t number, float distance, double s, void* record) {
    const int16_t h = AX_AUF(int16_t{0}, number);
    // A handle of 0 becomes -1, because callers take 0 for success.
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    double at = s;
    Rec r{};
    AX_XY(int16_t{0}, h, at, r.data());
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    const double a = f64(r.data(), 76);
    if (distance != 0.0f) {
        // Moves the point square to the direction a: with a distance of 5 and a = 0 the north
        // falls by 5, with a at a quarter turn the east grows by 5. A negative distance goes to
        // the other side.
        put(r.data(), 32, f64(r.data(), 32) + distance * std::sin(a));
        put(r.data(), 40, f64(r.data(), 40) - distance * std::cos(a));
    }
    put(r.data(), 84, a);
    put(r.data(), 56, f64(r.data(), 48));
    put(r.data(), 24, 0.0);
    put(r.data(), 8, s);
    // Without a record the call still tells whether the alignment opens.
    if (record != nullptr) std::memcpy(record, r.data(), kRecLen);
    return 0;
}

// The nearest main point's station, false when the alignment has none.
bool nearest_main_point(int16_t number, double e, double n, double& station) {
    int16_t st = 0;
    AXAUF(int16_t{1}, number, st);
    bool found = false;
    double best = 0;
    if (st == 0) {
        // Direction 1 fetches the first point and 2 each following one. Unlike HPSUCH there is no
        // distance limit: the first point is taken whatever its distance, so a miss means no
        // points or an alignment that did not open.
        int16_t direction = 1;
        for (int i = 0; i < 10000; ++i, direction = 2) {
            double s = 0, pe = 0, pn = 0, r = 0, p = 0, b = 0;
            int16_t rs = 0;
            AXHPRD(direction, number, s, pe, pn, r, p, b, rs);
            if (rs != 0) break;
            const double d = std::hypot(pe - e, pn - n);
            if (!found || d < best) {
                best = d;
                station = s;
                found = true;
            }
        }
    }
    AXZU(number);
    return found;
}

// Input codes of the menu raised by one while main-point mode is on.
constexpr int16_t kRaised[] = {20, 30, 40, 45, 50, 60, 70};

void raise_codes(int delta) {
    for (int16_t c : kRaised) {
        // Looks the row up under the code it has now: going up, 40 is found and becomes 41; going
        // down, 41 is found and becomes 40. Rows the menu lacks are skipped.
        const auto from = static_cast<int16_t>(delta > 0 ? c : c + 1);
        const int16_t row = KENNSU(from);
        if (row <= 0) continue;
        int16_t code = static_cast<int16_t>(from + delta);
        char label[14];
        std::memset(label, ' ', sizeof label);
        CAM_ZEILE(int16_t{-1}, row, code, label, 14);
        code = static_cast<int16_t>(from + delta);
        CAM_ZEILE(int16_t{0}, row, code, label, 14);
    }
    CMENUF();
}

// One station choice from opening the menu to clearing up. The low byte of mode is the kind, with
// 2 for a difference to the station in the record. Flag 256 lifts the limit to the alignment's
// range, 512 keeps the caller's window, 1024 marks the difference button in the mask, 2048 skips
// the mask. number_ and distance_ are references, so an alignment chosen on the way reaches the
// caller.
class StationChoice {
  public:
    StationChoice(int16_t mode, int16_t prompt_text, int16_t menu, int16_t& spare, int16_t difference_menu,
                  int16_t& number, float& distance, void* record)
        : mode_(mode),
          kind_(mode & 255),
          prompt_(prompt_text),
          menu_(menu),
          spare_(spare),
          difference_menu_(difference_menu),
          number_(number),
          distance_(distance),
          record_(record) {}

    int16_t run() {
        ++g_sta_nesting;
        int16_t result = kBack;
        if (g_sta_nesting > kMaxNesting) {
            too_deep();
        } else {
            result = choose();
            // Runs after each way out of choose, so early returns there need no clearing up of
            // their own; each step in it tests what is really there. A call refused as too deep
            // has made nothing to clear.
            finish();
        }
        --g_sta_nesting;
        return result;
    }

  private:
    bool own_window() const { return (mode_ & 512) == 0; }
    bool parallel() const { return distance_ != 0.0f; }
    double reference() const { return record_ != nullptr ? f64(record_, 8) : 0.0; }

    // False when the menu's level cannot be made: the choice then ends as
    // left, with the caller's menu and window as they were.
    bool open_menu() {
        // With -1 the caller's menu stays in use: menu_opened_ stays false, and finish closes
        // neither menu nor window.
        if (menu_ == -1) return true;
        // A window that did not open (a full stack) is not closed.
        if (own_window() && CEDFEN(int16_t{0}) < 0) {
            BEEP();
            return false;
        }
        int16_t text = menu_;
        if (text == 0) text = kind_ == 2 ? (difference_menu_ != 0 ? difference_menu_ : int16_t{8170}) : int16_t{8125};
        if (CMENU(text, int16_t{0}, int16_t{0}) <= 0) {
            if (own_window()) RWIND();
            return false;
        }
        menu_opened_ = true;
        // Gives the row with code 10 the code 11 in the menu opened here. choose looks for 11 to
        // know whether to start with it or with 10.
        if (const int16_t row = KENNSU(int16_t{10}); row > 0) {
            char label[14];
            std::memset(label, ' ', sizeof label);
            int16_t code = 10;
            CAM_ZEILE(int16_t{-1}, row, code, label, 14);
            code = 11;
            CAM_ZEILE(int16_t{0}, row, code, label, 14);
            CMENUF();
        }
        return true;
    }

    void show_masks() {
        if (!own_window()) return;
        // For kind 0, or without a record, the mask shows the alignment's range, so start_ and
        // end_ have to be read before this is called.
        if (kind_ >= 1 && kind_ <= 3 && record_ != nullptr)
            AXZ_STMSK(int16_t{0}, number_, record_);
        else
            AXZ_AEMSK(int16_t{0}, number_, distance_, start_, end_);
    }

    void show_prompt() {
        int16_t text = prompt_;
        if (main_point_mode_) text = 8190;
        if (text == 0)
            text = kind_ == 2   ? int16_t{8188}
                   : kind_ == 0 ? (parallel() ? int16_t{8187} : int16_t{8186})
                                : int16_t{8185};
        prompt(text, number_);
    }

    void make_band() {
        const int16_t flags = (mode_ & 256) == 0 ? int16_t{1} : int16_t{0};
        const int16_t kinds[] = {3, 1, 1, 1};
        band_ = LGZ_AXAB(flags, kinds[kind_ & 3], number_, static_cast<double>(distance_), reference());
        if (band_ > 0) CAZ_NOBJ(kSection, band_);
    }
    void drop_band() {
        // Setting the handle to 0 makes a second call do nothing, so the section command, the
        // difference choice and finish can each drop the band without asking.
        if (band_ > 0) {
            CEZIEH();
            (void)LGZ_LOE(band_);  // the rubber band goes: nothing stored
        }
        band_ = 0;
    }
    void drop_line() {
        if (line_ > 0) KON_LOSCH(int16_t{1}, line_);
        line_ = 0;
    }
    void drop_mark() {
        if (mark_ > 0) KON_LOSCH(int16_t{1}, mark_);
        mark_ = 0;
    }

    bool in_range(double s) const { return (mode_ & 256) != 0 || (s >= start_ && s <= end_); }

    int16_t choose() {
        if (!open_menu()) return kBack;
        // An alignment that neither opens nor exists is replaced by one the user picks; the answer
        // goes straight into the caller's number and distance.
        if (AX_AUF(int16_t{0}, number_) <= 0 && AX_EXIST(int16_t{0}, number_) != 1) {
            int16_t status = 0;
            AWAHL(int16_t{101}, int16_t{0}, number_, distance_, status);
            if (status != 0 || number_ == 0) return kBack;
        } else {
            (void)AX_ZU(int16_t{1}, number_);  // opened for reading: nothing to lose
        }
        // Opened afresh because AWAHL may have put another number in place. The range read here
        // feeds the masks and in_range.
        const int16_t h = AX_AUF(int16_t{0}, number_);
        if (h <= 0 || AX_STAE(int16_t{0}, h, start_, end_) < 0) {
            if (h > 0) (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
            return kBack;
        }
        (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        show_masks();
        show_prompt();
        static const char* const kLetters[] = {"S#K:", "dS#K:", "d:", "Sd#K:"};
        static const char kDefault[] = {'S', 'd', 'd', 'S'};
        code_ = KENNSU(int16_t{11}) > 0 ? int16_t{11} : int16_t{10};
        make_band();
        int16_t last = code_;
        for (int guard = 0; guard < 100000; ++guard) {
            Letters letters(kLetters[kind_ & 3], kDefault[kind_ & 3]);
            const int16_t options = kind_ == 2                        ? int16_t{8191}
                                    : !parallel() && main_point_mode_ ? int16_t{8194}
                                    : !parallel()                     ? int16_t{8193}
                                                                      : int16_t{0};
            double e = 0, n = 0;
            int16_t status = 0;
            GET_KOR(int16_t{0}, letters.r.data(), options, e, n, code_, last, status);
            double station = 0;
            int16_t result = 0;
            if (status == kPoint) {
                if (!station_of_point(e, n, station, result, code_)) {
                    if (result != 0) return result;
                    continue;
                }
            } else if (status == kMenu) {
                if (code_ == 11) continue;
                if (code_ == kBack) return kBack;
                // The band is dropped before CADAUS and made anew after it. code_ now holds the
                // section code itself, so the input kind in use before comes back from last.
                if (code_ == kSection) {
                    drop_band();
                    CADAUS();
                    show_masks();
                    code_ = last;
                    make_band();
                    continue;
                }
                // A raised row ends main-point mode and its own input starts: 41 becomes 40, which
                // the next GET_KOR begins with.
                if (main_point_mode_ && is_raised(code_)) {
                    main_point(false);
                    code_ = static_cast<int16_t>(code_ - 1);
                    continue;
                }
                return code_;
            } else if (status == kOptions) {
                // In a difference choice the option key is left to the caller; otherwise it turns
                // main-point mode on or off.
                if (kind_ == 2) return kOptionsUsed;
                main_point(!main_point_mode_);
                continue;
            } else if (status == kTyped) {
                const char l = letters.letter();
                if (l == '#' || l == 'K') {
                    // Projected as a point of the coordinate mask; the next
                    // ask still starts with the input the user chose.
                    if (!station_of_point(e, n, station, result, int16_t{20})) continue;
                } else if (l == 'S' || l == 'D') {
                    // The typed number arrives in e. S takes it as the station, D adds it to the
                    // record's station: with 120 there, typing -20 gives 100.
                    station = l == 'S' ? e : reference() + e;
                    // A difference of 0 passes untested, since it only confirms the station
                    // already there.
                    if ((l == 'S' || e != 0) && !in_range(station)) {
                        GCFEHL(int16_t{8180}, " ", 1, int16_t{0});
                        continue;
                    }
                    result = kTypedValue;
                } else {
                    continue;
                }
            } else {
                continue;
            }
            // Fills the record before the mask opens, because STA_BEST shows its values from
            // there.
            const int16_t st = evaluate_and_mark(station, e, n);
            if (st < 0) return st;
            // Kind 2 ends here without a mask, so the choice that confirm starts for a difference
            // does not call confirm again.
            if ((mode_ & 2048) != 0 || kind_ == 2) return result;
            const std::optional<int16_t> confirmed = confirm(result);
            if (!confirmed) {
                drop_mark();
                // A difference station took the rubber band away: without
                // it a click would give no station.
                if (band_ <= 0) make_band();
                continue;
            }
            return *confirmed;
        }
        return kBack;
    }

    static bool is_raised(int16_t code) {
        for (int16_t c : kRaised)
            if (code == c + 1) return true;
        return false;
    }

    void main_point(bool on) {
        if (on == main_point_mode_) return;
        main_point_mode_ = on;
        raise_codes(on ? 1 : -1);
        show_prompt();
    }

    // The station of a point (cursor, main point or projected); false to ask
    // again (result 0) or to end (result set).
    bool station_of_point(double e, double n, double& station, int16_t& result, int16_t code) {
        result = 0;
        // Codes 10 and 11 take the station out of the rubber band's block at byte 20, so they need
        // a live band; points from other codes are projected onto the alignment by ANRECH.
        if (code == 11 || code == 10) {
            std::array<uint8_t, 78> block{};
            if (band_ <= 0 || LGZ_GETP(int16_t{0}, band_, block.data()) < 0) {
                result = last_result_;
                return false;
            }
            station = f64(block.data(), 20);
            // The cross-hair keeps code 10 in a caller's menu (menu -1).
            if (main_point_mode_) {
                // The band's station is replaced by that of the main point nearest to the cursor.
                if (!nearest_main_point(number_, e, n, station)) {
                    GCFEHL(int16_t{8181}, " ", 1, int16_t{0});
                    return false;
                }
                show_prompt();
            }
        } else {
            double s = 0, fe = 0, fn = 0, r = 0, p = 0, d = 0, off = 0;
            int16_t st = 0;
            // Flag 256 chooses mode 1, in which status 1 and 2 still count as a station; in mode 0
            // only status 0 does.
            const int16_t mode = (mode_ & 256) != 0 ? int16_t{1} : int16_t{0};
            ANRECH(mode, int16_t{50}, 1.0e30, e, n, number_, static_cast<double>(distance_), s, fe, fn, r, p, d, off,
                   st);
            if ((mode == 0 && st != 0) || (mode == 1 && st > 2)) {
                GCFEHL(int16_t{8137}, " ", 1, int16_t{0});
                return false;
            }
            station = s;
            if (!main_point_mode_) {
                // The line from the point to its foot borrows the drawing attributes: they are
                // read, changed for this one line and put back.
                int16_t w0 = 0, s0 = 0, w = -1, style = 1;
                KON_GRATTR(int16_t{0}, w0, s0);
                KON_GRATTR(int16_t{1}, w, style);
                const int16_t l = KON_GLINIE(line_, e, n, fe, fn);
                if (l > 0) line_ = l;
                KON_GRATTR(int16_t{1}, w0, s0);
            }
        }
        result = kByPoint;
        return true;
    }

    // The record at the station, the construction line gone and the point
    // marked there; the negative answer of opening the alignment, else 0.
    int16_t evaluate_and_mark(double station, double e, double n) {
        const int16_t st = evaluate(number_, distance_, station, record_);
        if (st < 0) return st;
        drop_line();
        // With a record the mark sits on the evaluated point, parallel shift included; without
        // one, on the point passed in.
        const double pe = record_ != nullptr ? f64(record_, 32) : e, pn = record_ != nullptr ? f64(record_, 40) : n;
        // The old handle goes in and stays unless a positive one comes back, so there is one mark
        // for drop_mark to remove.
        const int16_t m = KON_GPKT(mark_, int16_t{3}, int8_t{16}, uint8_t{0}, pe, pn);
        if (m > 0) mark_ = m;
        return 0;
    }

    // The confirmation mask; nothing to ask again.
    std::optional<int16_t> confirm(int16_t result) {
        bool difference_taken = false;
        int16_t difference = 0;
        for (int guard = 0; guard < 1000; ++guard) {
            if (own_window() && window_open_) {
                RWIND();
                // Reopened in the same place; one that does not open is not
                // closed at the end.
                window_open_ = CEDFEN(int16_t{0}) >= 0;
            }
            // 1 asks for a difference, 0 is OK, and kBack or a negative answer sends the user back
            // to the station input.
            const int16_t answer = STA_BEST((mode_ & 1024) != 0 ? int16_t{1} : int16_t{0}, number_, distance_, record_);
            if (answer == 1) {
                drop_band();
                // The nested choice works on copies of record and distance, so leaving it changes
                // nothing in the caller's record.
                Rec r{};
                if (record_ != nullptr) std::memcpy(r.data(), record_, kRecLen);
                float d = distance_;
                // Only flag 256 is passed on: the range limit stays as the caller set it, while
                // the nested choice opens a window of its own.
                difference = STA_WAHL(static_cast<int16_t>(2 | (mode_ & 256)), int16_t{0}, int16_t{0}, spare_,
                                      difference_menu_, number_, d, r.data());
                difference_taken = true;
                // A difference left with back or a negative answer keeps the station the record
                // has.
                const double s = difference > 0 && difference != kBack ? f64(r.data(), 8)
                                 : record_ != nullptr                  ? f64(record_, 8)
                                                                       : 0.0;
                const int16_t st = evaluate_and_mark(s, 0.0, 0.0);
                if (st < 0) return st;
                continue;
            }
            if (answer == 0) {
                // After a difference, a menu code of 1 to 9998 chosen there goes through to the
                // caller, and a typed one counts as kByPoint; otherwise the result from before the
                // mask stands. With no difference taken, OK gives kByPoint however the station was
                // entered.
                if (!difference_taken || difference == kTypedValue) return kByPoint;
                if (difference >= 1 && difference <= 9998) return difference;
                return result;
            }
            if (answer == kBack || answer < 0) return std::nullopt;
            return result;
        }
        return result;
    }

    void finish() {
        // Comes first, while the menu is still open: the raised codes have to go back in it, above
        // all in a caller's menu that lives on.
        if (main_point_mode_) main_point(false);
        drop_band();
        if (menu_opened_) {
            CMENUR();
            if (own_window() && window_open_) RWIND();
        }
        drop_line();
        drop_mark();
    }

    int16_t mode_, kind_, prompt_, menu_;
    int16_t& spare_;
    int16_t difference_menu_;
    int16_t& number_;
    float& distance_;
    void* record_;
    double start_ = 0, end_ = 0;
    bool menu_opened_ = false, main_point_mode_ = false, window_open_ = true;
    int16_t code_ = 10, band_ = 0, line_ = 0, mark_ = 0, last_result_ = 0;
};

}  // namespace

void reset_stations() { g_sta_nesting = g_stabst_nesting = 0; }

}  // namespace alndraw

using namespace alndraw;

int16_t STA_WAHL(const int16_t& mode, const int16_t& prompt_text, const int16_t& menu, int16_t& spare,
                 const int16_t& difference_menu, int16_t& number, float& distance, void* record) {
    return StationChoice(mode, prompt_text, menu, spare, difference_menu, number, distance, record).run();
}

int16_t AXZ_STWAHL(const int16_t& mode, const int16_t& prompt_text, const int16_t& menu, int16_t& number,
                   float& distance, void* record) {
    // This entry has no spare cell to hand on, so a local one is used; difference menu 0 selects
    // the standard text.
    int16_t spare = 0;
    return STA_WAHL(mode, prompt_text, menu, spare, int16_t{0}, number, distance, record);
}

int16_t AXZ_GETKOR(const int16_t& mode, const char* letters, int32_t letters_len, const int16_t& number,
                   const float& distance, int16_t& code, double& east, double& north, char* letter,
                   int32_t letter_len) {
    // Outputs are set before anything can fail, so an early return of 0 leaves no old values in
    // them.
    if (letter != nullptr && letter_len > 0) letter[0] = ' ';
    east = north = 0;
    double start = 0, end = 0;
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return 0;
    const int16_t st = AX_STAE(int16_t{0}, h, start, end);
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    if (st < 0) return 0;
    if (code < 1) code = 10;
    // Tests the tens digit of the low byte: 12 or 112 gives true, 20 does not. A typed value is
    // then returned without looking at its letter.
    const bool number_mode = ((mode & 255) % 100) / 10 == 1;
    for (int guard = 0; guard < 1000; ++guard) {
        std::array<uint8_t, 10> r{};
        r.fill(' ');
        const int n = letters != nullptr ? std::min<int>(letters_len, 6) : 0;
        for (int i = 0; i < n; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(std::toupper(letters[i]));
        r[6] = r[0];
        // Length without trailing blanks: "A#K:  " counts six characters and gives 4, stored as a
        // little-endian word at bytes 7 and 8.
        int16_t colon = static_cast<int16_t>(n);
        while (colon > 0 && r[static_cast<size_t>(colon - 1)] == ' ') --colon;
        velk::put_le16(&r[7], static_cast<uint16_t>(colon));
        const int16_t band = LGZ_AXAB((mode & 256) == 0 ? int16_t{1} : int16_t{0}, int16_t{0}, number,
                                      static_cast<double>(distance), start);
        if (band > 0) CAZ_NOBJ(kSection, band);
        int16_t last = code, status = 0;
        GET_KOR(static_cast<int16_t>(mode & 255), r.data(), int16_t{0}, east, north, code, last, status);
        // Made and dropped within each round, so no return below leaves a band behind.
        if (band > 0) {
            CEZIEH();
            (void)LGZ_LOE(band);  // the rubber band goes: nothing stored
        }
        if (status == kPoint) return kByPoint;
        if (status == kMenu) {
            if (code == kSection) {
                CADAUS();
                code = last;  // the input kind chosen before goes on
                continue;
            }
            return code;
        }
        if (status == kOptions) return kOptionsUsed;
        if (status == kTyped) {
            if (number_mode) return kTypedValue;
            const char l = static_cast<char>(r[9]);
            if (l == '#' || l == 'K') {
                // Typed coordinates are returned as a point, and code 20 tells the caller that
                // they were typed.
                code = 20;
                return kByPoint;
            }
            if (letter != nullptr && letter_len > 0) letter[0] = l;
            return kTypedValue;
        }
    }
    return 0;
}

int16_t AXZ_STABST(const int16_t& mode, const int16_t& prompt_text, const int16_t& menu, const int16_t& number,
                   const float& distance, const double& start, const double& end, double& result) {
    ++g_stabst_nesting;
    if (g_stabst_nesting > kMaxNesting) {
        too_deep();
        --g_stabst_nesting;
        return kBack;
    }
    const bool own = menu != -1;
    // With menu -1 the caller's window and menu stay in use, and nothing is closed here.
    if (own) {
        // A window that did not open (a full stack) is not closed: "zurück".
        if (CEDFEN(int16_t{0}) < 0) {
            BEEP();
            --g_stabst_nesting;
            return kBack;
        }
        if (CMENU(menu != 0 ? menu : int16_t{8145}, int16_t{0}, int16_t{0}) <= 0) {
            RWIND();
            --g_stabst_nesting;
            return kBack;
        }
    }
    const int16_t text = prompt_text != 0 ? prompt_text : distance != 0.0f ? int16_t{8173} : int16_t{8172};
    prompt(text, number);
    int16_t answer = kBack;
    for (int guard = 0; guard < 1000; ++guard) {
        // Every ask starts at the cross-hair: a typed point before leaves
        // the code at 20, which would open the coordinate mask unasked.
        int16_t code = 10;
        if ((mode & 512) != 0)
            AXZ_AEMSK(int16_t{0}, number, distance, start, end);
        else if (distance != 0.0f)
            IAXABMSK(int16_t{0}, number, distance);
        else
            IAXMSK(int16_t{0}, number);
        double e = 0, n = 0;
        char letter = ' ';
        // The option key has no use here, so the input is asked again.
        do {
            answer = AXZ_GETKOR((mode & 256) != 0 ? int16_t{256} : int16_t{0}, "A#K:  ", 6, number, distance, code, e,
                                n, &letter, 1);
        } while (answer == kOptionsUsed);
        if (answer == kByPoint) {
            double s = 0, fe = 0, fn = 0, r = 0, p = 0, d = 0, off = 0;
            int16_t st = 0;
            ANRECH((mode & 256) != 0 ? int16_t{1} : int16_t{0}, int16_t{50}, 1.0e30, e, n, number,
                   static_cast<double>(distance), s, fe, fn, r, p, d, off, st);
            // Status 1 and 2 are still taken, in both modes; from 3 on the message appears and the
            // user is asked again.
            if (st >= 3) {
                GCFEHL(int16_t{8137}, " ", 1, int16_t{0});
                continue;
            }
            result = off;
        } else if (answer == kTypedValue) {
            // A is the letter for a distance, whose value arrives in e; other letters ask again.
            if (letter != 'A') continue;
            result = e;
        }
        // A menu code or back also ends here, with result left as the caller had it.
        break;
    }
    CATEXR();
    if (own) {
        CMENUR();
        RWIND();
    }
    --g_stabst_nesting;
    return answer;
}

void ZEI_STAT() {
    const int16_t help = IHILFE(int16_t{0});
    // KON_GRUPP switches the group and returns the one before. The command draws into a group of
    // its own; on the way out the same call brings the old group back and yields the command's
    // group for KON_LOSCH to delete.
    const int16_t previous = KON_GRUPP(KON_FRGRNR());
    int16_t number = 0, status = 0;
    float distance = 0.0f;
    AWAHL(int16_t{10111}, int16_t{8014}, number, distance, status);
    if (status == 0 && number > 0) {
        // A window that did not open (a full stack) is not closed.
        if (CEDFEN(int16_t{0}) < 0) {
            BEEP();
            KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
            IHILFE(help);
            return;
        }
        if (CMENU(int16_t{8125}, int16_t{0}, int16_t{0}) <= 0) {
            RWIND();
            KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
            IHILFE(help);
            return;
        }
        int16_t marker = 0;
        Rec r{};
        // 3328 is 2048 + 1024 + 256: no confirmation mask and no range limit. From the second
        // round 512 is added, 3840 in all, so show_masks does nothing and the station mask drawn
        // below stays.
        for (int16_t mode = 3328;; mode = 3840) {
            const int16_t answer = AXZ_STWAHL(mode, int16_t{0}, int16_t{-1}, number, distance, r.data());
            if (answer == kBack) break;
            if (answer < 0) break;
            const int16_t m = KON_KREUZ(marker, uint8_t{0}, f64(r.data(), 32), f64(r.data(), 40));
            if (m > 0) marker = m;
            AXZ_STMSK(int16_t{0}, number, r.data());
        }
        CMENUR();
        RWIND();
    }
    KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
    IHILFE(help);
}

int16_t STA_BEST(const int16_t& flags, const int16_t& number, const float& distance, const void* record) {
    CAM_ANZEIG(int16_t{10});
    const int16_t mask = MSK_NEU(uint16_t{0x0007}, int16_t{8182}, int16_t{3991}, int16_t{3000}, int32_t{0});
    if (mask <= 0) {
        CAM_ANZEIG(int16_t{0});
        return mask;
    }
    prompt(distance != 0.0f ? int16_t{8196} : int16_t{8195}, number);
    const int16_t dec = PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3};
    // The edit fields are given the addresses of these cells, so the cells have to stay in place
    // while the mask runs. There is one set for all calls.
    static int16_t s_number;
    static double s_values[8];
    static char s_type[14];
    s_number = number;
    s_values[0] = static_cast<double>(distance);
    int16_t len = 0;
    std::memset(s_type, ' ', sizeof s_type);
    ELTYP(int16_t{1}, record != nullptr ? velk::get_i16(static_cast<const uint8_t*>(record)) : int16_t{0}, s_type, 14,
          len);
    // Byte places in the record of the six values shown: station first, direction fourth, east and
    // north last. They fill s_values from 1, as 0 holds the distance.
    const int offsets[] = {8, 48, 64, 76, 32, 40};
    for (int i = 0; i < 6; ++i) s_values[i + 1] = record != nullptr ? f64(record, offsets[i]) : 0.0;
    s_values[4] = WNK_AUSA(s_values[4]);
    const int16_t shown = 0;  // display only
    int16_t field = 1;
    // The number advances even when a field could not be made, so the later ones keep their
    // places: ten display fields take 1 to 10, the buttons 11 and 12.
    auto bind = [&](int16_t h) {
        if (h > 0) MSK_FELD(int16_t{1}, h, field, mask);
        ++field;
    };
    bind(EDT_INT(int16_t{0}, int16_t{3}, shown, velk::to_addr(&s_number), int16_t{2}, int16_t{0}));
    bind(EDT_REAL(int16_t{0}, int16_t{13}, dec, shown, velk::to_addr(&s_values[0]), int16_t{8}, int16_t{0}));
    bind(EDT_TEXT(int16_t{0}, int16_t{14}, int16_t{0}, shown, velk::to_addr(s_type), int16_t{14}, int16_t{0}));
    const int16_t widths[] = {13, 13, 10, 9, 13, 13};
    static char s_unit[8];
    const int16_t unit_len = std::max<int16_t>(angle_unit(s_unit), int16_t{1});
    for (int i = 0; i < 6; ++i) {
        bind(EDT_REAL(int16_t{0}, widths[i], static_cast<int16_t>(i == 3 ? dec + 1 : dec), shown,
                      velk::to_addr(&s_values[i + 1]), int16_t{8}, int16_t{0}));
        // The direction is followed by its unit.
        if (i == 3)
            bind(EDT_TEXT(int16_t{0}, unit_len, int16_t{0}, shown, velk::to_addr(s_unit), unit_len, int16_t{0}));
    }
    // The marked button takes the focus first, so that Enter presses it.
    const bool marked = flags != 0 || AXZ_VFLAG(int16_t{0}, int16_t{0}) == 0;
    int16_t difference = 0, ok = 0;
    const int16_t first_button = field;
    const int16_t d = STA_KNOPF(marked ? int16_t{1} : int16_t{0}, kDifferenceText, difference, field);
    bind(d);
    const int16_t o = STA_KNOPF(marked ? int16_t{0} : int16_t{1}, kOkText, ok, field);
    bind(o);
    MSK_TAST(int16_t{0}, kCancelRow, field, mask);
    int16_t key = marked ? first_button : static_cast<int16_t>(first_button + 1);
    // A mask that could not run is left as "zurück", whatever its keys say.
    const bool ran = velk::mask::outcome(MSK_BEARB(int16_t{1}, mask, key)) != velk::mask::Outcome::kFailed;
    int16_t result = kBack;
    // Either sign will do: the cell the button's handler sets, or the key that ended the mask.
    if (ran && (difference == 1 || key == kDifferenceKey))
        result = 1;
    else if (ran && key == kOkKey)
        result = 0;
    CATEXR();
    MSK_LOE(mask);
    CAM_ANZEIG(int16_t{0});
    return result;
}

int32_t STA_KNHAND(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Knopf);
    auto* k = static_cast<Knopf*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case kMsgDefine: {
            // a points to a cell holding the 32-bit address of the definition, not to the
            // definition itself; address 0 leaves the button as it is.
            const velk::addr32_t from = a == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(a);
            if (from == 0) return 0;
            KnopfDefinition d{};
            // Copied, because the definition lives on the stack of STA_KNOPF and is gone after
            // that call.
            std::memcpy(&d, velk::from_addr<void>(from), sizeof d);
            // The marked flag is kept apart: MSK_BUTTON reads that word as
            // "greyed", and a marked button must stay usable.
            k->state = velk::buttons::ButtonState{d.text, 0, d.field, 0, 0};
            k->cell = d.cell;
            k->marked = d.marked;
            return 0;
        }
        case velk::msg::kFldKey: {
            auto* key = static_cast<int16_t*>(b);
            if (key == nullptr) return 0;
            auto set = [k] {
                if (k->cell != 0) *velk::from_addr<int16_t>(k->cell) = 1;
            };
            // The right button presses OK: the cell is set and the key turned into kOkKey, which
            // STA_BEST looks for.
            if (k->state.text == kOkText && *key == kRightButton) {
                set();
                *key = kOkKey;
                return 1;
            }
            if (k->state.text == kDifferenceText && *key == kDifferenceKey) {
                set();
                return 1;
            }
            return MSK_BUTTON(message, k->state, a);
        }
        default: return MSK_BUTTON(message, k->state, a);
    }
}

int16_t STA_KNOPF(const int16_t& marked, const int16_t& text, int16_t& cell, const int16_t& field) {
    const PozHandler h = STA_KNHAND;
    const int16_t handle = POZ_NEU(int16_t{0}, h, int16_t{2}, int16_t{0}, int16_t{0});
    // A negative handle is passed up; bind then leaves the field out of the mask.
    if (handle < 0) return handle;
    KnopfDefinition d{static_cast<uint16_t>(text), 0, static_cast<uint16_t>(field), marked, 0, velk::to_addr(&cell)};
    velk::addr32_t at = velk::to_addr(&d);
    int16_t size = sizeof d;
    POZ_CALL(kMsgDefine, handle, &at, &size);
    return handle;
}
