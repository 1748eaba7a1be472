// The seam between message_box and the back end that shows the box. The
// headless back end is the default and every test's; a window-system back
// end registers itself here.
#pragma once

#include <string>
#include <string_view>

#include "platform/msgbox.h"

namespace plat::detail {

class BoxBackend {
  public:
    virtual ~BoxBackend() = default;
    // Shows the box (caption and text in code page 850) and returns the button chosen.
    virtual Answer show(std::string_view caption, std::string_view text, Buttons buttons, Icon icon) = 0;
};

// Installs a back end (nullptr: back to the headless one). The caller keeps ownership.
void set_box_backend(BoxBackend* backend);

// The button a box answers with when nobody chooses: its first one.
Answer first_button(Buttons buttons);
bool has_button(Buttons buttons, Answer answer);

// Shows the box in a window of its own on the X display named (empty: the
// one DISPLAY names). False when no display can be opened.
bool x11_box(const std::string& display, std::string_view caption, std::string_view text, Buttons buttons,
             Answer& answer);

}  // namespace plat::detail
