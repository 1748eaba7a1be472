// Coordinate and height fields with a protection and a validity switch
// beside them: the values take input only while the value is valid and not
// protected, and are locked again as soon as either switch is turned.
#include <cstring>

#include "ptmgr/coordfield.h"
#include "ptmgr/heightfield.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/messages.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// Joins a value object and up to two yes/no switch objects into one mask object that passes field
// messages on to them. MAF_KOOR_S and MAF_HOE_S create the value object and hand it to make, which
// adds the switches, registers handler and fills the SwitchField record. From then on handler
// chooses the part to serve by the message's field number or by the remembered cursor field. The
// record holds the addresses of the caller's switch variables, which values_open reads afresh at
// each check, so they must outlive the object.
constexpr int16_t kDisplayOnly = 0x100;

#pragma pack(push, 2)
// Slots are packed without gaps: two coordinates with only a validity switch use slots 0 to 2, and
// slot 3 stays 0.
struct SwitchField {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t protection;
    velk::addr32_t validity;
    int16_t values;      // number of value fields (2 coordinates, 1 height)
    int16_t fields[4];   // value fields, then the switches (0 when absent)
    int16_t objects[4];  // the object serving each field
    int16_t current;     // index into fields, -1 none
};
#pragma pack(pop)

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int16_t switch_value(velk::addr32_t at) { return at == 0 ? int16_t{0} : *velk::from_addr<int16_t>(at); }

// The index of field b among the object's fields, -1 when none.
int index_of(const SwitchField& s, int16_t field) {
    // Unused slots hold 0, so field number 0, which arg16 also gives for a null pointer, must not
    // match one.
    for (int i = 0; i < 4; ++i)
        if (s.fields[i] != 0 && s.fields[i] == field) return i;
    return -1;
}

bool is_value(const SwitchField& s, int i) { return i >= 0 && i < s.values; }

// An absent switch never locks the values. Protection locks on any nonzero value, while validity
// opens only on exactly 1.
bool values_open(const SwitchField& s) {
    const bool protected_ = s.protection != 0 && switch_value(s.protection) != 0;
    const bool valid = s.validity == 0 || switch_value(s.validity) == 1;
    return !protected_ && valid && (s.options & kDisplayOnly) == 0;
}

// Enables or locks every value field; redraws them when asked.
void lock(SwitchField& s, bool redraw) {
    int16_t none = 0;
    for (int i = 0; i < s.values; ++i) {
        int16_t field = s.fields[i];
        POZ_CALL(values_open(s) ? msg::kFldEnable : msg::kFldDisable, s.objects[0], &none, &field);
        if (redraw) POZ_CALL(msg::kFldReload, s.objects[0], &none, &field);
    }
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(SwitchField);
    auto* s = static_cast<SwitchField*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(s) + sizeof(screen::PozHeader), 0,
                        sizeof(SwitchField) - sizeof(screen::PozHeader));
            s->current = -1;
            return 0;
        // Starting at the last value slot deletes the shared object once: coordinates go through
        // slots 1 to 3, a height through 0 to 3.
        case screen::kPozMsgDeleted:
            // The value fields share one object.
            for (int i = s->values - 1; i < 4; ++i)
                if (s->objects[i] > 0) POZ_LOE(s->objects[i]);
            std::memset(s->objects, 0, sizeof s->objects);
            return 0;
        case msg::kFldDefine: return 0;
        case msg::kFldPick: return s->objects[0] > 0 ? POZ_CALL(message, s->objects[0], a, b) : 0;
        default: break;
    }
    // A key and the focus messages go to the field with the cursor.
    const bool focus = message == msg::kFldKey || (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast);
    // With current still -1, key and focus messages find no slot and are answered with 0.
    const int at = focus ? s->current : index_of(*s, arg16(b));
    if (at < 0 || s->objects[at] <= 0) return 0;
    if (message == msg::kFldEnter) s->current = static_cast<int16_t>(at);
    const int32_t answer = POZ_CALL(message, s->objects[at], a, b);
    // The part binds its field first; if the values are locked, the field is then disabled and bit
    // 0 leaves the answer, so 3 becomes 2.
    if (message == msg::kFldBind && is_value(*s, at) && !values_open(*s)) {
        int16_t none = 0, field = s->fields[at];
        POZ_CALL(msg::kFldDisable, s->objects[0], &none, &field);
        return answer & ~int32_t{1};
    }
    // The switch's own object has handled the leave by now, so the value fields are set by the
    // state it left behind.
    if (message == msg::kFldLeave && !is_value(*s, at)) lock(*s, true);
    return answer;
}

// Takes ownership of value_object: on each failure after the first check it is deleted here
// together with the switches made so far, and the failing call's code is returned.
int16_t make(int16_t options, int16_t values, int16_t value_object, velk::addr32_t protection, bool with_protection,
             velk::addr32_t validity, bool with_validity, int16_t field) {
    if (value_object <= 0) return value_object;
    const int16_t display = static_cast<int16_t>(options & kDisplayOnly), zero = 0;
    int16_t next = static_cast<int16_t>(field + values);
    int16_t switches[2] = {0, 0}, numbers[2] = {0, 0};
    const bool wanted[2] = {with_protection && protection != 0, with_validity && validity != 0};
    const velk::addr32_t variables[2] = {protection, validity};
    for (int k = 0; k < 2; ++k) {
        if (!wanted[k]) continue;
        // Numbers run on only for wanted switches: coordinates at field 5 put protection at 7 and
        // validity at 8, or validity at 7 when it stands alone.
        numbers[k] = next++;
        switches[k] = MAF_JANE(display, variables[k], zero, numbers[k]);
        if (switches[k] <= 0) {
            const int16_t failed = switches[k];
            for (int16_t h : switches)
                if (h > 0) POZ_LOE(h);
            POZ_LOE(value_object);
            return failed;
        }
    }
    const PozHandler h = handler;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) {
        for (int16_t w : switches)
            if (w > 0) POZ_LOE(w);
        POZ_LOE(value_object);
        return handle;
    }
    // The record is filled only after POZ_NEU, because the created message clears everything
    // behind the header.
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* s = velk::from_addr<SwitchField>(at);
    s->options = options;
    // An unwanted switch is stored as address 0 even if the caller gave a variable, so values_open
    // ignores it.
    s->protection = wanted[0] ? protection : 0;
    s->validity = wanted[1] ? validity : 0;
    s->values = values;
    for (int16_t v = 0; v < values; ++v) {
        s->fields[v] = static_cast<int16_t>(field + v);
        s->objects[v] = value_object;
    }
    int slot = values;
    for (int k = 0; k < 2; ++k) {
        if (switches[k] <= 0) continue;
        s->fields[slot] = numbers[k];
        s->objects[slot++] = switches[k];
    }
    return handle;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_KOOR_S(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                   const velk::addr32_t& index, const velk::addr32_t& protection, const velk::addr32_t& validity,
                   const int16_t& field) {
    const int16_t coordinates = MAF_KOOR(options, easting, northing, index, field);
    // A switch needs both its option bit and a nonzero address; options 0x3000 asks for both
    // switches.
    return make(options, 2, coordinates, protection, (options & 0x1000) != 0, validity, (options & 0x2000) != 0, field);
}

int16_t MAF_HOE_S(const int16_t& options, const velk::addr32_t& height, const velk::addr32_t& protection,
                  const velk::addr32_t& validity, const int16_t& field) {
    const int16_t state = 7;
    const int16_t value = MAF_HOE(options, state, height, field);
    return make(options, 1, value, protection, (options & 16) != 0, validity, (options & 32) != 0, field);
}
