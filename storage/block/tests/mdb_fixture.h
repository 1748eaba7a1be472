// Helpers of the record-file tests: a fresh block system per test (from the
// block fixture) and short calls for creating, writing and reading records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/mda.h"
#include "block/mdb.h"
#include "fixture.h"
#include "velk/le.h"

namespace mdb_test {

class MdbTest : public block_test::BlockTest {
  protected:
    void SetUp() override {
        block::mdb_reset();
        block::mda_reset();
        BlockTest::SetUp();
    }
    void TearDown() override {
        block::mdb_reset();
        block::mda_reset();
        BlockTest::TearDown();
    }

    static int16_t neu(int16_t mode, const std::string& name, int16_t options = 0, int16_t max = 0,
                       int16_t reserved = 0) {
        return MDB_NEU(mode, name.data(), static_cast<int32_t>(name.size()), options, max, reserved);
    }
    static int16_t auf(int16_t mode, const std::string& name) {
        return MDB_AUF(mode, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t zu(int16_t mode, int16_t set) { return MDB_ZU(mode, set); }

    // Writes `data` as record `record`.
    static int16_t put(int16_t set, int32_t record, const std::string& data, int16_t flags = 0, int16_t mode = 0) {
        const velk::addr32_t a = velk::to_addr(data.data());
        const int16_t len = static_cast<int16_t>(data.size());
        return MDB_SHR(mode, set, record, a, len, flags);
    }
    // Writes `data` under a free number; result the number or the status.
    static int32_t put_new(int16_t set, const std::string& data) {
        int32_t record = 0;
        const velk::addr32_t a = velk::to_addr(data.data());
        const int16_t len = static_cast<int16_t>(data.size()), mode = 0, flags = 0;
        const int16_t rc = MDB_SHR(mode, set, record, a, len, flags);
        return rc < 0 ? rc : record;
    }

    // Reads record n (mode 0); the data in `out`.
    static int16_t get(int16_t set, int32_t n, std::string& out, int16_t max = 0) {
        std::vector<char> buf(32768);
        int16_t mode = 0, len = 0, flags = 0;
        const velk::addr32_t a = velk::to_addr(buf.data());
        const int16_t rc = MDB_LES(mode, set, n, a, max, len, flags);
        out.assign(buf.data(), rc == 0 ? static_cast<size_t>(len) : 0);
        return rc;
    }
    static int16_t del(int16_t set, int32_t n, int16_t mode = 0) { return MDB_LOE(mode, set, n); }
    static int32_t info(int16_t key, int16_t set) { return MDB_INFO(key, set); }

    // Record numbers met by a sequential walk (mode 1, then as returned).
    static std::vector<int32_t> walk(int16_t set, int16_t extra_mode = 0, int16_t* end_status = nullptr) {
        std::vector<int32_t> seen;
        std::vector<char> buf(32768);
        int16_t mode = static_cast<int16_t>(1 | extra_mode);
        int32_t n = 0;
        for (int guard = 0; guard < 200000; ++guard) {
            int16_t len = 0, flags = 0;
            const velk::addr32_t a = velk::to_addr(buf.data());
            const int16_t zero = 0;
            const int16_t rc = MDB_LES(mode, set, n, a, zero, len, flags);
            if (rc != 0) {
                if (end_status != nullptr) *end_status = rc;
                break;
            }
            seen.push_back(n);
        }
        return seen;
    }
};

// Record data of a given length that differs per record.
inline std::string record_data(int32_t n, size_t length) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((n * 31 + static_cast<int>(i) * 7 + 3) & 0xFF);
    return s;
}

inline uint16_t u16_at(const std::string& bytes, size_t pos) {
    return velk::get_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + pos);
}
inline int32_t i32_at(const std::string& bytes, size_t pos) {
    return velk::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()) + pos);
}

// A record of the older forms: number (0: an empty entry), data, flags;
// `checksum` -1 stores the right sum, other values are stored as given.
struct OldRecord {
    int16_t number;
    std::string data;
    int16_t flags = 0;
    int32_t checksum = 0;
};

inline void put32(std::string& b, size_t pos, int32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void put16(std::string& b, size_t pos, int32_t v) {
    if (b.size() < pos + 2) b.resize(pos + 2, '\0');
    velk::put_le16(reinterpret_cast<uint8_t*>(b.data()) + pos, static_cast<uint16_t>(v));
}

inline uint16_t word_sum(const std::string& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) sum += u16_at(data, i);
    return static_cast<uint16_t>(sum);
}

// An FB record file: magic, descriptor, entries from entry 4 of unit 1 on
// (170 to a 2048-byte unit), the data behind the table units.
inline std::string make_fb(const std::vector<OldRecord>& records, int16_t highest) {
    const size_t units = (records.size() + 3 + 169) / 170;  // entries 4 to N + 3
    std::string b(units * 2048, '\0');
    b[0] = 'F';
    b[1] = 'B';
    put16(b, 16, static_cast<int32_t>(units));
    put16(b, 20, 32000);
    put16(b, 24, highest);
    put16(b, 26, static_cast<int32_t>(records.size()));
    size_t index = 4;
    for (const OldRecord& r : records) {
        std::string data = r.data;
        if (data.size() % 2) data.push_back('\0');
        const size_t pos = b.size();
        b += data;
        const size_t at = ((index - 1) / 170) * 2048 + ((index - 1) % 170) * 12;
        put16(b, at, r.number);
        put16(b, at + 2, static_cast<int32_t>(pos / 2048 + 1));
        put16(b, at + 4, static_cast<int32_t>(pos % 2048));
        put16(b, at + 6, static_cast<int32_t>(data.size() / 2));
        put16(b, at + 8, r.flags);
        put16(b, at + 10, r.checksum == -1 ? word_sum(data) : r.checksum);
        ++index;
    }
    return b;
}

// A paragraph record file: 32-byte header (entries at 20, highest at 22),
// 8-byte entries, the data of each record on a 16-byte paragraph.
inline std::string make_paragraph(const std::vector<OldRecord>& records, int16_t highest) {
    std::string b(32 + records.size() * 8, '\0');
    put16(b, 20, static_cast<int32_t>(records.size()));
    put16(b, 22, highest);
    b.resize((b.size() + 15) / 16 * 16, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        const OldRecord& r = records[i];
        std::string data = r.data;
        if (data.size() % 2) data.push_back('\0');
        const size_t paragraph = b.size() / 16;
        b += data;
        b.resize((b.size() + 15) / 16 * 16, '\0');
        put16(b, 32 + i * 8, r.number);
        put16(b, 32 + i * 8 + 2, static_cast<int32_t>(paragraph));
        put16(b, 32 + i * 8 + 4, static_cast<int32_t>(data.size() / 2));
        put16(b, 32 + i * 8 + 6, r.flags);
    }
    return b;
}

}  // namespace mdb_test
