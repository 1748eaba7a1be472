// The in-process clipboard: an ordered list of (format, block) pairs behind
// one lock, since a helper thread may copy while the program's thread pastes.
#include "platform/clipboard.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace plat {
namespace {

struct Entry {
    uint32_t format;
    std::vector<uint8_t> data;
};

struct Clipboard {
    std::mutex lock;
    bool open = false;
    std::vector<Entry> entries;
};

Clipboard& cb() {
    static Clipboard c;
    return c;
}

std::vector<Entry>::iterator find(Clipboard& c, uint32_t format) {
    return std::find_if(c.entries.begin(), c.entries.end(), [format](const Entry& e) { return e.format == format; });
}

}  // namespace

bool clipboard_open() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.open) return false;
    c.open = true;
    return true;
}

bool clipboard_close() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    const bool was = c.open;
    c.open = false;
    return was;
}

bool clipboard_is_open() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    return c.open;
}

bool clipboard_empty() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.open) return false;
    c.entries.clear();
    return true;
}

bool clipboard_set(uint32_t format, std::vector<uint8_t> data) {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.open) return false;
    auto it = find(c, format);
    if (it != c.entries.end())
        it->data = std::move(data);
    else
        c.entries.push_back({format, std::move(data)});
    return true;
}

bool clipboard_get(uint32_t format, std::vector<uint8_t>& data) {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = find(c, format);
    if (it == c.entries.end()) return false;
    data = it->data;
    return true;
}

bool clipboard_has(uint32_t format) {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    return find(c, format) != c.entries.end();
}

std::vector<uint32_t> clipboard_formats() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    std::vector<uint32_t> out;
    out.reserve(c.entries.size());
    for (const Entry& e : c.entries) out.push_back(e.format);
    return out;
}

void clipboard_reset() {
    Clipboard& c = cb();
    std::lock_guard<std::mutex> g(c.lock);
    c.open = false;
    c.entries.clear();
}

}  // namespace plat
