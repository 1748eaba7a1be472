// The information mask of the active raster: its file, type, size,
// georeference, resolution, colours and read-in time, shown read-only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "cad/attributes.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "gfxkit/gfxkit.h"
#include "internal.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "screen/registry.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace imgsite {
namespace {

constexpr int16_t kInfoMask = 9269, kTxtTypes = 9231, kTxtNone = 9247, kTxtYesNo = 9249, kTxtBlankPrompt = 9222;
constexpr int kTypeItem = 20, kYesNoItem = 4;
// Widths of the mask's fields, in the order of the values.
constexpr int16_t kWidths[] = {40, 10, 40, 20, 10, 10, 14, 14, 14, 14, 6, 12};
// The fields behind them: "keine" (13) or the foreground as red, green,
// blue and its swatch (14 to 17), the background's palette colour (18),
// the fitting (19) and the read-in date and time (20, 21).
constexpr int16_t kFieldNone = 13, kFieldForeground = 14, kFieldBackground = 18, kFieldFitted = 19, kFieldDate = 20;
constexpr int16_t kWidthNone = 12, kWidthFitted = 4, kWidthStamp = 8;

std::string item_of(int16_t text, int item, int width) {
    char buffer[160];
    int16_t length = 0;
    std::memset(buffer, ' ', sizeof buffer);
    PTEXTZ(text, buffer, sizeof buffer, int16_t{sizeof buffer}, length);
    if (length < 0 || (item + 1) * width > static_cast<int>(sizeof buffer)) return std::string(size_t(width), ' ');
    return std::string(buffer + item * width, size_t(width));
}

std::string fixed(double v, int decimals) {
    char t[48];
    std::snprintf(t, sizeof t, "%.*f", decimals, v);
    return t;
}

}  // namespace

InfoValues info_values(int32_t h, const std::string& name) {
    InfoValues out;
    std::vector<std::string>& v = out.texts;
    uint8_t hdr[kRasterHeaderSize], frame[kFrameEntrySize];
    if (!R_GetFileHeader(h, hdr) || !R_GetFrameHeader(h, 0, frame)) return out;
    const int bits = velk::get_le16(hdr + kHdrBits);
    const double w = velk::get_f64(hdr + kHdrExtentX), ht = velk::get_f64(hdr + kHdrExtentY);
    const double x0 = velk::get_f64(hdr + kHdrOriginX), y0 = velk::get_f64(hdr + kHdrOriginY);
    const uint32_t columns = velk::get_le32(frame + 8), rows = velk::get_le32(frame + 12);
    uint32_t size = 0;
    R_GetFileSize(h, &size);
    char description[40];
    std::memset(description, ' ', sizeof description);
    if (INFOTRD(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), description, 40) != 0)
        std::memset(description, ' ', sizeof description);
    const int type = bits == 1 ? 0 : bits == 4 ? 1 : bits == 8 ? 2 : bits == 24 ? 3 : 4;
    v.push_back(name);
    v.push_back(std::to_string(size / 1024));
    v.push_back(std::string(description, 40));
    v.push_back(item_of(kTxtTypes, type, kTypeItem));
    v.push_back(std::to_string(columns));
    v.push_back(std::to_string(rows));
    v.push_back(fixed(w, 3));
    v.push_back(fixed(ht, 3));
    v.push_back(fixed(x0, 3));
    v.push_back(fixed(y0, 3));
    v.push_back(std::to_string(velk::get_le16(hdr + kHdrDpi)));
    v.push_back(columns > 0 ? fixed(w / columns, 5) : std::string());
    const uint32_t bg = bits == 1   ? hdr[kHdrBackground] & 1u
                        : bits <= 8 ? hdr[kHdrBackground]
                                    : velk::get_le32(hdr + kHdrBackground) & 0xFFFFFFu;
    out.two_colour = bits == 1;
    if (out.two_colour) out.foreground = R_ResolveRGB(h, 1u - bg);
    out.background = bits > 23 ? bg : R_ResolveRGB(h, bg);
    out.none = item_of(kTxtNone, 0, kWidthNone);
    out.fitted = item_of(kTxtYesNo, velk::get_i16(hdr + kHdrFasten) >= 1 ? 0 : 1, kYesNoItem);
    for (int i = 0; i < 2; ++i) {
        const char* t = reinterpret_cast<const char*>(hdr + (i == 0 ? kHdrDate : kHdrTime));
        out.stamp[i] = strnlen(t, 9) == 8 ? std::string(t, 8) : std::string(8, ' ');
    }
    return out;
}

}  // namespace imgsite

using namespace imgsite;

namespace imgsite {
namespace {

// What the information mask holds while it is up, given back on every way
// out: the raster opened for the moment, the mask, its fields, the prompt.
struct Shown {
    int32_t temporary = -1;
    int16_t mask = -1;
    std::vector<int16_t> fields;
    bool prompt = false;
    Shown() = default;
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ~Shown() {
        if (prompt) CATEXR();
        for (const int16_t f : fields) POZ_LOE(f);
        if (mask >= 0) MSK_LOE(mask);
        close_temporary();
    }
    void close_temporary() {
        // Only read: a close that fails loses nothing.
        if (temporary >= 0) (void)R_CloseRaster(temporary);
        temporary = -1;
    }
};

void show_info(Shown& shown) {
    LayerState& s = layer();
    const std::string name = name_of(s.active);
    int32_t h = active_open();
    // Outside the raster programs a list entry of the name may hold the
    // file open without sharing: its handle serves.
    for (int i = 0; i < s.count && h < 0; ++i)
        if (s.handles[i] >= 0 && same_name(s.names[i], s.active)) h = s.handles[i];
    if (h < 0) {
        shown.temporary = R_OpenRaster(name.c_str());
        h = shown.temporary;
    }
    if (h < 0) return;
    const InfoValues values = info_values(h, name);
    shown.close_temporary();
    if (values.texts.empty()) return;
    // Made before the mask, so that keeping a field never needs memory.
    std::vector<std::vector<char>> texts;
    texts.reserve(std::size(kWidths) + 4);
    shown.fields.reserve(std::size(kWidths) + 8);
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    const int16_t centred = 1000;
    const int16_t mask = MSK_NEU(flags, kInfoMask, centred, centred, int32_t{0});
    if (mask < 0) return;
    shown.mask = mask;
    // Display-only text fields over copies of the values.
    const auto text_field = [&](const std::string& value, int16_t length, int16_t field) {
        texts.emplace_back(size_t(length), ' ');
        std::vector<char>& t = texts.back();
        std::memcpy(t.data(), value.data(), std::min(value.size(), t.size()));
        const int16_t zero = 0;
        const int16_t f = EDT_TEXT(int16_t{0}, length, int16_t{0}, zero, velk::to_addr(t.data()), length, int16_t{0});
        if (f <= 0) return;
        shown.fields.push_back(f);
        MSK_FELD(int16_t{1}, f, field, mask);
    };
    for (size_t i = 0; i < values.texts.size() && i < std::size(kWidths); ++i)
        text_field(values.texts[i], kWidths[i], static_cast<int16_t>(i + 1));
    // The colours as colour fields: the foreground's components with its
    // swatch, the background as the nearest colour of the system palette.
    int16_t rgb[3] = {static_cast<int16_t>(values.foreground & 0xFF),
                      static_cast<int16_t>((values.foreground >> 8) & 0xFF),
                      static_cast<int16_t>((values.foreground >> 16) & 0xFF)};
    if (values.two_colour) {
        const int16_t disabled = 1, own_button = 0;
        const int16_t f = MAF_RGBCOL(disabled, velk::to_addr(&rgb[0]), velk::to_addr(&rgb[1]), velk::to_addr(&rgb[2]),
                                     own_button, kFieldForeground);
        if (f > 0) {
            shown.fields.push_back(f);
            MSK_FELD(int16_t{4}, f, kFieldForeground, mask);
        }
    } else {
        text_field(values.none, kWidthNone, kFieldNone);
    }
    int16_t background = GFXKIT_PALETTEINDEX(static_cast<int16_t>(values.background & 0xFF),
                                             static_cast<int16_t>((values.background >> 8) & 0xFF),
                                             static_cast<int16_t>((values.background >> 16) & 0xFF));
    if (background >= 0) {
        const int16_t display_only = 256;
        const int16_t f = MAF_BCOL(display_only, velk::to_addr(&background), kFieldBackground);
        if (f > 0) {
            shown.fields.push_back(f);
            MSK_FELD(int16_t{1}, f, kFieldBackground, mask);
        }
    }
    text_field(values.fitted, kWidthFitted, kFieldFitted);
    text_field(values.stamp[0], kWidthStamp, kFieldDate);
    text_field(values.stamp[1], kWidthStamp, static_cast<int16_t>(kFieldDate + 1));
    CATEXT(kTxtBlankPrompt, int16_t{0});
    shown.prompt = true;
    int16_t key = 0;
    MSK_BEARB(int16_t{0}, mask, key);
}

}  // namespace
}  // namespace imgsite

// A refused allocation ends the mask before or while it is built, said to
// the user: nothing of it stays on the screen, no raster stays open.
void RAL_INFO() {
    if (RB_AKTI(int16_t{1}) == 0) return;
    try {
        Shown shown;
        show_info(shown);
    } catch (const std::bad_alloc&) {
        message(kTxtNoMemory);
    }
}
