// DISKOK: the drive choice. The user types a drive letter into mask 741;
// a drive that is not there is reported (744 for A and B, 745 for the
// others) and the mask is shown again, until a present drive is chosen or
// the user cancels. The drives also come as a list on the field's switch.
#include <cctype>

#include "filesys/dirs.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace {

constexpr int16_t kMask = 741;
constexpr int16_t kHelp = 743;
constexpr int16_t kFloppyNotReady = 744;
constexpr int16_t kNoSuchDrive = 745;
constexpr int16_t kKeyEnter = 10;
constexpr int16_t kKeyEsc = 27;

bool present(char letter) {
    const auto drive = static_cast<int16_t>(letter - 'A' + 1);
    return TDISK(drive) == 0;
}

// The drives of the list: A: and B: always, then every present one (two
// characters each, at most 26 entries); the count.
int16_t drive_list(char (&list)[52]) {
    int16_t n = 0;
    for (char d = 'A'; d <= 'Z'; ++d) {
        if (d > 'B' && !present(d)) continue;
        list[2 * n] = d;
        list[2 * n + 1] = ':';
        ++n;
    }
    return n;
}

void report_missing(char letter) {
    PTV_EIN(letter <= 'B' ? kFloppyNotReady : kNoSuchDrive);
    const int16_t one = 1;
    PTVTXT(&letter, 1, one);
    const int16_t error = 0, below = 4000, prepared = -1, none = 0, help = -1, object = 0;
    MLD_ALLG(error, below, prepared, "", 0, none, help, object);
}

}  // namespace

void DISKOK(char* letter, int32_t letter_len, int16_t& key) {
    key = kKeyEsc;
    const int16_t previous = IHILFE(kHelp);
    char chosen = letter != nullptr && letter_len > 0 ? letter[0] : ' ';
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t text = kMask, place = 3000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, place, place, fifth);
    if (mask < 0) {
        IHILFE(previous);
        return;
    }
    const int16_t ignored = 0, display = 1, format = 0, options = velk::edit::kEnabled | velk::edit::kSelectAll,
                  length = 1, field = 1, one = 1;
    const int16_t edit = EDT_TEXT(ignored, display, format, options, velk::to_addr(&chosen), length, field);
    char drives[52];
    const int16_t count = drive_list(drives);
    int16_t list = 0, bound = -1;
    if (edit > 0) {
        const int16_t entry = 2, transfer = 1;
        const uint16_t plain = 0;
        list = EDL_TAB(ignored, velk::to_addr(drives), count, entry, transfer, plain, edit, field);
        // Without its list the letter is still typed: the field alone.
        bound = MSK_FELD(one, list > 0 ? list : edit, field, mask);
    }
    // A mask without its field (objects or memory refused) is not run: it
    // could take no letter, and the answer is that of a cancel.
    for (bool run_mask = bound >= 0; run_mask;) {
        int16_t exit_key = 0;
        const int16_t run = 0;
        const int16_t result = MSK_BEARB(run, mask, exit_key);
        if (result < 0 || result == velk::mask::kCancelled || exit_key == kKeyEsc) break;
        if (exit_key != kKeyEnter) continue;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(chosen)));
        if (upper < 'A' || upper > 'Z') continue;
        chosen = upper;
        if (letter != nullptr && letter_len > 0) letter[0] = upper;
        if (present(upper)) {
            key = 0;
            run_mask = false;
            continue;
        }
        report_missing(upper);
    }
    // The field first: closing the mask's window takes its objects along.
    if (list > 0) POZ_LOE(list);
    if (edit > 0) POZ_LOE(edit);
    MSK_LOE(mask);
    IHILFE(previous);
}
