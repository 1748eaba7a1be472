// Files opened in the line store whatever bytes they hold: binary bytes,
// very long lines, no line ends, lone CRs and LFs, bytes 26 inside. Every
// file loads (or gives a status), every line reads within its buffer, and
// edits, searches and the write keep the image whole (the test build runs
// under the sanitizers). Fixed seed and round count.
#include <random>
#include <string>

#include "fixture.h"

namespace recedit_test {
namespace {

// A file of `size` bytes drawn from a few kinds of content.
std::string make_file(std::mt19937& rng) {
    std::string s;
    switch (rng() % 6) {
        case 0:  // binary bytes
            s.resize(rng() % 9000);
            for (char& c : s) c = static_cast<char>(rng());
            break;
        case 1:  // one very long line without a line end
            s.assign(1000 + rng() % 40000, 'x');
            break;
        case 2:  // long lines with CR LF
            for (int i = 0, n = 1 + static_cast<int>(rng() % 5); i < n; ++i)
                s += std::string(rng() % 3000, static_cast<char>('a' + i)) + "\r\n";
            break;
        case 3:  // lone CRs, lone LFs, bytes 26 and blanks
            for (int i = 0, n = static_cast<int>(rng() % 4000); i < n; ++i) s += "\r\n\x1a  a"[rng() % 6];
            break;
        case 4: break;  // empty
        default:        // ordinary lines, the end cut anywhere
            for (int i = 0; i < 60; ++i) s += "Zeile " + std::to_string(i) + "\r\n";
            s.resize(rng() % (s.size() + 1));
    }
    return s;
}

TEST_F(StoreTest, AnyBytesLoadReadEditAndWriteBack) {
    std::mt19937 rng(9090);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        write_file(path("F.TXT"), make_file(rng));
        int16_t status = 0;
        int32_t count = 0;
        const int16_t h = load("F.TXT", 0, status, count);
        if (h <= 0) {
            EXPECT_NE(status, 0);
            continue;
        }
        ASSERT_EQ(status, 0);
        ASSERT_GE(count, 1);
        ASSERT_EQ(CDTIZ(int16_t{3}, h), count);
        // The image ends with CR LF 26 whatever the file held.
        const std::string img = image(h);
        ASSERT_GE(img.size(), 3u);
        EXPECT_EQ(img.substr(img.size() - 3), "\r\n\x1a");
        for (int32_t n : {int32_t{-1}, int32_t{0}, int32_t{1}, count / 2, count, count + 1}) {
            char buf[300];
            int16_t len = 0;
            CDELES(h, n, int16_t{1}, buf, sizeof buf, int16_t{200}, len, status);
            EXPECT_LE(len, 200);
            CDELES(h, n, int16_t{150}, buf, sizeof buf, int16_t{32767}, len, status);
            EXPECT_LE(len, 300);
            CDELEN(h, n);
            CDERED(h, n, status);
        }
        const std::string long_line(2000, 'L');
        CDEWRT(h, std::max(1, count / 2), long_line.data(), static_cast<int32_t>(long_line.size()), int16_t{2000},
               status);
        CDENEU(h, count + 5, "neu", 3, int16_t{3}, status);
        CDEDEL(h, int32_t{1}, status);
        int32_t found_line = 0;
        int16_t found_column = 0;
        CDESUCH(int16_t{0}, h, "LLx", 3, int16_t{3}, int32_t{1}, int16_t{1}, found_line, found_column, status);
        EXPECT_EQ(write(h, 8, "G.TXT"), 0);
        CDDZU(int16_t{0}, h, status);
        // What was written loads again. (A lone carriage return counts as a
        // line end but the line after it starts two bytes on, as the store
        // defines its lines, so the counts may differ by such lines.)
        int32_t again = 0;
        const int16_t h2 = load("G.TXT", 0, status, again);
        ASSERT_GT(h2, 0);
        EXPECT_GE(again, 1);
        CDDZU(int16_t{0}, h2, status);
    }
}

}  // namespace
}  // namespace recedit_test
