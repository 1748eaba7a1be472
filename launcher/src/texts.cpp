// The launcher's texts: the text source is carried as it stands and read
// once, on first use. Placeholders are filled by a small formatter of our own
// so that no text can make the formatting read values it was not given.
#include "texts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "velk/texts_table.h"

extern "C" const char prjconv_texts_begin[];
extern "C" const char prjconv_texts_end[];

namespace prjconv {
namespace {

std::map<int, std::string>& table() {
    static std::map<int, std::string> t;
    return t;
}

bool g_loaded = false;

// Reads the text source with the text compiler's own parser, so every line
// form it knows ("@@", "@;", "@&" byte lines) reads here as it compiles.
void parse(std::string_view src) {
    auto& t = table();
    t.clear();
    std::vector<velk::texttab::Text> texts;
    std::string error;
    if (velk::texttab::parse_source(src, "prjconv.vtx", texts, error)) {
        for (velk::texttab::Text& x : texts) {
            std::replace(x.bytes.begin(), x.bytes.end(), '\0', '\n');  // lines of one text
            t[static_cast<int>(x.number)] = std::move(x.bytes);
        }
    }
    g_loaded = true;
}

}  // namespace

void load_text_source(std::string_view source) { parse(source); }

std::string text(int id) {
    if (!g_loaded)
        parse(std::string_view(prjconv_texts_begin, static_cast<size_t>(prjconv_texts_end - prjconv_texts_begin)));
    const auto it = table().find(id);
    return it == table().end() ? std::string() : it->second;
}

std::string format(std::string_view message, const std::vector<FormatValue>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < message.size() && message[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][l]conv
        size_t j = i + 1;
        std::string spec = "%";
        while (j < message.size() && std::string_view("#0- +").find(message[j]) != std::string_view::npos)
            spec += message[j++];
        while (j < message.size() && message[j] >= '0' && message[j] <= '9') spec += message[j++];
        while (j < message.size() && message[j] == 'l') ++j;
        if (j >= message.size()) break;
        const char conv = message[j];
        i = j;
        if (next >= values.size()) continue;
        const FormatValue& v = values[next++];
        char buf[64];
        if (conv == 's') {
            if (const auto* s = std::get_if<std::string>(&v)) out += *s;
        } else if (conv == 'd' || conv == 'i' || conv == 'x' || conv == 'X' || conv == 'u') {
            if (const auto* n = std::get_if<int64_t>(&v)) {
                spec += "ll";
                spec += conv;
                std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<long long>(*n));
                out += buf;
            }
        }
    }
    return out;
}

}  // namespace prjconv
