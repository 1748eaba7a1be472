// Export guards: no C++ exception leaves a library through a routine it
// exports. Every exported routine of every deliverable has its guard (the
// build writes them from the public headers, tools/guardgen), and a guard
// turns each kind of exception into the library's failure result while the
// end of a program passes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/recovery.h"
#include "tguard/tguard.h"
#include "velk/guard.h"
#include "velk/le.h"
#include "velk_manifest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes b(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

// The routines a 32-bit ELF shared object exports: defined, global or weak,
// functions of default visibility, from its dynamic symbol table.
bool exported_routines(const Bytes& f, std::set<std::string>& out) {
    if (f.size() < 52 ||
        std::memcmp(f.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        f[4] != 1)
        return false;
    const uint64_t shoff = velk::get_le32(&f[32]);
    const uint16_t shentsize = velk::get_le16(&f[46]), shnum = velk::get_le16(&f[48]);
    if (shoff + uint64_t(shnum) * shentsize > f.size()) return false;
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = &f[shoff + i * uint64_t(shentsize)];
        if (velk::get_le32(sh + 4) != 11) continue;  // SHT_DYNSYM
        const uint64_t off = velk::get_le32(sh + 16), size = velk::get_le32(sh + 20);
        const uint32_t link = velk::get_le32(sh + 24);
        if (off + size > f.size() || link >= shnum) return false;
        const uint8_t* strsh = &f[shoff + link * uint64_t(shentsize)];
        const uint64_t stroff = velk::get_le32(strsh + 16), strsize = velk::get_le32(strsh + 20);
        if (stroff + strsize > f.size()) return false;
        for (uint64_t p = off; p + 16 <= off + size; p += 16) {
            const uint32_t name = velk::get_le32(&f[p]);
            const uint8_t info = f[p + 12], other = f[p + 13];
            const uint16_t section = velk::get_le16(&f[p + 14]);
            const int bind = info >> 4, type = info & 0xF;
            if (section == 0 || type != 2 || (bind != 1 && bind != 2) || (other & 3) != 0) continue;
            if (name >= strsize) return false;
            out.insert(std::string(reinterpret_cast<const char*>(&f[stroff + name])));
        }
        return true;
    }
    return false;
}

std::set<std::string> guarded(const std::string& library) {
    std::ifstream in(std::string(VELK_GEN_DIR) + "/" + library + "_guards.txt");
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.insert(line);
    return names;
}

// The routines that stand without a guard, each for its reason: the version
// routine only copies its stamp, _JUMPOUT ends a program by its exception,
// Uprintf (a variable argument list, which no guard can pass on) catches
// for itself.
bool stands_alone(const std::string& routine, const velk_manifest::Deliverable& d) {
    return routine == d.routine || routine == "_JUMPOUT" || routine == "Uprintf";
}

TEST(ExportGuards, EveryRoutineEveryLibraryExportsHasItsGuard) {
    for (const auto& d : velk_manifest::kDeliverables) {
        const std::string file = d.file;
        const std::string library = file.substr(0, file.find('.'));
        std::set<std::string> routines;
        ASSERT_TRUE(exported_routines(read_file(std::string(velk_manifest::kBinDir) + "/" + file), routines)) << file;
        const std::set<std::string> with_guard = guarded(library);
        for (const std::string& r : routines) {
            if (r.compare(0, 2, "_Z") == 0) continue;  // the C++ interface of the run time and the tests' own
            EXPECT_TRUE(with_guard.count(r) != 0 || stands_alone(r, d))
                << file << " exports " << r << " without a guard: declare it in the library's public headers";
        }
        for (const std::string& g : with_guard) EXPECT_TRUE(routines.count(g) != 0) << file << " lacks " << g;
    }
}

TEST(ExportGuards, AnExceptionEndsTheCallWithTheLibrarysFailureResult) {
    struct Case {
        const char* what;
        int16_t kind;  // 1 bad_alloc, 2 another exception
    };
    for (const Case c : {Case{"refused allocation", 1}, Case{"another exception", 2}}) {
        SCOPED_TRACE(c.what);
        velk::guard_reset();
        EXPECT_EQ(TGUARD_STATUS(c.kind), -2);  // the failure status the library gave
        EXPECT_EQ(TGUARD_COUNT(c.kind), -2);
        int16_t status = 0;
        TGUARD_NONE(c.kind, status);
        EXPECT_EQ(status, 1) << "a routine without a result returns where the exception left it";
        EXPECT_EQ(TGUARD_REAL(c.kind), 0.0);
        EXPECT_EQ(TGUARD_ADDRESS(c.kind), 0u);
        EXPECT_EQ(TGUARD_TEXT(c.kind), nullptr);
        EXPECT_EQ(TGUARD_INSIDE(c.kind), -2) << "a call inside the library reaches the outer routine's guard";
        EXPECT_EQ(velk::guard_reports(), 7);
        EXPECT_STREQ(velk::guard_last_routine(), "TGUARD_INSIDE");
    }
    velk::guard_reset();
    EXPECT_EQ(TGUARD_STATUS(int16_t{0}), 7);
    EXPECT_EQ(TGUARD_INSIDE(int16_t{0}), 8);
    EXPECT_STREQ(TGUARD_TEXT(int16_t{0}), "seven");
    EXPECT_EQ(velk::guard_reports(), 0);
}

TEST(ExportGuards, TheEndOfAProgramPassesThrough) {
    velk::guard_reset();
    EXPECT_THROW(TGUARD_STATUS(int16_t{3}), plat::ProgramExit);
    int16_t status = 0;
    EXPECT_THROW(TGUARD_NONE(int16_t{3}, status), plat::ProgramExit);
    EXPECT_EQ(velk::guard_reports(), 0);
}

// A routine's address is one inside the library and outside it: a handler
// the library registers is the one its callers compare with.
TEST(ExportGuards, ARoutinesAddressIsTheSameInsideAndOutside) {
    EXPECT_EQ(TGUARD_OWN_ADDRESS(), velk::to_addr(reinterpret_cast<const void*>(&TGUARD_STATUS)));
}

}  // namespace
