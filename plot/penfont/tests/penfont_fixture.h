// A test's system folder with a fresh general configuration, the heap and
// the object registry, and builders of font records in both layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "block/heap.h"
#include "penfont/penfont.h"
#include "screen_fixture.h"
#include "system_folder.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace penfont_test {

// Flag 1 starts a figure, 2 a further contour of the same figure, and 0 draws a line from the
// point before. x is counted from the middle of the cell.
struct Stroke {
    int16_t x, y;  // 1/25000 of the height
    uint8_t flags;
};
struct Glyph {
    int16_t width = 0;
    std::vector<Stroke> strokes;
};

// A font record: glyphs by character code, strokes numbered in code order.
inline std::vector<uint8_t> font_record(const std::string& name, uint16_t flags, const std::map<int, Glyph>& glyphs) {
    std::vector<uint8_t> r(penfont::kFontRecordSize, 0);
    velk::set_field(reinterpret_cast<char*>(r.data()), 20, name);
    velk::put_le16(&r[20], flags);
    int k = 1;
    // Code 256 gets only a start index: a character's strokes end where the next code's begin, so
    // this entry closes code 255. Codes without a glyph get the running index and thus an empty
    // range.
    for (int c = 0; c <= 256; ++c) {
        velk::put_le16(&r[28 + 4 * c], static_cast<uint16_t>(k));
        auto it = glyphs.find(c);
        if (it == glyphs.end() || c == 256) continue;
        velk::put_le16(&r[26 + 4 * c], static_cast<uint16_t>(it->second.width));
        for (const Stroke& s : it->second.strokes) {
            uint8_t* p = &r[1054 + 5 * (k - 1)];
            velk::put_le16(p, static_cast<uint16_t>(s.x));
            velk::put_le16(p + 2, static_cast<uint16_t>(s.y));
            p[4] = s.flags;
            ++k;
        }
    }
    velk::put_le16(&r[22], static_cast<uint16_t>(k - 1));
    return r;
}

// An old record: strokes as (x byte, y byte) pairs, numbered from 1.
struct OldGlyph {
    int16_t width = 0;
    std::vector<std::pair<uint8_t, uint8_t>> strokes;
};
inline std::vector<uint8_t> old_font_record(const std::map<int, OldGlyph>& glyphs) {
    std::vector<uint8_t> r(penfont::kOldFontRecordSize, 0);
    int s = 1;
    // Code 127 only marks the end of 126, so a glyph given for it is not stored. As s starts at 1,
    // the first pair lies at byte 528.
    for (int c = 1; c <= 127; ++c) {
        velk::put_le16(&r[270 + 2 * c], static_cast<uint16_t>(s));
        auto it = glyphs.find(c);
        if (it == glyphs.end() || c == 127) continue;
        velk::put_le16(&r[14 + 2 * c], static_cast<uint16_t>(it->second.width));
        for (auto [x, y] : it->second.strokes) {
            r[526 + 2 * s] = x;
            r[527 + 2 * s] = y;
            ++s;
        }
    }
    return r;
}

// ASSERT_GE returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
// record's size must fit an int16_t, and an empty one would delete the record.
inline void put_record(int16_t number, const std::vector<uint8_t>& r) {
    ASSERT_GE(CNFSHR(int16_t{1}, number, r.data(), static_cast<int16_t>(r.size())), 0);
}

class PenFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-penfont"));
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        ASSERT_EQ(CNFNEU(int16_t{1}), 0);
        FNT_INI();
    }
    // The pen manager goes first, while the registry and heap it lives in still exist; the folder
    // is left last, after everything that may use its files.
    void TearDown() override {
        PEN_HAND(int16_t{9});
        CNF_RESET();
        screen_test::stop_screen();
        block::heap_reset();
        folder_.leave();
    }
    screen::Geometry geometry_;
    screen_test::SystemFolder folder_;
};

}  // namespace penfont_test
