// The catchment area and sewer network modules driven by the converter
// itself: a network file that cannot be opened ends the sewer module, and
// the run still commits; a fatal error of a later module rolls both back.
#include <dlfcn.h>

#include "../../../conv/tests/conv_fixture.h"
#include "cv_sewer/cv_sewer.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

class Frame : public Conv {
  protected:
    // The real module libraries under their own names; the one this test
    // links is bound as it is already loaded.
    void install_modules(std::initializer_list<const char*> names) {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&CV_SEWER), &info);
        const fs::path bin = fs::path(info.dli_fname).parent_path();
        for (const char* n : names)
            fs::create_symlink(bin / (std::string(n) + ".DLL"), dir_ / "mods" / (std::string(n) + ".DLL"));
    }
    fs::path project_file(const char* name) const { return dir_ / "PROJ1" / name; }
    void put(const char* name, const std::string& bytes) const {
        std::ofstream(project_file(name), std::ios::binary) << bytes;
    }
};

TEST_F(Frame, AnUnopenableNetworkFileStillCommits) {
    cv_sewer::set_report_hooks({});
    install_modules({"CV_CATCH", "CV_SEWER"});
    put("FLU00100.FLI", "* Flaechen\r\n05 1\r\n");
    put("KAN00100.VLK", "SCHACHT S1, TYP=2\r\n");
    put("KAN00200.VLK", "NETZ 2\r\n");
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kNone;
    const int32_t h = plat::file_open(project_file("KAN00200.VLK").string(), spec);
    ASSERT_GT(h, 0);
    EXPECT_EQ(convert(), 0);
    plat::file_close(h);
    const std::string p = protocol();
    EXPECT_NE(p.find("Fehler: Kann alte Datei KAN00200.VLK nicht"), std::string::npos) << p;
    EXPECT_NE(p.find("1 FLI-Datei(en) umgeformt"), std::string::npos) << p;
    EXPECT_EQ(slurp(project_file("KAN00100.VLK")).substr(0, 20), "SCHACHT S1, STYP=2\r\n");
    EXPECT_EQ(slurp(project_file("KAN00200.VLK")), "NETZ 2\r\n");
    EXPECT_NE(slurp(project_file("FLU00100.FLI")).find("* Umgeformt nach VELKOR-Version  7.515"), std::string::npos);
    for (const char* gone : {"KAN00100.NEU", "FLU00100.NEU", "KAN00100.VL$", "FLU00100.FL$"})
        EXPECT_FALSE(fs::exists(project_file(gone))) << gone;
}

TEST_F(Frame, AFatalErrorOfALaterModuleRollsBothBack) {
    cv_sewer::set_report_hooks({});
    install_modules({"CV_CATCH", "CV_SEWER", "CV_FORMS"});
    put("FLU00100.FLI", "* Flaechen\r\n");
    put("KAN00100.VLK", "SCHACHT S1, TYP=2\r\n");
    put("A.FMT", "P,1,10\r\n");
    fs::create_directory(project_file("A.F75"));  // the format module cannot write its new file
    EXPECT_EQ(convert(), -1);
    EXPECT_EQ(slurp(project_file("FLU00100.FLI")), "* Flaechen\r\n");
    EXPECT_EQ(slurp(project_file("KAN00100.VLK")), "SCHACHT S1, TYP=2\r\n");
    EXPECT_FALSE(fs::exists(project_file("KAN00100.NEU")));
    EXPECT_FALSE(fs::exists(project_file("FLU00100.NEU")));
}

// Lines of exactly the read limit (150 for catchment files, 1024 for network
// files) are whole and converted; one character more fails the file, which
// the commit then leaves as it was.
TEST_F(Frame, LinesOfTheLimitConvertALongerOneFailsItsFile) {
    cv_sewer::set_report_hooks({});
    install_modules({"CV_CATCH", "CV_SEWER"});
    const std::string network = "* " + std::string(1021, 'n') + "E";
    const std::string area = "* " + std::string(147, 'f') + "E";
    ASSERT_EQ(network.size(), 1024u);
    ASSERT_EQ(area.size(), 150u);
    put("KAN00100.VLK", "NETZ 1\r\n" + network + "\r\n");
    put("KAN00200.VLK", "NETZ 2\r\n" + network + "Z\r\n");
    put("FLU00100.FLI", "* Kopf\r\n" + area + "\r\n");
    put("FLU00200.FLI", "* Kopf\r\n" + area + "Z\r\n");
    EXPECT_EQ(convert(), 0);
    const std::string p = protocol();
    EXPECT_NE(p.find("1 von 2 KAN-Dateien umgeformt"), std::string::npos) << p;
    EXPECT_NE(p.find("1 von 2 FLI-Dateien umgeformt"), std::string::npos) << p;
    EXPECT_NE(p.find("Statistik: 2 Fehler, 2 Warnung(en)"), std::string::npos) << p;
    EXPECT_EQ(slurp(project_file("KAN00100.VLK")).substr(0, 8 + 1026), "NETZ 1\r\n" + network + "\r\n");
    EXPECT_NE(slurp(project_file("KAN00100.VLK")).find("* Umgeformt"), std::string::npos);
    EXPECT_EQ(slurp(project_file("KAN00200.VLK")), "NETZ 2\r\n" + network + "Z\r\n");
    EXPECT_EQ(slurp(project_file("FLU00100.FLI")).substr(0, 8 + 152), "* Kopf\r\n" + area + "\r\n");
    EXPECT_EQ(slurp(project_file("FLU00200.FLI")), "* Kopf\r\n" + area + "Z\r\n");
}

// A new file that cannot be created is not caught when it is created: every
// line write fails and is reported and counted, the file fails, and its old
// file stays.
TEST_F(Frame, ANewFileThatCannotBeCreatedReportsEachLine) {
    cv_sewer::set_report_hooks({});
    install_modules({"CV_CATCH", "CV_SEWER"});
    put("KAN00100.VLK", "NETZ 1\r\nSCHACHT S1, TYP=2\r\nHALTUNG H1\r\n");
    put("FLU00100.FLI", "* eins\r\n* zwei\r\n* drei\r\n");
    fs::create_directory(project_file("KAN00100.NEU"));
    fs::create_directory(project_file("FLU00100.NEU"));
    EXPECT_EQ(convert(), 0);
    const std::string p = protocol();
    auto count = [&p](const std::string& what) {
        int n = 0;
        for (size_t at = p.find(what); at != std::string::npos; at = p.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Fehler: Kann neue Datei KAN00100.NEU nicht schreiben("), 3) << p;
    EXPECT_EQ(count("Fehler: Kann neue Datei FLU00100.NEU nicht schreiben("), 3) << p;
    EXPECT_EQ(count("KAN-Datei KAN00100.VLK kann nicht umgeformt werden!"), 1) << p;
    EXPECT_EQ(count("FLI-Datei FLU00100.FLI kann nicht umgeformt werden!"), 1) << p;
    EXPECT_NE(p.find("Statistik: 6 Fehler, 2 Warnung(en)"), std::string::npos) << p;
    EXPECT_EQ(slurp(project_file("KAN00100.VLK")), "NETZ 1\r\nSCHACHT S1, TYP=2\r\nHALTUNG H1\r\n");
    EXPECT_EQ(slurp(project_file("FLU00100.FLI")), "* eins\r\n* zwei\r\n* drei\r\n");
}

}  // namespace
