// The cost file and format description modules driven by the converter
// itself: loaded by name, surveyed, converted and committed, or rolled back
// when the format module fails fatally.
#include <dlfcn.h>

#include "../../../conv/tests/conv_fixture.h"
#include "cv_forms/cv_forms.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

std::string old_cost_file() {
    std::string b(1054, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 5 + 3) & 0xFF);
    return b;
}

class Frame : public Conv {
  protected:
    // The real module libraries, under their own names: the converter finds
    // them in the module folder and binds the copies already loaded.
    void install_modules(std::initializer_list<const char*> names) {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&CV_FORMS), &info);
        const fs::path bin = fs::path(info.dli_fname).parent_path();
        for (const char* n : names)
            fs::create_symlink(bin / (std::string(n) + ".DLL"), dir_ / "mods" / (std::string(n) + ".DLL"));
    }
    fs::path project_file(const char* name) const { return dir_ / "PROJ1" / name; }
    void put(const char* name, const std::string& bytes) const {
        std::ofstream(project_file(name), std::ios::binary) << bytes;
    }
};

TEST_F(Frame, CostsAndFormatsConvertAndCommit) {
    cv_forms::set_report_hooks({});
    install_modules({"CV_COSTS", "CV_FORMS"});
    put("P01A1A2B.CTL", old_cost_file());
    put("A.FMT", "V,TEST\r\nP,1,10\r\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_FALSE(fs::exists(project_file("P01A1A2B.CTL")));
    EXPECT_EQ(fs::file_size(project_file("P01A1A2B.C75")), 1038u);
    EXPECT_FALSE(fs::exists(project_file("A.F75")));
    EXPECT_EQ(slurp(project_file("A.FMT")).substr(0, 2), "md");  // a record file now
    const std::string p = protocol();
    EXPECT_NE(p.find("Umformung Kostendatei P01A1A2B.CTL - KODE 0"), std::string::npos) << p;
    EXPECT_NE(p.find("Umformung Formatdefinitionsdateien .."), std::string::npos);
    EXPECT_FALSE(fs::exists(project_file(conv::kJournal)));
}

TEST_F(Frame, AFatalFormatErrorRollsBothBack) {
    cv_forms::set_report_hooks({});
    install_modules({"CV_COSTS", "CV_FORMS"});
    put("P01A1A2B.CTL", old_cost_file());
    put("A.FMT", "P,1,10\r\n");
    put("B.FMT", "X,1,10\r\n");
    fs::create_directory(project_file("B.F75"));  // the new file cannot be written
    EXPECT_EQ(convert(), -1);
    EXPECT_EQ(slurp(project_file("P01A1A2B.CTL")), old_cost_file());
    EXPECT_FALSE(fs::exists(project_file("P01A1A2B.C75")));
    EXPECT_EQ(slurp(project_file("A.FMT")), "P,1,10\r\n");
    EXPECT_EQ(slurp(project_file("B.FMT")), "X,1,10\r\n");
    EXPECT_FALSE(fs::exists(project_file("A.F75")));
    const std::string p = protocol();
    EXPECT_NE(p.find("Fehler beim Schlie"), std::string::npos) << p;
}

}  // namespace
