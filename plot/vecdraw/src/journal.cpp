// The change journal: before each change of the current memory area the
// plot-file library calls the change hook; the old bytes and a head go to
// the undo journal, and undo and redo replay them backwards.
#include "vecdraw/journal.h"

#include <cmath>
#include <cstring>

#include "plotfile_internal.h"

namespace {

using plotfile::area;
using plotfile::work_table;

constexpr int16_t kMarker = 10;
constexpr int32_t kHead = 10;
constexpr int32_t kFirstSize = 10240;

PltHeapTable& undo_table() { return work_table(1); }
PltHeapTable& redo_table() { return work_table(2); }

// The memory table the journal's positions belong to (0: none yet).
int16_t g_journal_table = 0;

// A journal that could not take an entry (memory refused) was emptied and
// takes no entry until its next marker: a step with a gap is never replayed,
// only one whose every entry was kept. Index 0 the undo journal, 1 redo.
bool g_broken[2] = {false, false};
bool& broken(const PltHeapTable& j) { return g_broken[&j == &redo_table() ? 1 : 0]; }

void put_head(uint8_t* p, int16_t kind, int32_t position, int32_t length) {
    std::memcpy(p, &kind, 2);
    std::memcpy(p + 2, &position, 4);
    std::memcpy(p + 6, &length, 4);
}

void empty(PltHeapTable& t) {
    if (t.address != 0) t.end = 1;
}

void forget() {
    // the undo tables in memory: nothing stored
    (void)HTAB_LOE(undo_table());
    (void)HTAB_LOE(redo_table());
    g_broken[0] = g_broken[1] = false;
}

// Appends an entry (with the bytes the change will touch for kinds 0 and -1).
int16_t append_entry(PltHeapTable& j, int16_t kind, int32_t position, int32_t length) {
    if (j.address == 0 && HTAB_NEU(j, kFirstSize) != 0) return -1;
    if (kind != 1 && kind != kMarker) {
        if (length < 0) return -1;
        const int32_t end = j.end;
        if (HTAB_KOPIE(int16_t{0}, area().d, position, length, j, end) != 0) return -1;
    }
    uint8_t head[kHead];
    put_head(head, kind, position, length);
    const int32_t end = j.end;
    return HTAB_SHR(j, end, head, kHead);
}

// An entry into journal j; one it cannot take empties it until its next
// marker, so no later step is replayed half.
void record(PltHeapTable& j, int16_t kind, int32_t position, int32_t length) {
    if (kind == kMarker) broken(j) = false;
    if (broken(j)) return;
    if (append_entry(j, kind, position, length) == 0) return;
    empty(j);
    broken(j) = true;
}

int16_t replay(PltHeapTable& from, PltHeapTable& to) {
    if (from.address == 0 || from.end <= 1) return -1;
    if (area().table != g_journal_table || area().d.address == 0) {
        // The area the entries belong to is gone.
        forget();
        return -1;
    }
    for (;;) {
        if (from.end - 1 < kHead) {
            empty(from);
            return -1;
        }
        const uint8_t* p = plotfile::at(from, from.end - kHead);
        int16_t kind = 0;
        int32_t position = 0, length = 0;
        std::memcpy(&kind, p, 2);
        std::memcpy(&position, p + 2, 4);
        std::memcpy(&length, p + 6, 4);
        if (kind == kMarker) {
            from.end -= kHead;
            return 0;
        }
        if (position <= 0 || length < 0) {
            empty(from);
            return -1;
        }
        from.end -= kHead;
        PltHeapTable& d = area().d;
        const int64_t saved = kind == 0 || kind == -1 ? length : 0;
        if (saved > from.end - 1) {
            empty(from);
            return -1;
        }
        const int32_t bytes = from.end - static_cast<int32_t>(saved);
        // The inverse goes first, so that it keeps the bytes it will restore.
        record(to, static_cast<int16_t>(-kind), position, length);
        int16_t rc = 0;
        if (kind == 0) {
            rc = HTAB_UEBER(d, position, plotfile::at(from, bytes), length);
        } else if (kind == 1) {
            rc = HTAB_LUECKE(d, position, -length);
        } else if (kind == -1) {
            rc = HTAB_LUECKE(d, position, length);
            if (rc == 0) rc = HTAB_UEBER(d, position, plotfile::at(from, bytes), length);
        }
        if (rc != 0) {
            empty(from);
            return -1;
        }
        from.end = bytes;
    }
}

}  // namespace

namespace plotfile {

void hook_change(int16_t mode, int32_t position, int32_t length) {
    if (area().table != g_journal_table) {
        forget();
        g_journal_table = area().table;
    }
    empty(redo_table());
    record(undo_table(), mode, position, length);
}

void hook_table_deleted(int16_t table) {
    if (table == g_journal_table) {
        forget();
        g_journal_table = 0;
    }
}

}  // namespace plotfile

int16_t MEM_UNDO(const int16_t& mode) {
    if (mode == 1) {
        plotfile::hook_change(kMarker, 0, 0);
        return 0;
    }
    if (mode != 0 && mode != 10) {
        forget();
        return 0;
    }
    if (mode == 10) record(redo_table(), kMarker, 0, 0);
    return replay(undo_table(), redo_table());
}

int16_t MEM_REDO(const int16_t& mode) {
    if (mode == 0) return 0;
    record(undo_table(), kMarker, 0, 0);
    return replay(redo_table(), undo_table());
}

void RICHT_NORM(float& cosine, float& sine) {
    const float q = cosine * cosine + sine * sine;
    if (q == 0) {
        cosine = 1, sine = 0;
    } else if (std::fabs(q - 1) > 0.1f) {
        const float a = std::atan2(sine, cosine);
        cosine = std::cos(a), sine = std::sin(a);
    }
}

float WINKEL_NORM(const float& angle) {
    constexpr float kTwoPi = 6.2831853f;
    if (!std::isfinite(angle)) return 0;
    float a = std::fmod(angle, kTwoPi);
    if (a < 0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

void WINKEL_PAAR(int16_t& sense, float& start, float& end) {
    if (sense == 0) sense = end - start < 0 ? int16_t{-1} : int16_t{1};
    if (sense > 0) {
        end = WINKEL_NORM(end);
        start = end - WINKEL_NORM(end - start);
    } else {
        start = WINKEL_NORM(start);
        end = start - WINKEL_NORM(start - end);
    }
}

float PI_MAL(const float& k) { return k * 3.1415927f; }
