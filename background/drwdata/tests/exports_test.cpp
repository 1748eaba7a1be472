// Routines of _DRWDATA called through their exported symbols with the
// argument forms the system passes: integers and reals by reference at their
// widths (16-bit where the routine names 16 bits, canaries beside them),
// addresses as 32-bit integers, texts as characters and a 32-bit length.
#include <cstdint>
#include <functional>

#include "drwdata_fixture.h"
#include "filesys/dll.h"

namespace drw_test {
namespace {

// An int16 output between two canaries.
struct Word {
    int16_t before = 0x5A5A, value = 0, after = 0x5A5A;
    bool kept() const { return before == 0x5A5A && after == 0x5A5A; }
};

class DrwExports : public DrwTest {};

TEST_F(DrwExports, TheRoutinesTakeThePartsArgumentForms) {
    int16_t handle = 0;
    const Bytes record = line(1, 2, 3, 4);
    const Box box{1, 2, 3, 4};
    struct Row {
        const char* name;
        std::function<void(uint32_t)> call;
    };
    const Row rows[] = {
        {"GRD_AUF",
         [&](uint32_t at) {
             // mode (I2), name and its length: the characters after it are not read
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const char*, int32_t)>(at);
             handle = f(int16_t{1}, "SYM.GRF;not part of it", 7);
             EXPECT_GT(handle, 0);
             EXPECT_TRUE(exists("SYM.GRF"));
         }},
        {"GRD_ANEU",
         [&](uint32_t at) {
             // mode, handle (I2), section name (40 characters) and its length
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const int16_t&, const char*, int32_t)>(at);
             EXPECT_EQ(f(k0, handle, "PLAN and more", 4), 1);
             char name[40];
             GRD_ANAM(k0, handle, name, 40);
             EXPECT_EQ(std::string(name, 5), std::string("PLAN\0", 5));
         }},
        {"GRF_GRA",
         [&](uint32_t at) {
             // mode, handle (I2), number (I4 in/out), record, flags (I2), box (4 R8)
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const int16_t&, int32_t&, const uint8_t*,
                                                   const int16_t&, const double*)>(at);
             int32_t number = 0;
             EXPECT_EQ(f(k0, handle, number, record.data(), int16_t{7}, box.data()), 0);
             EXPECT_EQ(number, 1);
         }},
        {"GRD_LES",
         [&](uint32_t at) {
             // mode (I2 in/out), handle, number (I4 in/out), type and flags (I2 out),
             // buffer (I4 holding its address), size (I2)
             auto f = reinterpret_cast<int16_t (*)(int16_t&, const int16_t&, int32_t&, int16_t&, int16_t&,
                                                   const velk::addr32_t&, const int16_t&)>(at);
             Word mode, type, flags;
             mode.value = drwdata::kGrdFrom;
             int32_t number = 1;
             Bytes buffer(64, 0);
             EXPECT_EQ(
                 f(mode.value, handle, number, type.value, flags.value, velk::to_addr(buffer.data()), int16_t{64}), 60);
             EXPECT_EQ(number, 1);
             EXPECT_EQ(type.value, 20);
             EXPECT_EQ(flags.value, 7);
             EXPECT_TRUE(mode.kept() && type.kept() && flags.kept());
             EXPECT_EQ(f64(buffer, 10), 1.0);
         }},
        {"GRD_INFO",
         [&](uint32_t at) {
             // mode, handle (I2); result I4
             auto f = reinterpret_cast<int32_t (*)(const int16_t&, const int16_t&)>(at);
             EXPECT_EQ(f(k0, handle), 1);
             EXPECT_EQ(f(int16_t{1}, handle), 60);
         }},
        {"GRD_NAME",
         [&](uint32_t at) {
             // mode, handle (I2), name field (24 characters) and its length
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const int16_t&, char*, int32_t)>(at);
             char name[26];
             std::memset(name, 'x', sizeof name);
             EXPECT_EQ(f(k0, handle, name, 24), 0);
             EXPECT_EQ(std::string(name, 7), "SYM.GRF");
             EXPECT_EQ(std::string(name + 24, 2), "xx") << "nothing beyond the field";
         }},
        {"GRD_MIMA",
         [&](uint32_t at) {
             // mode, handle (I2), the extent (4 R8 out)
             auto f =
                 reinterpret_cast<int16_t (*)(const int16_t&, const int16_t&, double&, double&, double&, double&)>(at);
             double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
             f(k0, handle, x1, y1, x2, y2);
             EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({1, 2, 3, 4}));
         }},
        {"BOG_DARST",
         [&](uint32_t at) {
             // mode (I2), arc record, result (I2 out)
             auto f = reinterpret_cast<void (*)(const int16_t&, const uint8_t*, int16_t&)>(at);
             Bytes arc(124, 0);
             velk::put_f64(&arc[58], 1.0);  // a tiny arc: drawn as a segment
             Word result;
             result.value = 9;
             f(int16_t{2}, arc.data(), result.value);
             EXPECT_EQ(result.value, 0);
             EXPECT_TRUE(result.kept());
         }},
        {"GRD_ZU",
         [&](uint32_t at) {
             auto f = reinterpret_cast<int16_t (*)(const int16_t&, const int16_t&)>(at);
             EXPECT_EQ(f(k0, handle), 0);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t at = filesys::loaded_routine("_DRWDATA.DLL", r.name);
        ASSERT_NE(at, 0u);
        r.call(at);
    }
}

}  // namespace
}  // namespace drw_test
