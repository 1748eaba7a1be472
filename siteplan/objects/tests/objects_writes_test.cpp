// Data objects whose record files cannot be written: a close that fails is
// answered as a failure and keeps the records, the text factor stays with
// its file; and a line drawn with a negative state leaves the caller's
// drawing attributes in force.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "../../present/tests/present_fixture.h"
#include "cad/cad.h"
#include "iofail_walk.h"
#include "layer_fixture.h"
#include "sitelib/files.h"
#include "sitelib/objects.h"
#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"
#include "velk/le.h"

namespace {

const int16_t kNone = 0;

class ObjectWrites : public objects_test::LayerTest {
  protected:
    ObjectWrites() : LayerTest("HECKE") {}
    // The file of a data type of layer 3 closed (not written) and gone.
    static void drop_file(int16_t type) {
        int16_t l = 3;
        const int16_t h = MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (h > 0) MDVZU(int16_t{1}, h);
        char name[sitelib::kFileNameLength];
        MDNAME(type, l, name, sitelib::kFileNameLength);
        std::filesystem::remove(std::string(name, 12));
    }
    static std::vector<double> stored_trees() {
        std::vector<double> out;
        int16_t l = 3;
        const bool was_open = MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0}) > 0;
        const int16_t file = MDVERW(int16_t{2}, int16_t{4}, l, uint8_t{0});
        if (file <= 0) return out;
        for (int16_t record = 1; record < 100; ++record) {
            alignas(8) sitelib::TreeRecord t{};
            int16_t mode = 0, r = record, code = 0;
            if (BAUM_LES32(mode, file, r, code, t) != 0) break;
            out.push_back(t.x);
        }
        if (!was_open) MDVZU(int16_t{1}, file);
        return out;
    }
    static int32_t tree_with(int16_t tree, double x) {
        uint8_t t[sitelib::kTreeData];
        EXPECT_EQ(LP_BAMDINI(kNone, tree, t), 0);
        velk::put_f32(t + 4, 2.0f);
        velk::put_f64(t + 34, x);
        velk::put_f64(t + 42, 1.0);
        EXPECT_EQ(LP_BAMDSHR(kNone, tree, t), 0);
        EXPECT_EQ(LP_DAOIDXCLR(kNone, tree), 0);
        return LP_DAOSHR(kNone, tree);
    }
};

// The record files are written back under a temporary name ("BLK...")
// and renamed into place: both are walked.
const char* const kWriteBackFiles[] = {"BLK*", "LSD*"};

// A tree added to a stored file, then the object's close with the k-th
// write, flush, close or rename of the file's write-back failing: the close
// answers -1 and the file stays open with the new tree, so a second close
// stores it; never success with the tree lost.
TEST_F(ObjectWrites, AFailedCloseIsAnsweredAndKeepsTheRecords) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        int16_t tree = 0;
        int refused = 0;
        for (const char* pattern : kWriteBackFiles) {
            SCOPED_TRACE(pattern);
            plat_test::failure_walk({[&] {
                                         if (tree > 0) LP_DAOZU(kNone, tree);
                                         drop_file(4);
                                         tree = object(LP_BAMNEU);
                                         ASSERT_EQ(tree_with(tree, 10.0), 0);
                                         ASSERT_EQ(LP_DAODZU(kNone, tree), 0);
                                         ASSERT_EQ(LP_DAODAUF(int16_t{2}, tree), 0);
                                         ASSERT_EQ(tree_with(tree, 20.0), 0);
                                     },
                                     [&] { return int64_t{LP_DAODZU(kNone, tree)}; },
                                     [&](bool failed, int64_t result) {
                                         if (result != 0) {
                                             ++refused;
                                             EXPECT_TRUE(failed);
                                             EXPECT_EQ(result, -1);
                                             EXPECT_EQ(LP_DAODZU(kNone, tree), 0);  // kept open: stored now
                                         }
                                         EXPECT_EQ(stored_trees(), (std::vector<double>{10.0, 20.0}));
                                     }},
                                    fault, pattern);
        }
        EXPECT_GT(refused, 0);
        LP_DAOZU(kNone, tree);
    }
}

// The text factor of a layer whose text file holds no text yet: written
// into the closed file, it stays with it (the file is not deleted as
// empty); with the k-th call of the file's write-back failing the caller
// gets -1 and the file keeps the factor it had.
TEST_F(ObjectWrites, TheTextFactorStaysInATextFileWithoutTexts) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        int refused = 0;
        for (const char* pattern : kWriteBackFiles) {
            SCOPED_TRACE(pattern);
            plat_test::failure_walk({[&] {
                                         drop_file(13);
                                         int16_t l = 3;
                                         const int16_t file = MDVERW(int16_t{1}, int16_t{13}, l, uint8_t{0});
                                         ASSERT_GT(file, 0);
                                         sitelib::TextParameters p{};
                                         p.factor = 1.0f;
                                         ASSERT_GE(TXT_PSHR(file, p), 0);
                                         ASSERT_GE(MDVZU(int16_t{2}, file), 0);  // written, then closed as it is
                                         ASSERT_GE(MDVZU(int16_t{1}, file), 0);
                                         ASSERT_TRUE(std::filesystem::exists("LSD01303.MD7"));
                                     },
                                     [&] {
                                         float factor = 3.0f;
                                         velk::addr32_t at = velk::to_addr(&factor);
                                         return int64_t{POZ_CALL(int16_t{11090}, layer_, &at, nullptr)};
                                     },
                                     [&](bool failed, int64_t result) {
                                         if (result != 0) {
                                             ++refused;
                                             EXPECT_TRUE(failed);
                                             EXPECT_EQ(result, -1);
                                         }
                                         EXPECT_TRUE(std::filesystem::exists("LSD01303.MD7"));
                                         int16_t l = 3;
                                         EXPECT_EQ(MDVERW(int16_t{10}, int16_t{13}, l, uint8_t{0}), 0);  // closed again
                                         float read = 0.0f;
                                         velk::addr32_t at = velk::to_addr(&read);
                                         ASSERT_EQ(POZ_CALL(int16_t{11080}, layer_, &at, nullptr), 0);
                                         EXPECT_FLOAT_EQ(read, result == 0 ? 3.0f : 1.0f);
                                     }},
                                    fault, pattern);
        }
        EXPECT_GT(refused, 0);
    }
}

// Lines drawn into a recorded view of (0, 0)-(60, 60).
class LineColourAfterMark : public present_test::PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::objects_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        sitelib::objects_reset();
        PresentTest::TearDown();
    }
    static int16_t line_of(double x) {
        const auto line = static_cast<int16_t>(LP_LINNEU(kNone, kNone));
        EXPECT_GT(line, 0);
        for (const double y : {10.0, 20.0}) {
            sitelib::LineElement e{};
            e.code = -32768;
            e.type = 1;
            e.x = x;
            e.y = y;
            EXPECT_EQ(LP_LINESHR(kNone, line, 0, e), 0);
        }
        return line;
    }
    // The attributes of the last polyline drawn.
    static std::vector<uint8_t> last_attributes() {
        GR_POLMOD(int16_t{0});
        if (cad_test::calls().empty()) return {};
        const auto& a = cad_test::calls().back().attr;
        return {a[0], a[1], a[2], a[3]};
    }
};

// A line drawn with a negative state takes its shown start mark away in
// colour 0 and gives the caller's colour back: the next line the caller
// draws with the attributes in force is seen, as it is without a mark.
TEST_F(LineColourAfterMark, ANegativeStateKeepsTheCallersColour) {
    const int16_t marked = line_of(10.0), next = line_of(30.0);
    GRFARB(int16_t{7});
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, next), 0);
    const std::vector<uint8_t> callers = last_attributes();
    ASSERT_FALSE(callers.empty());

    ASSERT_EQ(LP_DAOZCH(int16_t{2}, marked), 0);  // the start mark shown
    GRFARB(int16_t{7});
    cad_test::calls().clear();
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, marked), 0);  // and taken away
    EXPECT_EQ(GRATTS(int16_t{1}), 7);
    cad_test::calls().clear();
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, next), 0);
    EXPECT_EQ(last_attributes(), callers);
    LP_DAOZU(kNone, marked);
    LP_DAOZU(kNone, next);
}

}  // namespace
