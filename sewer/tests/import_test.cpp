// The format check of import files, with the import protocol recorded.
#include "kanal/import.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kanal_fixture.h"
#include "screen/registry.h"
#include "velk/cnf.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// What the import protocol was told: message and line number.
std::vector<std::pair<int16_t, int16_t>>& protocol_messages() {
    static std::vector<std::pair<int16_t, int16_t>> m;
    return m;
}

int32_t recording_protocol(const int16_t& message, void* record, void* a, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader) + 8;
    if (message == screen::kPozMsgCreated) {
        std::memcpy(static_cast<char*>(record) + sizeof(screen::PozHeader), "SC_MELD", 8);
        return 0;
    }
    if (message >= 1000 && message < 1100 && a != nullptr)
        protocol_messages().emplace_back(message, *static_cast<int16_t*>(a));
    return 0;
}

class KanalImport : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        const PozHandler handler = recording_protocol;
        protocol_ = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0},
                            int16_t{sizeof(screen::PozHeader) + 8});
        ASSERT_GT(protocol_, 0);
        protocol_messages().clear();
    }
    void TearDown() override {
        POZ_LOE(protocol_);
        CNF_RESET();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    static void file(const char* name, const std::vector<std::string>& lines) {
        std::ofstream out(name, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    int16_t protocol_ = 0;
    std::filesystem::path old_cwd_;
};

TEST_F(KanalImport, FormatOfTheImportFile) {
    const std::string flut_ok = std::string(41, 'x') + "  12.50" + std::string(20, ' ');
    const std::string flut_blank = std::string(41, 'x') + "       " + std::string(20, ' ');
    const std::vector<std::string> isy_new = {"K 1", "K 2", "KS 1", "KS 2", "KS 3"};
    struct Case {
        const char* what;
        int16_t origin;
        std::vector<std::string> lines;
        const char* hydraulic;
        std::vector<std::string> ey;
        int16_t result;
        std::vector<std::pair<int16_t, int16_t>> messages;
    };
    const Case cases[] = {
        {"FLUT", 1, {flut_ok}, "", {}, 1, {}},
        {"FLUT blank length", 1, {flut_blank}, "", {}, 500, {{1013, 1}}},
        {"KanZEIT", 2, {"0000000001100"}, "", {}, 2, {}},
        {"KanZEIT kind 0", 2, {"0000000001000"}, "", {}, 500, {{1013, 1}}},
        {"ISYBAU old", 3, {"K1 a", "KH 1", "KH 1x"}, "", {}, 3, {}},
        {"ISYBAU old that is new", 3, {"K 1", "K 2", "ks 1"}, "", {}, 500, {{1016, 3}}},
        {"ISYBAU old too short", 3, {"K1 a"}, "", {}, 500, {{1012, 1}}},
        {"ISYBAU new lower k", 4, {"k 1", "K 2", "KS 1", "KS 2", "KS 3"}, "????????.EY", {}, 500, {{1018, 1}}},
        {"ISYBAU new, no EY", 4, isy_new, "????????.EY", {}, 4, {}},
        {"ISYBAU new, missing EY", 5, isy_new, "NETZ.EY", {}, 4, {{1017, 5}}},
        {"ISYBAU new with EY", 5, isy_new, "NETZ.EY", {"EY 1", "EY 2", "EA 1", "ES 1"}, 5, {}},
        {"ISYBAU new, EY EA 2", 5, isy_new, "NETZ.EY", {"EY 1", "EY 2", "EA 2", "ES 1"}, 6, {{1019, 3}}},
        {"unknown origin", 7, {"x"}, "", {}, 500, {}},
    };
    for (const Case& c : cases) {
        protocol_messages().clear();
        std::filesystem::remove("NETZ.EY");
        file("IMPORT.DAT", c.lines);
        if (!c.ey.empty()) file("NETZ.EY", c.ey);
        EXPECT_EQ(SC_FORMA(c.origin, "IMPORT.DAT", 10, c.hydraulic, static_cast<int32_t>(std::strlen(c.hydraulic))),
                  c.result)
            << c.what;
        EXPECT_EQ(protocol_messages(), c.messages) << c.what;
    }
}

TEST_F(KanalImport, ParametersOfTheNetworkFile) {
    uint8_t record[80] = {};
    record[0] = 0x5A;          // bytes besides the flag word stay as read
    const int16_t before = 2;  // inverts at the wall
    std::memcpy(record + 2, &before, 2);
    ASSERT_GE(CNF_SHR(int16_t{2}, int16_t{11800}, velk::to_addr(record), int16_t{80}), 0);
    VS h;
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    VS_INI(0, h);
    h.FLAG = kanal::kFromFile;
    script("<Esc>");
    EXPECT_EQ(SC_PAR(0, h), 1);
    EXPECT_EQ(+h.FLAG, kanal::kFromFile) << "a cancelled mask changes nothing";
    uint8_t after[80] = {};
    ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{11800}, velk::to_addr(after), int16_t{80}), 80);
    EXPECT_EQ(std::memcmp(after, record, 80), 0);
    ASSERT_FALSE(seen().empty());
    EXPECT_TRUE(seen().front().shows("Parameter der KAN-Datei einstellen"));

    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    EXPECT_EQ(SC_PAR(0, h), 0);
    EXPECT_EQ(+h.FLAG, kanal::kFromFile | 2) << "origin kept, inverts at the wall from the project, computed";
    ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{11800}, velk::to_addr(after), int16_t{80}), 80);
    EXPECT_EQ(after[0], 0x5A);
    EXPECT_EQ(after[2] | after[3] << 8, 2);
}

}  // namespace
