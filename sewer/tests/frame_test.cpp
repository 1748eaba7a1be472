// The library frame: the date check of its texts, the fatal-error box, the
// error boxes answered by the user, the message tables and the protocol
// dump of a working record.
#include "kanal/frame.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "kanal/labels.h"
#include "kanal/record.h"
#include "kanal/textutil.h"
#include "kanal_fixture.h"
#include "velk/cnf.h"
#include "velk/texts_table.h"

// Drives the library's message routines against a scripted screen: a test queues its keys with
// script(), calls the routine, then reads the windows shown from seen() and the log text from
// protocol(). The keys have to be queued before the call, because a box takes its answer while the
// routine runs. seen() is not emptied within a test here, so the expected window counts add up
// from call to call. Message texts come from the library's own tables, from an override of text
// 9500 or from a small table registered by the test.
extern "C" void VERS_KANAL(char* text, int32_t text_len, const int16_t& mode);

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Makes text n read as `text` (the override stack stands in for the table).
void override_text(int16_t n, std::string text) {
    // The size goes in twice, as a 32-bit and as a 16-bit value, so a text has to stay below 32768
    // characters.
    const auto length = static_cast<int16_t>(text.size());
    PTS_TEXT(int16_t{1}, n, text.data(), static_cast<int32_t>(text.size()), length);
}

using KanalFrame = KanalScreen;

TEST_F(KanalFrame, TextDateAgreesWithTheLibrary) {
    // The drawing settings start from the project file.
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    // Taken after the old path is saved, so that the settings and the block files start out in the
    // fixture's directory.
    std::filesystem::current_path(dir_);
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    // The label templates go to a record file of the block system.
    block::blocks_reset();
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    // Nothing should ask for this key; it only answers a box that would come up if the dates
    // disagreed.
    script("<Enter>");
    EXPECT_EQ(KANINI(int16_t{0}), 0);
    EXPECT_EQ(LIBDAT(int16_t{2}), 0);
    EXPECT_TRUE(seen().empty()) << seen().front().all();
    KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
    CNF_RESET();
    std::filesystem::current_path(old_cwd);
}

TEST_F(KanalFrame, WrongTextDateShowsOneBoxPerRun) {
    override_text(9500, "01.01.90");
    // One Enter for the first mode 1 call, one for the mode 2 call; the second mode 1 call needs
    // none.
    script("<Enter>\n<Enter>");
    EXPECT_EQ(LIBDAT(int16_t{1}), -1);
    // Text 9500 is still the old one, yet the repeated call gives 0 and opens no box.
    EXPECT_EQ(LIBDAT(int16_t{1}), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die KANAL7.PTX ist zu alt!"));
    // The system's check of the same text finds it too old as well.
    EXPECT_EQ(LIBDAT(int16_t{2}), -1);
    EXPECT_EQ(seen().size(), 2u);
}

TEST_F(KanalFrame, FatalErrorBoxCutsTheName) {
    script("<Enter>");
    // Fifteen characters go in and the box shows fourteen, A to N, while the seven of KANE_65 stay
    // whole.
    EXPECT_EQ(DOS_ERROR("ABCDEFGHIJKLMNO", 15, "KANE_65", 7, int16_t{-5}), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler \"KANE_65\"(ABCDEFGHIJKLMN): Error-Code -5")) << seen()[0].all();
}

TEST_F(KanalFrame, ErrorBoxesTurnCancelInto27) {
    script("<Esc>");
    int16_t status = -3;
    KANERROR(status, "KAN01200.BLK", 12);
    EXPECT_EQ(status, 27);
    // The log line carries -3, the status as it came in, although the variable holds 27 after the
    // call.
    EXPECT_NE(protocol().find("__KANERROR: KAN01200.BLK:-3"), std::string::npos) << protocol();

    script("<Esc>");
    status = -77;
    DBERROR(status, "PUNKTE", 6);
    EXPECT_EQ(status, 27);

    status = 4;  // not a failure: no box
    DBERROR(status, "PUNKTE", 6);
    EXPECT_EQ(status, 4);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[0].shows("Fehler im Kanalprogramm: KAN01200.BLK:-3")) << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("Fehler in der Datenbank: PUNKTE:-77")) << seen()[1].all();
}

TEST_F(KanalFrame, LockedDatabaseBecomesOneStatus) {
    for (int16_t s : {int16_t{-10803}, int16_t{-10802}, int16_t{-10340}}) {
        // DBERROR writes its result into its argument, so each code is tried on a copy: -10803 and
        // -10802 become -10340, which itself stays as it is.
        int16_t status = s;
        DBERROR(status, "PUNKTE", 6);
        EXPECT_EQ(status, -10340);
        EXPECT_EQ(screen::window_count(), 1) << "the box is closed again";
    }
}

TEST_F(KanalFrame, OtherTextTooOld) {
    script("<Enter>");
    // The name comes with three trailing blanks, and the box drops them before "zu alt!".
    PTXVERS("99.99.99", 8, "KANAL7.PTX   ", 13, int16_t{9500});
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("KANAL7.PTX zu alt!")) << seen()[0].all();

    // Exactly eight characters without a terminating zero; the length always travels beside the
    // pointer.
    char date[8];
    VERS_KANAL(date, sizeof date, int16_t{1});
    PTXVERS(date, 8, "KANAL7.PTX", 10, int16_t{9500});
    EXPECT_EQ(seen().size(), 1u) << "the same date shows nothing";

    script("<Enter>");
    PTXVERS("99.99.99", 8, "X.PTX", 5, int16_t{20599});
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[1].shows("\"PT01\"(X.PTX)")) << seen()[1].all();
}

TEST_F(KanalFrame, MessageTableEntries) {
    // The syntax table: entry 4 is the missing cover height.
    KAN_MELDUNG2 e{};
    // The result is the entry's length in bytes, 88, and 0 when the entry is not found, as with 77
    // below.
    EXPECT_EQ(KA_LES2(int16_t{0}, int16_t{9651}, int16_t{4}, &e), 88);
    // The unary plus passes the macro a value instead of a reference to the struct's member.
    EXPECT_EQ(+e.code, 4);
    EXPECT_EQ(+e.help, 9903);
    // Compared by length, 36 characters; \x94 is the o umlaut in code page 850.
    EXPECT_EQ(std::string(e.text, 36), "Fehler in Zeile #: Deckelh\x94he fehlt!");

    script("<Enter>");
    EXPECT_EQ(KA_LES2(int16_t{0}, int16_t{9651}, int16_t{77}, &e), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Datensatz 77 in Struktur 9651 wurde nicht gefunden.")) << seen()[0].all();

    EXPECT_EQ(MLD_PTV(int16_t{0}, int16_t{9500}, int16_t{1}), -1);
}

TEST_F(KanalFrame, DescriptionOfACode) {
    // A table of 42-byte entries of the test's own: code 7 "Beton", code 9 "Steinzeug".
    constexpr int16_t kTable = 20650;
    // Two entries of 42 bytes: the code in two bytes, low byte first, at 0 and 42, then 40
    // characters of blank-padded text at 2 and 44.
    std::string table(84, ' ');
    table[0] = 7;
    table[1] = 0;
    table.replace(2, 5, "Beton");
    table[42] = 9;
    table[43] = 0;
    table.replace(44, 9, "Steinzeug");
    const std::vector<uint8_t> own = velk::texttab::build_table({velk::texttab::Text{kTable, table}});
    ASSERT_GE(velk::texts::register_table(0x5EE0, own.data(), static_cast<uint32_t>(own.size())), 0);
    char description[40];
    int16_t length = 0;
    BEZEICH(0, kTable, 9, description, sizeof description, length);
    EXPECT_EQ(length, 9);
    // The whole buffer is filled: 9 characters of text and 31 blanks, while length counts the text
    // alone.
    EXPECT_EQ(std::string(description, 40), "Steinzeug" + std::string(31, ' '));

    script("<Enter>");
    BEZEICH(0, kTable, 8, description, sizeof description, length);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Datensatz 8 in Struktur 20650")) << seen()[0].all();
    EXPECT_EQ(length, 0) << "the last read result";
    velk::texts::unregister_table(0x5EE0);
}

TEST_F(KanalFrame, ProtocolOfARecord) {
    IS r;
    IS_INI(0, r);
    std::memcpy(r.AKNOT, "S1", 2);
    r.SA = 101.5f;
    // The count decides how many VG entries are printed: two lines for 4 and 9, then NNF with 0
    // and no list of its own.
    r.NVG = 2;
    r.VG[0] = 4;
    r.VG[1] = 9;
    // 5 is 4 + 1, so the dump, sixteen binary digits in groups of four, ends in 0101.
    r.FLAG2[0] = 5;
    // The bits add up to 27; 4 is left out, which keeps the manhole fields from the dump.
    KANPROTOKOLL(int16_t{1 + 2 + 8 + 16}, int16_t{3}, r);
    const std::string p = protocol();
    EXPECT_NE(p.find(std::string(29, '-') + "\r\n ...ISI    :      3\r\n ...AKNOT  :S1 "), std::string::npos) << p;
    EXPECT_NE(p.find("...SA     :       101.5000"), std::string::npos) << p;
    EXPECT_NE(p.find("...NVG   :      2\r\n ...VG    :      4\r\n ...VG    :      9\r\n ...NNF   :      0"),
              std::string::npos)
        << p;
    EXPECT_NE(p.find("...FLAG2  :0000 0000 0000 0101"), std::string::npos) << p;
    EXPECT_EQ(p.find("...SKNOT"), std::string::npos) << "manhole fields only with bit 4";
    // 29 dashes and the line end make 31 characters, so a last rule found at size - 31 closes the
    // dump.
    EXPECT_EQ(p.rfind(std::string(29, '-') + "\r\n"), p.size() - 31);
}

}  // namespace
