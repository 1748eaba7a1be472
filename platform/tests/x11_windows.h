// The windows of a virtual X server, found as a user finds them: by their
// title.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace plat_test {

// The top-level window named `name`, 0 when there is none (yet).
inline Window find_window(Display* d, const std::string& name) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
            if (name == title) found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace plat_test
