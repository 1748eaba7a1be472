// The launcher's texts: the text source is carried as it stands and read
// once, on first use. Placeholders are filled by a small formatter of our own
// so that no text can make the formatting read values it was not given.
#include "texts.h"

#include <cstdio>
#include <map>

#include "platform/cp850.h"

extern "C" const char prjconv_texts_begin[];
extern "C" const char prjconv_texts_end[];

namespace prjconv {
namespace {

std::map<int, std::string>& table() {
    static std::map<int, std::string> t;
    return t;
}

bool g_loaded = false;

void parse(std::string_view src) {
    auto& t = table();
    t.clear();
    int current = -1;
    std::string body;
    bool first_line = true;
    auto flush = [&] {
        if (current >= 0) t[current] = plat::utf8_to_cp850(body);
    };
    size_t pos = 0;
    while (pos <= src.size()) {
        size_t eol = src.find('\n', pos);
        if (eol == std::string_view::npos) eol = src.size();
        std::string_view line = src.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = eol + 1;
        if (line.size() >= 2 && line[0] == '@' && line[1] == ';') continue;
        if (!line.empty() && line[0] == '@' && (line.size() < 2 || line[1] != '@')) {
            flush();
            current = std::atoi(std::string(line.substr(1)).c_str());
            body.clear();
            first_line = true;
            continue;
        }
        if (current < 0) continue;
        if (eol == src.size() && line.empty()) break;
        if (!line.empty() && line[0] == '@') line.remove_prefix(1);  // "@@" stands for "@"
        if (!first_line) body += '\n';
        body += line;
        first_line = false;
    }
    flush();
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
