// The x11 back end: the back buffer shown in a real window through Xlib.
//
// The window's content is the back buffer turned into true colour through
// the palette (an XImage put on every present, the whole buffer on an
// expose). Keys and mouse buttons become input events, translated as the
// window system the program was written for did it: Alt pressed and
// released alone, a character code typed on the number pad with Alt held,
// dead keys with the key after them, the keypad without NumLock as the
// cursor and editing keys. X errors are reported on standard error and
// never end the process.
//
// The window cannot be resized: its size hints make the minimum its maximum.
// A maximised window asks the window manager for that state (where one
// runs) and keeps the size the manager gives it. The pointer takes the
// shapes the message loop asks for; a warp of the pointer reports no move.
// The pointer leaving the window and the window losing or gaining the
// focus are events too (the cross-hair gives way to the pointer).
//
// The clipboard is the CLIPBOARD selection: a text put on it makes the
// window its owner, which answers other clients' requests (UTF8_STRING,
// STRING, TEXT, TARGETS) while the program waits for input; another
// owner's text is asked for and waited on (INCR transfers too), every other
// event staying queued meanwhile.
#include <memory>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "display_backend.h"
#include "platform/cp850.h"

namespace plat::detail {
namespace {

int on_x_error(Display* d, XErrorEvent* e) {
    char text[128] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "x11: %s (request %d)\n", text, e->request_code);
    return 0;
}

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int bits_of(unsigned long mask) {
    int n = 0;
    for (; mask != 0; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
}

Key key_of(KeySym sym) {
    switch (sym) {
        case XK_Escape: return Key::kEscape;
        case XK_Return:
        case XK_KP_Enter: return Key::kEnter;
        case XK_Tab:
        case XK_ISO_Left_Tab: return Key::kTab;
        case XK_BackSpace: return Key::kBackspace;
        case XK_Insert:
        case XK_KP_Insert: return Key::kInsert;
        case XK_Delete:
        case XK_KP_Delete: return Key::kDelete;
        case XK_Home:
        case XK_KP_Home: return Key::kHome;
        case XK_End:
        case XK_KP_End: return Key::kEnd;
        case XK_Prior:
        case XK_KP_Prior: return Key::kPageUp;
        case XK_Next:
        case XK_KP_Next: return Key::kPageDown;
        case XK_Left:
        case XK_KP_Left: return Key::kLeft;
        case XK_Right:
        case XK_KP_Right: return Key::kRight;
        case XK_Up:
        case XK_KP_Up: return Key::kUp;
        case XK_Down:
        case XK_KP_Down: return Key::kDown;
        default: break;
    }
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<Key>(static_cast<int>(Key::kF1) + static_cast<int>(sym - XK_F1));
    return Key::kNone;
}

bool is_alt(KeySym sym) { return sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R; }

// The digit of a number-pad key, with NumLock or without; -1 for others.
int keypad_digit(KeySym sym) {
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<int>(sym - XK_KP_0);
    switch (sym) {
        case XK_KP_Insert: return 0;
        case XK_KP_End: return 1;
        case XK_KP_Down: return 2;
        case XK_KP_Next: return 3;
        case XK_KP_Left: return 4;
        case XK_KP_Begin: return 5;
        case XK_KP_Right: return 6;
        case XK_KP_Home: return 7;
        case XK_KP_Up: return 8;
        case XK_KP_Prior: return 9;
        default: return -1;
    }
}

// A dead key: its accent alone (after a blank, or before a letter it does
// not go with) and the letters it puts its accent on. Code points are
// Latin-1, which code page 850 holds whole.
struct DeadKey {
    KeySym sym;
    uint32_t accent;
    const char* bases;
    const char* accented;
};
constexpr DeadKey kDeadKeys[] = {
    {XK_dead_grave, 0x60, "aeiouAEIOU", "\xe0\xe8\xec\xf2\xf9\xc0\xc8\xcc\xd2\xd9"},
    {XK_dead_acute, 0xb4, "aeiouyAEIOUY", "\xe1\xe9\xed\xf3\xfa\xfd\xc1\xc9\xcd\xd3\xda\xdd"},
    {XK_dead_circumflex, 0x5e, "aeiouAEIOU", "\xe2\xea\xee\xf4\xfb\xc2\xca\xce\xd4\xdb"},
    {XK_dead_tilde, 0x7e, "anoANO", "\xe3\xf1\xf5\xc3\xd1\xd5"},
    {XK_dead_diaeresis, 0xa8, "aeiouyAEIOU", "\xe4\xeb\xef\xf6\xfc\xff\xc4\xcb\xcf\xd6\xdc"},
    {XK_dead_cedilla, 0xb8, "cC", "\xe7\xc7"},
    {XK_dead_abovering, 0xb0, "aA", "\xe5\xc5"},
};

const DeadKey* dead_key(KeySym sym) {
    for (const DeadKey& d : kDeadKeys)
        if (d.sym == sym) return &d;
    return nullptr;
}

// The core modifier bit a key sets while it is held (0: none).
unsigned modifier_mask(Display* d, KeyCode code) {
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (map == nullptr) return 0;
    unsigned mask = 0;
    for (int m = 0; m < 8 && mask == 0; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[m * map->max_keypermod + k] == code) mask = 1u << m;
    XFreeModifiermap(map);
    return mask;
}

// A window manager runs when the root names a check window that names
// itself (the manager's own protocol).
bool wm_runs(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    auto child_of = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
            data != nullptr && type == XA_WINDOW && format == 32 && n == 1)
            found = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data != nullptr) XFree(data);
        return found;
    };
    const Window w = child_of(DefaultRootWindow(d));
    return w != None && child_of(w) == w;
}

// The work area the window manager leaves free of its panels (of the first
// desktop); false without one.
bool work_area(Display* d, int32_t& width, int32_t& height) {
    if (!wm_runs(d)) return false;
    const Atom area = XInternAtom(d, "_NET_WORKAREA", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool ok = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), area, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32 && n == 4) {
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        if (v[2] >= 64 && v[3] >= 64 && v[2] <= 16384 && v[3] <= 16384) {
            width = static_cast<int32_t>(v[2]);
            height = static_cast<int32_t>(v[3]);
            ok = true;
        }
    }
    if (data != nullptr) XFree(data);
    return ok;
}

// The "no" pointer: a circle with a bar from top left to bottom right,
// outlined in white (16 x 16, hot spot in the middle).
constexpr int kNoSize = 16;
bool no_pointer_pixel(int x, int y, int grow) {
    const double dx = x - 7.5, dy = y - 7.5, r = std::sqrt(dx * dx + dy * dy);
    const bool ring = r <= 7.5 + grow - 0.5 && r >= 5.0 - grow;
    const bool bar = std::abs(dx - dy) <= 1.5 + grow && r <= 7.0 + grow;
    return ring || bar;
}

Cursor bitmap_cursor(Display* d, Window w, bool empty) {
    std::array<unsigned char, kNoSize * kNoSize / 8> shape{}, mask{};
    if (!empty) {
        for (int y = 0; y < kNoSize; ++y)
            for (int x = 0; x < kNoSize; ++x) {
                const size_t at = static_cast<size_t>(y * kNoSize + x) / 8;
                const auto bit = static_cast<unsigned char>(1u << (x % 8));  // bitmaps are LSB first
                if (no_pointer_pixel(x, y, 0)) shape[at] |= bit;
                if (no_pointer_pixel(x, y, 1)) mask[at] |= bit;
            }
    }
    Pixmap source = XCreateBitmapFromData(d, w, reinterpret_cast<const char*>(shape.data()), kNoSize, kNoSize);
    Pixmap cut = XCreateBitmapFromData(d, w, reinterpret_cast<const char*>(mask.data()), kNoSize, kNoSize);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    const Cursor c = XCreatePixmapCursor(d, source, cut, &black, &white, kNoSize / 2, kNoSize / 2);
    XFreePixmap(d, source);
    XFreePixmap(d, cut);
    return c;
}

// Bounds of a clipboard transfer: what the server takes in one request, and
// what is taken from another client at most (an INCR transfer included).
constexpr size_t kMaxClipBytes = size_t{16} << 20;
// How long another client may take to answer a request for its text.
constexpr auto kClipAnswerTime = std::chrono::seconds(5);

// Latin-1 as UTF-8.
std::string latin1_to_utf8(const unsigned char* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) append_utf8(out, p[i]);
    return out;
}

// The events made of one X event, until the caller's queue took them.
// An X event is taken off the server's queue only when this is empty
// again, and it makes at most two events: the room is fixed, so taking
// an event needs no memory, and a push the caller's queue refuses
// leaves the rest here for the next pump: no key is lost.
class Held {
  public:
    void push_back(const InputEvent& ev) {
        if (n_ < events_.size()) events_[(first_ + n_++) % events_.size()] = ev;
    }
    bool empty() const { return n_ == 0; }
    const InputEvent& front() const { return events_[first_]; }
    void pop_front() {
        first_ = (first_ + 1) % events_.size();
        --n_;
    }

  private:
    std::array<InputEvent, 4> events_{};
    size_t first_ = 0, n_ = 0;
};

class X11Window final : public WindowBackend {
  public:
    ~X11Window() override {
        if (image_ != nullptr) XDestroyImage(image_);  // frees the pixel buffer too
        if (sender_ != nullptr) XCloseDisplay(sender_);
        if (dpy_ != nullptr) {
            for (Cursor c : cursors_)
                if (c != None) XFreeCursor(dpy_, c);
            if (gc_ != nullptr) XFreeGC(dpy_, gc_);
            if (win_ != 0) XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }

    bool open(const WindowSpec& spec, const std::string& title_utf8) override {
        XSetErrorHandler(on_x_error);
        name_ = spec.x_display;
        dpy_ = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (dpy_ == nullptr) return false;
        const int screen = DefaultScreen(dpy_);
        Visual* visual = DefaultVisual(dpy_, screen);
        const int depth = DefaultDepth(dpy_, screen);
        if (visual->c_class != TrueColor || depth < 15) return false;
        width_ = client_w_ = spec.width;
        height_ = client_h_ = spec.height;
        win_ =
            XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, BlackPixel(dpy_, screen), BlackPixel(dpy_, screen));
        if (win_ == 0) return false;
        // Key releases: Alt alone and a code on the number pad end with the
        // release of Alt. Property changes: the pieces of an INCR transfer.
        XSelectInput(dpy_, win_,
                     ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                         PropertyChangeMask);
        // A held key repeats its press alone, without a release between.
        Bool repeat_detectable = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &repeat_detectable);
        repeat_detectable_ = repeat_detectable != False;
        alt_mask_ = modifier_mask(dpy_, XKeysymToKeycode(dpy_, XK_Alt_L));
        if (alt_mask_ == 0) alt_mask_ = Mod1Mask;
        delete_atom_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy_, win_, &delete_atom_, 1);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        text_ = XInternAtom(dpy_, "TEXT", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        incr_ = XInternAtom(dpy_, "INCR", False);
        transfer_ = XInternAtom(dpy_, "VELKOR_CLIPBOARD", False);
        set_title(title_utf8);
        const bool maximise = spec.maximised && wm_runs(dpy_);
        set_frame_hints(maximise);
        // A maximised window's size is the manager's to give; it is fixed
        // once the window is shown.
        if (!maximise) fix_size(width_, height_);
        set_pointer(Pointer::kArrow);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        auto* data = static_cast<char*>(std::calloc(static_cast<size_t>(width_) * static_cast<size_t>(height_), 4));
        if (data == nullptr) return false;
        image_ = XCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                              static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, 0);
        if (image_ == nullptr) {
            std::free(data);
            return false;
        }
        XMapWindow(dpy_, win_);
        // Wait until the window is shown, so that what is presented lands in it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XEvent ev;
        while (!mapped_ && std::chrono::steady_clock::now() < until) {
            if (XCheckTypedWindowEvent(dpy_, win_, MapNotify, &ev))
                mapped_ = true;
            else
                wait_input(20);
        }
        XWindowAttributes shown{};
        if (XGetWindowAttributes(dpy_, win_, &shown) != 0) take_size(shown.width, shown.height);
        if (maximise) fix_size(client_w_, client_h_);
        return true;
    }

    void set_title(const std::string& title_utf8) override {
        if (dpy_ == nullptr || win_ == 0) return;
        const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
        const Atom net_name = XInternAtom(dpy_, "_NET_WM_NAME", False);
        XChangeProperty(dpy_, win_, net_name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title_utf8.data()), static_cast<int>(title_utf8.size()));
        XStoreName(dpy_, win_, title_utf8.c_str());
        XFlush(dpy_);
    }

    bool present(const Bitmap& back, const Palette& palette, const Rect& r) override {
        if (dpy_ == nullptr || image_ == nullptr) return false;
        const Rect box = intersect(r, {0, 0, std::min(width_, back.width), std::min(height_, back.height)});
        if (box.empty()) return true;
        unsigned long lut[256];
        const unsigned long rm = image_->red_mask, gm = image_->green_mask, bm = image_->blue_mask;
        const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
        const int rb = bits_of(rm), gb = bits_of(gm), bb = bits_of(bm);
        for (int i = 0; i < 256; ++i) {
            lut[i] = ((static_cast<unsigned long>(palette[i].r) >> (8 - rb)) << rs) |
                     ((static_cast<unsigned long>(palette[i].g) >> (8 - gb)) << gs) |
                     ((static_cast<unsigned long>(palette[i].b) >> (8 - bb)) << bs);
        }
        for (int32_t y = box.top; y < box.bottom; ++y) {
            const uint8_t* src = back.row(y);
            for (int32_t x = box.left; x < box.right; ++x) XPutPixel(image_, x, y, lut[src[x]]);
        }
        XPutImage(dpy_, win_, gc_, image_, box.left, box.top, box.left, box.top, static_cast<unsigned>(box.width()),
                  static_cast<unsigned>(box.height()));
        XFlush(dpy_);
        return true;
    }

    bool read_window(const Palette&, std::vector<Rgb>& pixels, int32_t& width, int32_t& height) override {
        if (dpy_ == nullptr) return false;
        XSync(dpy_, False);
        // What the window shows: a window manager may give it less than the picture.
        const int32_t w = client_w_, h = client_h_;
        XImage* img =
            XGetImage(dpy_, win_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (img == nullptr) return false;
        const unsigned long rm = img->red_mask, gm = img->green_mask, bm = img->blue_mask;
        const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
        const int rb = bits_of(rm), gb = bits_of(gm), bb = bits_of(bm);
        width = w;
        height = h;
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = {
                    static_cast<uint8_t>(((p & rm) >> rs) << (8 - rb)),
                    static_cast<uint8_t>(((p & gm) >> gs) << (8 - gb)),
                    static_cast<uint8_t>(((p & bm) >> bs) << (8 - bb))};
            }
        }
        XDestroyImage(img);
        return true;
    }

    void pump(int32_t wait_ms, std::deque<InputEvent>& out, const Bitmap& back, const Palette& palette) override {
        if (dpy_ == nullptr) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            const size_t before = out.size();
            deliver(out);
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                handle(ev, held_, back, palette);
                deliver(out);
            }
            if (out.size() > before || std::chrono::steady_clock::now() >= until) return;
            wait_input(10);
        }
    }

    void client_size(int32_t& width, int32_t& height) override {
        width = client_w_;
        height = client_h_;
    }
    bool minimised() override { return !mapped_; }

    bool send_key(const std::string& keysym_name, bool press) override {
        if (dpy_ == nullptr) return false;
        if (sender_ == nullptr) sender_ = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (sender_ == nullptr) return false;
        // The keyboard may have changed since the last key.
        while (XPending(sender_) > 0) {
            XEvent changed;
            XNextEvent(sender_, &changed);
            if (changed.type == MappingNotify) XRefreshKeyboardMapping(&changed.xmapping);
        }
        const KeySym sym = XStringToKeysym(keysym_name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(sender_, sym);
        if (code == 0) return false;
        XEvent ev{};
        ev.xkey.type = press ? KeyPress : KeyRelease;
        ev.xkey.display = sender_;
        ev.xkey.window = win_;
        ev.xkey.root = DefaultRootWindow(sender_);
        ev.xkey.subwindow = None;
        ev.xkey.time = CurrentTime;
        ev.xkey.same_screen = True;
        ev.xkey.keycode = code;
        // As the server does: the state before the event, with the
        // modifier keys sent so far held down.
        ev.xkey.state = sent_state_;
        const unsigned mask = modifier_mask(sender_, code);
        if (press)
            sent_state_ |= mask;
        else
            sent_state_ &= ~mask;
        const Status ok = XSendEvent(sender_, win_, True, press ? KeyPressMask : KeyReleaseMask, &ev);
        XSync(sender_, False);
        return ok != 0;
    }

    void bell() override {
        if (dpy_ == nullptr) return;
        XBell(dpy_, 0);
        XFlush(dpy_);
    }

    void set_pointer(Pointer shape) override {
        if (dpy_ == nullptr || win_ == 0) return;
        const auto i = static_cast<size_t>(shape);
        if (i >= cursors_.size()) return;
        if (cursors_[i] == None) {
            switch (shape) {
                case Pointer::kArrow: cursors_[i] = XCreateFontCursor(dpy_, XC_left_ptr); break;
                case Pointer::kWait: cursors_[i] = XCreateFontCursor(dpy_, XC_watch); break;
                case Pointer::kNo: cursors_[i] = bitmap_cursor(dpy_, win_, false); break;
                case Pointer::kHidden: cursors_[i] = bitmap_cursor(dpy_, win_, true); break;
            }
        }
        if (pointer_set_ && pointer_ == shape) return;
        XDefineCursor(dpy_, win_, cursors_[i]);
        // Shown once this returns, to the user and to other clients alike.
        XSync(dpy_, False);
        pointer_ = shape;
        pointer_set_ = true;
    }

    bool warp_pointer(int32_t x, int32_t y) override {
        if (dpy_ == nullptr || win_ == 0) return false;
        // The move the warp makes, and the user's before it, are no news
        // (handle drops them by their serial numbers and the position).
        warp_serial_ = NextRequest(dpy_);
        warp_x_ = x;
        warp_y_ = y;
        warp_pending_ = true;
        XWarpPointer(dpy_, None, win_, 0, 0, 0, 0, x, y);
        XSync(dpy_, False);
        return true;
    }

    bool query_pointer(int32_t& x, int32_t& y) override {
        if (dpy_ == nullptr || win_ == 0) return false;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // False when the pointer is on another screen: no place in the window then.
        if (XQueryPointer(dpy_, win_, &root, &child, &rx, &ry, &wx, &wy, &mask) == False) return false;
        x = wx;
        y = wy;
        return true;
    }

    bool has_clipboard() override { return dpy_ != nullptr && win_ != 0; }

    bool clipboard_claim(const ClipText* text) override {
        if (!has_clipboard()) return false;
        offering_ = text != nullptr;
        offered_ = text != nullptr ? *text : ClipText{};
        XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
        owner_ = XGetSelectionOwner(dpy_, clipboard_) == win_;
        return owner_;
    }

    bool clipboard_owned() override {
        if (!owner_ || !has_clipboard()) return false;
        owner_ = XGetSelectionOwner(dpy_, clipboard_) == win_;
        return owner_;
    }

    bool clipboard_fetch(std::string& utf8) override {
        if (!has_clipboard()) return false;
        const Window owner = XGetSelectionOwner(dpy_, clipboard_);
        if (owner == None || owner == win_) return false;
        std::string data;
        if (transfer(utf8_, data)) {
            utf8 = std::move(data);
            return true;
        }
        if (transfer(XA_STRING, data)) {
            utf8 = latin1_to_utf8(reinterpret_cast<const unsigned char*>(data.data()), data.size());
            return true;
        }
        return false;
    }

  private:
    void wait_input(int ms) {
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    // The size the window shows, never more than the picture.
    void take_size(int w, int h) {
        client_w_ = std::clamp<int32_t>(w, 1, width_);
        client_h_ = std::clamp<int32_t>(h, 1, height_);
    }

    // The user cannot resize the window: its smallest size is its largest.
    void fix_size(int32_t w, int32_t h) {
        XSizeHints* hints = XAllocSizeHints();
        if (hints == nullptr) return;
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = hints->y = 0;
        hints->min_width = hints->max_width = w;
        hints->min_height = hints->max_height = h;
        XSetWMNormalHints(dpy_, win_, hints);
        XFree(hints);
        XFlush(dpy_);
    }

    // What the frame offers: moving, minimising and a title with a menu;
    // neither resizing nor maximising nor closing (the window refuses its
    // close command, and its system menu has none). A maximised window is
    // asked for in the state the window manager keeps.
    void set_frame_hints(bool maximise) {
        constexpr unsigned long kFunctions = 1, kDecorations = 2;
        constexpr unsigned long kMove = 4, kMinimise = 8;
        constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16, kMinimiseBox = 32;
        const std::array<unsigned long, 5> motif{kFunctions | kDecorations, kMove | kMinimise,
                                                 kBorder | kTitle | kMenu | kMinimiseBox, 0, 0};
        const Atom motif_atom = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
        XChangeProperty(dpy_, win_, motif_atom, motif_atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif.data()), static_cast<int>(motif.size()));
        if (!maximise) return;
        const std::array<Atom, 2> state{XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                                        XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
    }

    // Another client asks for the clipboard this window owns.
    void answer(const XSelectionRequestEvent& r) {
        XEvent reply{};
        XSelectionEvent& n = reply.xselection;
        n.type = SelectionNotify;
        n.display = dpy_;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.time = r.time;
        n.property = None;
        // Clients of the old conventions name no property: the target is it.
        const Atom property = r.property == None ? r.target : r.property;
        if (r.selection == clipboard_ && owner_ && r.owner == win_) {
            if (r.target == targets_) {
                const std::array<Atom, 4> offered{targets_, utf8_, XA_STRING, text_};
                XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()), offering_ ? 4 : 1);
                n.property = property;
            } else if (offering_ && (r.target == utf8_ || r.target == text_ || r.target == XA_STRING)) {
                const bool latin1 = r.target == XA_STRING;
                const std::string& data = latin1 ? offered_.latin1 : offered_.utf8;
                // Larger than one request carries: refused (no INCR sending).
                if (data.size() <= max_property_bytes()) {
                    XChangeProperty(dpy_, r.requestor, property, latin1 ? XA_STRING : utf8_, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                    n.property = property;
                }
            }
        }
        XSendEvent(dpy_, r.requestor, False, NoEventMask, &reply);
        XFlush(dpy_);
    }

    size_t max_property_bytes() const {
        long units = XExtendedMaxRequestSize(dpy_);
        if (units <= 0) units = XMaxRequestSize(dpy_);
        // Four bytes a unit, less the request's own header.
        const size_t bytes = static_cast<size_t>(units) * 4 - 64;
        return std::min(bytes, kMaxClipBytes);
    }

    // Waits for an event of the type for this window; other events stay queued.
    bool wait_for(int type, XEvent& ev, const std::function<bool(const XEvent&)>& wanted) {
        const auto until = std::chrono::steady_clock::now() + kClipAnswerTime;
        for (;;) {
            while (XCheckTypedWindowEvent(dpy_, win_, type, &ev))
                if (wanted(ev)) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            wait_input(10);
            XEventsQueued(dpy_, QueuedAfterReading);
        }
    }

    // Reads and deletes the transfer property; false when it is missing or
    // too large.
    bool take_property(std::string& out, Atom& type) {
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const long units = static_cast<long>(kMaxClipBytes / 4);
        const int got = XGetWindowProperty(dpy_, win_, transfer_, 0, units, True, AnyPropertyType, &type, &format, &n,
                                           &after, &data);
        bool ok = got == Success && type != None && after == 0;
        if (ok && type != incr_) {
            ok = format == 8 && out.size() + n <= kMaxClipBytes;
            if (ok) out.append(reinterpret_cast<const char*>(data), n);
        }
        if (data != nullptr) XFree(data);
        return ok;
    }

    // Asks the clipboard's owner for its data as the target.
    bool transfer(Atom target, std::string& out) {
        out.clear();
        // Changes of the property from earlier transfers are no news.
        XDeleteProperty(dpy_, win_, transfer_);
        XSync(dpy_, False);
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy_, win_, PropertyNotify, &ev)) {}
        XConvertSelection(dpy_, clipboard_, target, transfer_, win_, CurrentTime);
        XFlush(dpy_);
        if (!wait_for(SelectionNotify, ev, [&](const XEvent& e) { return e.xselection.selection == clipboard_; }))
            return false;
        if (ev.xselection.property == None) return false;
        Atom type = None;
        if (!take_property(out, type)) return false;
        if (type != incr_) return true;
        // INCR: deleting the property asks for the next piece; an empty one
        // ends it. A new value counts once our deletion has come by: the
        // values before it are those we read.
        for (;;) {
            bool deleted = false;
            if (!wait_for(PropertyNotify, ev, [&](const XEvent& e) {
                    if (e.xproperty.atom != transfer_) return false;
                    if (e.xproperty.state == PropertyDelete) deleted = true;
                    return deleted && e.xproperty.state == PropertyNewValue;
                }))
                return false;
            const size_t before = out.size();
            if (!take_property(out, type) || type == incr_) return false;
            if (out.size() == before) return true;
        }
    }

    void handle(XEvent& ev, Held& out, const Bitmap& back, const Palette& palette) {
        switch (ev.type) {
            case Expose:
                present(
                    back, palette,
                    {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
                break;
            case MapNotify: mapped_ = true; break;
            case ConfigureNotify: take_size(ev.xconfigure.width, ev.xconfigure.height); break;
            case SelectionRequest: answer(ev.xselectionrequest); break;
            case SelectionClear:
                // The news may be older than our own claim that came after
                // it (another program took the clipboard, then we took it
                // back before this event was read): only the server knows
                // who owns it now.
                if (ev.xselectionclear.selection == clipboard_ && XGetSelectionOwner(dpy_, clipboard_) != win_) {
                    owner_ = offering_ = false;
                    offered_ = ClipText{};
                }
                break;
            case UnmapNotify: mapped_ = false; break;
            case ClientMessage:
                if (static_cast<Atom>(ev.xclient.data.l[0]) == delete_atom_) {
                    InputEvent ie;
                    ie.kind = InputEvent::Kind::kClose;
                    out.push_back(ie);
                }
                break;
            case KeyPress: key_press(ev.xkey, out); break;
            case KeyRelease: key_release(ev.xkey, out); break;
            case FocusOut:
                alt_ = {};
                // A grab by another client (a menu, the window manager)
                // passes; losing the focus to another window counts.
                if (ev.xfocus.mode != NotifyGrab && ev.xfocus.detail != NotifyInferior &&
                    ev.xfocus.detail != NotifyPointer)
                    focus_event(InputEvent::Kind::kFocusOut, out);
                break;
            case FocusIn:
                if (ev.xfocus.mode != NotifyGrab && ev.xfocus.detail != NotifyInferior &&
                    ev.xfocus.detail != NotifyPointer)
                    focus_event(InputEvent::Kind::kFocusIn, out);
                break;
            case LeaveNotify:
                // The pointer left the window (a grab's pretended leave aside).
                if (ev.xcrossing.mode != NotifyGrab && ev.xcrossing.detail != NotifyInferior) {
                    InputEvent ie;
                    ie.kind = InputEvent::Kind::kLeave;
                    ie.x = ev.xcrossing.x;
                    ie.y = ev.xcrossing.y;
                    out.push_back(ie);
                }
                break;
            // Xlib's keyboard extension follows a new layout by itself; a
            // server without it needs the refresh.
            case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
            case ButtonPress:
            case ButtonRelease: {
                if (ev.type == ButtonPress) {
                    alt_.alone = false;
                    alt_.code = alt_.digits = 0;
                }
                if (ev.xbutton.button < 1 || ev.xbutton.button > 3) break;
                InputEvent ie;
                ie.kind = ev.type == ButtonPress ? InputEvent::Kind::kButtonDown : InputEvent::Kind::kButtonUp;
                ie.button = static_cast<uint8_t>(ev.xbutton.button == 2 ? 2 : ev.xbutton.button == 3 ? 3 : 1);
                ie.x = ev.xbutton.x;
                ie.y = ev.xbutton.y;
                out.push_back(ie);
                break;
            }
            case MotionNotify: {
                if (warp_serial_ != 0) {
                    // A move the server made before our warp is older than
                    // it; the warp's own move comes after, to its target.
                    if (static_cast<long>(ev.xmotion.serial - warp_serial_) < 0) break;
                    const bool warps = warp_pending_ && ev.xmotion.x == warp_x_ && ev.xmotion.y == warp_y_;
                    warp_pending_ = false;
                    if (warps) break;
                }
                InputEvent ie;
                ie.kind = InputEvent::Kind::kMouseMove;
                ie.x = ev.xmotion.x;
                ie.y = ev.xmotion.y;
                out.push_back(ie);
                break;
            }
            default: break;
        }
    }

    static void focus_event(InputEvent::Kind kind, Held& out) {
        InputEvent ie;
        ie.kind = kind;
        out.push_back(ie);
    }

    uint8_t modifiers_of(unsigned state) const {
        return static_cast<uint8_t>(((state & ShiftMask) != 0 ? kModShift : 0) |
                                    ((state & ControlMask) != 0 ? kModCtrl : 0) |
                                    ((state & alt_mask_) != 0 ? kModAlt : 0));
    }

    static InputEvent character(uint8_t ch, uint8_t modifiers, const XKeyEvent& e) {
        InputEvent ie;
        ie.kind = InputEvent::Kind::kKey;
        ie.ch = ch;
        ie.modifiers = modifiers;
        ie.x = e.x;
        ie.y = e.y;
        return ie;
    }

    void key_press(XKeyEvent& e, Held& out) {
        char buf[8] = {};
        KeySym sym = NoSymbol;
        const int n = XLookupString(&e, buf, sizeof buf, &sym, nullptr);
        const bool alt_down = (e.state & alt_mask_) != 0;
        if (is_alt(sym)) {
            // A held Alt repeats its press; the first press counts.
            if (alt_.keycode == e.keycode && alt_down) return;
            alt_ = {e.keycode, true, 0, 0};
            return;
        }
        // An Alt we saw go down whose release went to another window.
        if (alt_.keycode != 0 && !alt_down) alt_ = {};
        const int digit = keypad_digit(sym);
        if (alt_.keycode != 0 && digit >= 0 && (e.state & (ShiftMask | ControlMask)) == 0) {
            alt_.code = (alt_.code * 10 + digit) % 256;
            ++alt_.digits;
            alt_.alone = false;
            return;
        }
        alt_.alone = false;
        // Shift, Ctrl and the locks change only the keys after them.
        if (IsModifierKey(sym)) return;
        alt_.code = alt_.digits = 0;
        const uint8_t mods = modifiers_of(e.state);
        InputEvent ie = character(0, mods, e);
        ie.key = key_of(sym);
        uint32_t code_point = 0;
        if (ie.key == Key::kNone) {
            if (const DeadKey* dead = dead_key(sym); dead != nullptr && (mods & (kModCtrl | kModAlt)) == 0) {
                // A second dead key: both accents, as typed.
                if (const DeadKey* before = dead_key(dead_); before != nullptr) {
                    out.push_back(character(unicode_to_cp850(before->accent, 0), 0, e));
                    out.push_back(character(unicode_to_cp850(dead->accent, 0), 0, e));
                    dead_ = NoSymbol;
                } else {
                    dead_ = sym;
                }
                return;
            }
            // Latin-1 key symbols are their code points.
            if (sym >= 0x20 && sym <= 0xff) {
                code_point = static_cast<uint32_t>(sym);
                ie.ch = unicode_to_cp850(code_point, 0);
            } else if (n == 1) {
                code_point = static_cast<uint8_t>(buf[0]);
                ie.ch = static_cast<uint8_t>(buf[0]);
            }
            if (ie.ch == 0) return;
        }
        if (const DeadKey* dead = dead_key(dead_); dead != nullptr) {
            dead_ = NoSymbol;
            // Any other key drops the accent.
            if (ie.key == Key::kNone && (mods & (kModCtrl | kModAlt)) == 0) {
                if (code_point == ' ') {
                    ie.ch = unicode_to_cp850(dead->accent, 0);
                } else if (const char* at = std::strchr(dead->bases, static_cast<int>(code_point));
                           at != nullptr && code_point != 0) {
                    ie.ch = unicode_to_cp850(static_cast<uint8_t>(dead->accented[at - dead->bases]), 0);
                } else {
                    out.push_back(character(unicode_to_cp850(dead->accent, 0), 0, e));
                }
            }
        }
        out.push_back(ie);
    }

    void key_release(XKeyEvent& e, Held& out) {
        if (alt_.keycode == 0 || e.keycode != alt_.keycode) return;
        // Without detectable repeat a held key repeats as a release and a
        // press at the same time.
        if (!repeat_detectable_ && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
            XEvent next;
            XPeekEvent(dpy_, &next);
            if (next.type == KeyPress && next.xkey.keycode == e.keycode && next.xkey.time == e.time) return;
        }
        const AltKey was = alt_;
        alt_ = {};
        if (was.digits > 0) {
            if (was.code != 0) out.push_back(character(static_cast<uint8_t>(was.code), 0, e));
        } else if (was.alone) {
            InputEvent ie = character(0, 0, e);
            ie.key = Key::kAlt;
            out.push_back(ie);
        }
    }

    // Moves the held events to the caller's queue, each let go only once
    // the queue has it.
    void deliver(std::deque<InputEvent>& out) {
        while (!held_.empty()) {
            out.push_back(held_.front());
            held_.pop_front();
        }
    }

    // The Alt key held down: whether no other key or button came since it
    // went down, and the character code typed on the number pad meanwhile.
    struct AltKey {
        unsigned keycode = 0;  // 0: Alt is up
        bool alone = false;
        int code = 0;  // modulo 256
        int digits = 0;
    };

    Display* dpy_ = nullptr;
    Display* sender_ = nullptr;  // the tests' keyboard
    unsigned sent_state_ = 0;
    unsigned alt_mask_ = Mod1Mask;
    bool repeat_detectable_ = false;
    AltKey alt_;
    Held held_;
    KeySym dead_ = NoSymbol;  // the dead key waiting for the next key
    Window win_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    Atom delete_atom_ = 0;
    std::string name_;
    int32_t width_ = 0, height_ = 0;       // the picture
    int32_t client_w_ = 0, client_h_ = 0;  // what the window shows of it
    bool mapped_ = false;
    unsigned long warp_serial_ = 0;  // the request of the last warp, 0: none yet
    int32_t warp_x_ = 0, warp_y_ = 0;
    bool warp_pending_ = false;  // its own move has not come yet
    std::array<Cursor, 4> cursors_{};
    Pointer pointer_ = Pointer::kArrow;
    bool pointer_set_ = false;
    Atom clipboard_ = None, utf8_ = None, text_ = None, targets_ = None, incr_ = None, transfer_ = None;
    bool owner_ = false, offering_ = false;
    ClipText offered_;
};

}  // namespace

std::unique_ptr<WindowBackend> make_x11_backend() { return std::make_unique<X11Window>(); }

bool x11_screen_metrics(const std::string& display_name, ScreenMetrics& m) {
    const std::unique_ptr<Display, int (*)(Display*)> owned(
        XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()), XCloseDisplay);
    Display* d = owned.get();
    if (d == nullptr) return false;
    const int screen = DefaultScreen(d);
    m = ScreenMetrics{};
    m.full_client_width = DisplayWidth(d, screen);
    m.full_client_height = DisplayHeight(d, screen);
    // Under a window manager, the room its panels leave.
    work_area(d, m.full_client_width, m.full_client_height);
    return true;
}

}  // namespace plat::detail
