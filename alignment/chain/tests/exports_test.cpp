// Routines of _CHAIN called through their exported symbols with the argument
// forms the system passes: I2, R4 and R8 by reference at their widths
// (canaries beside the outputs), texts as characters and a 32-bit length.
#include <cstdint>
#include <functional>

#include "chain_fixture.h"
#include "filesys/dll.h"

namespace {

using chain_test::ChainTest;

template <typename T>
struct Guarded {
    T before, value, after;
    explicit Guarded(T canary, T v) : before(canary), value(v), after(canary) {}
    bool kept(T canary) const { return before == canary && after == canary; }
};

class ChainExports : public ChainTest {};

TEST_F(ChainExports, TheRoutinesTakeThePartsArgumentForms) {
    struct Row {
        const char* name;
        std::function<void(uint32_t)> call;
    };
    const Row rows[] = {
        {"GRA_CODE",
         [](uint32_t at) {
             // the code field (2 characters) and its length, kind (I2)
             auto f = reinterpret_cast<void (*)(char*, int32_t, const int16_t&)>(at);
             char code[4] = {'x', 'x', 'x', 'x'};
             f(code, 2, int16_t{100});
             EXPECT_EQ(std::string(code, 4), "KNxx");
         }},
        {"GRA_ATYP",
         [](uint32_t at) {
             // code (2 characters) and its length; result I2
             auto f = reinterpret_cast<int16_t (*)(const char*, int32_t)>(at);
             EXPECT_EQ(f("KPKN", 2), 0);
         }},
        {"UMR_NEIG",
         [](uint32_t at) {
             // mode (I2), value (R8), result (R8 out); status I2
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const double&, double&)>(at);
             Guarded<double> pct(-7.0, 0.0);
             EXPECT_EQ(f(int16_t{0}, 45.0, pct.value), 0);
             EXPECT_NEAR(pct.value, -100.0, 1e-9);
             EXPECT_TRUE(pct.kept(-7.0));
         }},
        {"STATRL",
         [](uint32_t at) {
             // start, step (R8)
             auto f = reinterpret_cast<void (*)(const double&, const double&)>(at);
             f(0.0, 0.005);
         }},
        {"NEXTST",
         [](uint32_t at) {
             // mode (I2), station (R8 in/out): the list of STATRL, step 10
             auto f = reinterpret_cast<void (*)(const int16_t&, double&)>(at);
             double x = 35;
             f(int16_t{1}, x);
             EXPECT_EQ(x, 40);
         }},
        {"LISAUF",
         [](uint32_t at) {
             // unused (I2), name (12 characters) and its length, column, interpolation, status (I2 out)
             auto f = reinterpret_cast<void (*)(const int16_t&, const char*, int32_t, const int16_t&, const int16_t&,
                                                int16_t&)>(at);
             write("WERTE.LIS", {"0 1", "10 3"});
             Guarded<int16_t> status(0x5A5A, 9);
             f(int16_t{0}, "WERTE.LIS   and more", 12, int16_t{1}, int16_t{1}, status.value);
             EXPECT_EQ(status.value, 0);
             EXPECT_TRUE(status.kept(0x5A5A));
         }},
        {"LISDAT",
         [](uint32_t at) {
             // mode (I2), station (R8 in/out), value (R4 out), status (I2 out)
             auto f = reinterpret_cast<void (*)(const int16_t&, double&, float&, int16_t&)>(at);
             double x = 5;
             Guarded<float> value(-7.f, 0.f);
             Guarded<int16_t> status(0x5A5A, 9);
             f(int16_t{0}, x, value.value, status.value);
             EXPECT_EQ(value.value, 2.f);
             EXPECT_EQ(status.value, 0);
             EXPECT_TRUE(value.kept(-7.f) && status.kept(0x5A5A));
             LISZU();
         }},
        {"SEI_BESCH",
         [](uint32_t at) {
             // speed, radius, vertical radius, grade and cant angle (R8); result R8
             auto f = reinterpret_cast<double (*)(const double&, const double&, const double&, const double&,
                                                  const double&)>(at);
             EXPECT_DOUBLE_EQ(f(72.0, 400.0, 0.0, 0.0, 0.0), 1.0);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t at = filesys::loaded_routine("_CHAIN.DLL", r.name);
        ASSERT_NE(at, 0u);
        r.call(at);
    }
}

}  // namespace
