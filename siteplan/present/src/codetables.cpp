// The active representation kept with the site-plan settings: the group
// record and the handles of the open active tables.
#include "sitelib/codetables.h"

#include <cstring>

#include "present_internal.h"
#include "sitelib/settings.h"
#include "velk/le.h"

namespace sitelib {
namespace present {

static_assert(kGroupRecordLength == kGroupRecordSize, "group record layout");
static_assert(kAtGroupTables + kGroupSlots * kGroupTableNameLength == kGroupRecordLength, "group record layout");

void clear_active() {
    ActiveRepresentation& a = active();
    std::memset(a.record.data(), ' ', kGroupNameLength + kDesignationLength);
    velk::put_le16(a.record.data() + kAtGroupOrigin, static_cast<uint16_t>(-1));
    std::memset(a.record.data() + kAtGroupTables, 0, kGroupSlots * kGroupTableNameLength);
    a.handles.fill(0);
}

// The record starts cleared, as after KTB_RESET.
ActiveRepresentation& active() {
    static ActiveRepresentation s = [] {
        ActiveRepresentation fresh;
        std::memset(fresh.record.data(), ' ', kGroupNameLength + kDesignationLength);
        velk::put_le16(fresh.record.data() + kAtGroupOrigin, static_cast<uint16_t>(-1));
        return fresh;
    }();
    return s;
}

}  // namespace present

void active_group_record(uint8_t* out) { std::memcpy(out, present::active().record.data(), kGroupRecordSize); }

void set_active_group_record(const uint8_t* record) {
    std::memcpy(present::active().record.data(), record, kGroupRecordSize);
}

void codetables_reset() { present::clear_active(); }

}  // namespace sitelib

int16_t KTB_RESET(const int16_t&) {
    sitelib::codetables_reset();
    return 0;
}

namespace {
// The settings record keeps the group record; the store lies below.
[[gnu::constructor]] void keep_group_record() {
    sitelib::set_group_record_keeper(
        {sitelib::active_group_record, sitelib::set_active_group_record, KTB_SICHERN, KTB_RESET});
}
}  // namespace
