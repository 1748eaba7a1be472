// The clipboard: an ordered list of (format, block) pairs behind one lock,
// since a helper thread may copy while the program's thread pastes.
//
// With an x11 window open the list is what this process offers while its
// window owns the window system's clipboard; once another program takes the
// clipboard over, the list is gone, as it is on the window system the
// program was written for, and reads ask that program for its text (once
// per opening of the clipboard, so sizes and data agree). The text goes out
// and comes in as UTF-8 with the window system's line ends (LF); inside,
// the text formats hold CR LF. The window system is never called under the
// lock: its answers may run our own calls.
#include "platform/clipboard.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "display_backend.h"
#include "platform/cp850.h"

namespace plat {
namespace {

struct Entry {
    uint32_t format;
    std::vector<uint8_t> data;
};

struct Clipboard {
    std::mutex lock;
    bool open = false;
    std::vector<Entry> entries;  // ours
    bool fetched = false;        // while open: another program's text was read
    std::vector<Entry> foreign;
};

Clipboard& cb() {
    static Clipboard c;
    return c;
}

std::vector<Entry>::iterator find(std::vector<Entry>& entries, uint32_t format) {
    return std::find_if(entries.begin(), entries.end(), [format](const Entry& e) { return e.format == format; });
}

bool is_text(uint32_t format) { return format == kClipText || format == kClipOemText; }

// The text we offer: code page 850 before the window system's code page,
// up to its zero byte, CR LF as LF.
bool offered_text(const std::vector<Entry>& entries, detail::ClipText& out) {
    auto it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.format == kClipOemText; });
    if (it == entries.end())
        it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.format == kClipText; });
    if (it == entries.end()) return false;
    out = {};
    const std::vector<uint8_t>& d = it->data;
    const size_t end = static_cast<size_t>(std::find(d.begin(), d.end(), uint8_t{0}) - d.begin());
    for (size_t i = 0; i < end; ++i) {
        if (d[i] == '\r' && i + 1 < end && d[i + 1] == '\n') continue;
        const uint32_t u = it->format == kClipOemText ? cp850_to_unicode(d[i]) : d[i];
        append_utf8(out.utf8, u);
        out.latin1 += static_cast<char>(u < 0x100 ? u : '?');
    }
    return true;
}

// Another program's text as the two text formats.
std::vector<Entry> text_entries(const std::string& utf8) {
    std::string lines;
    lines.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size() && utf8[i] != '\0'; ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) lines += '\r';
        lines += utf8[i];
    }
    const std::string oem = utf8_to_cp850(lines);
    std::vector<uint8_t> latin1, cp850(oem.begin(), oem.end());
    latin1.reserve(oem.size() + 1);
    for (char c : oem) {
        const uint32_t u = cp850_to_unicode(static_cast<uint8_t>(c));
        latin1.push_back(static_cast<uint8_t>(u < 0x100 ? u : '?'));
    }
    latin1.push_back(0);
    cp850.push_back(0);
    return {{kClipText, std::move(latin1)}, {kClipOemText, std::move(cp850)}};
}

// Offers our text on the window system's clipboard (nothing without one).
void offer(const std::vector<Entry>& entries) {
    if (!detail::system_clipboard()) return;
    detail::ClipText text;
    detail::system_clipboard_claim(offered_text(entries, text) ? &text : nullptr);
}

// What the clipboard holds now.
std::vector<Entry> current() {
    Clipboard& c = cb();
    if (!detail::system_clipboard() || detail::system_clipboard_owned()) {
        std::lock_guard<std::mutex> g(c.lock);
        return c.entries;
    }
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.entries.clear();
        if (c.open && c.fetched) return c.foreign;
    }
    std::string utf8;
    std::vector<Entry> got;
    if (detail::system_clipboard_fetch(utf8)) got = text_entries(utf8);
    std::lock_guard<std::mutex> g(c.lock);
    if (c.open) {
        c.foreign = got;
        c.fetched = true;
    }
    return got;
}

}  // namespace

bool clipboard_open() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.open) return false;
    c.open = true;
    c.fetched = false;
    c.foreign.clear();
    return true;
}

bool clipboard_close() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    const bool was = c.open;
    c.open = false;
    c.fetched = false;
    c.foreign.clear();
    return was;
}

bool clipboard_is_open() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    return c.open;
}

bool clipboard_empty() {
    Clipboard& c = cb();
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.open) return false;
        c.entries.clear();
        c.fetched = false;
        c.foreign.clear();
    }
    offer({});
    return true;
}

bool clipboard_set(uint32_t format, std::vector<uint8_t> data) {
    Clipboard& c = cb();
    std::vector<Entry> now;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.open) return false;
        auto it = find(c.entries, format);
        if (it != c.entries.end())
            it->data = std::move(data);
        else
            c.entries.push_back({format, std::move(data)});
        c.fetched = false;
        c.foreign.clear();
        now = c.entries;
    }
    if (is_text(format) || !detail::system_clipboard_owned()) offer(now);
    return true;
}

bool clipboard_get(uint32_t format, std::vector<uint8_t>& data) {
    std::vector<Entry> now = current();
    auto it = find(now, format);
    if (it == now.end()) return false;
    data = std::move(it->data);
    return true;
}

bool clipboard_has(uint32_t format) {
    std::vector<Entry> now = current();
    return find(now, format) != now.end();
}

std::vector<uint32_t> clipboard_formats() {
    std::vector<uint32_t> out;
    for (const Entry& e : current()) out.push_back(e.format);
    return out;
}

void clipboard_reset() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    c.open = false;
    c.entries.clear();
    c.fetched = false;
    c.foreign.clear();
}

}  // namespace plat
