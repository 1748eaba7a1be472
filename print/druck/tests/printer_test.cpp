// The print job on a printer profile: a list reaches the printer of the
// settings' printer list and becomes one PDF with its pages and text.
#include <algorithm>

#include "../../gdiprn/tests/profile_fixture.h"
#include "druck_fixture.h"
#include "platform/printdev.h"

namespace {

using druck_test::DruckTest;

constexpr int16_t kOneLineText = 241;

class DruckPrinterTest : public DruckTest {
  protected:
    void SetUp() override {
        DruckTest::SetUp();
        plat::print::print_reset();
        write_configuration({"Ingenieurbuero Muster", "Hauptstrasse 1"});
        write_project();
        // An empty, marked store and one profile on a folder printer.
        uint8_t count[8] = {0, 0, 'D', 'R', 'U', '7', '5', 0};
        ASSERT_EQ(CNFSHR(1, 1210, count, 8), 0);
        profile_fixture::ProfileSpec spec;
        spec.name = "Ordner";
        ASSERT_EQ(profile_fixture::add_profile(spec), 1);
        std::filesystem::create_directory(dir_ + "/pdf");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ + "/pdf\ndpi=300\npaper=210x297\n");
    }
    void TearDown() override {
        plat::print::print_reset();
        DruckTest::TearDown();
    }
    static int16_t printer_target(std::string profile, std::string file = "") {
        profile.resize(40, ' ');
        const int16_t first = 1;
        return DRU_AUSGDNAM(profile.data(), 40, file.data(), static_cast<int32_t>(file.size()), "", 0, first);
    }
    std::vector<std::string> pdfs() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/pdf")) out.push_back(e.path().string());
        return out;
    }
};

TEST_F(DruckPrinterTest, ListOnAFolderPrinterBecomesOnePdfWithItsPagesAndText) {
    ASSERT_EQ(DINI(0), 0);
    std::string program = "PROG", title = "LISTE";
    DNAMEN(program.data(), 4, title.data(), 5);
    ASSERT_EQ(printer_target("Ordner"), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    const auto files = pdfs();
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf = profile_fixture::read_all(files[0]);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(profile_fixture::pdf_pages(pdf), 2);
    const std::vector<std::string> texts = plat::print::last_texts();
    const auto has = [&](const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("Ingenieurbuero Muster"));
    EXPECT_TRUE(has("Es ist noch kein Druckausgabeziel spezifiziert!"));
    EXPECT_TRUE(has("Seite 2"));
    const auto body = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Es ist noch kein Druckausgabeziel") != std::string::npos;
    });
    EXPECT_EQ(body, 80);
}

TEST_F(DruckPrinterTest, UnknownProfileNameOpensNothing) {
    ASSERT_EQ(DINI(0), 0);
    EXPECT_LT(printer_target("Gibt es nicht"), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    DENDE();
    EXPECT_TRUE(pdfs().empty());
}

TEST_F(DruckPrinterTest, RedirectedPrinterOutputGoesIntoTheNamedFile) {
    ASSERT_EQ(DINI(0), 0);
    ASSERT_EQ(printer_target("Ordner", "LISTE.PDF"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_TRUE(pdfs().empty());
    EXPECT_EQ(profile_fixture::read_all(dir_ + "/LISTE.PDF").substr(0, 5), "%PDF-");
}

}  // namespace
