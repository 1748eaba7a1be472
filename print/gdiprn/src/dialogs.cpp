// The printer and font lists of the settings' printers and the masks that
// edit a profile: driver settings, page margins, font choice and the
// profile mask itself. A mask edits copies; the caller's record changes
// only when the user confirms, so a cancelled mask never leaves half an
// edit behind.
//
// The device's fonts: every printer of the settings prints with the one
// fixed-pitch face the print device draws; its cell is 3/5 of the height.
#include "gdiprn/dialogs.h"

#include <algorithm>
#include <new>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "cad/menus.h"
#include "gdiprn/device.h"
#include "gdiprn_internal.h"
#include "platform/msgbox.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace gdiprn {
using velk::get_f32;
using velk::get_i16;
using velk::get_i32;
using velk::get_le32;
using velk::put_f32;
using velk::put_le16;
using velk::put_le32;
namespace {

// The codes are negative so that a caller can tell them from the counts returned through the same
// int16_t: rows_or_columns answers either a number of lines or columns (0 and up) or
// kNegativeMargin.
constexpr int16_t kNoSettingsDialog = -2707;
constexpr int16_t kNoSettings = -2717;
constexpr int16_t kNoPrinterInfo = -2713;
constexpr int16_t kNegativeMargin = -2704;

// Texts: masks, messages and help pages of the Parts' numbers.
constexpr int16_t kMaskProfile = 6270;
constexpr int16_t kHelpProfile = 6330;
constexpr int16_t kTxtDuplicateName = 6299;
constexpr int16_t kTxtTooFewColumns = 6286;
constexpr int16_t kTxtMinimumColumns = 6300;
constexpr int16_t kTxtNoFonts = 6316;
constexpr int16_t kTxtNoSuitableFonts = 6297;
constexpr int16_t kHelpNoSuitableFonts = 6328;
constexpr int16_t kTxtSettingsInvalid = 6317;
constexpr int16_t kHelpSettingsInvalid = 6340;
constexpr int16_t kTxtCannotOpen = 6298;
constexpr int16_t kHelpCannotOpen = 6327;
// Texts of our own range.
constexpr int16_t kTxtLines = 22343;  // trace lines, captions, list items
constexpr int16_t kButtonsPrinter = 22344;
constexpr int16_t kButtonFontNormal = 22345;
constexpr int16_t kButtonFontNarrow = 22346;
constexpr int16_t kMaskSettings = 22347;
constexpr int16_t kMaskPage = 22348;
constexpr int16_t kMaskFont = 22349;

// Lines of text 22343 (the lines before them are the store dump's).
enum Line {
    // The values count on from 10 in the order of the lines stored in text 22343. A name inserted
    // in the middle shifts the ones after it, so the text has to be changed in step.
    kLnEnumPrinters = 10,
    kLnQueryFontsTitle,
    kLnNoPrinter,
    kLnChooseFontTitle,
    kLnNoPrinterShort,
    kLnNoDescription,
    kLnContextMade,
    kLnNoDefaultPrinter,
    kLnPrinterNameTooLong,
    kLnGetPrinter,
    kLnNoMemoryPrinterList,
    kLnPortrait,
    kLnLandscape,
};

// profile_mask takes keys from 10000 upwards as buttons. These four start an action and return to
// the mask; 10010 is let through to confirmation, and other button keys just reopen the mask.
constexpr int16_t kKeyFontNormal = 10006;
constexpr int16_t kKeyFontNarrow = 10007;
constexpr int16_t kKeyMargins = 10008;
constexpr int16_t kKeySettings = 10009;

// Also sets the entry size of the printer table, 2 bytes of code plus this text. Longer names are
// cut in the list, while ProfileMask::printers keeps them whole for opening.
constexpr int kPrinterText = 40;  // shown width of a printer name
// The warning limit lies below the 92 columns that default_fonts looks for, because that search
// uses the full device width and the margins later take columns away.
constexpr int kMinColumnsWarn = 86;
constexpr int kStandardColumns = 92;
constexpr int kNarrowColumns = 120;
constexpr char kDeviceFace[] = "DejaVu Sans Mono";

std::string line_of(int n) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(kTxtLines, at, length);
    if (at == 0 || length <= 0) return {};
    const char* p = velk::from_addr<char>(at);
    const char* end = p + length;
    // When no further NUL is found, p lands one past end; the test after the loop has to be >= to
    // catch that.
    for (int i = 0; i < n && p < end; ++i) p = std::find(p, end, '\0') + 1;
    if (p >= end) return {};
    // The last line may lack its NUL; the search then stops at end and the line runs to there.
    return std::string(p, std::find(p, end, '\0'));
}

// The text with each printf conversion replaced by the next value.
std::string fill(std::string format, std::initializer_list<std::string> values) {
    auto v = values.begin();
    for (size_t at = format.find('%'); at != std::string::npos && v != values.end(); at = format.find('%', at)) {
        // A conversion runs from the percent sign to the first of d, s, x or f, so width and
        // precision are replaced along with it: "%5d of %s" with "3" and "x" becomes "3 of x".
        // Conversions left without a value stay in the text.
        const size_t end = format.find_first_of("dsxf", at + 1);
        if (end == std::string::npos) break;
        format.replace(at, end - at + 1, *v);
        // Stepping over the inserted value keeps a percent sign inside it from being taken for the
        // next conversion.
        at += v->size();
        ++v;
    }
    return format;
}

void trace(const std::string& line) {
    DRU_PROT99(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.size()));
}

void developer_box(int caption, int text) { plat::message_box(line_of(caption), line_of(text)); }

// The field may be filled to its last byte without a NUL, so the length is bounded by n.
std::string cstr(const uint8_t* p, size_t n) {
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

// Clearing first leaves no tail of a longer old value. A text of n bytes or more is cut and stored
// without a terminator, which cstr can read back. The source must not lie inside the target, since
// it would be wiped before the copy.
void put_cstr(uint8_t* p, size_t n, std::string_view s) {
    std::memset(p, 0, n);
    std::memcpy(p, s.data(), std::min(n, s.size()));
}

// The mask's text fields and the choice tables work on fixed-width text, so the result has exactly
// n characters, cut or filled with blanks.
std::string blank_padded(std::string_view s, size_t n) {
    std::string out(s.substr(0, std::min(n, s.size())));
    out.resize(n, ' ');
    return out;
}

// ---- device metrics ----

int32_t dpi() { return static_cast<int32_t>(DRU_DEVPAR(int16_t{1})); }

// Text metrics of a font description on the open printer: cell height and
// average character width in device pixels.
struct Metrics {
    int32_t height = 0, width = 0;
};

// Works from the description alone when it has a height; the points matter only when that is 0. At
// 600 dpi a 10 point font without a height gets 10 * 600 / 72 = 83 pixels and, without a width, 83
// * 3 / 5 = 49.
Metrics metrics_of(const uint8_t* font, int16_t points) {
    Metrics m;
    // The height may be stored with either sign; only its amount counts here.
    m.height = std::abs(get_i32(font + kFontHeight));
    if (m.height == 0) m.height = points * dpi() / 72;
    const int32_t w = get_i32(font + kFontWidth);
    m.width = w > 0 ? w : m.height * 3 / 5;
    return m;
}

// Lines (0) or columns (1) of a page with that font and those margins.
int16_t rows_or_columns(int16_t which, const float* margins, const Metrics& m) {
    // Margins are tested before the metrics, so a negative margin is reported even when no font is
    // set.
    for (int i = 0; i < 4; ++i)
        if (margins[i] < 0.0f) return kNegativeMargin;
    // Keeps the division below from dividing by zero; a page without a usable font has 0 lines and
    // columns.
    if (m.height <= 0 || m.width <= 0) return 0;
    const bool lines = which == 0;
    const double pixels = DRU_DEVPAR(lines ? int16_t{2} : int16_t{1});
    const double size = DRU_DEVPAR(lines ? int16_t{6} : int16_t{5});
    // The margins are expected in the order top, left, bottom, right, as margins_of delivers them.
    const double a = lines ? margins[0] : margins[1], b = lines ? margins[2] : margins[3];
    // Paper size and margins are in millimetres: / 10 gives centimetres, / 2.54 inches, and the
    // resolution turns that into pixels. With 210 mm of width, margins of 10 and 10, 600 dpi and a
    // cell 50 pixels wide, 190 mm are 4488 pixels, which makes 89 columns.
    const auto extent = static_cast<int32_t>(std::lround(pixels * ((size - a - b) / 10.0 / 2.54)));
    // Margins wider than the paper make the extent negative and count as 0; the upper bound keeps
    // the value within int16_t.
    return static_cast<int16_t>(std::clamp<int32_t>(extent / (lines ? m.height : m.width), 0, 32767));
}

// This order, top, left, bottom, right, is the one rows_or_columns indexes. The masks list the
// margins as top, bottom, left, right, so the two arrays can't be exchanged.
void margins_of(const uint8_t* rec, float out[4]) {
    out[0] = get_f32(rec + kProfileTopMargin);
    out[1] = get_f32(rec + kProfileLeftMargin);
    out[2] = get_f32(rec + kProfileBottomMargin);
    out[3] = get_f32(rec + kProfileRightMargin);
}

// The fonts of the open printer (face, stroke precision).
struct Face {
    std::string name;
    bool stroke = false;
};

std::vector<Face> printer_fonts() {
    // An empty list stands for a closed printer; default_fonts and DRU_CHOOFONT turn it into a
    // message instead of a font.
    if (!state().printer_open) return {};
    return {Face{kDeviceFace, true}};
}

// Fills a font description for `points` on the open printer.
void describe_font(uint8_t* font, const std::string& face, int16_t points) {
    // The width stays 0 after this, which makes metrics_of derive it from the height by the 3/5
    // rule.
    std::memset(font, 0, kFontDescription);
    // The division drops the fraction: 10 points at 600 dpi are 83 pixels, not 83.3. points_of
    // rounds to make up for it.
    put_le32(font + kFontHeight, static_cast<uint32_t>(points * dpi() / 72));
    font[kFontCharSet] = 255;
    font[kFontPitch] = 1;
    put_cstr(font + kFontFace, 32, face);
}

// The size in points read back from a height.
int16_t points_of(int32_t height) {
    // A resolution below 1 is raised to 1 so that the division can't fail.
    const int32_t d = std::max(dpi(), 1);
    // Half the divisor is added to round to the nearest point. 83 pixels at 600 dpi give (5976 +
    // 300) / 600 = 10; without the rounding the size would come back as 9.
    return static_cast<int16_t>((72 * height + d / 2) / d);
}

// Lines and columns of both fonts with the record's margins.
void count_rows_columns(uint8_t* rec) {
    // Needs an open printer, because resolution and paper size come from the device. It has to run
    // again after a change of font, margins or paper for the record's counts to match.
    float margins[4];
    margins_of(rec, margins);
    for (int font : {kProfileNormalFont, kProfileNarrowFont}) {
        const bool normal = font == kProfileNormalFont;
        const int16_t points = get_i16(rec + (normal ? kProfileNormalSize : kProfileNarrowSize));
        // An empty face name marks a font that isn't set; its counts become 0 without asking the
        // device.
        const bool none = rec[font + kFontFace] == 0;
        const Metrics m = none ? Metrics{} : metrics_of(rec + font, points);
        // Error codes are raised to 0 here, so the record holds counts and not a kNegativeMargin.
        const int16_t lines = none ? int16_t{0} : std::max<int16_t>(rows_or_columns(0, margins, m), 0);
        const int16_t columns = none ? int16_t{0} : std::max<int16_t>(rows_or_columns(1, margins, m), 0);
        put_le16(rec + (normal ? kProfileNormalLines : kProfileNarrowLines), static_cast<uint16_t>(lines));
        put_le16(rec + (normal ? kProfileNormalColumns : kProfileNarrowColumns), static_cast<uint16_t>(columns));
    }
}

// The default list fonts of the open printer: the face, then the largest
// size from 14 down to 6 points that gives the columns wanted.
void default_fonts(uint8_t* rec) {
    // The caller must have opened the printer. Both fonts with their sizes and counts are cleared
    // first, so a printer without fonts leaves zeros rather than the previous printer's values.
    const std::vector<Face> faces = printer_fonts();
    for (int font : {kProfileNormalFont, kProfileNarrowFont}) std::memset(rec + font, 0, kFontDescription);
    for (int at : {kProfileNormalSize, kProfileNarrowSize, kProfileNormalColumns, kProfileNormalLines,
                   kProfileNarrowColumns, kProfileNarrowLines})
        put_le16(rec + at, 0);
    if (faces.empty()) {
        message(0, kTxtNoFonts);
        return;
    }
    std::string face = faces.front().name;
    const auto oem = std::find_if(faces.begin(), faces.end(), [](const Face& f) { return f.name == "ArialOEM"; });
    const auto stroke = std::find_if(faces.begin(), faces.end(), [](const Face& f) { return f.stroke; });
    // "ArialOEM" wins, then the first stroke font, then the first font at all. With the single
    // stroke face that printer_fonts returns, the stroke branch decides.
    if (oem != faces.end())
        face = oem->name;
    else if (stroke != faces.end())
        face = stroke->name;
    // The width in pixels is taken without margins, so the columns that count_rows_columns finds
    // afterwards can be fewer than the number wanted here.
    const double horz = DRU_DEVPAR(int16_t{3});
    for (int font : {kProfileNormalFont, kProfileNarrowFont}) {
        const bool normal = font == kProfileNormalFont;
        const int wanted = normal ? kStandardColumns : kNarrowColumns;
        int16_t size = -1;
        // Going down from 14 makes the first hit the largest fitting size. With 4960 pixels at 600
        // dpi, 11 points give a cell of 54 and 91.8 columns, too few for 92; 10 points give 49 and
        // 101.2, so 10 is taken. For 120 columns the search ends at 8.
        for (int16_t points = 14; points >= 6; --points) {
            uint8_t probe[kFontDescription];
            describe_font(probe, face, points);
            const Metrics m = metrics_of(probe, points);
            if (m.width > 0 && horz / m.width >= wanted) {
                size = points;
                break;
            }
        }
        // When no size fits, the font is still described at 6 points, but the size goes into the
        // record as -1. The counts stay usable because metrics_of reads the height and not the
        // points.
        const int16_t used = size > 0 ? size : int16_t{6};
        describe_font(rec + font, face, used);
        const int16_t back = size > 0 ? points_of(get_i32(rec + font + kFontHeight)) : int16_t{-1};
        put_le16(rec + (normal ? kProfileNormalSize : kProfileNarrowSize), static_cast<uint16_t>(back));
    }
    count_rows_columns(rec);
}

// Our driver's default settings.
std::vector<uint8_t> default_settings() {
    // The length has to be exactly kSettingsSize: DRU_DOCPROP refuses a block of another length.
    // Bytes not set below stay 0.
    std::vector<uint8_t> s(kSettingsSize, 0);
    std::memcpy(s.data(), kSettingsMark, 4);
    put_le16(s.data() + kSettingsCopies, 1);
    put_le16(s.data() + kSettingsOrientation, static_cast<uint16_t>(kPortrait));
    return s;
}

// Page width and height (cm) of the open printer into the record.
void page_into(uint8_t* rec) {
    // The device answers in millimetres, so 297 is stored as 29.7. Call it again after a change of
    // orientation, which swaps the two values.
    put_f32(rec + kProfilePageWidth, static_cast<float>(DRU_DEVPAR(int16_t{5}) / 10.0f));
    put_f32(rec + kProfilePageHeight, static_cast<float>(DRU_DEVPAR(int16_t{6}) / 10.0f));
}

// Opens the record's printer for a mask, on the printer's own paper.
int16_t open_printer(uint8_t* rec) {
    // The flag is shared device state and must be cleared before DRU_OPENPROF runs.
    state().paper_from_drawing = false;
    return DRU_OPENPROF(rec);
}

int16_t open_failure(int16_t code) {
    // Settings of a changed size get their own text and help page; other failures share the
    // general one. The code is handed back unchanged so that conf can return it directly.
    if (code == kSettingsSizeChanged)
        message(0, kTxtSettingsInvalid, {}, kHelpSettingsInvalid);
    else
        message(0, kTxtCannotOpen, {}, kHelpCannotOpen);
    return code;
}

// ---- small masks ----

// A choice table of (i16 code, text) entries of `width` characters.
std::vector<uint8_t> choice_table(const std::vector<std::string>& items, int width) {
    // Each entry is 2 + width bytes and codes start at 1. With width 20 the entries are 22 bytes
    // long: the second code lies at offset 22 and its text at 24. The entry size given to EDK_TAB
    // has to be the same number.
    const auto entry = static_cast<size_t>(2 + width);
    // At least one zeroed entry is made, so the table has an address even for an empty list.
    std::vector<uint8_t> t(entry * std::max<size_t>(items.size(), 1), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        put_le16(t.data() + entry * i, static_cast<uint16_t>(i + 1));
        const std::string s = blank_padded(items[i], static_cast<size_t>(width));
        std::memcpy(t.data() + entry * i + 2, s.data(), s.size());
    }
    return t;
}

// Runs a mask whose fields the caller has made; deletes them. The mask's
// result; -1 without running it when a field or the mask could not be made.
int16_t run_simple_mask(int16_t text, const std::vector<int16_t>& objects, int16_t help = 0) {
    using namespace velk::mask;
    // The handles belong to this function from here on and are deleted on both paths, run or not.
    // The fields work on variables of the caller by address, so those must live until this
    // returns.
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centre = 999;
    const int32_t fifth = 0;
    // A handle of 0 or less marks a field that could not be made. One such field is enough to
    // leave the mask unmade, and the result stays -1.
    const bool whole = std::all_of(objects.begin(), objects.end(), [](int16_t h) { return h > 0; });
    const int16_t mask = whole ? MSK_NEU(flags, text, centre, centre, fifth) : int16_t{-1};
    int16_t result = -1;
    if (mask > 0) {
        // Field numbers follow the order of the vector, starting at 1, so the order has to match
        // the layout of the mask text.
        int16_t field = 1;
        for (int16_t h : objects) {
            if (h > 0) MSK_FELD(int16_t{1}, h, field, mask);
            ++field;
        }
        // The help page is switched for the run only and put back afterwards; with help 0 the
        // current page stays.
        const int16_t old_help = help > 0 ? IHILFE(help) : int16_t{0};
        int16_t key = 1;
        result = MSK_BEARB(int16_t{0}, mask, key);
        if (help > 0) IHILFE(old_help);
        MSK_LOE(mask);
    }
    for (int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    return result;
}

int16_t settings_mask(uint8_t* settings) {
    // Values are put in order before they are shown: fewer than 1 copy becomes 1, and an
    // orientation other than landscape counts as portrait.
    int16_t copies = std::max<int16_t>(1, get_i16(settings + kSettingsCopies));
    int16_t orientation = get_i16(settings + kSettingsOrientation) == kLandscape ? kLandscape : kPortrait;
    // The chosen code is written to the settings as the orientation, so the codes 1 and 2 given by
    // this order must equal kPortrait and kLandscape.
    std::vector<uint8_t> table = choice_table({line_of(kLnPortrait), line_of(kLnLandscape)}, 20);
    const int16_t on = velk::edit::kEnabled | velk::edit::kSelectAll, zero = 0;
    const std::vector<int16_t> objects = {
        EDT_INT(zero, int16_t{3}, on, velk::to_addr(&copies), int16_t{2}, int16_t{1}),
        EDK_TAB(zero, int16_t{20}, velk::to_addr(&orientation), velk::to_addr(table.data()), int16_t{2}, int16_t{22},
                int16_t{2}),
    };
    const int16_t result = run_simple_mask(kMaskSettings, objects);
    // Up to here the fields changed local copies only, so leaving now keeps the settings block as
    // it was.
    if (!velk::mask::accepted(result)) return 0;
    put_le16(settings + kSettingsCopies, static_cast<uint16_t>(std::clamp<int16_t>(copies, 1, 999)));
    put_le16(settings + kSettingsOrientation, static_cast<uint16_t>(orientation));
    return 1;
}

}  // namespace
}  // namespace gdiprn

using namespace gdiprn;

// Memory refused while the printers are listed answers -2800: neither the
// count nor the buffer is touched.
VELK_EXPORT int16_t DRU_QUERYPRINTERS(const int16_t& mode, velk::addr32_t& buffer, int16_t& count) {
    // Meant to be called twice: mode 1 gives the count and, as the result, the bytes per name;
    // another mode fills the buffer with that many bytes for each printer. The width is worked out
    // anew each time, so both calls need the same list.
    return answer_memory([&]() -> int16_t {
        const std::vector<plat::print::Printer> list = plat::print::printers();
        if (list.empty()) {
            trace(fill(line_of(kLnEnumPrinters), {"0"}));
            return kNoProfiles;
        }
        size_t width = 0;
        // The longest name sets the width for all, capped at 259, plus one. Names of 5 and 12
        // characters give entries of 13 bytes, the second starting at offset 13.
        for (const auto& p : list) width = std::max(width, std::min<size_t>(p.name.size(), 259));
        ++width;
        const auto n = static_cast<int16_t>(std::min<size_t>(list.size(), 32767));
        if (mode == 1) {
            count = n;
            return static_cast<int16_t>(width);
        }
        // A buffer counted too small, or none, is refused before a byte is written.
        if (count < n || buffer == 0) return -2709;
        auto* out = velk::from_addr<uint8_t>(buffer);
        for (int16_t i = 0; i < n; ++i)
            put_cstr(out + width * static_cast<size_t>(i), width, list[static_cast<size_t>(i)].name);
        return n;
    });
}

VELK_EXPORT int16_t DRU_QUERYFONTS(velk::addr32_t list, const int16_t& flag) {
    if (!state().printer_open) {
        developer_box(kLnQueryFontsTitle, kLnNoPrinter);
        return kNoContext;
    }
    const std::vector<Face> faces = printer_fonts();
    velk::addr32_t table = 0;
    // The argument is the address of a variable that holds the table's address, hence the extra
    // read. With flag 0 or either address 0 only the count is answered.
    if (flag != 0 && list != 0) table = *velk::from_addr<velk::addr32_t>(list);
    if (table != 0) {
        auto* entries = velk::from_addr<uint8_t>(table);
        // The caller sized the list by the count: the next entry whose
        // name is still empty, never past that count.
        size_t at = 0;
        // The byte at offset 4 starts the name and tells whether an entry is free, so the caller
        // has to clear the table beforehand. Entries already named are left alone, and fonts that
        // find no free entry are skipped.
        for (const Face& f : faces) {
            while (at < faces.size() && entries[at * kFontEntry + 4] != 0) ++at;
            if (at >= faces.size()) break;
            put_le32(entries + at * kFontEntry, f.stroke ? 1u : 0u);
            put_cstr(entries + at * kFontEntry + 4, 32, f.name);
        }
    }
    return static_cast<int16_t>(faces.size());
}

VELK_EXPORT int16_t DRU_ROWCOLPAGE(const int16_t& which, const float* margins) {
    // Unlike count_rows_columns, this measures with the font currently created on the device, not
    // with a description from a record.
    const Device& d = state();
    // Checked ahead of the printer, so a negative margin is reported even while none is open. An
    // open printer without a created font answers 0.
    for (int i = 0; i < 4; ++i)
        if (margins[i] < 0.0f) return kNegativeMargin;
    if (!d.printer_open) return kNoContext;
    if (!d.font_created) return 0;
    return rows_or_columns(which, margins, Metrics{d.font_height, d.cell_width});
}

VELK_EXPORT float DRU_XYBLATT(const int16_t& which) {
    // The error code travels as a negative float, which can't be confused with a paper size in
    // centimetres.
    if (!state().printer_open) return static_cast<float>(kNoContext);
    return DRU_DEVPAR(which == 0 ? int16_t{5} : int16_t{6}) / 10.0f;
}

VELK_EXPORT int16_t DRU_NETNAMES(void* record) {
    auto* rec = static_cast<uint8_t*>(record);
    if (!state().printer_open) return kNoPrinterInfo;
    // The settings' printers are local to this machine: no server, no share.
    put_cstr(rec + kProfileServer, 32, "");
    put_cstr(rec + kProfileShare, 32, "");
    return 0;
}

namespace {

int16_t default_profile(uint8_t* rec, velk::addr32_t& block);

}  // namespace

// Memory refused answers -2800: the settings block taken is freed (the
// device borrowed for the printer is given back on the way out).
VELK_EXPORT int16_t DRU_DEFPROF(void* record) {
    auto* rec = static_cast<uint8_t*>(record);
    // The block is passed by reference so that the handler below knows whether one was taken when
    // the memory ran out. default_profile sets it back to 0 wherever it has freed it itself, which
    // rules out a second free.
    velk::addr32_t block = 0;
    try {
        return default_profile(rec, block);
    } catch (const std::bad_alloc&) {
        if (block != 0) {
            HEAP_FREE(block);
            put_le32(rec + kProfileSettingsAddress, 0);
            put_le16(rec + kProfileSettingsLength, 0);
        }
        return kNoMemory;
    }
}

namespace {

int16_t default_profile(uint8_t* rec, velk::addr32_t& block) {
    const std::vector<plat::print::Printer> list = plat::print::printers();
    if (list.empty()) {
        trace(fill(line_of(kLnNoDefaultPrinter), {"0"}));
        return kNoProfiles;
    }
    // The first printer of the list serves as the default.
    const plat::print::Printer& printer = list.front();
    if (printer.name.size() > 259) {
        trace(line_of(kLnPrinterNameTooLong));
        return kNoPrinterInfo;
    }
    // The record is cleared only after the printer and its name have been accepted; until then a
    // failure leaves it untouched.
    std::memset(rec, 0, kProfileSize);
    if (HEAP_ALLO(int16_t{kSettingsSize}, block) != 0 || block == 0) {
        block = 0;
        return kNoMemory;
    }
    const std::vector<uint8_t> settings = default_settings();
    std::memcpy(velk::from_addr<uint8_t>(block), settings.data(), settings.size());
    put_le16(rec + kProfileSettingsLength, kSettingsSize);
    // The settings and the printer name must be in the record before open_printer, which gets
    // nothing but the record. On success the block stays with the record, and the caller has to
    // free it.
    put_le32(rec + kProfileSettingsAddress, block);
    put_cstr(rec + kProfilePrinter, 260, printer.name);

    // The new number follows the ones counted in the work table: with 3 profiles it becomes 4 and
    // the name "Profil4".
    const int16_t number = static_cast<int16_t>(work_table(kWtCount, 0, nullptr) + 1);
    put_le16(rec, static_cast<uint16_t>(number));
    char name[41];
    std::snprintf(name, sizeof name, "Profil%d", number);
    put_cstr(rec + kProfileName, 40, name);
    const BorrowedDevice borrowed;
    const int16_t opened = open_printer(rec);
    if (opened != 0) {
        HEAP_FREE(block);
        // Zeroed before the trace, since building its text can run out of memory too and the
        // handler in DRU_DEFPROF would then free the block again.
        block = 0;
        put_le32(rec + kProfileSettingsAddress, 0);
        put_le16(rec + kProfileSettingsLength, 0);
        trace(fill(line_of(kLnGetPrinter), {std::to_string(opened)}));
        return kNoPrinterInfo;
    }
    DRU_NETNAMES(rec);
    // Paper size and fonts are read from the device, so both steps belong between opening and
    // closing the printer.
    page_into(rec);
    default_fonts(rec);
    put_le16(rec + kProfilePlatform, 0);
    DRU_CLOSEPROF();
    return 0;
}

}  // namespace

// Edits the settings block in place through the record's address. While the profile mask is open
// that is the working copy in ProfileMask, so a later cancel still drops the change. Answers 1
// when confirmed, 0 when cancelled, and a negative code without a printer or valid settings.
VELK_EXPORT int16_t DRU_DOCPROP(const char*, int32_t, void* record) {
    auto* rec = static_cast<uint8_t*>(record);
    Device& d = state();
    if (!d.printer_open) return kNoSettingsDialog;
    const int16_t length = get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
    if (length != kSettingsSize || at == 0) return kNoSettings;
    uint8_t* settings = velk::from_addr<uint8_t>(at);
    if (settings_mask(settings) == 0) return 0;
    // The printer takes the new settings: its page turns with them.
    d.settings.assign(settings, settings + kSettingsSize);
    // The size starts again from the printer's own paper and not from the current page. Otherwise
    // confirming landscape twice would swap the sides twice and end in portrait.
    d.paper_w_mm = d.printer.paper_w_mm;
    d.paper_h_mm = d.printer.paper_h_mm;
    if (get_i16(settings + kSettingsOrientation) == kLandscape) std::swap(d.paper_w_mm, d.paper_h_mm);
    trace(fill(line_of(kLnContextMade), {"1"}));
    // Has to follow the swap, because it copies the device's current page into the record.
    page_into(rec);
    return 1;
}

// The units differ on the way in and out: margins are read in millimetres, but after a result of 1
// the record holds hundredths of a millimetre and the caller must divide by 100. With a result of
// 0 the record is unchanged and must not be divided.
VELK_EXPORT int16_t DRU_PAGESETUP(const char*, int32_t, void* record, void*) {
    auto* rec = static_cast<uint8_t*>(record);
    const int offsets[4] = {kProfileTopMargin, kProfileBottomMargin, kProfileLeftMargin, kProfileRightMargin};
    int32_t given[4];
    float mm[4];
    for (int i = 0; i < 4; ++i) {
        // Digits beyond the second decimal are cut before editing, so they don't count as a
        // change: 12.347 becomes 1234, is shown as 12.34 and comes back as 1234.
        given[i] = static_cast<int32_t>(get_f32(rec + offsets[i]) * 100.0f);
        mm[i] = static_cast<float>(given[i]) / 100.0f;
    }
    const int16_t on = velk::edit::kEnabled | velk::edit::kSelectAll, zero = 0;
    std::vector<int16_t> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(
            EDT_REAL(zero, int16_t{7}, int16_t{2}, on, velk::to_addr(&mm[i]), int16_t{4}, static_cast<int16_t>(i + 1)));
    if (!velk::mask::accepted(run_simple_mask(kMaskPage, objects))) return 0;
    int32_t taken[4];
    bool differs = false;
    for (int i = 0; i < 4; ++i) {
        // Rounding undoes float noise from the multiplication by 100, and entries below zero
        // become 0.
        taken[i] = std::max(0, static_cast<int32_t>(std::lround(mm[i] * 100.0f)));
        differs = differs || taken[i] != given[i];
    }
    if (!differs) return 0;
    // All four are written even if one changed, so the record never mixes the two units. An edit
    // from 12.5 to 15 stores 1500.
    for (int i = 0; i < 4; ++i) put_f32(rec + offsets[i], static_cast<float>(taken[i]));
    return 1;
}

// Answers the chosen size from 6 to 18 points, or a negative value when cancelled or impossible.
// The size is not written back: only the description is, so the caller has to store the result
// itself.
VELK_EXPORT int16_t DRU_CHOOFONT(const int16_t& mode, void* font) {
    if (!state().printer_open) {
        developer_box(kLnChooseFontTitle, kLnNoPrinterShort);
        return -1;
    }
    if (mode != 0 && font == nullptr) {
        trace(line_of(kLnNoDescription));
        return -2;
    }
    auto* caller = static_cast<uint8_t*>(font);
    uint8_t work[kFontDescription];
    int16_t points = 10;
    if (mode == 0) {
        // Mode 0 needs no description to start from. Its face isn't among the fonts offered, so
        // the first entry of the list is preselected.
        describe_font(work, "Courier", points);
    } else {
        std::memcpy(work, caller, kFontDescription);
        // In the other modes the size is read from the two bytes right behind the description, so
        // the caller's buffer must be kFontDescription + 2 bytes long.
        points = get_i16(caller + kFontDescription);
    }
    const std::vector<Face> faces = printer_fonts();
    if (faces.empty()) {
        message(0, kTxtNoSuitableFonts, {}, kHelpNoSuitableFonts);
        return -3;
    }
    std::vector<std::string> names;
    int16_t chosen = 1;
    const std::string face = cstr(work + kFontFace, 32);
    for (const Face& f : faces) {
        names.push_back(f.name);
        // Codes are positions counted from 1, so the size of the list after the push is the code
        // of this face.
        if (f.name == face) chosen = static_cast<int16_t>(names.size());
    }
    std::vector<uint8_t> table = choice_table(names, 32);
    int16_t size = std::clamp<int16_t>(points, 6, 18);
    const int16_t on = velk::edit::kEnabled | velk::edit::kSelectAll, zero = 0, low = 6, high = 18;
    const int16_t size_field = EDT_INT(zero, int16_t{3}, on, velk::to_addr(&size), int16_t{2}, int16_t{2});
    // Limits can be set only on a field that exists; if it could not be made, run_simple_mask sees
    // the bad handle and cleans up the other one.
    if (size_field > 0) {
        EDT_MIMA(int16_t{1}, velk::to_addr(&low), zero, size_field);
        EDT_MIMA(int16_t{2}, velk::to_addr(&high), zero, size_field);
    }
    const std::vector<int16_t> objects = {
        EDK_TAB(zero, int16_t{32}, velk::to_addr(&chosen), velk::to_addr(table.data()),
                static_cast<int16_t>(names.size()), int16_t{34}, int16_t{1}),
        size_field,
    };
    if (!velk::mask::accepted(run_simple_mask(kMaskFont, objects))) return -1;
    // The size is clamped again after the mask, so the range holds for the answer whatever the
    // field delivers.
    size = std::clamp<int16_t>(size, 6, 18);
    const std::string picked =
        names[static_cast<size_t>(std::clamp<int16_t>(chosen, 1, static_cast<int16_t>(names.size())) - 1)];
    // The description is built from nothing but face and size; other details of the caller's old
    // one are not carried over.
    describe_font(work, picked, size);
    if (caller != nullptr) std::memcpy(caller, work, kFontDescription);
    return size;
}

namespace gdiprn {
namespace {

// The profile mask's state: a working copy of the record and its settings.
struct ProfileMask {
    // The mask's fields hold addresses inside this struct, and rec points into settings. It must
    // therefore stay in place, neither copied nor moved, as long as the mask is open.
    uint8_t rec[kProfileSize] = {};
    std::vector<uint8_t> settings;
    std::vector<std::string> printers;
    std::vector<uint8_t> printer_table;
    int16_t printer = 1;  // code of the chosen printer (1..)
    // Code of the printer the device really has open. While it differs from printer, a choice has
    // been made but not yet carried out.
    int16_t open_printer = 1;
    // Filled with blanks to 40 characters and without a terminator, so it is read through
    // velk::trimmed with its length.
    char name[40] = {};
    char faces[2][32] = {};
    // Set by confirmed edits in the mask or its sub-masks; conf reports it in mode 0.
    bool changed = false;
    // Off in mode 2, where a name that another profile also has is accepted.
    bool check_name = true;
};

void point_settings(ProfileMask& p) {
    // Must run after each assignment to settings: the vector may move its storage, and the record
    // would keep the address of the old one.
    put_le16(p.rec + kProfileSettingsLength, static_cast<uint16_t>(p.settings.size()));
    put_le32(p.rec + kProfileSettingsAddress, p.settings.empty() ? 0u : velk::to_addr(p.settings.data()));
}

// The font groups shown: face names and counts from the record.
void refresh_groups(ProfileMask& p) {
    // Needs the open printer. The fields show the values in place, so a caller with the mask on
    // screen has to have it loaded again afterwards.
    count_rows_columns(p.rec);
    for (int i = 0; i < 2; ++i) {
        const int font = i == 0 ? kProfileNormalFont : kProfileNarrowFont;
        const std::string s = blank_padded(cstr(p.rec + font + kFontFace, 32), 32);
        std::memcpy(p.faces[i], s.data(), 32);
    }
    const int16_t normal = get_i16(p.rec + kProfileNormalColumns);
    const int16_t narrow = get_i16(p.rec + kProfileNarrowColumns);
    // A font that isn't set has 0 columns and is left out of the warning. One message is shown
    // even if both fonts fall below 86 columns.
    if ((p.rec[kProfileNormalFont + kFontFace] != 0 && normal < kMinColumnsWarn) ||
        (p.rec[kProfileNarrowFont + kFontFace] != 0 && narrow < kMinColumnsWarn))
        message(0, kTxtTooFewColumns);
}

// Another printer chosen: its defaults replace fonts and settings. false
// when it cannot be opened (the old one is open again).
bool change_printer(ProfileMask& p) {
    // Name and settings are copied before anything is overwritten, as they are needed to open the
    // old printer again.
    const std::string old_name = cstr(p.rec + kProfilePrinter, 260);
    const std::vector<uint8_t> old_settings = p.settings;
    DRU_CLOSEPROF();
    put_cstr(p.rec + kProfilePrinter, 260, p.printers[static_cast<size_t>(p.printer - 1)]);
    // The old settings are dropped, and the new ones must be in the record before open_printer
    // reads it.
    p.settings = default_settings();
    point_settings(p);
    if (open_printer(p.rec) != 0) {
        put_cstr(p.rec + kProfilePrinter, 260, old_name);
        p.settings = old_settings;
        point_settings(p);
        open_printer(p.rec);
        // The choice falls back to the printer in use, so the callers see no pending change and
        // don't try the failed one again.
        p.printer = p.open_printer;
        return false;
    }
    p.open_printer = p.printer;
    DRU_NETNAMES(p.rec);
    page_into(p.rec);
    // Fonts, sizes and counts are replaced, while the margins stay. The shown groups are not
    // renewed here; both callers follow up with refresh_groups.
    default_fonts(p.rec);
    p.changed = true;
    return true;
}

// Another profile with this name (other than the record's own number).
bool name_taken(const ProfileMask& p, const std::string& name) {
    // The record's own number is skipped, otherwise keeping the name unchanged would count as a
    // duplicate.
    const int16_t own = get_i16(p.rec);
    // An active work table is searched entry by entry, and entries that can't be copied are passed
    // over. Without one, the search goes through DRU_PROFNUMMER by name.
    if (work_table_active()) {
        const int16_t n = work_table(kWtCount, 0, nullptr);
        for (int32_t i = 1; i <= n; ++i) {
            uint8_t other[kProfileSize];
            if (i == own || work_table(kWtCopy, i, other) <= 0) continue;
            if (cstr(other + kProfileName, 40) == name) return true;
        }
        return false;
    }
    const int16_t found = DRU_PROFNUMMER(name.data(), static_cast<int32_t>(name.size()));
    return found > 0 && found != own;
}

// A field of the profile mask that acts when it is left: the name must
// not be another profile's (the cursor stays), another printer brings its
// defaults (the cursor stays when it cannot be opened).
#pragma pack(push, 2)
struct Watch {
    screen::PozHeader head;
    int16_t inner;  // the field object it wraps
    int16_t kind;   // 1 name, 2 printer
    int16_t mask;
    // A plain address without ownership: the ProfileMask must outlive the field, which holds
    // because profile_mask deletes its fields before it returns.
    velk::addr32_t state;  // the ProfileMask
};
#pragma pack(pop)
constexpr int16_t kWatchName = 1, kWatchPrinter = 2;
constexpr int32_t kFocusKept = 0x80;
constexpr int16_t kMsgLoad = 141;

int32_t watch_handler(const int16_t& msg, void* record, void* a, void* b) {
    int32_t answer = 0;
    // The wrapped field handles the message first; the checks below run only when wrapped_field
    // asks for them, and otherwise its answer goes back as it is.
    if (!wrapped_field<Watch>(msg, record, a, b, answer)) return answer;
    auto* w = static_cast<Watch*>(record);
    // If the inner field already holds the cursor, its refusal stands and no second check or
    // message is added.
    if (w->state == 0 || (answer & kFocusKept) != 0) return answer;
    ProfileMask& p = *velk::from_addr<ProfileMask>(w->state);
    if (w->kind == kWatchName) {
        // The blanks that fill the name are removed first; name_taken compares with stored names
        // that have none.
        if (!p.check_name || !name_taken(p, velk::trimmed(p.name, 40))) return answer;
        message(0, kTxtDuplicateName);
        return answer | kFocusKept;
    }
    // Leaving the field without another choice does nothing; otherwise the printer would be opened
    // again and its defaults would overwrite the fonts.
    if (w->kind != kWatchPrinter || p.printer == p.open_printer) return answer;
    if (!change_printer(p)) return answer | kFocusKept;
    refresh_groups(p);
    int16_t zero = 0;
    const int16_t mask = w->mask;
    // change_printer and refresh_groups have altered the record behind the fields, so the mask is
    // told to load their values again.
    POZ_CALL(kMsgLoad, mask, &zero, &zero);
    return answer;
}

// Wraps a field object of the mask in a watch; the watch's handle.
int16_t watch(int16_t inner, int16_t kind, int16_t mask, ProfileMask& p) {
    int16_t handle = inner;
    Watch* w = wrap_field<Watch>(inner, watch_handler, handle);
    // Without a watch record the handle goes back as it stands, and bind leaves it out if it isn't
    // positive.
    if (w == nullptr) return handle;
    w->kind = kind;
    w->mask = mask;
    w->state = velk::to_addr(&p);
    return handle;
}

int16_t bind_button(int16_t text, int16_t field, int16_t mask) { return MSK_TAST(int16_t{0}, text, field, mask); }

// The mask: 1 confirmed, 0 cancelled.
int16_t profile_mask(ProfileMask& p, int16_t mode) {
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centre = 999;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskProfile, centre, centre, fifth);
    // A mask that could not be made counts as cancelled, so the caller's record stays as it is.
    if (mask < 0) return 0;
    std::vector<int16_t> objects;
    // A field that could not be made is left out and the mask runs without it. The bound handles
    // are collected for deletion at the end.
    const auto bind = [&](int16_t field, int16_t handle) {
        if (handle > 0) {
            MSK_FELD(int16_t{1}, handle, field, mask);
            objects.push_back(handle);
        }
    };
    const int16_t zero = 0, off = 0, on = velk::edit::kEnabled;
    const int16_t name_options = mode == 2 ? int16_t{0} : int16_t{7};
    p.check_name = mode != 2;
    bind(1, watch(EDT_TEXT(zero, int16_t{40}, zero, name_options, velk::to_addr(p.name), int16_t{40}, int16_t{1}),
                  kWatchName, mask, p));
    bind(2, watch(EDK_TAB(zero, int16_t{kPrinterText}, velk::to_addr(&p.printer), velk::to_addr(p.printer_table.data()),
                          static_cast<int16_t>(p.printers.size()), int16_t{2 + kPrinterText}, int16_t{2}),
                  kWatchPrinter, mask, p));
    bind_button(kButtonsPrinter, 3, mask);
    const int margin_at[4] = {kProfileTopMargin, kProfileBottomMargin, kProfileLeftMargin, kProfileRightMargin};
    // The fields edit the margins of the working record directly, in the order of margin_at, as
    // fields 5 to 8.
    for (int i = 0; i < 4; ++i)
        bind(static_cast<int16_t>(5 + i),
             EDT_REAL(zero, int16_t{6}, int16_t{1}, on | velk::edit::kSelectAll, velk::to_addr(p.rec + margin_at[i]),
                      int16_t{4}, static_cast<int16_t>(5 + i)));
    // Each font takes five places: the button, then face, size, columns and lines, which are 9 to
    // 13 for the normal and 14 to 18 for the narrow font. The four values are for display; they
    // change through the button.
    for (int g = 0; g < 2; ++g) {
        const int16_t first = g == 0 ? int16_t{9} : int16_t{14};
        bind_button(g == 0 ? kButtonFontNormal : kButtonFontNarrow, first, mask);
        const int size_at = g == 0 ? kProfileNormalSize : kProfileNarrowSize;
        const int columns_at = g == 0 ? kProfileNormalColumns : kProfileNarrowColumns;
        const int lines_at = g == 0 ? kProfileNormalLines : kProfileNarrowLines;
        bind(static_cast<int16_t>(first + 1), EDT_TEXT(zero, int16_t{32}, zero, off, velk::to_addr(p.faces[g]),
                                                       int16_t{32}, static_cast<int16_t>(first + 1)));
        bind(static_cast<int16_t>(first + 2), EDT_INT(zero, int16_t{3}, off, velk::to_addr(p.rec + size_at), int16_t{2},
                                                      static_cast<int16_t>(first + 2)));
        bind(static_cast<int16_t>(first + 3), EDT_INT(zero, int16_t{4}, off, velk::to_addr(p.rec + columns_at),
                                                      int16_t{2}, static_cast<int16_t>(first + 3)));
        bind(static_cast<int16_t>(first + 4), EDT_INT(zero, int16_t{4}, off, velk::to_addr(p.rec + lines_at),
                                                      int16_t{2}, static_cast<int16_t>(first + 4)));
    }
    const int16_t old_help = IHILFE(kHelpProfile);
    int16_t result = 0;
    int16_t start = 1;
    for (;;) {
        // Works both ways: it gives the field where the cursor starts and returns the key that
        // ended the run.
        int16_t key = start;
        const int16_t run = MSK_BEARB(int16_t{1}, mask, key);
        if (!accepted(run)) {
            result = 0;
            break;
        }
        // Collected over all runs, since the mask is left and entered again for each button.
        if (run == kChanged) p.changed = true;
        // Catches a choice that the watch has not carried out when the mask ends. After a
        // successful change a plain confirmation returns to the mask, so the new fonts are seen
        // first, while a button key goes on to its action.
        if (p.printer != p.open_printer) {
            if (!change_printer(p)) {
                start = 2;
                continue;
            }
            refresh_groups(p);
            start = 2;
            if (key < 10000) continue;
        }
        if (key == kKeyFontNormal || key == kKeyFontNarrow) {
            const int font = key == kKeyFontNormal ? kProfileNormalFont : kProfileNarrowFont;
            const int size_at = key == kKeyFontNormal ? kProfileNormalSize : kProfileNarrowSize;
            uint8_t chosen[kFontDescription + 2];
            // Copies the size along with the font, as it lies directly behind the description in
            // the record, the layout DRU_CHOOFONT expects.
            std::memcpy(chosen, p.rec + font, kFontDescription + 2);
            const int16_t points = DRU_CHOOFONT(int16_t{1}, chosen);
            if (points > 0) {
                std::memcpy(p.rec + font, chosen, kFontDescription);
                put_le16(p.rec + size_at, static_cast<uint16_t>(points));
                p.changed = true;
                refresh_groups(p);
            }
            start = key == kKeyFontNormal ? int16_t{9} : int16_t{14};
            continue;
        }
        if (key == kKeyMargins) {
            if (DRU_PAGESETUP(reinterpret_cast<char*>(p.rec + kProfilePrinter), 260, p.rec, nullptr) != 0) {
                // Back from hundredths to millimetres, 1500 to 15, before refresh_groups computes
                // with them. This must happen only after a result other than 0.
                for (int at : margin_at) put_f32(p.rec + at, get_f32(p.rec + at) / 100.0f);
                p.changed = true;
                refresh_groups(p);
            }
            start = 4;
            continue;
        }
        if (key == kKeySettings) {
            const float before = DRU_DEVPAR(int16_t{1});
            const int16_t got = DRU_DOCPROP(reinterpret_cast<char*>(p.rec + kProfilePrinter), 260, p.rec);
            const float after = DRU_DEVPAR(int16_t{1});
            if (got == 1) {
                p.changed = true;
                // Font heights are in device pixels, so a new resolution would change the printed
                // size. Scaling keeps it: from 300 to 600 dpi a height of 41 becomes 82. The test
                // of before avoids a division by zero.
                if (before > 0 && after != before)
                    for (int font : {kProfileNormalFont, kProfileNarrowFont})
                        put_le32(p.rec + font + kFontHeight,
                                 static_cast<uint32_t>(
                                     static_cast<int32_t>(get_i32(p.rec + font + kFontHeight) * (after / before))));
                refresh_groups(p);
            }
            start = 3;
            continue;
        }
        if (key >= 10000 && key != 10010) {
            start = 1;
            continue;
        }
        const std::string name = velk::trimmed(p.name, 40);
        // Asked again at confirmation, because the watch checks the name only when its field is
        // left.
        if (mode != 2 && name_taken(p, name)) {
            message(0, kTxtDuplicateName);
            start = 1;
            continue;
        }
        result = 1;
        break;
    }
    IHILFE(old_help);
    for (int16_t h : objects) POZ_LOE(h);
    MSK_LOE(mask);
    return result;
}

// The confirmed mask into the caller's record: name, the edited fields,
// and the settings (into the caller's block when it has the same size).
int16_t commit(ProfileMask& p, uint8_t* rec) {
    // Written into the working copy first, so the name reaches the caller's record with the copy
    // further down.
    put_cstr(p.rec + kProfileName, 40, velk::trimmed(p.name, 40));
    const int16_t length = get_i16(rec + kProfileSettingsLength);
    velk::addr32_t block = get_le32(rec + kProfileSettingsAddress);
    // A block of the same size is reused and its address stays valid for the caller; otherwise it
    // is exchanged for a new one.
    if (block == 0 || length != static_cast<int16_t>(p.settings.size())) {
        if (block != 0) HEAP_FREE(block);
        block = 0;
        if (!p.settings.empty() && (HEAP_ALLO(static_cast<int16_t>(p.settings.size()), block) != 0 || block == 0))
            return kNoMemory;
    }
    if (block != 0) std::memcpy(velk::from_addr<uint8_t>(block), p.settings.data(), p.settings.size());
    std::memcpy(rec, p.rec, kProfileSize);
    // The copied record still points to the settings of the working copy, which end with the mask.
    // Length and address must be set after the copy so that the caller keeps a block of its own.
    put_le16(rec + kProfileSettingsLength, static_cast<uint16_t>(p.settings.size()));
    put_le32(rec + kProfileSettingsAddress, block);
    return 0;
}

}  // namespace
}  // namespace gdiprn

namespace gdiprn {
namespace {

int16_t conf(int16_t mode, uint8_t* rec) {
    // Mode 0 takes the profile number from the start of the record and loads the rest, so the
    // caller has to set only that. The other modes edit the record as given.
    if (mode == 0) {
        const int16_t number = get_i16(rec);
        const int16_t got = work_table_active()
                                ? (work_table(kWtCopyWithSettings, number, rec) > 0 ? int16_t{0} : kNoNumber)
                                : DRU_GETTYP(number, rec);
        if (got != 0) {
            trace_line(22323);
            return kNoNumber;
        }
    }
    ProfileMask p;
    std::memcpy(p.rec, rec, kProfileSize);
    const int16_t length = get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
    // A length outside 1 to 4096 or an address of 0 is treated as no settings, and nothing is read
    // from there.
    if (length > 0 && length <= 4096 && at != 0) {
        const auto* s = velk::from_addr<uint8_t>(at);
        p.settings.assign(s, s + length);
    }
    // A record without settings gets the driver's defaults, so that the
    // confirmed profile never goes back to the store without any.
    if (p.settings.empty()) p.settings = default_settings();
    // Replaces the caller's address in the copy before the printer is opened, so that from here on
    // only the copied settings are used.
    point_settings(p);
    const BorrowedDevice borrowed;
    const int16_t opened = open_printer(p.rec);
    if (opened != 0) return open_failure(opened);

    int16_t confirmed = 0;
    {
        // The CAD menu is greyed while the mask is open.
        const cad::MenuHidden menu;
        // The printer opened for the mask is closed on every way out,
        // refused memory's too.
        struct PrinterClosed {
            // Declared after the menu guard and therefore destroyed before it: the printer closes
            // first, then the menu returns. Both happen before commit runs.
            ~PrinterClosed() { DRU_CLOSEPROF(); }
        } closed;
        for (const auto& printer : plat::print::printers()) p.printers.push_back(printer.name);
        const std::string current = cstr(p.rec + kProfilePrinter, 260);
        // Both codes are set together, so the mask doesn't start with a pending change of printer,
        // which would replace the profile's fonts by defaults.
        for (size_t i = 0; i < p.printers.size(); ++i)
            if (p.printers[i] == current) p.printer = p.open_printer = static_cast<int16_t>(i + 1);
        p.printer_table = choice_table(p.printers, kPrinterText);
        const std::string name = blank_padded(cstr(p.rec + kProfileName, 40), 40);
        std::memcpy(p.name, name.data(), 40);
        // Recounts for the printer as it is now and may show the column warning before the mask
        // appears.
        refresh_groups(p);

        confirmed = profile_mask(p, mode);
    }
    if (confirmed == 1 && commit(p, rec) != 0) return kNoMemory;
    // Mode 0 answers 1 only for a confirmed change, mode 1 for any confirmation, and the remaining
    // modes 0 in both cases. Failures are negative.
    if (mode == 0) return confirmed == 1 && p.changed ? int16_t{1} : int16_t{0};
    if (mode == 1) return confirmed;
    return 0;
}

}  // namespace
}  // namespace gdiprn

// Memory refused on the way answers -2800 with the record as it was: the
// printer opened for the mask is closed again.
VELK_EXPORT int16_t DRU_CONF(const int16_t& mode, void* record) {
    try {
        return gdiprn::conf(mode, static_cast<uint8_t*>(record));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

VELK_EXPORT int16_t DRU_CONF_NUM(const int16_t& mode, const int16_t& profile, const int16_t& minimum) {
    uint8_t rec[kProfileSize] = {};
    if (DRU_GETTYP(profile, rec) != 0) return -1;
    // Reads the address at the time of the call, so it also frees a block that DRU_CONF has put in
    // place of the first. The address is zeroed afterwards, which makes a second call harmless.
    const auto free_settings = [&] {
        const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
        if (at != 0) HEAP_FREE(at);
        put_le32(rec + kProfileSettingsAddress, 0);
    };
    // Mode 0 reads the profile again itself.
    if (mode == 0) {
        // The block just loaded would be lost when DRU_CONF loads the profile anew and overwrites
        // the address. The number at the start of the record stays, as DRU_CONF needs it.
        free_settings();
        put_le16(rec + kProfileSettingsLength, 0);
    }
    int16_t result = 0;
    if (DRU_CONF(mode, rec) >= 0) {
        const int16_t normal = get_i16(rec + kProfileNormalColumns), narrow = get_i16(rec + kProfileNarrowColumns);
        // One font with enough columns is sufficient: with a minimum of 80, columns of 75 and 98
        // pass, while 75 and 78 bring the message and the profile isn't stored. A minimum of 0 or
        // less switches the test off.
        if (minimum > 0 && normal < minimum && narrow < minimum)
            message(0, kTxtMinimumColumns, std::to_string(minimum));
        else if (DRU_SETTYP(profile, rec) != 0)
            result = -1;
    }
    free_settings();
    return result;
}
