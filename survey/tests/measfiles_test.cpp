// Measurement data files: opening and counting, reading lines with the
// remembered line, rewriting in place, the version line, splitting lines of
// both layouts, time stamps of records and the protocol's error line.
#include "survey/measfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "runtime/fmtio.h"
#include "test_dir.h"
#include "velk/dates.h"

namespace {

namespace fs = std::filesystem;

std::string at(std::string line, size_t column, const std::string& text) {
    if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
    return line;
}

std::string field(const char* p, size_t n) { return std::string(p, n); }

class MeasurementFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        survey::measfiles_reset();
    }
    void TearDown() override {
        survey::measfiles_reset();
        fs::current_path(old_);
        block::heap_reset();
    }
    static void write(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(name, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    static std::string read_back(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string line_of(int16_t h, int32_t n, int16_t* status = nullptr) {
        char line[250];
        int16_t length = 0;
        const int16_t rc = RMWDAT_LES(h, n, line, 250, length);
        if (status != nullptr) *status = rc;
        return std::string(line, static_cast<size_t>(length));
    }
    plat_test::TempDir dir_;
    fs::path old_;
};

TEST_F(MeasurementFiles, LinesAreReadOnceAndFromTheStartOnlyWhenGoingBack) {
    write("MESS.DAT", {"### VERSION 7.5", "first", "second", "third"});
    char name[] = "MESS.DAT      ";
    int32_t lines = -1;
    int16_t h = RMWDAT_AUF(int16_t{0}, name, 14, lines);
    ASSERT_GT(h, 0);
    EXPECT_EQ(lines, 4);
    survey::measfile_reads();
    EXPECT_EQ(line_of(h, 3), "second");
    EXPECT_EQ(survey::measfile_reads(), 3);
    EXPECT_EQ(line_of(h, 3), "second");  // remembered: no read
    EXPECT_EQ(survey::measfile_reads(), 0);
    EXPECT_EQ(line_of(h, 4), "third");  // the next one: one read
    EXPECT_EQ(survey::measfile_reads(), 1);
    EXPECT_EQ(line_of(h, 3), "second");  // back: from the start
    EXPECT_EQ(survey::measfile_reads(), 3);
    int16_t status = 0;
    EXPECT_EQ(line_of(h, 9, &status), "");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(line_of(int16_t{0}, 1, &status), "");
    EXPECT_EQ(status, -2);
    RMWDAT_ZU(h);
    EXPECT_EQ(h, 0);

    char missing[] = "NICHT.DAT     ";
    EXPECT_EQ(RMWDAT_AUF(int16_t{0}, missing, 14, lines), -3);
    EXPECT_EQ(lines, 0);
    write("LEER.DAT", {});
    char empty[] = "LEER.DAT      ";
    EXPECT_EQ(RMWDAT_AUF(int16_t{0}, empty, 14, lines), -3);
}

TEST_F(MeasurementFiles, TheRememberedLineBelongsToItsFile) {
    write("A.DAT", {"a1", "a2"});
    write("B.DAT", {"b1", "b2"});
    char a_name[] = "A.DAT", b_name[] = "B.DAT";
    int32_t lines = 0;
    int16_t a = RMWDAT_AUF(int16_t{0}, a_name, 5, lines);
    int16_t b = RMWDAT_AUF(int16_t{0}, b_name, 5, lines);
    if (a <= 0 || b <= 0) {
        // The one that did open is not left open by the test.
        if (a > 0) RMWDAT_ZU(a);
        if (b > 0) RMWDAT_ZU(b);
    }
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(line_of(a, 1), "a1");
    EXPECT_EQ(line_of(b, 1), "b1");  // not a's line 1
    EXPECT_EQ(line_of(a, 2), "a2");
    RMWDAT_ZU(a);
    RMWDAT_ZU(b);
}

// A line rewritten in place directly after it was read (step back = its
// length + 2) and one appended with step 0 after the last line, of another
// length; the remembered copy of the line read stays as it was read.
TEST_F(MeasurementFiles, ARewriteMovesBackByTheStepAndWritesTheLine) {
    write("MESS.DAT", {"100 A", "200 B", "300 C"});
    char name[] = "MESS.DAT";
    int32_t lines = 0;
    int16_t h = RMWDAT_AUF(int16_t{1}, name, 8, lines);
    ASSERT_GT(h, 0);
    EXPECT_EQ(line_of(h, 2), "200 B");
    const std::string same = "201 X";
    EXPECT_GE(RMWDAT_SHR(int16_t{0}, h, int16_t{0}, same.data(), 5, int16_t{5}, int16_t{7}), 0);
    EXPECT_EQ(line_of(h, 2), "200 B");  // the remembered copy, not the rewrite
    EXPECT_EQ(line_of(h, 3), "300 C");
    const std::string added = "400 DDDDDD";
    EXPECT_GE(RMWDAT_SHR(int16_t{0}, h, int16_t{0}, added.data(), 10, int16_t{10}, int16_t{0}), 0);
    RMWDAT_ZU(h);
    EXPECT_EQ(read_back("MESS.DAT"), "100 A\r\n201 X\r\n300 C\r\n400 DDDDDD\r\n");
}

// A line longer than 250 characters is one line: a long comment whose
// column 251 holds a digit is never read as an observation of its own, the
// lines after it keep their numbers, and a rewrite in place that would not
// replace exactly one line (the long one, or with another length inside the
// file) is refused and leaves the file as it was.
TEST_F(MeasurementFiles, ALongLineIsOneLineAndOnlyWholeLinesAreRewritten) {
    const std::string comment = "#" + std::string(249, 'c') + "2" + std::string(49, ' ') + "9";
    const std::string observation = at(at("200", 4, "P1"), 20, "   1.000000");
    write("LANG.DAT", {comment, observation, "300 C", "400 D"});
    const std::string before = read_back("LANG.DAT");
    char name[] = "LANG.DAT";
    int32_t lines = 0;
    int16_t h = RMWDAT_AUF(int16_t{1}, name, 8, lines);
    ASSERT_GT(h, 0);
    EXPECT_EQ(lines, 4);
    RMW_SATZ record{};
    int32_t status = 0;
    const std::vector<std::pair<int32_t, int16_t>> kinds = {{1, 9}, {2, 2}, {3, 2}, {4, 2}, {5, 0}};
    for (const auto& [number, kind] : kinds) {
        int16_t rc = 0;
        const std::string line = line_of(h, number, &rc);
        if (kind == 0) {
            EXPECT_EQ(rc, -1) << number;
            continue;
        }
        ASSERT_EQ(rc, 0) << number;
        EXPECT_EQ(RMWDAT_ZERL(int16_t{3}, line.data(), static_cast<int32_t>(line.size()), record, status), kind)
            << number;
    }
    EXPECT_EQ(line_of(h, 2), observation);
    EXPECT_EQ(line_of(h, 1), comment.substr(0, 250));
    // The long line cannot be rewritten in place (the step covers only part
    // of it), nor "300 C" by a longer line.
    const std::string other(250, 'x');
    EXPECT_EQ(RMWDAT_SHR(int16_t{0}, h, int16_t{0}, other.data(), 250, int16_t{250}, int16_t{252}), -1);
    EXPECT_EQ(line_of(h, 3), "300 C");
    const std::string longer = "301 CCC";
    EXPECT_EQ(RMWDAT_SHR(int16_t{0}, h, int16_t{0}, longer.data(), 7, int16_t{7}, int16_t{7}), -1);
    // The last line may change its length.
    EXPECT_EQ(line_of(h, 4), "400 D");
    const std::string last = "4";
    EXPECT_GE(RMWDAT_SHR(int16_t{0}, h, int16_t{0}, last.data(), 1, int16_t{1}, int16_t{7}), 0);
    RMWDAT_ZU(h);
    EXPECT_EQ(read_back("LANG.DAT"), before.substr(0, before.size() - 7) + "4\r\n");
}

TEST_F(MeasurementFiles, VersionLines) {
    struct Case {
        const char* line;
        int16_t expected;
    };
    const Case cases[] = {{"### version 7.5", 3},
                          {"### VERSION 7.5 Feld", 3},
                          {"### VERSION 7.4", 2},
                          {"### anderes", 2},
                          {"##", 1},
                          {"", 1},
                          {"1 ### VERSION", 1}};
    for (const Case& c : cases) {
        const int16_t length = static_cast<int16_t>(std::strlen(c.line));
        EXPECT_EQ(RMWDAT_VERS(length, c.line, length), c.expected) << c.line;
    }
}

TEST_F(MeasurementFiles, LinesSplitInBothLayouts) {
    RMW_SATZ r{};
    int32_t status = 0;
    // Comments and wrong lines.
    for (const char* comment : {"; Kommentar", "# 123"}) {
        std::memset(&r, 0x55, sizeof r);
        EXPECT_EQ(RMWDAT_ZERL(int16_t{3}, comment, static_cast<int32_t>(std::strlen(comment)), r, status), 9);
        EXPECT_EQ(double{r.values[0]}, 0.0);
        EXPECT_EQ(field(r.point, 16), std::string(16, ' '));
    }
    EXPECT_EQ(RMWDAT_ZERL(int16_t{3}, "X12", 3, r, status), -2);
    EXPECT_EQ(RMWDAT_ZERL(int16_t{4}, "212", 3, r, status), -1);

    // An observation line of layout 3 with its date and time.
    std::string obs = at("", 1, "212");
    obs = at(obs, 4, "P1");
    obs = at(obs, 20, "  12.345678");  // with its point
    obs = at(obs, 31, "    1234567");  // six implied decimals
    obs = at(obs, 53, "   2.5000");
    obs = at(obs, 86, "   42");
    obs = at(obs, 91, "TEXT A");
    obs = at(obs, 103, " 24.12.2026");
    obs = at(obs, 114, " 10:20:30");
    obs = at(obs, 123, " XY");
    EXPECT_EQ(RMWDAT_ZERL(int16_t{3}, obs.data(), static_cast<int32_t>(obs.size()), r, status), 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.code[0], 2);
    EXPECT_EQ(r.code[2], 2);
    EXPECT_EQ(field(r.point, 16), "P1              ");
    EXPECT_DOUBLE_EQ(double{r.values[0]}, 12.345678);
    EXPECT_DOUBLE_EQ(double{r.values[1]}, 1.234567);
    EXPECT_DOUBLE_EQ(double{r.values[3]}, 2.5);
    EXPECT_EQ(r.point_code, 42);
    EXPECT_EQ(field(r.text_b, 2), "XY");
    int16_t date = 0, day = 24, month = 12, year = 2026, time = 0, h = 10, m = 20, s = 30;
    DATINT(int16_t{1}, date, day, month, year);
    ZEIINT(int16_t{1}, time, h, m, s);
    EXPECT_EQ(r.date, date);
    EXPECT_EQ(r.time, time);
    EXPECT_EQ(r.kind, 2);

    // A station line of layout 3 keeps value 5 only; a zero date gives 0.
    std::string st = at("", 1, "100");
    st = at(st, 4, "S1");
    st = at(st, 21, "Standpunkt");
    st = at(st, 42, "  99.0000");
    st = at(st, 62, "  1.5000");
    st = at(st, 70, "  7.0000");
    st = at(st, 103, " 00.00.0000");
    EXPECT_EQ(RMWDAT_ZERL(int16_t{3}, st.data(), static_cast<int32_t>(st.size()), r, status), 1);
    EXPECT_EQ(double{r.values[4]}, 1.5);
    for (int i : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(double{r.values[i]}, 0.0) << i;
    EXPECT_EQ(field(r.station, 20), "Standpunkt          ");
    EXPECT_EQ(r.date, 0);

    // Layout 2: a 12-character point number padded with four blanks; a
    // letter in a number field cannot be read.
    std::string two = at("", 1, "212");
    two = at(two, 4, "ABCDEFGHIJKL");
    two = at(two, 16, "     1.0000");
    two = at(two, 82, "abcde");
    EXPECT_EQ(RMWDAT_ZERL(int16_t{2}, two.data(), static_cast<int32_t>(two.size()), r, status), 2);
    EXPECT_EQ(field(r.point, 16), "ABCDEFGHIJKL    ");
    EXPECT_EQ(double{r.values[0]}, 1.0);
    EXPECT_EQ(r.point_code, 0);  // not a number
    two = at(two, 16, "    1.0x000");
    EXPECT_EQ(RMWDAT_ZERL(int16_t{2}, two.data(), static_cast<int32_t>(two.size()), r, status), 0);
    EXPECT_NE(status, 0);
    EXPECT_EQ(SP_IN_WSH_ZL("100", 3), 1);
    EXPECT_EQ(SP_IN_WSH_ZL("212", 3), 0);
}

TEST_F(MeasurementFiles, RecordsWithoutStampsGetTimesTwoSecondsApart) {
    RMW_SATZ r{};
    int16_t running_date = 0, running_time = 0, d1 = 0, t1 = 0, d2 = 0, t2 = 0;
    EXPECT_EQ(RMWDAT_ZEIT(int16_t{0}, r, running_date, running_time, d1, t1), 0);
    EXPECT_EQ(RMWDAT_ZEIT(int16_t{0}, r, running_date, running_time, d2, t2), 0);
    int16_t h1 = 0, m1 = 0, s1 = 0, h2 = 0, m2 = 0, s2 = 0;
    ZEIINT(int16_t{2}, t1, h1, m1, s1);
    ZEIINT(int16_t{2}, t2, h2, m2, s2);
    const int32_t a = (int32_t{d1} << 17) + h1 * 3600 + m1 * 60 + s1,
                  b = (int32_t{d2} << 17) + h2 * 3600 + m2 * 60 + s2;
    EXPECT_TRUE(b - a == 2 || (d2 != d1 && h2 == 0 && m2 == 0 && s2 == 0)) << a << " " << b;

    // A record with its date: the running stamp starts at its midnight.
    int16_t day = 1, month = 6, year = 2026;
    DATINT(int16_t{1}, r.date, day, month, year);
    int16_t date = 0, time = 0;
    EXPECT_EQ(RMWDAT_ZEIT(int16_t{1}, r, running_date, running_time, date, time), 1);
    EXPECT_EQ(date, r.date);
    EXPECT_EQ(time, 0);
    r.time = 1234;
    EXPECT_EQ(RMWDAT_ZEIT(int16_t{0}, r, running_date, running_time, date, time), 3);
    EXPECT_EQ(time, 1234);
    r.date = 0;
    EXPECT_EQ(RMWDAT_ZEIT(int16_t{0}, r, running_date, running_time, date, time), 2);
    EXPECT_EQ(time, 1234);
}

TEST_F(MeasurementFiles, ErrorLinesOnTheProtocol) {
    ASSERT_EQ(rt::open(rt::kProtocolUnit, "protocol.txt"), 0);
    RMWDAT_ERMSG(int16_t{1}, int32_t{17}, "MESS.DAT      ", 14);
    RMWDAT_ERMSG(int16_t{2}, int32_t{3}, "MESS.DAT      ", 14);
    rt::close(rt::kProtocolUnit);
    EXPECT_EQ(read_back("protocol.txt"),
              "  *** Zeile    17 falsch    in MESS.DAT      \r\n"
              "  *** Zeile     3 leer      in MESS.DAT      \r\n");
}

}  // namespace
