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
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

class X11Window final : public WindowBackend {
  public:
    ~X11Window() override {
        if (image_ != nullptr) XDestroyImage(image_);  // frees the pixel buffer too
        if (sender_ != nullptr) XCloseDisplay(sender_);
        if (dpy_ != nullptr) {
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
        width_ = spec.width;
        height_ = spec.height;
        win_ =
            XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, BlackPixel(dpy_, screen), BlackPixel(dpy_, screen));
        if (win_ == 0) return false;
        // Key releases: Alt alone and a code on the number pad end with the release of Alt.
        XSelectInput(dpy_, win_,
                     ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask | StructureNotifyMask | FocusChangeMask);
        // A held key repeats its press alone, without a release between.
        Bool repeat_detectable = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &repeat_detectable);
        repeat_detectable_ = repeat_detectable != False;
        alt_mask_ = modifier_mask(dpy_, XKeysymToKeycode(dpy_, XK_Alt_L));
        if (alt_mask_ == 0) alt_mask_ = Mod1Mask;
        delete_atom_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy_, win_, &delete_atom_, 1);
        set_title(title_utf8);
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
        XImage* img = XGetImage(dpy_, win_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                AllPlanes, ZPixmap);
        if (img == nullptr) return false;
        const unsigned long rm = img->red_mask, gm = img->green_mask, bm = img->blue_mask;
        const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
        const int rb = bits_of(rm), gb = bits_of(gm), bb = bits_of(bm);
        width = width_;
        height = height_;
        pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = {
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
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                handle(ev, out, back, palette);
            }
            if (out.size() > before || std::chrono::steady_clock::now() >= until) return;
            wait_input(10);
        }
    }

    void client_size(int32_t& width, int32_t& height) override {
        width = width_;
        height = height_;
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

  private:
    void wait_input(int ms) {
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    void handle(XEvent& ev, std::deque<InputEvent>& out, const Bitmap& back, const Palette& palette) {
        switch (ev.type) {
            case Expose:
                present(
                    back, palette,
                    {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
                break;
            case MapNotify: mapped_ = true; break;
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
            case FocusOut: alt_ = {}; break;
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

    void key_press(XKeyEvent& e, std::deque<InputEvent>& out) {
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

    void key_release(XKeyEvent& e, std::deque<InputEvent>& out) {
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
    KeySym dead_ = NoSymbol;  // the dead key waiting for the next key
    Window win_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    Atom delete_atom_ = 0;
    std::string name_;
    int32_t width_ = 0, height_ = 0;
    bool mapped_ = false;
};

}  // namespace

std::unique_ptr<WindowBackend> make_x11_backend() { return std::make_unique<X11Window>(); }

bool x11_screen_metrics(const std::string& display_name, ScreenMetrics& m) {
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (d == nullptr) return false;
    const int screen = DefaultScreen(d);
    m = ScreenMetrics{};
    m.full_client_width = DisplayWidth(d, screen);
    m.full_client_height = DisplayHeight(d, screen);
    XCloseDisplay(d);
    return true;
}

}  // namespace plat::detail
