// A project folder PROJ beside a system folder VELK per test, PROJ as the
// current folder; block memory, the record files, the alignment file and the
// turnout library's state reset around each test. Records are built here
// field by field from their layouts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "weiche/files.h"

namespace weiche_test {

namespace stdfs = std::filesystem;

inline const double kPi = std::acos(-1.0);

using Record = std::vector<uint8_t>;

// A project record with the defaults of EWDINIP.
inline Record project_record() {
    Record r(168);
    EWDINIP(r.data());
    return r;
}

// Field writers and readers by offset.
inline void i16(Record& r, int at, int16_t v) { velk::put_le16(&r[static_cast<size_t>(at)], static_cast<uint16_t>(v)); }
inline void f32(Record& r, int at, float v) { velk::put_f32(&r[static_cast<size_t>(at)], v); }
inline void f64(Record& r, int at, double v) { velk::put_f64(&r[static_cast<size_t>(at)], v); }
inline void text(Record& r, int at, const std::string& s) {
    std::memcpy(&r[static_cast<size_t>(at)], s.data(), s.size());
}
inline int16_t i16(const Record& r, int at) { return velk::get_i16(&r[static_cast<size_t>(at)]); }
inline float f32(const Record& r, int at) { return velk::get_f32(&r[static_cast<size_t>(at)]); }
inline double f64(const Record& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }

// Offsets of the project record's fields used by the tests.
enum : int {
    kWENR = 0,
    kWEANRS = 6,
    kWEANRZ = 8,
    kWETYP = 10,
    kWESFO = 12,
    kWERW = 14,
    kWEHW = 22,
    kWERAS = 30,
    kWERAZ = 38,
    kWERASE = 46,
    kWESUA = 54,
    kWETAWI = 58,
    kWED = 66,
    kWENEIL = 70,
    kWENEIR = 74,
    kWEBLA = 78,
    kWETLA = 82,
    kWES = 86,
    kWENGRF = 90,
    kWEGRS = 98,
    kWEGRI = 102,
    kWEGRA = 106,
    kWEABST = 110,
    kWEUTYP = 114,
    kWEULAA = 118,
    kWEULAE = 122,
    kWENEI2 = 126,
    kWERAZ2 = 130,
    kWEC = 158,
};

// A simple turnout on a straight main track: kind 0, start (e, n), heading t.
inline Record simple_turnout(const std::string& number, int16_t main, int16_t branch, double e = 1000, double n = 2000,
                             double t = 0) {
    Record r = project_record();
    text(r, kWENR, number);
    i16(r, kWEANRS, main);
    i16(r, kWEANRZ, branch);
    i16(r, kWETYP, 1);
    text(r, kWESFO, "54");
    f64(r, kWERW, e);
    f64(r, kWEHW, n);
    f64(r, kWETAWI, t);
    f64(r, kWERAZ, 190);
    f32(r, kWENEIL, 9);
    f32(r, kWENGRF, 9);
    f32(r, kWEBLA, 27.138f);
    f32(r, kWETLA, 10.523f);
    return r;
}

// A main point of an alignment: element type, station, position, radius
// at its start and direction (radians from east towards north).
inline std::vector<uint8_t> main_point(int16_t type, double station, double e, double n, double radius,
                                       double direction) {
    std::vector<uint8_t> r(114, 0);
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], direction);
    return r;
}

class WeicheTest : public ::testing::Test {
  protected:
    static void write_alignment(int16_t number, const std::vector<std::vector<uint8_t>>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        for (const auto& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // Alignment 1: straight north from (0, 0), main points at stations 0,
    // 40 (a straight again) and the end at 100.
    static void straight_north() {
        const double north = kPi / 2;
        write_alignment(1, {main_point(0, 0, 0, 0, 0, north), main_point(0, 40, 0, 40, 0, north),
                            main_point(13, 100, 0, 100, 0, north)});
    }

    void SetUp() override {
        root_ = tmp_.path();
        stdfs::create_directories(root_ / "PROJ");
        stdfs::create_directories(root_ / "VELK");
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(root_ / "PROJ");
        filesys::reset_state();
        _HEAP_INI();
        screen::registry_reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        weiche::reset();
        velk::texts::set_protocol_writer([](std::string_view line) { lines().emplace_back(line); });
        lines().clear();
    }
    void TearDown() override {
        weiche::reset();
        AX_END(int16_t{0});
        alnbase::reset();
        block::mdb_reset();
        block::blocks_reset();
        velk::texts::set_protocol_writer(nullptr);
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
    }

    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }

    stdfs::path proj() const { return root_ / "PROJ"; }
    stdfs::path velk() const { return root_ / "VELK"; }

    plat_test::TempDir tmp_;
    stdfs::path root_;
    stdfs::path old_cwd_;
};

}  // namespace weiche_test
