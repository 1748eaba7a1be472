// DISKOK: the drive choice. The user types a drive letter into mask 741;
// a drive that is not there is reported (744 for A and B, 745 for the
// others) and the mask is shown again, until a present drive is chosen or
// the user cancels. The drives also come as a list on the field's switch.
#include <cctype>
#include <string>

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

// The drives of the list: A: and B: always, then every present one.
std::string drive_list() {
    std::string list = "A:B:";
    for (char d = 'C'; d <= 'Z'; ++d)
        if (present(d)) list += std::string{d, ':'};
    return list;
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
    const std::string drives = drive_list();
    int16_t list = 0;
    if (edit > 0) {
        const auto count = static_cast<int16_t>(drives.size() / 2);
        const int16_t entry = 2, transfer = 1;
        const uint16_t plain = 0;
        list = EDL_TAB(ignored, velk::to_addr(drives.data()), count, entry, transfer, plain, edit, field);
        MSK_FELD(one, list > 0 ? list : edit, field, mask);
    }
    for (;;) {
        int16_t exit_key = 0;
        const int16_t run = 0;
        if (MSK_BEARB(run, mask, exit_key) == velk::mask::kCancelled || exit_key == kKeyEsc) break;
        if (exit_key != kKeyEnter) continue;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(chosen)));
        if (upper < 'A' || upper > 'Z') continue;
        chosen = upper;
        if (letter != nullptr && letter_len > 0) letter[0] = upper;
        if (present(upper)) {
            key = 0;
            break;
        }
        report_missing(upper);
    }
    // The field first: closing the mask's window takes its objects along.
    if (list > 0) POZ_LOE(list);
    if (edit > 0) POZ_LOE(edit);
    MSK_LOE(mask);
    IHILFE(previous);
}
