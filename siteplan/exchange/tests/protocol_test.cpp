// Protocol files: the head, messages written at once and collected, their
// order and counts, a caller's key, and the result window run with keys.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../store/tests/store_fixture.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "runtime/fmtio.h"
#include "sitelib/protocol.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/process.h"
#include "screen/textwin.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

class ProtocolFiles : public store_test::StoreTest {
  protected:
    void TearDown() override {
        rt::reset_io();
        StoreTest::TearDown();
    }
    static int16_t open(int16_t title = 0, int16_t key_length = 0, int32_t compare = 0) {
        return PROT_AUF(int16_t{0}, "TEST.PRT", 8, key_length, compare, int16_t{0}, title);
    }
    // The text-with-variables buffer as a caller prepares it.
    static void load(const std::string& text) {
        std::string t = text;
        PTVKOP(int16_t{0}, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
    }
    static int16_t enter(int16_t h, int16_t mode, int16_t number, int16_t kind, const std::string& text,
                         int32_t value = 0) {
        load(text);
        return PROT_SHR(mode, h, number, kind, int16_t{-1}, "", 0, int16_t{0}, value);
    }
    static std::vector<std::string> lines(const std::string& name) {
        std::vector<std::string> out;
        std::istringstream in(bytes(name));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    static std::string entry(char letter, int number, int count, const std::string& text) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%c      ", letter);
        std::string s = buf;
        s += number > 0 ? (std::snprintf(buf, sizeof buf, "%5d", number), std::string(buf)) : std::string(5, ' ');
        s += count > 0 ? (std::snprintf(buf, sizeof buf, "%8d", count), std::string(buf)) : std::string(8, ' ');
        return s + "    " + text;
    }
    static void put_file(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string screens() {
        std::string out;
        for (const auto& s : store_test::seen())
            for (const std::string& r : s.rows) out += r + "\n";
        return out;
    }
};

TEST_F(ProtocolFiles, CollectedMessagesAreCountedAndWrittenBeforeLaterOnes) {
    const int16_t h = open();
    ASSERT_GT(h, 0);
    const std::string file = sitelib::protocol_file(h);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(enter(h, 1, 215, 3, "Zeile nicht erkannt ab Zeile 4"), 0);
    EXPECT_EQ(enter(h, 1, 211, 4, "Lesefehler"), 0);
    EXPECT_EQ(enter(h, 1, 215, 3, "Zeile nicht erkannt ab Zeile 9"), 0);
    EXPECT_EQ(enter(h, 1, 215, 3, "Zeile nicht erkannt ab Zeile 12"), 0);
    EXPECT_EQ(enter(h, 0, 201, 2, std::string("erste\0zweite\0dritte", 19)), 0);
    EXPECT_EQ(enter(h, 0, 7, 9, "ohne Klasse"), 0);
    EXPECT_EQ(PROT_ZU(int16_t{0}, h), 0);

    const std::vector<std::string> l = lines(file);
    ASSERT_EQ(l.size(), 9u + 6u) << bytes(file);
    EXPECT_EQ(l[0].rfind("Programm \" ", 0), 0u) << l[0];
    EXPECT_EQ(l[1], "Vorgangbezeichnung \" Vorgang abgeschlossen \"");
    EXPECT_EQ(l[6], std::string(50, '-'));
    EXPECT_EQ(l[7], "Klasse Fehler   Anzahl  Meldungstext");
    EXPECT_EQ(l[8], " ");
    const std::vector<std::string> expected = {
        entry('F', 211, 1, "Lesefehler"), entry('W', 215, 3, "Zeile nicht erkannt ab Zeile 4"),
        entry('I', 201, 0, "erste"),      std::string(24, ' ') + "zweite",
        std::string(24, ' ') + "dritte",  entry('?', 7, 0, "ohne Klasse"),
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l[9 + i], expected[i]) << i;
    EXPECT_TRUE(std::filesystem::exists(file));  // closed without the window: kept
}

// Appending reads the old protocol to its end first; a read that fails on
// the way must not leave the new lines cutting the old ones off.
TEST_F(ProtocolFiles, AnAppendThatCannotReadToTheEndLeavesTheProtocolAsItWas) {
    const std::string before = "ALT 1\r\nALT 2\r\nALT 3\r\n";
    put_file("TEST.PRT", before);
    plat::io_fail_arm(1, plat::IoFault::kRead);
    const int16_t h = PROT_AUF(int16_t{1}, "TEST.PRT", 8, int16_t{0}, 0, int16_t{0}, int16_t{0});
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_LE(h, 0);
    if (h > 0) (void)PROT_ZU(int16_t{0}, h);  // only reached when the fault is back
    EXPECT_EQ(bytes("TEST.PRT"), before);
    // Readable again, the same append keeps the old lines and adds its own.
    const int16_t again = PROT_AUF(int16_t{1}, "TEST.PRT", 8, int16_t{0}, 0, int16_t{0}, int16_t{0});
    ASSERT_GT(again, 0);
    EXPECT_EQ(PROT_ZU(int16_t{0}, again), 0);
    EXPECT_EQ(bytes("TEST.PRT").rfind(before, 0), 0u);
}

TEST_F(ProtocolFiles, ABlankTitleGivesAnEightLineHead) {
    load(std::string(40, ' '));
    const int16_t h = open(-1);
    ASSERT_GT(h, 0);
    const std::string file = sitelib::protocol_file(h);
    EXPECT_EQ(enter(h, 0, 1, 1, "Hinweis"), 0);
    PROT_ZU(int16_t{0}, h);
    const std::vector<std::string> l = lines(file);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[1].rfind("Datum \" ", 0), 0u) << l[1];
    EXPECT_EQ(l[8], entry('K', 1, 0, "Hinweis"));
}

int32_t by_text(const void* a, const void* b, const int16_t& length) {
    const int c = std::memcmp(a, b, static_cast<size_t>(length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST_F(ProtocolFiles, ACallersKeyOrdersAndSeparatesCollectedMessages) {
    EXPECT_EQ(open(0, int16_t{32756}), -2);  // a record could not hold it
    const StbCompare compare = by_text;
    const int16_t h = open(0, int16_t{4}, static_cast<int32_t>(reinterpret_cast<uintptr_t>(compare)));
    ASSERT_GT(h, 0);
    const std::string file = sitelib::protocol_file(h);
    char keys[3][4] = {{'B', 'B', 'B', 'B'}, {'A', 'A', 'A', 'A'}, {'B', 'B', 'B', 'B'}};
    for (auto& k : keys) EXPECT_EQ(enter(h, 1, 210, 4, std::string(k, 4), static_cast<int32_t>(velk::to_addr(k))), 0);
    PROT_ZU(int16_t{0}, h);
    const std::vector<std::string> l = lines(file);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[9], entry('F', 210, 1, "AAAA"));
    EXPECT_EQ(l[10], entry('F', 210, 2, "BBBB"));
}

TEST_F(ProtocolFiles, ResultWindowCountsPerClassAndDropsAnUnsavedFile) {
    // Nothing entered: only OK and the note, and the file goes.
    int16_t h = open();
    std::string file = sitelib::protocol_file(h);
    script("<Enter>");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    std::string seen = screens();
    EXPECT_NE(seen.find("Keine Vorkommnisse vorhanden!"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" OK "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Anzeigen"), std::string::npos) << seen;
    EXPECT_FALSE(std::filesystem::exists(file));

    // Classes 1, 2 and 6 only in the sum line.
    store_test::seen().clear();
    h = open();
    file = sitelib::protocol_file(h);
    enter(h, 0, 1, 1, "a");
    enter(h, 1, 2, 2, "b");
    enter(h, 1, 3, 6, "c");
    enter(h, 1, 4, 4, "d");
    enter(h, 1, 5, 4, "e");
    script("<Enter>");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    seen = screens();
    EXPECT_NE(seen.find("Protokoll enth"), std::string::npos) << seen;
    EXPECT_NE(seen.find("    2 tolerierbare(r) Fehler"), std::string::npos) << seen;
    EXPECT_NE(seen.find("    3 weitere Meldung(en)"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Kommentar"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Speichern"), std::string::npos) << seen;
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A warning collected more often than the record's 16 bits count: its
// count and the class's stop at 32767, so the file and the result window
// still show it, never a negative count.
TEST_F(ProtocolFiles, CountsPastTheirSixteenBitsStayAtTheirLargest) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "result window" : "file");
        store_test::seen().clear();
        const int16_t h = open();
        const std::string file = sitelib::protocol_file(h);
        for (int32_t i = 0; i < 32770; ++i) ASSERT_EQ(enter(h, 1, 215, 3, "Zeile nicht erkannt"), 0) << i;
        if (!window) {
            ASSERT_EQ(PROT_ZU(int16_t{0}, h), 0);
            const std::vector<std::string> l = lines(file);
            ASSERT_EQ(l.size(), 10u) << bytes(file);
            EXPECT_EQ(l[9], entry('W', 215, 32767, "Zeile nicht erkannt"));
            continue;
        }
        script("<Enter>");
        EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
        const std::string seen = screens();
        EXPECT_NE(seen.find("32767 Warnung(en)"), std::string::npos) << seen;
    }
}

// Ctrl+A to Ctrl+D are no buttons of the result window: the window stays,
// nothing is listed, printed or asked, and the protocol file is kept until
// Esc closes the window (unsaved, the file then goes).
TEST_F(ProtocolFiles, ControlKeysChooseNoButton) {
    const int16_t h = open();
    const std::string file = sitelib::protocol_file(h);
    enter(h, 0, 12, 3, "Warnung");
    std::vector<std::string> screens_seen;
    std::vector<bool> file_there;
    for (int i = 0; i < 5; ++i)
        dialog_test::steps().push_back([&](const dialog_test::Seen&) {
            std::string shown;  // the screen as displayed
            for (int16_t r = 0; r < 25; ++r) {
                for (int16_t c = 0; c < 80; ++c) {
                    uint8_t ch = ' ';
                    uint16_t attribute = 0;
                    shown += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
                }
                shown += '\n';
            }
            screens_seen.push_back(shown);
            file_there.push_back(std::filesystem::exists(file));
        });
    script("<Ctrl+A>\n<Ctrl+D>\n<Ctrl+B>\n<Ctrl+C>\n<Esc>");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    ASSERT_EQ(screens_seen.size(), 5u) << screens();
    for (size_t i = 0; i < screens_seen.size(); ++i) {
        EXPECT_NE(screens_seen[i].find("Protokoll enth"), std::string::npos) << i << "\n" << screens_seen[i];
        EXPECT_EQ(screens_seen[i].find("Protokoll sichern"), std::string::npos) << i << "\n" << screens_seen[i];
        EXPECT_TRUE(file_there[i]) << i;
    }
    plat::ScriptItem left{};
    EXPECT_FALSE(plat::keyscript_next(left));  // every key was taken
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProtocolFiles, SavingPutsTheFileUnderTheChosenName) {
    // The chosen name is new.
    const int16_t h = open();
    const std::string file = sitelib::protocol_file(h);
    enter(h, 0, 12, 3, "gesichert");
    std::string keys = "S\nKEEP.PRT\n";
    for (int i = 0; i < 8; ++i) keys += "<Delete>\n";  // the proposed name after it
    script(keys + "<Alt+Enter>\n<Enter>");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    EXPECT_FALSE(std::filesystem::exists(file)) << screens();
    const std::vector<std::string> l = lines("KEEP.PRT");
    ASSERT_EQ(l.size(), 10u) << screens();
    EXPECT_EQ(l[9], entry('W', 12, 0, "gesichert"));
}

// The save mask proposes the name the protocol was opened with and edits
// its description, which the saved file keeps in the file index; another
// file's description is left as it was.
TEST_F(ProtocolFiles, TheSaveMaskProposesTheNameAndKeepsTheDescription) {
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    // Closed however the test ends: a failed assertion must not leave the
    // file index open.
    struct Index {
        ~Index() { (void)INFOZU(int16_t{1}); }  // cleanup only: what the test checks is read before
    } index;
    put_file("ANDERE.PRT", "alt");
    ASSERT_EQ(INFOTWR(int16_t{0}, "ANDERE.PRT", 10, "Andere", 6), 0);
    const int16_t h = open();
    const std::string file = sitelib::protocol_file(h);
    enter(h, 0, 12, 3, "gesichert");
    script("S\n<Tab>\nMessung Nord\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    const dialog_test::Seen* mask = nullptr;
    for (const auto& seen : store_test::seen())
        for (const std::string& r : seen.rows)
            if (r.find("Protokoll sichern") != std::string::npos) mask = &seen;
    ASSERT_NE(mask, nullptr) << screens();
    std::string shown;
    for (const std::string& r : mask->rows) shown += r + "\n";
    EXPECT_NE(shown.find("TEST.PRT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Messung Nord"), std::string::npos) << shown;
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::vector<std::string> l = lines("TEST.PRT");
    ASSERT_EQ(l.size(), 10u) << screens();
    EXPECT_EQ(l[9], entry('W', 12, 0, "gesichert"));
    const auto described = [](const std::string& name) {
        char d[40];
        std::memset(d, 0, sizeof d);
        INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, 40);
        return std::string(d, 40).substr(0, 12);
    };
    EXPECT_EQ(described("TEST.PRT"), "Messung Nord");
    EXPECT_EQ(described("ANDERE.PRT"), "Andere      ");
}

// "Drucken" in the result window: a read of the protocol that fails on the
// way (a read error or refused memory) is no end of the file, so the user
// is told that the print is short rather than given part of it as whole.
TEST_F(ProtocolFiles, APrintThatCannotReadTheProtocolIsTold) {
    // The system configuration, with the page of an ASCII file, in a folder
    // of this test's own.
    std::filesystem::create_directory("VELK");
    struct SystemConfiguration {
        std::string old;
        bool had = plat::env_get("VELK", old);
        ~SystemConfiguration() {
            CNFZU(int16_t{1});
            if (had)
                plat::env_set("VELK", old);
            else
                plat::env_unset("VELK");
        }
    } restored;
    plat::env_set("VELK", (std::filesystem::current_path() / "VELK").string());
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    uint8_t page[8];
    velk::put_le16(page, 92);
    velk::put_le16(page + 2, 66);
    velk::put_le16(page + 4, 120);
    velk::put_le16(page + 6, 66);
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1215}, page, int16_t{8}), 0);
    std::string head(6 * 86, ' ');
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1410}, head.data(), static_cast<int16_t>(head.size())), 0);
    // The project's text and its head settings (company head 1).
    std::string project = "Teststrecke Nord";
    project.resize(76, ' ');
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, project.data(), int16_t{76}), 0);
    std::string settings(521, '\0');
    settings[0] = 1;
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20030}, settings.data(), int16_t{521}), 0);
    const int16_t h = open();
    const std::string file = sitelib::protocol_file(h);
    enter(h, 0, 12, 3, "Warnung");
    for (int i = 0; i < 10; ++i) dialog_test::steps().push_back([](const dialog_test::Seen&) {});
    // "Drucken", the box that no printer is set up, the ASCII file.
    std::string keys = "D\n<Enter>\nA\n<Tab>\nAUSGABE.TXT\n";
    for (int i = 0; i < 14; ++i) keys += "<Delete>\n";
    script(keys + "<Alt+Enter>\n<Enter>\n<Enter>\n<Enter>");
    plat::io_fail_arm(1, plat::IoFault::kRead, "PRT*");
    EXPECT_EQ(PROT_ZU(int16_t{1}, h), 0);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_NE(screens().find("Das Protokoll " + file + " konnte nicht vollst"), std::string::npos) << screens();
}

}  // namespace
