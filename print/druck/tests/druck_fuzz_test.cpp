// Damaged print control files, ASCII and binary files: the interpreter
// prints them or stops with a status, never reads outside its line buffer
// or overflows (the test build runs under the sanitizers). Fixed seed and
// round count.
#include <random>

#include "druck_fixture.h"

namespace {

using druck_test::DruckTest;

// Every round starts from reset messages and a freshly written configuration, project and source,
// so only the damaged text and the mode differ between rounds.
struct DruckFuzz : DruckTest {
    // Prints a source through the interpreter onto an ASCII file.
    int16_t print(const std::string& content, int16_t mode) {
        druck::test::reset();
        CNF_RESET();
        write_configuration({});
        write_project();
        write_file("QUELLE.DRU", content);
        EXPECT_EQ(DINI(10), 0);
        std::string out = "AUSGABE.TXT";
        const int16_t kind = 1, first = 1;
        EXPECT_EQ(DRU_AUSGDDAT(kind, out.data(), static_cast<int32_t>(out.size()), "", 0, first), 0);
        const int16_t r = druck::test::print_pass(mode, "QUELLE.DRU");
        // The status is already held in r, so the job is ended here whether the pass finished or
        // stopped early, and the next round can open its own.
        DENDE();
        return r;
    }
};

// Applies one to six random edits to its own copy. The generator comes in by reference and moves
// on, so a round's damage depends on all draws before it.
std::string mutate(std::string s, std::mt19937& rng) {
    static const char* const kPieces[] = {".BLOCK ", ".S? ",    ".LR ",    ".TA\r\n", ".TE\r\n",
                                          ".FA\r\n", ".FE\r\n", ".PD\r\n", "32767",   "-32768",
                                          "99999",   "\r\n",    "\x01",    ",",       " "};
    for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
        // The range includes the end of the text: an insert there appends, an erase there removes
        // nothing, and an empty text gives 0.
        const size_t at = rng() % (s.size() + 1);
        switch (rng() % 5) {
            case 0: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
            case 1: s.erase(std::min(at, s.size()), 1 + rng() % 8); break;
            case 2: s.insert(at, std::string(rng() % 3000, 'x')); break;
            case 3:
                // An empty text, left by an earlier cut at 0, would make this a modulo by zero.
                if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
                break;
            default: s.resize(std::min(at, s.size())); break;
        }
    }
    return s;
}

TEST_F(DruckFuzz, DamagedSourcesPrintOrStopWithAStatus) {
    std::string good =
        ".S2\r\n.PD\r\n PROG,LIST,01.02.00,10:15,5\r\n.FA\r\n Fuss 1\r\n Fuss 2\r\n.FE\r\n"
        ".TA\r\n Kopf | Wert\r\n.TE\r\n.LR 4\r\n.S? 132\r\n";
    for (int i = 0; i < 30; ++i) good += " Zeile " + std::to_string(i) + "\r\n";
    good += ".BLOCK 10\r\n Block\r\n.LR 0\r\n.DT\r\n.NS\r\n Ende\r\n";
    std::mt19937 rng(1105);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        // Damage starts from the intact source each round and does not pile up.
        const std::string src = mutate(good, rng);
        // Rounds 0 to 3 give modes 0, 0, 2, 3, then the pattern repeats.
        const int16_t mode = static_cast<int16_t>(round % 4 == 3 ? 3 : round % 4 == 2 ? 2 : 0);
        const int16_t r = print(src, mode);
        EXPECT_TRUE(r == 0 || r == -1) << r;
        // The damaged source is still on disk; its type is determined too, with no expectation on
        // the answer.
        int16_t type = -9;
        bool short_head = false;
        druck::test::file_type("QUELLE.DRU", type, short_head);
    }
}

}  // namespace
