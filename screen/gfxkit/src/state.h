// Static state of the graphics toolkit and the helpers its parts share.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/msgbox.h"

namespace gfxkit::detail {

// The hooks as set; null means the default.
struct Hooks {
    ViewExtentHook view_extent = nullptr;
    GraphicsAreaHook graphics_area = nullptr;
    ScreenAttributeHook screen_attribute = nullptr;
    GraphicsColourHook graphics_colour = nullptr;
    ActivateWindowHook activate_window = nullptr;
    RestoreWindowHook restore_window = nullptr;
    FileFieldHook file_field = nullptr;
    FileIndexHook file_index = nullptr;
    FileIndexStoreHook file_index_store = nullptr;
};

// The custom colours of the colour dialog, kept for the whole run.
constexpr int kCustomColours = 16;
using CustomColours = std::array<std::array<int16_t, 3>, kCustomColours>;
constexpr CustomColours initial_custom_colours() {
    CustomColours c{};
    for (auto& e : c) e = {0, 0, 255};
    return c;
}

// Handle values are addresses of these objects (only this library reads them).
struct Token {
    int kind;
};

struct State {
    bool window = false;
    int32_t instance = 0;
    bool palette_alive = false;
    plat::Palette palette{};
    plat::Bitmap* back = nullptr;  // the bitmap the memory DC draws into
    int32_t font = 0;              // screen font (platform font handle), 0 none
    MapAttr map_attr{0, 0};
    int16_t cell_height = 0, cell_width = 0, overhang = 0;
    int16_t client_width = 0, client_height = 0;  // 0: not yet taken
    std::vector<int16_t> inverse = std::vector<int16_t>(256 * 256, 0);
    bool key101 = false;
    std::optional<plat::Region> clip;  // the stored clip region
    bool clip_selected = false;
    std::optional<plat::Region> temp_clip;  // a call's own clip rectangle
    bool cross_visible = false;
    int32_t cross_x = 0, cross_y = 0;
    int16_t transparent[3] = {0, 0, 0};
    std::set<plat::Bitmap*> maps;  // saved screen areas not yet freed
    bool capture_highlight = false;
    int16_t capture_object = 0;
    CustomColours custom = initial_custom_colours();
    int next_custom = 0;  // the custom colour the next "add" fills
    Hooks hooks;
};

State& state();

// Handle tokens.
extern Token g_window_token, g_window_dc_token, g_memory_dc_token, g_palette_token;
plat::Bitmap& initial_bitmap();

// A message of this library's text table ("%d" and "%s" filled in order;
// line breaks of the text become "\n").
struct Arg {
    Arg(int32_t v) : text(std::to_string(v)) {}
    Arg(const std::string& s) : text(s) {}
    std::string text;
};
std::string text(int number);
std::string fill(std::string_view format, std::initializer_list<Arg> args);
void message(int caption, int text_number, plat::Icon icon, std::initializer_list<Arg> args = {}) noexcept;

// Text numbers (texts/gfxkit.vtx).
enum Txt : int {
    kTxtConfCaption = 16300,
    kTxtConfKey0,
    kTxtConfKey8,
    kTxtConfKey9,
    kTxtConfKey101,
    kTxtConfKey102,
    kTxtConfUnknown,
    kTxtFontCaption = 16310,
    kTxtTextMetrics,
    kTxtFontTooFew,
    kTxtFontTooMany,
    kTxtEndCaption = 16320,
    kTxtLineCaption = 16330,
    kTxtPenNotCreated,
    kTxtDeletePen,
    kTxtPoly4Caption,
    kTxtPenNotDeleted,
    kTxtPenNotMade,
    kTxtBrushNotDeleted,
    kTxtBrushNotMade,
    kTxtRectCaption,
    kTxtReckCaption,
    kTxtBrushNotCreated,
    kTxtBrushNotDel2,
    kTxtTextCaption,
    kTxtTextLength0,
    kTxtMaplesCaption = 16350,
    kTxtNoBitmap,
    kTxtCompNotSelected,
    kTxtBmpNotSelected,
    kTxtMapshrCaption,
    kTxtMapIsBack,
    kTxtCouldNotSelect,
    kTxtMapshrError,
    kTxtBadColour,
    kTxtMaplesError,
    kTxtInvalidKey,
    kTxtFreeCaption,
    kTxtFreeBack,
    kTxtCompNotDeleted,
    kTxtRastCaption = 16370,
    kTxtBadHeader = 16387,
    kTxtZeigCaption,
    kTxtHlesHeading = 16390,
    kTxtHlesFirstField,
    kTxtFontNotStored = 22106,
};

// The palette entries of the system (flag bytes aside).
const plat::Palette& system_palette();

// Whether the stored or a temporary clip applies, and which region.
const plat::Region* current_clip();
plat::Canvas canvas();
// Copies a back-buffer rectangle to the window; false when it cannot.
bool present(const plat::Rect& r);
// Colour that XOR-combined with the background index shows the foreground.
uint8_t xor_pen(int32_t pair);
// Client size and cell geometry (taken once).
void client_size(int16_t& width, int16_t& height);
// The view's pixel rectangle (corners included): the hook's or the client area.
void view_extent(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
int16_t screen_attribute(int16_t logical);
int16_t graphics_colour(int16_t logical);
int16_t inverse_colour(int32_t background, int32_t foreground);
// The capture colour of Alt+F10 (inverse of background BFARBE 49, palette index 29).
uint8_t capture_colour();

}  // namespace gfxkit::detail
