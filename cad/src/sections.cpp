// View sections of the active graphics window: up to 20 boxes ordered by
// level (entry 1 the whole view, then the sections zoomed into and those
// defined ahead). Levels and parents of a table read from a file or a
// buffer are checked before they index the table: a table whose levels,
// parents or current entry do not fit together is not used (entry 1 only).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "filesys/memmove.h"
#include "cad/menus.h"
#include "internal.h"
#include "menu_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/msgbox.h"

using cad::st;

namespace cad {
namespace {

Sections& tab() { return st().sec; }

// 1-based accessors that never leave the table.
bool entry_ok(int e) { return e >= 1 && e <= kMaxSections; }
// Entries outside the table count as level 0, the level of the whole view.
int level_of(int e) { return entry_ok(e) ? tab().level[e - 1] : 0; }
// Takes a level, not an entry: each level stores one parent, the entry of the level above from
// which it was opened. Levels outside the table give entry 1.
int parent_of(int l) { return l >= 1 && l <= kMaxSections ? tab().parent[l - 1] : 1; }
// Highest entry number of a level. Entries are ordered by level, so a level's entries run from
// last_of(l - 1) + 1 to last_of(l); level 0 consists of entry 1 alone.
int last_of(int l) {
    if (l <= 0) return 1;
    return l <= kMaxSections ? tab().last[l - 1] : 1;
}
void set_parent(int l, int e) {
    // Levels outside the table are dropped silently, so callers may pass current level + 1 without
    // a check of their own.
    if (l >= 1 && l <= kMaxSections) tab().parent[l - 1] = static_cast<int8_t>(e);
}
void set_last(int l, int e) {
    if (l >= 1 && l <= kMaxSections) tab().last[l - 1] = static_cast<int8_t>(e);
}
// Does not check e; the caller makes sure that it is an entry of the table. The order is xmin,
// ymin, xmax, ymax throughout.
void box_of(int e, float b[4]) {
    const Sections& t = tab();
    const int i = e - 1;
    b[0] = t.xmin[i], b[1] = t.ymin[i], b[2] = t.xmax[i], b[3] = t.ymax[i];
}
void set_box(int e, const float b[4]) {
    Sections& t = tab();
    const int i = e - 1;
    t.xmin[i] = b[0], t.ymin[i] = b[1], t.xmax[i] = b[2], t.ymax[i] = b[3];
}

void show_current() {
    const Sections& t = tab();
    if (!entry_ok(t.current)) return;
    float b[4];
    box_of(t.current, b);
    CADWND(t.current, b[0], b[1], b[2], b[3]);
}

// Whether a table's levels, parents and current entry fit together; the
// last entries of the levels are derived from the levels.
bool consistent(Sections& t) {
    // count and current are checked first because the tests below use them as indexes.
    if (t.count < 1 || t.count > kMaxSections || t.current < 1 || t.current > t.count) return false;
    if (t.level[0] != 0) return false;
    int top = 0;
    for (int e = 2; e <= t.count; ++e) {
        const int l = t.level[e - 1];
        // Going through the entries the level may stay or rise by one, but not fall or skip: 0, 1,
        // 1, 2 passes, while 0, 2 and 0, 1, 2, 1 are refused. Other code relies on this when it
        // treats a level as one unbroken run of entries.
        if (l < 1 || l > kMaxSections - 1 || l < top || l > top + 1) return false;
        top = l;
    }
    if (t.cur_level != t.level[t.current - 1]) return false;
    for (int l = 1; l <= top; ++l) {
        const int p = t.parent[l - 1];
        // The range test comes before the lookup of the parent's level, which has to be exactly
        // one above the level it opens.
        if (p < 1 || p > t.count || t.level[p - 1] != l - 1) return false;
    }
    for (int l = 1; l <= top; ++l) {
        // The stored last entries are overwritten, not compared. Since levels rise without gaps,
        // each level up to top has at least one entry and last ends up above 0.
        int last = 0;
        for (int e = 2; e <= t.count; ++e)
            if (t.level[e - 1] == l) last = e;
        t.last[l - 1] = static_cast<int8_t>(last);
    }
    return true;
}

// Leaves the box of entry 1 alone; the other entries keep their old values but lie beyond count
// and are no longer reached.
void first_only(Sections& t) {
    t.current = 1;
    t.count = 1;
    t.cur_level = 0;
    t.level[0] = 0;
    t.sibling[0] = 1;
}

// Entry 20 makes room for a new entry: refused when it is the current
// entry or an ancestor of it; otherwise its level loses it.
bool free_last_entry() {
    Sections& t = tab();
    if (t.current == kMaxSections) return false;
    // The parents of the levels down to the current one are the ancestors of the current entry;
    // without entry 20 that chain would break.
    for (int l = 1; l <= t.cur_level + 1 && l <= kMaxSections; ++l)
        if (parent_of(l) == kMaxSections && l <= t.cur_level) return false;
    const int l = level_of(kMaxSections);
    if (last_of(l) == kMaxSections) set_last(l, kMaxSections - 1);
    // With the count at 19, the entry CADADEF adds next gets number 20 again.
    t.count = kMaxSections - 1;
    return true;
}

// A stored section's frame and, just inside its lower left corner, its
// label "ll.nn" (level, sibling number), so that frames can be told apart.
void frame(int e) {
    float b[4];
    box_of(e, b);
    // chosen_entry passes its boxes through the same call, so that a point is tested against the
    // frame as it is drawn here.
    GRFSVK(b[0], b[1], b[2], b[3]);
    SPLOT(b[0], b[1], int16_t{0});
    SPLOT(b[2], b[1], int16_t{1});
    SPLOT(b[2], b[3], int16_t{1});
    SPLOT(b[0], b[3], int16_t{1});
    SPLOT(b[0], b[1], int16_t{1});
    constexpr int16_t kLabelLength = 5, kCharPixels = 8, kRaisePixels = 2;
    char label[8];
    // The clamps keep the text at exactly five characters, which SCHAR is told: level 2, sibling 3
    // gives " 2.03".
    std::snprintf(label, sizeof label, "%2d.%02d", std::clamp(level_of(e), 0, 99),
                  std::clamp<int>(tab().sibling[e - 1], 0, 99));
    // The sizes are given in pixels and converted, so the label stays equally large on the screen
    // whatever the section's scale.
    const float y = b[1] + PIXFAY(kRaisePixels), w = PIXFAK(kCharPixels), h = PIXFAY(kCharPixels);
    const float unused = 0, cs = 1, sn = 0;
    SCHAR(b[0], y, unused, label, kLabelLength, kLabelLength, w, h, cs, sn);
}

}  // namespace

void sections_reset_to_first() { first_only(tab()); }

// Frames of the stored sections in XOR: all (only = 0) or one entry.
void draw_frames(int16_t only) {
    const Sections& t = tab();
    // In exclusive-or a second call with an unchanged table takes the frames off again. A change
    // to the table between the two calls therefore needs a redraw of the picture in between.
    GOMODE(int16_t{1});
    const int16_t keep = -1, solid = 0, colour = 53;
    GRATTR(keep, solid, colour);
    for (int e = 2; e <= t.count && e <= kMaxSections; ++e) {
        if (only > 0 && e != only) continue;
        // Entries of the levels above the current one are left out, as is the current entry, whose
        // frame would be the edge of the window.
        if (level_of(e) < t.cur_level || e == t.current) continue;
        frame(e);
    }
    GOMODE(int16_t{0});
}

// The block is both input and output: an object may write its answer into it. Without an object it
// stays as the caller filled it, so callers put usable defaults in first.
void send_section_object(int16_t message, void* block) {
    int16_t& object = st().section_object;
    if (object <= 0) return;
    POZ_CALL(message, object, nullptr, block);
}

}  // namespace cad

using namespace cad;

void CADINI(const int16_t& code, const float& xmin, const float& ymin, const float& xmax, const float& ymax) {
    State& s = st();
    if (s.active <= 0 || (s.rec.flags & kExists) == 0) return;
    const bool keeps = (s.rec.flags & kKeepsSections) != 0;
    const float b[4] = {xmin, ymin, xmax, ymax};
    if (keeps) set_box(1, b);
    s.rec.xmin = xmin, s.rec.ymin = ymin, s.rec.xmax = xmax, s.rec.ymax = ymax;
    // Code 9 sets a mode just once: an initialised window takes the new limits and keeps its mode
    // and sections, any other gets mode 1.
    if (code == 9) {
        if ((s.rec.flags & kInitialised) != 0) return;
        s.rec.flags = static_cast<uint16_t>((s.rec.flags & ~kModeMask) | 1);
    } else {
        // The last digit is the mode, so 14 gives 4; negative codes give 0.
        const int m = code >= 0 ? code % 10 : 0;
        s.rec.flags = static_cast<uint16_t>((s.rec.flags & ~kModeMask) | m);
    }
    s.rec.flags |= kInitialised;
    // The old sections were cut from the former view, so the table goes back to entry 1, whose box
    // was set above. CADAUDS has to restore its table after calling this for the same reason.
    if (keeps) first_only(s.sec);
    set_output_area();
    CADPLA();
}

// The flags add up: 1 takes the box from two corners instead of the current entry, 2 adds an entry
// instead of changing the current one, 4 shows the result and redraws, 8 draws frames, 16
// suppresses the shift, 32 goes up one level before adding. So 15 is a new section shown at once
// and 28 displays the current entry unchanged. Returns the current entry, or -1 when refused.
int32_t CADADEF(const int16_t& flags, const float& x1, const float& y1, const float& x2, const float& y2) {
    State& s = st();
    Sections& t = s.sec;
    if (!entry_ok(t.current)) return -1;
    float b[4];
    if ((flags & 1) != 0) {
        // The corners may come in either order, but both sides must measure at least 0.01.
        if (std::fabs(x1 - x2) < 0.01f || std::fabs(y1 - y2) < 0.01f) return -1;
        b[0] = std::min(x1, x2), b[1] = std::min(y1, y2), b[2] = std::max(x1, x2), b[3] = std::max(y1, y2);
    } else {
        box_of(t.current, b);
        // The box moves against the given difference, so the picture moves with it: x1 = 5 takes a
        // box from 0..100 to -5..95, and a point at 20 appears 5 further right.
        if ((flags & 16) == 0) b[0] -= x1, b[1] -= y1, b[2] -= x1, b[3] -= y1;
    }
    int n = t.current;
    if ((flags & 2) == 0) {
        set_box(t.current, b);
    } else {
        if (t.cur_level >= kMaxSections) return -1;
        if ((flags & 32) != 0) {
            if (t.cur_level == 0) return -1;
            const int l = t.cur_level;
            const int p = parent_of(l);
            if (!entry_ok(p) || !entry_ok(last_of(l))) return -1;
            // Going up makes the new entry a sibling of the current one. With levels 0, 1, 1 and
            // entry 3 current, count stays 3 and entry 1 becomes current, so the new entry is
            // number 4 on level 1. The box was taken from the old current entry before this step.
            t.count = static_cast<int16_t>(last_of(l));
            t.current = static_cast<int16_t>(p);
            t.cur_level = static_cast<int16_t>(l - 1);
        }
        // A full table gives up its entry 20 if the current entry does not depend on it; otherwise
        // the call is refused.
        if (t.count >= kMaxSections && !free_last_entry()) return -1;
        t.count = static_cast<int16_t>(t.count + 1);
        n = t.count;
        set_box(n, b);
        const int l = t.cur_level + 1;
        t.level[n - 1] = static_cast<int8_t>(l);
        // Siblings are numbered from 1 within the level: on level 1, entry 2 is number 1; on level
        // 2, when level 1 ends with entry 3, entry 4 is number 1.
        t.sibling[n - 1] = static_cast<int8_t>(t.cur_level == 0 ? n - 1 : n - last_of(t.cur_level));
        // Parent and last entry have to follow the new entry at once, as the lists and the way
        // back are worked out from them.
        set_parent(l, t.current);
        set_last(l, n);
        if ((flags & 4) != 0) {
            t.cur_level = static_cast<int16_t>(l);
            t.current = static_cast<int16_t>(n);
        }
    }
    if ((flags & 4) != 0) {
        float shown[4];
        // Taken from the current entry after the change, which is the new one or the one just
        // altered. The section object learns the box before the redraw.
        box_of(t.current, shown);
        send_section_object(kSecShowing, shown);
        protocol(kTxtFmtSection, {rt::arg(shown[0]), rt::arg(shown[1]), rt::arg(shown[2]), rt::arg(shown[3])});
        show_current();
        // The negative count is in place for the duration of the redraw and is cleared straight
        // after it; the two GR_POLMOD calls likewise belong together.
        s.message = static_cast<int16_t>(-t.count);
        GR_POLMOD(int16_t{1});
        host_redraw();
        GR_POLMOD(int16_t{-1});
        s.message = 0;
    }
    // After a redraw the old frames are gone and all of them are drawn. Without one they are still
    // on the screen, so just entry n is added; drawing them all would wipe the old ones out.
    if ((flags & 8) != 0) draw_frames((flags & 4) != 0 ? int16_t{0} : static_cast<int16_t>(n));
    return t.current;
}

// Mode 2 writes the table, mode 1 reads it, and other modes just go back to entry 1. Reading
// returns the status of config_read, also when the table that was read is not used.
int16_t CADSTI(const int16_t& mode, const int16_t& record) {
    State& s = st();
    Sections& t = s.sec;
    if (mode == 2) {
        uint8_t bytes[kSectionRecordSize];
        sections_to_bytes(t, bytes);
        return config_write(2, record, bytes, int16_t{kSectionRecordSize});
    }
    float whole[4];
    // The whole view belongs to the drawing shown now, not to the stored table, so its box is
    // saved here and put back after reading.
    box_of(1, whole);
    first_only(t);
    if (mode != 1) return 0;
    uint8_t bytes[kSectionRecordSize];
    const int16_t status = config_read(2, record, bytes, int16_t{kSectionRecordSize});
    if (status == kSectionRecordSize) {
        Sections read = sections_from_bytes(bytes);
        // An impossible current entry is reported on its own; the full comparison of levels and
        // parents follows for the rest.
        if (read.current < 1 || read.current > kMaxSections) {
            protocol(kTxtFmtCadsti, {rt::arg(read.current)});
        } else if (!consistent(read)) {
            protocol(kTxtFmtCadstiLevels, {rt::arg(read.current), rt::arg(read.count), rt::arg(read.cur_level)});
        } else {
            t = read;
            const int i = t.current - 1;
            if (t.xmin[i] < t.xmax[i] && t.ymin[i] < t.ymax[i]) {
                // The whole view has to be back before the display, since entry 1 may be the
                // current one.
                set_box(1, whole);
                show_current();
            } else {
                message_box(kTxtCadstiTitle, kTxtCadstiUnusable);
                protocol(kTxtFmtCadstiBox, {rt::arg(t.current), rt::arg(t.xmin[i]), rt::arg(t.ymin[i]),
                                            rt::arg(t.xmax[i]), rt::arg(t.ymax[i])});
            }
        }
    }
    set_box(1, whole);
    return status;
}

// Mode 0 gives the size a buffer needs, mode 20 saves into it, and 10, 11 and 14 restore from it.
// An absent or short buffer for saving gives -2, an unknown mode -1. Restoring returns 0 even if
// the buffer is not used; then entry 1 alone remains.
int16_t CADAUDS(const int16_t& mode, const velk::addr32_t& buffer, const int16_t& length) {
    State& s = st();
    Sections& t = s.sec;
    auto* p = velk::from_addr<uint8_t>(buffer);
    if (mode == 0) return kSectionBufferSize;
    if (mode == 20) {
        if (p == nullptr || length < kSectionBufferSize) return -2;
        // The mark fills the first two bytes and the table follows; restoring looks for the mark
        // before it reads on.
        velk::put_le16(p, static_cast<uint16_t>(kSectionBufferMark));
        sections_to_bytes(t, p + 2);
        return kSectionBufferSize;
    }
    if (mode != 10 && mode != 11 && mode != 14) return -1;
    float whole[4];
    box_of(1, whole);
    int current = 1, last_valid = 1;
    bool used = false;
    if (p != nullptr && length >= kSectionBufferSize && velk::get_i16(p) == kSectionBufferMark) {
        Sections read = sections_from_bytes(p + 2);
        if (consistent(read)) {
            used = true;
            t = read;
            if (mode != 10) {
                float e1[4];
                box_of(1, e1);
                // Modes 11 and 14 also take over the saved whole view, passed to CADINI as code 1
                // or 4. CADINI cuts the table down to entry 1, hence the second copy.
                CADINI(static_cast<int16_t>(mode - 10), e1[0], e1[1], e1[2], e1[3]);
                t = read;
            }
            current = t.current;
            last_valid = 1;
            // Entries count up to the first one with an empty box. With four entries, current 4
            // and an empty box at 3, last_valid stays 2, and both count and current become 2
            // below.
            for (int e = 2; e <= t.count; ++e) {
                if (!(t.xmin[e - 1] < t.xmax[e - 1] && t.ymin[e - 1] < t.ymax[e - 1])) break;
                last_valid = e;
            }
        } else {
            protocol(kTxtFmtCadstiLevels, {rt::arg(read.current), rt::arg(read.count), rt::arg(read.cur_level)});
        }
    }
    // Mode 10 restores the sections but keeps the whole view of the present drawing.
    if (mode == 10) set_box(1, whole);
    if (!used) first_only(t);
    t.current = static_cast<int16_t>(std::min(current, last_valid));
    t.count = static_cast<int16_t>(last_valid);
    // current may have been lowered, so its level is looked up again instead of taken from the
    // buffer.
    t.cur_level = static_cast<int16_t>(level_of(t.current));
    show_current();
    return 0;
}

void CADAUV(const int16_t& mode, const float& dx, const float& dy) {
    Sections& t = tab();
    // Mode 1 leaves the whole view where it is. The difference is added here, while CADADEF
    // subtracts it.
    for (int e = mode == 1 ? 2 : 1; e <= t.count && e <= kMaxSections; ++e) {
        const int i = e - 1;
        t.xmin[i] += dx, t.xmax[i] += dx, t.ymin[i] += dy, t.ymax[i] += dy;
        // A side under 0.01 is opened to 1, so that each box handled here keeps a width and a
        // height.
        if (t.xmax[i] - t.xmin[i] < 0.01f) t.xmax[i] = t.xmin[i] + 1.0f;
        if (t.ymax[i] - t.ymin[i] < 0.01f) t.ymax[i] = t.ymin[i] + 1.0f;
    }
}

void CADAUF(const int16_t& mode, const int16_t& first, const double& factor_x, const double& factor_y,
            const double& offset_x, const double& offset_y) {
    Sections& t = tab();
    // first selects the entries: 0 drops the sections, a positive number scales from that entry to
    // the end, a negative one leaves the table alone.
    if (first == 0) {
        first_only(t);
    } else if (first > 0) {
        const auto fx = static_cast<float>(factor_x), fy = static_cast<float>(factor_y);
        const auto ox = static_cast<float>(offset_x), oy = static_cast<float>(offset_y);
        for (int e = first; e <= t.count && e <= kMaxSections; ++e) {
            const int i = e - 1;
            // Scaled first, then shifted: factor 2 and offset 10 take 5 to 20.
            t.xmin[i] = t.xmin[i] * fx + ox, t.xmax[i] = t.xmax[i] * fx + ox;
            t.ymin[i] = t.ymin[i] * fy + oy, t.ymax[i] = t.ymax[i] * fy + oy;
        }
    }
    if (mode > 0) {
        show_current();
        // The last digit decides about the redraw: modes 1 and 10 set the window, 2 and 12 redraw
        // as well.
        if (mode % 10 >= 2) host_redraw();
    }
}

namespace {

// Removes entry k, keeping levels, last entries, siblings and parents in step.
void remove_entry(int k) {
    Sections& t = tab();
    if (k < 1 || k > t.count) return;
    const int old_current = t.current;
    if (k == 1) {
        float b[4];
        box_of(1, b);
        const float cx = (b[0] + b[2]) * 0.5f, cy = (b[1] + b[3]) * 0.5f;
        // Entry 1 cannot be taken out of the table, so it shrinks to a 0.01 square at its centre
        // and the sections are dropped.
        const float nb[4] = {cx, cy, cx + 0.01f, cy + 0.01f};
        set_box(1, nb);
        first_only(t);
        return;
    }
    const int l = level_of(k);
    // The level occupies entries lo + 1 to hi, so hi - lo is the number of siblings, k included.
    const int lo = l <= 1 ? 1 : last_of(l - 1);
    const int hi = last_of(l);
    if (hi - lo < 2) {
        // k is alone on its level. The table ends with the level above, and deeper levels go with
        // it since their chain of parents runs through k.
        t.count = static_cast<int16_t>(std::clamp(lo, 1, static_cast<int>(t.count)));
    } else {
        // If the next level was opened from k, it and what lies below are cut off first; under a
        // different parent they stay and move down by one.
        if (hi < t.count && parent_of(l + 1) == k) t.count = static_cast<int16_t>(hi);
        t.count = static_cast<int16_t>(t.count - 1);
        for (int e = k; e <= t.count; ++e) {
            const int i = e - 1;
            t.xmin[i] = t.xmin[i + 1], t.ymin[i] = t.ymin[i + 1];
            t.xmax[i] = t.xmax[i + 1], t.ymax[i] = t.ymax[i + 1];
            t.level[i] = t.level[i + 1];
            t.sibling[i] = t.sibling[i + 1];
        }
        // Needs the shifted levels, so it comes after the copying. In a table with levels 0, 1, 1,
        // 2 and entry 3 as parent of level 2, removing entry 2 leaves levels 0, 1, 2, last entries
        // 2 and 3, and entry 2 as that parent.
        const int deepest = level_of(t.count);
        for (int m = l; m <= deepest; ++m) set_last(m, last_of(m) - 1);
        for (int e = k; e <= last_of(l); ++e) t.sibling[e - 1] = static_cast<int8_t>(e - lo);
        for (int m = l + 1; m <= deepest; ++m)
            if (parent_of(m) > k) set_parent(m, parent_of(m) - 1);
    }
    if (old_current == k || old_current > t.count) {
        const int p = parent_of(l);
        t.current = static_cast<int16_t>(entry_ok(p) && p <= t.count ? p : 1);
        t.cur_level = static_cast<int16_t>(level_of(t.current));
    } else if (old_current > k) {
        t.current = static_cast<int16_t>(old_current - 1);
    }
}

}  // namespace

// The tens of the mode choose the entry: below 10 the current one, otherwise the whole view. The
// last digit chooses the display: from 1 the window is set, from 2 the picture is redrawn too.
void CADAUI(const int16_t& mode, const float& xmin, const float& ymin, const float& xmax, const float& ymax) {
    State& s = st();
    Sections& t = s.sec;
    if ((s.rec.flags & kKeepsSections) == 0 || t.count < 1) return;
    const int e = mode < 10 ? t.current : 1;
    if (!entry_ok(e)) return;
    float old[4];
    box_of(e, old);
    // An unchanged box ends the call before the display part, whatever the mode asks for.
    if (old[0] == xmin && old[1] == ymin && old[2] == xmax && old[3] == ymax) return;
    if (xmax < xmin + 0.01f || ymax < ymin + 0.01f) {
        remove_entry(e);
    } else {
        const float b[4] = {xmin, ymin, xmax, ymax};
        set_box(e, b);
        const int l = level_of(e);
        // Sections below e exist only if the next level names e as its parent and ends after e's
        // own level.
        if (parent_of(l + 1) == e && last_of(l + 1) > last_of(l) && l + 1 <= kMaxSections) {
            CADWND(static_cast<int16_t>(e), xmin, ymin, xmax, ymax);
            float w[4] = {xmin, ymin, xmax, ymax};
            GRFSVK(w[0], w[1], w[2], w[3]);
            for (int m = l + 1; m <= level_of(t.count) && m <= kMaxSections; ++m) {
                for (int k = last_of(m - 1) + 1; k <= last_of(m) && k <= t.count; ++k) {
                    float c[4];
                    box_of(k, c);
                    // Each section below is cut to the part inside the new box: 0..10 against
                    // 5..20 becomes 5..10.
                    c[0] = std::max(c[0], w[0]), c[1] = std::max(c[1], w[1]);
                    c[2] = std::min(c[2], w[2]), c[3] = std::min(c[3], w[3]);
                    set_box(k, c);
                    if (c[2] - c[0] < 0.01f || c[3] - c[1] < 0.01f) {
                        remove_entry(k);
                        // Removal moves the following entries down, so the position in the walk is
                        // no longer valid. Each removal lowers count, which ends the repetition,
                        // and the test against count stops the walk when the level has
                        // disappeared.
                        k = last_of(m - 1);  // the walk of this level starts again
                    }
                }
            }
        }
    }
    if (mode % 10 >= 1) {
        protocol(kTxtFmtCadaui,
                 {rt::arg(t.current), rt::arg(t.count), rt::arg(xmin), rt::arg(ymin), rt::arg(xmax), rt::arg(ymax)});
        show_current();
        if (mode % 10 >= 2) host_redraw();
    }
}

namespace {

// Plain section object: the pointer position in graphic coordinates.
#pragma pack(push, 2)
struct PlainObject {
    // With the 10-byte header, display and the two floats fill 20 bytes; the packing keeps the
    // compiler from adding space.
    screen::PozHeader header;
    int16_t display;
    // Used while display is kSecAskSecond, which sets it from the block; without a block the
    // former base stays.
    float base_x, base_y;
};
#pragma pack(pop)
static_assert(sizeof(PlainObject) == 20, "plain section object record is 20 bytes");

// While a corner is asked: the pointer position, or the difference to the
// base point, in the display window (cleared when the input ends).
void show_pointer(const PlainObject& r) {
    if (r.display != kSecAskFirst && r.display != kSecAskSecond) return;
    float x = 0, y = 0;
    if (GR_MZKOOR(x, y) <= 0) return;
    char line[30];
    std::memset(line, ' ', sizeof line);
    if (r.display == kSecAskFirst) {
        // Both formats fill all 30 characters, so each text covers the one before it: 2 x 12 + 6
        // here, 2 + 2 x 12 + 4 below.
        rt::write_internal(line, 30, "(2F12.3,6X)", {rt::arg(static_cast<double>(x)), rt::arg(static_cast<double>(y))});
    } else {
        const double dx = static_cast<double>(x) - r.base_x, dy = static_cast<double>(y) - r.base_y;
        rt::write_internal(line, 30, "(A2,2F12.3,4X)", {rt::arg("D "), rt::arg(dx), rt::arg(dy)});
    }
    CZEIGT(line, sizeof line, int16_t{30});
}

int32_t plain_object(const int16_t& message, void* record, void*, void* b) {
    auto* r = static_cast<PlainObject*>(record);
    auto* block = static_cast<uint8_t*>(b);
    switch (message) {
        case 0:
        case kSecStart: r->display = 0; return 0;
        case 5: return sizeof(PlainObject);
        case 11: show_pointer(*r); return 0;
        case kSecTypedPoint:
        case kSecTypedDifference:
            if (block == nullptr) return 0;
            // The block holds the typed values as doubles at 0 and 8 and takes the result as
            // floats at 16 and 20. This plain object hands them back unchanged; another object can
            // convert them here.
            velk::put_f32(block + 16, static_cast<float>(velk::get_f64(block)));
            velk::put_f32(block + 20, static_cast<float>(velk::get_f64(block + 8)));
            return 0;
        case kSecAskFirst: r->display = kSecAskFirst; return 0;
        case kSecAskSecond:
            r->display = kSecAskSecond;
            if (block != nullptr) r->base_x = velk::get_f32(block + 16), r->base_y = velk::get_f32(block + 20);
            return 0;
        default: return 0;
    }
}

}  // namespace

// Handle 0 makes a plain object, a positive handle installs the caller's own, -9 deletes the
// present one, and other negative values just ask. The result is the handle now in use.
int16_t CADAOBJ(const int16_t& handle) {
    State& s = st();
    if (handle == 0) {
        const PozHandler h = plain_object;
        const int16_t reserved = 0, flags = screen::kPozWindowBound, size = 0;
        const int16_t object = POZ_NEU(reserved, h, flags, s.active, size);
        if (object > 0) s.section_object = object;
    } else if (handle > 0) {
        s.section_object = handle;
        float b[4];
        CGMIMA(b[0], b[1], b[2], b[3]);
        // A newly installed object has not seen the earlier displays, so it is told the present
        // limits.
        send_section_object(kSecShowing, b);
    } else if (handle == -9) {
        if (s.section_object > 0) POZ_LOE(s.section_object);
        s.section_object = 0;
    }
    return s.section_object;
}

// ---- The section dialogue ----

namespace {

// The dialogue's own codes start above 1000 because 1 to 999 are taken as entry numbers from the
// list.
constexpr int16_t kCodeSection = 1001, kCodeBack = 1002, kCodeWhole = 1004, kCodeDefine = 1005;
constexpr int16_t kCodeShift = 1006, kCodeZoomIn = 1008, kCodeZoomOut = 1009, kCodeChoose = 1010;
constexpr int16_t kCodeReturn = 9999;
constexpr int16_t kPointCode = 30000, kOtherPointCode = 30010, kTypedCode = 30003;
constexpr int16_t kPageUpCode = 30260, kPageDownCode = 30261;
constexpr int16_t kMenuSections = 101;
constexpr int16_t kTxtFirst = 102, kTxtSecond = 103, kTxtDefFirst = 104, kTxtDefSecond = 105, kTxtShift = 106;
constexpr int16_t kTxtTooMany = 108, kTxtTooSmall = 109, kTxtChoose = 110;

// What one input of the dialogue gave.
struct Input {
    // kUnusable stands for an input without a value, such as a point with no pointer position or
    // an unreadable number; the dialogue then asks again.
    enum Kind { kPoint, kTyped, kMenu, kUnusable } kind = kUnusable;
    float x = 0, y = 0;
    char letter = ' ';
    int16_t code = 0;
};

// A typed key letter with two values: D a difference, K coordinates, each
// converted through the section object when there is one.
bool typed_values(char& letter, float& x, float& y) {
    char l = ' ';
    CAE_KENNZ(&l, 1);
    double a = 0, b = 0;
    // Both numbers have to be readable; a failure of the first skips the second.
    if (CEINR8(a) != 0 || CEINR8(b) != 0) return false;
    if (l != 'D' && l != 'K') return false;
    uint8_t block[24] = {};
    velk::put_f64(block, a);
    velk::put_f64(block + 8, b);
    // The typed values go in as the answer beforehand, so they come back as they are when there is
    // no section object.
    velk::put_f32(block + 16, static_cast<float>(a));
    velk::put_f32(block + 20, static_cast<float>(b));
    send_section_object(l == 'D' ? kSecTypedDifference : kSecTypedPoint, block);
    x = velk::get_f32(block + 16);
    y = velk::get_f32(block + 20);
    letter = l;
    return true;
}

void message(int16_t n) {
    const int16_t kind = 0, position = 0, help = 0, object = 0, length = 0;
    const char empty[1] = {'\0'};
    MLD_ALLG(kind, position, n, empty, 1, length, help, object);
}

// One input: a point in a graphics window, a typed D/K value, or a menu
// code. letters: the key letters for typed input ("" none).
Input ask(int16_t prompt, int16_t default_code, const char* letters, int16_t first_object_message, const float* base,
          int16_t band) {
    int16_t request[12];
    CAE_INIS(int16_t{0}, request);
    request[3] = default_code;
    request[4] = prompt;
    const bool typed = letters[0] != '\0';
    if (typed) {
        char keys[6];
        std::memset(keys, ' ', sizeof keys);
        const size_t n = std::min<size_t>(std::strlen(letters), sizeof keys);
        // The letters are set to the right of the blanks: "DK" becomes four blanks followed by DK.
        std::memcpy(keys + sizeof keys - n, letters, n);
        CEINPR(keys, sizeof keys);
        request[7] = -1;
    }
    request[10] = band;
    request[11] = st().section_object;
    if (base != nullptr) {
        uint8_t block[24] = {};
        // The base lies at 16 and 20, where plain_object looks for it; the doubles in front stay
        // zero.
        velk::put_f32(block + 16, base[0]);
        velk::put_f32(block + 20, base[1]);
        send_section_object(first_object_message, block);
    } else {
        send_section_object(first_object_message, nullptr);
    }
    Input in;
    const int16_t by_record = 0;
    const int16_t code = CAE_EING(by_record, request);
    if (code == kPointCode || code == kOtherPointCode) {
        // The point code alone is not enough, the pointer must also have a position in the
        // graphics window.
        in.kind = GR_MZKOOR(in.x, in.y) > 0 ? Input::kPoint : Input::kUnusable;
    } else if (code == kTypedCode) {
        in.kind = typed && typed_values(in.letter, in.x, in.y) ? Input::kTyped : Input::kUnusable;
    } else {
        // Any other code passes to the caller as it is, which lets a menu choice interrupt a
        // half-finished function.
        in.kind = Input::kMenu;
        in.code = code;
    }
    return in;
}

int16_t rubber(int16_t kind, float x, float y) {
    // A section object shows the pointer values itself, so the band writes them just when there is
    // none.
    const int16_t display = st().section_object > 0 ? 0 : 2, colour = 4, unused = 0;
    const int16_t band = CAZ_INI(kind, display, colour, unused);
    if (band > 0) CAZ_PKT(band, int16_t{1}, x, y);
    return band;
}

void drop(int16_t band) {
    if (band > 0) POZ_LOE(band);
}

// The list of entries, newest first, as menu items.
void show_list(int16_t& first, int16_t key, int16_t mask) {
    const Sections& t = tab();
    CADTAN(t.count);
    int16_t last = 0, slot = 0;
    CADTA2(key, first, last, slot);
    int16_t next = slot;
    for (int i = first; i <= last; ++i, ++next) {
        // Items run against the entry numbers: with five entries, item 1 is entry 5 and item 5 the
        // whole view.
        const int e = t.count - i + 1;
        if (!entry_ok(e)) continue;
        const int l = level_of(e);
        char label[15];
        std::snprintf(label, sizeof label, "%3d.%02d        ", std::clamp<int>(l, 0, 999),
                      std::clamp<int>(t.sibling[e - 1], 0, 99));
        // The mark replaces the leading blank: * for the current entry, + for an ancestor of it,
        // recognised as the stored parent of the next level.
        if (e == t.current)
            label[0] = '*';
        else if (parent_of(l + 1) == e && l < t.cur_level)
            label[0] = '+';
        // The item's code is the entry number, which CADAUS later passes to choose.
        int16_t code = static_cast<int16_t>(e);
        CAM_ZEILE(int16_t{0}, next, code, label, 14);
    }
    CADTA3(next, last);
    if (mask > 0) BFLOEF(mask);
}

// The entry whose widened box holds the point and whose nearest side is
// closest to it (the higher number on a tie); 0 for none.
int chosen_entry(float x, float y) {
    const Sections& t = tab();
    int best = 0;
    float best_distance = 0;
    for (int e = 1; e <= t.count && e <= kMaxSections; ++e) {
        if (e == t.current) continue;
        float b[4];
        box_of(e, b);
        GRFSVK(b[0], b[1], b[2], b[3]);
        if (x < b[0] || x > b[2] || y < b[1] || y > b[3]) continue;
        // Judging by the nearest side lets an outer frame be picked although a smaller one lies
        // inside it: a point 1 from the outer side and 10 from the inner one takes the outer.
        const float d = std::min(std::min(x - b[0], b[2] - x), std::min(y - b[1], b[3] - y));
        if (best == 0 || d <= best_distance) best = e, best_distance = d;
    }
    return best;
}

// A list choice: entry n becomes current, with the count and level adjusted.
void choose(int n) {
    Sections& t = tab();
    if (!entry_ok(n) || n > t.count) return;
    const int l = level_of(n);
    if (l < t.cur_level) {
        // Going up keeps the level opened from n but nothing deeper. With levels 0, 1, 1, 2 and
        // entry 3 as parent of level 2, choosing 3 from entry 4 keeps four entries, choosing 2
        // keeps three.
        t.count = static_cast<int16_t>(parent_of(l + 1) == n ? last_of(l + 1) : last_of(l));
    } else if (l > t.cur_level) {
        set_parent(l, t.current);
        t.count = static_cast<int16_t>(last_of(l));
    } else if (n != t.current) {
        t.count = static_cast<int16_t>(last_of(l));
    }
    // Whatever was cut, the chosen entry itself has to stay within count.
    t.count = static_cast<int16_t>(std::clamp<int>(t.count, std::max(n, 1), kMaxSections));
    t.cur_level = static_cast<int16_t>(l);
    t.current = static_cast<int16_t>(n);
    CADADEF(int16_t{28}, 0.f, 0.f, 0.f, 0.f);
}

// The state of the section dialogue between its inputs: the code to run
// next, the last drawing function, whether the list is shown again.
struct Dialogue {
    // 0 stands for no pending code, which CADAUS turns into the definition of a new section.
    int16_t pending = 0;
    // Zooming, paging and going back return to this function when they are done.
    int16_t last_function = 0;
    bool show = true;
    bool object = false;
};

// A new section (or a section definition) from two corners.
void define_section(Dialogue& d, int16_t code) {
    d.last_function = code;
    const Input a =
        ask(code == kCodeSection ? kTxtFirst : kTxtDefFirst, code, d.object ? "K" : "", kSecAskFirst, nullptr, 0);
    if (a.kind == Input::kMenu) {
        d.pending = a.code;
        return;
    }
    // Set before the tests, so that an unusable point or a refusal repeats the same function, as
    // success does.
    d.pending = code;
    if (a.kind == Input::kUnusable) return;
    const Sections& t = tab();
    if (t.count >= kMaxSections || t.cur_level >= kMaxSections) {
        message(kTxtTooMany);
        return;
    }
    const float base[2] = {a.x, a.y};
    const int16_t band = rubber(3, a.x, a.y);
    const Input b =
        ask(code == kCodeSection ? kTxtSecond : kTxtDefSecond, code, d.object ? "DK" : "D", kSecAskSecond, base, band);
    // Removed before the answer is examined, as several returns follow.
    drop(band);
    if (b.kind == Input::kMenu) {
        d.pending = b.code;
        return;
    }
    if (b.kind == Input::kUnusable) return;
    float x2 = b.x, y2 = b.y;
    // A typed difference counts from the first corner: (10, 10) with D 5, 3 gives (15, 13).
    if (b.kind == Input::kTyped && b.letter == 'D') x2 = a.x + b.x, y2 = a.y + b.y;
    // Flags 15 make the new section current and redraw; 11 stores it and draws its frame while the
    // view stays.
    if (CADADEF(code == kCodeSection ? int16_t{15} : int16_t{11}, a.x, a.y, x2, y2) < 0) {
        message(kTxtTooSmall);
        return;
    }
    d.show = true;
}

// The current section shifted by a typed difference or by two points.
void shift_section(Dialogue& d, int16_t code) {
    d.last_function = code;
    d.pending = code;
    const Input a = ask(kTxtShift, code, d.object ? "DK" : "D", kSecAskFirst, nullptr, 0);
    if (a.kind == Input::kMenu) {
        d.pending = a.code;
        return;
    }
    if (a.kind == Input::kUnusable) return;
    // A typed D is the complete shift and skips the second question; a point or K needs a second
    // position to subtract from.
    float dx = a.x, dy = a.y;
    if (a.kind == Input::kPoint || a.letter == 'K') {
        const float base[2] = {a.x, a.y};
        const int16_t band = rubber(1, a.x, a.y);
        const Input b = ask(kTxtShift, code, d.object ? "DK" : "D", kSecAskSecond, base, band);
        drop(band);
        if (b.kind == Input::kMenu) {
            d.pending = b.code;
            return;
        }
        if (b.kind == Input::kUnusable) return;
        dx = b.kind == Input::kTyped && b.letter == 'D' ? b.x : b.x - a.x;
        dy = b.kind == Input::kTyped && b.letter == 'D' ? b.y : b.y - a.y;
    }
    // The whole view is not overwritten: from entry 1 the shifted box becomes a new section (14),
    // any other section is moved in place (12).
    CADADEF(tab().current == 1 ? int16_t{14} : int16_t{12}, dx, dy, 0.f, 0.f);
    d.show = true;
}

// The entry whose frame holds a point becomes current.
void choose_by_point(Dialogue& d, int16_t code) {
    d.last_function = code;
    const Input a = ask(kTxtChoose, code, "", kSecAskFirst, nullptr, 0);
    if (a.kind == Input::kMenu) {
        d.pending = a.code;
        return;
    }
    d.pending = code;
    if (a.kind != Input::kPoint) return;
    const int e = chosen_entry(a.x, a.y);
    if (e == 0) {
        BEEP();
        return;
    }
    choose(e);
    // last_function was set to this function above, so choosing goes on until another menu code
    // arrives.
    d.pending = d.last_function;
    d.show = true;
}

}  // namespace

void CADAUS() {
    State& s = st();
    if ((s.rec.flags & kKeepsSections) == 0 || !entry_ok(tab().current)) return;
    // An object that refuses the start is given up before d.object is set, so that K input is not
    // offered on its behalf.
    if (s.section_object > 0 && POZ_CALL(kSecStart, s.section_object, nullptr, nullptr) < 0) s.section_object = 0;
    const int16_t mask = CEDFEN(int16_t{0});
    // The list routines keep their state outside this function; it is put back at the end for the
    // menu that called the dialogue.
    const menu::ListState saved_list = menu::list_state();
    draw_frames(0);
    const int16_t no_prompt = 0, unused = 0;
    // Without its menu level (short memory) the dialogue does not run: the
    // caller's menu stays as it was and is not left.
    const bool level = CADTA1(unused, kMenuSections, no_prompt, tab().count) > 0;
    int16_t first = 1, page_key = 0;
    Dialogue d;
    d.object = s.section_object > 0;
    for (; level;) {
        if (d.show) {
            show_list(first, page_key, mask);
            d.show = false;
            // A page key counts for one listing; later listings get -1 unless another page code
            // comes in.
            page_key = -1;
        }
        const int16_t code = d.pending == 0 ? kCodeSection : d.pending;
        // Cleared before the code runs, so each branch that wants to continue with something has
        // to set it again.
        d.pending = 0;
        if (code == kCodeSection || code == kCodeDefine) {
            define_section(d, code);
            continue;
        }
        if (code == kCodeShift) {
            shift_section(d, code);
            continue;
        }
        if (code == kCodeZoomIn || code == kCodeZoomOut) {
            const Sections& t = tab();
            float b[4];
            box_of(t.current, b);
            // A quarter is added or taken on each side: a width of 100 becomes 150 when zooming
            // out and 50 when zooming in.
            const float f = code == kCodeZoomOut ? 0.25f : -0.25f;
            const float dx = f * (b[2] - b[0]), dy = f * (b[3] - b[1]);
            d.pending = d.last_function;
            // As with shifting, the whole view stays intact: from entry 1 the result is a new
            // section (15), otherwise the current one is replaced (13).
            if (CADADEF(t.current == 1 ? int16_t{15} : int16_t{13}, b[0] - dx, b[1] - dy, b[2] + dx, b[3] + dy) < 0) {
                message(kTxtTooSmall);
                d.pending = kCodeSection;
            }
            d.show = true;
            continue;
        }
        if (code == kCodeBack) {
            Sections& t = tab();
            if (t.cur_level == 0) {
                d.pending = kCodeSection;
                continue;
            }
            const int l = t.cur_level;
            // The level just left keeps its entries, so they remain in the list and as frames;
            // deeper levels are dropped.
            t.count = static_cast<int16_t>(std::clamp(last_of(l), 1, static_cast<int>(kMaxSections)));
            t.current = static_cast<int16_t>(entry_ok(parent_of(l)) ? parent_of(l) : 1);
            t.cur_level = static_cast<int16_t>(l - 1);
            CADADEF(int16_t{28}, 0.f, 0.f, 0.f, 0.f);
            d.pending = d.last_function;
            d.show = true;
            continue;
        }
        if (code == kCodeWhole) {
            Sections& t = tab();
            // The sections are dropped here, not just left. No code is set to follow, so the
            // dialogue goes on with a new section.
            first_only(t);
            CADADEF(int16_t{28}, 0.f, 0.f, 0.f, 0.f);
            d.show = true;
            continue;
        }
        if (code == kCodeChoose) {
            choose_by_point(d, code);
            continue;
        }
        if (code == kPageUpCode || code == kPageDownCode) {
            page_key = code;
            d.pending = d.last_function;
            d.show = true;
            continue;
        }
        if (code >= 1 && code <= 999) {
            choose(code);
            d.pending = d.last_function;
            d.show = true;
            continue;
        }
        if (code == kCodeReturn) break;
    }
    // Takes off the frames that the last redraw or the call at the start put on.
    draw_frames(0);
    // Left only if CADTA1 opened the level; otherwise this would close the caller's menu.
    if (level) CMENUR();
    menu::set_list_state(saved_list);
    if (mask > 0 && BFENAKT(int16_t{1}, mask) > 0) RWIND();
    send_section_object(kSecEnd, nullptr);
}
