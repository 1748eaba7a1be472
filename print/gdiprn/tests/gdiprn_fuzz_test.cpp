// Damaged files the printer layer reads: bitmap files put on a page and
// transport files of printer profiles. Each must give a status, never a
// crash, an overread or an overflow (the test build runs under the
// sanitizers). Fixed seeds and round counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gdiprn/device.h"
#include "platform/printdev.h"
#include "profile_fixture.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "system_folder.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "block/heap.h"
#include "velk/le.h"
#include "rounds.h"

namespace {

using profile_fixture::add_profile;
using profile_fixture::ProfileSpec;

// Answers every box (the information boxes of the transport reader among
// them).
int g_boxes = 0;
int32_t answer_yes(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    // The yes letter first; a box that does not take it (an information
    // box) starts its input again and gets Enter.
    plat::InputEvent ev;
    if (++g_boxes % 2 != 0)
        ev.ch = 'J';
    else
        ev.key = plat::Key::kEnter;
    plat::display_post_event(ev);
    return 0;
}

std::string mutate(std::string s, std::mt19937& rng) {
    static const uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 0x8000u, 1u, 40u};
    switch (rng() % 5) {
        case 0: s.resize(rng() % (s.size() + 1)); break;
        case 1:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n && !s.empty(); ++k)
                s[rng() % s.size()] = static_cast<char>(rng());
            break;
        case 2:
        case 3:
            // Header words: sizes, counts, offsets and resolutions.
            for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n && s.size() >= 4; ++k) {
                const size_t at = rng() % std::min<size_t>(s.size() - 3, 64);
                const uint32_t v = rng() % 3 ? kWords[rng() % std::size(kWords)] : static_cast<uint32_t>(rng());
                auto* p = reinterpret_cast<uint8_t*>(s.data()) + at;
                if (rng() % 2)
                    velk::put_le32(p, v);
                else
                    velk::put_le16(p, static_cast<uint16_t>(v));
            }
            break;
        default:
            for (int k = 0, n = static_cast<int>(rng() % 200); k < n; ++k) s.push_back(static_cast<char>(rng()));
    }
    return s;
}

// A bitmap file: header, colour table (bits <= 8) and rows.
std::string bmp(int32_t w, int32_t h, int bits, int32_t ppm) {
    const int32_t colours = bits <= 8 ? 1 << bits : 0;
    const uint32_t offset = 54 + 4 * static_cast<uint32_t>(colours);
    const uint32_t stride = static_cast<uint32_t>((bits * w + 31) / 32 * 4);
    std::string b(offset + stride * static_cast<uint32_t>(std::abs(h)), '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = 'B';
    p[1] = 'M';
    velk::put_le32(p + 2, static_cast<uint32_t>(b.size()));
    velk::put_le32(p + 10, offset);
    velk::put_le32(p + 14, 40);
    velk::put_le32(p + 18, static_cast<uint32_t>(w));
    velk::put_le32(p + 22, static_cast<uint32_t>(h));
    velk::put_le16(p + 26, 1);
    velk::put_le16(p + 28, static_cast<uint16_t>(bits));
    velk::put_le32(p + 38, static_cast<uint32_t>(ppm));
    velk::put_le32(p + 42, static_cast<uint32_t>(ppm));
    for (size_t i = offset; i < b.size(); ++i) b[i] = static_cast<char>(i * 7);
    return b;
}

class GdiprnFuzz : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-gdiprn-fuzz"));
        dir_ = folder_.path();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        ASSERT_NO_FATAL_FAILURE(profile_fixture::start_print_layer(answer_yes));
        g_boxes = 0;
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        ASSERT_EQ(CNFNEU(1), 0);
        std::filesystem::create_directory(dir_ + "/out");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ +
                                                  "/out\ndpi=1200\npaper=210x297\noffset=5x5\n"
                                                  "minextent=100x100\nmaxextent=420x1000\n");
        ASSERT_EQ(DRU_ANZPROFS(), 0);  // the rebuild answered with yes
    }
    void TearDown() override {
        gdiprn::reset_device();
        plat::print::print_reset();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen_test::stop_screen();
        block::heap_reset();
        folder_.leave();
    }
    // A drawing job on the folder printer, one page of 20 x 10 cm.
    void start_drawing() {
        ASSERT_EQ(add_profile(ProfileSpec{}), 1);
        std::vector<uint8_t> req(gdiprn::kRequestSize, 0);
        velk::put_le16(req.data(), 1);
        velk::put_le16(req.data() + gdiprn::kRequestCopies, 1);
        for (int pen = 0; pen < 127; ++pen) velk::put_f32(req.data() + gdiprn::kRequestPens + 12 * pen + 6, 0.35f);
        const char doc[] = "VELKOR-TEST";
        ASSERT_EQ(DRU_INI(int16_t{0}, req.data(), doc, sizeof doc), 0);
        ASSERT_EQ(DRU_BL_INI(1, 20.0f, 10.0f, 1.0f), 0);
    }
    int16_t show(const std::string& data, int16_t w = 0, int16_t h = 0) {
        std::ofstream(dir_ + "/BILD.BMP", std::ios::binary | std::ios::trunc) << data;
        const std::string name = "BILD.BMP";
        return DRU_BMPFILE(name.data(), static_cast<int32_t>(name.size()), 10, 10, w, h);
    }

    screen::Geometry geometry_;
    screen_test::SystemFolder folder_;
    std::string dir_;
};

// The size an image takes from its own resolution stays within what a
// device coordinate holds, however small the resolution in the file.
TEST_F(GdiprnFuzz, TinyResolutionsGiveABoundedSize) {
    start_drawing();
    for (int32_t ppm : {1, 2, 3780, 0x7FFFFFFF}) {
        SCOPED_TRACE(ppm);
        EXPECT_EQ(show(bmp(65535, 1, 1, ppm)), 0);
        EXPECT_EQ(show(bmp(1, 65535, 1, ppm)), 0);
    }
    EXPECT_EQ(DRU_END(), 0);
}

TEST_F(GdiprnFuzz, DamagedBitmapFilesGiveAStatusNeverACrash) {
    start_drawing();
    const std::string seeds[] = {bmp(5, 3, 1, 3780), bmp(6, -4, 4, 3780), bmp(7, 5, 8, 2000), bmp(9, 2, 24, 1)};
    std::mt19937 rng(4711);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int16_t rc = show(mutate(seeds[round % 4], rng), static_cast<int16_t>(round % 3 == 0 ? 0 : 40),
                                static_cast<int16_t>(round % 5 == 0 ? 0 : 30));
        EXPECT_TRUE(rc == 0 || rc == -2 || rc == -3) << rc;
        if (round % 50 == 49) {
            // Transparent images take another path through the pixels.
            int16_t r = 0, g = 0, b = 0;
            DRU_TCOL(1, r, g, b);
        }
    }
    EXPECT_EQ(DRU_END(), 0);
}

TEST_F(GdiprnFuzz, DamagedTransportFilesAreRefusedWhole) {
    ProfileSpec a, b;
    a.name = "Eins";
    b.name = "Zwei";
    b.settings_length = 0;
    ASSERT_EQ(add_profile(a), 1);
    ASSERT_EQ(add_profile(b), 2);
    ASSERT_EQ(gdiprn::export_profiles("PROFILE.DPR", {1, 2}), 2);
    const std::string good = profile_fixture::read_all(dir_ + "/PROFILE.DPR");
    std::mt19937 rng(2718);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = mutate(good, rng);
        std::ofstream(dir_ + "/BAD.DPR", std::ios::binary | std::ios::trunc) << bad;
        std::vector<std::vector<uint8_t>> got;
        const int16_t n = gdiprn::read_transport("BAD.DPR", got);
        if (n < 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // What was taken lies inside the file, record by record.
        EXPECT_EQ(static_cast<size_t>(n), got.size());
        size_t total = 8;
        for (const auto& p : got) {
            ASSERT_GE(p.size(), static_cast<size_t>(gdiprn::kProfileSize));
            total += p.size();
        }
        EXPECT_LE(total, bad.size());
    }
}

// Damaged records of the profile store in the general configuration: the
// count, the length table and the profile records. Every reader answers
// with a status.
TEST_F(GdiprnFuzz, DamagedProfileStoresGiveAStatusNeverACrash) {
    ProfileSpec a, b;
    a.name = "Eins";
    b.name = "Zwei";
    b.settings_length = 0;
    ASSERT_EQ(add_profile(a), 1);
    ASSERT_EQ(add_profile(b), 2);
    const auto record = [](int16_t n) {
        std::string r(4000, '\0');
        const int16_t got = CNFLES(int16_t{1}, n, r.data(), int16_t{4000});
        r.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
        return r;
    };
    const int16_t numbers[] = {1210, 1211, 1221, 1222};
    std::string good[4];
    for (int i = 0; i < 4; ++i) good[i] = record(numbers[i]);
    ASSERT_FALSE(good[2].empty());
    std::mt19937 rng(1211);
    const int rounds = velk_test::rounds(60, 300);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 4; ++i) {
            const std::string r = rng() % 3 == 0 ? mutate(good[i], rng) : good[i];
            ASSERT_GE(CNFSHR(int16_t{1}, numbers[i], r.data(), static_cast<int16_t>(r.size())), 0);
        }
        const int16_t count = DRU_ANZPROFS();
        for (int16_t n : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}, count}) {
            uint8_t rec[gdiprn::kProfileSize] = {};
            if (DRU_GETTYP(n, rec) == 0) {
                const velk::addr32_t at = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
                if (at != 0) HEAP_FREE(at);
            }
            DRU_VELKTYP(n, rec);
        }
    }
}

}  // namespace
