// Descriptions the editor registers in the project's index: one the index
// does not take is told, the mask comes again, and no file is written,
// made or renamed without it.
#include <cstring>

#include <array>

#include "alnbase/ax.h"
#include "dindex/dindex.h"
#include "editor_fixture.h"
#include "platform/files.h"

using editor_test::EditorTest;

namespace descriptions_test {

constexpr char kNotStored[] = "konnte nicht gespeichert werden";

bool shown(const std::string& part) {
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows)
            if (r.find(part) != std::string::npos) return true;
    return false;
}

// The description the index holds for a file; "-" when it has none.
std::string description(const std::string& name) {
    char d[40];
    if (INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, sizeof d) != 0) return "-";
    std::string s(d, sizeof d);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An editor run on A.TXT that may rename (option word 2, bit 2).
void run_on_a(const std::string& keys, const std::function<void(const std::string&)>& script) {
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{4}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "A.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    script(keys);
    CE_EDIT(status);
    CEDEND();
    recedit::editor_reset();
}

// Each command with the index's first write failing: the message, the mask
// again (left with Esc), and the files and index as before; then the same
// keys with the index working: the files and index as after.
TEST_F(EditorTest, ADescriptionTheIndexDoesNotTakeIsToldAndNothingIsWritten) {
    struct Case {
        const char* name;
        const char* keys;   // up to the mask's Alt+Enter
        const char* left;   // after a failure: the message, the mask left
        const char* after;  // then
        const char* made;   // the file the command makes
        const char* described;
        const char* description;
        bool kept_a;  // A.TXT is still there afterwards
    } cases[] = {
        {"save as", "<Ctrl+W>\nB.TXT\n<Tab>\nNeue Kopie\n<Alt+Enter>", "\n<Enter>\n<Esc>", "", "B.TXT", "B.TXT",
         "Neue Kopie", true},
        {"rename", "<Alt+U>\nC.TXT\n<Tab>\nNeue Liste\n<Alt+Enter>", "\n<Enter>\n<Esc>", "", "C.TXT", "C.TXT",
         "Neue Liste", false},
        // The new file, opened with its comment lines, is saved.
        {"new data file", "<Alt+N>\ns\n1\n<Tab>\nAchse eins\n<Tab>\n3\n<Tab>\nStationen\n<Alt+Enter>",
         "\n<Enter>\n<Esc>", "\n<Alt+W>", "STA00103.VLK", "STA00103.VLK", "Stationen", true},
    };
    for (const Case& c : cases) {
        for (const bool failing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (failing ? ", index failing" : ", index working"));
            ASSERT_GE(INFOAUF(int16_t{1}), 0);
            std::filesystem::remove(c.made);
            write_file("A.TXT", editor_test::numbered_lines(2));
            const char old[] = "Alte Liste";
            ASSERT_EQ(INFOTWR(int16_t{0}, "A.TXT", 5, old, static_cast<int32_t>(std::strlen(old))), 0);
            if (failing) plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
            // After a failure: the message (Enter), the mask again (Esc).
            run_on_a(std::string(c.keys) + (failing ? c.left : "") + c.after + "\n<Alt+X>\nN",
                     [&](const std::string& k) { script(k); });
            EXPECT_EQ(plat::io_fail_fired(), failing);
            plat::io_fail_disarm();
            EXPECT_EQ(shown(kNotStored), failing);
            EXPECT_EQ(std::filesystem::exists(c.made), !failing);
            EXPECT_EQ(std::filesystem::exists("A.TXT"), failing || c.kept_a);
            EXPECT_EQ(description(c.described), failing ? "-" : c.description);
            EXPECT_EQ(description("A.TXT"), failing || c.kept_a ? "Alte Liste" : "-");
            EXPECT_EQ(read_file("A.TXT"), failing || c.kept_a ? editor_test::numbered_lines(2) : "");
            INFOZU(int16_t{1});
            std::filesystem::remove("DATINFO7.DIS");
        }
    }
}

// A new data file's alignment is chosen from the field's list (F2): the list
// offers the project's alignments, and the file is made for the one chosen.
TEST_F(EditorTest, ANewDataFilesAlignmentIsChosenFromTheList) {
    alnbase::reset();
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    for (const int16_t n : {int16_t{1}, int16_t{2}}) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        std::array<uint8_t, 114> point{};
        for (const double station : {0.0, 100.0}) {
            velk::put_f64(&point[8], station);
            velk::put_f64(&point[32], station);
            ASSERT_EQ(AX_HPWR(int16_t{0}, h, point.data()), 0);
        }
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    std::filesystem::remove("STA00203.VLK");
    write_file("A.TXT", editor_test::numbered_lines(2));
    run_on_a("<Alt+N>\ns\n<F2>\n<Down>\n<Enter>\n<Tab>\n<Tab>\n3\n<Tab>\nStationen\n<Alt+Enter>\n<Alt+W>\n<Alt+X>\nN",
             [&](const std::string& k) { script(k); });
    AX_END(int16_t{0});
    alnbase::reset();
    EXPECT_TRUE(std::filesystem::exists("STA00203.VLK"));
    EXPECT_EQ(description("STA00203.VLK"), "Stationen");
    EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2));
    INFOZU(int16_t{1});
    std::filesystem::remove("DATINFO7.DIS");
}

// Save as and rename show the active file's description to be stored back:
// one the index holds but cannot read is told, the command is not done,
// and the index keeps it.
TEST_F(EditorTest, ADescriptionTheIndexCannotReadIsToldAndNotWrittenOver) {
    struct Case {
        const char* name;
        const char* keys;
    } cases[] = {{"save as", "<Ctrl+W>"}, {"rename", "<Alt+U>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(INFOAUF(int16_t{1}), 0);
        write_file("A.TXT", editor_test::numbered_lines(2));
        const char old[] = "Alte Liste";
        ASSERT_EQ(INFOTWR(int16_t{0}, "A.TXT", 5, old, static_cast<int32_t>(std::strlen(old))), 0);
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{4}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        std::string name = "A.TXT";
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        // The notice (Enter), then the editor left; a mask, were it shown, confirmed.
        script(std::string(c.keys) + "\n<Enter>\n<Alt+Enter>\n<Alt+X>\nN");
        plat::io_fail_arm(1, plat::IoFault::kRead, "*DATINFO7.DIS");
        CE_EDIT(status);
        plat::io_fail_disarm();
        CEDEND();
        recedit::editor_reset();
        EXPECT_TRUE(shown("Die Bezeichnung der Datei A.TXT konnte nicht gelesen werden!"));
        EXPECT_EQ(description("A.TXT"), "Alte Liste");
        EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2));
        INFOZU(int16_t{1});
        std::filesystem::remove("DATINFO7.DIS");
    }
}

}  // namespace descriptions_test
