// Another program on the user's desktop, for the x11 tests: a client of the
// virtual X server of its own that reads and offers the clipboard, looks at
// the pointer and at the program's window as the window manager sees it, or
// plays a window manager's part. No X type shows here: the tests of the
// libraries above the platform include this header only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plat_test {

class X11Peer {
  public:
    explicit X11Peer(std::string display);
    ~X11Peer();
    X11Peer(const X11Peer&) = delete;
    X11Peer& operator=(const X11Peer&) = delete;

    // False when the server cannot be reached.
    bool ok() const;

    // The program's top-level window, found by its title; 0 when none.
    unsigned long window(const std::string& title) const;

    // ---- The clipboard ----
    // Reads the CLIPBOARD selection as the target ("UTF8_STRING", "STRING",
    // "TEXT"; "TARGETS" gives the names of the offered targets, one a line).
    // Waits for the owner's answer as a program does; false without one.
    // Safe from another thread than the program's.
    bool read_clipboard(const std::string& target, std::string& out) const;
    // Takes the CLIPBOARD over and offers the text as UTF8_STRING and STRING
    // from a thread of its own until `stop_offering` or until another client
    // takes it over. With `pieces` above 0, the text goes out in an INCR
    // transfer of pieces of that many bytes.
    bool offer_clipboard(const std::string& utf8, size_t pieces = 0);
    void stop_offering();
    // Whether it still owns the clipboard (another client took it over).
    bool still_offering() const { return offering_.load(); }

    // ---- The pointer ----
    // Moves the pointer as the user does, to (x, y) of the window.
    void move_pointer(unsigned long window, int x, int y) const;
    // Where the pointer is, relative to the window.
    bool pointer(unsigned long window, int& x, int& y) const;
    // Gives the keyboard focus to the window (0: to no window), as a click
    // on another program's window does.
    void focus(unsigned long window) const;
    // The pointer's picture as the server shows it now (XFixes): ARGB pixels.
    struct PointerImage {
        int width = 0, height = 0;
        std::vector<uint32_t> argb;
        bool empty() const;  // every pixel transparent
        friend bool operator==(const PointerImage&, const PointerImage&) = default;
    };
    bool pointer_image(PointerImage& image) const;
    // The picture of a shape of the cursor font (XC_watch is 150,
    // XC_left_ptr 68), shown in a window of the peer's own for a moment.
    bool font_pointer_image(unsigned shape, PointerImage& image) const;

    // ---- The window as the window manager sees it ----
    struct SizeHints {
        bool has_min = false, has_max = false;
        int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
    };
    bool size_hints(unsigned long window, SizeHints& hints) const;
    // The names of the atoms a property of the window holds.
    std::vector<std::string> atoms(unsigned long window, const std::string& property) const;
    // The functions and decorations of the Motif hints (-1 when unset).
    bool motif_hints(unsigned long window, long& functions, long& decorations) const;
    // Acts as a window manager that keeps panels off the given work area:
    // names a check window on the root and the work area of the desktop.
    bool pretend_window_manager(int width, int height);

  private:
    struct Server;
    std::string display_;
    std::unique_ptr<Server> server_;
    std::thread offer_thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> offering_{false};
};

}  // namespace plat_test
