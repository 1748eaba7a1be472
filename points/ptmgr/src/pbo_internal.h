// The point edit object's work point and the value layouts of its fields,
// shared by the edit object and the objects that decide about existing
// numbers.
#pragma once

#include <cstdint>
#include <functional>

#include "ptbase/records.h"
#include "screen/registry.h"

namespace ptmgr::pbo {

// Field codes.
constexpr int16_t kNumber = 800, kCode = 801, kRemark = 802, kMarked = 900, kPoint3d = 901, kPosition = 902,
                  kHeight = 903, kSurveyMark = 904, kSecondaryPosition = 910, kSecondaryHeight = 911;
constexpr int16_t kFieldCodes[10] = {
    kNumber, kCode, kRemark, kMarked, kPoint3d, kPosition, kHeight, kSurveyMark, kSecondaryPosition, kSecondaryHeight};
// Largest value of a field in a value buffer (field 901).
constexpr int kValueSize = 36;

// Roles of field objects.
constexpr int16_t kRoleDefault = 700, kRoleChange = 701, kRoleInputCheck = 702, kRoleStoreCheck = 703,
                  kRoleExisting = 704;
// Requests to field objects.
constexpr int16_t kGiveDefault = 710, kChangeValue = 711, kCheckInput = 712, kCheckStore = 713, kDecide = 714,
                  kSetUp = 1000;
// Messages of the point edit object.
constexpr int16_t kMsgInput = 500, kMsgRegister = 501, kMsgNew = 502, kMsgRead = 503, kMsgTemplate = 504,
                  kMsgChange = 505, kMsgCheckAll = 506, kMsgCheckOne = 507, kMsgStore = 508, kMsgGet = 509,
                  kMsgSet = 510, kMsgPrompt = 520, kMsgTitle = 521, kMsgHelp = 522, kMsgMask = 523;

struct Work {
    ptbase::PKT_SATZ rec;
    double secondary_easting, secondary_northing;
    int16_t secondary_system;
    double secondary_height;
    int16_t secondary_height_system;
    int16_t position_valid, position_protected, height_valid, height_protected;
    int16_t secondary_valid, secondary_found, secondary_default;
    int16_t secondary_height_valid, secondary_height_found, secondary_height_default;
    int16_t marked;
};

// Copies field `code` between the work point and a value buffer (get:
// work to buffer). False for an unknown code.
bool field_access(Work& w, int16_t code, uint8_t* buffer, bool get);

// Reads a stored point into a work point (the state of a read point): 0,
// or the database's status.
[[nodiscard]] int16_t read_point(Work& w, int32_t index);
// Reads the secondary values of a stored point into the found systems (0
// for none) and values of a work point.
void read_secondary(Work& w, int32_t index);

// The handler of the point-input object.
PozHandler input_handler();

// The averaging dialog for the work point against the stored point of the
// index: 0 merge what the work point holds, above 0 store it under its
// (new) number, negative do not store. It may set the behaviour for the
// further points of the run.
int16_t averaging_dialog(int16_t edit, int32_t index, int16_t& override_behaviour);

// The point-data mask over the work point (mode and flags of PBO_PMSK):
// 1 left with Enter (checked and stored where asked), 0 with Esc.
int32_t point_mask(Work& work, int16_t mode, int16_t flags, int16_t prompt, int16_t title, int16_t help,
                   const std::function<int32_t()>& check, const std::function<int32_t()>& store);

}  // namespace ptmgr::pbo
