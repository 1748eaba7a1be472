// Reading the command line. Every text taken from it goes into a field of
// the program control block or the environment, so its length is checked
// here, before anything is unpacked: a line that does not fit is refused as
// a whole rather than cut.
#include "cmdline.h"

namespace prjconv {
namespace {

std::string_view word_at(std::string_view s, size_t pos) {
    const size_t end = s.find(' ', pos);
    return s.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

}  // namespace

std::string join_arguments(const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ' ';
        out += args[i];
    }
    return out;
}

bool plain_program_name(std::string_view name) {
    if (name.empty() || name.size() > 127 || name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.' || c == '$' || c == '~';
        if (!ok) return false;
    }
    return name[0] != '-';
}

bool is_library_name(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    return name.substr(dot + 1, 3) == "DLL";
}

CommandLine parse_command_line(std::string_view args) {
    CommandLine cl;
    cl.args = std::string(args);
    if (args == "," || args.starts_with(", ") || args.starts_with(",?")) {
        cl.version = true;
        return cl;
    }
    if (args.size() > kMaxArgs) {
        cl.error = CommandLine::Error::kTooLong;
        return cl;
    }
    if (args.starts_with(",")) {
        std::string name(word_at(args, 1));
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!plain_program_name(name)) {
            cl.first = name;
            cl.error = CommandLine::Error::kBadProgramName;
            return cl;
        }
        cl.first = name;
    }
    // "-c"/"-C" as an option word; the last one wins.
    for (size_t pos = 0; pos + 1 < args.size(); ++pos) {
        if (args[pos] != '-' || (args[pos + 1] != 'c' && args[pos + 1] != 'C')) continue;
        if (pos > 0 && args[pos - 1] != ' ') continue;
        cl.velk = std::string(word_at(args, pos + 2));
    }
    return cl;
}

}  // namespace prjconv
