// The alignment choice: a paged list of the project's alignments (and, by
// mode, the drawn parallels) in a CAD menu level, a pick in the graphics,
// or a typed number. Some modes confirm a choice by a second pick of the
// same alignment; others toggle which alignments are drawn or labelled.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/exec_info.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace alndraw {

std::array<double, 6>& pick_record();
// Filled with 40 blank-padded characters without a terminator. A choice in mode 3 leaves its
// description here, so it outlives the Choice object and AWAHL needs no parameter for it.
std::array<char, 40>& description();

namespace {

// Five places for the number, one blank and eight for a parallel's distance.
constexpr int kLabelWidth = 14;
constexpr int16_t kWaitMode = 65;
constexpr int16_t kKindPoint = 0, kKindMenu = 1, kKindOptions = 2, kKindTyped = 3;
constexpr int16_t kOk = 9000, kToggleAll = 9900, kAllOn = 9901, kBack = 9999, kSection = 10000, kPageKeys = 30000;
constexpr int16_t kParallelCode = 1000, kNewAlignment = 8000;
constexpr int16_t kNewMask = 8020, kNewPrompt = 8022;
constexpr int kDescriptionLen = 40;
constexpr char kApplicationObject[] = "APLI_UMF";

// The decimal digits of the mode, d1 being the units. d1 selects what a pick does, d2 how
// parallels take part, d3 which entry gets stars, a nonzero d4 keeps the choice from opening its
// own input window, and d5 = 1 leaves the highlight standing after the choice.
struct Digits {
    int d1, d2, d3, d4, d5;
};

// A negative mode counts as 0. Mode 11203 gives d1 = 3, d2 = 0, d3 = 2, d4 = 1, d5 = 1.
Digits split(int16_t mode) {
    const int m = mode < 0 ? 0 : mode;
    return {m % 10, (m / 10) % 10, (m / 100) % 10, (m / 1000) % 10, (m / 10000) % 10};
}

int16_t menu_text(int d1) {
    switch (d1) {
        case 2: return 8016;
        case 3: return 8017;
        case 5: return 8025;
        case 7: return 8019;
        case 9: return 8027;
        default: return 8018;
    }
}

// Used when the caller passes prompt 0.
int16_t default_prompt(int d1) { return d1 == 2 || d1 == 7 || d1 == 9 ? int16_t{8015} : int16_t{8014}; }

// One run of the choice. build() fills items_, show_page() puts a page of it into the menu, and
// loop() turns each input into picked() or a command until done_ is set. In items_ a positive
// value is an alignment number and a negative one is minus the 1-based place of a parallel in the
// drawing table, so -2 means entry(2). These places hold only while the table keeps its order.
class Choice {
  public:
    Choice(int16_t mode, int16_t prompt, int16_t& number, float& offset, int16_t& status)
        : m_(split(mode)), prompt_(prompt), number_(number), offset_(offset), status_(status) {}

    void run() {
        CEINPR(" ", 1);
        velk::addr32_t block = 0;
        if (HEAP_ALLO(int16_t{kListCapacity * 2}, block) != 0 || block == 0) {
            BEEP();
            left();
            return;
        }
        // The handle of the application object, asked for the check marks of mode 6 and told d4
        // before each input. Both uses require a handle above 0. The length passed leaves out the
        // terminating zero.
        app_ =
            POZ_HAND(int16_t{0}, kApplicationObject, static_cast<int32_t>(sizeof kApplicationObject - 1), int16_t{0});
        // The input window; one that does not open (a full window stack)
        // ends the choice as left, and the caller's window stays.
        const bool window = m_.d4 == 0 && CEDFEN(int16_t{0}) >= 0;
        if (m_.d4 == 0 && !window) {
            BEEP();
            left();
        } else {
            // Declared outside the try block so that the clean-up below knows, even after an
            // exception, whether a menu level has to be taken back.
            bool level = false;
            try {
                build();
                // The list's level; one that cannot be made leaves the
                // caller's menu as it is, and the choice ends as left with
                // "Abbruch".
                level = new_level(menu_text(m_.d1));
                if (level) {
                    // The list's entries; a list that could not be made is
                    // left as the level is.
                    if (CADTA1(int16_t{256}, int16_t{0}, prompt_ != 0 ? prompt_ : default_prompt(m_.d1),
                               static_cast<int16_t>(items_.size())) < 0) {
                        BEEP();
                        left();
                    } else {
                        show_page(int16_t{0});
                        loop();
                    }
                } else {
                    BEEP();
                    left();
                }
            } catch (const std::bad_alloc&) {
                // Refused memory: answered as left, the highlight taken off.
                unhighlight();
                BEEP();
                left();
            }
            // From here on everything is given back in reverse order on each path: the menu level,
            // the heap block, then the window, the first and last only if they were really opened.
            if (level) CMENUR();
        }
        if (HEAP_FREE(block) != 0) BEEP();
        if (window) RWIND();
    }

  private:
    // Lists without alignments. In these the loop ignores picks in the graphics.
    bool only_parallels() const { return m_.d1 == 5 || m_.d2 == 3; }

    // Alignments come first, filtered by mode. Parallels are then either appended alone or
    // inserted behind the alignment they belong to.
    void build() {
        const State& st = state();
        if (!only_parallels()) {
            std::array<int16_t, kListCapacity> list{};
            const int n = list_alignments(list.data());
            for (int i = 0; i < n; ++i) {
                const int16_t a = list[static_cast<size_t>(i)];
                // Label toggling offers drawn alignments and, drawn or not, the active one. Mode 8
                // offers those already labelled.
                if (m_.d1 == 7 && !(display_bit(a, kDrawn) || a == st.active)) continue;
                if (m_.d1 == 8 && !display_bit(a, kLabelled)) continue;
                items_.push_back(a);
            }
        }
        // Mode 5 lists parallels whatever the options say. Mode 1 needs option bit 0, and with d2
        // = 1 also bit 1, while d2 = 3 does without bit 1.
        const bool parallels = m_.d1 == 5 || (m_.d1 == 1 && option(0) && (m_.d2 == 3 || (m_.d2 == 1 && option(1))));
        if (!parallels) return;
        // Must come before any place is stored in items_, because sorting moves the entries and a
        // stored place would then mean another parallel.
        sort_table();
        for (int i = 1; i <= count(); ++i) {
            const Entry e = entry(i);
            if (only_parallels()) {
                // Offset 0 is the alignment itself and is no parallel. With d2 = 3 only the
                // parallels of the number the caller passed in are listed, which number_ still
                // holds at this point.
                if (e.offset != 0.0f && (m_.d2 != 3 || e.number == number_)) items_.push_back(static_cast<int16_t>(-i));
                continue;
            }
            // Steps over parallels already inserted, so they stay in table order. With items 3, 7
            // and table entries 1 = (3, -5.0) and 2 = (3, 4.0) the list becomes 3, -1, -2, 7.
            // Parallels of an alignment that the filter left out are dropped.
            auto at = std::find(items_.begin(), items_.end(), e.number);
            if (at == items_.end()) continue;
            while (at + 1 != items_.end() && *(at + 1) < 0) ++at;
            items_.insert(at + 1, static_cast<int16_t>(-i));
        }
    }

    // Rewrites the shared drawing table itself, by number and then by offset, so the parallels of
    // one alignment stand together from the most negative offset to the most positive.
    static void sort_table() {
        std::vector<Entry> all;
        for (int i = 1; i <= count(); ++i) all.push_back(entry(i));
        std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
            return a.number != b.number ? a.number < b.number : a.offset < b.offset;
        });
        for (size_t i = 0; i < all.size(); ++i) set_entry(static_cast<int>(i + 1), all[i]);
    }

    // Writes exactly 14 characters, blank-padded and without a terminator, so `out` must have room
    // for kLabelWidth.
    static void label_of(int16_t item, char* out) {
        std::memset(out, ' ', kLabelWidth);
        char text[32];
        if (item > 0) {
            std::snprintf(text, sizeof text, "%5d", item);
        } else {
            const Entry e = entry(-item);
            const int dec = PRFLAG(int16_t{2}) != 0 ? 4 : 3;
            std::snprintf(text, sizeof text, "%5d %.*f", e.number, dec, static_cast<double>(e.offset));
            // Alignment 12 at -3.5 gives "   12 -3.500" and fits. At -1234.5 the distance takes
            // nine characters, the label would be 15 long, and stars replace the distance rather
            // than a cut-off number that reads as a wrong one.
            if (std::strlen(text) > kLabelWidth) std::snprintf(text, sizeof text, "%5d ********", e.number);
        }
        std::memcpy(out, text, std::min<size_t>(std::strlen(text), kLabelWidth));
    }

    // Menu codes 1 to 999 are alignment numbers and codes above 1000 are parallels: item -2
    // becomes 1002, and loop() subtracts 1000 to get the place back.
    static int16_t code_of(int16_t item) { return item > 0 ? item : static_cast<int16_t>(kParallelCode - item); }
    static int16_t number_of(int16_t item) { return item > 0 ? item : entry(-item).number; }
    static float offset_of(int16_t item) { return item > 0 ? 0.0f : entry(-item).offset; }

    // Whether the row carries a check mark. Parallels get none, and with d3 = 1 neither does the
    // active alignment, which is starred instead; toggle_drawn() has to allow for that.
    bool checked(int16_t item) const {
        if (item <= 0) return false;
        const State& st = state();
        if (m_.d3 == 1 && item == st.active) return false;
        switch (m_.d1) {
            case 2: return display_bit(item, kDrawn);
            case 7: return display_bit(item, kLabelled);
            case 9: return item == browse_;
            case 4:
                // Mode 4 marks an alignment as soon as one table entry, at any offset, has its
                // number.
                for (int i = 1; i <= count(); ++i)
                    if (entry(i).number == item) return true;
                return false;
            case 6: {
                if (app_ <= 0) return false;
                // Mode 6 leaves the answer to the application object; without one no row is
                // marked.
                int16_t a = 0, b = item;
                return POZ_CALL(int16_t{1004}, app_, &a, &b) == 1;
            }
            default: return false;
        }
    }

    // d3 = 1 stars the active alignment or parallel, d3 = 2 the one the caller passed in. Number
    // and offset must both match, the offset exactly.
    bool starred(int16_t item) const {
        const State& st = state();
        if (m_.d3 == 1) return number_of(item) == st.active && offset_of(item) == st.active_offset;
        if (m_.d3 == 2) return number_of(item) == given_number_ && offset_of(item) == given_offset_;
        return false;
    }

    // Key 0 shows the list at the start, -1 shows it again after a change, and page keys from
    // 30000 up are handed through. If CADTA2 leaves first_ = 21, last = 40 and slot = 5, item 23
    // goes to row 7.
    void show_page(int16_t key) {
        int16_t last = 0, slot = 0;
        CADTA2(key, first_, last, slot);
        page_slot_ = slot;
        page_last_ = last;
        const int n = static_cast<int>(items_.size());
        for (int32_t e = first_; e <= last && e <= n; ++e) {
            const int16_t item = items_[static_cast<size_t>(e - 1)];
            char l[kLabelWidth];
            label_of(item, l);
            // The stars take the first two of the five number places, so a number of up to three
            // digits stays readable: "   12" becomes "** 12".
            if (starred(item)) l[0] = l[1] = '*';
            int16_t code = code_of(item);
            const auto row = static_cast<int16_t>(slot + e - first_);
            CAM_ZEILE(int16_t{0}, row, code, l, kLabelWidth);
        }
        // The check marks go on before the page is finished: finishing it
        // draws the menu, and a mark set afterwards is never shown.
        for (int32_t e = first_; e <= last && e <= n; ++e) {
            const int16_t item = items_[static_cast<size_t>(e - 1)];
            if (checked(item)) MENMRK(static_cast<int16_t>(slot + e - first_), uint8_t{1});
        }
        if (m_.d1 == 9) CMENUO(int16_t{8026});
        // Gets the first row behind the entries. The maximum with 0 keeps the row at slot when the
        // page is empty and last lies before first_.
        CADTA3(static_cast<int16_t>(slot + std::max<int16_t>(0, static_cast<int16_t>(last - first_ + 1))), last);
        const uint8_t pending = pending_ != 0 ? 1 : 0;
        // The mark of the confirming entry follows whether a pick is waiting, which is why
        // picked() shows the page again after storing one.
        CAM_MARK(int16_t{0}, kOk, pending);
    }

    // Row of the menu that shows `item`, 0 when it is not on the page.
    int16_t row_of(int16_t item) const {
        // A pick in the graphics or a typed number may belong to another page. Callers get 0 then
        // and must leave the marks alone.
        for (int32_t e = first_; e <= page_last_ && e <= static_cast<int16_t>(items_.size()); ++e)
            if (items_[static_cast<size_t>(e - 1)] == item) return static_cast<int16_t>(page_slot_ + e - first_);
        return 0;
    }

    // Zeroing the handle makes a repeated call do nothing, so any path may call this without
    // checking first.
    void unhighlight() {
        if (highlight_ > 0) KON_LOSCH(int16_t{1}, highlight_);
        highlight_ = 0;
    }
    // The old highlight goes first, so at most one stands at a time. A failed KON_ACHS is stored
    // as 0, the value for none.
    void highlight(int16_t number, float offset) {
        unhighlight();
        highlight_ = KON_ACHS(int16_t{0}, number, offset);
        if (highlight_ < 0) highlight_ = 0;
    }

    // Ends the choice with an answer. In mode 3 it also loads the description and makes the
    // alignment active. With d5 = 1 the highlight stays in the drawing after this object is gone.
    void finish(int16_t number, float offset) {
        number_ = number;
        offset_ = offset;
        status_ = 0;
        if (m_.d1 == 3) {
            read_description(number);
            SETAKT(number);
        }
        if (m_.d5 != 1) unhighlight();
        done_ = true;
    }

    static void read_description(int16_t number) {
        auto& d = description();
        d.fill(' ');
        char name[1] = {' '};
        // Blanked again on failure, so that nothing of a failed reading is passed on as a
        // description.
        if (INFOTRD(number, name, 0, d.data(), 40) != 0) d.fill(' ');
    }

    // Alignments or labels already switched and parallels already removed stay as they are; only
    // the answer is that of a choice left.
    void cancel() {
        unhighlight();
        left();
        done_ = true;
    }

    // The answer of a choice left without one.
    void left() {
        status_ = 10;
        number_ = 0;
        offset_ = 0.0f;
    }

    // A pick of one alignment or parallel, from the list, the graphics or
    // typed.
    void picked(int16_t number, float offset, int16_t item) {
        switch (m_.d1) {
            case 1:
            case 3:
            case 4:
            case 8:
                // The first pick waits and is highlighted, and an equal second pick ends the
                // choice. Picking 12, then 15, then 15 again returns 15, since a different pick
                // replaces the waiting one. Number and offset must both match, so a parallel does
                // not confirm its alignment.
                if (pending_ != 0 && number == pending_ && offset == pending_offset_) {
                    finish(number, offset);
                    return;
                }
                pending_ = number;
                pending_offset_ = offset;
                information(number, offset);
                highlight(number, offset);
                if (offset != 0.0f) {
                    CATEXT(int16_t{8013}, int16_t{0});
                } else {
                    PTVEIN(int16_t{8012});
                    PTVI2(number);
                    CATEXT(int16_t{-1}, int16_t{0});
                }
                show_page(int16_t{-1});
                return;
            case 2: toggle_drawn(number, item); return;
            case 7: toggle_labels(number, item); return;
            case 5: remove_parallel(item); return;
            case 9:
                // browse_ starts as 0, which no item equals, so the first pick finds no old mark
                // to take off.
                if (const int16_t was = row_of(browse_); was != 0) MENMRK(was, uint8_t{0});
                browse_ = item;
                if (const int16_t row = row_of(item); row != 0) MENMRK(row, uint8_t{1});
                information(number, offset);
                highlight(number, offset);
                show_page(int16_t{-1});
                return;
            // The remaining modes, 0 and 6 among them, end with the first pick.
            default: finish(number, offset); return;
        }
    }

    void toggle_drawn(int16_t number, int16_t item) {
        const int16_t row = row_of(item);
        uint8_t shown = 0;
        // A row on the page tells the state by its mark. For an alignment on another page the
        // drawing state is asked instead.
        const bool on = row != 0 ? checked(item) : AXZEIV(number, 0.0f, shown) == 1;
        int16_t n = number;
        float zero = 0.0f;
        // With d3 = 1 the active alignment's item shows no check mark; it is
        // drawn all the same and cannot be taken off.
        if (item > 0 && number == state().active && (on || m_.d3 == 1)) {
            GCFEHL(int16_t{8006}, " ", 1, int16_t{0});
            information(number, 0.0f);
            return;
        }
        if (on) {
            // ZEITAB takes number and offset by writable reference, hence the copies n and zero.
            ZEITAB(int16_t{1}, n, zero);
        } else {
            ZEITAB(int16_t{0}, n, zero);
            AXZ_LIN(int16_t{1}, number, 0.0f);
        }
        if (row != 0) CAM_MARK(int16_t{256 + 1}, row, on ? uint8_t{0} : uint8_t{1});  // redrawn at once
        information(number, 0.0f);
    }

    static void information(int16_t number, float offset) {
        if (offset != 0.0f)
            IAXABMSK(int16_t{3}, number, offset);
        else
            IAXMSK(int16_t{3}, number);
    }

    void toggle_labels(int16_t number, int16_t item) {
        const int16_t row = row_of(item);
        const bool on = display_bit(number, kLabelled);
        // Labels are erased while the bit is still set, and the bit is set before labels are
        // drawn. all() keeps the same order.
        if (on) {
            AXZ_AXTXT(int16_t{0}, number);
            AX_BFLAG(int16_t{2}, number, kLabelled);
        } else {
            AX_BFLAG(int16_t{1}, number, kLabelled);
            AXZ_AXTXT(int16_t{1}, number);
        }
        if (row != 0) CAM_MARK(int16_t{256 + 1}, row, on ? uint8_t{0} : uint8_t{1});  // redrawn at once
    }

    void remove_parallel(int16_t item) {
        // Alignments, typed numbers included, are ignored here, since only table entries can be
        // removed.
        if (item >= 0) return;
        const int i = -item;
        Entry e = entry(i);
        ZEITAB(int16_t{1}, e.number, e.offset);
        // Table entries behind it moved up one place.
        items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
        // Removing place 2 from -1, -2, -3, -4 leaves -1, -3, -4, and this step makes it -1, -2,
        // -3, matching the table again. Without it later picks would hit the next parallel.
        for (int16_t& it : items_)
            if (it < item) ++it;
        // The menu must know the shorter length before the page is shown again.
        CADTAN(static_cast<int16_t>(items_.size()));
        show_page(int16_t{-1});
    }

    // Code 9900 reverses each alignment's state, 9901 only switches on what is off. Parallels in
    // the list are passed over, and the active alignment is not taken out of the drawing.
    void all(int16_t code) {
        int polls = 0;
        CAT_INI(int16_t{0});
        for (int16_t item : items_) {
            if (item <= 0) continue;
            // A stop throws the keys typed ahead away with the pass.
            if (++polls % 3 == 0 && CAT_STOP(int16_t{0}) != 0) {
                FLUSH();
                break;
            }
            int16_t n = item;
            float zero = 0.0f;
            if (m_.d1 == 2) {
                const bool on = display_bit(item, kDrawn);
                if (on && code == kToggleAll && item != state().active) {
                    ZEITAB(int16_t{1}, n, zero);
                } else if (!on) {
                    ZEITAB(int16_t{0}, n, zero);
                    AXZ_LIN(int16_t{1}, item, 0.0f);
                }
            } else if (m_.d1 == 7) {
                const bool on = display_bit(item, kLabelled);
                if (on && code == kToggleAll) {
                    AXZ_AXTXT(int16_t{0}, item);
                    AX_BFLAG(int16_t{2}, item, kLabelled);
                } else if (!on) {
                    AX_BFLAG(int16_t{1}, item, kLabelled);
                    AXZ_AXTXT(int16_t{1}, item);
                }
            }
        }
        // The loop does not touch the rows, so the marks are brought up to date here in one go,
        // also after a stop.
        show_page(int16_t{-1});
    }

    static void protocol(const std::string& line) { velk::texts::protocol_line(line); }
    static std::string real(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
        return b;
    }

    // "neue Achse": a new number and its description in mask 8020. False
    // when the mask was left back to the list.
    bool new_alignment() {
        unhighlight();
        // An earlier pick must not still be waiting when the user comes back to the list, or the
        // confirming entry would return it.
        pending_ = 0;
        pending_offset_ = 0.0f;
        SCLR();
        number_ = 0;
        offset_ = 0.0f;
        auto& d = description();
        d.fill(' ');
        if (open_mask_here(kNewMask) != 0) {
            BEEP();
            return false;
        }
        CATEXT(kNewPrompt, int16_t{0});
        int16_t mode = 0, a1 = 0, a2 = 0;
        EDSET(mode, a1, a2);
        int16_t n = 0, field = 1, exit_code = 0;
        int16_t filled = 0;  // the number whose index description field 2 was filled with
        std::array<char, kDescriptionLen> text = d;
        int16_t exit_show = 0;
        EDIT(int16_t{2}, int16_t{-1}, int16_t{0}, text.data(), kDescriptionLen, int16_t{kDescriptionLen}, exit_show);
        mode = 1;
        EDSET(mode, a1, a2);
        int16_t answer = 1;
        bool accepted = false;
        while (answer == 1) {
            if (field == 1) {
                CIEDIT(int16_t{1}, int16_t{-1}, int16_t{0}, n, int16_t{3}, exit_code);
                // Leaves the mask as not accepted, so an entry of 0 leads back to the list. The
                // upper limit matches the menu codes 1 to 999 that loop() reads as alignment
                // numbers.
                if (n < 1 || n > 999) break;
                if (listed(n)) {
                    char t[8];
                    const int len = std::snprintf(t, sizeof t, "%d", n);
                    GCFEHL(int16_t{8003}, t, len, static_cast<int16_t>(len));
                    // Skips EDMASK, so the field stays 1 and the number is asked for again.
                    continue;
                }
                // The index's description of a new number, else blank; a
                // number left unchanged keeps what the user typed.
                if (n != filled) {
                    std::array<char, kDescriptionLen> known{};
                    known.fill(' ');
                    char name[1] = {' '};
                    if (INFOTRD(n, name, 0, known.data(), kDescriptionLen) != 0) known.fill(' ');
                    text = known;
                    filled = n;
                }
                int16_t shown = 0;
                EDIT(int16_t{2}, int16_t{-1}, int16_t{-1}, text.data(), kDescriptionLen, int16_t{kDescriptionLen},
                     shown);
            } else {
                EDIT(int16_t{2}, int16_t{-1}, int16_t{0}, text.data(), kDescriptionLen, int16_t{kDescriptionLen},
                     exit_code);
            }
            // Answer 1 goes on editing in the field EDMASK leaves in `field`, 2 goes back to the
            // list, and any other answer accepts the entry.
            answer = EDMASK(uint8_t{0}, int16_t{1}, int16_t{2}, field, exit_code);
            if (answer != 1 && answer != 2) accepted = true;
        }
        CATEXR();
        MASKER();
        if (!accepted) {
            show_page(int16_t{-1});
            return false;
        }
        number_ = n;
        offset_ = 0.0f;
        // Stored directly instead of through finish(), which would read the description from the
        // index again and overwrite what the user typed.
        d = text;
        SETAKT(n);
        status_ = 0;
        done_ = true;
        return true;
    }

    bool listed(int16_t number) const { return std::find(items_.begin(), items_.end(), number) != items_.end(); }

    // Takes numbers the list does not show. One that a filter left out, such as an unlabelled
    // alignment in mode 8, is accepted if the project has it.
    void typed() {
        int16_t n = 0;
        if (CEINI2(n) != 0) return;
        bool exists = listed(n);
        if (!exists && n > 0) {
            int16_t st = 0;
            // The alignment is opened just for the existence test and closed again whatever the
            // result.
            AXAUF(int16_t{1}, n, st);
            exists = st == 0 && AX_EXIST(int16_t{0}, n) == 1;
            AXZU(n);
        }
        if (!exists) {
            char text[8];
            const int len = std::snprintf(text, sizeof text, "%d", n);
            GCFEHL(int16_t{8002}, text, len, static_cast<int16_t>(len));
            return;
        }
        // A typed number has no picked position, so values of an earlier pick in the graphics must
        // not remain. Picks from the list do the same.
        pick_record().fill(0.0);
        // Needed for modes that end with the first pick: picked() does not highlight there, and
        // finish() leaves this highlight standing when d5 = 1.
        if (m_.d5 == 1) highlight(n, 0.0f);
        if (m_.d1 == 3) SETAKT(n);
        picked(n, 0.0f, n);
    }

    void graphic() {
        double e = 0, n = 0;
        LGR_MZKOOR(e, n);
        // Starts from the caller's number, which GAWAHL receives by reference together with d2 as
        // the kind of search.
        int16_t number = given_number_, status = 10;
        float offset = 0.0f;
        GAWAHL(static_cast<int16_t>(m_.d2), e, n, number, offset, status);
        if (status != 0) {
            GCFEHL(only_parallels() ? int16_t{8005} : int16_t{8004}, " ", 1, int16_t{0});
            return;
        }
        protocol("___IK=" + std::to_string(highlight_));
        protocol("___KEY1=" + std::to_string(m_.d1));
        protocol("___KEY5=" + std::to_string(m_.d5));
        protocol("___IA1,AA=" + std::to_string(number) + " " + std::to_string(pending_));
        protocol("___AB,AB2=" + real(offset) + " " + real(pending_offset_));
        if (highlight_ > 0 && m_.d1 != 9) {
            protocol("___2");
            // Keeps the highlight when a second equal pick is about to confirm and d5 is set;
            // taking it off here would leave finish() nothing to keep. Mode 9 is left out above
            // because highlight() replaces the old one anyway.
            if (!(m_.d5 != 0 && number == pending_ && offset == pending_offset_)) {
                protocol("___3");
                unhighlight();
            }
        }
        if (m_.d1 == 3) SETAKT(number);
        int16_t item = number;
        // Finds the list item of a picked parallel so that its row can be addressed. If it is not
        // listed, the item stays the alignment's number.
        if (offset != 0.0f)
            for (int16_t it : items_)
                if (it < 0 && number_of(it) == number && offset_of(it) == offset) item = it;
        picked(number, offset, item);
    }

    void loop() {
        int16_t last = 0;
        while (!done_) {
            if (m_.d4 != 0 && app_ > 0) {
                int16_t a = 0, b = static_cast<int16_t>(m_.d4);
                POZ_CALL(int16_t{1005}, app_, &a, &b);
            }
            // While a pick waits in modes 1 and 3, KCADCU is handed the last menu code instead of
            // 0.
            int16_t code = (m_.d1 == 1 || m_.d1 == 3) && pending_ != 0 ? last : int16_t{0};
            const int16_t kind = KCADCU(kWaitMode, code);
            // Holds the kind of input only in between: each way of setting done_ first stores 0 or
            // 10, which is what the caller sees.
            status_ = kind;
            if (kind == kKindPoint) {
                if (!only_parallels()) graphic();
                continue;
            }
            if (kind == kKindTyped) {
                typed();
                continue;
            }
            if (kind == kKindOptions) {
                if (m_.d1 == 9) {
                    // The alignment table of mode 9. A number chosen there is treated like a pick
                    // from the list.
                    int16_t chosen = 0;
                    AX_DRULS(int16_t{0}, chosen);
                    if (chosen > 0) {
                        pick_record().fill(0.0);
                        picked(chosen, 0.0f, chosen);
                    } else {
                        CATEXF();
                    }
                }
                continue;
            }
            if (kind != kKindMenu) continue;
            last = code;
            if (code >= kPageKeys) {
                show_page(code);
            } else if (code >= 1 && code <= 999) {
                pick_record().fill(0.0);
                picked(code, 0.0f, code);
            } else if (code > kParallelCode && code < 2000) {
                const int i = code - kParallelCode;
                // The place comes from a menu code, so it is checked against the table before
                // entry() is read.
                if (i > count()) continue;
                pick_record().fill(0.0);
                const Entry e = entry(i);
                picked(e.number, e.offset, static_cast<int16_t>(-i));
            } else if (code == kNewAlignment && m_.d1 == 3) {
                // The result is not needed, because an accepted new alignment has already set
                // done_.
                new_alignment();
            } else if (code == kOk) {
                // Confirming without a waiting pick does nothing and the loop goes on.
                if (pending_ != 0) finish(pending_, pending_offset_);
            } else if ((code == kToggleAll || code == kAllOn) && (m_.d1 == 2 || m_.d1 == 7)) {
                all(code);
            } else if (code == kBack) {
                cancel();
            } else if (code == kSection) {
                // The caller's framed windows keep out of the dialogue's way.
                if (m_.d4 != 0) BFENVST(int16_t{3});
                CADAUS();
                if (m_.d4 != 0) BFENVST(int16_t{4});
            }
        }
    }

    Digits m_;
    int16_t prompt_;
    int16_t& number_;
    float& offset_;
    int16_t& status_;
    // The caller's values on entry, kept for the stars and the search in the graphics because
    // number_ and offset_ are overwritten with the answer. They must be declared after those
    // references, as members are initialised in the order of declaration.
    int16_t given_number_ = number_;
    float given_offset_ = offset_;
    int16_t app_ = 0;
    std::vector<int16_t> items_;
    // first_ and page_last_ count items from 1, and page_slot_ is the menu row of item first_.
    int16_t first_ = 1, page_slot_ = 0, page_last_ = 0;
    // The pick waiting for confirmation; 0 means none.
    int16_t pending_ = 0;
    float pending_offset_ = 0.0f;
    int16_t highlight_ = 0;
    int16_t browse_ = 0;
    bool done_ = false;
};

}  // namespace
}  // namespace alndraw

// Runs until the user decides. On return status is 0 with the chosen number and offset, or 10 with
// both set to 0.
void AWAHL(const int16_t& mode, const int16_t& prompt, int16_t& number, float& offset, int16_t& status) {
    alndraw::Choice(mode, prompt, number, offset, status).run();
}
