// The store of read networks: block files beside the network files and
// their headers in the project's network directory.
#include <cstring>
#include <new>
#include <string>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/drawstate.h"
#include "kanal/frame.h"
#include "kanal/reader.h"
#include "kanal/textutil.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "velk/texts.h"

namespace {

constexpr const char* kDirectory = "KANALNTZ.VLK";
constexpr size_t kHeader = sizeof(VS);
constexpr int16_t kExactLength = kanal::kOwnSet;

std::string with_extension(const char* name, int32_t len, const char* ext) {
    char out[13];
    ZKERW(name, len, out, sizeof out, ext, 3);
    return kanal::trimmed(out, sizeof out, sizeof out);
}

bool exists(std::string name) { return FILEXI(name.data(), static_cast<int32_t>(name.size())) == 1; }

// The whole directory; false when it cannot be read.
bool load_directory(std::string& bytes) {
    bytes.clear();
    std::string name = kDirectory;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0});
    if (h <= 0) {
        DOS_ERROR(kDirectory, 12, "SC01", 4, h);
        return false;
    }
    bool ok = true;
    char buf[4096];
    try {
        for (;;) {
            const int16_t n = C_READ(h, velk::to_addr(buf), int16_t{sizeof buf});
            if (n < 0) {
                DOS_ERROR(kDirectory, 12, "SC05", 4, n);
                ok = false;
                break;
            }
            if (n == 0) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        (void)C_CLOSE(h);  // opened for reading: nothing to lose; the refusal goes on to the caller
        throw;
    }
    if (C_CLOSE(h) != 0) DOS_ERROR(kDirectory, 12, "SC04", 4, int16_t{-1});
    return ok;
}

// Writes the directory under a new name, then puts it in place.
bool save_directory(const std::string& bytes) {
    std::string tmp = "KANALNTZ.VL$", name = kDirectory;
    const int16_t h = C_CREAT(tmp.data(), static_cast<int32_t>(tmp.size()), int16_t{0});
    bool ok = h > 0 && C_WRITE4(h, velk::to_addr(bytes.data()), static_cast<int32_t>(bytes.size())) ==
                           static_cast<int32_t>(bytes.size());
    if (h > 0 && C_CLOSE(h) != 0) ok = false;
    if (ok) ok = plat::file_replace(tmp, name) == 0;
    if (!ok) {
        // The failure is shown below; a temporary that stays is created
        // anew by the next write.
        (void)C_UNLINK(tmp.data(), static_cast<int32_t>(tmp.size()));
        DOS_ERROR(kDirectory, 12, "SC80", 4, int16_t{-1});
    }
    return ok;
}

bool current_version(const VS& v) { return std::memcmp(v.VSVER, "VS006", 5) == 0; }

constexpr int16_t kTxtNetworkFile = 9870, kTxtDirectory = 9871;
constexpr int kIndexKind = 12;  // 16-bit kind word of a file index record

// Line 1 of a text with "#" replaced by the value.
std::string text_with(int16_t n, const std::string& value) {
    char buf[64];
    std::memset(buf, ' ', sizeof buf);
    int16_t length = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{sizeof buf}, length);
    std::string s = kanal::trimmed(buf, length > 0 ? length : 0, sizeof buf);
    if (const size_t at = s.find('#'); at != std::string::npos) s.replace(at, 1, value);
    return s;
}

// The file's description in the project's file index, marked a binary file.
// The index is a convenience: a file not registered there still works.
void describe(std::string file, const std::string& description) {
    const int32_t n = static_cast<int32_t>(file.size());
    // The description is a convenience of the index (a project without one
    // still stores its networks); the file itself is whole either way.
    (void)INFOTWR(int16_t{0}, file.data(), n, description.data(), static_cast<int32_t>(description.size()));
    uint8_t record[dindex::kRecordSize];
    if (INFORD(int16_t{0}, file.data(), n, int16_t{0}, record) != 0) return;
    const int16_t kind = 1;
    std::memcpy(record + kIndexKind, &kind, sizeof kind);
    INFOWR(int16_t{1}, file.data(), n, int16_t{0}, record);
}

}  // namespace

void VS_DATSI(const char* name, int32_t name_len, VS& header) {
    std::string n = kanal::trimmed(name, name_len, name_len);
    int16_t ignored = 0;
    const int32_t stamp = GETFDT(ignored, n.data(), static_cast<int32_t>(n.size()));
    if (stamp == -1) DOS_ERROR("GETFDT", 6, "CM50", 4, int16_t{-1});
    const int32_t size = GETFS(n.data(), static_cast<int32_t>(n.size()));
    if (size < 0) DOS_ERROR("GETFDT", 6, "CM55", 4, int16_t{-1});
    header.KDATUM = stamp;
    header.KGROESSE = size;
}

void CMP_KANBLK(const char* kan, int32_t kan_len, const char* blk, int32_t blk_len, int16_t& result) {
    result = 0;
    std::string k = kanal::trimmed(kan, kan_len, kan_len), b = kanal::trimmed(blk, blk_len, blk_len);
    int16_t ignored = 0;
    const int32_t ks = GETFDT(ignored, k.data(), static_cast<int32_t>(k.size()));
    const int32_t bs = GETFDT(ignored, b.data(), static_cast<int32_t>(b.size()));
    if (ks == -1 || bs == -1) {
        DOS_ERROR("CMP_KANBLK", 10, ks == -1 ? "CM05" : "CM06", 4, int16_t{-1});
        return;
    }
    // Date in the high word, time in the low word: one unsigned comparison.
    if (static_cast<uint32_t>(bs) < static_cast<uint32_t>(ks)) return;
    const int16_t h = C_OPEN(b.data(), static_cast<int32_t>(b.size()), int16_t{0});
    if (h <= 0) {
        DOS_ERROR("CMP_KANBLK", 10, "CM20", 4, h);
        return;
    }
    IS first;
    const int16_t n = C_READ(h, velk::to_addr(&first), int16_t{sizeof first});
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    if (n != static_cast<int16_t>(sizeof first)) {
        DOS_ERROR("CMP_KANBLK", 10, "CM30", 4, n);
        return;
    }
    result = std::memcmp(first.ISVER, "V007", 4) == 0 ? 1 : 0;
}

namespace {

int16_t network_store(const int16_t& mode, VS& header, const char* name, int32_t name_len, const int16_t& network,
                      int16_t& status) {
    const std::string blk = with_extension(name, name_len, "BLK");
    const std::string kan = kanal::trimmed(name, name_len, name_len);
    if (mode == 0) {
        VS local;
        std::memset(local.NTEXT, ' ', sizeof local.NTEXT);
        (void)VS_INI(0, local);  // fills a record in memory: answers 0
        local.NETZ = network;
        const auto fresh = [&]() -> int16_t {
            header.NETZ = network;
            header.LUN = BLKDAUF(static_cast<int16_t>(1 | kExactLength), blk.data(), static_cast<int32_t>(blk.size()));
            if (header.LUN <= 0) {
                DOS_ERROR("NEU:", 4, "BLKDAUF", 7, int16_t{header.LUN});
                header.LUN = 0;
                return 4;
            }
            int32_t empty = 0;
            BLK_DENDE(int16_t{1}, int16_t{header.LUN}, empty);
            return 1;
        };
        if (!exists(kDirectory) || !exists(blk)) return fresh();
        int16_t newer = 0;
        CMP_KANBLK(kan.data(), static_cast<int32_t>(kan.size()), blk.data(), static_cast<int32_t>(blk.size()), newer);
        std::string dir;
        if (!load_directory(dir)) return 3;
        for (size_t at = 0; at + kHeader <= dir.size(); at += kHeader) {
            VS v;
            std::memcpy(&v, dir.data() + at, kHeader);
            if (!current_version(v)) {
                int16_t n = v.NETZ;
                if (n > 0 && n <= 999) KZ_VER(int16_t{9}, n, int16_t{0});
                return fresh();
            }
            if (v.NETZ != network) continue;
            VS now = v;
            VS_DATSI(kan.data(), static_cast<int32_t>(kan.size()), now);
            if (now.KDATUM != v.KDATUM || now.KGROESSE != v.KGROESSE) {
                int16_t n = network;
                KZ_VER(int16_t{9}, n, int16_t{0});
                return fresh();
            }
            if (newer != 1) return fresh();
            if (PKTINF(int16_t{1}) != v.P_AN || PKTINF(int16_t{3}) != v.P_KO || PKTINF(int16_t{5}) != v.P_PN)
                return fresh();
            const int16_t set =
                BLKDAUF(static_cast<int16_t>(2 | kExactLength), blk.data(), static_cast<int32_t>(blk.size()));
            if (set <= 0) {
                DOS_ERROR(blk.data(), static_cast<int32_t>(blk.size()), "SC07", 4, set);
                return 3;
            }
            int32_t length = 0;
            BLK_DENDE(int16_t{0}, set, length);
            if (static_cast<int64_t>(length) < static_cast<int64_t>(v.NSATZ) * kanal::kRecordSize || v.NSATZ < 1) {
                // A block file shorter than its header says is read afresh.
                (void)BLKDZU(int16_t{2}, set);  // fails only for a set that is not open
                return fresh();
            }
            header = v;
            header.LUN = set;
            int16_t st = 0;
            KANVER(int16_t{2}, header, st);
            status = 0;
            return 2;
        }
        return fresh();
    }
    if (mode != 1) return 0;
    if (header.LUN > 0) {
        const int16_t old = header.LUN;
        if (BLKDZU(int16_t{3}, int16_t{header.LUN}) != 0) {
            DOS_ERROR(blk.data(), static_cast<int32_t>(blk.size()), "SC75", 4, int16_t{-1});
            return 3;
        }
        describe(blk, text_with(kTxtNetworkFile, std::to_string(network)));
        header.LUN = BLKDAUF(static_cast<int16_t>(2 | kExactLength), blk.data(), static_cast<int32_t>(blk.size()));
        if (header.LUN <= 0) {
            DOS_ERROR(blk.data(), static_cast<int32_t>(blk.size()), "SC90", 4, int16_t{header.LUN});
            header.LUN = 0;
            return 3;
        }
        if (header.LUN != old) {
            VS_DATSI(kan.data(), static_cast<int32_t>(kan.size()), header);
            int16_t st = 0;
            KANVER(int16_t{32}, header, st);
        }
    }
    std::string dir;
    if (exists(kDirectory) && !load_directory(dir)) return 3;
    // A torn last record is no record.
    dir.resize(dir.size() / kHeader * kHeader);
    size_t at = 0;
    bool end = true;
    for (; at + kHeader <= dir.size(); at += kHeader) {
        VS v;
        std::memcpy(&v, dir.data() + at, kHeader);
        if (!current_version(v)) break;
        if (v.NETZ == network) {
            end = false;
            break;
        }
    }
    // Whatever follows the end record is dropped with it.
    if (end) dir.resize(at);
    VS stored = header;
    stored.LUN = 0;
    dir.replace(at, kHeader, reinterpret_cast<const char*>(&stored), kHeader);
    if (end) {
        dir.append(kHeader, static_cast<char>(0xFF));
    } else {
        // A directory that lost its end record gets one again.
        bool closed = false;
        for (size_t p = at; p + kHeader <= dir.size() && !closed; p += kHeader) {
            VS v;
            std::memcpy(&v, dir.data() + p, kHeader);
            closed = !current_version(v);
        }
        if (!closed) dir.append(kHeader, static_cast<char>(0xFF));
    }
    if (!save_directory(dir)) return 3;
    describe(kDirectory, text_with(kTxtDirectory, ""));
    return 0;
}

}  // namespace

int16_t KAN_NTZ(const int16_t& mode, VS& header, const char* name, int32_t name_len, const int16_t& network,
                int16_t& status) {
    const int16_t given = header.LUN;
    try {
        return network_store(mode, header, name, name_len, network, status);
    } catch (const std::bad_alloc&) {
        // Work memory refused: the store failed. A set this run opened is
        // closed again (it holds nothing yet); the caller's own set stays.
        if (mode == 0 && header.LUN > 0 && header.LUN != given) {
            (void)BLKDZU(int16_t{2}, int16_t{header.LUN});  // closed without writing: nothing in it yet
            header.LUN = 0;
        }
        DOS_ERROR("KAN_NTZ", 7, "MEMORY", 6, int16_t{-1});
        return 3;
    }
}
