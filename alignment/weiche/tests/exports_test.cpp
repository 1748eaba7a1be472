// Routines of _WEICHE called through their exported symbols with the
// argument forms the system passes: 16-bit integers, 1-byte logicals and
// 32-bit reals where the routine names them (canaries beside the outputs),
// texts as characters and a 32-bit length.
#include <cstdint>
#include <functional>

#include "filesys/dll.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

template <typename T>
struct Guarded {
    T before, value, after;
    explicit Guarded(T canary, T v) : before(canary), value(v), after(canary) {}
    bool kept(T canary) const { return before == canary && after == canary; }
};

TEST(WeicheExports, TheRoutinesTakeThePartsArgumentForms) {
    // A turnout on alignments 12 and 7 without number, kind 0, heading east.
    Record r = simple_turnout("      ", 12, 7, 1000, 2000, kPi / 2);
    struct Row {
        const char* name;
        std::function<void(uint32_t)> call;
    };
    const Row rows[] = {
        {"WEITYP",
         [&](uint32_t at) {
             // the WETYP field (I2), kind (I2 out)
             auto f = reinterpret_cast<void (*)(const int16_t&, int16_t&)>(at);
             Guarded<int16_t> kind(0x5A5A, -1);
             f(int16_t{11}, kind.value);
             EXPECT_EQ(kind.value, 4);
             EXPECT_TRUE(kind.kept(0x5A5A));
         }},
        {"IBABWE",
         [&](uint32_t at) {
             // record, inside and outside (1-byte logicals out)
             auto f = reinterpret_cast<void (*)(const void*, uint8_t&, uint8_t&)>(at);
             Record curved = r;
             f64(curved, kWERAS, 500);
             Guarded<uint8_t> inside(0xA5, 9), outside(0xA5, 9);
             f(curved.data(), inside.value, outside.value);
             EXPECT_EQ(inside.value, 1);
             EXPECT_EQ(outside.value, 0);
             EXPECT_TRUE(inside.kept(0xA5) && outside.kept(0xA5));
         }},
        {"EWEPAR",
         [&](uint32_t at) {
             // record, b1, b2, c, d4, d5, d6 (R4 out)
             auto f = reinterpret_cast<void (*)(const void*, float&, float&, float&, float&, float&, float&)>(at);
             Guarded<float> b1(-7.f, 0.f);
             float b2 = 1, c = 1, d4 = 1, d5 = 1, d6 = 1;
             f(r.data(), b1.value, b2, c, d4, d5, d6);
             EXPECT_FLOAT_EQ(b1.value, 27.138f - 10.523f);
             EXPECT_EQ(b2, 0.f);
             EXPECT_TRUE(b1.kept(-7.f));
         }},
        {"EWEPKT",
         [&](uint32_t at) {
             // point (I2), record, easting, northing, direction (R8 out), status (I2 out)
             auto f = reinterpret_cast<void (*)(const int16_t&, const void*, double&, double&, double&, int16_t&)>(at);
             double e = 0, n = 0, t = 0;
             Guarded<int16_t> status(0x5A5A, 9);
             f(int16_t{0}, r.data(), e, n, t, status.value);
             EXPECT_EQ(status.value, 0);
             EXPECT_TRUE(status.kept(0x5A5A));
             EXPECT_NEAR(e, 1000 + 27.138, 1e-4);
             EXPECT_NEAR(n, 2000, 1e-9);
         }},
        {"EWEPNR",
         [&](uint32_t at) {
             // point (I2), record, number field (16 characters) and its length
             auto f = reinterpret_cast<void (*)(const int16_t&, const void*, char*, int32_t)>(at);
             char number[18];
             std::memset(number, 'x', sizeof number);
             f(int16_t{3}, r.data(), number, 16);
             EXPECT_EQ(std::string(number, 18), "WE012 007.03    xx");
         }},
        {"RUNDE5",
         [&](uint32_t at) {
             // value (R4); result R4
             auto f = reinterpret_cast<float (*)(const float&)>(at);
             EXPECT_EQ(f(12.0f), 15.0f);
         }},
        {"ZGGRAD",
         [&](uint32_t at) {
             // record; result I4
             auto f = reinterpret_cast<int32_t (*)(const void*)>(at);
             Record straight_end = r;
             f32(straight_end, kWED, 2.0f);
             EXPECT_EQ(f(straight_end.data()), 1);
             EXPECT_EQ(f(r.data()), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t at = filesys::loaded_routine("_WEICHE.DLL", row.name);
        ASSERT_NE(at, 0u);
        row.call(at);
    }
}

}  // namespace
