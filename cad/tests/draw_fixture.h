// A view of 10 pixels per graphic unit for the drawing tests: output area
// 600 x 600 at (0, 0) showing (0, 0)-(60, 60), so pixel x = 10 x and pixel
// y = 600 - 10 y for whole tenths; every polyline and fill the primitives
// hand to the toolkit is recorded.
#pragma once

#include <cmath>
#include <vector>

#include "cad_fixture.h"
#include "gfxkit/gfxkit.h"
#include "platform/memory.h"

namespace cad_test {

struct Call {
    char kind;
    std::vector<int32_t> points;  // x, y pairs
    uint8_t attr[4];
    int count() const { return static_cast<int>(points.size() / 2); }
};

inline std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}

// The record is the test's own work, run inside a library's call: a failure
// walk must not refuse its memory (the routine drawing could not answer it).
inline void record(char kind, const int32_t* points, int count, const uint8_t* attr) {
    struct TestCode {
        int32_t saved = plat::g_library_calls;
        TestCode() { plat::g_library_calls = 0; }
        ~TestCode() { plat::g_library_calls = saved; }
    } outside;
    Call c{kind, std::vector<int32_t>(points, points + 2 * count), {attr[0], attr[1], attr[2], attr[3]}};
    calls().push_back(c);
}

class DrawFixture : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        calls().clear();
        cad::set_draw_recorder(record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        CadTest::TearDown();
    }
    // The pixel of a graphic point.
    static std::pair<int32_t, int32_t> px(float x, float y) {
        int16_t a = 0, b = 0;
        PLOTRA(x, y, a, b);
        return {a, b};
    }
    static std::vector<int32_t> pixels(std::initializer_list<std::pair<float, float>> pts) {
        std::vector<int32_t> out;
        for (const auto& [x, y] : pts) {
            const auto [a, b] = px(x, y);
            out.push_back(a);
            out.push_back(b);
        }
        return out;
    }
};

}  // namespace cad_test
