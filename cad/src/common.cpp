// State of the CAD core, its texts and protocol lines, the configuration
// record access, and the hooks the CAD core fills in the libraries below it
// (toolkit view, masks, menu path of the module switch),
// registered when the library is loaded.
#include <algorithm>
#include <cstring>
#include <new>

#include "block/heap.h"
#include "filesys/memmove.h"
#include "gfxkit/gfxkit.h"
#include "internal.h"
#include "menu_internal.h"
#include "runtime/texttables.h"
#include "screen/colors.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/modswitch.h"
#include "velk/texts.h"

namespace cad {
namespace {

State g_state;
ConfigRead g_read = nullptr;
ConfigWrite g_write = nullptr;
SymbolPoints g_symbols = nullptr;

// The toolkit's view: the pixel rectangle of the output area of the active
// graphics window, while a view is set up.
bool view_extent(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    const View& v = g_state.view;
    if (g_state.active <= 0 || !v.ready || v.width <= 0 || v.height <= 0) return false;
    left = v.x;
    top = v.y;
    right = v.x + v.width;
    bottom = v.y + v.height;
    return true;
}

bool graphics_area(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    const View& v = g_state.view;
    if (g_state.active <= 0 || v.width <= 0 || v.height <= 0) return false;
    x = v.x;
    y = v.y;
    w = v.width;
    h = v.height;
    return true;
}

int16_t screen_open() { return static_cast<int16_t>(CADINFO(int16_t{0})); }
// The module switch reads the answer: a path not stored is told on its
// protocol and not replayed at the return.
int16_t cad_path(int16_t mode, int16_t value) { return CADWES(mode, value); }
// After the module switch's configuration dialog the menu is shown again.
void redraw_menu() { CAM_ANZEIG(int16_t{0}); }

void register_hooks() {
    gfxkit::set_view_extent_hook(view_extent);
    gfxkit::set_graphics_area_hook(graphics_area);
    velk::mask::CadServices services;
    services.screen_open = screen_open;
    services.view_dialog = CADAUS;
    velk::mask::set_cad_services(services);
    velk::modswitch::set_cad_path_hook(cad_path);
    velk::modswitch::set_redraw_menu_hook(redraw_menu);
}

[[gnu::constructor]] void on_load() { register_hooks(); }

}  // namespace

State& st() { return g_state; }

void sections_to_bytes(const Sections& s, uint8_t* out) {
    for (int i = 0; i < kMaxSections; ++i) {
        velk::put_f32(out + 4 * i, s.xmin[i]);
        velk::put_f32(out + 80 + 4 * i, s.ymin[i]);
        velk::put_f32(out + 160 + 4 * i, s.xmax[i]);
        velk::put_f32(out + 240 + 4 * i, s.ymax[i]);
        out[320 + i] = static_cast<uint8_t>(s.level[i]);
        out[340 + i] = static_cast<uint8_t>(s.sibling[i]);
        out[360 + i] = static_cast<uint8_t>(s.parent[i]);
        out[380 + i] = static_cast<uint8_t>(s.last[i]);
    }
    velk::put_le16(out + 400, static_cast<uint16_t>(s.current));
    velk::put_le16(out + 402, static_cast<uint16_t>(s.count));
    velk::put_le16(out + 404, static_cast<uint16_t>(s.cur_level));
    velk::put_le16(out + 406, static_cast<uint16_t>(s.unused));
}

Sections sections_from_bytes(const uint8_t* in) {
    Sections s;
    for (int i = 0; i < kMaxSections; ++i) {
        s.xmin[i] = velk::get_f32(in + 4 * i);
        s.ymin[i] = velk::get_f32(in + 80 + 4 * i);
        s.xmax[i] = velk::get_f32(in + 160 + 4 * i);
        s.ymax[i] = velk::get_f32(in + 240 + 4 * i);
        s.level[i] = static_cast<int8_t>(in[320 + i]);
        s.sibling[i] = static_cast<int8_t>(in[340 + i]);
        s.parent[i] = static_cast<int8_t>(in[360 + i]);
        s.last[i] = static_cast<int8_t>(in[380 + i]);
    }
    s.current = velk::get_i16(in + 400);
    s.count = velk::get_i16(in + 402);
    s.cur_level = velk::get_i16(in + 404);
    s.unused = velk::get_i16(in + 406);
    return s;
}

ActiveSnapshot save_active() {
    const State& s = g_state;
    return {s.active, s.rec, s.view, s.sec, s.section_object};
}

void restore_active(const ActiveSnapshot& a) {
    State& s = g_state;
    s.active = a.active;
    s.rec = a.rec;
    s.view = a.view;
    s.sec = a.sec;
    s.section_object = a.section_object;
}

void call_routine(velk::addr32_t routine) {
    if (routine == 0) return;
    reinterpret_cast<void (*)()>(static_cast<uintptr_t>(routine))();
}

void host_redraw() { call_routine(g_state.rec.host); }

int16_t colour_index(int16_t logical) { return static_cast<int16_t>(GFARBE(logical) & 0xFF); }

// A hook stands outside the export guards: memory it is refused is a failed
// read or write, as the guarded CNF_LES and CNF_SHR answer it.
int16_t config_read(int16_t kind, int16_t record, void* buffer, int16_t length) {
    if (g_read != nullptr) try {
            return g_read(kind, record, buffer, length);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    return CNF_LES(kind, record, velk::to_addr(buffer), length);
}

int16_t config_write(int16_t kind, int16_t record, const void* buffer, int16_t length) {
    if (g_write != nullptr) try {
            return g_write(kind, record, buffer, length);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    return CNF_SHR(kind, record, velk::to_addr(buffer), length);
}

std::string text(int number) {
    std::string_view raw;
    if (!velk::texttable_text("_CAD.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

std::string_view text_view(int number) noexcept {
    std::string_view raw;
    if (!velk::texttable_text("_CAD.DLL", number, raw)) return {};
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    return raw;
}

namespace {
int32_t copy_text(int number, char* field, size_t size) noexcept {
    std::string_view raw;
    if (!velk::texttable_text("_CAD.DLL", number, raw)) return 0;
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    const size_t n = std::min(raw.size(), size);
    std::memcpy(field, raw.data(), n);
    return static_cast<int32_t>(n);
}
}  // namespace

void message_box(int caption_text, int message_text) noexcept {
    // On the stack: a box that tells a failure must not fail for memory.
    char caption[160], message[1024];
    const int32_t caption_len = copy_text(caption_text, caption, sizeof caption);
    const int32_t message_len = copy_text(message_text, message, sizeof message);
    FILESYS_WINMLD(caption, caption_len, message, message_len);
}

void protocol_line(std::string_view line) noexcept { velk::texts::protocol_line(line); }

void protocol(int format_text, std::initializer_list<rt::Arg> items) noexcept {
    velk::texts::protocol_text("_CAD.DLL", format_text, 160, items);
}

void set_symbol_points(SymbolPoints fn) { g_symbols = fn; }

bool symbol_points(int16_t number, const float*& pairs, int32_t& count) {
    return g_symbols != nullptr && g_symbols(number, pairs, count);
}

void set_config_hooks(ConfigRead read, ConfigWrite write) {
    g_read = read;
    g_write = write;
}

void section_record(uint8_t* out) { sections_to_bytes(g_state.sec, out); }

const char* caption() { return g_state.caption.c_str(); }

Layout layout() { return g_state.lay; }

void transform(int16_t& px0, int16_t& py0, float& sx, float& sy) {
    px0 = g_state.view.px0;
    py0 = g_state.view.py0;
    sx = g_state.view.sx;
    sy = g_state.view.sy;
}

void reset() {
    g_state = State{};
    primitives_reset();
    linetypes_reset();
    g_read = nullptr;
    g_write = nullptr;
    set_test_geometry(nullptr);
    menu::menu_reset();
    menu::rubber_reset();
    sym::reset();
    register_hooks();
}

}  // namespace cad
