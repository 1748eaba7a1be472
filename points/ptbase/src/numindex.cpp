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
#include <cmath>
#include <cstring>
#include <string>

#include "pfile.h"
#include "support.h"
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

struct State {
    PositionedFile file;
    Header hd;
    PKN_ANKER anchors[kAnchors];
    PathEntry path[kMaxDepth];
};

State g;

using Node = PKN_KNOTEN;

// Slot of a key character (0-based), -1 for a character no key holds.
int slot_of(char c) {
    if (c == '~') return 64;
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 95 ? u - 32 : -1;
}

// A key as the trie holds it: 16 characters and its length without
// trailing blanks. False when it is empty or holds a character no slot has.
bool parse_key(const char* text, int32_t len, char key[16], int& n) {
    std::memset(key, ' ', 16);
    if (text != nullptr && len > 0) std::memcpy(key, text, static_cast<size_t>(std::min<int32_t>(len, 16)));
    n = 16;
    while (n > 0 && key[n - 1] == ' ') --n;
    if (n == 0) return false;
    for (int i = 0; i < n; ++i)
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
    uint8_t buf[kNodeBytes];
    if (k < 1 || k > g.hd.kanz || !g.file.read(node_offset(k), buf, kNodeBytes)) return false;
    for (int i = 0; i < kSlots; ++i) node.slot[i] = velk::get_i32(buf + 4 * i);
    node.terminal = velk::get_i32(buf + 4 * kSlots);
    return true;
}

bool write_raw(int32_t k, const Node& node) {
    if (k < 1) return false;
    uint8_t buf[kNodeBytes];
    for (int i = 0; i < kSlots; ++i) velk::put_le32(buf + 4 * i, static_cast<uint32_t>(node.slot[i]));
    velk::put_le32(buf + 4 * kSlots, static_cast<uint32_t>(node.terminal));
    return g.file.write(node_offset(k), buf, kNodeBytes);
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
    if (node_sound(k, node)) return true;
    protocol_values(kTextPknBadNode, {k});
    return false;
}

int mark_damaged(int16_t mode) {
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

// Where a walk for `key` may start: the deepest depth up to which the path
// memory matches the key, and its node (depth 1 and the root when none).
void start_from_memory(const char* key, int n, int& depth, int32_t& node) {
    depth = 1;
    node = 1;
    for (int d = 1; d <= n && d <= kMaxDepth; ++d) {
        const PathEntry& e = g.path[d - 1];
        if (e.node == 0 || e.c != key[d - 1]) break;
        depth = d;
        node = e.node;
    }
}

void clear_path() {
    for (PathEntry& e : g.path) e = PathEntry{};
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

int insert(const char* key, int n, int32_t record) {
    int d0 = 1;
    int32_t node = 1;
    start_from_memory(key, n, d0, node);
    PathEntry work[kMaxDepth];
    std::copy(std::begin(g.path), std::end(g.path), work);
    int32_t trail[kMaxDepth] = {};  // nodes on the way down, for the cycle check
    for (int d = 1; d < d0; ++d) trail[d - 1] = work[d - 1].node;

    Node a{}, b{};
    bool creating = false, inserted = false;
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
                    if (!write_raw(node, a)) {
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
                a.terminal = record;
                if (!write_raw(s, a)) {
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
            reused = true;
        } else {
            m = g.hd.kanz + 1;
        }
        b = Node{};
        if (displaced != 0 && displaced_depth == d - 1) b.terminal = displaced;
        if (d == n) b.slot[s_index] = -record;
        if (!reused) ++g.hd.kanz;
        if (!write_raw(m, b)) {
            protocol_values(kTextPknInsertWriteChild, {m});
            mark_damaged(1);
            return -4;
        }
        a.slot[slot_of(key[d - 2])] = m;
        if (!write_raw(parent, a)) {
            protocol_values(kTextPknInsertWriteParent, {parent});
            mark_damaged(1);
            return -4;
        }
        work[d - 1] = {key[d - 1], m};
        a = b;
        parent = m;
        if (d == n) inserted = true;
    }
    if (inserted) ++g.hd.panz;
    for (int d = 1; d <= kMaxDepth; ++d) g.path[d - 1] = d <= n ? work[d - 1] : PathEntry{};
    if (inserted) update_anchors(1, key);
    return inserted ? 0 : -1;
}

int32_t search(const char* key, int n) {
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
    update_anchors(2, key);
    return 0;
}

}  // namespace

}  // namespace ptbase::numindex

using namespace ptbase;
namespace ni = ptbase::numindex;

void ptbase::numindex_reset() {
    ni::g.file.close();
    ni::g.hd = ni::Header{};
    for (PKN_ANKER& a : ni::g.anchors) ni::blank_anchor(a);
    ni::clear_path();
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
    protocol_values(created ? kTextPknOpenNew : kTextPknOpenOld, {h});
    if (h <= 0) return -9;
    ni::g.file.handle = h;
    ni::g.file.position = created ? 0 : -1;
    ni::g.hd = ni::Header{};
    for (PKN_ANKER& a : ni::g.anchors) ni::blank_anchor(a);
    ni::clear_path();
    // A refused file is closed at once: it is never written back with an
    // empty header, and the rebuild may delete it.
    auto refuse = [](int16_t code) {
        ni::g.hd = ni::Header{};
        ni::g.file.close();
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
    protocol(text(kTextPknHeaderFirst) + std::string(hd.kenn, 2));
    const int64_t values[] = {hd.rev, hd.mode, hd.kloe, hd.kanz, hd.panz, hd.kfree};
    for (int i = 0; i < 6; ++i) protocol_values(kTextPknHeaderFirst + 1 + i, {values[i]});
    if (std::memcmp(hd.kenn, "PN", 2) != 0 || hd.mode != 0) return refuse(-5);
    if (hd.rev != ni::kVersion) return refuse(-4);
    if (hd.anchors < 0) return refuse(-3);
    uint8_t anchors[ni::kAnchors * ni::kAnchorBytes];
    if (!ni::g.file.read(ni::kHeaderBytes, anchors, sizeof anchors)) return refuse(-7);
    const int64_t size = plat::file_size(h);
    if (hd.kanz < 1 || size < ni::node_offset(hd.kanz + 1) || hd.kloe < 0 || hd.kloe > hd.kanz || hd.panz < 0 ||
        hd.kfree < 0 || hd.kfree >= hd.kanz) {
        protocol(text(kTextPknHeaderBeyondFile));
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
    protocol(text(kTextPknCloseHeader) + " " + std::string(hd.kenn, 2) + " " + std::to_string(hd.rev) + " " +
             std::to_string(hd.mode));
    int16_t result = ni::write_header_and_anchors() ? 0 : -1;
    const int64_t end = ni::node_offset(hd.kanz + 1);
    if (result == 0 && ni::g.file.seek_to(end)) plat::file_truncate(ni::g.file.handle);
    protocol_values(kTextPknCloseSize, {hd.kanz, end});
    ni::g.file.close();
    ni::clear_path();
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
    return ni::write_raw(k, node) ? 0 : -1;
}

int16_t PKN_DEFEKT(const int16_t& mode) {
    if (mode != 0 && mode != 1) return -1;
    return static_cast<int16_t>(ni::mark_damaged(mode));
}

int16_t PKN_DUMP(const int16_t& mode, const char* title, int32_t title_len) {
    if (mode != 0) return -9;
    protocol(velk::field_string(title, title_len));
    protocol_values(kTextPknDumpHead, {ni::g.hd.kanz, ni::g.hd.panz});
    for (int32_t k = 1; k <= ni::g.hd.kanz; ++k) {
        ni::Node node{};
        if (!ni::read_raw(k, node)) return -7;
        protocol_values(kTextPknDumpNode, {k, node.terminal});
        std::string chars, values;
        for (int i = 0; i < ni::kSlots; ++i) {
            const char c = i == 64 ? '~' : static_cast<char>(32 + i);
            chars += std::string(3, ' ') + c;
            std::string v = std::to_string(node.slot[i]);
            values += std::string(v.size() < 4 ? 4 - v.size() : 1, ' ') + v;
        }
        protocol(chars);
        protocol(values);
    }
    protocol(text(kTextPknDumpEnd));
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
