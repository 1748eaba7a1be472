// Small TIFF and BMP files made by the tests themselves: a TIFF of one
// directory from a list of entries (values written in the file's byte
// order, inline when they fit), and BMPs of any depth and coding.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "raster/tiff.h"

namespace tiff_test {

using Bytes = std::vector<uint8_t>;

struct Tag {
    uint16_t tag, type;
    uint32_t count;
    Bytes data;  // the values, in the file's order
};

class Writer {
  public:
    explicit Writer(bool mm) : mm_(mm) {}
    Bytes u16(std::initializer_list<uint32_t> v) const {
        Bytes b;
        for (uint32_t x : v) put(b, x, 2);
        return b;
    }
    Bytes u32(std::initializer_list<uint32_t> v) const {
        Bytes b;
        for (uint32_t x : v) put(b, x, 4);
        return b;
    }
    Bytes f64(std::initializer_list<double> v) const {
        Bytes b;
        for (double d : v) {
            uint64_t x = 0;
            std::memcpy(&x, &d, 8);
            put(b, static_cast<uint32_t>(mm_ ? x >> 32 : x), 4);
            put(b, static_cast<uint32_t>(mm_ ? x : x >> 32), 4);
        }
        return b;
    }
    static Bytes ascii(const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    }
    Tag shorts(uint16_t tag, std::initializer_list<uint32_t> v) const {
        return {tag, kTiffShort, static_cast<uint32_t>(v.size()), u16(v)};
    }
    Tag longs(uint16_t tag, std::initializer_list<uint32_t> v) const {
        return {tag, kTiffLong, static_cast<uint32_t>(v.size()), u32(v)};
    }
    Tag rational(uint16_t tag, uint32_t num, uint32_t den) const { return {tag, kTiffRational, 1, u32({num, den})}; }
    Tag doubles(uint16_t tag, std::initializer_list<double> v) const {
        return {tag, kTiffDouble, static_cast<uint32_t>(v.size()), f64(v)};
    }
    static Tag text(uint16_t tag, const std::string& s) {
        return {tag, kTiffAscii, static_cast<uint32_t>(s.size() + 1), ascii(s)};
    }

    // Header, the directory at 8, then the values that do not fit inline.
    Bytes file(const std::vector<Tag>& tags, uint32_t magic = 42) const {
        Bytes b;
        b.push_back(mm_ ? 'M' : 'I');
        b.push_back(mm_ ? 'M' : 'I');
        put(b, magic, 2);
        put(b, 8, 4);
        put(b, static_cast<uint32_t>(tags.size()), 2);
        uint32_t extra = static_cast<uint32_t>(8 + 2 + 12 * tags.size() + 4);
        Bytes tail;
        for (const Tag& t : tags) {
            put(b, t.tag, 2);
            put(b, t.type, 2);
            put(b, t.count, 4);
            const bool fits = t.type == kTiffAscii ? t.count <= 4 : t.data.size() <= 4;
            if (fits) {
                Bytes v = t.data;
                v.resize(4, 0);
                b.insert(b.end(), v.begin(), v.end());
            } else {
                put(b, extra + static_cast<uint32_t>(tail.size()), 4);
                tail.insert(tail.end(), t.data.begin(), t.data.end());
            }
        }
        put(b, 0, 4);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }

  private:
    void put(Bytes& b, uint32_t v, int width) const {
        for (int i = 0; i < width; ++i) {
            const int shift = mm_ ? 8 * (width - 1 - i) : 8 * i;
            b.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    bool mm_;
};

// A BMP: headers, the colour table of 2^bits entries (index i: blue i,
// green 2i, red 3i), then `data` as the pixel rows.
inline Bytes bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& data) {
    const uint32_t table = bits == 24 ? 0 : 4u << bits;
    const uint32_t offset = 54 + table;
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    velk::put_le32(&b[2], offset + static_cast<uint32_t>(data.size()));
    velk::put_le32(&b[10], offset);
    velk::put_le32(&b[14], 40);
    velk::put_le32(&b[18], static_cast<uint32_t>(width));
    velk::put_le32(&b[22], static_cast<uint32_t>(height));
    velk::put_le16(&b[26], 1);
    velk::put_le16(&b[28], bits);
    velk::put_le32(&b[30], compression);
    velk::put_le32(&b[34], static_cast<uint32_t>(data.size()));
    velk::put_le32(&b[38], 3780);
    velk::put_le32(&b[42], 2835);
    velk::put_le32(&b[46], 2);  // colours used: never consulted
    for (uint32_t i = 0; i < table / 4; ++i) {
        b[54 + 4 * i] = static_cast<uint8_t>(i);
        b[55 + 4 * i] = static_cast<uint8_t>(2 * i);
        b[56 + 4 * i] = static_cast<uint8_t>(3 * i);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace tiff_test
