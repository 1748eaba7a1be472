// The module frame (cvmod/frame.h).
#include "cvmod/frame.h"

#include <new>

#include "conv/conv75.h"
#include "cvmod/message.h"
#include "cvmod/report.h"

namespace cvmod {

// Picks at most one step by the action and hands it the caller's status to fill in. An action
// whose step is null runs nothing: a roll-back without one answers 0 if closing_keeps_status is
// off.
void run(int16_t action, int16_t& status, const Steps& steps) {
    const bool opening = action == conv::kActionSurvey || action == conv::kActionConvert;
    // With closing_keeps_status set, an action other than survey or convert finds the caller's
    // value untouched: 77 stays 77, even for an unknown action.
    if (opening || !steps.closing_keeps_status) status = 0;
    Step step = nullptr;
    switch (action) {
        case conv::kActionSurvey: step = steps.survey; break;
        case conv::kActionConvert: step = steps.convert; break;
        case conv::kActionCommit: step = steps.commit; break;
        case conv::kActionRollBack: step = steps.roll_back; break;
        default:
            if (!steps.closing_keeps_status) status = steps.unknown;
            break;
    }
    // Work memory that cannot be had ends the step as a fatal failure the
    // converter sees (it rolls the run back, or its journal finishes the
    // commit or roll-back); nothing escapes to the converter.
    try {
        if (step != nullptr) step(status);
    } catch (const std::bad_alloc&) {
        // Replaces whatever the step had stored before it threw, even when closing_keeps_status is
        // set.
        status = kNoMemory;
    } catch (const ListingFailed&) {
        status = kListingFailed;
    }
}

namespace {

void aside_left(const char* aside, const MoveTexts& texts) {
    say(texts.not_deleted, {aside});
    warning();
}

// An error, where a leftover aside file is only a warning: here the wanted content did not get
// under the target's name.
void not_moved(const char* target, const char* replacement, const MoveTexts& texts) {
    say(texts.not_restored, {target, replacement});
    error();
}

}  // namespace

Replaced replace_reported(const char* target, const char* replacement, const char* aside, const MoveTexts& texts) {
    const Replaced r = replace_file(target, replacement, aside);
    switch (r) {
        case Replaced::kDone: break;
        case Replaced::kAsideLeft: aside_left(aside, texts); break;
        case Replaced::kFailed: not_moved(target, replacement, texts); break;
    }
    return r;
}

Restored restore_reported(const char* target, const char* backup, const char* aside, const MoveTexts& texts) {
    const Restored r = restore_backup(target, backup, aside);
    switch (r) {
        // No backup to restore is as silent as success; only the returned value tells the caller
        // which it was.
        case Restored::kNothing:
        case Restored::kDone: break;
        case Restored::kAsideLeft: aside_left(aside, texts); break;
        case Restored::kFailed: not_moved(target, backup, texts); break;
    }
    return r;
}

bool delete_reported(const char* name, int16_t not_deleted) {
    // The existence test comes first, so a missing file counts as deleted and a repeated call
    // stays silent.
    if (!file_exists(name) || delete_file(name) == 0) return true;
    say(not_deleted, {name});
    warning();
    return false;
}

}  // namespace cvmod
