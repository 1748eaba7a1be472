// Texts, protocol lines, message boxes and upward hooks of _BLOCK. The texts
// come from texts/block.vtx, compiled into the library's table; the upper libraries
// (project file index, file-name resolution, the run time's stop) register
// themselves through the hooks in "block/blocks.h"; protocol lines go to
// unit 99 of the run time unless a test catches them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "block/blocks.h"
#include "internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "velk/numfmt.h"
#include "velk/le.h"

namespace block {
namespace {

ProtocolWriter g_protocol = nullptr;
IndexUpdater g_index = nullptr;
NameResolver g_resolver = nullptr;
StopHandler g_stop = nullptr;

// Looks a text up in this library's compiled table, registered with the run
// time when the library was loaded; its lines (joined by a zero byte in the
// table) come back joined by line ends.
std::string lookup_text(int number) {
    std::string_view raw;
    if (!velk::texttable_text("_BLOCK.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    for (char& c : t)
        if (c == '\0') c = '\n';
    return t;
}

}  // namespace

void set_protocol_writer(ProtocolWriter writer) { g_protocol = writer; }
void set_index_updater(IndexUpdater updater) { g_index = updater; }
void set_name_resolver(NameResolver resolver) { g_resolver = resolver; }
void set_stop_handler(StopHandler handler) { g_stop = handler; }

namespace detail {

std::string text(int number) { return lookup_text(number); }

std::string fill(std::string_view pattern, std::initializer_list<int64_t> values) {
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && pattern[j] == 'l') ++j;
        if (j >= pattern.size() || (pattern[j] != 'X' && pattern[j] != 'd')) {
            out += pattern[i];
            continue;
        }
        const int64_t v = value != values.end() ? *value++ : 0;
        char buf[32];
        if (pattern[j] == 'X')
            std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(v)));
        else
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        out += buf;
        i = j;
    }
    return out;
}

void protocol(std::string_view line) {
    if (g_protocol != nullptr) {
        g_protocol(line.data(), static_cast<int32_t>(line.size()));
        return;
    }
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
}

void box(std::string_view caption, std::string_view message, BoxIcon icon) {
    plat::Icon i = plat::Icon::kNone;
    switch (icon) {
        case BoxIcon::kNone: i = plat::Icon::kNone; break;
        case BoxIcon::kStop: i = plat::Icon::kError; break;
        case BoxIcon::kExclamation: i = plat::Icon::kWarning; break;
        case BoxIcon::kInformation: i = plat::Icon::kInformation; break;
    }
    plat::message_box(caption, message, plat::Buttons::kOk, i);
}

void stop(std::string_view stop_text) {
    rt::close(rt::kProtocolUnit);
    if (g_stop != nullptr) g_stop(stop_text.data(), static_cast<int32_t>(stop_text.size()));
    const std::string utf8 = plat::cp850_to_utf8(stop_text);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::exit(1);
}

int16_t index_file_changed(std::string_view name) {
    if (g_index == nullptr) return 0;  // no file index: nothing to record
    return g_index(name.data(), static_cast<int32_t>(name.size()));
}

std::string resolve_name(std::string_view name) {
    if (g_resolver == nullptr) return std::string(name);
    return g_resolver(name);
}

std::string full_path(std::string_view name) {
    const std::string path = resolve_name(name);
    if (path.empty()) return path;  // a notation that names no file
    std::string full = plat::full_name(path);
    return full.empty() ? path : full;
}

std::string fmt_int(int64_t value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::string fmt_hex(uint32_t value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::string fmt_bits(uint16_t value) {
    std::string field(20, ' ');
    const auto word = static_cast<int16_t>(value);
    FORM_BIT2(field.data(), static_cast<int32_t>(field.size()), word);
    return field;
}

std::string fmt_address(uint32_t value) {
    std::string field(10, ' ');
    const auto word = static_cast<int32_t>(value);
    FORM_HEXA(field.data(), static_cast<int32_t>(field.size()), word);
    return field;
}

}  // namespace detail
}  // namespace block
