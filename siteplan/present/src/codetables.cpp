// The active representation group record and the table handles that go
// with it. Loading and releasing the code-table objects and the tables
// named in the record belong to the presentation proper; here the record
// is kept so that the site-plan settings can load and save it.
#include "sitelib/codetables.h"

#include <array>
#include <cstring>

#include "velk/le.h"

namespace sitelib {
namespace {

constexpr int32_t kNameOffset = 0, kNameLength = 8;
constexpr int32_t kDesignationOffset = 8, kDesignationLength = 40;
constexpr int32_t kOriginOffset = 48;
constexpr int32_t kTablesOffset = 50, kTableNameLength = 30, kTableCount = 8;
constexpr int16_t kNoGroup = -1;
static_assert(kTablesOffset + kTableCount * kTableNameLength == kGroupRecordSize, "group record layout");

struct State {
    std::array<uint8_t, kGroupRecordSize> record{};
    std::array<int16_t, kTableCount> handles{};
};

void clear(State& s) {
    std::memset(s.record.data() + kNameOffset, ' ', kNameLength);
    std::memset(s.record.data() + kDesignationOffset, ' ', kDesignationLength);
    velk::put_le16(s.record.data() + kOriginOffset, static_cast<uint16_t>(kNoGroup));
    std::memset(s.record.data() + kTablesOffset, 0, kTableCount * kTableNameLength);
    s.handles.fill(0);
}

// The record starts cleared, as after KTB_RESET.
State& state() {
    static State s = [] {
        State fresh;
        clear(fresh);
        return fresh;
    }();
    return s;
}

}  // namespace

void active_group_record(uint8_t* out) { std::memcpy(out, state().record.data(), kGroupRecordSize); }

void set_active_group_record(const uint8_t* record) { std::memcpy(state().record.data(), record, kGroupRecordSize); }

void codetables_reset() { clear(state()); }

}  // namespace sitelib

void KTB_LADEN(const int16_t&, const uint8_t* group_record) {
    if (group_record != nullptr) sitelib::set_active_group_record(group_record);
}

void KTB_SICHERN(const int16_t&) {}

int16_t KTB_RESET(const int16_t&) {
    sitelib::codetables_reset();
    return 0;
}
