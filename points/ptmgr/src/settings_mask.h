// The run of a settings mask of point management: opened where it was last
// closed, help page and prompt shown while it runs, ended by key 10 (the
// mask's checks, then stored) or 27.
#pragma once

#include <cstdint>
#include <new>

#include "cad/menus.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "ptmgr_internal.h"
#include "velk/help.h"
#include "velk/mask.h"

namespace ptmgr {

constexpr int16_t kSettingsHelp = 7276;
constexpr int16_t kSettingsNotStored = 23608;

// A mask confirmed whose record the project file did not take: the user is
// told, the caller gets -7.
inline int16_t settings_not_stored() {
    message(int16_t{0}, kSettingsNotStored);
    return -7;
}

template <typename Bind, typename Accept, typename Key>
int16_t run_mask(int16_t mask, Bind fields, Accept accept, Key key);

// One settings mask run: 1 stored, 0 left, -9 the mask could not be opened.
// `fields` binds the field objects; `accept` runs the mask's checks at key
// 10 and stores (0 accepted, else the field the cursor goes back to);
// `key` answers another end key (true: the mask goes on).
template <typename Bind, typename Accept, typename Key>
int16_t run_settings(int which, int16_t text, int16_t anchor, int16_t prompt, Bind fields, Accept accept, Key key) {
    MaskPlace& place = mask_place(which);
    // The settings masks of the points start above and left of the centre;
    // the coordinate input's opens centred, as the other masks do.
    if (which != kPlaceInput && place.x == 1000 && place.y == 1000) place = MaskPlace{990, 990};
    // A mask refused half made takes its window back itself.
    const int16_t mask = MSK_NEU(uint16_t{23}, text, place.x, place.y, int32_t{0});
    if (mask < 0) return -9;
    // Only a help context pushed here is taken back.
    const bool helped = HLF_NEU(kSettingsHelp, anchor) >= 0;
    CATEXT(prompt, int16_t{0});
    // Memory refused while the mask runs ends it as one that could not be
    // run: its window, prompt and help page go as on every other way out.
    struct Close {
        MaskPlace& place;
        int16_t mask;
        bool helped;
        ~Close() {
            keep_place(place);
            MSK_LOE(mask);
            CATEXR();
            if (helped) HLF_ALT();
        }
    };
    try {
        Close close{place, mask, helped};
        return run_mask(mask, fields, accept, key);
    } catch (const std::bad_alloc&) {
        return -9;
    }
}

template <typename Bind, typename Accept, typename Key>
int16_t run_mask(int16_t mask, Bind fields, Accept accept, Key key) {
    fields(mask);
    int16_t answer = 0, start = 1;
    for (;;) {
        int16_t field_or_key = start;
        const int16_t result = MSK_BEARB(int16_t{1}, mask, field_or_key);
        start = 1;
        if (result < 0 || field_or_key == 27 || result == velk::mask::kCancelled) break;
        if (field_or_key != 10) {
            if (key(field_or_key)) continue;
            break;
        }
        start = accept();
        if (start > 0) continue;
        answer = 1;
        break;
    }
    return answer;
}

template <typename Bind, typename Accept>
int16_t run_settings(int which, int16_t text, int16_t anchor, int16_t prompt, Bind fields, Accept accept) {
    return run_settings(which, text, anchor, prompt, fields, accept, [](int16_t) { return true; });
}

}  // namespace ptmgr
