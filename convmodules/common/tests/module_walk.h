// A converter module's run with its k-th allocation refused, for every k:
// survey, convert, then the commit or, after a failed convert, the
// roll-back, as the converter drives them. No exception may reach the
// module's guard, a failed survey or convert answers a fatal status (-2 or
// -3), never "no work", and
// once a failed commit or roll-back is done again (as the converter's
// journal does in the next run) the project is the old one or the new one,
// never a mixture. A run that commits with a file left in the old form has
// reported an error. Steps in which a routine of another library let the
// refusal reach its guard are named, not judged.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "velk/guard.h"

namespace cvmod_test {

using ModuleRoutine = void (*)(const int16_t&, int16_t&);

// The names whose bytes differ between two readings of a project.
inline std::vector<std::string> differing(const cvmod_fuzz::Files& a, const cvmod_fuzz::Files& b) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
        if (b.count(name) == 0 || b.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : b)
        if (a.count(name) == 0) out.push_back(name);
    return out;
}

// The files with the date and time of a conversion marker ("am <date> um
// <time>") blanked: the walk's runs are minutes apart.
inline cvmod_fuzz::Files without_run_time(cvmod_fuzz::Files files) {
    static const std::regex stamp(" am [0-9.]{8,10} um [0-9]{2}:[0-9]{2}");
    for (auto& [name, bytes] : files) {
        const std::string text(bytes.begin(), bytes.end());
        const std::string blanked = std::regex_replace(text, stamp, " am <date> um <time>");
        if (blanked != text) bytes.assign(blanked.begin(), blanked.end());
    }
    return files;
}

// `lay` lays the project out anew and gives the module its state as at
// load; `files` reads the project; `reload` forgets what the run kept (the
// library loaded again). Returns the number of allocations of a clean run.
inline int64_t module_allocation_walk(const char* name, ModuleRoutine routine, const std::function<void()>& lay,
                                      const std::function<cvmod_fuzz::Files()>& files,
                                      const std::function<void()>& reload) {
    auto run = [routine](int16_t mode) {
        int16_t status = 77;
        routine(mode, status);
        return status;
    };
    struct Statuses {
        int16_t survey = 0, convert = 0, close = 0;
    } seen;
    auto drive = [&] {
        seen = Statuses{};
        seen.survey = run(0);
        if (seen.survey <= 0) return int64_t{0};
        seen.convert = run(1);
        seen.close = run(seen.convert < 0 ? 4 : 3);
        return int64_t{0};
    };
    lay();
    const cvmod_fuzz::Files old_project = files();
    drive();
    EXPECT_GT(seen.survey, 0) << name << ": the project has no work";
    EXPECT_GE(seen.convert, 0) << name;
    const cvmod_fuzz::Files new_project = files();
    std::set<std::string> others;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            lay();
            report() = Report{};
        },
        drive,
        [&](const plat_test::AllocStep& step, int64_t) {
            if (!step.refused) return;
            // A routine of another library that let the refusal reach its
            // guard answered its failure result, which may read as "no such
            // file": what the module made of it proves nothing here.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), name);
                others.insert(velk::guard_last_routine());
                return;
            }
            // A survey that could not list the project's files has no answer
            // "no work": the converter would skip the module and report the
            // project converted.
            if (seen.survey <= 0) {
                EXPECT_TRUE(seen.survey == -2 || seen.survey == -3) << "survey " << seen.survey;
            }
            if (seen.convert < 0) {
                EXPECT_TRUE(seen.convert == -2 || seen.convert == -3) << seen.convert;
            }
            if (seen.close < 0) {
                reload();
                EXPECT_GE(run(seen.convert < 0 ? 4 : 3), 0) << "closing again";
            }
            const cvmod_fuzz::Files now = files();
            if (seen.survey > 0 && seen.convert >= 0) {
                if (now != new_project) {
                    EXPECT_GE(report().errors, 1)
                        << ::testing::PrintToString(differing(now, new_project)) << " statuses " << seen.survey << " "
                        << seen.convert << " " << seen.close;
                }
            } else {
                EXPECT_TRUE(now == old_project) << ::testing::PrintToString(differing(now, old_project));
            }
        });
    for (const std::string& r : others) std::printf("%s: refused inside %s\n", name, r.c_str());
    return allocations;
}

}  // namespace cvmod_test
