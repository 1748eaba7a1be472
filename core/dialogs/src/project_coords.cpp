// PROJ_AUSD: the project coordinates in mask 724, checked against the
// limits a project may have before they are given back or stored.
#include "velk/project_coords.h"

#include <array>

#include "dialogs_internal.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"

namespace {

constexpr int16_t kMask = 724;
constexpr int16_t kHelp = 723;
constexpr int16_t kInvalid = 722;
constexpr int16_t kRecord = 20020;
constexpr int16_t kProjectFile = 2;
constexpr uint16_t kStoreBit = 0x8000;
constexpr double kLowest = -4000000.0, kHighest = 10000000.0;

}  // namespace

int16_t PROJ_AUSD(const int16_t& mode, double& max_east, double& max_north, double& min_east, double& min_north) {
    using velk::runinfo::ProjectCoords;
    // Field order of the mask: minimum easting, minimum northing, maximum easting, maximum northing.
    std::array<double, 4> v{0.0, 0.0, 100.0, 100.0};
    const int16_t start = static_cast<int16_t>(mode & 0xff);
    if (start == 1) {
        const ProjectCoords& c = velk::runinfo::coords();
        v = {c.min_east, c.min_north, c.max_east, c.max_north};
    } else if (start == 2) {
        v = {min_east, min_north, max_east, max_north};
    }

    // F1 in the mask shows its page even inside a dialog that pushed its own.
    const velk::help::Context help(kHelp, int16_t{1});
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t text = kMask, centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, centre, centre, fifth);
    if (mask < 0) return mask;
    double lowest = kLowest, highest = kHighest;
    std::array<int16_t, 4> handles{};
    for (int16_t i = 0; i < 4; ++i) {
        const int16_t no_flags = 0, display = 12, decimals = 3, options = velk::edit::kEnabled | velk::edit::kSelectAll;
        const int16_t size = 8, field = static_cast<int16_t>(i + 1), one = 1;
        const velk::addr32_t at = velk::to_addr(&v[static_cast<size_t>(i)]);
        handles[static_cast<size_t>(i)] = EDT_REAL(no_flags, display, decimals, options, at, size, field);
        const int16_t h = handles[static_cast<size_t>(i)];
        if (h > 0) {
            const int16_t minimum = 1, maximum = 2, standard = 0;
            EDT_MIMA(minimum, velk::to_addr(&lowest), standard, h);
            EDT_MIMA(maximum, velk::to_addr(&highest), standard, h);
        }
        // A field that could not be made goes to the mask as its failure:
        // the mask then does not run.
        MSK_FELD(one, h, field, mask);
    }

    int16_t result = -2;
    for (;;) {
        int16_t key = 0;
        const int16_t run = 0;
        const int16_t answer = MSK_BEARB(run, mask, key);
        // A mask that could not run confirmed nothing: its failure is the
        // answer and nothing is stored.
        const velk::mask::Outcome outcome = velk::mask::outcome(answer);
        if (outcome == velk::mask::Outcome::kFailed) {
            result = answer;
            break;
        }
        if (outcome == velk::mask::Outcome::kCancelled) break;
        ProjectCoords c{v[0], v[1], v[2], v[3], 0};
        if (!velk::runinfo::coords_valid(c)) {
            velk::dialogs::message_box(0, 0, kInvalid, kHelp);
            continue;
        }
        min_east = v[0], min_north = v[1], max_east = v[2], max_north = v[3];
        if ((static_cast<uint16_t>(mode) & kStoreBit) != 0) {
            ProjectCoords& stored = velk::runinfo::coords();
            stored = c;
            const int16_t kind = kProjectFile, record = kRecord, length = sizeof stored;
            // A record that does not reach the file stays marked, so the
            // end of the program writes it.
            if (CNFSHR(kind, record, &stored, length) < 0) stored.write_back |= 1;
        }
        result = 0;
        break;
    }
    // The fields first: closing the mask's window takes its objects along.
    for (int16_t h : handles)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    return result;
}
