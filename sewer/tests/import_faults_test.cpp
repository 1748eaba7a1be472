// Pipes of the import files that the network file could not take back: each
// is an error of the import protocol and is left out, and the network file
// that an import reports as written is one that its reader accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "kanal/import.h"
#include "kanal/isybau.h"
#include "kanal/reader.h"
#include "kanal_fixture.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/texts_table.h"

namespace {

using kanal_test::KanalScreen;

// Runs the four import formats on files built line by line here and checks what each import leaves
// behind. The builders place values at fixed columns, the fixture writes the file and calls the
// import driver for network 4, and the host protocol registered in SetUp collects the reported
// findings in told(). The result is then judged twice: by searching the text of KAN00400.VLK and
// by reading it back in check mode. Since told() and the files in the test directory outlive a
// single import, a loop over several cases has to clear what it checks before each one.
constexpr uint32_t kHostTexts = 0x15E2;

// What the host's import protocol was told: message and line number.
std::vector<std::pair<int16_t, int32_t>>& told() {
    // The protocol handler is a plain function without access to the fixture, so its findings land
    // in this one list, which stays filled from test to test until it is cleared.
    static std::vector<std::pair<int16_t, int32_t>> m;
    return m;
}

// The host's import protocol: it records the findings and leaves the
// outcome to the import, so the written file is there to be read.
int32_t host_protocol(const int16_t& message, void* record, void* a, void*) {
    // The size asked for has to agree with the record size given to POZ_NEU in SetUp: the header
    // and eight bytes behind it.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader) + 8;
    if (message == screen::kPozMsgCreated) {
        // Seven letters and the terminating zero fill the eight bytes behind the header exactly; a
        // longer name would run past the record.
        std::memcpy(static_cast<char*>(record) + sizeof(screen::PozHeader), "SC_MELD", 8);
        return 0;
    }
    // Only these two messages are kept; the others are dropped. The third argument points to the
    // line number, and without it there is nothing to record.
    if ((message == 1008 || message == 1014) && a != nullptr) told().emplace_back(message, *static_cast<int32_t*>(a));
    return 0;
}

// A line with values placed at their columns (from 1).
std::string at(std::string line, const std::vector<std::pair<size_t, std::string>>& fields) {
    // Fields are laid on in the order given, so a later one overwrites an earlier one and a value
    // longer than its field runs into the next.
    for (const auto& [column, value] : fields) {
        // The line is filled up with blanks first, since replace() throws when it starts behind
        // the end. With "K" and {2, "H1"} the size 1 is less than 3, the line grows to "K  " and
        // becomes "KH1".
        if (line.size() < column - 1 + value.size()) line.resize(column - 1 + value.size(), ' ');
        line.replace(column - 1, value.size(), value);
    }
    return line;
}

// FLUT: one pipe per line behind a 15-character key.
std::string flut(const char* key, const std::string& a, const std::string& e,
                 const std::vector<std::pair<size_t, std::string>>& more = {}) {
    // These are the values of a good pipe. An override in more is laid over them afterwards, so it
    // has to be at least as long as the default or the default's tail stays: " 1.E+12" covers the
    // seven characters of " 101.00".
    std::string l = at(key, {{17, "Weg"},
                             {42, "  50.00"},
                             {56, " 105.00"},
                             {63, " 101.00"},
                             {77, " 100.50"},
                             {127, " 300"},
                             {336, a},
                             {349, e}});
    return at(l, more);
}

// KanZEIT: a pipe group of a kind-10 and a kind-11 record.
std::vector<std::string> zeit(const char* pipe, const std::string& a, const std::string& e,
                              const std::vector<std::pair<size_t, std::string>>& more = {}) {
    std::string key = pipe;
    // The key is padded to ten characters so that the record kind falls on columns 11 and 12: "H1"
    // gives "H1", eight blanks and "10".
    key.resize(10, ' ');
    // The overrides reach the second line only, the one with the manholes. Element 0 alone
    // therefore makes a pipe without manholes.
    return {
        at(key + "10", {{17, "11"}}),
        at(at(key + "11", {{13, a}, {23, e}, {33, "Weg"}, {49, " 101.00"}, {56, " 100.50"}, {63, " 105.00"}}), more)};
}

// ISYBAU, old layout: six lines per pipe.
std::vector<std::string> old_group(const char* pipe, const std::string& a, const std::string& e,
                                   const std::vector<std::pair<size_t, std::string>>& line1 = {},
                                   const std::vector<std::pair<size_t, std::string>>& line2 = {}) {
    return {at(at("K", {{2, pipe},
                        {12, a},
                        {22, e},
                        {32, "Weg"},
                        {48, " 0"},
                        {52, " 0"},
                        {54, " 300"},
                        {66, " 101.00"},
                        {73, " 100.50"}}),
               line1),
            at(at("K", {{12, "  50.00"}, {66, " 105.00"}, {73, " 104.00"}}), line2),
            at("K", {{39, "2"}}),
            "K 4",
            "K 5",
            "K 6"};
}

// ISYBAU, new layout: the head and the manholes S1 to S4 (lines 1 to 14).
std::vector<std::string> k_head() {
    std::vector<std::string> lines = {"K  Kopf", "K  Kopf"};
    for (const char* m : {"S1", "S2", "S3", "S4"}) {
        lines.push_back(at("KS 1", {{5, m}, {25, "   1000.000"}, {36, "   2000.000"}, {49, " 105.000"}}));
        lines.push_back(at("KS 2", {{5, m}}));
        lines.push_back(at("KS 3", {{5, m}}));
    }
    return lines;
}
std::vector<std::string> k_pipe(const char* pipe, const std::string& a, const std::string& e,
                                const std::vector<std::pair<size_t, std::string>>& kh1 = {},
                                const std::vector<std::pair<size_t, std::string>>& kh2 = {}) {
    // Manholes, inverts and size stand on the first line, the street on the second. A bad street
    // is thus reported one line further down than a bad manhole.
    return {at(at("KH 1", {{5, pipe},
                           {25, a},
                           {35, e},
                           {45, " 101.000"},
                           {53, " 100.500"},
                           {63, " 0"},
                           {65, " 300"},
                           {74, "   5000"}}),
               kh1),
            at(at("KH 2", {{5, pipe}, {15, "0"}, {17, "S"}, {21, "STZ"}, {31, "Weg"}}), kh2),
            at("KH 3", {{5, pipe}, {20, " 2.000"}, {26, " 0.500"}})};
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    // Without the carriage returns a search can tie a keyword to the start of its line with a
    // single "\n". A file that is not there gives an empty string.
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    return all;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search goes on one character behind each hit. Patterns here start with "\n", so a
    // keyword counts only at the start of a line, and never on the file's first line.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Enough answers for the parameter mask, the coordinate export and any box
// an import of a damaged file shows.
const std::string kAnswers = [] {
    // Sixty is meant as more than enough, not as an exact number of boxes; import() and
    // read_back() both hand over the whole script.
    std::string s;
    for (int i = 0; i < 60; ++i) s += "<Enter>\n";
    return s;
}();

class KanalImportFaults : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        // Done before the block system and the settings start, because the import file, the
        // network file and read_all() all use bare names relative to this directory.
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        KANVER1(int16_t{0});
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        kanal::isybau_reset();
        // Stand under the numbers 30579 to 30585 for the host's texts, in code page 850, where
        // \x84 is the a umlaut. The bytes are kept in a member, so they last as long as the
        // registration does.
        table_ = velk::texttab::build_table({
            {30579, "30.05.97"},
            {30580, "Datei #: keine Haltung (KH 1) gefunden!"},
            {30582, "Haltung # unvollst\x84ndig!"},
            {30585, "Schacht # fehlt in der Datei!"},
        });
        ASSERT_GE(velk::texts::register_table(kHostTexts, table_.data(), static_cast<uint32_t>(table_.size())), 0);
        const PozHandler handler = host_protocol;
        protocol_ = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0},
                            int16_t{sizeof(screen::PozHeader) + 8});
        ASSERT_GT(protocol_, 0);
        // Drops the findings of an earlier test in the same process.
        told().clear();
    }
    void TearDown() override {
        POZ_LOE(protocol_);
        velk::texts::unregister_table(kHostTexts);
        CNF_RESET();
        KANVER1(int16_t{0});
        block::blocks_reset();
        // The test leaves dir_ before the base class, which was set up first, is torn down last.
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Binary mode writes the bytes as they are: line ends stay as given and a zero byte within the
    // string reaches the file.
    static void file(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
    static std::string lines(const std::vector<std::string>& l) {
        std::string s;
        for (const std::string& x : l) s += x + "\r\n";
        return s;
    }
    // Runs the import driver for network 4; its status.
    int16_t import(int16_t origin, const char* name) {
        script(kAnswers);
        // Starts as a failure, so a driver that returned without setting the status would not pass
        // for a success.
        int16_t status = -1;
        // Origin picks the format, 1 FLUT, 2 KanZEIT, 3 old and 4 new ISYBAU; network 4 leads to
        // KAN00400.VLK.
        SC_RAHMEN(int16_t{0}, origin, name, static_cast<int32_t>(std::strlen(name)), "????????.EY", 11, int16_t{4},
                  "Netz 4", 6, status);
        return status;
    }
    // The network file read back in check mode: its status and records.
    int16_t read_back(int32_t& records) {
        script(kAnswers);
        VS h;
        std::memset(&h, 0, sizeof h);
        // The network number is all the reader is given besides zeros; it finds the file from that
        // and returns the record count in the same structure.
        h.NETZ = 4;
        int16_t status = -1;
        KANEIN(kanal::kReadCheck, h, status);
        records = h.NSATZ;
        KANVER1(int16_t{0});
        return status;
    }

    std::vector<uint8_t> table_;
    int16_t protocol_ = 0;
    std::filesystem::path old_cwd_;
};

// The length is given because the string starts with a zero byte: taken as an ordinary C string it
// would be empty. The three bytes are the zero, S and 4.
const std::string kNul("\0S4", 3);

// One bad pipe appended to two good ones; what only names the case in a failure's trace.
struct Fault {
    const char* what;
    std::string file;                      // the import file with the faulty pipe
    std::pair<int16_t, int32_t> reported;  // message and line in the protocol
};

// One import format: code goes to the driver as origin, file is the name under which each case's
// bytes are written.
struct Origin {
    const char* name;
    int16_t code;
    const char* file;
    std::vector<Fault> faults;
};

TEST_F(KanalImportFaults, FaultyPipesAreReportedAndLeftOut) {
    const auto fl = [](std::vector<std::string> bad) {
        std::vector<std::string> l = {flut("   01000000 001", "S1", "S2"), flut("   01000000 002", "S2", "S3")};
        l.insert(l.end(), bad.begin(), bad.end());
        return KanalImportFaults::lines(l);
    };
    const auto ze = [](std::vector<std::string> bad) {
        return KanalImportFaults::lines(join({zeit("H1", "S1", "S2"), zeit("H2", "S2", "S3"), std::move(bad)}));
    };
    const auto al = [](std::vector<std::string> bad) {
        return KanalImportFaults::lines(
            join({old_group("H1", "S1", "S2"), old_group("H2", "S2", "S3"), std::move(bad)}));
    };
    const auto ne = [](std::vector<std::string> bad) {
        return KanalImportFaults::lines(
            join({k_head(), k_pipe("H1", "S1", "S2"), k_pipe("H2", "S2", "S3"), std::move(bad)}));
    };
    // A pipe counts as given twice by its two manholes: H9 has a key of its own but runs from S1
    // to S2 like H1. Start and end count as equal despite case and blanks, as in "s4", "S 4" and "
    // s4" against "S4". The expected message is 1014 except in three cases with 1008: the KanZEIT
    // pipe without manholes, the northing in the old ISYBAU layout and the invert in the new one.
    const Origin origins[] = {
        {"FLUT",
         1,
         "ERG00400.DAT",
         {
             {"a pipe twice", fl({flut("   01000000 009", "S1", "S2")}), {1014, 3}},
             {"start equal to end", fl({flut("   01000000 009", "S4", "s4")}), {1014, 3}},
             {"quote in the street", fl({flut("   01000000 009", "S3", "S4", {{17, "Am \"Berg\""}})}), {1014, 3}},
             {"invert written as asterisks", fl({flut("   01000000 009", "S3", "S4", {{63, " 1.E+12"}})}), {1014, 3}},
             {"blank manhole", fl({flut("   01000000 009", "  ", "S4")}), {1014, 3}},
             {"zero byte for a manhole", fl({flut("   01000000 009", "S3", kNul)}), {1014, 3}},
             {"comma in a manhole", fl({flut("   01000000 009", "S3", "S,4")}), {1014, 3}},
             {"outfall mark as a manhole", fl({flut("   01000000 009", "S3", "$$END")}), {1014, 3}},
         }},
        {"KanZEIT",
         2,
         "ZEIT.DAT",
         {
             {"a pipe twice", ze(zeit("H9", "S1", "S2")), {1014, 6}},
             {"start equal to end", ze(zeit("H9", "S4", "S4")), {1014, 6}},
             {"quote in the street", ze(zeit("H9", "S3", "S4", {{33, "Am \"Berg\""}})), {1014, 6}},
             {"invert written as asterisks", ze(zeit("H9", "S3", "S4", {{49, " 1.E+12"}})), {1014, 6}},
             {"blank manhole", ze(zeit("H9", "S3", " ")), {1014, 6}},
             {"zero byte for a manhole", ze(zeit("H9", kNul, "S3")), {1014, 6}},
             {"pipe without its manholes", ze({zeit("H9", "S3", "S4")[0]}), {1008, 5}},
         }},
        {"ISYBAU alt",
         3,
         "ALT.DAT",
         {
             {"a pipe twice", al(old_group("H9", "S1", "S2")), {1014, 13}},
             {"start equal to end", al(old_group("H9", "S4", "S 4")), {1014, 13}},
             {"quote in the street", al(old_group("H9", "S3", "S4", {{32, "Am \"Berg\""}})), {1014, 13}},
             {"northing written as asterisks", al(old_group("H9", "S3", "S4", {}, {{19, "99999999999"}})), {1008, 13}},
             {"blank end manhole", al(old_group("H9", "S3", "  ")), {1014, 13}},
             {"zero byte for a manhole", al(old_group("H9", kNul, "S3")), {1014, 13}},
         }},
        {"ISYBAU neu",
         4,
         "NETZ.K",
         {
             {"a pipe twice", ne(k_pipe("H9", "S1", "S2")), {1014, 21}},
             {"start equal to end", ne(k_pipe("H9", "S4", " s4")), {1014, 21}},
             {"quote in the street", ne(k_pipe("H9", "S3", "S4", {}, {{31, "Am \"Berg\""}})), {1014, 22}},
             {"invert written as asterisks", ne(k_pipe("H9", "S3", "S4", {{45, "1.0E+12 "}})), {1008, 21}},
             {"blank end manhole", ne(k_pipe("H9", "S3", "  ")), {1014, 21}},
             {"zero byte for a manhole", ne(k_pipe("H9", "S3", kNul)), {1014, 21}},
         }},
    };
    for (const Origin& o : origins) {
        for (const Fault& f : o.faults) {
            SCOPED_TRACE(std::string(o.name) + ": " + f.what);
            told().clear();
            // A file left by the case before would otherwise pass for this import's result.
            std::filesystem::remove("KAN00400.VLK");
            file(o.file, f.file);
            ASSERT_EQ(import(o.code, o.file), 0) << "the host's protocol leaves the outcome to the import";
            // The finding has to be among those told; others beside it are allowed.
            EXPECT_NE(std::find(told().begin(), told().end(), f.reported), told().end())
                << "reported: " << testing::PrintToString(told());
            const std::string all = read_all("KAN00400.VLK");
            // Two HALT lines mean that the bad pipe was left out, and the two searches after it
            // that both good ones were kept.
            EXPECT_EQ(count(all, "\nHALT "), 2u) << all;
            EXPECT_NE(all.find("\nHALT S1,S2,"), std::string::npos) << all;
            EXPECT_NE(all.find("\nHALT S2,S3,"), std::string::npos) << all;
            int32_t records = 0;
            EXPECT_EQ(read_back(records), 0) << all;
            // One record more than pipes, 3 for 2; the branch test below has 5 for 4. Both
            // networks end in a single last manhole.
            EXPECT_EQ(records, 3) << all;
        }
    }
}

// A KanZEIT manhole with two outgoing pipes, and an end manhole two pipes
// reach, are each written once: the reader refuses a manhole twice.
TEST_F(KanalImportFaults, KanZeitBranchesAreWrittenOnce) {
    // S1 has the two outgoing pipes H1 and H2, and H3 and H4 both reach S4.
    file("ZEIT.DAT",
         lines(join({zeit("H1", "S1", "S2"), zeit("H2", "S1", "S3"), zeit("H3", "S2", "S4"), zeit("H4", "S3", "S4")})));
    ASSERT_EQ(import(2, "ZEIT.DAT"), 0);
    EXPECT_TRUE(told().empty()) << testing::PrintToString(told());
    const std::string all = read_all("KAN00400.VLK");
    // The comma closes the name, so S1 would not also match a longer name that begins with it.
    for (const char* m : {"S1", "S2", "S3", "S4"}) EXPECT_EQ(count(all, std::string("\nSCHA ") + m + ","), 1u) << all;
    // The second outlet follows the first one of its manhole.
    const size_t first = all.find("\nHALT S1,S2,"), second = all.find("\nENTL S1,S3,");
    ASSERT_NE(first, std::string::npos) << all;
    ASSERT_NE(second, std::string::npos) << all;
    EXPECT_LT(first, second);
    // The next manhole line after S1's first pipe is that of S2. With the ENTL line shown to lie
    // between the two, the second outlet is known to stand in S1's own block.
    EXPECT_EQ(all.find("\nSCHA ", first), all.find("\nSCHA S2,")) << all;
    EXPECT_GT(all.find("\nSCHA S2,"), second) << all;
    int32_t records = 0;
    EXPECT_EQ(read_back(records), 0) << all;
    EXPECT_EQ(records, 5) << all;
}

// Damaged import files, made from good ones by a fixed series of changes:
// an import that reports its network file written has written one that its
// reader takes back.
TEST_F(KanalImportFaults, DamagedFilesNeverGiveAFileTheReaderRefuses) {
    constexpr int kRounds = 25;
    struct Base {
        const char* origin;
        int16_t code;
        const char* name;
        std::string bytes;
    };
    // All four describe the same branched network, S1 to S2 and S3, both on to S4, and carry
    // further records or fields so that damage can hit more than the bare pipes.
    const Base bases[] = {
        {"FLUT", 1, "ERG00400.DAT",
         lines({flut("   01000000 001", "S1", "S2", {{85, " 1.20"}, {91, " 40"}, {147, " 25"}, {330, "F1"}}),
                flut("   01000000 001", "", "", {{85, " 2.50"}, {91, " 60"}, {330, "F2"}}),
                flut("   01000000 002", "S1", "S3", {{119, " 1"}, {218, "   12.5"}}),
                flut("   01000000 003", "S2", "S4"), flut("   01000000 004", "S3", "S4")})},
        {"KanZEIT", 2, "ZEIT.DAT",
         lines(join({{at("          01", {{13, "Stadt"}, {71, "P-1"}}), at("          03", {{13, "Sammler"}})},
                     zeit("H1", "S1", "S2"),
                     {at("H1        12", {{13, "  50.0"}, {19, "  3.0"}, {24, "  1"}, {27, " 300"}, {35, "STZ"}}),
                      at("H1        13", {{13, "1"}, {14, "  12.5"}, {20, " 45.6"}, {32, "  30"}}),
                      at("H1        17", {{13, "101.30"}, {19, "101.20"}})},
                     zeit("H2", "S1", "S3"),
                     zeit("H3", "S2", "S4"),
                     zeit("H4", "S3", "S4")}))},
        {"ISYBAU alt", 3, "ALT.DAT",
         lines(join({old_group("H1", "S1", "S2", {}, {{19, "  2000.00"}, {30, "  1000.00"}}),
                     old_group("H2", "S1", "S3"), old_group("H3", "S2", "S4"), old_group("H4", "S3", "S4")}))},
        {"ISYBAU neu", 4, "NETZ.K",
         lines(join({k_head(),
                     k_pipe("H1", "S1", "S2"),
                     k_pipe("H2", "S1", "S3"),
                     k_pipe("H3", "S2", "S4"),
                     k_pipe("H4", "S3", "S4"),
                     {at("KT 1", {{6, "F1"}, {12, " 45.70"}})}}))},
    };
    // Bytes that mean something to the readers and writers on the way.
    static const char kBytes[] = "\"\0 *,|'!9E-.x$#=;\t0S\r\n";
    // The series runs on over all bases and rounds, so a changed order, round count or extra draw
    // alters every later file.
    uint32_t seed = 1234567;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat after short periods in a generator of
        // this kind. The result is 0 to n - 1, and n must not be 0.
        return (seed >> 8) % n;
    };
    const auto shown = [](const std::string& bytes) {
        std::string s;
        for (char c : bytes) {
            // Bytes from 128 on would be negative where char is signed, and the shift below would
            // then index before the start of kHex.
            const auto u = static_cast<unsigned char>(c);
            if (c == '\n' || (u >= 32 && u < 127)) {
                s += c;
            } else {
                static const char kHex[] = "0123456789ABCDEF";
                // Anything but newline and printable ASCII is written as two hex digits: a
                // carriage return, 13, gives \x0D.
                s += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
            }
        }
        return s;
    };
    for (const Base& b : bases) {
        int written = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::string bytes = b.bytes;
            // One to three changes per round, each made to the result of the one before.
            for (uint32_t changes = 1 + next(3); changes > 0; --changes) {
                const size_t where = next(static_cast<uint32_t>(bytes.size()));
                switch (next(5)) {
                    // The array's size less one leaves out the terminating zero of the literal;
                    // the zero byte inside it can still be drawn.
                    case 0: bytes[where] = kBytes[next(sizeof kBytes - 1)]; break;
                    case 1: bytes.insert(where, 1, kBytes[next(sizeof kBytes - 1)]); break;
                    case 2: bytes.erase(where, 1); break;
                    case 3: {
                        // A line once more, after itself.
                        const size_t before = where == 0 ? std::string::npos : bytes.rfind('\n', where - 1);
                        // In "ab\ncd\n" with where = 4 the newline before is at 2, so the line
                        // runs from 3 to 5 and "cd\n" is put in again at 6. Position 0 is handled
                        // apart because where - 1 would wrap around and search the whole text.
                        const size_t start = before == std::string::npos ? 0 : before + 1;
                        // A last line without a newline ends at the last byte instead.
                        const size_t end = std::min(bytes.find('\n', where), bytes.size() - 1);
                        bytes.insert(end + 1, bytes.substr(start, end + 1 - start));
                        break;
                    }
                    default: bytes.replace(where, 7, " 1.E+12"); break;  // a number too big for its field
                }
                // An erase can take the last byte, and the next draw of a position would then
                // divide by a size of zero.
                if (bytes.empty()) bytes = "\r\n";
            }
            SCOPED_TRACE(std::string(b.origin) + ", round " + std::to_string(round) + ":\n" + shown(bytes));
            std::filesystem::remove("KAN00400.VLK");
            file(b.name, bytes);
            // An import may refuse a damaged file; only one that reports success has to have
            // written a readable network file.
            if (import(b.code, b.name) != 0) continue;
            ++written;
            int32_t records = 0;
            // Only the status is checked, as the damage may well have cost some pipes and changed
            // the count.
            EXPECT_EQ(read_back(records), 0) << read_all("KAN00400.VLK");
        }
        // Guards against a loop that proves nothing because every file was refused before the read
        // back.
        EXPECT_GT(written, 0) << b.origin << ": no damaged file was taken at all";
    }
}

}  // namespace
