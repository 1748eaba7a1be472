// Routines of the library called as another library or a host binds them:
// by name, with the argument forms of the system (integers and reals by
// reference at their widths, a text followed by its 32-bit length).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/store_fixture.h"
#include "block/stb.h"
#include "filesys/dll.h"
#include "flaeche/areas.h"
#include "velk/mask.h"

namespace {

using store_test::StoreTest;

// Binds routines of the loaded _FLAECHE.DLL by name and calls them through hand-written pointer
// types, so both the exported name and the argument layout are exercised. One test walks a table
// of cases: it looks each name up first, then runs the case's function, which fetches the routine
// again with its type. Some cases do real work on formulas, files and area tables, while others
// pass one argument out of range and expect a refusal. All cases run in one fixture, so module
// state left by one is seen by the next.
constexpr int16_t k0 = 0, k1 = 1, k2 = 2;
const char kFile[] = "FLB_DAT.TBX";
// Counts the characters of kFile without its terminating null, as the callee gets the length and
// not a C string.
constexpr int32_t kFileLen = 11;

using FmlSetz = void (*)(const int16_t&, const int16_t&, const char*, int32_t, int16_t&);
using FmlBearb = int16_t (*)(const int16_t&, const int16_t&, char*, int32_t, const int16_t&, int16_t&);
using TbxNeu = int16_t (*)(const int16_t&, const char*, int32_t, const int16_t&);
using MskText = int16_t (*)(const int16_t&, const int16_t&, char*, int32_t, const int16_t&, int16_t&);
using FlTreffer1 = int16_t (*)(const int16_t&, const int16_t&, const int16_t&, const int16_t&, const double&,
                               const double&, double&, int32_t&, int32_t&, double*);
using TfBer = void (*)(const int16_t&, const int16_t&, const int16_t&, uint8_t*, int16_t&, int16_t&);
using LinwahlDlg = void (*)(const int16_t&, int16_t*, uint8_t*, int16_t&, int32_t&, double*, int16_t&, int16_t&,
                            int16_t&, double&, double&, double&, double&, int16_t&);

template <typename F>
F routine(const char* name) {
    // The cast checks nothing: F must match the exported routine exactly, since a wrong type still
    // compiles. An address of 0 becomes a null pointer, which the test loop rules out before a
    // case runs.
    return reinterpret_cast<F>(static_cast<uintptr_t>(filesys::loaded_routine("_FLAECHE.DLL", name)));
}

// A 400-byte area or partial-area record with its name.
std::vector<uint8_t> record(const std::string& name) {
    std::vector<uint8_t> r(400, 0);
    // The name field is the first 14 bytes, padded with blanks; the remaining bytes stay zero. A
    // name longer than 14 characters would run into the fields behind it.
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    return r;
}

class AreaExports : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        flaeche::state_reset();
    }
};

TEST_F(AreaExports, EveryRoutineAnswersThroughItsName) {
    // The functions capture nothing, which lets them convert to plain function pointers. An ASSERT
    // inside one leaves only that function, and the loop goes on with the next case.
    const struct Case {
        const char* name;
        void (*call)();
    } cases[] = {
        {"FLB_FML_SETZ",
         [] {
             char formula[100];
             velk::set_field(formula, 100, "0.5*WURZEL(F)");
             // Starts at a value the test does not expect, so the 0 below proves that the routine
             // wrote the status.
             int16_t st = 9;
             routine<FmlSetz>("FLB_FML_SETZ")(k0, k1, formula, 100, st);
             EXPECT_EQ(st, 0);
             char back[100];
             FLB_Z_FORMEL(k1, back, 100);
             EXPECT_EQ(std::string(back, 100), std::string(formula, 100));
             velk::set_field(formula, 100, "");
             routine<FmlSetz>("FLB_FML_SETZ")(k0, k1, formula, 100, st);
             EXPECT_EQ(st, -1) << "a blank formula is not taken";
         }},
        {"FLB_FML_BEARB",
         [] {
             char formula[100];
             int16_t changed = 5;
             EXPECT_EQ(routine<FmlBearb>("FLB_FML_BEARB")(k0, k1, formula, 100, k0, changed), -1) << "no mask";
             EXPECT_EQ(changed, 0);
         }},
        {"FLB_TBX_NEU",
         [] {
             const int16_t t = routine<TbxNeu>("FLB_TBX_NEU")(k0, kFile, kFileLen, k0);
             ASSERT_GT(t, 0);
             EXPECT_EQ(FLB_TBX_ZU(k0, t, kFile, kFileLen), 0);
             EXPECT_EQ(routine<TbxNeu>("FLB_TBX_NEU")(k1, kFile, kFileLen, k0), -1);
         }},
        {"FLB_MSK_TEXT",
         [] {
             const int16_t mask = MSK_NEU(uint16_t{23}, int16_t{1212}, int16_t{1000}, int16_t{1000}, 0);
             ASSERT_GT(mask, 0);
             char lines[240];
             std::memset(lines, ' ', sizeof lines);
             int16_t next = 1;
             EXPECT_EQ(routine<MskText>("FLB_MSK_TEXT")(k0, k1, lines, 240, mask, next), 0);
             EXPECT_EQ(next, 7) << "six description lines";
             // Six lines in 240 characters are 40 each; 200 characters hold only five, so the call
             // is refused.
             EXPECT_EQ(routine<MskText>("FLB_MSK_TEXT")(k0, k1, lines, 200, mask, next), -1) << "short lines";
             MSK_LOE(mask);
         }},
        {"FLB_FL_TREFFER1",
         [] {
             // One area with a target-only partial area of 100 square metres
             // around (50, 50), and one without partial areas.
             const int16_t t = routine<TbxNeu>("FLB_TBX_NEU")(k0, kFile, kFileLen, k0);
             ASSERT_GT(t, 0);
             const int16_t parts = FLB_TFSTB_LES(k0, t, k0);
             std::vector<uint8_t> p = record("T1");
             velk::put_f64(&p[36], 100.0);
             velk::put_f64(&p[290], 50.0);
             velk::put_f64(&p[298], 50.0);
             ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
             // The partial areas are stored first because this returns the key that area A must
             // carry at offset 288 to find them.
             const int16_t key = FLB_TFSTB_SHR(k0, t, k0, parts);
             STB_ZU(k0, parts);
             const int16_t areas = FLB_FLSTB_LES(k2, t);
             // B keeps 0 at offset 288, so it has no partial areas to hit.
             std::vector<uint8_t> a = record("A"), b = record("B");
             velk::put_le16(&a[288], static_cast<uint16_t>(key));
             velk::put_le16(&a[286], 1);
             ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(a.data())), 0);
             ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(b.data())), 0);
             std::vector<double> work(2 * 4093);
             // Starts far above any distance expected here, so the first hit can replace it; it is
             // set again before the next call so that the old result cannot influence it.
             double best = 1.0e20;
             int32_t inside = 0, points = 0;
             const auto hit = routine<FlTreffer1>("FLB_FL_TREFFER1");
             EXPECT_EQ(hit(k1, t, areas, k1, 51.0, 50.0, best, inside, points, work.data()), 1);
             EXPECT_EQ(inside, 1);
             // A circle of 100 square metres has a radius of about 5.642. The point (51, 50) lies
             // 1 from its centre, which leaves about 4.642 to the edge.
             EXPECT_NEAR(best, std::sqrt(100.0 / M_PI) - 1.0, 0.1) << "the nearest edge of the circle";
             best = 1.0e20;
             inside = 0;
             EXPECT_EQ(hit(k1, t, areas, k2, 51.0, 50.0, best, inside, points, work.data()), 0) << "no partial areas";
             EXPECT_EQ(hit(k0, t, areas, k1, 51.0, 50.0, best, inside, points, work.data()), 0)
                 << "another area only while areas are shown";
             STB_ZU(k0, areas);
             FLB_TBX_ZU(k0, t, kFile, kFileLen);
         }},
        {"FLB_TF_BERLIN",
         [] {
             std::vector<uint8_t> p = record("T1");
             int16_t st = 9, changed = 9;
             routine<TfBer>("FLB_TF_BERLIN")(k1, k1, k1, p.data(), st, changed);
             EXPECT_EQ(st, -1) << "mode 0 only";
             EXPECT_EQ(changed, 0);
         }},
        {"FLB_TF_BERSOLL",
         [] {
             std::vector<uint8_t> p = record("T1");
             int16_t st = 9, changed = 9;
             // Mode 0 is the accepted one, so the refusal comes from the host kind 3.
             routine<TfBer>("FLB_TF_BERSOLL")(k0, int16_t{3}, k1, p.data(), st, changed);
             EXPECT_EQ(st, -1) << "host kind 1 or 2 only";
             EXPECT_EQ(changed, 0);
         }},
        {"FLB_LINWAHL_DLG",
         [] {
             int16_t request[12] = {};
             uint8_t ref[4] = {9, 9, 9, 9};
             int16_t code = 0, line_code = 0, element = 0, point = 0, st = 9;
             int32_t count = 0;
             std::vector<double> xy(2 * 4093);
             double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
             // 0x93 covers bits 0, 1, 4 and 7; 0x100 is bit 8 alone and so falls outside it.
             routine<LinwahlDlg>("FLB_LINWAHL_DLG")(int16_t{0x100}, request, ref, code, count, xy.data(), line_code,
                                                    element, point, e1, n1, e2, n2, st);
             EXPECT_EQ(st, -1) << "a mode with bits outside 0x93";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uintptr_t at = filesys::loaded_routine("_FLAECHE.DLL", c.name);
        // Ends the whole test on a missing name, before the case could call through a null
        // pointer.
        ASSERT_NE(at, 0u) << "not exported";
        c.call();
    }
}

}  // namespace
