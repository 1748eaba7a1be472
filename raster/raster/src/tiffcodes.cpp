// The CCITT code tree of the fax decoders; the reader rebuilds it for every
// file it makes a record for. One bit per step, so decoding never searches
// the code table.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "raster/tiff.h"
#include "tiffcodec.h"

namespace raster {
namespace {

// Turns the table of fax codes into a binary tree held in static storage and walks it bit by bit.
// CTiff_BuildCodeTree sorts pointers to the codes, marks those that begin a longer code, then has
// build() lay out the nodes recursively from the empty string. code_reset puts a walker on the
// root and code_step moves it down one bit at a time. The walker's position lives in the caller's
// CTiffFile, while the tree itself is shared by every walker. Until a build has succeeded,
// code_tree gives null and code_step answers -1.
struct Code {
    // Pixels the code stands for. A longer run is a make-up code followed by a terminating one:
    // 200 white pixels are 192 ("010111") and then 8 ("10011").
    int16_t run;
    char kind;  // W, B white/black terminating; w, b make-up; M shared make-up; E end of line
    const char* bits;
};

// The run-length codes of fax coding (modified Huffman).
const Code kCodes[] = {
    {0, 'W', "00110101"},
    {1, 'W', "000111"},
    {2, 'W', "0111"},
    {3, 'W', "1000"},
    {4, 'W', "1011"},
    {5, 'W', "1100"},
    {6, 'W', "1110"},
    {7, 'W', "1111"},
    {8, 'W', "10011"},
    {9, 'W', "10100"},
    {10, 'W', "00111"},
    {11, 'W', "01000"},
    {12, 'W', "001000"},
    {13, 'W', "000011"},
    {14, 'W', "110100"},
    {15, 'W', "110101"},
    {16, 'W', "101010"},
    {17, 'W', "101011"},
    {18, 'W', "0100111"},
    {19, 'W', "0001100"},
    {20, 'W', "0001000"},
    {21, 'W', "0010111"},
    {22, 'W', "0000011"},
    {23, 'W', "0000100"},
    {24, 'W', "0101000"},
    {25, 'W', "0101011"},
    {26, 'W', "0010011"},
    {27, 'W', "0100100"},
    {28, 'W', "0011000"},
    {29, 'W', "00000010"},
    {30, 'W', "00000011"},
    {31, 'W', "00011010"},
    {32, 'W', "00011011"},
    {33, 'W', "00010010"},
    {34, 'W', "00010011"},
    {35, 'W', "00010100"},
    {36, 'W', "00010101"},
    {37, 'W', "00010110"},
    {38, 'W', "00010111"},
    {39, 'W', "00101000"},
    {40, 'W', "00101001"},
    {41, 'W', "00101010"},
    {42, 'W', "00101011"},
    {43, 'W', "00101100"},
    {44, 'W', "00101101"},
    {45, 'W', "00000100"},
    {46, 'W', "00000101"},
    {47, 'W', "00001010"},
    {48, 'W', "00001011"},
    {49, 'W', "01010010"},
    {50, 'W', "01010011"},
    {51, 'W', "01010100"},
    {52, 'W', "01010101"},
    {53, 'W', "00100100"},
    {54, 'W', "00100101"},
    {55, 'W', "01011000"},
    {56, 'W', "01011001"},
    {57, 'W', "01011010"},
    {58, 'W', "01011011"},
    {59, 'W', "01001010"},
    {60, 'W', "01001011"},
    {61, 'W', "00110010"},
    {62, 'W', "00110011"},
    {63, 'W', "00110100"},
    {0, 'B', "0000110111"},
    {1, 'B', "010"},
    {2, 'B', "11"},
    {3, 'B', "10"},
    {4, 'B', "011"},
    {5, 'B', "0011"},
    {6, 'B', "0010"},
    {7, 'B', "00011"},
    {8, 'B', "000101"},
    {9, 'B', "000100"},
    {10, 'B', "0000100"},
    {11, 'B', "0000101"},
    {12, 'B', "0000111"},
    {13, 'B', "00000100"},
    {14, 'B', "00000111"},
    {15, 'B', "000011000"},
    {16, 'B', "0000010111"},
    {17, 'B', "0000011000"},
    {18, 'B', "0000001000"},
    {19, 'B', "00001100111"},
    {20, 'B', "00001101000"},
    {21, 'B', "00001101100"},
    {22, 'B', "00000110111"},
    {23, 'B', "00000101000"},
    {24, 'B', "00000010111"},
    {25, 'B', "00000011000"},
    {26, 'B', "000011001010"},
    {27, 'B', "000011001011"},
    {28, 'B', "000011001100"},
    {29, 'B', "000011001101"},
    {30, 'B', "000001101000"},
    {31, 'B', "000001101001"},
    {32, 'B', "000001101010"},
    {33, 'B', "000001101011"},
    {34, 'B', "000011010010"},
    {35, 'B', "000011010011"},
    {36, 'B', "000011010100"},
    {37, 'B', "000011010101"},
    {38, 'B', "000011010110"},
    {39, 'B', "000011010111"},
    {40, 'B', "000001101100"},
    {41, 'B', "000001101101"},
    {42, 'B', "000011011010"},
    {43, 'B', "000011011011"},
    {44, 'B', "000001010100"},
    {45, 'B', "000001010101"},
    {46, 'B', "000001010110"},
    {47, 'B', "000001010111"},
    {48, 'B', "000001100100"},
    {49, 'B', "000001100101"},
    {50, 'B', "000001010010"},
    {51, 'B', "000001010011"},
    {52, 'B', "000000100100"},
    {53, 'B', "000000110111"},
    {54, 'B', "000000111000"},
    {55, 'B', "000000100111"},
    {56, 'B', "000000101000"},
    {57, 'B', "000001011000"},
    {58, 'B', "000001011001"},
    {59, 'B', "000000101011"},
    {60, 'B', "000000101100"},
    {61, 'B', "000001011010"},
    {62, 'B', "000001100110"},
    {63, 'B', "000001100111"},
    {64, 'w', "11011"},
    {128, 'w', "10010"},
    {192, 'w', "010111"},
    {256, 'w', "0110111"},
    {320, 'w', "00110110"},
    {384, 'w', "00110111"},
    {448, 'w', "01100100"},
    {512, 'w', "01100101"},
    {576, 'w', "01101000"},
    {640, 'w', "01100111"},
    {704, 'w', "011001100"},
    {768, 'w', "011001101"},
    {832, 'w', "011010010"},
    {896, 'w', "011010011"},
    {960, 'w', "011010100"},
    {1024, 'w', "011010101"},
    {1088, 'w', "011010110"},
    {1152, 'w', "011010111"},
    {1216, 'w', "011011000"},
    {1280, 'w', "011011001"},
    {1344, 'w', "011011010"},
    {1408, 'w', "011011011"},
    {1472, 'w', "010011000"},
    {1536, 'w', "010011001"},
    {1600, 'w', "010011010"},
    {1664, 'w', "011000"},
    {1728, 'w', "010011011"},
    {64, 'b', "0000001111"},
    {128, 'b', "000011001000"},
    {192, 'b', "000011001001"},
    {256, 'b', "000001011011"},
    {320, 'b', "000000110011"},
    {384, 'b', "000000110100"},
    {448, 'b', "000000110101"},
    {512, 'b', "0000001101100"},
    {576, 'b', "0000001101101"},
    {640, 'b', "0000001001010"},
    {704, 'b', "0000001001011"},
    {768, 'b', "0000001001100"},
    {832, 'b', "0000001001101"},
    {896, 'b', "0000001110010"},
    {960, 'b', "0000001110011"},
    {1024, 'b', "0000001110100"},
    {1088, 'b', "0000001110101"},
    {1152, 'b', "0000001110110"},
    {1216, 'b', "0000001110111"},
    {1280, 'b', "0000001010010"},
    {1344, 'b', "0000001010011"},
    {1408, 'b', "0000001010100"},
    {1472, 'b', "0000001010101"},
    {1536, 'b', "0000001011010"},
    {1600, 'b', "0000001011011"},
    {1664, 'b', "0000001100100"},
    {1728, 'b', "0000001100101"},
    {1792, 'M', "00000001000"},
    {1856, 'M', "00000001100"},
    {1920, 'M', "00000001101"},
    {1984, 'M', "000000010010"},
    {2048, 'M', "000000010011"},
    {2112, 'M', "000000010100"},
    {2176, 'M', "000000010101"},
    {2240, 'M', "000000010110"},
    {2304, 'M', "000000010111"},
    {2368, 'M', "000000011100"},
    {2432, 'M', "000000011101"},
    {2496, 'M', "000000011110"},
    {2560, 'M', "000000011111"},
    {0, 'E', "000000000001"},
    {0, 'E', "00000000000"},
};
constexpr int kCodeCount = sizeof kCodes / sizeof kCodes[0];
// 64 white and 64 black terminating codes, 27 white, 27 black and 13 shared make-up codes, and 2
// end-of-line entries. A row lost or doubled in an edit stops the build here.
static_assert(kCodeCount == 197);
// Bounds the depth of build() and sizes its text buffer. The longest code in the table has 13
// bits, so a longer one added later needs this checked.
constexpr size_t kMaxCodeBits = 14;

// Filled depth first, so a parent has a lower index than its children and the root is node 0. Only
// the first g_nodes entries belong to the current tree.
CodeNode g_tree[kCodeNodes];
int g_nodes = 0;
bool g_ok = false;

struct Entry {
    const Code* code;
    bool prefix;  // of a longer code of the table
};
Entry g_sorted[kCodeCount];

// strcmp order puts a code directly before the longer codes that begin with it, which both the
// prefix marking and begins_some() rely on. White and black may share a bit string; the kind then
// settles the order.
bool by_text(const Entry& a, const Entry& b) {
    const int c = std::strcmp(a.code->bits, b.code->bits);
    return c != 0 ? c < 0 : a.code->kind < b.code->kind;
}

// Whether any code of the table begins with `bits`.
bool begins_some(const char* bits, size_t n) {
    // Comparing only n characters still fits the strcmp order, so the binary search is valid. A
    // table code shorter than n compares as less and is passed over: for "0111" the black code
    // "011" does not count, the white "0111" does.
    const Entry* it = std::lower_bound(g_sorted, g_sorted + kCodeCount, bits, [n](const Entry& e, const char* s) {
        return std::strncmp(e.code->bits, s, n) < 0;
    });
    return it != g_sorted + kCodeCount && std::strncmp(it->code->bits, bits, n) == 0;
}

// Makes the node of `bits` (n bits long) and those below it; its index, or
// -1 when the node room is used up.
int build(char* bits, size_t n) {
    // The -1 travels up through every caller, so one missing node fails the whole tree.
    if (g_nodes >= kCodeNodes) return -1;
    const int index = g_nodes++;
    CodeNode& node = g_tree[index];
    node = CodeNode{{-1, -1}, -1, -1, 0};
    bits[n] = '\0';
    bool deeper = true;
    bool found = false;
    // No break at a match, because one bit string can serve both colours: "0000100" is white 23
    // and black 10, and the node must get both runs.
    for (const Entry& e : g_sorted) {
        if (std::strcmp(e.code->bits, bits) != 0) continue;
        found = true;
        // A code of one colour may lie on the way to codes of the other: "0000101" is black 11,
        // yet white 47 and 48 continue from it. Such a node carries a run and children too, so
        // having a run does not make it a leaf.
        deeper = e.prefix;
        switch (e.code->kind) {
            case 'W':
            case 'w': node.white = e.code->run; break;
            case 'B':
            case 'b': node.black = e.code->run; break;
            case 'M': node.white = node.black = e.code->run; break;
            // The two end-of-line entries differ only in length: 12 bits is the whole code, 11
            // bits the zeros before its final one. Their run of 0 is not stored.
            default: node.eol = static_cast<uint8_t>(n == 12 ? kEolCode : kEolZeros); break;
        }
    }
    if (!found) deeper = true;
    if (!deeper || n >= kMaxCodeBits) return index;
    for (int bit = 0; bit < 2; ++bit) {
        bits[n] = static_cast<char>('0' + bit);
        // Nodes are made only where some code continues. Elsewhere the child stays -1, which is
        // how code_step recognises an impossible bit.
        if (!begins_some(bits, n + 1)) continue;
        const int child = build(bits, n + 1);
        if (child < 0) return -1;
        g_tree[index].child[bit] = static_cast<int16_t>(child);
    }
    bits[n] = '\0';
    return index;
}

}  // namespace

const CodeNode* code_tree() { return g_ok ? g_tree : nullptr; }

int32_t code_step(CTiffFile* t, int bit) {
    if (!g_ok || t->tree_node < 0 || t->tree_node >= g_nodes) return -1;
    // Only the lowest bit of `bit` counts.
    const int16_t next = g_tree[t->tree_node].child[bit & 1];
    // Refused before anything in the record changes. The node of eleven zeros has no zero child,
    // so further fill zeros leave the walker there, and the next 1 still completes the end-of-line
    // code.
    if (next < 0 || next >= g_nodes) return -1;
    // Set by an accepted 1 only and kept until code_reset, so it tells whether the path from the
    // root holds anything but zeros.
    if ((bit & 1) != 0) t->tree_one_seen = 1;
    t->tree_node = next;
    return next;
}

void code_reset(CTiffFile* t) {
    t->tree_node = 0;
    t->tree_one_seen = 0;
}

}  // namespace raster

using namespace raster;

void CTiff_BuildCodeTree() {
    // Starts each build with the prefix marks cleared, since the loop below only ever sets them.
    for (int i = 0; i < kCodeCount; ++i) g_sorted[i] = Entry{&kCodes[i], false};
    std::sort(g_sorted, g_sorted + kCodeCount, by_text);
    for (int i = 0; i < kCodeCount; ++i) {
        const size_t n = std::strlen(g_sorted[i].code->bits);
        // In text order every longer code beginning with this one follows it.
        for (int j = i + 1; j < kCodeCount && std::strncmp(g_sorted[j].code->bits, g_sorted[i].code->bits, n) == 0;
             ++j) {
            // A twin of equal length in the other colour is not a longer code and must not set the
            // mark.
            if (std::strlen(g_sorted[j].code->bits) > n) g_sorted[i].prefix = true;
        }
    }
    g_nodes = 0;
    char bits[kMaxCodeBits + 1] = {};
    // With g_nodes back at 0 the root takes index 0, so 0 means success and -1 a full array. Node
    // 0 is also where code_reset starts a walker. A partly filled tree stays hidden behind g_ok.
    g_ok = build(bits, 0) == 0;
    if (!g_ok) fail(kRasErrNoBlock);
}
