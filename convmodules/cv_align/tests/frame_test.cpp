// The alignment module driven by the converter itself: loaded by name,
// surveyed, converted and committed, or rolled back after a fatal error.
#include <dlfcn.h>

#include "../../../conv/tests/conv_fixture.h"
#include "alnbase/ax.h"
#include "cv_align/cv_align.h"
#include "mkproj70/mkproj70.h"
#include "platform/cp850.h"
#include "velk/le.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;
using mkproj70::OldAlignment;

std::vector<OldAlignment> three() {
    std::vector<OldAlignment> v(3);
    v[0].number = 1;
    v[0].points = 3;
    v[1].number = 2;
    v[1].points = 4;
    v[1].kind = 2;
    v[1].track = 2;
    v[2].number = 8;
    v[2].points = 12;
    v[2].kind = 2;
    v[2].track = 3;
    return v;
}

class Frame : public Conv {
  protected:
    void SetUp() override {
        Conv::SetUp();
        alnbase::reset();
        cv_align::set_report_hooks({});
        cv_align::reset_state();
        // The real module library under its own name: the converter finds it
        // in the module folder and binds the copy already loaded.
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&CV_ALIGN), &info);
        fs::create_symlink(fs::path(info.dli_fname), dir_ / "mods" / "CV_ALIGN.DLL");
    }
    void TearDown() override {
        alnbase::reset();
        Conv::TearDown();
    }
    fs::path file(const char* name) const { return dir_ / "PROJ1" / name; }
    static int16_t kind(int16_t number) {
        int16_t k = -1;
        if (AX_INI(int16_t{0}) != 0) return k;
        const int16_t h = AX_AUF(int16_t{0}, number);
        if (h > 0) {
            AX_HDRI2(int16_t{0}, h, k);
            AX_ZU(int16_t{0}, h);
        }
        AX_END(int16_t{0});
        return k;
    }
};

TEST_F(Frame, AlignmentsConvertAndCommit) {
    std::string error;
    ASSERT_TRUE(mkproj70::write_alignments(dir_ / "PROJ1", three(), error)) << error;
    EXPECT_EQ(convert(), 0);
    const std::string p = plat::cp850_to_utf8(protocol());
    EXPECT_NE(p.find("Konvertierung Achsdaten ..."), std::string::npos) << p;
    EXPECT_NE(p.find("Achsdaten vollständig konvertiert."), std::string::npos) << p;
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    EXPECT_FALSE(fs::exists(file(conv::kJournal)));
    EXPECT_EQ(kind(1), 0);
    EXPECT_EQ(kind(2), 4);
    EXPECT_EQ(kind(8), 2);
}

TEST_F(Frame, AnAlignmentThatCannotBeWrittenRollsTheFileBack) {
    const std::vector<OldAlignment> v = three();
    mkproj70::Bytes b = mkproj70::alignment_file_bytes(v);
    // The free chain starts in a block of alignment 8: no block can be had.
    velk::put_le16(&b[12], 1);
    velk::put_le16(&b[14], static_cast<uint16_t>(mkproj70::alignment_first_block(v, 8)));
    std::ofstream(file("ACHSHPKT.MDS"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    EXPECT_EQ(convert(), -1);
    const std::string p = protocol();
    EXPECT_NE(p.find("Fehler: Kann Hauptpunkte der Achse 1 nicht schreiben -110 - Abbruch!"), std::string::npos) << p;
    EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), std::string(b.begin(), b.end()));
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
}

}  // namespace
