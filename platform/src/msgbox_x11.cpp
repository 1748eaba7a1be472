// The message box of a run with a display: a small window of its own on the
// X server, the text lines above a row of buttons. It has its own
// connection, so it works in the launcher before any main window exists.
//
// A click on a button, the button's first letter, Enter (the marked button,
// at first the first one) or Esc (Cancel, or the only button) answers it;
// Tab and the arrow keys move the mark. Closing the window counts as Esc.
// Text is code page 850, drawn in a Latin-1 core font; characters outside
// Latin-1 show as "?".
#include <memory>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgbox_backend.h"
#include "platform/cp850.h"

namespace plat::detail {
namespace {

// Sizes in pixels: kPad is the margin at the edges and between text and buttons, kGap the space
// between two buttons, kMinButton the width no button goes below.
constexpr int kPad = 14;
constexpr int kGap = 10;
constexpr int kMinButton = 84;

// x and width stay 0 until Box::open lays out the row; top and height are the same for the whole
// row, so they are not kept here. key must be upper case, because Box::key compares it with an
// upper-cased character.
struct Button {
    Answer answer;
    const char* label;  // the platform's own labels, as the system's boxes had them
    char key;
    int x = 0, width = 0;
};

// The order is the order on screen, and the first entry is the one marked at first. Cancel and
// abort share a label and the key 'A', but no set holds both, so a letter picks one button at
// most.
std::vector<Button> buttons_of(Buttons b) {
    const Button ok{Answer::kOk, "OK", 'O'}, cancel{Answer::kCancel, "Abbrechen", 'A'}, yes{Answer::kYes, "Ja", 'J'},
        no{Answer::kNo, "Nein", 'N'}, retry{Answer::kRetry, "Wiederholen", 'W'},
        abort{Answer::kAbort, "Abbrechen", 'A'}, ignore{Answer::kIgnore, "Ignorieren", 'I'};
    switch (b) {
        case Buttons::kOk: return {ok};
        case Buttons::kOkCancel: return {ok, cancel};
        case Buttons::kYesNo: return {yes, no};
        case Buttons::kYesNoCancel: return {yes, no, cancel};
        case Buttons::kRetryCancel: return {retry, cancel};
        case Buttons::kAbortRetryIgnore: return {abort, retry, ignore};
    }
    // Reached only by a value outside the enum. The list must never be empty: the mark indexes
    // into it and is moved modulo its size.
    return {ok};
}

// The answer of Esc and of closing the window; false when the box has none.
bool escape_answer(const std::vector<Button>& buttons, Answer& a) {
    for (const Button& b : buttons)
        if (b.answer == Answer::kCancel) {
            a = b.answer;
            return true;
        }
    if (buttons.size() == 1) {
        a = buttons[0].answer;
        return true;
    }
    // Yes/No and Abort/Retry/Ignore end here: they have several buttons and no cancel, so Esc and
    // closing are ignored and the box keeps waiting.
    return false;
}

// One byte in gives one byte out, the form XTextWidth and XDrawString take for the Latin-1 font.
std::string latin1(std::string_view cp850) {
    std::string out;
    for (const char c : cp850) {
        const uint32_t u = cp850_to_unicode(static_cast<uint8_t>(c));
        out.push_back(u <= 0xff ? static_cast<char>(u) : '?');
    }
    return out;
}

// Empty lines are kept: "a\r\n\nb" gives "a", "" and "b", and an empty text gives one empty line,
// so the box has at least one line of height.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        const size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(latin1(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// Call open once, and run only after open returned true. The display is borrowed and must outlive
// the box, whose destructor still sends requests on it.
class Box {
  public:
    Box(Display* d, std::vector<Button> buttons) : dpy_(d), buttons_(std::move(buttons)) {}
    // Each handle is tested because open can leave half way, with a font but no window for
    // example.
    ~Box() {
        if (font_ != nullptr) XFreeFont(dpy_, font_);
        if (gc_ != nullptr) XFreeGC(dpy_, gc_);
        if (win_ != 0) XDestroyWindow(dpy_, win_);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // The font comes first, since every size is measured with it, and the window is created once
    // its size is known. With ascent 11 and descent 2 a line takes 16 pixels and a button 26, so
    // one line of text gives a height of 14 + 16 + 14 + 26 + 14 = 84.
    bool open(std::string_view caption, std::string_view text) {
        const int screen = DefaultScreen(dpy_);
        font_ = XLoadQueryFont(dpy_, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
        if (font_ == nullptr) font_ = XLoadQueryFont(dpy_, "fixed");
        // Nothing can be measured or drawn without a font; false lets the caller fall back to
        // another back end.
        if (font_ == nullptr) return false;
        lines_ = lines_of(text);
        line_height_ = font_->ascent + font_->descent + 3;
        int text_width = 0;
        for (const std::string& l : lines_) text_width = std::max(text_width, width_of(l));
        button_width_ = kMinButton;
        // All buttons get the width of the widest label plus 12 pixels on each side.
        for (const Button& b : buttons_) button_width_ = std::max(button_width_, width_of(b.label) + 24);
        button_height_ = line_height_ + 10;
        const int n = static_cast<int>(buttons_.size());
        const int row_width = n * button_width_ + (n - 1) * kGap;
        // Two buttons of 84 need 2 * 84 + 10 = 178, less than the least content width of 200. With
        // a short text the window is 228 wide and the buttons start at 25 and 119.
        width_ = std::max({text_width, row_width, 200}) + 2 * kPad;
        height_ = kPad + static_cast<int>(lines_.size()) * line_height_ + kPad + button_height_ + kPad;
        int x = (width_ - row_width) / 2;
        for (Button& b : buttons_) {
            b.x = x;
            b.width = button_width_;
            x += button_width_ + kGap;
        }
        // Centred on the screen; a box larger than the screen starts at 0, so its top left corner
        // stays visible.
        const int left = std::max(0, (DisplayWidth(dpy_, screen) - width_) / 2);
        const int top = std::max(0, (DisplayHeight(dpy_, screen) - height_) / 2);
        white_ = WhitePixel(dpy_, screen);
        black_ = BlackPixel(dpy_, screen);
        win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), left, top, static_cast<unsigned>(width_),
                                   static_cast<unsigned>(height_), 1, black_, white_);
        if (win_ == 0) return false;
        // Events are selected before the window is mapped, or the first Expose and MapNotify could
        // be missed and the box stay blank or without focus.
        XSelectInput(dpy_, win_, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
        delete_atom_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        // With this protocol set, a window manager asks by ClientMessage instead of cutting the
        // connection when the user closes the window.
        XSetWMProtocols(dpy_, win_, &delete_atom_, 1);
        const std::string title = cp850_to_utf8(caption);
        // The title is set twice: in Latin-1 for window managers that read only the old property,
        // and in UTF-8, which keeps the characters Latin-1 lacks.
        XStoreName(dpy_, win_, latin1(caption).c_str());
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False),
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        Atom dialog = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        // Xlib takes format 32 data as an array of longs, whatever their size, and an Atom is an
        // unsigned long, so its address can be passed directly.
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialog), 1);
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize | PPosition;
        hints.x = left;
        hints.y = top;
        // Equal minimum and maximum ask for a fixed size: the layout is computed once, here, and
        // no resize is handled.
        hints.min_width = hints.max_width = width_;
        hints.min_height = hints.max_height = height_;
        XSetWMNormalHints(dpy_, win_, &hints);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        XSetFont(dpy_, gc_, font_->fid);
        XMapRaised(dpy_, win_);
        XFlush(dpy_);
        return true;
    }

    // Blocks until an answer is chosen. The helpers write `a` only when they return true, so its
    // first value is never returned.
    Answer run() {
        for (;;) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            Answer a = Answer::kOk;
            switch (ev.type) {
                case Expose:
                    // count tells how many Expose events still follow; draw repaints everything,
                    // so the last one is enough.
                    if (ev.xexpose.count == 0) draw();
                    break;
                // Focus can be set only on a viewable window, else the server answers BadMatch;
                // hence the wait for MapNotify.
                case MapNotify: XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime); break;
                case ClientMessage:
                    if (static_cast<Atom>(ev.xclient.data.l[0]) == delete_atom_ && escape_answer(buttons_, a)) return a;
                    break;
                case ButtonPress:
                    if (ev.xbutton.button == Button1 && button_at(ev.xbutton.x, ev.xbutton.y, a)) return a;
                    break;
                case KeyPress:
                    if (key(ev.xkey, a)) return a;
                    break;
                default: break;
            }
        }
    }

  private:
    int width_of(const std::string& s) const { return XTextWidth(font_, s.data(), static_cast<int>(s.size())); }

    int button_top() const { return height_ - kPad - button_height_; }

    // The ranges are half open: a button at 25 of width 84 takes x from 25 to 108, and a click in
    // the gap from 109 to 118 hits nothing.
    bool button_at(int x, int y, Answer& a) const {
        if (y < button_top() || y >= button_top() + button_height_) return false;
        for (const Button& b : buttons_)
            if (x >= b.x && x < b.x + b.width) {
                a = b.answer;
                return true;
            }
        return false;
    }

    // True means the box is answered. Moving the mark redraws and returns false, so run goes on
    // waiting.
    bool key(XKeyEvent& k, Answer& a) {
        char buf[8] = {};
        KeySym sym = NoSymbol;
        const int n = XLookupString(&k, buf, sizeof buf, &sym, nullptr);
        const int count = static_cast<int>(buttons_.size());
        switch (sym) {
            case XK_Return:
            case XK_KP_Enter:
            case XK_space: a = buttons_[static_cast<size_t>(marked_)].answer; return true;
            case XK_Escape: return escape_answer(buttons_, a);
            case XK_Tab:
            case XK_Right:
                marked_ = (marked_ + 1) % count;
                draw();
                return false;
            // Shift+Tab usually arrives as this key symbol of its own.
            case XK_ISO_Left_Tab:
            case XK_Left:
                // Adding count first keeps the value from going negative: with three buttons, left
                // from 0 gives (0 + 3 - 1) % 3 = 2.
                marked_ = (marked_ + count - 1) % count;
                draw();
                return false;
            default: break;
        }
        // Keys that give no character, such as Shift or the function keys, stop here.
        if (n != 1) return false;
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
        for (const Button& b : buttons_)
            if (b.key == c) {
                a = b.answer;
                return true;
            }
        return false;
    }

    // Paints the whole window from the current state, for an Expose as well as for a moved mark.
    void draw() {
        XSetForeground(dpy_, gc_, white_);
        XFillRectangle(dpy_, win_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        XSetForeground(dpy_, gc_, black_);
        // XDrawString places text by its baseline, so the ascent is added to the top of the line.
        int y = kPad + font_->ascent;
        for (const std::string& l : lines_) {
            XDrawString(dpy_, win_, gc_, kPad, y, l.data(), static_cast<int>(l.size()));
            y += line_height_;
        }
        const int top = button_top();
        for (size_t i = 0; i < buttons_.size(); ++i) {
            const Button& b = buttons_[i];
            const bool marked = static_cast<int>(i) == marked_;
            // The thicker frame is what shows the marked button.
            XSetLineAttributes(dpy_, gc_, marked ? 2 : 1, LineSolid, CapButt, JoinMiter);
            // X draws an outline one pixel wider and higher than the size given, hence the - 1.
            XDrawRectangle(dpy_, win_, gc_, b.x, top, static_cast<unsigned>(b.width - 1),
                           static_cast<unsigned>(button_height_ - 1));
            const std::string label = b.label;
            const int tx = b.x + (b.width - width_of(label)) / 2;
            // Baseline that centres the label: for height 26, ascent 11 and descent 2 it is 17,
            // leaving 6 pixels above and 7 below.
            const int ty = top + (button_height_ + font_->ascent - font_->descent) / 2;
            XDrawString(dpy_, win_, gc_, tx, ty, label.data(), static_cast<int>(label.size()));
            // The first letter is the button's key.
            XDrawLine(dpy_, win_, gc_, tx, ty + 2, tx + width_of(label.substr(0, 1)) - 1, ty + 2);
        }
        XFlush(dpy_);
    }

    Display* dpy_;
    std::vector<Button> buttons_;
    std::vector<std::string> lines_;
    Window win_ = 0;
    GC gc_ = nullptr;
    XFontStruct* font_ = nullptr;
    Atom delete_atom_ = 0;
    unsigned long white_ = 0, black_ = 0;
    int width_ = 0, height_ = 0, line_height_ = 0, button_width_ = 0, button_height_ = 0;
    int marked_ = 0;
};

// X errors are reported and never end the process.
int on_x_error(Display* d, XErrorEvent* e) {
    char text[128] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "x11 box: %s (request %d)\n", text, e->request_code);
    return 0;
}

}  // namespace

// False also when no font or window could be had; `answer` is written only on success.
bool x11_box(const std::string& display, std::string_view caption, std::string_view text, Buttons buttons,
             Answer& answer) {
    // The connection is closed on every way out, a refused allocation in the
    // box included: it holds a descriptor.
    const std::unique_ptr<Display, int (*)(Display*)> d(XOpenDisplay(display.empty() ? nullptr : display.c_str()),
                                                        XCloseDisplay);
    if (d == nullptr) return false;
    // Xlib keeps one error handler for the whole process, not one for each connection.
    XSetErrorHandler(on_x_error);
    // Declared after the connection and so destroyed before it, while its font and window can
    // still be freed.
    Box box(d.get(), buttons_of(buttons));
    if (!box.open(caption, text)) return false;
    answer = box.run();
    return true;
}

}  // namespace plat::detail
