// Undo steps: per open file (at most two) the last 10 changes, oldest
// first; the bytes a change removes or overwrites are kept in one block set
// per file, in step order, so that dropping the oldest step cuts bytes at
// the start and taking back the newest cuts them at the end. A step whose
// bytes cannot be saved is not recorded: a step is only kept when it can
// really be taken back.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "internal.h"
#include "recedit/undo.h"
#include "screen/textout.h"
#include "velk/menus.h"

namespace {

using namespace recedit::detail;

constexpr int kSets = 2;
constexpr int kSteps = 10;
constexpr int16_t kUndoItem = 2200;
constexpr int16_t kMarkGrey = 4, kMarkEnable = 5;

enum Kind : int16_t {
    kLineChanged = 1,
    kLineBroken = 2,
    kLinesJoined = 3,
    kLinesDeleted = 4,
    kLinesInserted = 5,
    kColumnInserted = 6,
    kColumnOverwritten = 7,
};

struct Step {
    int16_t kind = 0, column = 0, width = 0;
    // saved_pos counts from 1 while the block set is read and written from offset 0, hence the - 1
    // wherever it is turned into an offset or a new end. The kinds that save no bytes leave both
    // saved fields at 0.
    int32_t first = 0, last = 0, saved_pos = 0, saved_len = 0;
    int16_t cursor_row = 0, cursor_column = 0, first_column_shown = 0;
    int32_t first_shown = 0;
    bool whole_file = false;  // kind 4: every line went, one blank line was left
    int32_t join_at = 0;      // kind 3: length of the first line before the join
};

// A slot is free while set is 0. bytes is the used length of the block set, so the next saved
// piece starts at bytes + 1. users counts how often CEUNEU was called for the same handle, and
// CEUZU releases the set with the last of them.
struct UndoSet {
    int16_t set = 0;
    int16_t steps = 0;
    int32_t bytes = 0;
    int16_t handle = 0;
    int16_t users = 0;
    // One more than the steps kept: a step held for its write stands
    // beside the oldest until the write happened.
    Step step[kSteps + 1];
};

UndoSet g_sets[kSets];
// Index of the slot that find() hit last. undo_set_last_line has no handle parameter and works on
// this slot.
int g_current = -1;
bool g_hold = false;  // the next step waits for its write (undo_hold_next)
int g_held = -1;      // the set whose newest step waits, -1 none
int16_t g_menu = 0;
int32_t g_join_at = -1;  // the next join's first line length, when recorded after the join

void default_mark(int16_t mode, int16_t code) {
    if (g_menu > 0) PME_MARK(mode, g_menu, code);
}
recedit::MenuMarkHook g_mark = default_mark;

// A hit also makes the slot current, even when the caller merely asks a question; a miss leaves
// g_current as it was.
UndoSet* find(int16_t handle) {
    for (int i = 0; i < kSets; ++i)
        if (g_sets[i].set > 0 && g_sets[i].handle == handle) {
            g_current = i;
            return &g_sets[i];
        }
    return nullptr;
}

bool has_saved_bytes(int16_t kind) {
    return kind == kLineChanged || kind == kLinesDeleted || kind == kColumnOverwritten;
}

// Moves the end of the block set, to grow it as well as to cut it. bytes follows only when the
// call succeeds, so a refused change leaves the old length standing.
int16_t set_bytes(UndoSet& u, int32_t bytes) {
    int32_t len = bytes;
    const int16_t mode = 1;
    const int16_t rc = BLK_DENDE(mode, u.set, len);
    if (rc >= 0) u.bytes = bytes;
    return rc;
}

// Needs at least one step. Example: two steps with 40 and 25 saved bytes start at 1 and 41; after
// the cut of 40 bytes at offset 0, bytes falls from 65 to 25 and the second step starts at 1.
void drop_oldest(UndoSet& u) {
    // A copy, because the loop below overwrites step[0] while old.saved_len is still needed.
    const Step old = u.step[0];
    if (has_saved_bytes(old.kind) && old.saved_len > 0) {
        const int32_t at = 0;
        const int32_t cut = -old.saved_len;
        if (BLK_SCHIEB(u.set, at, cut) >= 0) u.bytes -= old.saved_len;
    }
    for (int i = 1; i < u.steps; ++i) {
        u.step[i - 1] = u.step[i];
        if (has_saved_bytes(u.step[i - 1].kind)) u.step[i - 1].saved_pos -= old.saved_len;
    }
    --u.steps;
}

// Saves the image bytes [pos, pos + len) at the end of the set.
bool save_image(UndoSet& u, Step& s, int16_t handle, int32_t pos, int32_t len) {
    // Set before anything here can fail: on false the caller cuts the set back to saved_pos - 1,
    // which also removes a partly copied piece.
    s.saved_pos = u.bytes + 1;
    s.saved_len = len;
    if (len <= 0) return true;
    // The set is extended first so that the copy has room to land in; a copy shorter than len
    // counts as failure.
    if (set_bytes(u, u.bytes + len) < 0) return false;
    return CDBKOP(handle, pos, u.set, s.saved_pos, len) == len;
}

bool save_columns(UndoSet& u, Step& s, int16_t handle) {
    const int32_t lines = s.last - s.first + 1;
    // 64 bits, since lines times width can pass the 32-bit range: 100000 lines of width 30000 give
    // 3000000000.
    const int64_t total = int64_t{lines} * s.width;
    s.saved_pos = u.bytes + 1;
    s.saved_len = 0;
    if (lines <= 0 || s.width <= 0) return true;
    if (total > int64_t{32000} * kBlockSize) return false;
    std::string chunk(static_cast<size_t>(s.width), ' ');
    for (int32_t n = s.first; n <= s.last; ++n) {
        int16_t length = 0, status = 0;
        CDELES(handle, n, s.column, chunk.data(), s.width, s.width, length, status);
        // The end of the set moves on with each line, so the pieces join without gaps and a
        // failure midway still leaves saved_pos at the start of the first one.
        const int32_t at = u.bytes;
        if (BLK_DSHR(u.set, at, velk::to_addr(chunk.data()), s.width) < 0) return false;
        if (set_bytes(u, u.bytes + s.width) < 0) return false;
        s.saved_len += s.width;
    }
    return true;
}

std::string saved(const UndoSet& u, const Step& s) {
    std::string out(static_cast<size_t>(std::max(s.saved_len, 0)), ' ');
    for (int32_t done = 0; done < s.saved_len;) {
        // Read in pieces of at most kBlockSize bytes, as the count is passed in 16 bits while
        // saved_len may be much larger.
        const int16_t n = static_cast<int16_t>(std::min<int32_t>(kBlockSize, s.saved_len - done));
        const int32_t at = s.saved_pos - 1 + done;
        if (BLK_DLES(u.set, at, velk::to_addr(out.data() + done), n) != n) return {};
        done += n;
    }
    return out;
}

// Reverses one step in the file but leaves the step list and the block set alone; CEUHOL_WC
// removes the step afterwards, and only if the result is not negative.
int16_t take_back(UndoSet& u, const Step& s, int16_t handle) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    switch (s.kind) {
        case kLineChanged: {
            // The old line comes back whole; the line buffer shows it.
            const std::string bytes = saved(u, s);
            int32_t pos = 0;
            if (locate(*e, s.first, pos, false) != 0) return -1;
            const int32_t cr = find_cr(*e, pos, 1, false);
            if (cr <= 0) return -1;
            // cr - pos is the present length of the line, so all its text is replaced and the line
            // end stays. The saved bytes may be longer or shorter than that.
            const int16_t rc = edit_line(*e, s.first, 0, cr - pos, bytes);
            if (rc < 0) return rc;
            RecLineBuffer& b = line_buffer();
            std::memset(b.text, ' ', sizeof b.text);
            std::memcpy(b.text, bytes.data(), std::min<size_t>(bytes.size(), sizeof b.text));
            b.length = static_cast<int16_t>(std::min<size_t>(bytes.size(), sizeof b.text));
            b.handle = handle;
            b.line = s.first;
            // The buffer now equals the stored line; left marked as changed, it would count as a
            // pending edit, as CEUFKT reads it.
            b.changed = 0;
            return 0;
        }
        case kLineBroken: CDEDUM(handle, s.first, status); return status;
        case kLinesJoined: {
            // The break goes right behind the old first line: with a length of 12 before the join,
            // the second line starts again at column 13.
            const int16_t column = static_cast<int16_t>(std::min<int32_t>(s.join_at + 1, INT16_MAX));
            CDEIUM(handle, s.first, column, status);
            return status;
        }
        case kLinesDeleted: {
            if (s.whole_file) {
                // One blank line stood for the deleted text: it goes again.
                const int16_t rc = shift(*e, 1, -(e->length - 1));
                if (rc < 0) return rc;
                e->length = 1;
                e->count = 0;
            }
            // Restored lines go in front of the line that now bears the number first. If the
            // deleted lines were the last ones, no such line exists: after deleting 8 to 10 of 10
            // lines, count is 7 and the text goes to the end, e->length.
            int32_t pos = e->length;
            if (s.first <= e->count && locate(*e, s.first, pos, false) != 0) return -1;
            return restore_lines(*e, pos, s.saved_len, u.set, s.saved_pos);
        }
        // last may have been moved by undo_set_last_line after the step was recorded.
        case kLinesInserted: return recedit::delete_lines(handle, s.first, s.last);
        case kColumnInserted: {
            // A column below 1 was appended at each line's end: it goes from there.
            const int16_t flags = s.column < 1 ? int16_t{1} : int16_t{0};
            CDEDSPA(flags, handle, s.width, s.column, s.first, s.last, status);
            return status;
        }
        case kColumnOverwritten: {
            const std::string bytes = saved(u, s);
            const int32_t col = std::max<int16_t>(s.column, 1) - 1;
            for (int32_t n = s.first, i = 0; n <= s.last; ++n, ++i) {
                int32_t pos = 0;
                // Looked up anew for each line, because the edit of the line before may have
                // changed its length and so moved all that follow.
                if (locate(*e, n, pos, false) != 0) return -1;
                const int32_t cr = find_cr(*e, pos, 1, false);
                if (cr <= 0) return -1;
                const int32_t len = cr - pos;
                std::string chunk =
                    bytes.substr(static_cast<size_t>(i) * static_cast<size_t>(s.width), static_cast<size_t>(s.width));
                // A line that now ends before the column is filled up to it. Column 11 gives col
                // 10; with a length of 7, three blanks go before the saved bytes and the edit
                // starts at offset 7, so they land at column 11 again.
                if (len < col) chunk.insert(0, static_cast<size_t>(col - len), ' ');
                const int16_t rc = edit_line(*e, n, std::min(col, len), s.width, chunk);
                if (rc < 0) return rc;
                const int16_t trimmed = trim_line(*e, n, false);
                if (trimmed < 0) return trimmed;
            }
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

void CEUINI() {
    for (UndoSet& u : g_sets) {
        // giving back a block set of this call: memory only.
        if (u.set > 0) (void)BLKDZU(int16_t{2}, u.set);
        u = UndoSet{};
    }
    g_current = -1;
    g_mark(kMarkGrey, kUndoItem);
}

// Opens undo for a file. A handle that already has a set just gains a user and keeps its steps.
// The -101 set at the start is what remains when both slots are taken; another mode gives -100.
void CEUNEU(const int16_t& mode, const int16_t& handle, int16_t& status) {
    status = -101;
    if (mode != 0) {
        status = -100;
        return;
    }
    if (UndoSet* u = find(handle)) {
        ++u->users;
        status = 0;
        return;
    }
    for (int i = 0; i < kSets; ++i) {
        UndoSet& u = g_sets[i];
        if (u.set > 0) continue;
        const int16_t blank = 0;
        const int16_t set = BLKDAUF(blank, "", 0);
        if (set <= 0) {
            // Zero is no usable set number either, and is turned into -1 so that the caller sees a
            // failure.
            status = set < 0 ? set : int16_t{-1};
            return;
        }
        u = UndoSet{};
        u.set = set;
        u.handle = handle;
        u.users = 1;
        g_current = i;
        status = 0;
        return;
    }
}

// Mode 1 releases both slots whatever their user counts. Otherwise one user of the handle leaves,
// and the steps live on until the last has gone; an unknown handle gives -104.
void CEUZU(const int16_t& mode, const int16_t& handle, int16_t& status) {
    status = 0;
    if (mode == 1) {
        for (UndoSet& u : g_sets) {
            // giving back a block set of this call: memory only.
            if (u.set > 0) (void)BLKDZU(int16_t{2}, u.set);
            u = UndoSet{};
        }
        g_current = -1;
        return;
    }
    UndoSet* u = find(handle);
    if (u == nullptr) {
        status = -104;
        return;
    }
    if (u->users > 1) {
        --u->users;
        return;
    }
    // giving back a block set of this call: memory only.
    (void)BLKDZU(int16_t{2}, u->set);
    *u = UndoSet{};
    g_current = -1;
}

void CEUIND(const int16_t& mode, const int16_t& handle, int16_t& status) {
    if (mode != 0) {
        status = -100;
        return;
    }
    status = find(handle) != nullptr ? int16_t{0} : int16_t{-104};
}

// Must run before the change reaches the file for the kinds that save bytes, because the old
// content is read from the file here. Nothing is reported back: a step that cannot be recorded is
// left out.
void CEUSIC_WC(const int16_t& kind, const int32_t& first, const int32_t& last, const int16_t& column,
               const int16_t& width, const int32_t& first_shown, const int16_t& cursor_row,
               const int16_t& cursor_column, const int16_t& first_column_shown, const int16_t& handle,
               const int8_t& changed) {
    // Both one-time settings are taken before the first return, so that a call which records
    // nothing uses them up too and they cannot affect a later, unrelated step.
    const int32_t join_at = std::exchange(g_join_at, -1);
    const bool hold = std::exchange(g_hold, false);
    UndoSet* u = find(handle);
    if (u == nullptr || kind < kLineChanged || kind > kColumnOverwritten) return;
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    if (kind == kLineChanged) {
        if (!changed) return;
        const RecLineBuffer& b = line_buffer();
        int32_t blen = std::clamp<int32_t>(b.length, 0, kLineMax);
        while (blen > 0 && b.text[blen - 1] == ' ') --blen;
        // An empty line that receives nothing but blanks has not really changed and would waste a
        // step.
        if (CDELEN(handle, first) <= 0 && blen == 0) return;
    }
    Step s;
    s.kind = kind;
    s.first = first;
    s.last = kind == kLineChanged ? first : last;
    if (kind >= kColumnInserted) {
        s.column = column;
        s.width = width;
    }
    s.cursor_row = cursor_row;
    s.cursor_column = cursor_column;
    s.first_column_shown = first_column_shown;
    s.first_shown = first_shown;
    // A held step does not push out the oldest yet, as its write may still fail. The list can then
    // reach kSteps + 1, which fills the array, so undo_settle must come before another step is
    // recorded.
    if (!hold && u->steps == kSteps) drop_oldest(*u);
    bool ok = true;
    if (kind == kLineChanged || kind == kLinesDeleted) {
        const int32_t from = std::max(s.first, 1), to = std::min(s.last, e->count);
        int32_t pos = 0, end_pos = 0;
        ok = to >= from && locate(*e, from, pos, false) == 0 && locate(*e, to, end_pos, false) == 0;
        if (ok) {
            const int32_t cr = find_cr(*e, end_pos, 1, false);
            ok = cr > 0;
            // Deleted lines are saved with the two bytes of their last line end, a changed line
            // without them. With pos 101 and cr 110, a change saves 9 bytes and a deletion 11.
            const int32_t end = kind == kLinesDeleted ? cr + 2 : cr;
            s.first = from;
            s.last = to;
            s.whole_file = kind == kLinesDeleted && from == 1 && to == e->count;
            if (ok) ok = save_image(*u, s, handle, pos, end - pos);
        }
    } else if (kind == kColumnOverwritten) {
        ok = save_columns(*u, s, handle);
    } else if (kind == kLinesJoined) {
        // Without a length given by undo_next_join_at, the first line is measured now, which is
        // right only while the join has not happened yet.
        s.join_at = join_at >= 0 ? join_at : std::max<int16_t>(CDELEN(handle, first), 0);
    }
    if (!ok) {
        set_bytes(*u, s.saved_pos - 1);
        return;
    }
    u->step[u->steps++] = s;
    if (hold) {
        g_held = static_cast<int>(u - g_sets);
        return;
    }
    g_mark(kMarkEnable, kUndoItem);
}

// Status 1 means there is nothing to take back. On a negative status the step stays in the list
// and the view values of the caller are untouched.
void CEUHOL_WC(const int16_t& handle, const int16_t& flags, int32_t& first_shown, int16_t& cursor_row,
               int16_t& cursor_column, int16_t& first_column_shown, int16_t& status) {
    (void)flags;
    UndoSet* u = find(handle);
    if (u == nullptr || u->steps == 0) {
        status = 1;
        return;
    }
    const Step s = u->step[u->steps - 1];
    status = take_back(*u, s, handle);
    if (status < 0) return;
    // The newest step's bytes are the last in the set, so cutting at their start removes exactly
    // them.
    if (has_saved_bytes(s.kind)) set_bytes(*u, s.saved_pos - 1);
    --u->steps;
    first_shown = s.first_shown;
    cursor_row = s.cursor_row;
    cursor_column = s.cursor_column;
    first_column_shown = s.first_column_shown;
    if (u->steps == 0) g_mark(kMarkGrey, kUndoItem);
}

void CEUFKT(const int16_t& handle) {
    const UndoSet* u = find(handle);
    const RecLineBuffer& b = line_buffer();
    // A change still in the line buffer counts as something to undo, even with no step recorded.
    const bool can = (u != nullptr && u->steps > 0) || (b.changed && b.handle == handle);
    g_mark(can ? kMarkEnable : kMarkGrey, kUndoItem);
}

namespace recedit {

// Corrects the newest step once the real last line is known; for inserted lines this decides how
// many are deleted again.
void undo_set_last_line(int32_t line) {
    if (g_current < 0 || g_sets[g_current].steps == 0) {
        BEEP();
        return;
    }
    UndoSet& u = g_sets[g_current];
    u.step[u.steps - 1].last = line;
}

void undo_next_join_at(int32_t join_at) { g_join_at = join_at; }

void undo_hold_next() { g_hold = true; }

// Ends a hold begun by undo_hold_next, and does nothing if no step was held. After a write, 11
// steps shrink to 10 by dropping the oldest; without one, the held step and its bytes go and the
// oldest is still there.
void undo_settle(bool happened) {
    g_hold = false;
    const int held = std::exchange(g_held, -1);
    if (held < 0) return;
    UndoSet& u = g_sets[held];
    // The set may have been closed, or its steps taken back, since the step was held.
    if (u.set <= 0 || u.steps == 0) return;
    if (happened) {
        if (u.steps > kSteps) drop_oldest(u);
        g_mark(kMarkEnable, kUndoItem);
        return;
    }
    const Step& s = u.step[u.steps - 1];
    if (has_saved_bytes(s.kind)) set_bytes(u, s.saved_pos - 1);
    --u.steps;
}

// -1 tells a file without an undo set from one with no steps yet.
int undo_steps(int16_t handle) {
    const UndoSet* u = find(handle);
    return u != nullptr ? u->steps : -1;
}

void set_undo_menu(int16_t menu_bar) { g_menu = menu_bar; }
void set_menu_mark_hook(MenuMarkHook fn) { g_mark = fn != nullptr ? fn : default_mark; }

// Puts the variables back to their start values without calling the block functions; giving block
// sets back is done by CEUINI and CEUZU.
void undo_reset() {
    for (UndoSet& u : g_sets) u = UndoSet{};
    g_current = -1;
    g_menu = 0;
    g_join_at = -1;
    g_hold = false;
    g_held = -1;
    g_mark = default_mark;
}

}  // namespace recedit
