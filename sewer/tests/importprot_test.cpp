// The import protocol object: protocol lines, totals and the outcome.
#include "kanal/importprot.h"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "iofail_walk.h"
#include "kanal/reader.h"
#include "kanal_fixture.h"
#include "screen/registry.h"
#include "velk/guard.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Each test gets its own object behind handle_ and drives it through numbered messages. SetUp
// makes the screen's directory dir_ current, so that plain names such as NETZ.ERR are looked up
// there and not where the test run was started.
class KanalImportProtocol : public KanalScreen {
  public:
    void send(int16_t message, void* a, void* b) { POZ_NCALL(message, "SC_MELD", 7, a, b); }

  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        const PozHandler handler = SC_MELD;
        handle_ = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
        ASSERT_GT(handle_, 0);
    }
    // Runs even when the assertion in SetUp failed, hence the test for a valid handle. The object
    // is released while dir_ is still the current directory, and the old directory is restored
    // before the base class takes down its part.
    void TearDown() override {
        if (handle_ > 0) POZ_LOE(handle_);
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Names the file and the network ahead of the findings. The name is padded with blanks to 12
    // characters plus the terminator, and network 12 is the one whose file name the outcome test
    // asks for.
    void begin() {
        char file[13] = "NETZ.DAT    ";
        int16_t origin = 3, network = 12, none = 0;
        send(1002, file, &origin);
        send(1003, &network, &none);
    }
    // Message 1020 closes the protocol and writes the outcome through its first argument. Where
    // findings make a box appear, the key that answers it has to be scripted before this call.
    int16_t end() {
        int16_t outcome = 0, none = 0;
        send(1020, &outcome, &none);
        return outcome;
    }
    // The protocol's code page 850 letters as the test writes them.
    static std::string utf8(const std::string& s) {
        std::string out;
        for (const char ch : s) {
            // Plain char may be signed, and 0x81 would then be negative and match no case; the
            // cast keeps the values in 0 to 255.
            switch (static_cast<unsigned char>(ch)) {
                case 0x81: out += "ü"; break;
                case 0x84: out += "ä"; break;
                case 0x94: out += "ö"; break;
                case 0x8E: out += "Ä"; break;
                case 0xE1: out += "ß"; break;
                default: out += ch;
            }
        }
        return out;
    }
    static std::vector<std::string> lines(const std::string& name) {
        std::vector<std::string> out;
        std::ifstream in(name, std::ios::binary);
        std::string l;
        while (std::getline(in, l)) {
            // The binary stream leaves the carriage return on the line. It is dropped before
            // conversion; afterwards each converted letter takes two bytes, so widths have to be
            // measured on the raw file instead.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(utf8(l));
        }
        return out;
    }
    int16_t handle_ = 0;
    std::filesystem::path old_cwd_;
};

// Runs each kind of finding through a complete protocol and checks the outcome, the last line and
// the box. The outcomes are 0 without findings, 2 for warnings alone and 1 as soon as there is an
// error.
TEST_F(KanalImportProtocol, FindingsDecideTheOutcome) {
    char manhole[18] = {};
    std::memcpy(manhole, "S17", 3);
    struct Case {
        const char* what;
        std::function<void(KanalImportProtocol&)> findings;
        int16_t outcome;
        const char* total;  // last line, trailing blanks cut; empty: no protocol file
        const char* box;
    };
    const auto warn = [&](KanalImportProtocol& t) { t.send(1009, manhole, nullptr); };
    const std::vector<Case> cases = {
        {"none", [](KanalImportProtocol&) {}, 0, "", ""},
        {"one warning", warn, 2, " 1 Warnung", " Probleme beim Importieren der Datei NETZ.DAT!"},
        {"two warnings", [&](KanalImportProtocol& t) { warn(t), warn(t); }, 2, " 2 Warnungen",
         " Probleme beim Importieren der Datei NETZ.DAT!"},
        {"wrong format", [](KanalImportProtocol& t) { t.send(1013, nullptr, nullptr); }, 1, " Ungültiges Dateiformat!",
         " Fehler beim Importieren der Datei NETZ.DAT!"},
        {"new layout", [](KanalImportProtocol& t) { t.send(1016, nullptr, nullptr); }, 1,
         " Bitte in NETZ.EY umbennen und erneut importieren!", " Fehler beim Importieren der Datei NETZ.DAT!"},
        {"not ISYBAU", [](KanalImportProtocol& t) { t.send(1018, nullptr, nullptr); }, 1,
         " Datei 'NETZ.DAT': Format entspricht nicht ISYBAU-K!", " Fehler beim Importieren der Datei NETZ.DAT!"},
        {"error and warning",
         [&](KanalImportProtocol& t) {
             int32_t line = 7;
             t.send(1008, &line, nullptr);
             warn(t);
         },
         1, " 1 Warnung", " Fehler beim Importieren der Datei NETZ.DAT!"},
    };
    const std::string kan = kanal::kan_name(12);
    for (const Case& c : cases) {
        // Without this, the protocol of the case before could pass for this one's. The network's
        // file is written anew for the same reason, so its survival is tested per case.
        std::filesystem::remove("NETZ.ERR");
        std::ofstream(kan) << "previous\n";
        seen().clear();
        script("<Enter>");
        // A fresh object per case keeps the counts of one case out of the totals of the next.
        POZ_LOE(handle_);
        const PozHandler handler = SC_MELD;
        handle_ = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
        begin();
        c.findings(*this);
        EXPECT_EQ(end(), c.outcome) << c.what;
        // The network's file is never this object's to remove.
        EXPECT_TRUE(std::filesystem::exists(kan)) << c.what;
        // Without findings there must be neither a protocol file nor a box, so the checks on their
        // contents are skipped.
        if (*c.total == '\0') {
            EXPECT_FALSE(std::filesystem::exists("NETZ.ERR")) << c.what;
            EXPECT_TRUE(seen().empty()) << c.what;
            continue;
        }
        std::ifstream raw("NETZ.ERR", std::ios::binary);
        // getline takes off only the line feed, so 80 bytes of text and the carriage return make
        // 81.
        for (std::string s; std::getline(raw, s);) EXPECT_EQ(s.size(), 81u) << c.what << ": " << s;
        const std::vector<std::string> l = lines("NETZ.ERR");
        ASSERT_GE(l.size(), 3u) << c.what;
        EXPECT_EQ(l[0].rfind(" Protokoll der Datenübernahme aus ISYBAU Datei NETZ.DAT", 0), 0u) << l[0];
        // Lines count by 80 bytes, not by letters shown.
        std::string last;
        for (const std::string& s : l)
            if (s.find_first_not_of(' ') != std::string::npos) last = s;
        last.erase(last.find_last_not_of(' ') + 1);
        EXPECT_EQ(last, c.total) << c.what;
        ASSERT_FALSE(seen().empty()) << c.what;
        EXPECT_TRUE(seen().back().shows(c.box)) << c.what << "\n" << seen().back().all();
    }
}

TEST_F(KanalImportProtocol, LinesLetterForLetter) {
    begin();
    int32_t line = 41;
    // Start column and length share one number: 5172 is 52 plus 10 times 512. The line expected
    // below shows it as 52-62, the end being 52 + 10.
    int16_t columns = 52 + 10 * 512;
    send(1014, &line, &columns);
    char first[18], second[18];
    std::memset(first, ' ', sizeof first);
    std::memset(second, ' ', sizeof second);
    std::memcpy(first, "R 12a", 5);
    std::memcpy(second, "R12A", 4);
    // The old and the new name travel in two messages but give one line, so 1004 has to come
    // before 1005. Both buffers are filled with blanks and have no terminator.
    send(1004, first, nullptr);
    send(1005, second, nullptr);
    char ey[13] = "NETZ.EY     ", pipe[10] = {'H', '7', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    send(1022, ey, nullptr);
    send(1021, pipe, nullptr);
    int16_t record = 9;
    send(1011, &line, &record);
    script("<Enter>");
    EXPECT_EQ(end(), 1);
    std::vector<std::string> l = lines("NETZ.ERR");
    // On a line of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole line
    // is erased and matches the empty entry.
    for (std::string& s : l) s.erase(s.find_last_not_of(' ') + 1);
    const std::vector<std::string> expected = {
        " Fehler: Datei NETZ.DAT enhält ungülitige Angaben in Zeile 41/Sp. 52-62.",
        " Die ungültige Schachtbezeichnung \"R 12a\" wurde in \"R12A\" geändert.",
        " Datei 'NETZ.EY': keine Hydaulikdaten für Haltung 'H7'",
        " Eine ungültige  Satznummer \"9\" in der Zeile 41 wurde erkannt.",
        "",
        " 2 Fehler",
        " 2 Warnungen",
    };
    // Two heading lines come before the first finding, which is why the comparison starts at l[2].
    ASSERT_EQ(l.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l[i + 2], expected[i]);
}

}  // namespace

namespace {

TEST_F(KanalImportProtocol, DiagnosticLinesStartAfresh) {
    std::ofstream("KANAL.PRT") << "old run\r\n";
    kanal::protok_reset();
    // The length of 14 takes in three trailing blanks, which the file must not show. The number is
    // set right in five places: four blanks and 7, or one blank and 1234.
    K_PROTOK(int16_t{7}, "erste Zeile   ", 14);
    K_PROTOK(int16_t{1234}, "zweite", 6);
    std::ifstream in("KANAL.PRT", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "K_PROTOK:    7erste Zeile\r\nK_PROTOK: 1234zweite\r\n");
}

// A diagnostic line the disk refuses or takes in part leaves the file with
// whole lines only: the lines before it, and the next line after them.
TEST_F(KanalImportProtocol, DiagnosticLinesStayWholeWhenAWriteFails) {
    const std::string first = "K_PROTOK:    1eins\r\n", second = "K_PROTOK:    2zwei\r\n",
                      third = "K_PROTOK:    3drei\r\n";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        // The walk gets three steps: a start that leaves one whole line, the write that is to meet
        // the fault, and the check. The check writes a third line first, since a fragment left
        // behind would show up in front of it.
        const int64_t calls = plat_test::failure_walk({[&] {
                                                           kanal::protok_reset();
                                                           K_PROTOK(int16_t{1}, "eins", 4);
                                                       },
                                                       [&] {
                                                           K_PROTOK(int16_t{2}, "zwei", 4);
                                                           return int64_t{0};
                                                       },
                                                       [&](bool failed, int64_t) {
                                                           K_PROTOK(int16_t{3}, "drei", 4);
                                                           std::ifstream in("KANAL.PRT", std::ios::binary);
                                                           std::stringstream ss;
                                                           ss << in.rdbuf();
                                                           const bool written = ss.str() == first + second + third;
                                                           // The second line may be absent only if the write
                                                           // failed, and then entirely; any part of it matches
                                                           // neither text.
                                                           EXPECT_TRUE(written || (failed && ss.str() == first + third))
                                                               << ss.str();
                                                       }},
                                                      fault, "KANAL.PRT");
        // A walk that met no file call would have tested nothing.
        EXPECT_GE(calls, 1);
    }
}

// A diagnostic line without work memory is left out whole: no exception
// leaves K_PROTOK, and the next line follows the last whole one.
TEST_F(KanalImportProtocol, DiagnosticLinesWithoutMemoryAreLeftOutWhole) {
    const std::string first = "K_PROTOK:    1eins\r\n", second = "K_PROTOK:    2zwei\r\n",
                      third = "K_PROTOK:    3drei\r\n";
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            kanal::protok_reset();
            K_PROTOK(int16_t{1}, "eins", 4);
        },
        [&] {
            K_PROTOK(int16_t{2}, "zwei", 4);
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            // When the step reports a guarded event, the routine last noted by the guard must not
            // be K_PROTOK, which has to deal with the refused memory itself.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "K_PROTOK");
            }
            K_PROTOK(int16_t{3}, "drei", 4);
            std::ifstream in("KANAL.PRT", std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            EXPECT_TRUE(ss.str() == first + second + third || (step.refused && ss.str() == first + third)) << ss.str();
        });
    EXPECT_GT(allocations, 0);
}

// The object's record with the registry's head: 113 bytes, the fields
// and nothing after them.
TEST_F(KanalImportProtocol, RecordSizeIsTheHeadAndTheFields) {
    // Message 5 answers with the record size and needs no instance, so all pointers may be null.
    EXPECT_EQ(SC_MELD(int16_t{5}, nullptr, nullptr, nullptr), 113);
    // origin is the last field; its end matching the size of the record rules out padding behind
    // it.
    EXPECT_EQ(offsetof(SC_MELD_SATZ, origin) + sizeof(SC_MELD_SATZ::origin), sizeof(SC_MELD_SATZ));
}

}  // namespace
