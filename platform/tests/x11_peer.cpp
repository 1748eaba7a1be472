// The other program of the x11 tests: each use that waits on the server
// opens a connection of its own, so it may run in a thread beside the
// program's.
#include "x11_peer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef VELK_PEER_XFIXES
#include <X11/extensions/Xfixes.h>
#endif
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "x11_windows.h"

namespace plat_test {
namespace {

// The longest a test waits for the server or the program; never a bound on
// how much a test checks.
constexpr auto kPatience = std::chrono::seconds(20);

// Waits up to ms milliseconds for data from the server, then moves what has arrived into Xlib's
// queue without blocking. Events already in that queue do not wake poll, so callers look there
// first.
void wait_input(Display* d, int ms) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, ms);
    XEventsQueued(d, QueuedAfterReading);
}

// The next event of the type for the window, within the patience.
bool next_event(Display* d, Window w, int type, XEvent& ev) {
    // The steady clock is not moved by changes of the system time, so the wait stays at twenty
    // seconds.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        // Takes out only a matching event and leaves the others queued. It does not block, which
        // lets the loop keep to its time limit.
        if (XCheckTypedWindowEvent(d, w, type, &ev)) return true;
        wait_input(d, 10);
    }
    return false;
}

// A window that is never shown. It serves as the address for selection traffic and as the window
// manager's mark.
Window plain_window(Display* d) { return XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0); }

}  // namespace

// The peer's lasting connection. d is null when the display could not be opened, and check stays 0
// until pretend_window_manager is called.
struct X11Peer::Server {
    Display* d = nullptr;
    Window check = 0;
};

X11Peer::X11Peer(std::string display) : display_(std::move(display)), server_(std::make_unique<Server>()) {
    server_->d = XOpenDisplay(display_.c_str());
}

// The offer thread uses this object's flags, so it must have ended before the members go.
X11Peer::~X11Peer() {
    stop_offering();
    if (server_->d != nullptr) XCloseDisplay(server_->d);
}

bool X11Peer::ok() const { return server_->d != nullptr; }

unsigned long X11Peer::window(const std::string& title) const { return ok() ? find_window(server_->d, title) : 0; }

// Asks the clipboard's owner to convert the text to the target, waits for the answer and collects
// the property it wrote. It fails if the owner refuses or does not answer in time. Each path after
// a successful open closes the connection again.
bool X11Peer::read_clipboard(const std::string& target, std::string& out) const {
    out.clear();
    Display* d = XOpenDisplay(display_.c_str());
    if (d == nullptr) return false;
    const Window w = plain_window(d);
    // Property changes must be selected before the request, or the news of a piece could be
    // missed.
    XSelectInput(d, w, PropertyChangeMask);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), want = XInternAtom(d, target.c_str(), False);
    const Atom property = XInternAtom(d, "PEER_TRANSFER", False), incr = XInternAtom(d, "INCR", False);
    XConvertSelection(d, clipboard, want, property, w, CurrentTime);
    XFlush(d);
    XEvent ev;
    // An answer without a property means that the conversion was refused or that nobody owns the
    // clipboard.
    bool ok = next_event(d, w, SelectionNotify, ev) && ev.xselection.property != None;
    bool incremental = false;
    while (ok) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in units of four bytes, so up to 64 MiB is read at once. True deletes the
        // property after reading, which is how an INCR sender learns that it may write the next
        // piece.
        ok = XGetWindowProperty(d, w, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after, &data) ==
             Success;
        // The INCR property carries only a size, not text, so nothing is added to the output.
        if (ok && type == incr) {
            incremental = true;
        } else if (ok && format == 32 && type == XA_ATOM) {
            // Xlib delivers items of format 32 as longs, whatever their size, which is why the
            // bytes can be read as an array of Atom. Each name gets a line of its own.
            for (unsigned long i = 0; i < n; ++i) {
                char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
                if (name != nullptr) out += std::string(name) + "\n";
                XFree(name);
            }
        } else if (ok && data != nullptr) {
            out.append(reinterpret_cast<char*>(data), n);
        }
        if (data != nullptr) XFree(data);
        // A transfer in one go ends after the first read. One in pieces ends with an empty
        // property.
        if (!ok || !incremental || (type != incr && n == 0)) break;
        // The next piece of an INCR transfer.
        do {
            ok = next_event(d, w, PropertyNotify, ev);
        } while (ok && (ev.xproperty.atom != property || ev.xproperty.state != PropertyNewValue));
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return ok;
}

// Takes the clipboard and serves the text from a thread until another owner takes over or the
// offer is stopped. With pieces at 0 the text goes out whole, otherwise in INCR portions of at
// most that many bytes.
bool X11Peer::offer_clipboard(const std::string& utf8, size_t pieces) {
    // The previous thread must be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    stop_offering();
    Display* d = XOpenDisplay(display_.c_str());
    if (d == nullptr) return false;
    const Window w = plain_window(d);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // Asking for the owner makes a round trip to the server and shows whether the request above
    // took effect.
    if (XGetSelectionOwner(d, clipboard) != w) {
        XCloseDisplay(d);
        return false;
    }
    // stop_offering has left stop_ true, so it must be cleared before the thread starts, or the
    // loop would end at once.
    stop_ = false;
    offering_ = true;
    // From here the connection and the window belong to the thread, which closes them at its end.
    // The text is captured as a copy, as the caller's string may be gone by then.
    offer_thread_ = std::thread([this, d, w, clipboard, utf8, pieces] {
        const Atom utf8_atom = XInternAtom(d, "UTF8_STRING", False), targets = XInternAtom(d, "TARGETS", False);
        const Atom incr = XInternAtom(d, "INCR", False);
        std::string latin1;
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                latin1 += static_cast<char>(c);
            } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
                // A two-byte sequence gives five bits and six bits: C3 BC is 3 x 64 + 60 = 252,
                // the Latin-1 letter FC. Values from 256 up have no Latin-1 form and become a
                // question mark.
                const unsigned u = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
                latin1 += static_cast<char>(u < 0x100 ? u : '?');
            } else {
                // A longer sequence becomes a single question mark: the loop below skips its
                // continuation bytes, so E2 82 AC does not give three.
                latin1 += '?';
                while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
            }
        }
        // An INCR transfer under way: the requestor's window, its property, what is left.
        struct Sending {
            Window to = 0;
            Atom property = None, type = None;
            std::string left;
            bool done = false;
        } sending;
        while (!stop_) {
            XEvent ev;
            // XNextEvent would block on an empty queue. Waiting at most 10 ms at a time lets the
            // loop notice stop_ even when no event comes.
            if (XPending(d) == 0) {
                wait_input(d, 10);
                continue;
            }
            XNextEvent(d, &ev);
            // Another client has taken the clipboard, so the offer is over and the thread cleans
            // up by itself.
            if (ev.type == SelectionClear) {
                offering_ = false;
                break;
            }
            // The requestor deletes the property when it has read it, and only then may the next
            // piece be written. The first deletion is that of the INCR announcement.
            if (ev.type == PropertyNotify && ev.xproperty.window == sending.to &&
                ev.xproperty.atom == sending.property && ev.xproperty.state == PropertyDelete && !sending.done) {
                const std::string piece = sending.left.substr(0, pieces);
                sending.left.erase(0, piece.size());
                XChangeProperty(d, sending.to, sending.property, sending.type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
                // The empty piece tells the requestor that the text is complete. With pieces of 3,
                // seven bytes go out as 3, 3, 1 and 0.
                sending.done = piece.empty();
                XFlush(d);
                continue;
            }
            if (ev.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            // The answer repeats the request's fields, so the requestor can tell which request it
            // belongs to.
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = r.property;
            // TARGETS asks which forms are on offer, so the answer is a list of atoms instead of
            // text.
            if (r.target == targets) {
                const Atom list[] = {targets, utf8_atom, XA_STRING};
                XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 3);
            } else if (r.target == utf8_atom || r.target == XA_STRING) {
                const std::string& data = r.target == utf8_atom ? utf8 : latin1;
                if (pieces > 0) {
                    // Selected before the announcement is written, or its deletion could go unseen
                    // and the transfer would never continue.
                    XSelectInput(d, r.requestor, PropertyChangeMask);
                    sending = {r.requestor, r.property, r.target, data, false};
                    // Xlib takes data of format 32 as longs, so the size must be a long and not an
                    // int.
                    const long size = static_cast<long>(data.size());
                    XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                } else {
                    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                }
            } else {
                // No property in the answer tells the requestor that this target is not available.
                reply.xselection.property = None;
            }
            // Sent only after the property is written, so the requestor finds the data when it
            // looks.
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        }
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    });
    return true;
}

// Sets the flag and waits for the thread, which looks at it between events. Without a running
// thread only the flags change, so repeated calls do no harm.
void X11Peer::stop_offering() {
    stop_ = true;
    if (offer_thread_.joinable()) offer_thread_.join();
    offering_ = false;
}

void X11Peer::move_pointer(unsigned long window, int x, int y) const {
    if (!ok()) return;
    // Without a source window the move happens wherever the pointer is, and x and y count from the
    // target window's corner.
    XWarpPointer(server_->d, None, static_cast<Window>(window), 0, 0, 0, 0, x, y);
    // The sync returns after the server has handled the move, so the caller can rely on it having
    // happened.
    XSync(server_->d, False);
}

void X11Peer::focus(unsigned long window) const {
    if (!ok()) return;
    // Window 0 takes the keyboard focus away from every window.
    XSetInputFocus(server_->d, window != 0 ? static_cast<Window>(window) : None, RevertToNone, CurrentTime);
    XSync(server_->d, False);
}

bool X11Peer::pointer(unsigned long window, int& x, int& y) const {
    if (!ok()) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0;
    unsigned mask = 0;
    // The query gives false when the pointer is on another screen than the window.
    return XQueryPointer(server_->d, static_cast<Window>(window), &root, &child, &rx, &ry, &x, &y, &mask) != 0;
}

// The top byte of a pixel is its opacity, so an image is empty when each pixel is fully
// transparent. An image without pixels counts as empty too.
bool X11Peer::PointerImage::empty() const {
    return std::all_of(argb.begin(), argb.end(), [](uint32_t p) { return (p >> 24) == 0; });
}

// Reads the pointer's present image through the XFixes extension. It gives false in a build
// without XFixes, on a server that lacks it, or when no image is returned.
bool X11Peer::pointer_image(PointerImage& image) const {
#ifdef VELK_PEER_XFIXES
    if (!ok()) return false;
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(server_->d, &event_base, &error_base)) return false;
    XSync(server_->d, False);
    XFixesCursorImage* c = XFixesGetCursorImage(server_->d);
    if (c == nullptr) return false;
    image.width = c->width;
    image.height = c->height;
    image.argb.resize(static_cast<size_t>(c->width) * c->height);
    // The library holds each pixel in an unsigned long, which may be 64 bits wide, so the values
    // are narrowed one by one instead of copied as a block.
    for (size_t i = 0; i < image.argb.size(); ++i) image.argb[i] = static_cast<uint32_t>(c->pixels[i]);
    XFree(c);
    return true;
#else
    (void)image;
    return false;
#endif
}

// Gets the image of a standard cursor by showing it: a small window with that cursor is raised and
// the pointer moved to its middle, where pointer_image can read it. The pointer is not moved back
// afterwards.
bool X11Peer::font_pointer_image(unsigned shape, PointerImage& image) const {
    if (!ok()) return false;
    Display* d = server_->d;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    XSetWindowAttributes a{};
    // Keeps a window manager from placing or framing the window. It must be set before the window
    // is mapped.
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    const Cursor c = XCreateFontCursor(d, shape);
    XDefineCursor(d, w, c);
    XMapRaised(d, w);
    XWarpPointer(d, None, w, 0, 0, 0, 0, 32, 32);
    XSync(d, False);
    const bool got = pointer_image(image);
    XDestroyWindow(d, w);
    XFreeCursor(d, c);
    XSync(d, False);
    return got;
}

bool X11Peer::size_hints(unsigned long window, SizeHints& hints) const {
    if (!ok()) return false;
    XSizeHints h{};
    long supplied = 0;
    if (XGetWMNormalHints(server_->d, static_cast<Window>(window), &h, &supplied) == 0) return false;
    // The sizes mean something only when their flag is set, so callers should look at has_min and
    // has_max first.
    hints.has_min = (h.flags & PMinSize) != 0;
    hints.has_max = (h.flags & PMaxSize) != 0;
    hints.min_width = h.min_width;
    hints.min_height = h.min_height;
    hints.max_width = h.max_width;
    hints.max_height = h.max_height;
    return true;
}

// Gives the names of the atoms in a window's property, at most 64 of them. A property that is
// absent or of another type gives an empty list, the same as no connection.
std::vector<std::string> X11Peer::atoms(unsigned long window, const std::string& property) const {
    std::vector<std::string> out;
    if (!ok()) return out;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(server_->d, static_cast<Window>(window), XInternAtom(server_->d, property.c_str(), False), 0,
                           64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data != nullptr && format == 32) {
        for (unsigned long i = 0; i < n; ++i) {
            char* name = XGetAtomName(server_->d, reinterpret_cast<Atom*>(data)[i]);
            if (name != nullptr) out.emplace_back(name);
            XFree(name);
        }
    }
    if (data != nullptr) XFree(data);
    return out;
}

bool X11Peer::motif_hints(unsigned long window, long& functions, long& decorations) const {
    // -1 marks a value the window did not supply, whereas 0 may be a real setting.
    functions = decorations = -1;
    if (!ok()) return false;
    const Atom motif = XInternAtom(server_->d, "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(server_->d, static_cast<Window>(window), motif, 0, 5, False, motif, &type,
                                        &format, &n, &after, &data) == Success &&
                     data != nullptr && format == 32 && n == 5;
    if (got) {
        const auto* v = reinterpret_cast<const long*>(data);
        // The first item tells which others are valid: bit 1 stands for the functions, bit 2 for
        // the decorations.
        if ((v[0] & 1) != 0) functions = v[1];
        if ((v[0] & 2) != 0) decorations = v[2];
    }
    if (data != nullptr) XFree(data);
    return got;
}

// Leaves the marks by which programs recognise a window manager, without managing any window. They
// name a window of this connection, so the peer must stay alive while they are needed.
bool X11Peer::pretend_window_manager(int width, int height) {
    if (!ok()) return false;
    Display* d = server_->d;
    server_->check = plain_window(d);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const long id = static_cast<long>(server_->check);
    XChangeProperty(d, DefaultRootWindow(d), check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    // The window must name itself as well as being named on the root. That is how a program tells
    // a live manager from a mark left by one that has ended.
    XChangeProperty(d, server_->check, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    // Left, top, width and height of the work area. The top of 24 leaves room for a panel, so a
    // height of 420 reaches down to 444.
    const long area[4] = {0, 24, width, height};
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(d, False);
    return true;
}

}  // namespace plat_test
