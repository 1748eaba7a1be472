// The tests of graphic data files: the CAD core's fixture (heap, registry,
// protocol lines collected) with a started block system, a temporary
// current folder, and helpers that build element records as the file
// stores them and read the file's own bytes.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "drwdata/grd.h"
#include "drwdata/grf.h"
#include "drwdata/netz.h"
#include "file_damage.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/le.h"

namespace drw_test {

using Bytes = std::vector<uint8_t>;
using Box = std::array<double, 4>;

inline const int16_t k0 = 0;

// A temporary current folder, the file layer reset, a started block system.
class FileArea {
  public:
    void start() {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        filesys::reset_state();
        block::set_protocol_writer([](const char*, int32_t) {});
        ASSERT_EQ(_BLKINI(k0), 0);
    }
    void stop() {
        block::blocks_reset();
        block::set_protocol_writer(nullptr);
        filesys::reset_state();
        plat::files_reset();
        std::filesystem::current_path(old_cwd_);
    }

  private:
    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

// The helpers of every test of graphic data files.
struct Grd {
    static int16_t open(int16_t mode, const std::string& name) {
        return GRD_AUF(mode, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t close(int16_t h) { return GRD_ZU(k0, h); }
    static int16_t new_section(int16_t h, const std::string& name) {
        return GRD_ANEU(k0, h, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t select(int16_t h, const std::string& name) {
        return GRD_AAUF(k0, h, name.data(), static_cast<int32_t>(name.size()));
    }
    static Box extent_of(int16_t h, const std::string& name) {
        Box b{};
        GRD_AMIA(k0, h, name.data(), static_cast<int32_t>(name.size()), b.data());
        return b;
    }

    // A line (type 20) from (x1, y1) to (x2, y2) with `extra` bytes behind it.
    static Bytes line(double x1, double y1, double x2, double y2, int16_t extra = 0) {
        Bytes r(60 + (extra > 0 ? extra : 0), 0);
        velk::put_f64(&r[10], x1);
        velk::put_f64(&r[18], y1);
        velk::put_f64(&r[34], x2);
        velk::put_f64(&r[42], y2);
        velk::put_le16(&r[58], static_cast<uint16_t>(extra));
        for (size_t i = 60; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i);
        return r;
    }
    // Appends a line with its box; the number given.
    static int32_t add_line(int16_t h, double x1, double y1, double x2, double y2, int16_t flags = 0,
                            int16_t extra = 0) {
        const Bytes r = line(x1, y1, x2, y2, extra);
        const Box b{x1, y1, x2, y2};
        int32_t n = 0;
        EXPECT_EQ(GRF_GRA(k0, h, n, r.data(), flags, b.data()), 0);
        return n;
    }
    // A text (type 40) record with `extra` bytes behind it.
    static Bytes text_record(const std::string& text, int16_t extra = 0) {
        Bytes r(204 + (extra > 0 ? extra : 0), 0);
        velk::put_le16(&r[80], static_cast<uint16_t>(text.size()));
        std::memcpy(&r[82], text.data(), std::min<size_t>(text.size(), 120));
        velk::put_le16(&r[202], static_cast<uint16_t>(extra));
        return r;
    }
    // A polygon head (type 21) of n points and its points.
    static Bytes polygon_head(int16_t n) {
        Bytes r(14, 0);
        velk::put_le16(&r[10], static_cast<uint16_t>(n));
        return r;
    }
    static Bytes points(const std::vector<std::pair<double, double>>& p) {
        Bytes r(24 * p.size(), 0);
        for (size_t i = 0; i < p.size(); ++i) {
            velk::put_f64(&r[24 * i], p[i].first);
            velk::put_f64(&r[24 * i + 8], p[i].second);
        }
        return r;
    }

    // Reads the next element; its length read or the status, and its type.
    struct Read {
        int16_t status;
        int32_t number;
        int16_t type;
        int16_t flags;
        Bytes data;
    };
    static Read read(int16_t h, int16_t& mode, int32_t number = 0, int16_t size = 4096) {
        Read r{0, number, -1, 0, Bytes(static_cast<size_t>(size > 0 ? size : 32767))};
        r.status = GRD_LES(mode, h, r.number, r.type, r.flags, velk::to_addr(r.data.data()), size);
        r.data.resize(r.status > 0 ? static_cast<size_t>(r.status) : 0);
        return r;
    }
    // The numbers of the current section's elements read in sequence from
    // its first, with the filters given; `end` gets the status that ended it.
    static std::vector<int32_t> numbers_from_start(int16_t h, int16_t filters = 0, int16_t* end = nullptr) {
        std::vector<int32_t> out;
        int16_t mode = static_cast<int16_t>(filters | drwdata::kGrdFrom);
        int32_t from = 1;
        for (int guard = 0; guard < 100000; ++guard) {
            const Read r = read(h, mode, from);
            if (r.status < 0) {
                if (end != nullptr) *end = r.status;
                break;
            }
            out.push_back(r.number);
            mode = static_cast<int16_t>(filters | drwdata::kGrdNext);
        }
        return out;
    }

    static Bytes file_bytes(const std::string& name) {
        const std::string s = file_damage::read_file(name);
        return Bytes(s.begin(), s.end());
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
};

class DrwTest : public cad_test::CadTest, public Grd {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        area_.start();
    }
    void TearDown() override {
        area_.stop();
        CadTest::TearDown();
    }
    FileArea area_;
};

// Fields of the file.
inline int32_t i32(const Bytes& b, size_t at) { return velk::get_i32(&b[at]); }
inline int16_t i16(const Bytes& b, size_t at) { return velk::get_i16(&b[at]); }
inline double f64(const Bytes& b, size_t at) { return velk::get_f64(&b[at]); }

// The displayed cell of a button of the topmost window (a failure and the
// top left corner when none shows it); `on_last_row` tells whether it stands
// on the window's last inner row, inside the frame.
inline std::pair<int, int> displayed_button(const std::string& label, bool& on_last_row) {
    const WindowRecord* w = screen::window_at(screen::window_count());
    std::string rows;
    for (int r = w->top; r < w->bottom; ++r) {
        std::string line;
        for (int c = w->left; c < w->right; ++c) {
            uint8_t ch = ' ';
            uint16_t a = 0;
            line += screen::screen_cell(int16_t(r), int16_t(c), ch, a) ? static_cast<char>(ch) : ' ';
        }
        const size_t at = line.find(label);
        if (at != std::string::npos) {
            on_last_row = r == w->bottom - 2 && at >= 1 && at + label.size() < line.size();
            return {r, w->left + int(at) + 1};
        }
        rows += line + "|\n";
    }
    ADD_FAILURE() << label << " is not shown\n" << rows;
    return {0, 0};
}

}  // namespace drw_test
