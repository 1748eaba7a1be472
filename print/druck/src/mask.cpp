// The output mask: the user chooses the target of the print job (a printer
// profile, the ASCII file with page breaks or the print control file) with
// its file name, font, first page and copies; the chosen target is opened.
#include <algorithm>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "gdiprn/device.h"
#include "job.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/ptv.h"

namespace druck {
namespace {

constexpr int16_t kMaskNeeded = 209;
constexpr int16_t kMaskPlain = 210;
constexpr int16_t kHelpMask = 206;
constexpr int16_t kTxtDescription = 214;
constexpr int16_t kMsgTooFewColumns = 252;
constexpr int16_t kMsgNoPrinterFor = 276;
constexpr int16_t kMsgNoPrinter = 277;
constexpr int16_t kTxtFontNormal = 22222;
constexpr int16_t kTxtFontNarrow = 22223;

constexpr int kFontEntry = 34;

// The variables the fields edit; their addresses go to the field objects.
struct MaskValues {
    int16_t target = 0;
    uint8_t redirect = 0;
    int16_t needed = 0;
    char file[14] = {};
    char description[41] = {};
    int16_t font = 1;
    char font_name[33] = {};
    int16_t first_page = 1;
    int16_t copies = 1;
    uint8_t fonts[2 * kFontEntry] = {};
};

std::string text_of(int16_t n) {
    bool found = false;
    return trimmed(first_line(n, found));
}

void put_field(char* field, size_t size, std::string_view value) {
    std::memset(field, ' ', size);
    std::memcpy(field, value.data(), std::min(size, value.size()));
}

std::string field_text(const char* field, size_t size) {
    return trimmed(std::string_view(field, strnlen(field, size)));
}

// The font list of a target: a printer profile's own, else both entries
// for the ASCII file and the print control file. The result is the mask of
// the fonts that reach the needed columns (1 normal, 2 narrow, 3 both).
int16_t font_table(int16_t target, int16_t needed, MaskValues& v) {
    if (target > 0) {
        const int16_t mask = DRU_FONT_TAB(target, v.fonts, needed, int16_t{1});
        char names[64] = {};
        DRU_FONTNAM_TAB(target, names, 64);
        const size_t at = v.font == 2 ? 32 : 0;
        put_field(v.font_name, 32, field_text(names + at, 32));
        return mask;
    }
    const std::string items[2] = {text_of(kTxtFontNormal), text_of(kTxtFontNarrow)};
    for (int i = 0; i < 2; ++i) {
        velk::put_le16(v.fonts + kFontEntry * i, static_cast<uint16_t>(i + 1));
        std::string t = items[i].substr(0, 32);
        t.resize(32, ' ');
        std::memcpy(v.fonts + kFontEntry * i + 2, t.data(), 32);
    }
    put_field(v.font_name, 32, "");
    if (target == kAsciiFile && needed > 0) {
        int16_t mask = 0;
        if (DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{1}) >= needed) mask |= 1;
        if (DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{2}) >= needed) mask |= 2;
        return mask;
    }
    return 3;
}

// Builds the field objects, runs the mask and closes it; the mask result.
int16_t run_mask(MaskValues& v, velk::addr32_t table, int16_t count, bool printers, int16_t font_mask) {
    const bool with_needed = v.needed != 0;
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 999;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, with_needed ? kMaskNeeded : kMaskPlain, centre, centre, fifth);
    if (mask < 0) return velk::mask::kCancelled;
    int16_t field = 1;
    std::vector<int16_t> objects;
    const auto bind = [&](int16_t handle) {
        if (handle > 0) {
            MSK_FELD(int16_t{1}, handle, field, mask);
            objects.push_back(handle);
        }
        ++field;
    };
    const int16_t on = velk::edit::kEnabled, off = 0;
    bind(
        EDK_TAB(int16_t{0}, int16_t{40}, velk::to_addr(&v.target), table, count, int16_t{gdiprn::kTargetEntry}, field));
    bind(MAF_JANE(printers ? int16_t{0} : velk::choice::kDisabled, velk::to_addr(&v.redirect), int16_t{0}, field));
    if (with_needed) bind(EDT_INT(int16_t{0}, int16_t{3}, off, velk::to_addr(&v.needed), int16_t{2}, field));
    const int16_t text_format = 0;
    const bool file_target = v.target <= 0;
    bind(EDT_TEXT(int16_t{0}, int16_t{13}, velk::edit::kUpper, file_target ? on : off, velk::to_addr(v.file),
                  int16_t{13}, field));
    bind(EDT_TEXT(int16_t{0}, int16_t{40}, text_format, file_target ? on : off, velk::to_addr(v.description),
                  int16_t{40}, field));
    const bool one_font = font_mask == 1 || font_mask == 2 || !printers;
    bind(EDK_TAB(one_font ? velk::choice::kDisabled : int16_t{0}, int16_t{15}, velk::to_addr(&v.font),
                 velk::to_addr(v.fonts), int16_t{2}, int16_t{kFontEntry}, field));
    bind(EDT_TEXT(int16_t{0}, int16_t{32}, text_format, off, velk::to_addr(v.font_name), int16_t{32}, field));
    bind(EDT_INT(int16_t{0}, int16_t{3}, on, velk::to_addr(&v.first_page), int16_t{2}, field));
    bind(EDT_INT(int16_t{0}, int16_t{3}, printers && !file_target ? on : off, velk::to_addr(&v.copies), int16_t{2},
                 field));

    const int16_t old_help = IHILFE(kHelpMask);
    int16_t key = 1;
    const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
    IHILFE(old_help);
    for (int16_t h : objects) POZ_LOE(h);
    MSK_LOE(mask);
    return result;
}

}  // namespace

int16_t dwahl(int16_t& mode) {
    Job& j = job();
    if (mode != 2 && j.lback) return 0;
    if (j.busy) return 0;
    j.busy = true;
    PTS_PUFFER(1, 0);
    struct End {
        ~End() {
            PTS_PUFFER(2, 0);
            velk::addr32_t none = 0;
            int16_t count = 0, length = 0;
            DRU_TYP_TAB_TEXT(int16_t{-1}, none, count, length, int16_t{1}, int16_t{0});
            job().busy = false;
        }
    } end;

    static MaskValues v;
    v = MaskValues{};
    v.needed = j.needed_flag ? j.needed : int16_t{0};
    velk::addr32_t table = 0;
    int16_t count = 0, length = 0;
    const int16_t preselected = DRU_TYP_TAB_TEXT(int16_t{0}, table, count, length, j.ifont, v.needed);
    bool printers = false;
    for (int16_t i = 0; i < count; ++i)
        printers = printers || velk::get_i16(velk::from_addr<uint8_t>(table) + gdiprn::kTargetEntry * i) > 0;
    if (!printers) {
        if (v.needed == 0)
            message(0, kMsgNoPrinter);
        else
            message(0, kMsgNoPrinterFor, std::to_string(v.needed));
    }
    if (count == 0) {
        mode = 9;
        j.lback = true;
        return 0;
    }
    v.target = preselected;
    put_field(v.file, 13, trimmed(j.datein));
    std::string description = trimmed(j.description);
    if (description.empty()) {
        char program[8];
        PRGVER(program, 8, 2);
        description = text_of(kTxtDescription);
        const size_t hash = description.find('#');
        if (hash != std::string::npos) description.replace(hash, 1, trimmed(std::string_view(program, 8)));
    }
    put_field(v.description, 40, description);
    v.first_page = j.page;
    v.copies = 1;
    if (printers && v.target > 0) {
        uint8_t rec[gdiprn::kProfileSize] = {};
        if (DRU_GETTYP(v.target, rec) == 0) {
            const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
            if (settings != 0) {
                v.copies = std::max<int16_t>(1, DRU_READDEVMODE(int16_t{1}, settings));
                HEAP_FREE(settings);
            }
        }
    }
    const int16_t font_mask = font_table(v.target, v.needed, v);
    v.font = font_mask == 2 ? int16_t{2} : int16_t{1};
    if (v.target > 0) font_table(v.target, v.needed, v);  // the font name of the chosen font

    const int16_t result = run_mask(v, table, count, printers, font_mask);
    mode = result;
    if (result == velk::mask::kCancelled) {
        j.lback = true;
        return 0;
    }

    int16_t target = v.target;
    const bool to_file = target == kControlFile || target == kAsciiFile;
    const std::string file = field_text(v.file, 13);
    if (!to_file && v.redirect != 0) target = static_cast<int16_t>(target | kRedirect);
    if (to_file || v.redirect != 0) j.datein = file;
    j.ifont = v.font;
    if (j.needed_flag && target != kControlFile) {
        const int16_t normal = DR_SEITINFO(int16_t{1}, target, int16_t{1});
        const int16_t narrow = DR_SEITINFO(int16_t{1}, target, int16_t{2});
        if (normal < j.needed && narrow < j.needed) {
            message(0, kMsgTooFewColumns);
            j.lback = true;
            return 0;
        }
        if (normal < j.needed) j.ifont = 2;
    }
    j.kenndr = target;
    DRU_SETCOPIES(int16_t{1}, v.copies);
    const std::string desc = field_text(v.description, 40);
    if (to_file) {
        if (target == kAsciiFile) {
            j.mspalt[1] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{1});
            j.mspalt[2] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{2});
        }
        if (DINFILE(int16_t{0}, int16_t{2}) != 0) {
            close_target_file();
            return 0;
        }
        j.description = fit(desc, 40);
        INFOTWR(0, j.datein.data(), static_cast<int32_t>(j.datein.size()), j.description.data(), 40);
    } else if (start_printer(target, v.copies) != 0) {
        j.lback = true;
        if ((target & kRedirect) != 0 && !desc.empty()) {
            j.description = fit(desc, 40);
            INFOTWR(0, j.datein.data(), static_cast<int32_t>(j.datein.size()), j.description.data(), 40);
        }
        return 0;
    }
    widen_for_needed_columns();
    j.page = v.first_page;
    return 0;
}

}  // namespace druck
