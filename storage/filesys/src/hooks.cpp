// Hooks to the libraries above _FILESYS with their defaults, the library's
// own texts (embedded from texts/*.vtx) and its protocol seam.
#include <cstddef>
#include <new>
#include <string>

#include "fs_internal.h"
#include "platform/cp850.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"

namespace filesys {

extern const unsigned char kTextSource[];
extern const std::size_t kTextSourceSize;

namespace {

int32_t no_config_read(int16_t, int16_t, char*, int16_t) { return 0; }
int32_t no_config_write(int16_t, int16_t, const char*, int16_t) { return -1; }

// A text this library shows but does not own (the read-only notice 375
// belongs to the file index library), from that library's loaded table.
std::string foreign_text(int16_t number) {
    std::string_view raw;
    if (!velk::texttable_text("_DINDEX.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    for (char& c : t)
        if (c == '\0') c = '\n';
    return t;
}

void default_message(int16_t number, int16_t, std::string_view value) {
    std::string text = own_text(number);
    if (text.empty()) text = foreign_text(number);
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.replace(hash, 1, value);
    plat::message_box("", text);
}

std::string default_start_dir() { return {}; }

ConfigReader g_config_reader = no_config_read;
ConfigWriter g_config_writer = no_config_write;
MessageShower g_message = default_message;
StartDirProvider g_start_dir = default_start_dir;

}  // namespace

void set_config_reader(ConfigReader fn) { g_config_reader = fn ? fn : no_config_read; }
void set_config_writer(ConfigWriter fn) { g_config_writer = fn ? fn : no_config_write; }
void set_message_shower(MessageShower fn) { g_message = fn ? fn : default_message; }
void set_start_dir_provider(StartDirProvider fn) { g_start_dir = fn ? fn : default_start_dir; }

HookSet hooks() { return {g_config_reader, g_config_writer, g_message, g_start_dir}; }

void set_hooks(const HookSet& set) {
    set_config_reader(set.config_reader);
    set_config_writer(set.config_writer);
    set_message_shower(set.message_shower);
    set_start_dir_provider(set.start_dir);
}

void reset_state() {
    set_config_reader(nullptr);
    set_config_writer(nullptr);
    set_message_shower(nullptr);
    set_start_dir_provider(nullptr);
    reset_dirwalk();
    reset_tempfiles();
}

int32_t read_config(int16_t kind, int16_t record, char* buf, int16_t len) {
    return g_config_reader(kind, record, buf, len);
}
int32_t write_config(int16_t kind, int16_t record, const char* buf, int16_t len) {
    return g_config_writer(kind, record, buf, len);
}
void show_message(int16_t number, int16_t kind, std::string_view value) { g_message(number, kind, value); }
std::string start_dir() { return g_start_dir(); }

// The text source format: an entry starts with "@NUMBER" and runs to the
// next such line; "@;" lines are comments, "@@" stands for a leading "@".
std::string own_text(int32_t number) {
    const std::string_view src(reinterpret_cast<const char*>(kTextSource), kTextSourceSize);
    std::string out;
    bool in_entry = false;
    bool first_line = true;
    size_t pos = 0;
    while (pos < src.size()) {
        size_t end = src.find('\n', pos);
        if (end == std::string_view::npos) end = src.size();
        std::string_view line = src.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("@;")) continue;
        if (line.starts_with("@") && !line.starts_with("@@")) {
            if (in_entry) break;
            in_entry = std::string(line.substr(1)) == std::to_string(number);
            continue;
        }
        if (!in_entry) continue;
        if (line.starts_with("@@")) line.remove_prefix(1);
        if (!first_line) out += '\n';
        out += line;
        first_line = false;
    }
    // Trailing empty lines separate entries in the source only.
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return plat::utf8_to_cp850(out);
}

void protocol_entry(int32_t word, std::string_view name, int32_t value) {
    std::string w;
    try {
        w = own_text(word);
    } catch (const std::bad_alloc&) {
        // The word alone is left out: the line still names the file and its result.
    }
    const int32_t v = value;
    // A trace line: the routine's own answer tells the caller what happened.
    (void)rt::write(rt::kProtocolUnit, "*", {rt::arg(w), rt::arg(name), rt::arg(v)});
}

}  // namespace filesys
