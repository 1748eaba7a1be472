// The seam between the display and the back end that shows its window.
#pragma once

#include <deque>
#include <memory>

#include "platform/display.h"

namespace plat::detail {

// A text offered on the window system's clipboard, in both of its forms.
struct ClipText {
    std::string utf8;
    std::string latin1;  // characters outside Latin-1 as '?'
};

class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    // Opens the window of the outer size; false when it cannot.
    virtual bool open(const WindowSpec& spec, const std::string& title_utf8) = 0;
    virtual void set_title(const std::string& title_utf8) = 0;
    // Shows a rectangle of the back buffer.
    virtual bool present(const Bitmap& back, const Palette& palette, const Rect& r) = 0;
    virtual bool read_window(const Palette& palette, std::vector<Rgb>& pixels, int32_t& width, int32_t& height) = 0;
    // Moves the window system's pending input to `out`, waiting up to wait_ms
    // for some; repaints from the back buffer what the window system asks for.
    virtual void pump(int32_t wait_ms, std::deque<InputEvent>& out, const Bitmap& back, const Palette& palette) = 0;
    virtual void client_size(int32_t& width, int32_t& height) = 0;
    virtual bool minimised() = 0;
    // For tests: a key press or release sent through the window system.
    virtual bool send_key(const std::string& keysym_name, bool press) = 0;
    // Rings the window system's bell.
    virtual void bell() = 0;
    virtual void set_pointer(Pointer shape) = 0;
    // Moves the real pointer; false where there is none.
    virtual bool warp_pointer(int32_t x, int32_t y) = 0;
    // Where the real pointer is, relative to the client area; false where there is none.
    virtual bool query_pointer(int32_t& x, int32_t& y) {
        (void)x;
        (void)y;
        return false;
    }

    // The window system's clipboard (x11; the headless window has none).
    virtual bool has_clipboard() { return false; }
    // Takes the clipboard over, offering the text (null: nothing, as after
    // emptying it); false when the window system refused.
    virtual bool clipboard_claim(const ClipText* text) {
        (void)text;
        return false;
    }
    // Whether the window still owns the clipboard.
    virtual bool clipboard_owned() { return false; }
    // The text another client owning the clipboard gives (UTF-8); false when
    // there is no owner, no text or no answer in time.
    virtual bool clipboard_fetch(std::string& utf8) {
        (void)utf8;
        return false;
    }
};

std::unique_ptr<WindowBackend> make_x11_backend();

// The clipboard of the open window's system, for the clipboard of the
// process: whether there is one, and the calls above on it.
bool system_clipboard();
bool system_clipboard_claim(const ClipText* text);
bool system_clipboard_owned();
bool system_clipboard_fetch(std::string& utf8);
// The screen of an X display, for the window's size; false without one.
bool x11_screen_metrics(const std::string& display_name, ScreenMetrics& m);

}  // namespace plat::detail
