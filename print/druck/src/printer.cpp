// Printer targets of the print job: the page set-up from a printer profile,
// its fonts, and the start of the printer job on the profile's printer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "druck/druck.h"
#include "gdiprn/device.h"
#include "job.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace druck {
namespace {

// Everything here works on the shared job state. start_printer first closes whatever target is
// still open, then has profile_page set columns, margins and lines per page, and asks
// profile_fonts whether the needed fonts are named. Only then does it record the target as open
// and start the job, page, palette and font in that order. Both helpers read the profile record
// afresh, and negative results mean failure.
constexpr int16_t kMsgNoNormalFont = 267;
constexpr int16_t kMsgNoNarrowFont = 268;
constexpr int16_t kTxtDocument = 22220;
constexpr int16_t kTxtUser = 22221;

}  // namespace

// Depends on j.ifont being chosen beforehand. An unreadable profile returns its negative code with
// the job unchanged.
int16_t profile_page(int16_t profile) {
    Job& j = job();
    uint8_t rec[gdiprn::kProfileSize] = {};
    const int16_t r = DRU_VELKTYP(profile, rec);
    if (r < 0) return r;
    j.mspalt[1] = velk::get_i16(rec + gdiprn::kProfileNormalColumns);
    j.mspalt[2] = velk::get_i16(rec + gdiprn::kProfileNarrowColumns);
    j.irand[1] = 0;
    j.irand[2] = 0;
    if (j.ifont == 3 || j.ifont == 4) j.irand[3] = j.irand[4] = 0;
    const int16_t ln = velk::get_i16(rec + gdiprn::kProfileNormalLines);
    const int16_t ls = velk::get_i16(rec + gdiprn::kProfileNarrowLines);
    if (j.ifont == 2 || j.ifont == 4) {
        j.mzeil = ls;
        if (ln != ls && ln > 0 && !j.short_head) {
            // The head printed in the normal font takes more room.
            const int h = j.company_count + 3;
            // Narrow lines lost to the head: with company_count 2, ln 66 and ls 88, h is 5, 5 * 88
            // / 66 - 5 + 0.5 is about 2.17, so r2 is 2 and mzeil 86. The added 0.5 makes a
            // fraction round up.
            const auto r2 = static_cast<int>(std::lround(static_cast<double>(h) * ls / ln - h + 0.5));
            j.mzeil = static_cast<int16_t>(ls - r2);
        }
    } else {
        j.mzeil = ln;
    }
    return 0;
}

// Both names are filled even if the asked one is empty; dausgab relies on -3 to report a missing
// narrow font.
int16_t profile_fonts(int16_t profile, int16_t font, std::string& normal, std::string& narrow) {
    uint8_t rec[gdiprn::kProfileSize] = {};
    if (DRU_VELKTYP(profile, rec) < 0) return -2;
    const auto* n = reinterpret_cast<const char*>(rec + gdiprn::kProfileNormalFont + gdiprn::kFontFace);
    const auto* s = reinterpret_cast<const char*>(rec + gdiprn::kProfileNarrowFont + gdiprn::kFontFace);
    normal = trimmed(n, 32);
    narrow = trimmed(s, 32);
    const std::string& asked = font == 1 ? normal : narrow;
    if (asked.empty()) return font == 1 ? int16_t{-1} : int16_t{-3};
    return 0;
}

int16_t start_printer(int16_t target, int16_t copies) {
    Job& j = job();
    // Must precede profile_page, which overwrites the page size the old target's last page still
    // uses.
    end_open_target();
    const auto profile = static_cast<int16_t>(target & 0x7fff);
    const int16_t page = profile_page(profile);
    if (page < 0) return page;
    std::string normal, narrow;
    if (profile_fonts(profile, 1, normal, narrow) != 0 || normal.empty()) {
        message(0, kMsgNoNormalFont);
        return -1;
    }
    if (j.ifont == 2 && narrow.empty()) {
        message(0, kMsgNoNarrowFont);
        return -1;
    }
    j.kenndr = target;
    j.ldwahl = true;
    // Kept apart from kenndr and ifont so that end_open_target can finish this target after those
    // have changed.
    j.open_target = target;
    j.open_font = j.ifont;
    j.open_file = (target & kRedirect) != 0 ? trimmed(j.datein) : std::string();

    uint8_t request[gdiprn::kRequestSize] = {};
    velk::put_le16(request, static_cast<uint16_t>(profile));
    request[3] = (target & kRedirect) != 0 ? 1 : 0;
    const std::string file = trimmed(j.datein);
    // Copying at most length - 1 bytes leaves the zeroed buffer's last byte as terminator.
    std::memcpy(request + gdiprn::kRequestFile, file.data(),
                std::min<size_t>(file.size(), gdiprn::kRequestFileLength - 1));
    velk::put_le16(request + gdiprn::kRequestCopies, static_cast<uint16_t>(copies));
    char program[8], version[8], initials[8];
    PRGVER(program, 8, 2);
    PRGVER(version, 8, 1);
    PRGVER(initials, 8, 3);
    bool found = false;
    std::string doc = trimmed(first_line(kTxtDocument, found));
    doc += trimmed(std::string_view(program, 8)) + trimmed(std::string_view(version, 8));
    doc += first_line(kTxtUser, found) + trimmed(std::string_view(initials, 8));
    const int16_t list_output = 1;
    // The length counts the terminating zero.
    if (DRU_INI(list_output, request, doc.c_str(), static_cast<int32_t>(doc.size() + 1)) != 0) return -2;
    DRU_NEWPAGE();
    const velk::addr32_t default_palette = 0;
    DRU_CREATEPAL(default_palette);
    const int16_t selector = (j.ifont == 2 || j.ifont == 4) ? int16_t{2} : int16_t{1};
    DRU_FONT(gdiprn::kFontCreate, selector, profile);
    return 0;
}

}  // namespace druck
