// Every deliverable is built under its delivery name as a 32-bit ELF shared
// object with SONAME = file name and RPATH $ORIGIN, carries its version
// stamp in its data and answers through its version routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/loader.h"
#include "velk/le.h"
#include "velk_manifest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opening at the end makes tellg the file size. A file that cannot be opened gives -1, which
// becomes an empty buffer that read_dynamic then refuses.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes b(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

// What the dynamic section says about a library. The runpath holds either form of the search path,
// the older RPATH or the newer RUNPATH.
struct DynInfo {
    std::string soname, runpath;
    std::vector<std::string> needed;
};

// Reads the dynamic section of a 32-bit little-endian ELF file.
bool read_dynamic(const Bytes& f, DynInfo& out) {
    // 52 bytes is the size of a 32-bit ELF header, so the fixed offsets read below lie inside the
    // buffer. The magic is split into two literals because E is a hex digit and would otherwise
    // become part of the \x7f escape. Bytes 4 and 5 hold the class (32-bit) and the byte order
    // (little-endian).
    if (f.size() < 52 ||
        std::memcmp(f.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        f[4] != 1 || f[5] != 1)
        return false;
    const uint32_t shoff = velk::get_le32(&f[32]);
    const uint16_t shentsize = velk::get_le16(&f[46]), shnum = velk::get_le16(&f[48]);
    // The product is formed in 64 bits so that a large offset or count cannot wrap around and pass
    // the check.
    if (shoff + uint64_t(shnum) * shentsize > f.size()) return false;
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = &f[shoff + i * shentsize];
        if (velk::get_le32(sh + 4) != 6) continue;  // SHT_DYNAMIC
        const uint32_t off = velk::get_le32(sh + 16), size = velk::get_le32(sh + 20);
        // For a dynamic section the link field is the index of the section holding its strings.
        // Names in the entries are offsets into that string table, not into the file.
        const uint32_t link = velk::get_le32(sh + 24);
        const uint8_t* strsh = &f[shoff + link * shentsize];
        const uint32_t stroff = velk::get_le32(strsh + 16);
        auto str = [&](uint32_t o) { return std::string(reinterpret_cast<const char*>(&f[stroff + o])); };
        // Entries are pairs of a 4-byte tag and a 4-byte value. The loop runs to the end of the
        // section, past the closing null entry, whose tag 0 matches none of the cases.
        for (uint32_t p = off; p + 8 <= off + size; p += 8) {
            const int32_t tag = velk::get_i32(&f[p]);
            const uint32_t val = velk::get_le32(&f[p + 4]);
            // Tag 1 is NEEDED and may occur many times, so it is collected. 14 is SONAME, 15 RPATH
            // and 29 RUNPATH.
            if (tag == 1) out.needed.push_back(str(val));
            if (tag == 14) out.soname = str(val);
            if (tag == 15 || tag == 29) out.runpath = str(val);
        }
        return true;
    }
    // Without a section header of the dynamic type there is nothing to report, and the calling
    // test stops with the name of the file.
    return false;
}

std::string path_of(const velk_manifest::Deliverable& d) { return std::string(velk_manifest::kBinDir) + "/" + d.file; }

TEST(Deliverables, AllFortyFiveExistUnderTheirDeliveryNames) {
    const std::set<std::string> expected = {
        "_ALNBASE.DLL", "_ALNDRAW.DLL", "_BLOCK.DLL",   "_CAD.DLL",     "_VELK.DLL",    "_RECEDIT.DLL", "_VLKLST.DLL",
        "_MESH.DLL",    "_DRUCK.DLL",   "_DINDEX.DLL",  "_FLAECHE.DLL", "_FILESYS.DLL", "_DRWDATA.DLL", "_GFXKIT.DLL",
        "_SYMCALC.DLL", "_KANAL.DLL",   "_SITELIB.DLL", "_LAYOUT.DLL",  "_TBX.DLL",     "_SCREEN.DLL",  "_PLOT.DLL",
        "_VECDRAW.DLL", "_PENFONT.DLL", "_PTBASE.DLL",  "_PTMGR.DLL",   "_IMGSITE.DLL", "_RASTER.DLL",  "_RUNTIME.DLL",
        "_CHAIN.DLL",   "_SURVEY.DLL",  "_WEICHE.DLL",  "_GDIPRN.DLL",  "CV_SETUP.DLL", "CV_CATCH.DLL", "CV_SEWER.DLL",
        "CV_COSTS.DLL", "CV_SITE.DLL",  "CV_DTM.DLL",   "CV_POINT.DLL", "CV_IMAGE.DLL", "CV_TURN.DLL",  "CONV75.DLL",
        "CV_ALIGN.DLL", "CV_INDEX.DLL", "CV_FORMS.DLL"};
    std::set<std::string> built;
    for (const auto& d : velk_manifest::kDeliverables) built.insert(d.file);
    // Comparing whole sets catches a library missing from the manifest as well as one added there
    // without being listed here.
    EXPECT_EQ(built, expected);
    // The manifest is only a list, so the files themselves are looked for separately in the output
    // directory.
    for (const auto& name : expected) {
        std::ifstream f(std::string(velk_manifest::kBinDir) + "/" + name, std::ios::binary);
        EXPECT_TRUE(f.good()) << name;
    }
}

TEST(Deliverables, ElfSharedObjectsWithSonameAndOriginRpath) {
    for (const auto& d : velk_manifest::kDeliverables) {
        const Bytes f = read_file(path_of(d));
        DynInfo info;
        ASSERT_TRUE(read_dynamic(f, info)) << d.file;
        // The header can be read directly because read_dynamic has already required its 52 bytes.
        // Type 3 at offset 16 is a shared object, and machine 3 at offset 18 is the i386.
        EXPECT_EQ(velk::get_le16(&f[16]), 3) << d.file << " is not a shared object";
        EXPECT_EQ(velk::get_le16(&f[18]), 3) << d.file << " is not for i386";
        EXPECT_EQ(info.soname, d.file);
        // A search within the path, since $ORIGIN may stand beside other directories.
        EXPECT_NE(info.runpath.find("$ORIGIN"), std::string::npos) << d.file;
        // The run time library is the one exception, as it cannot depend on itself.
        if (std::string(d.file) != "_RUNTIME.DLL") {
            EXPECT_NE(std::find(info.needed.begin(), info.needed.end(), "_RUNTIME.DLL"), info.needed.end()) << d.file;
        }
    }
}

TEST(Deliverables, StampIsContiguousInTheFile) {
    for (const auto& d : velk_manifest::kDeliverables) {
        const Bytes f = read_file(path_of(d));
        const std::string stamp = std::string("*VERSIO*") + d.version + d.stamp_name;
        // Eight characters each for the mark, the version and the name. Padding blanks count: "
        // 7.516  " is eight long. The next test relies on this 24 to find the date behind the
        // stamp.
        ASSERT_EQ(stamp.size(), 24u) << d.file;
        const auto it = std::search(f.begin(), f.end(), stamp.begin(), stamp.end());
        EXPECT_NE(it, f.end()) << d.file << " lacks \"" << stamp << "\"";
    }
}

// The date follows the name directly, except in the three converter modules
// whose date stands apart.
TEST(Deliverables, TheDateFollowsTheName) {
    using Vers = void (*)(char*, int32_t, const int16_t&);
    for (const auto& d : velk_manifest::kDeliverables) {
        const Bytes f = read_file(path_of(d));
        const std::string file = d.file;
        // In these three a zero byte separates the name from the date, so the date starts at
        // offset 25 of the stamp instead of 24.
        const bool apart = file == "CV_POINT.DLL" || file == "CV_TURN.DLL" || file == "CV_COSTS.DLL";
        std::string date = "        ";
        // The library's own answer in mode 1 is the date to look for in its file. Where there is
        // no version routine the date is not known, and only its form can be checked below.
        if (d.routine[0] != '\0') {
            int err = 0;
            plat::LibHandle h = plat::lib_load(path_of(d), err);
            ASSERT_NE(h, nullptr) << d.file;
            auto vers = reinterpret_cast<Vers>(plat::lib_routine(h, d.routine));
            ASSERT_NE(vers, nullptr) << d.file;
            vers(date.data(), 8, 1);
            plat::lib_release(h);
        }
        // A library may show its stamp text elsewhere too: one copy is the stamp.
        const std::string stamp = std::string("*VERSIO*") + d.version + d.stamp_name;
        bool found = false;
        // The search resumes one byte after a failed match, so every copy of the stamp text is
        // tried until one is followed by the date.
        for (auto it = std::search(f.begin(), f.end(), stamp.begin(), stamp.end()); it != f.end() && !found;
             it = std::search(it + 1, f.end(), stamp.begin(), stamp.end())) {
            // 24 stamp bytes and nine more are needed: the date and the possible zero before it.
            // Later matches would lie still closer to the end, so the search can stop.
            if (f.end() - it < 33) break;
            const std::string after(it + 24, it + 33);
            if (apart)
                found = after[0] == '\0' && after.substr(1, 8) == date;
            else if (d.routine[0] != '\0')
                found = after.substr(0, 8) == date;
            else
                found = std::all_of(after.begin(), after.begin() + 8,
                                    [](char c) { return c == ' ' || c == '.' || (c >= '0' && c <= '9'); });
        }
        EXPECT_TRUE(found) << d.file;
    }
}

TEST(Deliverables, VersionRoutinesAnswer) {
    using Vers = void (*)(char*, int32_t, const int16_t&);
    // Libraries stay loaded while the rest are tried, so this also shows that they can all live in
    // one process.
    std::vector<plat::LibHandle> loaded;
    for (const auto& d : velk_manifest::kDeliverables) {
        int err = 0;
        plat::LibHandle h = plat::lib_load(path_of(d), err);
        ASSERT_NE(h, nullptr) << d.file << ": " << err << " " << plat::lib_last_error();
        loaded.push_back(h);
        if (d.routine[0] == '\0') {
            // A library without a version routine carries its stamp only.
            const std::string file = d.file;
            const std::string own = "VERS_" + file.substr(0, file.find('.'));
            EXPECT_EQ(plat::lib_routine(h, own.c_str()), nullptr) << d.file << " exports " << own;
            continue;
        }
        auto vers = reinterpret_cast<Vers>(plat::lib_routine(h, d.routine));
        ASSERT_NE(vers, nullptr) << d.file << " lacks " << d.routine;
        // Two bytes more than the field of eight, filled with a mark, so that a routine adding a
        // closing zero is noticed at text[8].
        char text[10];
        std::memset(text, '#', sizeof text);
        vers(text, 8, 0);
        EXPECT_EQ(std::string(text, 8), d.version) << d.file;
        EXPECT_EQ(text[8], '#') << "wrote past the field";
        std::memset(text, '#', sizeof text);
        vers(text, 8, 1);
        // A date such as "08.05.96" has a point at index 2; a library without a date answers with
        // blanks.
        EXPECT_EQ(text[2] == '.' || text[2] == ' ', true) << d.file;
        // Exactly eight letters, so the whole field is known before the mode 2 call.
        std::memcpy(text, "unchangd", 8);
        vers(text, 8, 2);
        // Mode 2 leaves the field alone, unless the library has an answer of its own.
        EXPECT_EQ(std::string(text, 8), d.other[0] != '\0' ? d.other : "unchangd") << d.file;
    }
    // Released in reverse order of loading.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) plat::lib_release(*it);
}

TEST(Deliverables, KnownVersionsAndDates) {
    struct Case {
        const char* file;
        const char* routine;
        const char* version;
        const char* date;
    };
    // Written out here rather than taken from the manifest: the other tests compare libraries with
    // the manifest, and an error in it would pass them unnoticed.
    const Case cases[] = {
        {"_VELK.DLL", "VERS_VELK", " 7.516  ", "08.05.96"},        {"_CAD.DLL", "VERS_CAD", " 7.516  ", "01.08.94"},
        {"_WEICHE.DLL", "VERS_WEICHE", " 7.519  ", "14.07.98"},    {"_CHAIN.DLL", "VERS_CHAIN", " 7.516  ", "12.07.99"},
        {"CV_POINT.DLL", "VERS_CV_POINT", " 7.516  ", "05.06.98"},
    };
    for (const auto& c : cases) {
        int err = 0;
        plat::LibHandle h = plat::lib_load(std::string(velk_manifest::kBinDir) + "/" + c.file, err);
        ASSERT_NE(h, nullptr) << c.file;
        auto vers = reinterpret_cast<void (*)(char*, int32_t, const int16_t&)>(plat::lib_routine(h, c.routine));
        ASSERT_NE(vers, nullptr);
        // The field has no room for a closing zero, so the strings below are built with an
        // explicit length of 8.
        char text[8];
        vers(text, 8, 0);
        EXPECT_EQ(std::string(text, 8), c.version);
        vers(text, 8, 1);
        EXPECT_EQ(std::string(text, 8), c.date);
        plat::lib_release(h);
    }
}

TEST(Deliverables, MissingLibraryReportsModuleNotFound) {
    // Starts at 0, so the expected error code must come from the failed load.
    int err = 0;
    EXPECT_EQ(plat::lib_load(std::string(velk_manifest::kBinDir) + "/_NOSUCH.DLL", err), nullptr);
    EXPECT_EQ(err, plat::kErrModuleNotFound);
}

}  // namespace
