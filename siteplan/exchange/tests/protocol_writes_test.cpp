// Protocol files that cannot be written whole: the k-th write, flush,
// close or rename of the protocol fails while it is ended or saved. The
// caller gets -1 and the user reads why, or the file holds every line; a
// file saved over is never replaced by a protocol that was not written
// whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../store/tests/store_fixture.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "sitelib/protocol.h"
#include "velk/ptv.h"

namespace {

class ProtocolWrites : public store_test::StoreTest {
  protected:
    void TearDown() override {
        rt::reset_io();
        StoreTest::TearDown();
    }
    static int16_t opened() { return PROT_AUF(int16_t{0}, "TEST.PRT", 8, int16_t{0}, 0, int16_t{0}, int16_t{0}); }
    static void message(int16_t h, int16_t number, const std::string& text) {
        std::string t = text;
        PTVKOP(int16_t{0}, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
        ASSERT_EQ(PROT_SHR(int16_t{0}, h, number, int16_t{3}, int16_t{-1}, "", 0, int16_t{0}, 0), 0);
    }
    static size_t line_count(const std::string& name) {
        std::istringstream in(bytes(name));
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
    static bool shown(const std::string& text) {
        for (const auto& s : store_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // Boxes that say the protocol was not written are answered with Enter,
    // the question before a file is replaced with "ja".
    static void answer_protocol_boxes() {
        for (int i = 0; i < 20; ++i)
            dialog_test::steps().push_back([](const dialog_test::Seen& s) {
                for (const std::string& r : s.rows) {
                    if (r.find("Das Protokoll") != std::string::npos)
                        return dialog_test::DialogTest::post_key(plat::Key::kEnter);
                    // The file index asks before the chosen file is replaced.
                    if (r.find("ist schon vorhanden") != std::string::npos)
                        return dialog_test::DialogTest::click_label(s, s.height, "ja");
                }
            });
    }
    // Nine head lines and the three messages.
    static constexpr size_t kWhole = 12;
};

// Ending a protocol (PROT_ZU without window) with the k-th call on its file
// failing: -1 with "Das Protokoll # konnte nicht vollständig geschrieben
// werden.", or 0 with every line in the file.
TEST_F(ProtocolWrites, AnEndedProtocolThatIsNotWholeIsReported) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        std::string file;
        int16_t h = 0;
        int told = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 if (!file.empty()) std::filesystem::remove(file);
                 store_test::seen().clear();
                 dialog_test::steps().clear();
                 h = opened();
                 ASSERT_GT(h, 0);
                 file = sitelib::protocol_file(h);
                 answer_protocol_boxes();
             },
             [&] {
                 for (int16_t i = 1; i <= 3; ++i) message(h, i, "Zeile " + std::to_string(i));
                 return int64_t{PROT_ZU(int16_t{0}, h)};
             },
             [&](bool failed, int64_t result) {
                 dialog_test::steps().clear();
                 const bool whole = line_count(file) == kWhole;
                 if (result == 0) {
                     EXPECT_TRUE(whole);
                     EXPECT_FALSE(shown("konnte nicht"));
                 } else {
                     ++told;
                     EXPECT_TRUE(failed);
                     EXPECT_EQ(result, -1);
                     EXPECT_TRUE(shown("Das Protokoll " + file + " konnte nicht vollst")) << file;
                 }
                 if (!failed) {
                     EXPECT_EQ(result, 0);
                 }
             }},
            fault, "PRT*");
        EXPECT_GT(calls, 0);
        EXPECT_GT(told, 0);
    }
}

// A flush of collected messages whose k-th call on the file fails, then
// one that succeeds: every message stands in the file once, none twice,
// and the first flush says whether it failed.
TEST_F(ProtocolWrites, AFlushThatFailsHalfWayWritesNoMessageTwice) {
    std::string file;
    int16_t h = 0;
    const int64_t calls = plat_test::failure_walk(
        {[&] {
             if (!file.empty()) std::filesystem::remove(file);
             store_test::seen().clear();
             dialog_test::steps().clear();
             h = opened();
             ASSERT_GT(h, 0);
             file = sitelib::protocol_file(h);
             answer_protocol_boxes();
             // Long texts, so that the file is written while they are.
             for (int16_t i = 1; i <= 3; ++i) {
                 std::string t = "Zeile " + std::to_string(i);
                 for (int k = 0; k < 60; ++k) t += '\0' + std::string(70, static_cast<char>('a' + k % 26));
                 PTVKOP(int16_t{0}, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
                 ASSERT_EQ(PROT_SHR(int16_t{1}, h, i, int16_t{3}, int16_t{-1}, "", 0, int16_t{0}, 0), 0);
             }
         },
         [&] { return int64_t{PROT_ALL(int16_t{0}, h)}; },
         [&](bool failed, int64_t result) {
             if (!failed) {
                 EXPECT_EQ(result, 0);
             }
             (void)PROT_ALL(int16_t{0}, h);  // what it wrote is read from the file below
             (void)PROT_ZU(int16_t{0}, h);   // the lines are read from the file below
             dialog_test::steps().clear();
             const std::string all = bytes(file);
             for (int i = 1; i <= 3; ++i) {
                 const std::string line = "Zeile " + std::to_string(i);
                 size_t n = 0;
                 for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
                 EXPECT_LE(n, 1u) << line << "\n" << all;
                 if (result == 0) {
                     EXPECT_EQ(n, 1u) << line << "\n" << all;
                 }
             }
         }},
        plat::IoFault::kFail, "PRT*");
    EXPECT_GT(calls, 0);
}

// Saving in the result window over an existing file with the k-th call on
// the protocol or on the chosen file failing: the chosen file keeps its
// old content unless the whole protocol stands in its place (never a part
// of it), and a failed save is said (24250) and answered with -1.
TEST_F(ProtocolWrites, ASaveNeverPutsAProtocolThatIsNotWholeInPlace) {
    const std::string old = "alter Inhalt\r\n";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        std::string file;
        int16_t h = 0;
        int told = 0;
        const int64_t calls =
            plat_test::failure_walk({[&] {
                                         if (!file.empty()) std::filesystem::remove(file);
                                         std::ofstream("KEEP.PRT", std::ios::binary) << old;
                                         store_test::seen().clear();
                                         dialog_test::steps().clear();
                                         h = opened();
                                         ASSERT_GT(h, 0);
                                         file = sitelib::protocol_file(h);
                                         for (int16_t i = 1; i <= 3; ++i) message(h, i, "Zeile " + std::to_string(i));
                                         answer_protocol_boxes();
                                         // The name, OK, and Enter to leave.
                                         // The name typed before the proposed one, which is deleted.
                                         std::string keys = "S\nKEEP.PRT\n";
                                         for (int i = 0; i < 8; ++i) keys += "<Delete>\n";
                                         script(keys + "<Alt+Enter>\n<Enter>");
                                     },
                                     [&] { return int64_t{PROT_ZU(int16_t{1}, h)}; },
                                     [&](bool failed, int64_t result) {
                                         dialog_test::steps().clear();
                                         const std::string kept = bytes("KEEP.PRT");
                                         if (result == 0) {
                                             EXPECT_EQ(line_count("KEEP.PRT"), kWhole);
                                             EXPECT_FALSE(shown("konnte nicht"));
                                             EXPECT_FALSE(std::filesystem::exists(file));
                                         } else {
                                             ++told;
                                             EXPECT_TRUE(failed);
                                             EXPECT_EQ(result, -1);
                                             // Either the save failed and the old file stands, or
                                             // the protocol stands whole under the name and its
                                             // opening again to go on failed after the save.
                                             if (shown("konnte nicht als KEEP.PRT gespeichert")) {
                                                 EXPECT_EQ(kept, old);
                                             } else {
                                                 EXPECT_TRUE(shown("Das Protokoll KEEP.PRT konnte nicht vollst"));
                                                 EXPECT_EQ(line_count("KEEP.PRT"), kWhole);
                                             }
                                         }
                                         if (!failed) {
                                             EXPECT_EQ(result, 0);
                                         }
                                     }},
                                    fault, "*PRT*");
        EXPECT_GT(calls, 0);
        EXPECT_GT(told, 0);
    }
}

}  // namespace
