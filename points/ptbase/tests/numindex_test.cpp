#include "ptbase/numindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/filelock.h"
#include "platform/files.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptbase_fixture.h"
#include "rounds.h"
#include "screen/registry.h"
#include "velk/le.h"

using namespace ptbase;
using ptbase_test::protocol_has;
using ptbase_test::read_file;
using ptbase_test::write_file;

namespace {

const std::string kIndex = "velkx.pkn";
const std::string kIndexField = "velkx.pkn     ";

struct Counts {
    int16_t mode;
    int32_t kloe, kanz, panz, kfree;
};

// Header counts as the closed file holds them.
Counts file_counts() {
    char head[50] = {};
    std::ifstream(kIndex, std::ios::binary).read(head, sizeof head);
    const auto* b = reinterpret_cast<const uint8_t*>(head);
    return {velk::get_i16(b + 4), velk::get_i32(b + 10), velk::get_i32(b + 14), velk::get_i32(b + 18),
            velk::get_i32(b + 22)};
}

std::string key16(const char* k) {
    std::string s(k);
    s.resize(16, ' ');
    return s;
}

int16_t insert(const std::string& key, int32_t record) { return PKNNEU(key.data(), 16, record); }
int32_t find(const std::string& key) { return PKN_SUCH(key.data(), 16); }
int16_t erase(const std::string& key) { return PKN_LOE(key.data(), 16); }

PKN_KNOTEN node(int32_t k) {
    PKN_KNOTEN n{};
    EXPECT_EQ(PKN_KNLES(0, k, n), 0) << k;
    return n;
}

int slot(char c) { return c == '~' ? 64 : c - 32; }

// Every key of the trie in the order of its slots, with its record.
void walk(int32_t k, std::string& prefix, std::vector<std::pair<std::string, int32_t>>& out) {
    const PKN_KNOTEN n = node(k);
    for (int i = 0; i < 65; ++i) {
        prefix.push_back(i == 64 ? '~' : static_cast<char>(32 + i));
        if (n.slot[i] < 0) out.emplace_back(key16(prefix.c_str()), -n.slot[i]);
        if (n.slot[i] > 0) {
            const PKN_KNOTEN child = node(n.slot[i]);
            if (child.terminal != 0) out.emplace_back(key16(prefix.c_str()), child.terminal);
            walk(n.slot[i], prefix, out);
        }
        prefix.pop_back();
    }
}

// An index header with the given fields, the anchors and `nodes` empty nodes.
std::string index_bytes(const char* kenn, int16_t rev, int16_t mode, int16_t anchors, int32_t kanz, int32_t panz,
                        int32_t nodes) {
    std::string f(8050 + 264 * static_cast<size_t>(nodes), '\0');
    auto* b = reinterpret_cast<uint8_t*>(f.data());
    std::memcpy(b, kenn, 2);
    velk::put_le16(b + 2, static_cast<uint16_t>(rev));
    velk::put_le16(b + 4, static_cast<uint16_t>(mode));
    velk::put_le16(b + 8, static_cast<uint16_t>(anchors));
    velk::put_le32(b + 14, static_cast<uint32_t>(kanz));
    velk::put_le32(b + 18, static_cast<uint32_t>(panz));
    for (int i = 0; i < 400; ++i) std::memset(b + 50 + 20 * i, ' ', 16);
    return f;
}

class NumberIndex : public ptbase_test::PtbaseTest {
  protected:
    void SetUp() override {
        PtbaseTest::SetUp();
        numindex_reset();
    }
    void TearDown() override {
        numindex_reset();
        PtbaseTest::TearDown();
    }
    void open_new() { ASSERT_EQ(PKN_AUFI(0, kIndexField.data(), 14), 0); }
};

TEST_F(NumberIndex, AOneCharacterKeyLivesInTheRoot) {
    open_new();
    ASSERT_EQ(insert(key16("A"), 7), 0);
    EXPECT_EQ(node(1).slot[33], -7);  // slot 34: "A" is character 65
    ASSERT_EQ(PKN_ZUI(0), 0);
    EXPECT_EQ(file_counts().kanz, 1);
    ASSERT_EQ(PKN_AUFI(2, kIndexField.data(), 14), 0);
    ASSERT_EQ(insert(key16("~00000001"), 8), 0);
    EXPECT_GT(node(1).slot[64], 0);  // star numbers start in slot 65
    EXPECT_EQ(find(key16("A")), 7);
    EXPECT_EQ(insert(key16("A"), 9), -1);
    ASSERT_EQ(PKN_ZUI(0), 0);
    const Counts c = file_counts();
    EXPECT_EQ(c.panz, 2);
    EXPECT_EQ(c.kanz, 9);  // the root and eight nodes of the star key
    EXPECT_EQ(read_file(kIndex).size(), 8050u + 264u * 9);
}

TEST_F(NumberIndex, AShorterKeyMovesIntoTheTerminalWordAndBack) {
    for (bool short_first : {true, false}) {
        SCOPED_TRACE(short_first);
        std::remove(kIndex.c_str());
        open_new();
        if (short_first) {
            ASSERT_EQ(insert(key16("AB"), 1), 0);
            ASSERT_EQ(insert(key16("ABC"), 2), 0);
        } else {
            ASSERT_EQ(insert(key16("ABC"), 2), 0);
            ASSERT_EQ(insert(key16("AB"), 1), 0);
        }
        // Root -A-> 2 -B-> 3; node 3 ends AB in its terminal word, ABC in slot C.
        EXPECT_EQ(node(1).slot[slot('A')], 2);
        EXPECT_EQ(node(2).slot[slot('B')], 3);
        EXPECT_EQ(node(3).terminal, 1);
        EXPECT_EQ(node(3).slot[slot('C')], -2);
        EXPECT_EQ(find(key16("AB")), 1);
        EXPECT_EQ(find(key16("ABC")), 2);
        // Deleting ABC frees node 3 and puts AB back as a slot of node 2.
        ASSERT_EQ(erase(key16("ABC")), 0);
        EXPECT_EQ(node(2).slot[slot('B')], -1);
        EXPECT_EQ(find(key16("ABC")), 0);
        EXPECT_EQ(find(key16("AB")), 1);
        ASSERT_EQ(erase(key16("ZZ")), 0);  // absent: nothing changes
        ASSERT_EQ(PKN_ZUI(0), 0);
        const Counts c = file_counts();
        EXPECT_EQ(c.panz, 1);
        EXPECT_EQ(c.kfree, 1);
        EXPECT_EQ(c.kloe, 3);
    }
}

TEST_F(NumberIndex, FreedNodesAreReusedBeforeTheFileGrows) {
    open_new();
    const std::string chain = key16("ABCDEFGHIJKLMNOP");
    ASSERT_EQ(insert(chain, 5), 0);
    ASSERT_EQ(erase(chain), 0);
    ASSERT_EQ(PKN_ZUI(0), 0);
    Counts c = file_counts();
    EXPECT_EQ(c.kanz, 16);
    EXPECT_EQ(c.kfree, 15);  // every node of the chain but the root
    EXPECT_EQ(c.panz, 0);
    ASSERT_EQ(PKN_AUFI(2, kIndexField.data(), 14), 0);
    ASSERT_EQ(insert(key16("ZYXWVUTSRQPONMLK"), 6), 0);
    EXPECT_EQ(find(key16("ZYXWVUTSRQPONMLK")), 6);
    ASSERT_EQ(PKN_ZUI(0), 0);
    c = file_counts();
    EXPECT_EQ(c.kanz, 16);
    EXPECT_EQ(c.kfree, 0);
    EXPECT_EQ(c.kloe, 0);
}

TEST_F(NumberIndex, OpenChecksTheHeader) {
    struct Case {
        std::string bytes;
        int16_t result;
    } cases[] = {
        {index_bytes("PN", 7511, -99, 0, 1, 0, 1), -5},  // marked damaged
        {index_bytes("XX", 7511, 0, 0, 1, 0, 1), -5},
        {index_bytes("PN", 7510, 0, 0, 1, 0, 1), -4},
        {index_bytes("PN", 7511, 0, -1, 1, 0, 1), -3},
        {index_bytes("PN", 7511, 0, 0, 3, 0, 1), -5},  // more nodes counted than the file holds
        {index_bytes("PN", 7511, 0, 0, 1, 0, 1).substr(0, 40), -7},
        {index_bytes("PN", 7511, 0, 0, 1, 0, 1).substr(0, 4000), -7},
    };
    for (const Case& c : cases) {
        write_file(kIndex, c.bytes);
        EXPECT_EQ(PKN_AUFI(0, kIndexField.data(), 14), c.result);
        EXPECT_EQ(PKN_ZUI(0), -2);  // a refused file is closed and left as it was
        EXPECT_EQ(read_file(kIndex), c.bytes);
    }
    std::remove(kIndex.c_str());
    EXPECT_EQ(PKN_AUFI(2, kIndexField.data(), 14), -9);
    EXPECT_FALSE(std::filesystem::exists(kIndex));
}

TEST_F(NumberIndex, AnIndexInUseByAnotherProgramIsNeitherReadNorWritten) {
    open_new();
    ASSERT_EQ(insert(key16("A1"), 1), 0);
    ASSERT_EQ(PKN_ZUI(0), 0);
    const std::string before = read_file(kIndex);
    const int32_t other = plat::file_lock(kIndex);
    ASSERT_GT(other, 0);
    EXPECT_EQ(PKN_AUFI(0, kIndexField.data(), 14), -9);
    EXPECT_TRUE(protocol_has("anderen Programm"));
    EXPECT_EQ(PKN_ZUI(0), -2);
    EXPECT_EQ(read_file(kIndex), before);
    plat::file_unlock(other);
    ASSERT_EQ(PKN_AUFI(0, kIndexField.data(), 14), 0);
    EXPECT_EQ(plat::file_lock(kIndex), -plat::kErrLockViolation);
    EXPECT_EQ(find(key16("A1")), 1);
    ASSERT_EQ(PKN_ZUI(0), 0);
}

TEST_F(NumberIndex, WantedAnchorsGrowWithTheSquareRootOfThePoints) {
    struct Case {
        int32_t points;
        int16_t anchors;
    } cases[] = {{0, 0}, {98, 0}, {99, 1}, {10000, 10}, {1000000, 100}, {16000000, 400}};
    for (const Case& c : cases) {
        write_file(kIndex, index_bytes("PN", 7511, 0, 0, 1, c.points, 1));
        ASSERT_EQ(PKN_AUFI(0, kIndexField.data(), 14), 0);
        EXPECT_EQ(MVW_ANZ(2), c.anchors) << c.points;
        EXPECT_EQ(MVW_ANZ(1), 0);
        EXPECT_EQ(MVW_ANZ(3), -99);
        ASSERT_EQ(PKN_ZUI(0), 0);
    }
}

TEST_F(NumberIndex, ADamagedMarkRefusesTheNextOpen) {
    open_new();
    ASSERT_EQ(insert(key16("A1"), 1), 0);
    ASSERT_EQ(PKN_DEFEKT(1), 0);
    EXPECT_EQ(file_counts().mode, -99);
    ASSERT_EQ(PKN_ZUI(0), 0);
    EXPECT_EQ(PKN_AUFI(0, kIndexField.data(), 14), -5);
}

TEST_F(NumberIndex, DamagedNodesAreReportedNeverFollowed) {
    struct Case {
        const char* what;
        int32_t node;
        char c;
        int32_t value;
    } cases[] = {
        {"child past the last node", 3, 'C', 999},
        {"child back to an ancestor", 3, 'C', 2},
        {"child to itself", 2, 'B', 2},
        {"child to the root", 2, 'B', 1},
        {"record index out of range", 4, 'D', -16000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(kIndex.c_str());
        ptbase_test::protocol_lines().clear();
        open_new();
        ASSERT_EQ(insert(key16("ABCD"), 1), 0);
        ASSERT_EQ(insert(key16("ABCE"), 2), 0);
        PKN_KNOTEN n = node(c.node);
        n.slot[slot(c.c)] = c.value;
        ASSERT_EQ(PKN_KNSHR(0, c.node, n), 0);
        const std::string before = read_file(kIndex);
        EXPECT_EQ(find(key16("ABCD")), 0);
        EXPECT_EQ(file_counts().mode, -99);
        EXPECT_TRUE(protocol_has("Knoten fehlerhaft"));
        // Neither delete nor insert writes anything through the damaged node.
        EXPECT_EQ(erase(key16("ABCE")), -3);
        EXPECT_LT(insert(key16("ABCF"), 3), 0);
        const std::string after = read_file(kIndex);
        EXPECT_EQ(after.substr(8050), before.substr(8050));
        ASSERT_EQ(PKN_ZUI(0), 0);
        EXPECT_EQ(PKN_AUFI(0, kIndexField.data(), 14), -5);
    }
}

TEST_F(NumberIndex, RangesFindBeginningsAndNeighbours) {
    open_new();
    ASSERT_EQ(insert(key16("AB"), 1), 0);
    ASSERT_EQ(insert(key16("A         1"), 2), 0);  // the key of A1
    ASSERT_EQ(insert(key16("A        10"), 3), 0);  // the key of A10
    ASSERT_EQ(insert(key16("~00000005"), 4), 0);
    struct Case {
        int16_t mode;
        const char* key;
        int32_t position;
    } cases[] = {
        {2, "A", 1},            // blank sorts before B
        {2, "A         1", 1},  // the typed beginning A1 also finds A10 ...
        {2, "A1", -9},          // ... but a beginning the trie does not hold finds nothing
        {2, "AB", 3},
        {2, "~", 4},  // every star number
        {1, "A        10", 2},
        {1, "A", -9},
        {3, "A        11", 3},
        {3, "~99999999", -9},
        {4, "0", -9},         // below the first key
        {4, "~99999999", 4},  // above the last: the last position
        {4, "AA", 2},
        {5, "A", -99},
        // Characters no key holds (a damaged stored number): no place, no position.
        {1, "ab", -9},
        {2, "a", -9},
        {3, "Ab", -9},
        {4, "~0000000a", -9},
    };
    for (const Case& c : cases) {
        const std::string k = key16(c.key);
        EXPECT_EQ(PKN_BEREICH(c.mode, k.data(), 16), c.position) << c.mode << " '" << c.key << "'";
    }
    std::string nul = key16("A B");
    nul[1] = '\0';
    for (int16_t mode = 1; mode <= 4; ++mode) EXPECT_EQ(PKN_BEREICH(mode, nul.data(), 16), -9) << mode;
    // Walks from a start: forward from position 2 never meets position 1.
    int32_t position = 0;
    std::string key = key16("");
    int32_t path[16];
    const std::string start = key16("A        10");
    EXPECT_EQ(PKN_VOR(4, 2, start.data(), 16, nullptr, position, key.data(), 16, path), 3);
    EXPECT_EQ(position, 2);
    position = 1;
    EXPECT_EQ(PKN_VOR(1, 2, start.data(), 16, nullptr, position, key.data(), 16, path), 0);
    key = key16("A         1");
    EXPECT_EQ(PKN_RUECK(2, 2, start.data(), 16, nullptr, position, key.data(), 16, path), 2);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(path[0], 1);
    EXPECT_EQ(PKN_VOR(5, 2, start.data(), 16, nullptr, position, key.data(), 16, path), -9);
    key = key16("a");
    EXPECT_EQ(PKN_VOR(3, 2, start.data(), 16, nullptr, position, key.data(), 16, path), 0);
    int32_t record = 0;
    EXPECT_EQ(PKN_WEG(0, start.data(), 16, record, path), 11);
    EXPECT_EQ(record, 3);
    // The position found last is remembered until the next change.
    EXPECT_EQ(PKN_NEXT(0, 3), 1);
    int32_t remembered = 0, rec = 0;
    EXPECT_EQ(PKN_LETZT(1, remembered, rec, key.data(), 16, path), 2);
    EXPECT_EQ(remembered, 3);
    EXPECT_EQ(key, key16("AB"));
    ASSERT_EQ(insert(key16("B"), 5), 0);
    EXPECT_EQ(PKN_LETZT(1, remembered, rec, key.data(), 16, path), 0);
}

TEST_F(NumberIndex, AnchorsFollowInsertsAndDeletes) {
    open_new();
    for (int i = 1; i <= 400; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%11d", i * 10);
        ASSERT_EQ(insert(key16(number), i), 0);
    }
    EXPECT_EQ(MVW_ANZ(2), 2);
    EXPECT_EQ(MVW_TEST(0), 1);
    ASSERT_EQ(MVW_SET(0), 0);
    ASSERT_EQ(MVW_ANZ(1), 2);
    EXPECT_EQ(MVW_TEST(0), 0);
    // Anchors at positions 133 and 266 (400 / 3 apart).
    const std::string at133 = key16("       1330"), at266 = key16("       2660");
    EXPECT_EQ(MVW_SUCH(1, 140, at133.data(), 16), 1);
    EXPECT_EQ(MVW_SUCH(1, 260, at133.data(), 16), 2);
    EXPECT_EQ(MVW_SUCH(2, 0, at266.data(), 16), 1);
    EXPECT_EQ(MVW_SUCH(3, 0, at133.data(), 16), 2);
    // A key below every anchor moves both up; deleting an anchor's key blanks it.
    ASSERT_EQ(insert(key16("          5"), 999), 0);
    EXPECT_EQ(PKN_BEREICH(1, at266.data(), 16), 267);
    EXPECT_EQ(MVW_SUCH(1, 267, at133.data(), 16), 2);
    ASSERT_EQ(erase(at133), 0);
    EXPECT_EQ(MVW_SUCH(2, 0, at266.data(), 16), 0);
    ASSERT_EQ(PKN_ZUI(0), 0);
    // The anchors reach the file with the close.
    const std::string f = read_file(kIndex);
    EXPECT_EQ(velk::get_i16(reinterpret_cast<const uint8_t*>(f.data()) + 8), 2);
    EXPECT_EQ(f.substr(50, 16), std::string(16, ' '));
    EXPECT_EQ(f.substr(70, 16), at266);
    EXPECT_EQ(velk::get_i32(reinterpret_cast<const uint8_t*>(f.data()) + 86), 266);
}

// From 50,000 points the rebuild shows message 7050 and a progress display
// that moves a step every 1000 keys; the anchors are those of the walk.
TEST_F(NumberIndex, ALongAnchorRebuildShowsItsProgress) {
    block::heap_reset();
    ASSERT_EQ(_HEAP_INI(), 0);  // the progress display is a registry object
    screen::registry_reset();
    open_new();
    static std::vector<int16_t> texts;
    static int32_t steps;
    texts.clear();
    steps = 0;
    set_pdb_message_hook([](int16_t, int16_t text, const int32_t*, int, int16_t) -> int16_t {
        texts.push_back(text);
        return 0;
    });
    set_pdb_progress_hook([](int16_t, int32_t n) { steps += n; });
    for (int i = 1; i <= 50000; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%9d", i);
        ASSERT_EQ(insert(key16(number), i), 0) << i;
    }
    EXPECT_EQ(MVW_TEST(0), 1);
    EXPECT_EQ(MVW_SET(1), 0);
    set_pdb_message_hook(nullptr);
    set_pdb_progress_hook(nullptr);
    EXPECT_EQ(texts, std::vector<int16_t>{7050});
    EXPECT_EQ(steps, 50);
    // 22 anchors, 50000 / 23 = 2173 positions apart.
    ASSERT_EQ(MVW_ANZ(1), 22);
    EXPECT_EQ(MVW_TEST(0), 0);
    const std::string at2173 = key16("     2173"), at47806 = key16("    47806");
    EXPECT_EQ(MVW_SUCH(1, 2180, at2173.data(), 16), 1);
    EXPECT_EQ(MVW_SUCH(1, 47800, at2173.data(), 16), 22);
    EXPECT_EQ(MVW_SUCH(2, 0, key16("     2174").data(), 16), 1);
    EXPECT_EQ(MVW_SUCH(3, 0, key16("    47805").data(), 16), 22);
    EXPECT_EQ(PKN_BEREICH(1, at47806.data(), 16), 47806);
    screen::registry_reset();
    block::heap_reset();
}

// Numbers of every form the key builder knows.
std::string random_number(std::mt19937& rng) {
    std::uniform_int_distribution<int> form(0, 7), digit(0, 9), letter(0, 25), len(1, 6);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + digit(rng));
        return s;
    };
    auto letters = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('A' + letter(rng));
        return s;
    };
    switch (form(rng)) {
        case 0: return digits(len(rng) + 2);                                     // integer
        case 1: return digits(len(rng)) + "." + digits(len(rng) % 5);            // real
        case 2: return letters(len(rng) % 3 + 1) + digits(len(rng));             // prefix and integer
        case 3: return letters(2) + digits(len(rng) % 4 + 1) + "." + digits(2);  // prefix and real
        case 4: return "*" + std::to_string(std::uniform_int_distribution<int>(1, 15999999)(rng));  // star
        case 5: return letters(len(rng) + 4) + "-" + letters(2);                                    // no postfix
        case 6: return letters(3) + digits(9);        // too long to normalise
        default: return digits(4) + "." + digits(6);  // too many decimals
    }
}

// Numbers in order go into the node of their last character the short way;
// a search of another number between two inserts sends every insert the
// long way. The nodes, the counts and the number order are the same.
TEST_F(NumberIndex, NumbersInOrderGiveTheFileOfTheLongWay) {
    const int kNumbers = 2500;
    auto number_key = [](int i) {
        std::string key(16, ' ');
        const std::string n = std::to_string(i);
        PNR_EIN(0, n.data(), static_cast<int32_t>(n.size()), key.data(), 16);
        return key;
    };
    auto load = [&](bool long_way, std::string& bytes) {
        std::remove(kIndex.c_str());
        open_new();
        const std::string other = key16("Z");
        for (int i = 1; i <= kNumbers; ++i) {
            if (long_way) find(other);
            // From here on the number order is counted and kept current.
            if (i == kNumbers / 2) {
                EXPECT_EQ(PKN_NEXT(0, 1), 1);
            }
            ASSERT_EQ(insert(number_key(i), i), 0) << i;
            if (i % 7 == 0) {
                ASSERT_EQ(insert(number_key(i), kNumbers + i), -1) << i;
            }
        }
        for (int p = 1; p <= kNumbers; p += 37) EXPECT_EQ(PKN_NEXT(0, p), p) << p;
        EXPECT_EQ(PKN_NEXT(0, kNumbers), kNumbers);
        for (int i = 1; i <= kNumbers; ++i) ASSERT_EQ(find(number_key(i)), i) << i;
        ASSERT_EQ(PKN_ZUI(0), 0);
        bytes = read_file(kIndex);
    };
    std::string short_way, long_way;
    load(false, short_way);
    EXPECT_EQ(file_counts().panz, kNumbers);
    load(true, long_way);
    // Node counts and nodes; the searches may have set listing anchors.
    EXPECT_EQ(long_way.substr(10, 16), short_way.substr(10, 16));
    EXPECT_TRUE(long_way.substr(8050) == short_way.substr(8050));
}

// A key holds blanks, the characters from "!" to "_" and "~", in any
// place; any other character refuses it, wherever it stands.
TEST_F(NumberIndex, KeysHoldOnlyCharactersOfTheAlphabet) {
    open_new();
    const int characters[] = {'!', '_', '~', ' ', 'a', '`', 0x7F, 0x80, 0xFF, 0x1F, 0x00};
    int32_t record = 0;
    for (const int place : {0, 3, 5, 9, 12}) {
        for (const int c : characters) {
            std::string key = key16("ABCDEFGHIJKLM");
            key[static_cast<size_t>(place)] = static_cast<char>(c);
            const bool fits = c == '~' || (c >= 0x20 && c <= 0x5F);
            ++record;
            EXPECT_EQ(insert(key, record), fits ? 0 : -5) << place << " " << c;
            EXPECT_EQ(find(key), fits ? record : 0) << place << " " << c;
        }
    }
    EXPECT_EQ(insert(key16(""), 99), -5);
}

// A slot write that fails on the short way is reported like any other: the
// index is marked damaged and refused at the next open.
TEST_F(NumberIndex, AFailedSlotWriteMarksTheIndexDamaged) {
    open_new();
    ASSERT_EQ(insert(key16("A1"), 1), 0);
    ASSERT_EQ(insert(key16("A2"), 2), 0);
    plat::io_fail_arm(1, plat::IoFault::kFail, kIndex);
    EXPECT_EQ(insert(key16("A3"), 3), -4);
    plat::io_fail_disarm();
    EXPECT_TRUE(protocol_has("PKNNEU **WR_ERR  OVW="));
    EXPECT_EQ(find(key16("A3")), 0);
    ASSERT_EQ(PKN_ZUI(0), 0);
    EXPECT_EQ(file_counts().mode, -99);
    EXPECT_EQ(PKN_AUFI(0, kIndexField.data(), 14), -5);
}

TEST_F(NumberIndex, AgreesWithASortedSetOverManyRandomNumbers) {
    const int kNumbers = velk_test::rounds(3000, 100000);
    std::mt19937 rng(2024);
    std::map<std::string, int32_t> reference;
    open_new();
    for (int32_t record = 1; record <= kNumbers; ++record) {
        std::string number = random_number(rng);
        number.resize(16, ' ');
        std::string key(16, ' ');
        ASSERT_GE(PNR_EIN(1, number.data(), 16, key.data(), 16), 0) << number;
        const bool fresh = reference.emplace(key, record).second;
        ASSERT_EQ(insert(key, record), fresh ? 0 : -1) << key;
        // From here on the number order is counted and kept current.
        if (record == 1000) {
            ASSERT_GT(PKN_NEXT(0, 1), 0);
        }
    }
    // Delete every third key and a few absent ones.
    int i = 0;
    for (auto it = reference.begin(); it != reference.end();) {
        if (i++ % 3 == 0) {
            ASSERT_EQ(erase(it->first), 0);
            it = reference.erase(it);
        } else {
            ++it;
        }
    }
    ASSERT_EQ(erase(key16("NOT THERE")), 0);
    auto check = [&] {
        std::vector<std::pair<std::string, int32_t>> walked;
        std::string prefix;
        walk(1, prefix, walked);
        ASSERT_EQ(walked.size(), reference.size());
        auto it = reference.begin();
        for (const auto& [key, record] : walked) {
            ASSERT_EQ(key, it->first);
            ASSERT_EQ(record, it->second);
            ++it;
        }
        // Positions in number order, one after the other and at random.
        const int32_t count = static_cast<int32_t>(walked.size());
        for (int32_t p = 1; p <= count; ++p) ASSERT_EQ(PKN_NEXT(0, p), walked[p - 1].second) << p;
        EXPECT_EQ(PKN_NEXT(0, count + 1), -9);
        EXPECT_EQ(PKN_NEXT(2, 1), -9);
        for (int q = 0; q < 300; ++q) {
            const int32_t p = std::uniform_int_distribution<int32_t>(1, count)(rng);
            ASSERT_EQ(PKN_NEXT(1, p - 1), walked[p - 1].second) << p;
            // Ranges: the key itself, a beginning, the neighbours of an absent key.
            const std::string& key = walked[p - 1].first;
            ASSERT_EQ(PKN_BEREICH(1, key.data(), 16), p) << key;
            ASSERT_EQ(PKN_BEREICH(3, key.data(), 16), p) << key;
            ASSERT_EQ(PKN_BEREICH(4, key.data(), 16), p) << key;
            std::string beginning =
                key.substr(0, static_cast<size_t>(std::max(1, std::min(3, (int)key.find_last_not_of(' ')))));
            beginning.resize(16, ' ');
            const auto first = reference.lower_bound(beginning);
            ASSERT_EQ(PKN_BEREICH(2, beginning.data(), 16),
                      static_cast<int32_t>(std::distance(reference.begin(), first)) + 1)
                << beginning;
            std::string absent = key;
            absent[15] = absent[15] == ' ' ? '#' : ' ';
            if (reference.count(absent) == 0) {
                const auto not_below = reference.lower_bound(absent);
                const auto above = reference.upper_bound(absent);
                const int32_t p3 = static_cast<int32_t>(std::distance(reference.begin(), not_below)) + 1;
                const int32_t p4 = static_cast<int32_t>(std::distance(reference.begin(), above));
                ASSERT_EQ(PKN_BEREICH(1, absent.data(), 16), -9);
                ASSERT_EQ(PKN_BEREICH(3, absent.data(), 16), p3 <= count ? p3 : -9) << absent;
                ASSERT_EQ(PKN_BEREICH(4, absent.data(), 16), p4 >= 1 ? p4 : -9) << absent;
            }
        }
        std::shuffle(walked.begin(), walked.end(), rng);
        for (const auto& [key, record] : walked) ASSERT_EQ(find(key), record) << key;
    };
    ASSERT_EQ(PKN_ZUI(0), 0);
    EXPECT_EQ(file_counts().panz, static_cast<int32_t>(reference.size()));
    ASSERT_EQ(PKN_AUFI(2, kIndexField.data(), 14), 0);
    check();
    // Insert again what was deleted: the freed nodes are taken first.
    const int32_t kanz_before = file_counts().kanz;
    for (int j = 0; j < 1000; ++j) {
        std::string number = random_number(rng);
        number.resize(16, ' ');
        std::string key(16, ' ');
        PNR_EIN(1, number.data(), 16, key.data(), 16);
        const bool fresh = reference.emplace(key, 200000 + j).second;
        ASSERT_EQ(insert(key, 200000 + j), fresh ? 0 : -1);
    }
    check();
    ASSERT_EQ(PKN_ZUI(0), 0);
    EXPECT_LE(file_counts().kanz, kanz_before + 2000);
}

}  // namespace
