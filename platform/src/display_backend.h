// The seam between the display and the back end that shows its window.
#pragma once

#include <deque>
#include <memory>

#include "platform/display.h"

namespace plat::detail {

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
};

std::unique_ptr<WindowBackend> make_x11_backend();
// The screen of an X display, for the window's size; false without one.
bool x11_screen_metrics(const std::string& display_name, ScreenMetrics& m);

}  // namespace plat::detail
