// Key names: names to codes and codes to names over the key-name table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "velk/keynames.h"

namespace {

// Checks the key-name lookup in both directions: code_of hands a name to TAST_KODE, and name_of
// fetches the name of a code through TAST_NAME. A missed name gives code 0, a missed code gives
// status -1. code_of passes length 0 and counts the terminating zero in the size, so no explicit
// length cuts the name. The master text chosen with TAST_K_INI stays in force between calls, so
// the last test resets it.
int16_t code_of(int16_t mode, const std::string& name) {
    const int16_t length = 0;
    return TAST_KODE(mode, name.c_str(), static_cast<int32_t>(name.size() + 1), length);
}

struct Named {
    int16_t status;
    std::string name;
};

Named name_of(int16_t mode, int16_t code) {
    char field[16];
    // Dots and the -7 are marks: on failure the whole field and the length come back joined by
    // "|", which shows whether either was written.
    std::memset(field, '.', sizeof field);
    int16_t length = -7;
    const int16_t status = TAST_NAME(mode, code, field, sizeof field, length);
    if (status != 0) return {status, std::string(field, sizeof field).append("|").append(std::to_string(length))};
    return {status, std::string(field, static_cast<size_t>(length))};
}

TEST(KeyNames, NamesToCodes) {
    struct Case {
        int16_t mode;
        const char* name;
        int16_t code;
    } cases[] = {
        {0, "e", 69},      {0, "E", 69},           {10, "Alt+F4", 307},  {10, "f 10", 281},
        {10, "strg+a", 1}, {10, "Shift+F10", 297}, {10, "Shift+Tab", 0}, {1, "a", 577},
        {2, "F12", 331},   {3, "F1", 288},         {0, "\x8e", 142},     {0, "9", 57},
        {1, "0", 560},     {10, "Foo+A", 0},       {0, "Esc", 0},        {4, "E", 0},
        {0, "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.mode, c.name), c.code) << c.mode << " " << c.name;
    // An explicit length cuts the name.
    const int16_t two = 2;
    EXPECT_EQ(TAST_KODE(0, "F1xx", 4, two), 272);
}

TEST(KeyNames, CodesToNames) {
    struct Case {
        int16_t mode, code;
        const char* name;
    } cases[] = {
        {100, 272, "<F1>"}, {10, 307, "Alt+F4"}, {0, 260, "Bild \x18"},      {100, 398, "<Shift+Tab>"},
        {10, 1, "Strg+A"},  {0, 13, "Return"},   {100, 10, "<Strg+Return>"}, {3, 297, "Shift+F10"},
    };
    for (const Case& c : cases) {
        const Named n = name_of(c.mode, c.code);
        EXPECT_EQ(n.status, 0) << c.code;
        EXPECT_EQ(n.name, c.name) << c.mode << " " << c.code;
    }
    // No Shift code for Esc: not found, field and length untouched.
    const Named esc = name_of(3, 27);
    EXPECT_EQ(esc.status, -1);
    EXPECT_EQ(esc.name, std::string(16, '.').append("|-7"));
    EXPECT_EQ(name_of(5, 272).status, -1);
}

TEST(KeyNames, MasterTextChoice) {
    TAST_K_INI(1, 1);  // not mode 0: the master stays
    EXPECT_EQ(code_of(0, "e"), 69);
    TAST_K_INI(0, 30001);  // a text that does not exist: nothing found
    EXPECT_EQ(code_of(0, "e"), 0);
    // The choice outlasts the call; without the reset, tests running later in this process would
    // find no names.
    velk::keynames::reset();
    EXPECT_EQ(code_of(0, "e"), 69);
}

}  // namespace
