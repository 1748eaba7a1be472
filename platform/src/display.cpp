// The main window: its back buffer, palette, input queue and back end.
//
// The back buffer always holds the whole picture; the window receives
// copies of its rectangles (display_present), so a repaint is a plain copy.
// The headless back end keeps what the window shows as a bitmap of its own,
// which lets tests check that window and back buffer agree.
#include <algorithm>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>

#include "display_backend.h"
#include "platform/cp850.h"
#include "platform/display.h"

namespace plat {
namespace {

// Keeps the one main window of the process and passes each request on to the back end chosen when
// it was opened. Callers open the window, draw palette indexes into the back buffer and then
// present rectangles of it; input comes back through a queue that the back end's pump and
// display_post_event both fill. All of this lives in a single state object reached through st(),
// which has no lock. While no window is open, requests that need one do nothing or report failure,
// but the queue, palette, bell count and pointer shape still work.
ScreenMetrics headless_metrics();

// A window in memory only. It stores palette indexes as the back buffer does, and colours come in
// only when the window is read.
class HeadlessWindow final : public detail::WindowBackend {
  public:
    explicit HeadlessWindow(const ScreenMetrics& m) : metrics_(m) {}
    bool open(const WindowSpec& spec, const std::string&) override {
        image_ = Bitmap(spec.width, spec.height, 0);
        return true;
    }
    void set_title(const std::string&) override {}
    // Copies just the given rectangle, so a drawn area that was never presented stays different
    // from the back buffer and a test can notice it.
    bool present(const Bitmap& back, const Palette&, const Rect& r) override {
        blit(image_, r.left, r.top, back, r.left, r.top, r.width(), r.height());
        return true;
    }
    bool read_window(const Palette& palette, std::vector<Rgb>& pixels, int32_t& width, int32_t& height) override {
        width = image_.width;
        height = image_.height;
        pixels.resize(image_.pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = palette[image_.pixels[i]];
        return true;
    }
    // Returns at once whatever the wait, which is why display_next_event does its own sleeping for
    // this back end.
    void pump(int32_t, std::deque<InputEvent>&, const Bitmap&, const Palette&) override {}
    // The frame of the window takes its borders and caption from the outer size.
    void client_size(int32_t& width, int32_t& height) override {
        // The bitmap's size counts as the outer size. With 640x480, borders of 4 and a caption of
        // 20, the client area is 632x452; a window smaller than its frame gives 0, not a negative
        // size.
        width = std::max(image_.width - 2 * metrics_.border_width, 0);
        height = std::max(image_.height - metrics_.caption_height - 2 * metrics_.border_height, 0);
    }
    bool minimised() override { return false; }
    bool send_key(const std::string&, bool) override { return false; }
    // No loudspeaker here: the count of display_bell is all a beep leaves.
    void bell() override {}
    void set_pointer(Pointer) override {}
    bool warp_pointer(int32_t, int32_t) override { return false; }

  private:
    ScreenMetrics metrics_;
    Bitmap image_;
};

// At this length display_present drops the older half, 2048 entries, before it adds the next one.
constexpr size_t kPresentLogMax = 4096;

// A null backend means that no window is open. The kind and x_display of the last window outlive
// its closing, until the next open or display_reset.
struct DisplayState {
    std::unique_ptr<detail::WindowBackend> backend;
    DisplayBackend kind = DisplayBackend::kHeadless;
    Bitmap back;
    Palette palette{};
    std::deque<InputEvent> events;
    std::vector<Rect> present_log;
    ScreenMetrics headless_screen;
    bool headless_screen_set = false;
    std::string x_display;
    int32_t bells = 0;
    Pointer pointer = Pointer::kArrow;
};

DisplayState& st() {
    static DisplayState s;
    return s;
}

// An unset variable matches no value, not even an empty one.
bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::string_view(v) == value;
}

// A screen set by display_set_headless_screen wins over VELK_SCREEN, which wins over the defaults
// of ScreenMetrics. "800x600" sets both sizes; if either number is outside 64..16384 the whole
// setting is ignored.
ScreenMetrics headless_metrics() {
    DisplayState& s = st();
    if (s.headless_screen_set) return s.headless_screen;
    ScreenMetrics m;
    if (const char* e = std::getenv("VELK_SCREEN"); e != nullptr) {
        int w = 0, h = 0;
        if (std::sscanf(e, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 && h <= 16384) {
            m.full_client_width = w;
            m.full_client_height = h;
        }
    }
    return m;
}

}  // namespace

// The environment is asked only for kAuto. Any VELK_TEST text that is not empty, even "0", selects
// the headless back end.
DisplayBackend display_choose_backend(DisplayBackend wanted) {
    if (wanted != DisplayBackend::kAuto) return wanted;
    const char* d = std::getenv("DISPLAY");
    const char* t = std::getenv("VELK_TEST");
    if (d == nullptr || *d == '\0' || (t != nullptr && *t != '\0') || env_is("VELK_DISPLAY", "headless"))
        return DisplayBackend::kHeadless;
    return DisplayBackend::kX11;
}

// An open window decides by its own kind; without one, the back end that kAuto would choose now
// decides. If the X11 query fails, the headless figures are given instead.
ScreenMetrics display_screen_metrics() {
    DisplayState& s = st();
    if (s.backend != nullptr ? s.kind == DisplayBackend::kX11
                             : display_choose_backend(DisplayBackend::kAuto) == DisplayBackend::kX11) {
        ScreenMetrics m;
        if (detail::x11_screen_metrics(s.x_display, m)) return m;
    }
    return headless_metrics();
}

// A headless window that is already open keeps the copy of the metrics it was made with.
void display_set_headless_screen(const ScreenMetrics& m) {
    st().headless_screen = m;
    st().headless_screen_set = true;
}

// Gives 0 on success, -1 when a window is already open and -2 when the back end can't be made or
// opened. The shared state is changed only after the back end has opened, so a failed call leaves
// it as it was. Palette and queued events carry over into the new window.
int32_t display_open(const WindowSpec& spec) {
    DisplayState& s = st();
    if (s.backend != nullptr) return -1;
    const DisplayBackend kind = display_choose_backend(spec.backend);
    std::unique_ptr<detail::WindowBackend> be;
    if (kind == DisplayBackend::kX11)
        be = detail::make_x11_backend();
    else
        be = std::make_unique<HeadlessWindow>(headless_metrics());
    if (be == nullptr) return -2;
    WindowSpec sized = spec;
    // Sizes of zero or less become 1, and the back buffer below gets the same size as the window.
    sized.width = std::max(spec.width, 1);
    sized.height = std::max(spec.height, 1);
    if (!be->open(sized, cp850_to_utf8(spec.title))) return -2;
    s.backend = std::move(be);
    s.kind = kind;
    s.x_display = spec.x_display;
    s.back = Bitmap(sized.width, sized.height, 0);
    s.present_log.clear();
    s.pointer = Pointer::kArrow;
    return 0;
}

// Events not yet fetched are lost. The palette, present log and bell count stay; display_reset
// clears those too.
void display_close() {
    DisplayState& s = st();
    s.backend.reset();
    s.back = Bitmap();
    s.events.clear();
}

bool display_is_open() { return st().backend != nullptr; }
DisplayBackend display_backend() { return st().kind; }

void display_set_title(std::string_view title_cp850) {
    if (st().backend != nullptr) st().backend->set_title(cp850_to_utf8(title_cp850));
}

void display_client_size(int32_t& width, int32_t& height) {
    width = height = 0;
    if (st().backend != nullptr) st().backend->client_size(width, height);
}

bool display_minimised() { return st().backend != nullptr && st().backend->minimised(); }

// Drawing here shows nothing until a present call. Opening or closing the window replaces the
// bitmap, so pointers to its pixels must not be kept across either.
Bitmap& display_back_buffer() { return st().back; }

const Palette& display_palette() { return st().palette; }

// The pixels are palette indexes, so a new palette can change the colour of any of them and the
// whole window is sent again.
void display_set_palette(const Palette& palette) {
    st().palette = palette;
    display_present_all();
}

bool display_present(const Rect& r) {
    DisplayState& s = st();
    if (s.backend == nullptr) return false;
    // The log is for tests; it never grows without bound.
    if (s.present_log.size() >= kPresentLogMax)
        s.present_log.erase(s.present_log.begin(), s.present_log.begin() + kPresentLogMax / 2);
    try {
        // The rectangle is logged as asked for, before clipping, even if it lies wholly outside
        // the buffer.
        s.present_log.push_back(r);
    } catch (const std::bad_alloc&) {
        // The log is the tests' record only: an entry memory is refused for is
        // left out, and the window is still shown.
    }
    const Rect box = intersect(r, s.back.bounds());
    // Nothing left after clipping counts as success; false is for a missing window or a back end
    // that failed.
    if (box.empty()) return true;
    return s.backend->present(s.back, s.palette, box);
}

// Goes straight to the back end, so these repaints leave no entry in the present log.
void display_present_all() {
    DisplayState& s = st();
    if (s.backend != nullptr) s.backend->present(s.back, s.palette, s.back.bounds());
}

const std::vector<Rect>& display_present_log() { return st().present_log; }
void display_clear_present_log() { st().present_log.clear(); }

bool display_read_window(std::vector<Rgb>& pixels, int32_t& width, int32_t& height) {
    DisplayState& s = st();
    if (s.backend == nullptr) return false;
    return s.backend->read_window(s.palette, pixels, width, height);
}

// Takes the oldest event, waiting up to wait_ms for one; false means that none came and ev is
// untouched.
bool display_next_event(InputEvent& ev, int32_t wait_ms) {
    DisplayState& s = st();
    if (wait_ms <= 0) {
        // A look without waiting needs no clock: statement loops ask it often.
        if (s.backend != nullptr) s.backend->pump(0, s.events, s.back, s.palette);
        if (s.events.empty()) return false;
        ev = s.events.front();
        s.events.pop_front();
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
    for (;;) {
        if (s.backend != nullptr) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // With an event already queued the pump gets no waiting time, otherwise what is left
            // until the deadline, held at 0 once that has passed.
            s.backend->pump(s.events.empty() ? static_cast<int32_t>(std::max<int64_t>(left.count(), 0)) : 0, s.events,
                            s.back, s.palette);
        }
        if (!s.events.empty()) {
            ev = s.events.front();
            s.events.pop_front();
            return true;
        }
        // Tested after the pump and the queue, so an event that arrives right at the deadline is
        // still delivered.
        if (std::chrono::steady_clock::now() >= until) return false;
        // Nothing else blocks in this case, and without the short sleep the loop would keep a
        // processor busy until the deadline.
        if (s.backend == nullptr || s.kind == DisplayBackend::kHeadless)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Joins the same queue as the back end's input, behind what is waiting there, and needs no open
// window.
void display_post_event(const InputEvent& ev) { st().events.push_back(ev); }

bool display_x11_send_key(std::string_view keysym_name, bool press) {
    DisplayState& s = st();
    return s.backend != nullptr && s.backend->send_key(std::string(keysym_name), press);
}

void display_bell() {
    DisplayState& s = st();
    ++s.bells;
    if (s.backend != nullptr) s.backend->bell();
}

int32_t display_bell_count() { return st().bells; }

// The shape is remembered without a window too, but display_open sets it back to the arrow.
void display_set_pointer(Pointer shape) {
    DisplayState& s = st();
    s.pointer = shape;
    if (s.backend != nullptr) s.backend->set_pointer(shape);
}

Pointer display_pointer() { return st().pointer; }

bool display_warp_pointer(int32_t x, int32_t y) {
    DisplayState& s = st();
    if (s.backend == nullptr || !s.backend->warp_pointer(x, y)) return false;
    // Moves still queued tell of positions from before the jump and would take the program back
    // there. Other events stay, and a failed warp removes nothing.
    std::erase_if(s.events, [](const InputEvent& e) { return e.kind == InputEvent::Kind::kMouseMove; });
    return true;
}

bool display_query_pointer(int32_t& x, int32_t& y) {
    DisplayState& s = st();
    return s.backend != nullptr && s.backend->query_pointer(x, y);
}

namespace detail {

// The clipboard code asks this first. Without a window, or with a back end that has no clipboard,
// all four calls give false and the process's own list is used alone.
bool system_clipboard() { return st().backend != nullptr && st().backend->has_clipboard(); }
bool system_clipboard_claim(const ClipText* text) { return system_clipboard() && st().backend->clipboard_claim(text); }
bool system_clipboard_owned() { return system_clipboard() && st().backend->clipboard_owned(); }
bool system_clipboard_fetch(std::string& utf8) { return system_clipboard() && st().backend->clipboard_fetch(utf8); }

}  // namespace detail

// Puts the state back for a fresh start. Clearing the flag is enough to drop the set headless
// screen, since its stored metrics are read only while the flag is true.
void display_reset() {
    display_close();
    DisplayState& s = st();
    s.bells = 0;
    s.palette = Palette{};
    s.present_log.clear();
    s.headless_screen_set = false;
    s.kind = DisplayBackend::kHeadless;
    s.pointer = Pointer::kArrow;
    // The next window's screen is DISPLAY's again, not the last window's.
    s.x_display.clear();
}

}  // namespace plat
