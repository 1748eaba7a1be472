// A file that is not a raster file, named in a message box when opened.
#include <filesystem>
#include <fstream>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "platform/files.h"
#include "raster/handles.h"

namespace {

using dialog_test::seen;

// Opens plain text files of chosen lengths as rasters and checks the result, both error codes, the
// message box and that no slot stays taken. The fixture moves into its own folder so that bare
// file names resolve there, and puts the raster state, the file layer and the working folder back
// before the base class tears down.
class RasterMessage : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        raster::reset_state();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        raster::reset_state();
        plat::files_reset();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }
    std::filesystem::path old_;
    bool box_says(size_t n, const std::string& text) const {
        if (n >= seen().size()) return false;
        for (const std::string& row : seen()[n].rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(RasterMessage, ATextFileIsNamedWhenLongEnoughToBeChecked) {
    struct Case {
        size_t bytes;
        int32_t cause;
        bool box;
    };
    // 86 bytes is the shortest length here that reaches the format check. One byte less ends as a
    // short read, a different cause and one that shows no box.
    const Case cases[] = {{86, kRasErrFormat, true}, {400, kRasErrFormat, true}, {85, kRasErrShortRead, false}};
    for (const Case& c : cases) {
        const std::string name = "T" + std::to_string(c.bytes) + ".TXT";
        std::ofstream(name, std::ios::binary) << std::string(c.bytes, 'a');
        seen().clear();
        script("<Enter>");
        EXPECT_EQ(R_OpenRaster(name.c_str()), -1);
        EXPECT_EQ(R_GetLastRasError(), kRasErrFailed);
        EXPECT_EQ(getEXCEPTION_CODE(), c.cause);
        EXPECT_EQ(seen().size(), c.box ? 1u : 0u) << c.bytes;
        if (c.box) {
            EXPECT_TRUE(box_says(0, "Datei " + name + " hat falsches Format!"));
        }
        for (int32_t h = 0; h < kRasterSlots; ++h) EXPECT_EQ(R_IsOK(h), 0) << "no slot is kept";
    }
}

}  // namespace
