// The converter's promise under faults: every project ends fully 7.0 or
// fully 7.5. The converter program runs unattended over a small project set
// made by the builder, once as the reference; then the n-th file call of a
// whole run fails (an I/O error, a full disk, a short write) or the program
// is killed just before it, and a run without faults must leave every file
// byte for byte as the reference or a second run over it left it
// (protocols aside), with nothing of the earlier run left behind. make test takes one n of each kind and
// checks the projects whole; the "full" label walks every call, and lists
// every position that failed (ten at most).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter_run.h"
#include "mkproj70/mkproj70.h"
#include "platform/files.h"
#include "platform/process.h"
#include "rounds.h"

namespace {

namespace fs = std::filesystem;
using mkproj70::Bytes;
using mkproj70_test::slurp;
using Snapshot = std::map<std::string, Bytes>;

constexpr const char* kSet = R"(
project ALPHA
prd standard "Projekt Alpha"
index alignment 7 "Achse 7"
index alignment 1003 "Gruppe 3"
points 70
points generate 40 21
costs P01A1A2B.CTL 1
fmt PUNKTE.FMT "V,ALPHA"
fmt PUNKTE.FMT "P,1,10"
fmt PUNKTE.FMT "Y,12,14,-3,R"
kan KAN00100.VLK "NETZ 1"
kan KAN00100.VLK "SCHACHT S1, TYP=2, SSO=1.20, SL=0"
fli FLU00100.FLI "+++AUSMisch: 0.8;"
fli FLU00100.FLI "05 2"
align 3 2 kind 2 track 3
align 7 4 kind 2 track 2 text "Gleis"
project BETA
prd standard "Projekt Beta"
index alignment 1 "Achse 1"
points 71
point 1 3500000 5600000 100
point 2 3500010 5600010 101
)";

// The records of a file index by key, the times of the files they describe
// cleared. Which slot a record takes, the free slots and the saved name
// index are the file's housekeeping: a run that was broken off and then
// finished may place the same records in other slots. The protocol's
// record goes with the protocol: its size is that of the last run's text.
Bytes index_records(const Bytes& b) {
    static const std::string kProtocolKey = "CONV75   DRU";
    std::vector<Bytes> records;
    if (b.size() >= 96) {
        const size_t highest = static_cast<size_t>(static_cast<int16_t>(b[6] | (b[7] << 8)));
        for (size_t n = 1; n <= highest && 96 * (n + 1) <= b.size(); ++n) {
            Bytes r(b.begin() + static_cast<long>(96 * n), b.begin() + static_cast<long>(96 * (n + 1)));
            if (std::all_of(r.begin(), r.begin() + 12, [](uint8_t c) { return c == ' '; })) continue;
            if (std::equal(kProtocolKey.begin(), kProtocolKey.end(), r.begin())) continue;
            std::fill(r.begin() + 54, r.begin() + 62, 0);
            records.push_back(r);
        }
    }
    std::sort(records.begin(), records.end());
    Bytes out(b.begin(), b.begin() + static_cast<long>(std::min<size_t>(b.size(), 4)));
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Every file below `root` but the protocols, by relative path. The runs
// have a fixed clock. Of the file index only its records count.
Snapshot snapshot(const fs::path& root) {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.path().filename() == "CONV75.DRU") continue;
        Bytes b = slurp(e.path());
        if (e.path().filename() == "DATINFO7.DIS") b = index_records(b);
        s[rel] = b;
    }
    return s;
}

// What differs between two snapshots: the names of files missing, left
// over or changed.
std::vector<std::string> differences(const Snapshot& want, const Snapshot& got) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it == got.end())
            out.push_back("missing " + name);
        else if (it->second != bytes)
            out.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : got)
        if (want.count(name) == 0) out.push_back("left " + name);
    return out;
}

// VELK_WALK_SHARD=k/N makes a walk take only the positions k, k+N, k+2N...
// of its list, so that N processes share one walk; without it, all.
struct Shard {
    int64_t index = 0;
    int64_t count = 1;
};

Shard walk_shard() {
    std::string text;
    Shard s;
    if (!plat::env_get("VELK_WALK_SHARD", text)) return s;
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        ADD_FAILURE() << "VELK_WALK_SHARD is not k/N: " << text;
        return s;
    }
    try {
        s.index = std::stoll(text.substr(0, slash));
        s.count = std::stoll(text.substr(slash + 1));
    } catch (const std::exception&) {
        s.count = 0;
    }
    if (s.count < 1 || s.index < 0 || s.index >= s.count) {
        ADD_FAILURE() << "VELK_WALK_SHARD is not k/N with 0 <= k < N: " << text;
        return Shard{};
    }
    return s;
}

struct Outcome {
    int32_t code = -1;
    int64_t counted = -1;  // file calls the switch counted
};

class Faults : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        dir_ =
            fs::temp_directory_path() / ("mkproj70_faults_" + std::to_string(getpid()) + "_" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "template");
        std::istringstream in(kSet);
        mkproj70::Description d;
        std::string error;
        ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
        ASSERT_TRUE(mkproj70::write_description(dir_ / "template", d, error)) << error;
    }
    void TearDown() override {
        plat::set_current_dir(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A fresh copy of the project set in `name`.
    fs::path fresh(const std::string& name) {
        const fs::path p = dir_ / name;
        std::error_code ec;
        fs::remove_all(p, ec);
        fs::copy(dir_ / "template", p, fs::copy_options::recursive);
        return p;
    }

    // prjconv unattended in `folder`, the switch set to `fault` ("N KIND")
    // over the files below it; an empty fault counts the calls of the run.
    Outcome run(const fs::path& folder, const std::string& fault, const std::string& kind = "fail") {
        const fs::path tmp = dir_ / "tmp";
        std::error_code ec;
        fs::remove_all(tmp, ec);
        fs::create_directories(tmp);
        const fs::path count = dir_ / "count.txt";
        fs::remove(count, ec);
        auto values = mkproj70_test::run_env(tmp);
        values.insert(values.end(),
                      {{"VELK_TEST", "1"},
                       {"VELK_TEST_CLOCK", "1700000000"},
                       {"VELK_IO_FAULT", (fault.empty() ? "999999999 " + kind : fault) + " " + folder.string()},
                       {"VELK_IO_COUNT", count.string()}});
        Outcome o;
        {
            const mkproj70_test::ScopedEnv env(values);
            plat::set_current_dir(folder.string());
            EXPECT_EQ(plat::process_start({PRJCONV_PROGRAM}, true, &o.code), 0);
            plat::set_current_dir(old_cwd_);
        }
        std::ifstream in(count);
        in >> o.counted;
        return o;
    }

    // The reference: the set converted by a run without faults, and the
    // number of calls such a run makes.
    Snapshot reference(const std::string& kind, int64_t& calls) {
        const fs::path ref = fresh("reference");
        const Outcome o = run(ref, "", kind);
        EXPECT_EQ(o.code, 0);
        calls = o.counted;
        EXPECT_GT(calls, 0);
        return snapshot(ref);
    }

    // Every file of each project as the reference left it or as a second
    // run leaves it: the failed run may have converted a project whole
    // before the fault, or committed it with one module's data left for
    // the next run (an error or warning that does not stop the project).
    // Both are converted forms; the alignment file is written anew by
    // every run.
    static void expect_converted(const fs::path& p, const Snapshot& once, const Snapshot& twice) {
        const Snapshot got = snapshot(p);
        for (const std::string project : {"ALPHA/", "BETA/"}) {
            std::vector<std::string> wrong;
            for (const auto& [name, bytes] : got) {
                if (name.rfind(project, 0) != 0) continue;
                const auto a = once.find(name), b = twice.find(name);
                const bool known = a != once.end() || b != twice.end();
                if ((a == once.end() || a->second != bytes) && (b == twice.end() || b->second != bytes))
                    wrong.push_back((known ? "changed " : "left ") + name);
            }
            for (const auto& [name, bytes] : once)
                if (name.rfind(project, 0) == 0 && twice.count(name) != 0 && got.count(name) == 0)
                    wrong.push_back("missing " + name);
            EXPECT_EQ(wrong, std::vector<std::string>{}) << project;
            EXPECT_GT(fs::file_size(p / project / "CONV75.DRU"), 0u) << project;
        }
    }

    // Every project converted whole, nothing of a run left beside it.
    static void expect_whole(const fs::path& p) {
        for (const char* project : {"ALPHA", "BETA"}) {
            const Bytes store = slurp(p / project / "velkx.pks");
            ASSERT_GE(store.size(), 4u) << project;
            EXPECT_EQ(store[2] | (store[3] << 8), 7512) << project;
            EXPECT_GT(fs::file_size(p / project / "CONV75.DRU"), 0u) << project;
            for (const auto& e : fs::directory_iterator(p / project)) {
                const std::string name = e.path().filename().string();
                for (const char* left : {"VELK7.ALT", "DATINFO7.CPY", "ACHSKOPI.MDS", "velkxumf", "velkxalt", ".RBK",
                                         ".F75", ".NEU", "CONV75.J", "CONV75.DR$", ".velk-copy-"})
                    EXPECT_EQ(name.find(left), std::string::npos) << project << "/" << name;
            }
        }
        EXPECT_FALSE(fs::exists(p / "CONV75.STB"));
    }

    // After a run with the fault at call n, a run without faults converts
    // what is left. make test takes one n inside the first project's
    // conversion and checks that both projects are whole; the full label
    // takes every `full`-th part of the run and compares the bytes with a
    // run that never failed.
    void walk(const std::string& kind, int64_t quick, int full) {
        if (!velk_test::full_rounds()) {
            const fs::path p = fresh("walk");
            const Outcome failed = run(p, std::to_string(quick) + " " + kind);
            if (kind == "kill") {
                EXPECT_EQ(failed.code, 128 + 9);
            }
            EXPECT_EQ(run(p, "").code, 0);
            expect_whole(p);
            return;
        }
        int64_t calls = 0;
        const Snapshot once = reference(kind, calls);
        ASSERT_GT(calls, 0);
        (void)run(dir_ / "reference", "");
        const Snapshot twice = snapshot(dir_ / "reference");
        const int64_t stride = std::max<int64_t>(1, calls / full);
        const Shard shard = walk_shard();
        int64_t position = 0;
        std::vector<int64_t> failing;
        for (int64_t n = 1; n <= calls && failing.size() < 10; n += stride, ++position) {
            if (position % shard.count != shard.index) continue;
            const int parts = failure_parts();
            SCOPED_TRACE(kind + " at call " + std::to_string(n) + " of " + std::to_string(calls));
            const fs::path p = fresh("walk");
            const Outcome failed = run(p, std::to_string(n) + " " + kind);
            if (kind == "kill") {
                EXPECT_EQ(failed.code, 128 + 9);
            }
            EXPECT_EQ(run(p, "").code, 0);
            expect_converted(p, once, twice);
            expect_whole(p);
            if (failure_parts() != parts) failing.push_back(n);
        }
        // Every failing position of the walk, so one run shows them all.
        EXPECT_EQ(failing, std::vector<int64_t>{}) << kind << " walk, calls " << calls << ", stride " << stride;
    }

    static int failure_parts() {
        const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed() ? 1 : 0;
        return n;
    }

    fs::path dir_;
    std::string old_cwd_;
};

// The n of make test lie in the first project's conversion.
TEST_F(Faults, FailingCallWalk) { walk("fail", 200, 1000); }
TEST_F(Faults, ShortWriteWalk) { walk("short", 60, 1000); }
TEST_F(Faults, KillWalk) { walk("kill", 220, 1000); }

// Read-only files are converted and read-only again afterwards; the same
// bytes as without the attribute.
TEST_F(Faults, ReadOnlyFiles) {
    int64_t calls = 0;
    const Snapshot want = reference("fail", calls);
    const fs::path p = fresh("readonly");
    for (const char* f : {"ALPHA/VELK7.PRD", "ALPHA/velkx.pks", "ALPHA/PUNKTE.FMT", "BETA/VELK7.PRD"})
        ASSERT_EQ(plat::file_set_attributes((p / f).string(), plat::kAttrReadOnly), 0) << f;
    EXPECT_EQ(run(p, "").code, 0);
    EXPECT_EQ(differences(want, snapshot(p)), std::vector<std::string>{});
    for (const char* f : {"ALPHA/VELK7.PRD", "ALPHA/velkx.pks", "ALPHA/PUNKTE.FMT", "BETA/VELK7.PRD"}) {
        uint32_t a = 0;
        ASSERT_EQ(plat::file_get_attributes((p / f).string(), a), 0) << f;
        EXPECT_NE(a & plat::kAttrReadOnly, 0u) << f;
    }
}

// A project folder that cannot be written is left as it was; the other is
// converted, and once the folder can be written a run converts it too.
TEST_F(Faults, ReadOnlyProjectFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    int64_t calls = 0;
    const Snapshot want = reference("fail", calls);
    const fs::path p = fresh("readonly");
    const Snapshot before = snapshot(p / "ALPHA");
    fs::permissions(p / "ALPHA", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(run(p, "").code, 0);
    fs::permissions(p / "ALPHA", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(differences(before, snapshot(p / "ALPHA")), std::vector<std::string>{});
    EXPECT_EQ(run(p, "").code, 0);
    EXPECT_EQ(differences(want, snapshot(p)), std::vector<std::string>{});
}

}  // namespace
