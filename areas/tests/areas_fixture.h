// A fresh folder per test as the current directory, the heap started and the
// area library's state as at load.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/menuflag.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace areas_test {

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;
const char kName[] = "FLB_DAT.TBX";
constexpr int32_t kNameLen = 11;

// A 400-byte area or partial-area record.
struct Rec {
    uint8_t b[400] = {};
    explicit Rec(const std::string& name) { velk::set_field(reinterpret_cast<char*>(b), 14, name); }
    Rec& i16(int off, int16_t v) {
        velk::put_le16(b + off, static_cast<uint16_t>(v));
        return *this;
    }
    Rec& f64(int off, double v) {
        velk::put_f64(b + off, v);
        return *this;
    }
    Rec& ref(int16_t record, uint8_t layer, uint8_t type) {
        velk::put_le16(b + 322, static_cast<uint16_t>(record));
        b[324] = layer;
        b[325] = type;
        return *this;
    }
};

inline int16_t new_names() { return STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0); }
inline int16_t put(int16_t table, const Rec& r) { return STB_SHR(table, k0, velk::to_addr(r.b)); }

class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Objects an earlier test left in the registry live on a heap that
        // is no more: none may be found by name here.
        screen::registry_reset();
        _HEAP_INI();
        flaeche::state_reset();
        flaeche::menuflag_reset();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        // A project folder has its project file: the settings are stored
        // there when the area management ends.
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        FLB_KOD_ALL(k2);
        tbx::tbx_reset();
        CNF_RESET();
        std::filesystem::current_path(old_);
        screen::registry_reset();
    }
    static bool file_exists() { return std::filesystem::exists(kName); }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

}  // namespace areas_test
