// The x11 back end: the back buffer shown in a real window through Xlib.
//
// The window's content is the back buffer turned into true colour through
// the palette (an XImage put on every present, the whole buffer on an
// expose). Keys and mouse buttons become input events. X errors are
// reported on standard error and never end the process.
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
        case XK_Insert: return Key::kInsert;
        case XK_Delete: return Key::kDelete;
        case XK_Home: return Key::kHome;
        case XK_End: return Key::kEnd;
        case XK_Prior: return Key::kPageUp;
        case XK_Next: return Key::kPageDown;
        case XK_Left: return Key::kLeft;
        case XK_Right: return Key::kRight;
        case XK_Up: return Key::kUp;
        case XK_Down: return Key::kDown;
        case XK_Alt_L:
        case XK_Alt_R: return Key::kAlt;
        default: break;
    }
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<Key>(static_cast<int>(Key::kF1) + static_cast<int>(sym - XK_F1));
    return Key::kNone;
}

class X11Window final : public WindowBackend {
  public:
    ~X11Window() override {
        if (image_ != nullptr) XDestroyImage(image_);  // frees the pixel buffer too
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
        XSelectInput(dpy_, win_,
                     ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         StructureNotifyMask);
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

    bool send_key(uint32_t keysym) override {
        if (dpy_ == nullptr) return false;
        Display* other = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (other == nullptr) return false;
        XEvent ev{};
        ev.xkey.type = KeyPress;
        ev.xkey.display = other;
        ev.xkey.window = win_;
        ev.xkey.root = DefaultRootWindow(other);
        ev.xkey.subwindow = None;
        ev.xkey.time = CurrentTime;
        ev.xkey.same_screen = True;
        ev.xkey.keycode = XKeysymToKeycode(other, static_cast<KeySym>(keysym));
        ev.xkey.state = 0;
        const Status ok = XSendEvent(other, win_, True, KeyPressMask, &ev);
        XSync(other, False);
        XCloseDisplay(other);
        return ok != 0 && ev.xkey.keycode != 0;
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
            case KeyPress: {
                char buf[8] = {};
                KeySym sym = NoSymbol;
                const int n = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
                InputEvent ie;
                ie.kind = InputEvent::Kind::kKey;
                ie.key = key_of(sym);
                if (ie.key == Key::kNone) {
                    // Latin-1 key symbols are their code points.
                    if (sym >= 0x20 && sym <= 0xff)
                        ie.ch = unicode_to_cp850(static_cast<uint32_t>(sym), 0);
                    else if (n == 1)
                        ie.ch = static_cast<uint8_t>(buf[0]);
                    if (ie.ch == 0) break;
                }
                ie.modifiers = static_cast<uint8_t>(((ev.xkey.state & ShiftMask) != 0 ? kModShift : 0) |
                                                    ((ev.xkey.state & ControlMask) != 0 ? kModCtrl : 0) |
                                                    ((ev.xkey.state & Mod1Mask) != 0 ? kModAlt : 0));
                ie.x = ev.xkey.x;
                ie.y = ev.xkey.y;
                out.push_back(ie);
                break;
            }
            case ButtonPress:
            case ButtonRelease: {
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

    Display* dpy_ = nullptr;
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
