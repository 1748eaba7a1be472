// The site-plan module's test folder: a 7.0 project file with its reference
// point, a converted point database, old site-plan files made by the
// project builder, and the module's messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cv_site/cv_site.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "mesh/tables.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/siteplan.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/registry.h"
#include "sitelib/files.h"
#include "tbx/tbx.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace cv_site_test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// At this size neighbouring 32-bit floats lie 0.25 apart in x and 0.5 apart in y, so a finer
// fraction survives only if the origin is added in 64 bits.
inline constexpr double kOriginX = 3541000.0, kOriginY = 5612000.0;

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The modes used by the tests are 0 survey, 1 convert, 3 commit and 4 roll back. A returned 77
// means that the call left the status untouched.
inline int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_SITE(mode, status);
    return status;
}

class CvSite : public cvmod_test::ModuleTest<cv_site::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        fresh();
        // Answers each message of the point database with 0 until TearDown takes the hook out
        // again.
        ptbase::set_pdb_message_hook([](int16_t, int16_t, const int32_t*, int, int16_t) { return int16_t{0}; });
        write_project(true);
    }
    void TearDown() override {
        ModuleTest::TearDown();
        ptbase::set_pdb_message_hook(nullptr);
        fresh();
    }
    // Everything the libraries keep between calls, as at load.
    static void fresh() {
        tbx::tbx_reset();
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        // The heap and, below, the blocks are set up again after their resets. A failed ASSERT
        // returns from this function only, leaving the resets after it undone.
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        velk::ptv::reset();
        mesh::tables_reset();
        sitelib::store_reset();
        cv_site::reset_state();
    }
    // The project file, with the reference point when `origin`, and extra records.
    void write_project(bool origin, const std::map<uint16_t, Bytes>& extra = {}) {
        mkproj70::ProjectFile prd = mkproj70::standard_project_file("P");
        if (origin) {
            // Two little-endian doubles: x at byte 0, y at byte 8.
            Bytes r(16);
            velk::put_f64(r.data(), kOriginX);
            velk::put_f64(r.data() + 8, kOriginY);
            prd.records[20202] = r;
        }
        // Entered last, so an extra record 20202 replaces the reference point written above.
        for (const auto& [n, b] : extra) prd.records[n] = b;
        std::string error;
        ASSERT_TRUE(mkproj70::write_project_file(file("VELK7.PRD"), prd, error)) << error;
        CNF_RESET();
    }
    // The converted point database with `count` points; point i at
    // (origin + 10 i, origin + 20 i). `flags` 0: the project's own point
    // database instead (a project whose points are 7.5 already).
    static void make_points(int count, int16_t flags = 512) {
        ASSERT_EQ(PDB_AUF(flags), 0);
        for (int i = 1; i <= count; ++i) {
            int32_t index = 0;
            std::string number = std::to_string(i);
            // Blank-padded to the 16 characters whose length is passed to PKTWRI.
            number.resize(16, ' ');
            std::string remark(12, ' ');
            int16_t attributes[14] = {};
            double e = kOriginX + 10.0 * i, n = kOriginY + 20.0 * i, h = 100.0;
            // Preset to a failure, so a call that sets no status does not pass the check below.
            int16_t status = -1;
            PKTWRI(int16_t{1}, index, number.data(), 16, e, n, h, attributes, remark.data(), 12, status);
            ASSERT_EQ(status, 0);
            // Old records name points by index, so point i must also get index i: point 3 is then
            // found at (3541030, 5612060).
            ASSERT_EQ(index, i);
        }
        PDB_ZU(int16_t{0});
        ptbase::pdb_reset();
    }
    void make(const mkproj70::OldSiteFile& f) {
        std::string error;
        ASSERT_TRUE(mkproj70::write_site_file(tmp_.path(), f, error)) << error;
    }
    // Survey, convert and commit; the convert's status.
    int16_t convert_and_commit() {
        // The commit runs even after a failed convert; the caller has to check the returned status
        // itself.
        EXPECT_GE(run(0), 0);
        const int16_t st = run(1);
        EXPECT_GE(run(3), 0);
        return st;
    }
    // Every record of a converted record file by number: (length, bytes).
    std::map<int32_t, Bytes> records_of(const std::string& name, int32_t capacity = 32000) {
        // The capacity is passed on as 16 bits, so it must not exceed 32767.
        std::map<int32_t, Bytes> out;
        const int16_t h = MDB_AUF(int16_t{2}, name.c_str(), static_cast<int32_t>(name.size()));
        EXPECT_GT(h, 0) << name;
        // ASSERT cannot be used in a function that returns a value, so a failed open is recorded
        // and gives an empty map.
        if (h <= 0) return out;
        Bytes buffer(static_cast<size_t>(capacity));
        int16_t mode = 1;
        int32_t number = 0;
        for (;;) {
            int16_t length = 0, flags = 0;
            if (MDB_LES(mode, h, number, velk::to_addr(buffer.data()), static_cast<int16_t>(capacity), length, flags) !=
                0)
                break;
            // The read call moves the number on itself; the loop ends at its first non-zero
            // status.
            out[number] = Bytes(buffer.begin(), buffer.begin() + length);
        }
        // The version record is read by its own number and kept under key -1, which is absent if
        // the read fails. Version 7500 appears as the bytes 4C 1D.
        int32_t minus_one = -1;
        int16_t zero = 0, length = 0, flags = 0;
        if (MDB_LES(zero, h, minus_one, velk::to_addr(buffer.data()), static_cast<int16_t>(capacity), length, flags) ==
            0)
            out[-1] = Bytes(buffer.begin(), buffer.begin() + length);
        MDB_ZU(int16_t{2}, h);
        return out;
    }
    // The project's files but the converted point database.
    cvmod_fuzz::Files cvmod_fuzz_files() const {
        cvmod_fuzz::Files files = cvmod_fuzz::files_of(tmp_.path());
        // The search at position 0 is a prefix test. Erasing already yields the next entry, so the
        // loop header must not advance.
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind("velkx", 0) == 0 ? files.erase(it) : std::next(it);
        return files;
    }
    static int count(const std::vector<std::string>& lines, const std::string& text) {
        int n = 0;
        // Counts lines, not occurrences: a line holding the text twice adds one.
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // A reference to the shared report: assigning a fresh Report to it clears the recorded
    // messages for everyone.
    cvmod_test::Report& rep = cvmod_test::report();
};

}  // namespace cv_site_test
