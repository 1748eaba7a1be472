// guardgen: gives every routine a library exports a guard, so that no C++
// exception (a refused allocation above all) leaves the library through it.
//
//   guardgen --library _BLOCK --failure -1 --rename gen/_BLOCK_guarded.h
//            --output gen/_BLOCK_guards.cpp --list gen/_BLOCK_guards.txt a.h b.h ...
//
// It reads the VELK_EXPORT declarations of the library's public headers.
// The header it writes, included first by every source of the library,
// makes each call NAME(...) inside the library a call of the routine's own
// code NAME__body, which its definition then defines; the guards source
// defines NAME itself, which calls NAME__body and turns an exception into
// the library's failure result (velk/guard.h). Calls inside the library
// reach the bodies directly; every other caller, every binding by name and
// every address of a routine (a handler, a hook), inside the library or
// not, reach the guard. A routine that takes a variable argument list or never returns
// (_JUMPOUT, which ends a program by its own exception) is left as it is;
// the list names the guarded routines for the build's own check.
//
// Outputs are written to a new name and renamed, so an interrupted run never
// leaves a half-written file behind.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Routine {
    std::string name;
    std::string result;               // the result type, as declared
    std::vector<std::string> params;  // each parameter, named
    std::vector<std::string> args;    // the names passed on
    std::string header;
};

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The header without comments, string literals and preprocessor lines (a
// macro that declares routines is not read: such a header declares them
// one by one).
std::string code_of(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    bool line_start = true;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
            out += ' ';
            continue;
        }
        if (line_start) {
            size_t j = i;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
            if (j < s.size() && s[j] == '#') {
                // Up to the end of the directive, continuation lines included.
                while (j < s.size() && !(s[j] == '\n' && s[j - 1] != '\\')) ++j;
                i = j;
                continue;
            }
        }
        if (s[i] == '"' || s[i] == '\'') {
            const char q = s[i++];
            while (i < s.size() && s[i] != q) i += s[i] == '\\' ? 2 : 1;
            ++i;
            out += " \"\" ";
            continue;
        }
        line_start = s[i] == '\n';
        out += s[i++];
    }
    return out;
}

std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Removes [[...]] and __attribute__((...)); `noreturn` says whether one of
// them said the routine never returns.
std::string strip_attributes(std::string s, bool& noreturn) {
    noreturn = false;
    for (;;) {
        size_t a = s.find("[[");
        if (a != std::string::npos) {
            const size_t b = s.find("]]", a);
            if (b == std::string::npos) break;
            if (s.substr(a, b - a).find("noreturn") != std::string::npos) noreturn = true;
            s.erase(a, b + 2 - a);
            continue;
        }
        a = s.find("__attribute__");
        if (a == std::string::npos) break;
        size_t i = s.find('(', a);
        if (i == std::string::npos) break;
        int depth = 0;
        size_t j = i;
        for (; j < s.size(); ++j) {
            if (s[j] == '(') ++depth;
            if (s[j] == ')' && --depth == 0) break;
        }
        if (s.substr(a, j - a).find("noreturn") != std::string::npos) noreturn = true;
        s.erase(a, j + 1 - a);
    }
    return squeeze(s);
}

std::vector<std::string> split_params(const std::string& list) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : list) {
        if (c == '(' || c == '<' || c == '[') ++depth;
        if (c == ')' || c == '>' || c == ']') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(squeeze(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!squeeze(cur).empty()) out.push_back(squeeze(cur));
    return out;
}

bool is_type_word(const std::string& w) {
    static const std::set<std::string> words = {"const", "volatile", "unsigned", "signed", "struct",
                                                "enum",  "class",    "char",     "short",  "int",
                                                "long",  "float",    "double",   "bool",   "void"};
    return words.count(w) != 0;
}

// Gives the parameter a name where it has none; result the name.
std::string name_param(std::string& p, size_t index) {
    const std::string made = "guard_arg" + std::to_string(index);
    // A pointer to a routine: the name stands after "(*" or "(&".
    size_t fp = p.find("(*");
    if (fp == std::string::npos) fp = p.find("(&");
    if (fp != std::string::npos) {
        size_t i = fp + 2;
        while (i < p.size() && p[i] == ' ') ++i;
        size_t j = i;
        while (j < p.size() && ident_char(p[j])) ++j;
        if (j > i) return p.substr(i, j - i);
        p.insert(fp + 2, made);
        return made;
    }
    // An array: the name stands before the first '['.
    size_t end = p.find('[');
    const std::string tail = end == std::string::npos ? "" : p.substr(end);
    std::string head = squeeze(end == std::string::npos ? p : p.substr(0, end));
    size_t j = head.size();
    size_t i = j;
    while (i > 0 && ident_char(head[i - 1])) --i;
    const std::string last = head.substr(i, j - i);
    const std::string before = squeeze(head.substr(0, i));
    const bool named = !last.empty() && !before.empty() && !is_type_word(last) &&
                       !(before == "const" || before == "volatile" || before == "unsigned" || before == "signed" ||
                         before == "struct" || before == "enum" || before == "class");
    if (named) return last;
    p = head + " " + made + tail;
    return made;
}

bool parse(const std::string& decl, const std::string& header, Routine& r, std::string& why) {
    bool noreturn = false;
    const std::string d = strip_attributes(decl, noreturn);
    const size_t open = d.find('(');
    const size_t close = d.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        why = "no parameter list";
        return false;
    }
    size_t e = open;
    while (e > 0 && d[e - 1] == ' ') --e;
    size_t b = e;
    while (b > 0 && ident_char(d[b - 1])) --b;
    r.name = d.substr(b, e - b);
    r.result = squeeze(d.substr(0, b));
    r.header = header;
    if (r.name.empty() || r.result.empty()) {
        why = "no name or result";
        return false;
    }
    if (noreturn) {
        why = "never returns";
        return false;
    }
    const std::string list = squeeze(d.substr(open + 1, close - open - 1));
    if (squeeze(d.substr(close + 1)) != "") {
        why = "text after the parameter list";
        return false;
    }
    if (list.empty() || list == "void") return true;
    const std::vector<std::string> ps = split_params(list);
    for (size_t k = 0; k < ps.size(); ++k) {
        std::string p = ps[k];
        if (p == "..." || p.find("...") != std::string::npos) {
            why = "variable argument list";
            return false;
        }
        if (p.find('=') != std::string::npos) {
            why = "default argument";
            return false;
        }
        const std::string n = name_param(p, k + 1);
        r.params.push_back(p);
        r.args.push_back(n);
    }
    return true;
}

// Every "VELK_EXPORT ... ;" of the header.
void scan(const std::string& path, std::vector<Routine>& out, std::vector<std::string>& skipped, bool& ok) {
    std::string text;
    if (!read_file(path, text)) {
        std::fprintf(stderr, "guardgen: cannot read %s\n", path.c_str());
        ok = false;
        return;
    }
    const std::string code = code_of(text);
    const std::string key = "VELK_EXPORT";
    for (size_t at = code.find(key); at != std::string::npos; at = code.find(key, at + key.size())) {
        if ((at > 0 && ident_char(code[at - 1])) ||
            (at + key.size() < code.size() && ident_char(code[at + key.size()])))
            continue;
        const size_t semi = code.find(';', at);
        const size_t brace = code.find('{', at);
        if (semi == std::string::npos) break;
        if (brace != std::string::npos && brace < semi) {
            std::fprintf(stderr, "guardgen: %s: an exported routine defined in a header\n", path.c_str());
            ok = false;
            continue;
        }
        Routine r;
        std::string why;
        if (parse(code.substr(at + key.size(), semi - at - key.size()), path, r, why)) {
            out.push_back(r);
        } else {
            skipped.push_back(r.name.empty() ? squeeze(code.substr(at, semi - at)) : r.name + " (" + why + ")");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string library, rename_path, output_path, list_path, failure = "-1";
    std::vector<std::string> headers;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--library") {
            if (!value(library)) return 2;
        } else if (a == "--rename") {
            if (!value(rename_path)) return 2;
        } else if (a == "--output") {
            if (!value(output_path)) return 2;
        } else if (a == "--list") {
            if (!value(list_path)) return 2;
        } else if (a == "--failure") {
            if (!value(failure)) return 2;
        } else {
            headers.push_back(a);
        }
    }
    if (library.empty() || rename_path.empty() || output_path.empty() || list_path.empty()) {
        std::fprintf(stderr,
                     "usage: guardgen --library NAME --rename H --output CPP --list TXT [--failure N] headers...\n");
        return 2;
    }

    bool ok = true;
    std::vector<Routine> routines;
    std::vector<std::string> skipped;
    for (const std::string& h : headers) scan(h, routines, skipped, ok);
    if (!ok) return 1;

    // A routine declared in two headers is guarded once.
    std::set<std::string> seen;
    std::vector<Routine> unique;
    for (const Routine& r : routines)
        if (seen.insert(r.name).second) unique.push_back(r);

    // The header every source of the library includes first: a call NAME(...)
    // is the routine's own code NAME__body(...), which its definition then
    // defines as well; NAME without a call (its address, handed to the
    // object registry or a hook) stays the guard, so an address is the same
    // inside the library and outside it. The guards are declared with their
    // names in parentheses, which the call macros do not touch.
    std::ostringstream rename;
    rename << "// The exported routines of " << library << " and their guards (generated by guardgen).\n"
           << "#pragma once\n";
    for (const Routine& r : unique) rename << "#define " << r.name << "(...) " << r.name << "__body(__VA_ARGS__)\n";
    rename << "#include \"velk/guard.h\"\n";
    std::set<std::string> included;
    for (const Routine& r : unique)
        if (included.insert(r.header).second) rename << "#include \"" << r.header << "\"\n";
    auto params_of = [](const Routine& r) {
        std::string params;
        for (size_t k = 0; k < r.params.size(); ++k) params += (k ? ", " : "") + r.params[k];
        return params;
    };
    for (const Routine& r : unique)
        rename << "VELK_EXPORT " << r.result << " (" << r.name << ")(" << params_of(r) << ");\n";

    std::ostringstream src;
    src << "// The guards of the routines " << library << " exports (generated by guardgen).\n";
    if (!unique.empty()) src << "namespace {\nconstexpr int32_t kFailure = " << failure << ";\n}  // namespace\n";
    for (const Routine& r : unique) {
        std::string args;
        for (size_t k = 0; k < r.args.size(); ++k) args += (k ? ", " : "") + r.args[k];
        src << "\n"
            << r.result << " (" << r.name << ")(" << params_of(r) << ") {\n"
            << "    const velk::InLibrary in_library;\n"
            << "    try {\n"
            << "        return " << r.name << "(" << args << ");\n"
            << "    } catch (const plat::ProgramExit&) {\n"
            << "        throw;\n"
            << "    } catch (...) {\n"
            << "        return velk::guard_caught<" << r.result << ">(\"" << r.name << "\", kFailure);\n"
            << "    }\n}\n";
    }

    std::ostringstream list;
    for (const Routine& r : unique) list << r.name << '\n';
    for (const std::string& s : skipped) list << "# unguarded: " << s << '\n';

    if (!write_file(rename_path, rename.str()) || !write_file(output_path, src.str()) ||
        !write_file(list_path, list.str())) {
        std::fprintf(stderr, "guardgen: cannot write the outputs of %s\n", library.c_str());
        return 1;
    }
    return 0;
}
