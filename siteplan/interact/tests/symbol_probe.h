// The plot representation with point symbols from a representation file of
// the project, and the polylines the primitives draw meanwhile, so that a
// test sees which code's symbol a point was drawn with.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "platform/memory.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"
#include "velk/le.h"
#include "velk/abi.h"

namespace interact_test {

inline std::vector<std::vector<int32_t>>& drawn_lines() {
    static std::vector<std::vector<int32_t>> lines;
    return lines;
}

// Called from inside the drawing: the test's own memory, not the library's.
inline void record_line(char kind, const int32_t* points, int count, const uint8_t*) {
    struct TestCode {
        int32_t saved = plat::g_library_calls;
        TestCode() { plat::g_library_calls = 0; }
        ~TestCode() { plat::g_library_calls = saved; }
    } outside;
    if (kind == 'P') drawn_lines().emplace_back(points, points + 2 * count);
}

// Point symbols by the plot representation ("PSYMBOL from,to,symbol,B:size"
// lines), recording the polylines drawn while it lives.
class PlotSymbols {
  public:
    PlotSymbols(const std::vector<std::string>& lines, int16_t extra_flags) {
        std::ofstream out("SYM.PLV", std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
        out.close();
        char field[24];
        velk::set_field(field, 24, "SYM.PLV");
        LAG_PLVDAT(int16_t{2}, field, 24);
        int16_t f = static_cast<int16_t>(256 | 512 | extra_flags), source = 0;
        TDATFLG(int16_t{1}, f, source);
        PLV_LES(int16_t{0}, status_);
        drawn_lines().clear();
        cad::set_draw_recorder(record_line);
    }
    ~PlotSymbols() {
        cad::set_draw_recorder(nullptr);
        drawn_lines().clear();
        int16_t e = 0;
        TDATEI(int16_t{4}, e);
        TDATPU(int16_t{4}, e);
        sitelib::plotrep_reset();
        sitelib::invalidate_lookups();
    }
    PlotSymbols(const PlotSymbols&) = delete;
    PlotSymbols& operator=(const PlotSymbols&) = delete;
    int16_t status() const { return status_; }
    // The polylines of the symbol of a code drawn at a place, as the
    // representation gives it; the record is left empty afterwards.
    static std::vector<std::vector<int32_t>> symbol_of(int16_t code, double x, double y) {
        int16_t e = 0;
        const int16_t table = TDATPU(int16_t{2}, e);
        uint8_t r[18] = {};
        if (table <= 0 || (PKT_DST_LES(int16_t{0}, table, code, r) & 1) == 0) return {};
        const float f = velk::get_f32(r + 6), one = 1.0f, zero = 0.0f;
        drawn_lines().clear();
        LGR_SYMBOL(velk::get_i16(r + 4), x, y, f, f, one, zero);
        std::vector<std::vector<int32_t>> out = drawn_lines();
        drawn_lines().clear();
        return out;
    }
    static bool drawn(const std::vector<std::vector<int32_t>>& symbol) {
        if (symbol.empty()) return false;
        for (const auto& part : symbol)
            if (std::find(drawn_lines().begin(), drawn_lines().end(), part) == drawn_lines().end()) return false;
        return true;
    }

  private:
    int16_t status_ = -99;
};

}  // namespace interact_test
