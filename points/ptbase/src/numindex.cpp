// The point-number index. Invariants:
// - Node k lies at 8050 + 264 x (k - 1); 1 <= k <= KANZ; node 1 is the
//   root. A node holds character d of every key passing through it at depth
//   d; a negative slot ends a key, a terminal word ends a key that longer
//   keys continue.
// - Every node read is checked before it is used: a child outside 2..KANZ,
//   a child that is already on the way down (a cycle), or a record index
//   outside 1..16,000,000 makes the node damaged. A damaged node or a failed
//   transfer marks the index damaged in the file (MODE -99), so the next
//   open refuses it and the database is rebuilt; nothing read from a failed
//   transfer is ever written back.
// - A new node is written before the parent that names it.
// - The search-and-insert path memory names nodes of this open file only;
//   it is cleared on open and whenever a delete frees nodes.
#include "ptbase/numindex.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pfile.h"
#include "platform/filelock.h"
#include "pdb_internal.h"
#include "ptbase/pdb.h"
#include "support.h"
#include "velk/msgbox.h"
#include "velk/le.h"

namespace ptbase::numindex {
namespace {

constexpr int kSlots = 65;
constexpr int kMaxDepth = 16;
constexpr int32_t kHeaderBytes = 50;
constexpr int32_t kAnchors = 400;
constexpr int32_t kAnchorBytes = 20;
constexpr int64_t kNodesAt = kHeaderBytes + kAnchors * kAnchorBytes;
constexpr int32_t kNodeBytes = 264;
constexpr int16_t kVersion = 7511;
constexpr int16_t kDamaged = -99;

struct Header {
    char kenn[2] = {0, 0};
    int16_t rev = 0;
    int16_t mode = 0;
    int16_t spare = 0;
    int16_t anchors = 0;
    int32_t kloe = 0;
    int32_t kanz = 0;
    int32_t panz = 0;
    int32_t kfree = 0;
};

struct PathEntry {
    char c = 0;
    int32_t node = 0;
};

// Number order: the keys below each node, counted once per open index when
// the first ordered access needs them and kept current by every insert and
// delete, so a position is found in one walk down the trie; and the
// position the last ordered access found.
struct Order {
    bool counted = false;
    std::vector<int32_t> below;  // per node: keys in its subtree, its terminal word included
    int32_t position = 0;
    int32_t record = 0;
    char key[16] = {};
    int32_t path[kMaxDepth] = {};
    int length = 0;  // 0: nothing remembered
};

struct State {
    PositionedFile file;
    int32_t lock = 0;  // held while the file is open: no other program writes it
    Header hd;
    PKN_ANKER anchors[kAnchors];
    PathEntry path[kMaxDepth];
    // The key of the last insert while the path memory holds its nodes and
    // no node on it is also one of its ancestors at another depth (0: none).
    int known_length = 0;
    char known_key[16] = {};
    Order order;
};

// Nodes read or written lately, written through: the upper levels of the
// trie, which every walk passes, come from memory. Emptied whenever the
// index is opened or closed and for a node whose write failed.
constexpr int32_t kCachedNodes = 4096;
struct CachedNode {
    int32_t k = 0;
    int32_t sound_at = 0;  // the node count it was checked against; 0 unchecked
    PKN_KNOTEN node;
};
std::vector<CachedNode> g_cache;
// The one slot used while memory for the cache is refused: every write goes
// through it as through a cache slot, so it never holds an old node.
CachedNode g_single;

[[gnu::noinline]] bool cache_make() noexcept {
    try {
        g_cache.resize(kCachedNodes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// k >= 1.
inline CachedNode& cache_slot(int32_t k) {
    if (g_cache.empty() && !cache_make()) return g_single;
    return g_cache[static_cast<uint32_t>(k) % kCachedNodes];
}

void cache_clear() {
    g_cache.clear();
    g_single = CachedNode{};
}

State g;

void close_index() {
    (void)bulk::detach(g.file.handle);
    g.file.close();
    // Giving up the lock writes nothing: nothing to lose.
    if (g.lock > 0) (void)plat::file_unlock(g.lock);
    g.lock = 0;
}

using Node = PKN_KNOTEN;
// On a little-endian machine a node in memory has the bytes of the file.
constexpr bool kNodeAsStored =
    std::endian::native == std::endian::little && sizeof(Node) == kNodeBytes && offsetof(Node, terminal) == 4 * kSlots;

constexpr int32_t kNotAKey = -8;

// Slot of a key character (0-based), -1 for a character no key holds.
int slot_of(char c) {
    if (c == '~') return 64;
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 95 ? u - 32 : -1;
}

// A key as the trie holds it: 16 characters and its length without
// trailing blanks. False when it is empty or holds a character no slot has.
bool parse_key(const char* text, int32_t len, char key[16], int& n) {
    if (text != nullptr && len >= 16) {
        std::memcpy(key, text, 16);
    } else {
        std::memset(key, ' ', 16);
        if (text != nullptr && len > 0) std::memcpy(key, text, static_cast<size_t>(len));
    }
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    constexpr uint32_t kBlanks = 0x20202020u;
    n = 16;
    while (n >= 4 && velk::get_le32(k + n - 4) == kBlanks) n -= 4;
    while (n > 0 && key[n - 1] == ' ') --n;
    if (n == 0) return false;
    int i = 0;
    // Four characters at a time: each of them in 0x20..0x5F.
    for (uint32_t w; i + 4 <= n; i += 4) {
        w = velk::get_le32(k + i);
        if ((w & 0x80808080u) != 0 || ((w + 0x20202020u) & 0xC0C0C0C0u) != 0x40404040u) break;
    }
    for (; i < n; ++i)
        if (slot_of(key[i]) < 0) return false;
    return true;
}

void blank_anchor(PKN_ANKER& a) {
    std::memset(a.key, ' ', sizeof a.key);
    a.position = 0;
}

int64_t node_offset(int32_t k) { return kNodesAt + static_cast<int64_t>(kNodeBytes) * (k - 1); }

void encode_header(const Header& h, uint8_t* p) {
    std::memset(p, 0, kHeaderBytes);
    std::memcpy(p, h.kenn, 2);
    velk::put_le16(p + 2, static_cast<uint16_t>(h.rev));
    velk::put_le16(p + 4, static_cast<uint16_t>(h.mode));
    velk::put_le16(p + 6, static_cast<uint16_t>(h.spare));
    velk::put_le16(p + 8, static_cast<uint16_t>(h.anchors));
    velk::put_le32(p + 10, static_cast<uint32_t>(h.kloe));
    velk::put_le32(p + 14, static_cast<uint32_t>(h.kanz));
    velk::put_le32(p + 18, static_cast<uint32_t>(h.panz));
    velk::put_le32(p + 22, static_cast<uint32_t>(h.kfree));
}

void decode_header(const uint8_t* p, Header& h) {
    std::memcpy(h.kenn, p, 2);
    h.rev = velk::get_i16(p + 2);
    h.mode = velk::get_i16(p + 4);
    h.spare = velk::get_i16(p + 6);
    h.anchors = velk::get_i16(p + 8);
    h.kloe = velk::get_i32(p + 10);
    h.kanz = velk::get_i32(p + 14);
    h.panz = velk::get_i32(p + 18);
    h.kfree = velk::get_i32(p + 22);
}

bool write_header_and_anchors() {
    uint8_t buf[kHeaderBytes + kAnchors * kAnchorBytes];
    encode_header(g.hd, buf);
    for (int i = 0; i < kAnchors; ++i) {
        uint8_t* p = buf + kHeaderBytes + i * kAnchorBytes;
        std::memcpy(p, g.anchors[i].key, 16);
        velk::put_le32(p + 16, static_cast<uint32_t>(g.anchors[i].position));
    }
    return g.file.write(0, buf, sizeof buf);
}

bool read_raw(int32_t k, Node& node) {
    if (k < 1 || k > g.hd.kanz) return false;
    CachedNode& c = cache_slot(k);
    if (c.k == k) {
        node = c.node;
        return true;
    }
    uint8_t buf[kNodeBytes];
    if (!g.file.read(node_offset(k), buf, kNodeBytes)) return false;
    if constexpr (kNodeAsStored) {
        std::memcpy(&node, buf, kNodeBytes);
    } else {
        for (int i = 0; i < kSlots; ++i) node.slot[i] = velk::get_i32(buf + 4 * i);
        node.terminal = velk::get_i32(buf + 4 * kSlots);
    }
    c.k = k;
    c.sound_at = 0;
    c.node = node;
    return true;
}

// Writes node k; `sound` when the caller knows it passes node_sound() (a
// sound node changed by values that pass it).
bool write_raw(int32_t k, const Node& node, bool sound = false) {
    if (k < 1) return false;
    uint8_t buf[kNodeBytes];
    const void* bytes = &node;
    if constexpr (!kNodeAsStored) {
        for (int i = 0; i < kSlots; ++i) velk::put_le32(buf + 4 * i, static_cast<uint32_t>(node.slot[i]));
        velk::put_le32(buf + 4 * kSlots, static_cast<uint32_t>(node.terminal));
        bytes = buf;
    }
    CachedNode& c = cache_slot(k);
    if (!g.file.write(node_offset(k), bytes, kNodeBytes)) {
        if (c.k == k) c.k = 0;
        return false;
    }
    c.k = k;
    c.sound_at = sound ? std::max<int32_t>(g.hd.kanz, 1) : 0;
    c.node = node;
    return true;
}

bool node_sound(int32_t k, const Node& node) {
    for (int32_t s : node.slot)
        if ((s > 0 && (s == 1 || s == k || s > g.hd.kanz)) || s < -kMaxRecords) return false;
    return node.terminal >= 0 && node.terminal <= kMaxRecords;
}

// Reads node k and checks it. A damaged node is reported and counts as a
// failed read.
bool read_node(int32_t k, Node& node) {
    if (!read_raw(k, node)) return false;
    // A node found sound stays so while the node count does not shrink.
    CachedNode& c = cache_slot(k);
    const bool cached = c.k == k;
    if (cached && c.sound_at > 0 && c.sound_at <= g.hd.kanz) return true;
    if (node_sound(k, node)) {
        if (cached) c.sound_at = std::max<int32_t>(g.hd.kanz, 1);
        return true;
    }
    protocol_values(kTextPknBadNode, {k});
    return false;
}

int mark_damaged(int16_t mode) {
    if (mode == 1) g.order = Order{};
    g.hd.mode = mode == 1 ? kDamaged : 0;
    uint8_t b[2];
    velk::put_le16(b, static_cast<uint16_t>(g.hd.mode));
    return g.file.write(4, b, 2) ? 0 : -1;
}

// Reads node k on the way down from the nodes `trail[0..depth)`; a node
// already on the way is a cycle and counts as damaged.
bool enter(const int32_t* trail, int depth, int32_t k, Node& node) {
    for (int i = 0; i < depth; ++i) {
        if (trail[i] == k) {
            protocol_values(kTextPknBadNode, {k});
            return false;
        }
    }
    return read_node(k, node);
}

// Where a walk for `key` may start: the deepest depth whose node the path
// memory knows for the key's characters before it, and that node (depth 1
// and the root when none). The node of depth d is the one the first d - 1
// characters lead to.
void start_from_memory(const char* key, int n, int& depth, int32_t& node) {
    depth = 1;
    node = 1;
    for (int d = 1; d <= n && d <= kMaxDepth; ++d) {
        const PathEntry& e = g.path[d - 1];
        if (e.node == 0) break;
        depth = d;
        node = e.node;
        if (e.c != key[d - 1]) break;
    }
}

void clear_path() {
    for (PathEntry& e : g.path) e = PathEntry{};
    g.known_length = 0;
}

// Whether the first n bytes of two keys agree (n <= 16).
bool same_start(const char* a, const char* b, int n) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 8, 8);
    const uint64_t x0 = a0 ^ b0, x1 = a1 ^ b1;
    if constexpr (std::endian::native != std::endian::little) return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    const uint64_t m0 = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    const uint64_t m1 = n >= 16 ? ~uint64_t{0} : n <= 8 ? 0 : (uint64_t{1} << (8 * (n - 8))) - 1;
    return (x0 & m0) == 0 && (x1 & m1) == 0;
}

int wanted_anchors() {
    double q = (static_cast<double>(g.hd.panz) + 1.0) / 100.0;
    q = std::max(q, 1.0e-10);
    return std::min(static_cast<int>(std::sqrt(q)), static_cast<int>(kAnchors));
}

int update_anchors(int mode, const char* key) {
    const int a = g.hd.anchors;
    if (a < 1 || a > kAnchors) return 0;
    for (int i = a - 1; i >= 0; --i) {
        PKN_ANKER& anchor = g.anchors[i];
        if (std::memcmp(anchor.key, "                ", 16) == 0) continue;
        const int c = std::memcmp(anchor.key, key, 16);
        if (mode == 2 && c == 0) {
            blank_anchor(anchor);
            break;
        }
        if (c < 0) break;
        anchor.position += mode == 1 ? 1 : -1;
    }
    return 1;
}

// The common insert of a key whose first n - 1 characters the path memory
// holds, into a free slot of the held, sound node of the last character: the
// slot is changed in the held node and only its 4 bytes go to the file.
// kNoShortPath when the walk must go the long way.
constexpr int kNoShortPath = 1;

int insert_in_known_node(const char* key, int n, int32_t record) {
    // The path memory holds the nodes of the last insert's key: with the
    // same first n - 1 characters, the node of the last one is known, and
    // it is none of its ancestors (the long way reports such a cycle).
    if (n != g.known_length || !same_start(key, g.known_key, n - 1)) return kNoShortPath;
    const int32_t k = g.path[n - 1].node;
    if (k < 1 || k > g.hd.kanz) return kNoShortPath;
    CachedNode& c = cache_slot(k);
    if (c.k != k || c.sound_at <= 0 || c.sound_at > g.hd.kanz) return kNoShortPath;
    const int s = slot_of(key[n - 1]);
    if (c.node.slot[s] != 0) return kNoShortPath;
    c.node.slot[s] = -record;
    uint8_t b[4];
    velk::put_le32(b, static_cast<uint32_t>(-record));
    if (!g.file.write(node_offset(k) + 4 * s, b, 4)) {
        c.k = 0;
        protocol_values(kTextPknInsertWriteParent, {k});
        mark_damaged(1);
        return -4;
    }
    g.order.length = 0;
    ++g.hd.panz;
    if (g.order.counted)
        for (int d = 1; d <= n; ++d) g.order.below[static_cast<size_t>(g.path[d - 1].node)] += 1;
    g.path[n - 1].c = key[n - 1];
    // The nodes the memory holds are a prefix of the path: past a free one
    // all are free.
    if (n < kMaxDepth && g.path[n].node != 0)
        for (int d = n + 1; d <= kMaxDepth; ++d) g.path[d - 1] = PathEntry{};
    update_anchors(1, key);
    return 0;
}

int insert(const char* key, int n, int32_t record) {
    if (const int r = insert_in_known_node(key, n, record); r != kNoShortPath) return r;
    int d0 = 1;
    int32_t node = 1;
    start_from_memory(key, n, d0, node);
    // The path below the part the memory gives, as this walk finds it.
    PathEntry work[kMaxDepth];
    int32_t trail[kMaxDepth];  // nodes on the way down, for the cycle check
    for (int d = 1; d < d0; ++d) trail[d - 1] = g.path[d - 1].node;

    // Every walk enters a node into `a` before it uses it; `b` is made anew.
    Node a, b;
    bool creating = false, inserted = false, any_reused = false;
    int32_t terminal_child = 0;
    int32_t parent = 0, displaced = 0;
    int displaced_depth = 0;
    for (int d = d0; d <= n; ++d) {
        const int s_index = slot_of(key[d - 1]);
        if (!creating) {
            if (!enter(trail, d - 1, node, a)) {
                protocol_values(kTextPknInsertReadChild, {node});
                mark_damaged(1);
                return -3;
            }
            trail[d - 1] = node;
            work[d - 1] = {key[d - 1], node};
            const int32_t s = a.slot[s_index];
            if (s < 0) {
                if (d == n) break;  // present
                displaced = -s;
                displaced_depth = d;
                creating = true;
                parent = node;
                continue;
            }
            if (s == 0) {
                if (d == n) {
                    a.slot[s_index] = -record;
                    if (!write_raw(node, a, true)) {
                        protocol_values(kTextPknInsertWriteParent, {node});
                        mark_damaged(1);
                        return -4;
                    }
                    inserted = true;
                    break;
                }
                creating = true;
                parent = node;
                continue;
            }
            if (d == n) {
                if (!enter(trail, d, s, a)) {
                    protocol_values(kTextPknInsertReadChild, {s});
                    mark_damaged(1);
                    return -3;
                }
                if (a.terminal != 0) break;  // present
                terminal_child = s;
                a.terminal = record;
                if (!write_raw(s, a, true)) {
                    protocol_values(kTextPknInsertWriteChild, {s});
                    mark_damaged(1);
                    return -4;
                }
                inserted = true;
                break;
            }
            node = s;
            continue;
        }
        // Creating: `a` is the parent (depth d - 1); its slot of key[d - 2]
        // is free or held the displaced record.
        int32_t m = 0;
        bool reused = false;
        if (g.hd.kloe > 0) {
            m = g.hd.kloe;
            Node free_node{};
            if (!read_node(m, free_node)) {
                protocol_values(kTextPknInsertReadFree, {g.hd.kloe});
                mark_damaged(1);
                return -3;
            }
            g.hd.kloe = free_node.slot[0];
            --g.hd.kfree;
            reused = any_reused = true;
        } else {
            m = g.hd.kanz + 1;
        }
        b = Node{};
        if (displaced != 0 && displaced_depth == d - 1) b.terminal = displaced;
        if (d == n) b.slot[s_index] = -record;
        if (!reused) ++g.hd.kanz;
        // The new node holds a checked record index at most, and the sound
        // parent one more child inside the node count.
        if (!write_raw(m, b, true)) {
            protocol_values(kTextPknInsertWriteChild, {m});
            mark_damaged(1);
            return -4;
        }
        a.slot[slot_of(key[d - 2])] = m;
        if (!write_raw(parent, a, m != 1 && m != parent)) {
            protocol_values(kTextPknInsertWriteParent, {parent});
            mark_damaged(1);
            return -4;
        }
        work[d - 1] = {key[d - 1], m};
        if (g.order.counted) {
            if (g.order.below.size() <= static_cast<size_t>(m)) g.order.below.resize(static_cast<size_t>(m) + 1, 0);
            g.order.below[static_cast<size_t>(m)] = b.terminal != 0 ? 1 : 0;  // the new key is added below
        }
        a = b;
        parent = m;
        if (d == n) inserted = true;
    }
    g.order.length = 0;
    if (inserted) {
        ++g.hd.panz;
        if (g.order.counted) {
            for (int d = 1; d <= n; ++d)
                g.order.below[static_cast<size_t>((d < d0 ? g.path[d - 1] : work[d - 1]).node)] += 1;
            if (terminal_child != 0) g.order.below[static_cast<size_t>(terminal_child)] += 1;
        }
    }
    for (int d = d0; d <= n; ++d) g.path[d - 1] = work[d - 1];
    for (int d = n + 1; d <= kMaxDepth; ++d) g.path[d - 1] = PathEntry{};
    // A node taken from the free chain was not checked against the way down.
    g.known_length = any_reused ? 0 : n;
    std::memcpy(g.known_key, key, 16);
    if (inserted) update_anchors(1, key);
    return inserted ? 0 : -1;
}

int32_t search(const char* key, int n) {
    g.known_length = 0;
    int d0 = 1;
    int32_t node = 1;
    start_from_memory(key, n, d0, node);
    PathEntry work[kMaxDepth];
    std::copy(std::begin(g.path), std::end(g.path), work);
    int32_t trail[kMaxDepth] = {};
    for (int d = 1; d < d0; ++d) trail[d - 1] = work[d - 1].node;
    Node a{};
    int32_t result = 0;
    int reached = d0 - 1;
    for (int d = d0; d <= n; ++d) {
        if (!enter(trail, d - 1, node, a)) {
            mark_damaged(1);
            break;
        }
        trail[d - 1] = node;
        work[d - 1] = {key[d - 1], node};
        reached = d;
        const int32_t s = a.slot[slot_of(key[d - 1])];
        if (s <= 0) {
            if (d == n) result = -s;
            break;
        }
        if (d == n) {
            if (!enter(trail, d, s, a)) {
                mark_damaged(1);
                break;
            }
            result = a.terminal;
            break;
        }
        node = s;
    }
    for (int d = d0; d <= kMaxDepth; ++d) g.path[d - 1] = d <= reached ? work[d - 1] : PathEntry{};
    return result;
}

void count_slots(const Node& a, int& children, int& records) {
    children = records = 0;
    for (int32_t s : a.slot) {
        if (s > 0) ++children;
        if (s < 0) ++records;
    }
}

// Puts node k on the free-node chain.
bool free_node(int32_t k) {
    Node f{};
    f.slot[0] = g.hd.kloe;
    if (!write_raw(k, f)) return false;
    g.hd.kloe = k;
    ++g.hd.kfree;
    return true;
}

int remove(const char* key, int n) {
    g.order.length = 0;
    int32_t path[kMaxDepth + 1] = {};
    path[0] = 1;
    Node a{}, child{};
    auto read_fail = [](int32_t k) {
        protocol_values(kTextPknDeleteRead, {k});
        mark_damaged(1);
        return -3;
    };
    auto write_fail = [](int32_t k) {
        protocol_values(kTextPknDeleteWrite, {k});
        mark_damaged(1);
        return -4;
    };
    for (int d = 1; d <= n; ++d) {
        if (!enter(path, d - 1, path[d - 1], a)) return read_fail(path[d - 1]);
        if (d == n) break;
        const int32_t s = a.slot[slot_of(key[d - 1])];
        if (s <= 0) return 0;  // absent
        path[d] = s;
    }
    const int last = slot_of(key[n - 1]);
    const int32_t s = a.slot[last];
    if (s == 0) return 0;
    if (s > 0) {
        if (!enter(path, n, s, child)) return read_fail(s);
        if (child.terminal == 0) return 0;
        child.terminal = 0;
        if (!write_raw(s, child)) return write_fail(s);
    } else {
        int children = 0, records = 0;
        count_slots(a, children, records);
        int32_t t = a.terminal;
        if (n >= 2 && children == 0 && records <= 1) {
            if (!free_node(path[n - 1])) return write_fail(path[n - 1]);
            clear_path();
            // Take the freed node out of its parents, freeing those left empty.
            for (int m = n - 1; m >= 1; --m) {
                const int32_t k = path[m - 1];
                if (!read_node(k, a)) return read_fail(k);
                count_slots(a, children, records);
                if (m != 1 && children <= 1 && records == 0 && t == 0) {
                    t = a.terminal;
                    if (!free_node(k)) return write_fail(k);
                    continue;
                }
                a.slot[slot_of(key[m - 1])] = t > 0 ? -t : 0;
                if (!write_raw(k, a)) return write_fail(k);
                break;
            }
        } else {
            a.slot[last] = 0;
            if (!write_raw(path[n - 1], a)) return write_fail(path[n - 1]);
        }
    }
    --g.hd.panz;
    if (g.order.counted) {
        for (int d = 1; d <= n; ++d) g.order.below[static_cast<size_t>(path[d - 1])] -= 1;
        if (s > 0) g.order.below[static_cast<size_t>(s)] -= 1;
    }
    update_anchors(2, key);
    return 0;
}

}  // namespace

}  // namespace ptbase::numindex

namespace ptbase::numindex {
namespace {

// Counts the keys below every node: one pass down the trie, each node
// entered at most once (a node met twice, or more than KANZ of them, is
// damage). False after a failed or damaged read.
bool count_keys() {
    if (g.order.counted) return true;
    if (!g.file.open() || g.hd.mode != 0) return false;
    struct Frame {
        int32_t node;
        Node data;
        int next;  // next slot to look at
    };
    std::vector<int32_t> below;
    std::vector<uint8_t> seen;
    std::vector<Frame> stack;
    // Without memory for the counts the keys are not counted: not read, and
    // the index is not damaged.
    try {
        below.assign(static_cast<size_t>(g.hd.kanz) + 1, 0);
        seen.assign(static_cast<size_t>(g.hd.kanz) + 1, 0);
        stack.reserve(kMaxDepth + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto push = [&](int32_t k) {
        if (k > g.hd.kanz || seen[static_cast<size_t>(k)] || stack.size() >= static_cast<size_t>(kMaxDepth)) {
            protocol_values(kTextPknBadNode, {k});
            return false;
        }
        Frame f{k, {}, 0};
        if (!read_node(k, f.data)) return false;
        seen[static_cast<size_t>(k)] = 1;
        below[static_cast<size_t>(k)] = f.data.terminal != 0 ? 1 : 0;
        stack.push_back(f);
        return true;
    };
    if (!push(1)) {
        mark_damaged(1);
        return false;
    }
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == kSlots) {
            const int32_t done = f.node;
            stack.pop_back();
            if (!stack.empty()) below[static_cast<size_t>(stack.back().node)] += below[static_cast<size_t>(done)];
            continue;
        }
        const int32_t s = f.data.slot[f.next++];
        if (s < 0) below[static_cast<size_t>(f.node)] += 1;
        if (s > 0 && !push(s)) {
            mark_damaged(1);
            return false;
        }
    }
    g.order.below = std::move(below);
    g.order.counted = true;
    return true;
}

int32_t below(int32_t k) { return g.order.below[static_cast<size_t>(k)]; }

// The key at position p (1..PANZ) in number order: its record, key and path.
// 0 when the counts do not lead to one (damage), -7 on a failed read.
int32_t key_at(int32_t p, char key[16], int32_t path[kMaxDepth]) {
    std::memset(key, ' ', 16);
    std::fill(path, path + kMaxDepth, 0);
    if (!count_keys()) return -7;
    int32_t k = 1, rest = p;
    Node node{};
    for (int depth = 1; depth <= kMaxDepth; ++depth) {
        if (!read_node(k, node)) {
            mark_damaged(1);
            return -7;
        }
        path[depth - 1] = k;
        if (depth > 1 && node.terminal != 0) {
            if (rest == 1) return node.terminal;
            --rest;
        }
        int32_t next = 0;
        for (int i = 0; i < kSlots && next == 0; ++i) {
            const int32_t s = node.slot[i];
            if (s == 0) continue;
            const int32_t n = s < 0 ? 1 : below(s);
            if (rest > n) {
                rest -= n;
                continue;
            }
            key[depth - 1] = i == 64 ? '~' : static_cast<char>(32 + i);
            if (s < 0) return -s;
            next = s;
        }
        if (next == 0) break;
        k = next;
    }
    protocol_values(kTextPknBadNode, {k});
    mark_damaged(1);
    return 0;
}

// Keys below `key` (its first n characters) in number order; with
// `whole_prefix` the keys that begin with it count as well. -7 on a failed
// read, kNotAKey for a key with a character no slot has (it has no place).
int32_t keys_before(const char* key, int n, bool whole_prefix) {
    for (int i = 0; i < n; ++i)
        if (slot_of(key[i]) < 0) return kNotAKey;
    if (!count_keys()) return -7;
    int32_t less = 0, k = 1;
    Node node{};
    for (int d = 1; d <= n; ++d) {
        if (!read_node(k, node)) {
            mark_damaged(1);
            return -7;
        }
        if (d > 1 && node.terminal != 0) ++less;
        const int own = slot_of(key[d - 1]);
        for (int i = 0; i < own; ++i) {
            const int32_t s = node.slot[i];
            less += s < 0 ? 1 : s > 0 ? below(s) : 0;
        }
        const int32_t s = node.slot[own];
        if (s == 0) break;
        if (s < 0) {
            if (d < n || whole_prefix) ++less;
            break;
        }
        if (d == n) {
            if (whole_prefix) less += below(s);
            break;
        }
        k = s;
    }
    return less;
}

bool begins_with(const char* key, const char* pattern, int n) {
    return std::memcmp(key, pattern, static_cast<size_t>(n)) == 0;
}

// The depth to which the first n characters of `key` lead in the trie, its
// path, and its record when the whole key is there. -99 on a failed read.
int path_of(const char* key, int n, int32_t& record, int32_t path[kMaxDepth]) {
    record = 0;
    std::fill(path, path + kMaxDepth, 0);
    int32_t k = 1;
    Node node{};
    for (int d = 1; d <= n; ++d) {
        if (!read_node(k, node)) {
            mark_damaged(1);
            return -99;
        }
        path[d - 1] = k;
        const int own = slot_of(key[d - 1]);
        const int32_t s = own < 0 ? 0 : node.slot[own];  // no slot: not in the trie
        if (s == 0) return d - 1;
        if (s < 0) {
            if (d == n) record = -s;
            return d;
        }
        if (d == n) {
            Node child{};
            if (!read_node(s, child)) {
                mark_damaged(1);
                return -99;
            }
            record = child.terminal;
            return d;
        }
        k = s;
    }
    return n;
}

bool blank_key(const char* key) { return std::memcmp(key, "                ", 16) == 0; }

int key_length(const char* key) {
    int n = 16;
    while (n > 0 && key[n - 1] == ' ') --n;
    return n;
}

void load_key(const char* text, int32_t len, char key[16]) {
    std::memset(key, ' ', 16);
    if (text != nullptr && len > 0) std::memcpy(key, text, static_cast<size_t>(std::min<int32_t>(len, 16)));
}

int anchor_test() {
    const int a = g.hd.anchors;
    if (a < 0) return -9;
    if (a > kAnchors) return -7;
    const int w = wanted_anchors();
    if (std::abs(w - a) >= 2) return 1;
    if (a < 4) return 0;
    int blanks = 0;
    int32_t smallest = g.hd.panz, largest = 0;
    bool previous = false;
    for (int i = 0; i < a; ++i) {
        if (blank_key(g.anchors[i].key)) {
            ++blanks;
            previous = false;
            continue;
        }
        if (previous) {
            const int32_t gap = std::abs(g.anchors[i].position - g.anchors[i - 1].position);
            smallest = std::min(smallest, gap);
            largest = std::max(largest, gap);
        }
        previous = true;
    }
    return blanks < a / 4 && smallest != 0 && largest / smallest <= 3 ? 0 : 1;
}

// Rebuilds the anchors in one walk of the trie in number order: anchor i
// holds the key at position i x step. Every 1000 keys the progress display
// (when there is one) moves by a step. -9 after a node that cannot be read,
// or one met twice or too deep (damage).
int anchor_build(int16_t progress) {
    const int w = wanted_anchors();
    if (w < 1) return 0;
    const int32_t step = g.hd.panz / (w + 1);
    int filled = 0;
    int32_t count = 0;
    char key[16];
    std::memset(key, ' ', sizeof key);
    auto visit = [&] {
        ++count;
        if (step > 0 && count % step == 0 && filled < w) {
            PKN_ANKER& anchor = g.anchors[filled++];
            std::memcpy(anchor.key, key, sizeof key);
            anchor.position = count;
        }
        if (count % 1000 == 0 && progress > 0) {
            const int32_t one = 1;
            PRO_INCR(progress, one);
        }
    };
    struct Frame {
        int32_t node;
        Node data;
        int next;  // next slot to look at
    };
    std::vector<Frame> stack;
    std::vector<uint8_t> seen;
    // Without memory for the walk the anchors stay as they are.
    try {
        stack.reserve(kMaxDepth);
        seen.assign(static_cast<size_t>(std::max(g.hd.kanz, 0)) + 1, 0);
    } catch (const std::bad_alloc&) {
        return -9;
    }
    auto push = [&](int32_t k) {
        if (k < 1 || k > g.hd.kanz || seen[static_cast<size_t>(k)] || stack.size() >= static_cast<size_t>(kMaxDepth))
            return false;
        Frame f{k, {}, 0};
        if (!read_node(k, f.data)) return false;
        seen[static_cast<size_t>(k)] = 1;
        stack.push_back(f);
        // A key that ends at a node comes before every key through it.
        if (stack.size() > 1 && f.data.terminal != 0) visit();
        return true;
    };
    if (!push(1)) {
        mark_damaged(1);
        return -9;
    }
    while (!stack.empty()) {
        Frame& f = stack.back();
        const size_t depth = stack.size();  // characters of the key below this node: depth
        if (f.next == kSlots) {
            stack.pop_back();
            if (depth > 1) key[depth - 2] = ' ';
            continue;
        }
        const int i = f.next++;
        const int32_t s = f.data.slot[i];
        if (s == 0) continue;
        key[depth - 1] = i == 64 ? '~' : static_cast<char>(32 + i);
        if (s < 0) {
            visit();
            key[depth - 1] = ' ';
        } else if (!push(s)) {
            mark_damaged(1);
            return -9;
        }
    }
    g.hd.anchors = static_cast<int16_t>(filled);
    return 0;
}

int anchor_set(int mode) {
    if (mode < 0 || mode > 1) return -9;
    if (g.hd.mode < 0) return -7;
    if (anchor_test() == 0) return 0;
    // Long rebuilds are shown to the user.
    const bool shown = mode == 1 && g.hd.panz >= 50000;
    int16_t progress = 0;
    if (shown) {
        pdb::message(velk::msgbox::kKindOpen, 7050, nullptr, 0, -1, 8);
        progress = PRO_NEU(g.hd.panz / 1000);
    }
    const int result = anchor_build(progress);
    if (shown) {
        const int16_t complete = 1;
        // The display only: the rebuild's answer is the result.
        if (progress > 0) (void)PRO_LOE(complete, progress);
        pdb::close_message();
    }
    return result;
}

uint32_t g_refresh = 0;

int anchor_refresh() {
    int result = 0;
    if (g_refresh % (static_cast<uint32_t>(std::max(g.hd.panz, 0)) + 77u) == 0) {
        result = anchor_set(1);
        g_refresh = 0;
    }
    if (++g_refresh > 1000000000u) g_refresh = 0;
    return result;
}

void remember(int32_t position, int32_t record, const char* key, const int32_t* path) {
    g.order.position = position;
    g.order.record = record;
    std::memcpy(g.order.key, key, 16);
    std::copy(path, path + kMaxDepth, g.order.path);
    g.order.length = key_length(key);
}

}  // namespace
}  // namespace ptbase::numindex

using namespace ptbase;
namespace ni = ptbase::numindex;

bool ptbase::numindex_open() { return ni::g.file.open(); }

void ptbase::numindex_reset() {
    ni::g_refresh = 0;
    ni::close_index();
    ni::g.hd = ni::Header{};
    for (PKN_ANKER& a : ni::g.anchors) ni::blank_anchor(a);
    ni::clear_path();
    ni::g.order = ni::Order{};
    ni::cache_clear();
}

int16_t PKN_AUFI(const int16_t& key, const char* name, int32_t name_len) {
    protocol_values(kTextPknOpenStart, {key});
    const std::string file = velk::field_string(name, name_len);
    if (ni::g.file.open() || file.empty()) return -9;
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kReadWrite;
    spec.disposition = plat::Disposition::kOpenExisting;
    int32_t h = plat::file_open(file, spec);
    bool created = false;
    if (h == -plat::kErrFileNotFound) {
        if (key & 2) return -9;
        spec.disposition = plat::Disposition::kCreateNew;
        h = plat::file_open(file, spec);
        created = true;
    }
    // Memory refused before the index holds the file closes it again: a
    // handle left open would keep the rebuild from deleting the file.
    int32_t lock = 0;
    try {
        protocol_values(created ? kTextPknOpenNew : kTextPknOpenOld, {h});
        if (h <= 0) return -9;
        lock = plat::file_lock(file);
        if (lock <= 0) {
            // Not written to yet: nothing to lose in closing it.
            (void)plat::file_close(h);
            if (lock == -plat::kErrLockViolation) protocol_text(kTextPknInUse);
            return -9;
        }
    } catch (const std::bad_alloc&) {
        // Not written to yet: nothing to lose in closing it.
        if (lock > 0) (void)plat::file_unlock(lock);
        if (h > 0) (void)plat::file_close(h);
        return -9;
    }
    ni::g.lock = lock;
    ni::g.file.handle = h;
    ni::g.file.position = created ? 0 : -1;
    bulk::attach(h);
    ni::g.hd = ni::Header{};
    for (PKN_ANKER& a : ni::g.anchors) ni::blank_anchor(a);
    ni::clear_path();
    ni::g.order = ni::Order{};
    ni::cache_clear();
    // A refused file is closed at once: it is never written back with an
    // empty header, and the rebuild may delete it.
    auto refuse = [](int16_t code) {
        ni::g.hd = ni::Header{};
        ni::close_index();
        return code;
    };
    if (created) {
        std::memcpy(ni::g.hd.kenn, "PN", 2);
        ni::g.hd.rev = ni::kVersion;
        ni::g.hd.kanz = 1;
        const ni::Node root{};
        if (!ni::write_header_and_anchors() || !ni::write_raw(1, root)) return refuse(-7);
        return 0;
    }
    uint8_t buf[ni::kHeaderBytes];
    if (!ni::g.file.read(0, buf, sizeof buf)) return refuse(-7);
    ni::Header& hd = ni::g.hd;
    ni::decode_header(buf, hd);
    protocol_of([&] { return text(kTextPknHeaderFirst) + std::string(hd.kenn, 2); });
    const int64_t values[] = {hd.rev, hd.mode, hd.kloe, hd.kanz, hd.panz, hd.kfree};
    for (int i = 0; i < 6; ++i) protocol_values(kTextPknHeaderFirst + 1 + i, {values[i]});
    if (std::memcmp(hd.kenn, "PN", 2) != 0 || hd.mode != 0) return refuse(-5);
    if (hd.rev != ni::kVersion) return refuse(-4);
    if (hd.anchors < 0) return refuse(-3);
    uint8_t anchors[ni::kAnchors * ni::kAnchorBytes];
    if (!ni::g.file.read(ni::kHeaderBytes, anchors, sizeof anchors)) return refuse(-7);
    const int64_t size = bulk::size(h);
    if (hd.kanz < 1 || size < ni::node_offset(hd.kanz + 1) || hd.kloe < 0 || hd.kloe > hd.kanz || hd.panz < 0 ||
        hd.kfree < 0 || hd.kfree >= hd.kanz) {
        protocol_text(kTextPknHeaderBeyondFile);
        return refuse(-5);
    }
    for (int i = 0; i < ni::kAnchors; ++i) {
        PKN_ANKER& a = ni::g.anchors[i];
        if (i >= hd.anchors) continue;
        std::memcpy(a.key, anchors + i * ni::kAnchorBytes, 16);
        a.position = velk::get_i32(anchors + i * ni::kAnchorBytes + 16);
    }
    return 0;
}

int16_t PKN_ZUI(const int16_t& key) {
    protocol_values(kTextPknCloseStart, {key});
    if (key != 0 || !ni::g.file.open()) return -2;
    const ni::Header& hd = ni::g.hd;
    protocol_of([&] {
        return text(kTextPknCloseHeader) + " " + std::string(hd.kenn, 2) + " " + std::to_string(hd.rev) + " " +
               std::to_string(hd.mode);
    });
    int16_t result = ni::write_header_and_anchors() && bulk::detach(ni::g.file.handle) ? 0 : -1;
    const int64_t end = ni::node_offset(hd.kanz + 1);
    // Bytes past the last node are never read: a longer file loses nothing.
    if (result == 0 && ni::g.file.seek_to(end)) (void)plat::file_truncate(ni::g.file.handle);
    protocol_values(kTextPknCloseSize, {hd.kanz, end});
    ni::close_index();
    ni::clear_path();
    ni::g.order = ni::Order{};
    ni::cache_clear();
    protocol_values(kTextPknCloseEnd, {result});
    return result;
}

int16_t PKNNEU(const char* key, int32_t key_len, const int32_t& record) {
    char k[16];
    int n = 0;
    if (!ni::g.file.open() || !ni::parse_key(key, key_len, k, n) || record < 1 || record > kMaxRecords) return -5;
    return static_cast<int16_t>(ni::insert(k, n, record));
}

int16_t PKN_LOE(const char* key, int32_t key_len) {
    char k[16];
    int n = 0;
    if (!ni::g.file.open() || !ni::parse_key(key, key_len, k, n)) return 0;
    return static_cast<int16_t>(ni::remove(k, n));
}

int32_t PKN_SUCH(const char* key, int32_t key_len) {
    char k[16];
    int n = 0;
    if (!ni::g.file.open() || !ni::parse_key(key, key_len, k, n)) return 0;
    return ni::search(k, n);
}

int16_t PKN_KNLES(const int16_t& key, const int32_t& k, PKN_KNOTEN& node) {
    if (key != 0) return -99;
    return ni::read_raw(k, node) ? 0 : -1;
}

int16_t PKN_KNSHR(const int16_t& key, const int32_t& k, const PKN_KNOTEN& node) {
    if (key != 0) return -99;
    if (k > ni::g.hd.kanz) return -1;
    ni::clear_path();
    ni::g.order = ni::Order{};
    ni::cache_clear();
    return ni::write_raw(k, node) ? 0 : -1;
}

int16_t PKN_DEFEKT(const int16_t& mode) {
    if (mode != 0 && mode != 1) return -1;
    return static_cast<int16_t>(ni::mark_damaged(mode));
}

int16_t PKN_DUMP(const int16_t& mode, const char* title, int32_t title_len) {
    if (mode != 0) return -9;
    protocol_of([&] { return velk::field_string(title, title_len); });
    protocol_values(kTextPknDumpHead, {ni::g.hd.kanz, ni::g.hd.panz});
    for (int32_t k = 1; k <= ni::g.hd.kanz; ++k) {
        ni::Node node{};
        if (!ni::read_raw(k, node)) return -7;
        protocol_values(kTextPknDumpNode, {k, node.terminal});
        protocol_of([] {
            std::string chars;
            for (int i = 0; i < ni::kSlots; ++i)
                chars += std::string(3, ' ') + (i == 64 ? '~' : static_cast<char>(32 + i));
            return chars;
        });
        protocol_of([&node] {
            std::string values;
            for (int i = 0; i < ni::kSlots; ++i) {
                const std::string v = std::to_string(node.slot[i]);
                values += std::string(v.size() < 4 ? 4 - v.size() : 1, ' ') + v;
            }
            return values;
        });
    }
    protocol_text(kTextPknDumpEnd);
    return 0;
}

int16_t MVW_ANZ(const int16_t& mode) {
    if (mode == 1) return ni::g.hd.anchors;
    if (mode == 2) return static_cast<int16_t>(ni::wanted_anchors());
    return -99;
}

int16_t MVW_UPD(const int16_t& mode, const char* key, int32_t key_len) {
    if (mode != 1 && mode != 2) return -99;
    char k[16];
    std::memset(k, ' ', 16);
    if (key != nullptr && key_len > 0) std::memcpy(k, key, static_cast<size_t>(std::min<int32_t>(key_len, 16)));
    return static_cast<int16_t>(ni::update_anchors(mode, k));
}

int32_t PKN_NEXT(const int16_t& mode, const int32_t& position) {
    if (mode < 0 || mode > 2) return -99;
    if (ni::anchor_refresh() < 0) return -99;
    const int32_t p = position + (mode == 1 ? 1 : 0) - (mode == 2 ? 1 : 0);
    if (p < 1 || p > ni::g.hd.panz) return -9;
    if (ni::g.order.length > 0 && ni::g.order.position == p) return ni::g.order.record;
    char key[16];
    int32_t path[ni::kMaxDepth];
    const int32_t record = ni::key_at(p, key, path);
    if (record <= 0) return -17;
    ni::remember(p, record, key, path);
    return record;
}

int32_t PKN_BEREICH(const int16_t& mode, const char* key, int32_t key_len) {
    if (mode < 1 || mode > 4) return -99;
    if (ni::anchor_refresh() < 0) return -99;
    char k[16];
    ni::load_key(key, key_len, k);
    int n = ni::key_length(k);
    int32_t record = 0;
    int32_t path[ni::kMaxDepth];
    if (mode == 2) {
        // A typed beginning of a prefixed number has blanks before its
        // right-aligned digits: close them until the trie knows the beginning.
        for (int tries = 0; tries < 16 && n > 0; ++tries) {
            const int depth = ni::path_of(k, n, record, path);
            if (depth < 0) return -9;
            if (depth >= n) break;
            const char* blank = static_cast<const char*>(std::memchr(k, ' ', static_cast<size_t>(n)));
            if (blank == nullptr) break;
            const int at = static_cast<int>(blank - k);
            std::memmove(k + at, k + at + 1, static_cast<size_t>(15 - at));
            k[15] = ' ';
            n = ni::key_length(k);
        }
    }
    const int32_t before = ni::keys_before(k, n, false);
    if (before < 0) return -9;
    const int32_t panz = ni::g.hd.panz;
    switch (mode) {
        case 1:
            if (n == 0 || ni::path_of(k, n, record, path) < 0 || record == 0) return -9;
            return before + 1;
        case 2: {
            if (before + 1 > panz) return -9;
            char found[16];
            if (ni::key_at(before + 1, found, path) <= 0 || !ni::begins_with(found, k, n)) return -9;
            return before + 1;
        }
        case 3: return before + 1 <= panz ? before + 1 : -9;
        default: {
            if (n > 0 && ni::path_of(k, n, record, path) < 0) return -9;
            const int32_t last = before + (record != 0 ? 1 : 0);
            return last >= 1 ? last : -9;
        }
    }
}

namespace {

// A forward (backward) walk: the key at position q if it lies at or after
// (before) the start and passes the test; 0 otherwise, -7 on a failed read.
int32_t walk_result(int32_t q, bool inside, int32_t& position, char* key, int32_t key_len, int32_t* path,
                    const char* wanted, int wanted_length, bool exact) {
    if (!inside || q < 1 || q > ni::g.hd.panz) return 0;
    char found[16];
    int32_t p[ni::kMaxDepth];
    const int32_t record = ni::key_at(q, found, p);
    if (record < 0) return -7;
    if (record == 0) return 0;
    if (wanted != nullptr) {
        if (exact ? std::memcmp(found, wanted, 16) != 0 : !ni::begins_with(found, wanted, wanted_length)) return 0;
    }
    position = q;
    velk::set_field(key, key_len, std::string_view(found, 16));
    if (path != nullptr) std::copy(p, p + ni::kMaxDepth, path);
    return record;
}

int32_t ordered_walk(bool forward, const int16_t& mode, const int32_t& start_position, const char* start_key,
                     int32_t start_key_len, int32_t& position, char* key, int32_t key_len, int32_t* path) {
    if (mode < 1 || mode > 4) return -9;
    char start[16], k[16];
    ni::load_key(start_key, start_key_len, start);
    ni::load_key(key, key_len, k);
    const int32_t panz = ni::g.hd.panz;
    const bool from_end = ni::blank_key(start) || (forward ? start_position < 1 : start_position > panz);
    const int32_t first = forward ? (from_end ? 1 : start_position) : 1;
    const int32_t last = forward ? panz : (from_end ? panz : start_position - 1);
    if (mode == 1)
        return walk_result(position, position >= first && position <= last, position, key, key_len, path, nullptr, 0,
                           false);
    const int n = ni::key_length(k);
    const int32_t before = ni::keys_before(k, n, mode == 3 && !forward);
    if (before == ni::kNotAKey) return 0;
    if (before < 0) return -7;
    int32_t record = 0;
    int32_t p[ni::kMaxDepth];
    if (!forward && mode != 3 && n > 0 && ni::path_of(k, n, record, p) < 0) return -7;
    const int32_t q = forward ? std::max(first, before + 1) : std::min(last, before + (record != 0 ? 1 : 0));
    const bool inside = q >= first && q <= last;
    if (mode == 2) return walk_result(q, inside, position, key, key_len, path, k, 16, true);
    if (mode == 3) return walk_result(q, inside, position, key, key_len, path, k, n, false);
    return walk_result(q, inside, position, key, key_len, path, nullptr, 0, false);
}

}  // namespace

int32_t PKN_VOR(const int16_t& mode, const int32_t& start_position, const char* start_key, int32_t start_key_len,
                const int32_t* /*start_path: the counts find the start themselves*/, int32_t& position, char* key,
                int32_t key_len, int32_t* path) {
    return ordered_walk(true, mode, start_position, start_key, start_key_len, position, key, key_len, path);
}

int32_t PKN_RUECK(const int16_t& mode, const int32_t& start_position, const char* start_key, int32_t start_key_len,
                  const int32_t* /*start_path*/, int32_t& position, char* key, int32_t key_len, int32_t* path) {
    return ordered_walk(false, mode, start_position, start_key, start_key_len, position, key, key_len, path);
}

int16_t PKN_WEG(const int16_t& mode, const char* key, int32_t key_len, int32_t& record, int32_t* path) {
    if (mode != 0) return -99;
    char k[16];
    ni::load_key(key, key_len, k);
    int32_t p[ni::kMaxDepth];
    const int depth = ni::path_of(k, ni::key_length(k), record, p);
    if (path != nullptr) std::copy(p, p + ni::kMaxDepth, path);
    return static_cast<int16_t>(depth);
}

int16_t PKN_LETZT(const int16_t& mode, int32_t& position, int32_t& record, char* key, int32_t key_len, int32_t* path) {
    ni::Order& o = ni::g.order;
    switch (mode) {
        case 0: o.length = 0; return 0;
        case 1:
            if (o.length > 0) {
                position = o.position;
                record = o.record;
                velk::set_field(key, key_len, std::string_view(o.key, 16));
                if (path != nullptr) std::copy(o.path, o.path + ni::kMaxDepth, path);
            }
            return static_cast<int16_t>(o.length);
        case 2: {
            char k[16];
            ni::load_key(key, key_len, k);
            int32_t p[ni::kMaxDepth] = {};
            if (path != nullptr) std::copy(path, path + ni::kMaxDepth, p);
            ni::remember(position, record, k, p);
            return static_cast<int16_t>(o.length);
        }
        default: return -99;
    }
}

int16_t MVW_TEST(const int16_t& mode) {
    if (mode != 0) return -99;
    return static_cast<int16_t>(ni::anchor_test());
}

int16_t MVW_BAU(const int16_t& mode, const int16_t& progress) {
    if (mode != 0) return -9;
    return static_cast<int16_t>(ni::anchor_build(progress));
}

int16_t MVW_SET(const int16_t& mode) { return static_cast<int16_t>(ni::anchor_set(mode)); }

int16_t MVW_AKT(const int16_t& mode) {
    if (mode != 0) return -99;
    return static_cast<int16_t>(ni::anchor_refresh());
}

int16_t MVW_SUCH(const int16_t& mode, const int32_t& position, const char* key, int32_t key_len) {
    if (mode < 1 || mode > 3) return -99;
    const int a = ni::g.hd.anchors;
    if (a < 1 || a > ni::kAnchors) return 0;
    char k[16];
    ni::load_key(key, key_len, k);
    int16_t best = 0;
    if (mode == 1) {
        int32_t best_distance = ni::g.hd.panz;
        for (int i = 0; i < a; ++i) {
            if (ni::blank_key(ni::g.anchors[i].key)) continue;
            const int32_t d = std::abs(ni::g.anchors[i].position - position);
            if (d >= best_distance) break;
            best = static_cast<int16_t>(i + 1);
            best_distance = d;
        }
    } else if (mode == 2) {
        for (int i = 0; i < a; ++i) {
            if (ni::blank_key(ni::g.anchors[i].key)) continue;
            if (std::memcmp(ni::g.anchors[i].key, k, 16) >= 0) break;
            best = static_cast<int16_t>(i + 1);
        }
    } else {
        for (int i = a - 1; i >= 0; --i) {
            if (ni::blank_key(ni::g.anchors[i].key)) continue;
            if (std::memcmp(ni::g.anchors[i].key, k, 16) <= 0) break;
            best = static_cast<int16_t>(i + 1);
        }
    }
    return best;
}
