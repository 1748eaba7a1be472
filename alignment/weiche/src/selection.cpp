// Choosing a project turnout interactively and browsing turnout data.
#include "weiche/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnbase/bound.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "record.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "state.h"
#include "velk/angles.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/stbedit.h"
#include "velk/texts.h"
#include "weiche/designation.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/fitting.h"
#include "weiche/geometry.h"
#include "weiche/list.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

constexpr int16_t kTxtPrompt = 7813, kTxtOperation = 7814, kTxtConfirm = 7815, kTxtZoom = 7816, kTxtClearance = 7817,
                  kTxtMenu = 7818, kTxtTableItem = 7819, kTxtCancel = 7820, kTxtData = 7821, kTxtTableMode = 7822,
                  kTxtTableChoice = 7823, kTxtHelp = 7824, kTxtMask = 7826, kTxtBrowseMenu = 7827;
// These codes share one number range with the list rows, which answer 1 to n_. The loop tests them
// before the rows, so a new code must lie above any row number that can occur.
constexpr int16_t kOk = 9996, kZoom = 9997, kTable = 9998, kBack = 9999, kSection = 10000;
constexpr int16_t kSectionsItem = 10602;  // the view sections kept while the choice zooms
constexpr int16_t kSectionsSize = 408;    // the view-section record, read back whole
constexpr int16_t kEsc = 27, kEnter = 13;
constexpr int16_t kPoint = 30000, kTyped = 30003, kPageUp = 30260, kPageDown = 30261;
constexpr int kKey = 14, kRow = 128;
// Limit for zoom_steps_: once it is reached, zoom_to no longer changes the view.
constexpr int kMaxZoomSteps = 20;

// Position of the data window, kept between calls: finish stores where the user left the window,
// and the next one opens there.
int16_t g_window_row = 3990, g_window_column = 3000;

using FschObj = alnbase::bound::FschObj;
using FschLpfen = alnbase::bound::FschLpfen;

template <typename T>
T bound(int16_t routine) {
    return needsymb_routine<T>(NEEDSYMB(int16_t{0}, int16_t{2}, routine));
}

// Removes blanks and NULs inside the text as well as at its ends, so "A 12 " becomes "A12". Typed
// numbers and list keys are both passed through here and therefore match whatever their spacing.
std::string trimmed(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        if (s[i] != ' ' && s[i] != '\0') out += s[i];
    return out;
}

// An alignment counts as shown when AXZEIV answers 1 for it or when it is the active one. Number 0
// is no alignment.
bool shown(int16_t number) {
    if (number == 0) return false;
    uint8_t s = 0;
    if (AXZEIV(number, 0.0f, s) == 1) return true;
    int16_t active = 0;
    GETAKT(active);
    return active == number;
}

// Offsets 6 and 8 are weanrs and weanrz in walk_pwei. The second can be negative, so its absolute
// value is the alignment number.
bool alignments_shown(const uint8_t* record) {
    return shown(velk::get_i16(record + 6)) || shown(static_cast<int16_t>(std::abs(velk::get_i16(record + 8))));
}

// One interactive choice from opening to clean-up. run prepares files, list and menu, loop turns
// inputs into a turnout read into record_, and finish undoes windows, highlights and menu level.
// Options, prompt, menu, pick object, record and result are the caller's own variables, so changes
// to them are seen outside and they must outlive the object.
class Selection {
  public:
    Selection(int16_t& options, int16_t& prompt, int16_t& menu, int16_t window, int16_t& pickobj, uint8_t* record,
              int16_t& chosen)
        : o_(options),
          prompt_(prompt),
          menu_(menu),
          window_(window),
          pickobj_(pickobj),
          record_(record),
          chosen_(chosen) {}

    int16_t run() {
        chosen_ = 0;
        fsch_obj_ = bound<FschObj>(13);
        const int16_t help = IHILFE(kTxtHelp);
        if (browse()) input_window_ = CEDFEN(int16_t{0});
        // The number current before the choice is noted, because each turnout read during browsing
        // can move it; finish uses it to go back.
        EW_HDRD(kProject, int16_t{3}, before_);
        // Browsing reads turnouts into the caller's record; finish copies this snapshot back over
        // them.
        std::memcpy(saved_, record_, kPweiSize);
        // These flags record what was opened here, so that the end closes only that and leaves a
        // file or list opened by the caller alone.
        bool opened_file = false, opened_list = false;
        if (turnout_file(kProject)->handle <= 0) {
            int16_t st = 0;
            EWAUF(int16_t{1}, st);
            if (st != 0)
                EWDERR(int16_t{1}, st);
            else
                opened_file = true;
        }
        // The list is derived from the project file, so it is opened only once that file has a
        // handle. Without a list n_ becomes 0 and no rows are offered.
        if (list_handle() <= 0 && turnout_file(kProject)->handle > 0) opened_list = WESORT_AUF(int16_t{1}) > 0;
        list_ = list_handle();
        n_ = list_ > 0 ? STB_INFO(list_, int16_t{7}) : int16_t{0};
        if (n_ < 0) n_ = 0;
        if (prompt_ == 0) prompt_ = kTxtPrompt;
        if (menu_ == 0) menu_ = browse() ? kTxtBrowseMenu : kTxtMenu;
        CAE_INIS(int16_t{0}, request_);
        request_[4] = prompt_;
        if (list_ > 0) request_[5] = kTxtTableItem;
        request_[10] = CAZ_AOBJ(int16_t{0});
        if (o_ & 4) {
            char blank[1] = {' '};
            const int16_t pushed = PTS_TEXT(int16_t{1}, int16_t{0}, blank, 1, int16_t{1});
            // With typed input allowed, a one-blank text is pushed and its number goes into the
            // request. first_pushed_ remembers it for the removal at the end.
            if (pushed > 0) {
                request_[7] = pushed;
                first_pushed_ = pushed;
            }
        }
        zoom_ = (o_ & 64) != 0 && (o_ & 8) != 0;
        // View sections that could not be saved could not be put back
        // after a zoom: the zoom then stays off (below), and the sections
        // stored by an earlier choice are never put back in their place.
        if ((o_ & 64) != 0 && !zoom_) sections_unsaved_ = CADSTI(int16_t{2}, kSectionsItem) < 0;
        // Starting with the zoom already on must count as "was on", otherwise switching it off
        // later would not put the view sections back.
        zoom_was_on_ = zoom_;
        // Bit 512 means that a menu level left standing by an earlier call is still there; then
        // only the row count is renewed.
        if ((o_ & 512) == 0) {
            // The list's level; one that cannot be made leaves the caller's
            // menu as it is, and the flow ends as "zurück".
            level_refused_ = CAM_EBENE() <= 0;
            // A level whose menu or list could not be read is left again.
            if (!level_refused_ &&
                (CAM_EINLES(menu_) < 0 || CADTA1(int16_t{256}, int16_t{0}, prompt_, (o_ & 2) ? n_ : int16_t{0}) < 0)) {
                // The level was already made, so it has to be taken off before the flow gives up;
                // finish does not do it when level_refused_ is set.
                CMENUR();
                level_refused_ = true;
            }
            if ((o_ & 64) && !level_refused_) {
                const int16_t at = KENNSU(kSection);
                if (at > 2) CAM_BLOCK(int16_t{0}, static_cast<int16_t>(at - 2), kTxtZoom);
            }
        } else if (o_ & 2) {
            CADTAN(n_);
        }
        // The answer when no level could be made: neither page nor loop runs, but finish and the
        // closing steps still do.
        int16_t result = kBack;
        if (!level_refused_) {
            page(int16_t{0});
            result = loop();
        }
        finish(result);
        // The texts this flow pushed are taken off the stack again.
        if (first_pushed_ > 0) PTS_TEXT(int16_t{9}, first_pushed_, nullptr, 0, int16_t{0});
        if (opened_list) (void)WESORT_ZU();  // the derived list: nothing of the turnouts
        // Closed last, since the list and the clean-up in finish still read turnouts from this
        // file.
        if (opened_file) {
            int16_t st = 0;
            EWZU(int16_t{1}, int16_t{1}, st);
        }
        IHILFE(help);
        return result;
    }

  private:
    bool browse() const { return (o_ & 128) != 0; }
    bool table_mode() const { return (o_ & 1024) != 0; }
    bool confirm() const { return (o_ & 32) != 0; }

    // Fills one page of the menu. CADTA2 gives the row range and the first slot for the key, the
    // rows are written, and CADTA3 ends the page; marks have to be set again because the lines are
    // new.
    void page(int16_t key) {
        int16_t first = 0, last = 0, slot = 0;
        CADTA2(key, first, last, slot);
        if (o_ & 2) {
            uint8_t row[kRow] = {};
            for (int16_t i = first; i >= 1 && i <= last && i <= n_; ++i) {
                char label[kKey];
                std::memset(label, ' ', sizeof label);
                // A row that cannot be read still gets its line, with a blank label and its own
                // code. Picking it then goes through read_status, which reports the failure.
                if (STB_LES(list_, i, velk::to_addr(row)) >= 0) std::memcpy(label, row, kKey);
                int16_t code = i;
                CAM_ZEILE(int16_t{0}, static_cast<int16_t>(slot + i - first), code, label, kKey);
            }
        }
        if (confirm()) {
            // With confirmation, the back line is relabelled as cancel and OK starts unmarked;
            // confirm_step marks it once a turnout is pending.
            const int16_t at = KENNSU(kBack);
            if (at > 0) CAM_BLOCK(int16_t{0}, at, kTxtCancel);
            CAM_MARK(int16_t{0}, kOk, uint8_t{0});
        }
        // The mark goes on before the page is finished: finishing it draws
        // the menu, and a mark set afterwards is not shown.
        if (const int16_t at = marked_ > 0 ? KENNSU(marked_) : int16_t{0}; at > 0) MENMRK(at, uint8_t{1});
        // The number of rows on the page is held at 0 or more, since an empty list can give last <
        // first.
        CADTA3(static_cast<int16_t>(slot + std::max<int16_t>(0, static_cast<int16_t>(last - first + 1))), last);
        if (zoom_) CAM_MARK(int16_t{1}, kZoom, uint8_t{1});
    }

    // A line of the list shown marked or not, drawn again at once.
    static void mark(int16_t code, bool on) {
        const int16_t at = KENNSU(code);
        if (at > 0) CAM_MARK(int16_t{256 + 1}, at, on ? uint8_t{1} : uint8_t{0});
    }

    bool read_position(int16_t position) { return read_status(position) == 0; }

    // 0, or the status of the list or the project file that failed.
    int16_t read_status(int16_t position) {
        uint8_t row[kRow] = {};
        if (list_ <= 0) return -1;
        const int16_t listed = STB_LES(list_, position, velk::to_addr(row));
        if (listed < 0) return listed;
        // A list row begins with the 14-byte key, followed by the turnout's number as a 32-bit
        // little-endian value.
        int32_t number = static_cast<int32_t>(velk::get_le32(row + 14));
        int16_t m = 0;
        const int16_t st = EW_LESP(int16_t{1}, m, number, record_);
        // Failures are made negative whatever their sign in the file layer: 3 becomes -3. The loop
        // may return this status as its answer, where a positive value would look like a row or a
        // menu code.
        return st == 0 ? int16_t{0} : st < 0 ? st : static_cast<int16_t>(-st);
    }

    int16_t position_of(const uint8_t* record) const {
        if (list_ <= 0) return 0;
        char key[kKey];
        // The key is built from the record in the same form as the list keys, so a turnout picked
        // in the drawing can be found as a row. 0 means that it is not listed.
        CREATE_NR(record, key, kKey);
        const int16_t at = STB_SUCH(list_, velk::to_addr(key));
        return at > 0 ? at : int16_t{0};
    }

    int32_t current_number() const {
        int32_t n = 0;
        EW_HDRD(kProject, int16_t{3}, n);
        return n;
    }

    // Puts back the selection bits of the turnout on show and redraws it.
    void leave_shown() {
        if (shown_ == 0) return;
        int16_t m = 0;
        int32_t n = shown_;
        uint8_t r[kPweiSize] = {};
        // A failed read returns with shown_ still set, so a later call tries again.
        if (EW_LESP(int16_t{1}, m, n, r) != 0) return;
        restore_bits(r, shown_bits_);
        EW_DIS(alignments_shown(r) ? int16_t{3} : int16_t{2}, pickobj_, r);
        shown_ = 0;
    }

    // Touches only the bits that were clear in the saved value. With bits = 2, bit 0 is passed on
    // with mode 2 and bit 1 is left alone, so a turnout selected before the choice stays selected.
    static void restore_bits(uint8_t* r, int bits) {
        int16_t write = 1;
        for (int16_t b = 0; b < 2; ++b)
            if (((bits >> b) & 1) == 0) WZEI_STAT(int16_t{2}, b, r, write);
    }

    // Packs the two selection states into one number, bit 0 as 1 and bit 1 as 2, in the form
    // restore_bits expects.
    static int bits_of(uint8_t* r) {
        int16_t w = 0;
        return (WZEI_STAT(int16_t{0}, int16_t{0}, r, w) == 1 ? 1 : 0) |
               (WZEI_STAT(int16_t{0}, int16_t{1}, r, w) == 1 ? 2 : 0);
    }

    // The confirmation step: 1 when the turnout just read is the pending one.
    int confirm_step(int16_t position) {
        const int32_t number = current_number();
        // The same turnout picked twice confirms it. Its bits go back to their state before
        // highlighting, the normal prompt returns, and the caller goes on to accept the choice.
        if (pending_ != 0 && number == pending_) {
            restore_bits(record_, pending_bits_);
            request_[4] = prompt_;
            pending_ = 0;
            return 1;
        }
        // Another turnout was pending: it loses its highlight before the new one gets it, so at
        // most one is highlighted.
        if (pending_ != 0) {
            int16_t m = 0;
            int32_t n = pending_;
            uint8_t r[kPweiSize] = {};
            if (EW_LESP(int16_t{1}, m, n, r) == 0) {
                restore_bits(r, pending_bits_);
                EW_ZCH(int16_t{1}, r);
            }
            // Reading the old turnout has moved the current record, so the new one is read again
            // before its bits are written.
            m = 0;
            n = number;
            EW_LESP(int16_t{1}, m, n, record_);
        }
        // The state has to be taken before the highlight is set below; afterwards the original
        // bits could no longer be told from the added ones.
        pending_bits_ = bits_of(record_);
        int16_t write = 1;
        for (int16_t b = 0; b < 2; ++b)
            if (((pending_bits_ >> b) & 1) == 0) WZEI_STAT(int16_t{1}, b, record_, write);
        EW_ZCH(int16_t{3}, record_);
        // The mask goes into the input window, never into another one that
        // happens to be active; in browse mode the data window shows it.
        if (!browse() && !mask_window_) mask_window_ = CEDFEN(int16_t{0}) > 0;
        if (mask_window_ || (browse() && data_window_ == 0)) EW_MASK(record_);
        CAM_MARK(int16_t{0}, kOk, uint8_t{1});
        if (marked_ > 0) mark(marked_, false);
        // The menu mark follows the pending turnout. Position 0, a turnout missing from the list,
        // leaves no line marked.
        marked_ = position;
        if (marked_ > 0) mark(marked_, true);
        pending_ = number;
        char key[kKey];
        CREATE_NR(record_, key, kKey);
        prompt_text(trimmed(key, kKey));
        return 0;
    }

    void prompt_text(const std::string& key) {
        char text[80];
        std::memset(text, ' ', sizeof text);
        int16_t length = 0;
        // The confirmation text holds one "#" where the turnout number goes. The length answered
        // is clamped to the buffer, and the finished text is cut to 78 characters.
        PTZEIL(kTxtConfirm, text, sizeof text, int16_t{sizeof text}, length);
        std::string t(text, static_cast<size_t>(std::clamp<int16_t>(length, 0, 80)));
        const size_t hash = t.find('#');
        if (hash != std::string::npos) t.replace(hash, 1, key);
        t.resize(std::min<size_t>(t.size(), 78));
        confirm_text_ = t;
        // The prepared prompt goes on the override stack under a free number.
        const int16_t n =
            PTS_TEXT(int16_t{1}, int16_t{0}, confirm_text_.data(), static_cast<int32_t>(confirm_text_.size()),
                     static_cast<int16_t>(confirm_text_.size()));
        if (n > 0) {
            request_[4] = n;
            // Only the lowest push is kept: later prompts lie above it, and the removal at the end
            // starts from this number.
            if (first_pushed_ <= 0) first_pushed_ = n;
        }
    }

    // Each turnout is zoomed to once while the view stays on it.
    void zoom_to() {
        if (!zoom_ || zoom_steps_ >= kMaxZoomSteps) return;
        const int32_t number = current_number();
        if (number == zoomed_) return;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int16_t st = 0;
        WE_KAST(record_, 1.2f, x1, y1, x2, y2, st);
        if (st != 0) return;
        double x0 = 0, y0 = 0;
        // The drawing origin is subtracted while the values are still double. As floats,
        // coordinates around 3,500,000 would be 0.25 apart, too coarse for a turnout.
        LGR_XYNULL(int16_t{1}, x0, y0);
        // In browse mode, state 3 before the redraw and state 4 after it belong together; no
        // return may come between them.
        if (browse()) BFENVST(int16_t{3});
        const int32_t count = CADADEF(int16_t{39}, static_cast<float>(x1 - x0), static_cast<float>(y1 - y0),
                                      static_cast<float>(x2 - x0), static_cast<float>(y2 - y0));
        if (browse()) BFENVST(int16_t{4});
        // A positive answer replaces the counter; otherwise it rises by one, so that zooms without
        // a count also reach the limit.
        zoom_steps_ = count > 0 ? count : zoom_steps_ + 1;
        zoomed_ = number;
    }

    // A counted choice: marked in the menu, zoomed to, shown in browse mode.
    void counted(int16_t position) {
        // The old mark is taken off before marked_ changes, because mark finds the menu line by
        // its code.
        if (marked_ > 0) mark(marked_, false);
        marked_ = position;
        if (marked_ > 0) mark(marked_, true);
        const int32_t number = current_number();
        zoom_to();
        if (!browse()) return;
        // The redraw after a zoom reads other turnouts: read the chosen one
        // again so that its bits are written to its own record.
        if (current_number() != number) {
            int16_t m = 0;
            int32_t n = number;
            uint8_t r[kPweiSize] = {};
            if (EW_LESP(int16_t{1}, m, n, r) != 0) return;
        }
        // Saved before both bits are set for display; leave_shown later uses the value to put the
        // turnout back.
        shown_bits_ = bits_of(record_);
        int16_t write = 1;
        WZEI_STAT(int16_t{1}, int16_t{0}, record_, write);
        write = 1;
        WZEI_STAT(int16_t{1}, int16_t{1}, record_, write);
        EW_DIS(int16_t{3}, pickobj_, record_);
        if (data_window_ == 0 && (o_ & 16) == 0) {
            // The window is opened at the first turnout shown and then reused. A window handed in
            // by the caller is taken as it is and is not closed in finish.
            data_window_ = window_ > 0
                               ? window_
                               : SWIND(g_window_row, g_window_column, int16_t{8}, int16_t{64}, int16_t{17}, int16_t{1});
            // Without a window browsing cannot go on: failed_ makes the loop return after this
            // turnout.
            if (data_window_ <= 0) {
                failed_ = true;
                data_window_ = 0;
            } else if (window_ <= 0) {
                own_window_ = true;
                if (fsch_obj_ != nullptr && pickobj_ <= 0) {
                    // The pick object is made only for a window opened here, and only if the
                    // caller brought none. EW_DIS uses it to see whether a turnout lies under the
                    // window.
                    const int16_t h = fsch_obj_(int16_t{1}, int16_t{0});
                    pickobj_ = h > 0 ? h : int16_t{0};
                }
            }
        }
        // The same turnout chosen again keeps its data text; filling it anew is needed only when
        // the number changes.
        if (number != shown_ && data_window_ > 0) FILL_MSK(record_);
        shown_ = number;
    }

    // Each round reads one input, then either handles it at once and goes on, returns, or sets got
    // and position for the shared end of the round. There confirmation, marking, zoom and display
    // follow for picks from the drawing, typed numbers, rows and the table alike.
    int16_t loop() {
        int16_t input = 0;
        for (int rounds = 0; rounds < 100000; ++rounds) {
            // Runs in the round after the zoom was switched off, before the next input is awaited,
            // so the old view is back on the screen by then.
            if (zoom_was_on_ && !zoom_) {
                // Sections that could not be read back leave the view as
                // the zoom left it: told by a beep.
                if (CADSTI(int16_t{1}, kSectionsItem) != kSectionsSize) BEEP();
                CAD_ALL();
                zoom_was_on_ = false;
                zoomed_ = 0;
            }
            input = CAE_EING(int16_t{0}, request_);
            // Esc leaves the choice as "zurück" does.
            if (input == kEsc) input = kBack;
            const bool page_key = input == kPageUp || input == kPageDown;
            // Going back, the turnout shown is left at the end, once the data
            // window is gone.
            if (input != kBack && ((o_ & 16) || (browse() && shown_ != 0 && input != kZoom && input != kSection &&
                                                 !page_key && !refused_)))
                leave_shown();
            refused_ = false;
            bool got = false;
            int16_t position = 0;
            if (input == kOk) {
                // OK accepts the pending turnout. If nothing is pending or it cannot be read,
                // chosen_ stays 0 and the code is returned without a choice.
                if (confirm() && pending_ != 0) {
                    int16_t m = 0;
                    int32_t n = pending_;
                    if (EW_LESP(int16_t{1}, m, n, record_) == 0) {
                        int16_t write = 1;
                        WZEI_STAT(int16_t{2}, int16_t{0}, record_, write);
                        write = 1;
                        WZEI_STAT(int16_t{2}, int16_t{1}, record_, write);
                        EW_DIS(int16_t{1}, pickobj_, record_);
                        chosen_ = 1;
                        return input;
                    }
                }
                // As every code above the list: the choice ends.
                if (n_ < kOk) return input;
                continue;
            }
            if (input == kZoom) {
                // Switching on is refused when the view sections could not be saved, because the
                // view could not be put back afterwards.
                if (!zoom_ && sections_unsaved_) {
                    BEEP();
                    continue;
                }
                zoom_ = !zoom_;
                if (zoom_) zoom_was_on_ = true;
                CAM_MARK(int16_t{1}, kZoom, zoom_ ? uint8_t{1} : uint8_t{0});
                continue;
            }
            if (input == kBack) {
                // Leaving with a turnout still pending takes its highlight off first, so that a
                // cancelled choice leaves nothing selected that was not selected before.
                if (confirm() && pending_ != 0) {
                    int16_t m = 0;
                    int32_t n = pending_;
                    if (EW_LESP(int16_t{1}, m, n, record_) == 0) {
                        restore_bits(record_, pending_bits_);
                        EW_DIS(int16_t{1}, pickobj_, record_);
                    }
                }
                return input;
            }
            if (input == kSection) {
                if (browse()) BFENVST(int16_t{3});
                CADAUS();
                if (browse()) BFENVST(int16_t{4});
                // The user has picked a new section, so the last turnout zoomed to may be zoomed
                // to again.
                zoomed_ = 0;
                continue;
            }
            if (page_key) {
                page(input);
                continue;
            }
            if (input == kTable) {
                if (list_ <= 0) continue;
                // The table opens on the marked row, or on row 1 if there is none. The same
                // variable comes back as a flag: 1 when a row was taken with Enter.
                int16_t row = !table_mode() && marked_ > 0 ? marked_ : int16_t{1};
                const int16_t at = EW_WTAB(table_mode() ? int16_t{1} : int16_t{0}, row);
                if (row == 1 && read_position(at)) {
                    position = at;
                    got = true;
                }
                if (table_mode()) {
                    chosen_ = got ? int16_t{1} : int16_t{0};
                    // In table mode there is nothing to fall back to: the choice ends, and
                    // table_failed_ makes finish take the menu level off.
                    if (!got) {
                        table_failed_ = true;
                        return input;
                    }
                    // The turnout waiting for confirmation loses its highlight.
                    if (pending_ != 0) {
                        int16_t m = 0;
                        int32_t n = pending_;
                        uint8_t r[kPweiSize] = {};
                        if (EW_LESP(int16_t{1}, m, n, r) == 0) {
                            restore_bits(r, pending_bits_);
                            EW_DIS(int16_t{3}, pickobj_, r);
                        }
                        pending_ = 0;
                        // Reading the pending turnout has moved the current record; counted works
                        // with the current one, so the chosen row is read again.
                        read_position(at);
                    }
                    counted(position);
                    return kZoom;
                }
                // Leaving the table without a row also clears the mark in the menu, and the choice
                // goes on.
                if (!got) {
                    if (marked_ > 0) mark(marked_, false);
                    marked_ = 0;
                    chosen_ = 0;
                    continue;
                }
                // A choice from the table answers with its row.
                input = position;
            } else if (input == kPoint && (o_ & 1)) {
                double x = 0, y = 0;
                LGR_MZKOOR(x, y);
                int16_t found = 0;
                EWFIND(x, y, found, record_);
                // A turnout found under the pointer counts only if one of its alignments is shown;
                // otherwise the pick is refused with a beep.
                if (found == 1 && alignments_shown(record_)) {
                    position = position_of(record_);
                    got = true;
                } else {
                    refused_ = true;
                }
            } else if (input == kTyped && (o_ & 4)) {
                char token[kKey];
                std::memset(token, ' ', sizeof token);
                CEINC(token, kKey, int16_t{kKey});
                const std::string typed = trimmed(token, kKey);
                uint8_t row[kRow] = {};
                // Keys are compared one by one without their blanks, so an exact search in the
                // list would not do. The first match that can be read wins, and empty input
                // matches nothing.
                for (int32_t i = 1; i <= n_ && !typed.empty(); ++i) {
                    if (STB_LES(list_, i, velk::to_addr(row)) < 0) continue;
                    if (trimmed(reinterpret_cast<const char*>(row), kKey) == typed && read_position(i)) {
                        position = i;
                        got = true;
                        break;
                    }
                }
            } else if ((o_ & 2) && input >= 1 && input <= n_) {
                // A line that cannot be read answers its read status.
                if (const int16_t st = read_status(input); st != 0) {
                    BEEP();
                    chosen_ = 0;
                    return st;
                }
                position = input;
                got = true;
            } else if (input > n_ && input < kTable) {
                return input;
            } else {
                continue;
            }
            if (!got) {
                // A pick that led to no turnout clears the mark, beeps and waits for the next
                // input.
                if (marked_ > 0) mark(marked_, false);
                marked_ = 0;
                BEEP();
                chosen_ = 0;
                continue;
            }
            // The first pick only makes the turnout pending; a second pick of the same one passes
            // on to the end of the round.
            if (confirm() && confirm_step(position) == 0) continue;
            chosen_ = 1;
            counted(position);
            if (failed_) return input;
            if (!browse()) return input;
            // Browsing shows the turnout but chooses none, so the result is taken back before the
            // next round.
            chosen_ = 0;
        }
        return input;
    }

    // Undoes what run and loop set up. The data window goes before leave_shown redraws the
    // turnout, and the caller's record is restored only after that.
    void finish(int16_t input) {
        if (browse()) {
            if (own_window_ && data_window_ > 0) {
                int16_t top = 0, left = 0, height = 0, width = 0;
                BFGROS(int16_t{-1}, data_window_, top, left, height, width);
                // The window may have been moved, so its present position is stored for the next
                // call, one row and one column further in than BFGROS reports.
                g_window_row = static_cast<int16_t>(top + 1);
                g_window_column = static_cast<int16_t>(left + 1);
                RWIND();
            }
            leave_shown();
            std::memcpy(record_, saved_, kPweiSize);
            if (before_ > 1) {
                int16_t m = 0;
                int32_t n = before_;
                uint8_t scratch[kPweiSize];
                EW_LESP(int16_t{1}, m, n, scratch);
            }
            // The input window is closed only if it can be made active first, since RWIND names no
            // window.
            if (input_window_ > 0 && BFENAKT(int16_t{2}, input_window_) >= 0) RWIND();
        }
        if (mask_window_) RWIND();
        if (level_refused_) {
            o_ = static_cast<int16_t>(o_ & ~512);
        } else if (input == kBack || (o_ & 256) == 0 || table_failed_) {
            // The menu level is removed when the user went back, when the caller did not ask to
            // keep it (bit 256), or when the table gave no row. Clearing bit 512 tells the next
            // call to build it again.
            CMENUR();
            o_ = static_cast<int16_t>(o_ & ~512);
        } else {
            // The level stays for the next call, which sees bit 512 and does not build another;
            // bit 8 hands on whether the zoom was on.
            o_ = static_cast<int16_t>(o_ | 512);
            o_ = static_cast<int16_t>(zoom_ ? (o_ | 8) : (o_ & ~8));
        }
    }

    // Option bits as used here: 1 picks in the drawing, 2 list rows, 4 typed numbers, 8 zoom on,
    // 16 no data window, 32 confirmation, 64 zoom offered, 128 browsing, 256 keep the menu level,
    // 512 level already there, 1024 table mode. Bits 8 and 512 are also written back.
    int16_t& o_;
    int16_t& prompt_;
    int16_t& menu_;
    int16_t window_;
    int16_t& pickobj_;
    uint8_t* record_;
    int16_t& chosen_;
    uint8_t saved_[kPweiSize] = {};
    int16_t request_[12] = {};
    FschObj fsch_obj_ = nullptr;
    int32_t before_ = 0;
    int16_t list_ = 0, n_ = 0;
    bool zoom_ = false, zoom_was_on_ = false;
    bool sections_unsaved_ = false;  // the view sections could not be saved: no zoom
    int zoom_steps_ = 0;
    // Number of the turnout last zoomed to; 0 allows the next zoom for any turnout.
    int32_t zoomed_ = 0;
    // List row marked in the menu, 0 for none. It is a row position, unlike pending_ and shown_,
    // which hold turnout numbers.
    int16_t marked_ = 0;
    // Turnout waiting for confirmation, 0 for none; pending_bits_ holds its selection state before
    // highlighting and is valid only while this is set.
    int32_t pending_ = 0;
    int pending_bits_ = 0;
    // Turnout highlighted by browsing, 0 for none, with its earlier state in shown_bits_.
    int32_t shown_ = 0;
    int shown_bits_ = 0;
    int16_t data_window_ = 0, input_window_ = 0;
    bool own_window_ = false, failed_ = false, refused_ = false, table_failed_ = false, mask_window_ = false;
    bool level_refused_ = false;
    std::string confirm_text_;
    int16_t first_pushed_ = 0;
};

// Right-aligned number of fixed width. A value that does not fit becomes stars instead of being
// cut: 12345.67 with width 6 and two decimals gives "******".
std::string number_text(double v, int width, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%*.*f", width, decimals, v);
    std::string s(b);
    return static_cast<int>(s.size()) > width ? std::string(static_cast<size_t>(width), '*') : s;
}

// The station of the turnout start on the alignment its data refer to; 0
// when it cannot be found.
double start_station(const void* record, const Pwei& r) {
    int16_t axis = r.weanrs;
    // Bit 14 or a negative weanrz moves the reference from the first alignment to the second,
    // whose number is the absolute value.
    if (bit(r.wetyp, 14) || r.weanrz < 0) axis = static_cast<int16_t>(std::abs(r.weanrz));
    double s1 = 0, s2 = 0, s3 = 0;
    int16_t st = 0;
    WE_STAT(int16_t{0}, record, axis, s1, s2, s3, st);
    return st < 0 || st == 2 ? 0.0 : s1;
}

void set_heading(LvsControl& list, int16_t count) {
    char text[121];
    std::memset(text, 0, sizeof text);
    const int16_t n = LVS_TEXT(int16_t{1}, list, int16_t{0}, int16_t{25}, text, 120);
    std::string h(text, static_cast<size_t>(n > 0 ? n : 0));
    const size_t at = h.find('#');
    // A heading without "#" has no place for the count and stays as it is.
    if (at == std::string::npos) return;
    h.replace(at, 1, std::to_string(count));
    LVS_TEXT(int16_t{2}, list, int16_t{0}, int16_t{25}, h.data(), static_cast<int32_t>(h.size()));
}

}  // namespace
}  // namespace weiche

using namespace weiche;

int16_t EW_SELEK(const int16_t&, int16_t& options, int16_t& prompt, int16_t& menu, const int16_t& window,
                 int16_t& pickobj, void* record, int16_t& chosen) {
    return Selection(options, prompt, menu, window, pickobj, static_cast<uint8_t*>(record), chosen).run();
}

int16_t EW_WAHL(int16_t& options, int16_t& prompt, int16_t& menu, void* record, int16_t& chosen) {
    int16_t pickobj = 0;
    return EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, record, chosen);
}

int16_t EW_ZEIG(const int16_t&) {
    uint8_t record[kPweiSize];
    EWDINIP(record);
    // 199 = 128 + 64 + 4 + 2 + 1: browsing with zoom offered, typed numbers, list rows and picks
    // in the drawing. Bit 8 is missing, so the zoom starts off, and bit 32 too, so nothing has to
    // be confirmed.
    int16_t options = 199, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    return EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, record, chosen);
}

// Draws a turnout and brackets the drawing with window states 3 and 4 if its box, enlarged by 1.5,
// meets the pick object's rectangle. Without a pick object, or if either box cannot be had, it is
// drawn directly.
void EW_DIS(const int16_t& mode, const int16_t& pickobj, void* record) {
    const FschLpfen rect = bound<FschLpfen>(12);
    bool overlaps = false;
    if (pickobj > 0 && rect != nullptr) {
        double r[4] = {0, 0, 0, 0};
        if (rect(int16_t{0}, pickobj, r[0], r[1], r[2], r[3]) == 0) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            int16_t st = 0;
            WE_KAST(record, 1.5f, x1, y1, x2, y2, st);
            overlaps = st == 0 && KASTTEST(x1, y1, x2, y2, r[0], r[1], r[2], r[3]) == 1;
        }
    }
    if (overlaps) BFENVST(int16_t{3});
    EW_ZCH(mode, record);
    if (overlaps) BFENVST(int16_t{4});
}

// Fills the data window from a text template of eight rows. The values are taken strictly in
// order, one for each run of "#", so their order must follow the template.
int16_t FILL_MSK(const void* record) {
    const Pwei r = decode_pwei(record);
    char designation[36];
    int16_t length = 0;
    WE_BEZEI(int16_t{0}, velk::to_addr(record), designation, sizeof designation, length);
    char operation[40];
    std::memset(operation, ' ', sizeof operation);
    int16_t got = 0;
    PTZEIL(kTxtOperation, operation, sizeof operation, int16_t{sizeof operation}, got);
    // The text holds both wordings side by side, 11 characters each; bit 6 takes the second.
    const std::string op = bit(r.wetyp, 6) ? std::string(operation + 11, 11) : std::string(operation, 11);
    char clearance[60];
    std::memset(clearance, ' ', sizeof clearance);
    PTZEIL(kTxtClearance, clearance, sizeof clearance, int16_t{sizeof clearance}, got);
    const std::string cl = r.wegza > 0 ? std::string(clearance + 25, 25) : std::string(clearance, 25);
    const double s1 = start_station(record, r);
    int16_t st = 0;
    // Radii of a million or more are shown as 0, the value that stands for a straight.
    auto radius = [](double v) { return std::fabs(v) >= 1.0e6 ? 0.0 : v; };
    double rz0 = 0, rz1 = 0;
    WE_RADVZ(int16_t{0}, record, rz0, st);
    WE_RADVZ(int16_t{1}, record, rz1, st);
    const double pi = std::acos(-1.0);
    std::vector<std::string> values = {
        std::string(designation, 36),
        std::string(r.wenr, 6),
        op,
        number_text(s1, 12, 4),
        number_text(r.weabst, 9, 4),
        number_text(WNK_AUSA(pi / 2 - r.wetawi), 10, 5),
        number_text(std::fabs(r.wegza), 6, 2),
        cl,
        number_text(r.weanrs, 3, 0),
        number_text(std::abs(r.weanrz), 3, 0),
        number_text(radius(r.weras), 12, 3),
        number_text(radius(rz0), 12, 3),
        number_text(radius(r.werase), 12, 3),
        number_text(radius(rz1), 12, 3),
    };
    size_t next = 0;
    char line[80];
    // The text number is passed for the first row only; the 0 after it asks for the next line of
    // the same text.
    for (int16_t row = 0, n = kTxtData; row < 8; ++row, n = 0) {
        std::memset(line, ' ', sizeof line);
        int16_t len = 0;
        PTEXTZ(n, line, sizeof line, int16_t{sizeof line}, len);
        std::string text(line, static_cast<size_t>(std::clamp<int16_t>(len, 0, 80)));
        // Each run of "#" takes the next value, cut or padded to its width.
        for (size_t at = text.find('#'); at != std::string::npos && next < values.size(); at = text.find('#', at)) {
            size_t end = at;
            while (end < text.size() && text[end] == '#') ++end;
            std::string v = values[next++];
            // The value takes exactly the width of its run: three "#" turn "12345" into "123" and
            // "7" into "7" with two blanks, so the columns behind it do not move.
            v.resize(end - at, ' ');
            text.replace(at, end - at, v);
            at = end;
        }
        BTEXT(row, int16_t{1}, text.data(), static_cast<int32_t>(text.size()));
    }
    return 0;
}

// row goes in as the starting line and comes back as a flag, 1 only after Enter on a valid line;
// the line itself is the return value.
int16_t EW_WTAB(const int16_t& mode, int16_t& row) {
    const int16_t start = row;
    row = 0;
    const int16_t list = list_handle();
    if (list <= 0) return 0;
    const int16_t n = std::max<int16_t>(STB_INFO(list, int16_t{7}), 0);
    CAM_ANZEIG(int16_t{10});
    LvsControl layout{};
    int16_t size = 0, current = 0;
    if (STB_TEDVOR(int16_t{0}, list, mode == 0 ? kTxtTableChoice : kTxtTableMode, layout, size) == 0) {
        set_heading(layout, n);
        current = std::clamp<int16_t>(start, 1, std::max<int16_t>(n, 1));
        const int16_t end = STB_TEDLVS(mode == 0 ? int16_t{5} : int16_t{3}, list, layout, current);
        if (end == kEnter && current >= 1 && current <= n) row = 1;
        STB_TEDEND(layout);
    }
    CAM_ANZEIG(int16_t{0});
    return current;
}

void EW_MASK(const void* record) {
    const Pwei r = decode_pwei(record);
    SCLR();
    // Without the mask there are no fields to fill, so the window stays cleared.
    if (MASKEL(uint16_t{0}, kTxtMask, int16_t{0}, int16_t{0}, int32_t{0}) != 0) return;
    int16_t mode = 0, a1 = 0, a2 = 0;
    EDSET(mode, a1, a2);
    char designation[36];
    int16_t length = 0;
    std::memset(designation, ' ', sizeof designation);
    WE_BEZEI(int16_t{0}, velk::to_addr(record), designation, sizeof designation, length);
    char words[80];
    std::memset(words, ' ', sizeof words);
    PTZEIL(int16_t{7802}, words, sizeof words, int16_t{sizeof words}, length);
    const double pi = std::acos(-1.0);
    const std::string g = number_text(std::fabs(r.wegza), 4, 2) + (r.wegza > 0 ? "m" : r.wegza < 0 ? "o" : " ");
    // Field values in the order of the mask's fields.
    const std::string values[] = {
        std::string(designation, 36),
        std::string(r.wenr, 6),
        std::string(1, words[bit(r.wetyp, 6) ? 59 : 57]),
        number_text(r.weanrs, 3, 0),
        number_text(r.weanrz, 3, 0),
        number_text(start_station(record, r), 12, 4),
        number_text(WNK_AUSA(pi - r.wetawi), 10, 5),
        number_text(r.weabst, 9, 4),
        g,
    };
    int16_t field = 1;
    for (const std::string& v : values) {
        std::string shown = v;
        int16_t exit_code = 0, n = static_cast<int16_t>(shown.size());
        // Fields are addressed by their running number, so the order of values must match the
        // mask; each value is passed with its own length.
        EDIT(field++, int16_t{-1}, int16_t{-1}, shown.data(), n, n, exit_code);
    }
    MASKER();
}
