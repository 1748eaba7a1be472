// Text numbers are unique across the system: no number is given by two of
// the built libraries' text tables (nor by the launcher's own texts).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "velk/le.h"
#include "velk_manifest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The numbers of a compiled text table: an 18-byte header (7500, text
// offset, entry count), then 6-byte entries of a key (number + 32836) and
// an offset, ended by the key of number 0.
bool table_numbers(const Bytes& t, std::vector<int>& out) {
    if (t.size() < 18 || velk::get_le32(t.data()) != 7500) return false;
    const uint64_t count = velk::get_le32(t.data() + 8);
    if (18 + count * 6 > t.size()) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const int number = (velk::get_le16(t.data() + 18 + i * 6) + 65536 - 32836) % 65536;
        if (number == 0) return true;
        out.push_back(number);
    }
    return false;  // no end entry
}

// The numbers of text sources read at run time (`@NUMBER` lines).
std::vector<int> source_numbers(const std::filesystem::path& dir) {
    std::vector<int> out;
    if (!std::filesystem::is_directory(dir)) return out;
    const std::regex entry("^@([0-9]+)");
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        if (f.path().extension() != ".vtx") continue;
        std::ifstream in(f.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, entry)) out.push_back(std::stoi(m[1].str()));
    }
    return out;
}

TEST(TextNumbers, NoNumberIsGivenByTwoLibraries) {
    std::map<int, std::string> owner;
    std::vector<std::string> clashes;
    int tables = 0;
    const auto claim = [&](const std::string& who, const std::vector<int>& numbers) {
        for (int n : numbers) {
            const auto [it, fresh] = owner.emplace(n, who);
            if (!fresh && it->second != who) clashes.push_back(std::to_string(n) + ": " + it->second + ", " + who);
        }
    };
    for (const auto& d : velk_manifest::kDeliverables) {
        std::string stem = d.file;
        stem = stem.substr(0, stem.rfind('.'));
        const std::filesystem::path bin = std::filesystem::path(VELK_GEN_DIR) / (stem + "_texts.bin");
        if (!std::filesystem::exists(bin)) continue;
        std::vector<int> numbers;
        ASSERT_TRUE(table_numbers(read_file(bin), numbers)) << bin;
        claim(d.file, numbers);
        ++tables;
    }
    claim("prjconv", source_numbers(std::filesystem::path(VELK_SOURCE_DIR) / "launcher" / "texts"));
    EXPECT_GT(tables, 3);
    EXPECT_TRUE(clashes.empty()) << [&] {
        std::string all;
        for (const std::string& c : clashes) all += c + "\n";
        return all;
    }();
}

}  // namespace
