// A project folder per test as the current folder, the object registry and
// the library's readers reset around each test, messages caught instead of
// shown. Files are written here line by line in the formats the readers take.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "chain/chain.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/texts.h"

namespace chain_test {

namespace stdfs = std::filesystem;

struct Said {
    int16_t number;
    std::string text;
};

// The library's texts are code page 850; the tests compare in UTF-8.
inline std::string utf8(const std::string& cp850) {
    std::string out;
    for (unsigned char c : cp850) {
        switch (c) {
            case 0x84: out += "\xC3\xA4"; break;
            case 0x94: out += "\xC3\xB6"; break;
            case 0x81: out += "\xC3\xBC"; break;
            case 0x8E: out += "\xC3\x84"; break;
            case 0x99: out += "\xC3\x96"; break;
            case 0x9A: out += "\xC3\x9C"; break;
            case 0xE1: out += "\xC3\x9F"; break;
            default: out += static_cast<char>(c);
        }
    }
    return out;
}

inline std::vector<Said>& said() {
    static std::vector<Said> s;
    return s;
}
// The i-th message said, or none: a walk step that refused the message
// reads no element that is not there.
inline Said said_at(size_t i) { return i < said().size() ? said()[i] : Said{}; }
inline Said said_last() { return said().empty() ? Said{} : said().back(); }

class ChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        _HEAP_INI();
        screen::registry_reset();
        chain::reset();
        said().clear();
        chain::set_message_sink([](int16_t n, const std::string& t) { said().push_back({n, utf8(t)}); });
    }
    void TearDown() override {
        chain::reset();
        chain::set_message_sink(nullptr);
        rt::reset_io();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
    }

    // Writes a text file of lines (CR LF) in the current folder.
    static void write(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream f(name, std::ios::binary);
        for (const std::string& l : lines) f << l << "\r\n";
    }
    static std::string read_all(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Protocol lines written while fn runs.
    template <class Fn>
    static std::vector<std::string> protocol_of(Fn fn) {
        rt::open(rt::kProtocolUnit, "PROTO.TXT", "UNKNOWN");
        fn();
        rt::close(rt::kProtocolUnit);
        std::vector<std::string> out;
        std::istringstream in(read_all("PROTO.TXT"));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(utf8(l));
        }
        std::remove("PROTO.TXT");
        return out;
    }
    static bool said_number(int16_t n) {
        for (const Said& s : said())
            if (s.number == n) return true;
        return false;
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
};

}  // namespace chain_test
