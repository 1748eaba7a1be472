// Format definitions of the foreign formats: the record file with its
// phase list, record descriptions and assignment lists; binding program
// variables to parameters, reading records and writing phases.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "dindex/dindex.h"
#include "filesys/fnames.h"
#include "foreign_internal.h"
#include "screen/registry.h"
#include "sitelib/namelist.h"
#include "sitelib/protocol.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib {

// From the instance.
void instance_start(int16_t handle, ForeignLayout& l, bool reading);
// As the callers here read the answer, 0 means the record goes on in another line, a positive
// value that it is complete, a negative one that it failed.
int16_t instance_take_line(int16_t handle, const char* line, ForeignLayout& l);
int16_t instance_end_read(int16_t handle, ForeignLayout& l);
int16_t instance_start_write(int16_t handle, ForeignLayout& l);
// Fills one line of the record. The answer 1 marks the last line, a negative one a failure, and
// any other asks for a further call.
int16_t instance_build_line(int16_t handle, char* line, ForeignLayout& l);
int16_t line_fits(const ForeignLayout& l, const char* line);
int16_t instance_read_direct(int16_t handle, const char* line, ForeignLayout& l);

namespace {

constexpr int16_t kTxtApplications = 4410, kTxtPhases = 4412, kTxtMessages = 4415;
constexpr int32_t kMessageEntry = 104, kMessageTable = 1664;
// One entry of the application and phase tables: a two-byte number, then the name.
constexpr int32_t kNameEntry = 43;
// Kept below 32767 because record lengths go to and from the record file as int16_t.
constexpr int32_t kMaxRecordBytes = 32752;
constexpr int32_t kHeaderSize = 100;
constexpr int32_t kParameterRecord = 88;

// One record description of the file, under its record number. Section 0 of the list holds the
// record's own data and sections from 1 up its fields. Without a section 1 there is no
// identification field, so the description can only serve as the fallback in `recognise`.
struct Description {
    int32_t record = 0;
    ForeignList list;
    bool has_field1 = false;
    mutable ForeignLayout* layout = nullptr;  // once compiled; gone with the descriptions
};

// What one definition handle stands for. The record file `set` is closed together with the object,
// whereas `instance`, `data` and `protocol` are handles linked in from outside and are not closed
// here. The rest is a cache built on demand from the record file, so a change to its records must
// reset it, as `VBFF_SHR` and `VBFF_LOE` do.
struct Definition {
    int16_t mode = 0;
    int16_t application = 0;
    std::string file;
    int16_t set = 0;
    int16_t instance = 0, data = 0, protocol = 0;
    int16_t type_mask = 0;
    bool described = false;
    std::vector<Description> descriptions;
    // Holds the bound slots as well as the compiled form, so clearing it also drops the bindings
    // made by `VBFF_ZVAR`. A map, because descriptions and callers keep pointers to its elements
    // while further layouts are added.
    std::map<int32_t, ForeignLayout> layouts;
    int32_t line_need = 0;  // columns of a line any layout reads; 0 until planned
    // Descriptions that did not compile, remembered so that they are not compiled again for every
    // line read.
    std::map<int32_t, bool> refused;
    bool phases_loaded = false, assignments_loaded = false;
    ForeignList phases, assignments;
};

std::map<int16_t, Definition>& definitions() {
    static std::map<int16_t, Definition> d;
    return d;
}
// The last one found, asked for again on every record; forgotten when
// any is deleted (map nodes otherwise stay where they are).
int16_t g_last_handle = 0;
Definition* g_last = nullptr;
__attribute__((noinline)) Definition* find_again(int16_t handle) {
    auto it = definitions().find(handle);
    if (it == definitions().end()) return nullptr;
    g_last_handle = handle;
    g_last = &it->second;
    return g_last;
}
// The null test matters as much as the handle: a delete resets `g_last` but leaves
// `g_last_handle`, so a handle number given out again would otherwise reach an erased entry.
inline Definition* find(int16_t handle) {
    return g_last != nullptr && handle == g_last_handle ? g_last : find_again(handle);
}

// Takes at most `max` characters from offset `from`, cut at the first NUL and stripped of trailing
// blanks. A missing or too short record gives an empty name, so callers may pass the result of
// `get` unchecked.
std::string name_of(const std::string* field, size_t from, size_t max) {
    if (field == nullptr || field->size() <= from) return std::string();
    std::string s = field->substr(from, max);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// Turns a caller's fixed-length text into a string: "ROAD   " with length 7 becomes "ROAD". A null
// pointer or a length of zero or less gives an empty string.
std::string arg_text(const char* p, int32_t n) {
    if (p == nullptr || n <= 0) return std::string();
    std::string s(p, static_cast<size_t>(n));
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
bool same_name(const std::string& a, const std::string& b) {
    return TXT_NGLCH(int16_t{0}, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())) ==
           1;
}

// Reads record n (or the next of a walk) of the record file.
int16_t read_record(int16_t set, int16_t& mode, int32_t& record, std::vector<uint8_t>& out, int16_t& type) {
    // The whole buffer is handed to the read and cut to the reported length afterwards. The clamp
    // keeps a negative length from turning into a huge size.
    out.assign(kMaxRecordBytes, 0);
    int16_t length = 0;
    const int16_t rc = MDB_LES(mode, set, record, velk::to_addr(out.data()), int16_t{kMaxRecordBytes}, length, type);
    if (rc < 0) return rc;
    out.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, kMaxRecordBytes)));
    return 0;
}

// Memory refused part-way leaves no half list taken as the whole: the next
// use reads them again.
void load_descriptions_now(Definition& d) {
    // The flag drops first and rises again only after the complete list is in place. An exception
    // in between therefore leaves the definition marked as not loaded, and `load_descriptions`
    // starts afresh.
    d.described = false;
    d.descriptions.clear();
    int16_t mode = 1, type = 0;
    int32_t record = 0;
    std::vector<uint8_t> data;
    std::vector<Description> read;
    // Mode 1 walks through the records starting from record 0. The walk ends when a read is
    // refused; the guard only bounds it should that never happen.
    for (int guard = 0; guard < 1000000; ++guard) {
        if (read_record(d.set, mode, record, data, type) < 0) break;
        if (type != kDefRecord) continue;
        Description desc;
        desc.record = record;
        // A damaged description is left out and the others stay usable. A phase entry that names
        // its record then finds no layout.
        if (!parse_list(data.data(), static_cast<int32_t>(data.size()), desc.list)) continue;
        desc.has_field1 =
            std::find(desc.list.sections.begin(), desc.list.sections.end(), 1) != desc.list.sections.end();
        read.push_back(std::move(desc));
    }
    d.descriptions = std::move(read);
    d.described = true;
}

inline void load_descriptions(Definition& d) {
    if (!d.described) load_descriptions_now(d);
}

// Searches the record file for the first record of the given type and parses that one; later ones
// of the same type are not looked at. False means none was found or it is damaged. `bind` and
// `phase_entries` go on with what they got, so a missing list acts as an empty one.
bool load_list(Definition& d, int16_t type, ForeignList& out) {
    int16_t mode = 1, t = 0;
    int32_t record = 0;
    std::vector<uint8_t> data;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (read_record(d.set, mode, record, data, t) < 0) return false;
        if (t == type) return parse_list(data.data(), static_cast<int32_t>(data.size()), out);
    }
    return false;
}

const Description* description(Definition& d, int32_t record) {
    load_descriptions(d);
    for (const Description& desc : d.descriptions)
        if (desc.record == record) return &desc;
    return nullptr;
}

// The compiled layout of a description, made on first use.
ForeignLayout* layout_of(Definition& d, int32_t record) {
    // The outcome is remembered either way, as a layout or as a refusal. The pointer handed out
    // stays good while other layouts are added, since map elements do not move, and ends when
    // `layouts` is cleared.
    auto it = d.layouts.find(record);
    if (it != d.layouts.end()) return &it->second;
    if (d.refused.count(record) != 0) return nullptr;
    const Description* desc = description(d, record);
    ForeignLayout l;
    if (desc == nullptr || !compile_layout(desc->list, record, l)) {
        d.refused[record] = true;
        return nullptr;
    }
    return &d.layouts.emplace(record, std::move(l)).first->second;
}

// Tells whether the bound variable holds something to write. Numbers count as undefined at their
// marker value or when the variable is too short for the type, a text when nothing but blanks
// stands before its NUL. The caller must have made sure that `variable` is not 0.
bool defined_value(const ForeignSlot& s) {
    const auto* p = velk::from_addr<const uint8_t>(static_cast<velk::addr32_t>(s.variable));
    switch (s.type) {
        case kTypeReal: return s.value_length >= 8 && velk::get_f64(p) != kUndefinedReal;
        case kTypeInteger: return s.value_length >= 4 && velk::get_i32(p) != kUndefinedInteger;
        default: {
            const auto* c = reinterpret_cast<const char*>(p);
            // The text may fill its variable without a NUL, so the search stops at the variable's
            // length. Three blanks and a NUL in a variable of 10 give n = 3 and count as
            // undefined.
            const size_t n = strnlen(c, static_cast<size_t>(std::max<int32_t>(s.value_length, 0)));
            return std::string(c, n).find_first_not_of(' ') != std::string::npos;
        }
    }
}

// The bound fields' hand-out, gathered again whenever one is bound.
// Made aside and then swapped in: refused memory leaves the old list whole.
void gather_handout(ForeignLayout& l) {
    std::vector<ForeignHandout> handout;
    for (int i = 1; i <= l.highest; ++i) {
        const ForeignSlot& s = l.slots[static_cast<size_t>(i)];
        const ForeignField& f = l.fields[static_cast<size_t>(i)];
        if (!s.bound || s.variable == 0 || !f.present) continue;
        ForeignHandout h;
        h.variable = s.variable;
        h.value_offset = f.value_offset;
        h.length = static_cast<uint32_t>(std::max<int32_t>(s.value_length, 0));
        // The smaller of both lengths, so neither side is overrun. A text variable of 20 on a
        // field value of 12 gets copied = 12; reading then zeroes the other 8 bytes.
        h.copied = std::min<uint32_t>(h.length, static_cast<uint32_t>(f.value_length));
        h.text = s.type == kTypeText;
        // Texts stay out of the quick path even at 4 or 8 bytes, because their last byte must
        // still be set to NUL after the copy.
        if (!h.text && h.length == h.copied && (h.length == 8 || h.length == 4))
            h.whole = static_cast<uint8_t>(h.length);
        handout.push_back(h);
    }
    l.handout.swap(handout);
}

// Connects a program variable to the fields that the assignment list gives for a parameter. The
// list names them as "record>field", and each is looked up among the descriptions, checked for
// type and length, and entered in a slot of the compiled layout. One field bound is enough for the
// answer 0. Otherwise the answer is that of the last failure that set `result`: -10 layout
// refused, -3 field number too high, -2 slot taken, and -1 if there was none.
int16_t bind(Definition& d, int16_t mode, const std::string& parameter, int32_t caller_value, int32_t variable) {
    // Loaded once, and marked as loaded even when the record file has no such list; the parameter
    // is then simply not found. The list's record type is offset by the application number, so
    // several applications can keep their own lists in one file.
    if (!d.assignments_loaded) {
        ForeignList assignments;
        load_list(d, static_cast<int16_t>(kDefAssignments + d.application), assignments);
        d.assignments = std::move(assignments);
        d.assignments_loaded = true;
    }
    int section = -1;
    const std::string* head = nullptr;
    for (int s : d.assignments.sections) {
        const std::string* r = d.assignments.get(s, 1);
        // A section's record of type 1 holds the value type in bytes 0 and 1, the length in bytes
        // 2 to 5 and the parameter name from byte 6. The size test makes sure that type and length
        // can be read below.
        if (r != nullptr && r->size() >= 6 && same_name(name_of(r, 6, 82), parameter)) {
            section = s;
            head = r;
            break;
        }
    }
    const auto report = [&](int16_t number, const std::vector<std::string>& inserts, const std::string& key) {
        if (d.protocol > 0) foreign_message(d.protocol, 0, number, key, inserts);
    };
    if (section < 0) {
        report(202, {parameter}, std::string());
        return -1;
    }
    const auto* h = reinterpret_cast<const uint8_t*>(head->data());
    const int16_t type = velk::get_i16(h);
    const int32_t length = velk::get_i32(h + 2);
    // The parameter's default goes into the variable before any field is looked up, so it is there
    // even when nothing gets bound. The copy stops at the shorter of the default and the declared
    // length, and the caller's variable must have room for that length.
    if (const std::string* def = d.assignments.get(section, 2); def != nullptr && variable != 0 && length > 0)
        std::memcpy(velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(variable)), def->data(),
                    std::min<size_t>(def->size(), static_cast<size_t>(length)));
    int bound = 0;
    int16_t result = -1;
    // The assigned fields are the records of type 10, 11 and so on. The first gap ends the list,
    // so an entry behind a gap is not seen.
    for (int t = 10; t < 255; ++t) {
        const std::string* q = d.assignments.get(section, t);
        if (q == nullptr) break;
        const std::string qualified = name_of(q, 0, kQualifiedNameSize);
        const size_t gt = qualified.find('>');
        if (gt == std::string::npos) continue;
        // "POINT>HEIGHT" gives the record name "POINT" and the field name "HEIGHT". An entry
        // without ">" was passed over above.
        const std::string record_name = qualified.substr(0, gt), field_name = qualified.substr(gt + 1);
        load_descriptions(d);
        const Description* desc = nullptr;
        // The record name lies at the start of type 1 in section 0. With two descriptions of the
        // same name the first one read from the file is taken.
        for (const Description& x : d.descriptions)
            if (same_name(name_of(x.list.get(0, 1), 0, kSingleNameSize), record_name)) {
                desc = &x;
                break;
            }
        if (desc == nullptr) continue;
        int field = -1;
        for (int s : desc->list.sections) {
            // Section 0 describes the record itself. A field's name follows its two-byte kind,
            // hence the offset 2.
            if (s < 1) continue;
            if (same_name(name_of(desc->list.get(s, 1), 2, kSingleNameSize), field_name)) {
                field = s;
                break;
            }
        }
        if (field < 0) continue;
        const std::string* t1 = desc->list.get(field, 1);
        const std::string* t5 = desc->list.get(field, 5);
        // Type 1 of a field section starts with the kind, type 5 with the value type and then the
        // length. The -1 put in for a missing type or length makes the comparisons below refuse
        // the field, provided the parameter's own values are not -1.
        const int16_t kind =
            t1 != nullptr && t1->size() >= 2 ? velk::get_i16(reinterpret_cast<const uint8_t*>(t1->data())) : int16_t{0};
        const int16_t ftype = t5 != nullptr && t5->size() >= 2
                                  ? velk::get_i16(reinterpret_cast<const uint8_t*>(t5->data()))
                                  : int16_t{-1};
        const int32_t flength =
            t5 != nullptr && t5->size() >= 6 ? velk::get_i32(reinterpret_cast<const uint8_t*>(t5->data()) + 2) : -1;
        // Fields of kind 2 cannot be bound in mode 1. Like the type and length refusals after it,
        // this leaves `result` alone, so a parameter that meets nothing else ends with -1 and
        // message 202 as well.
        if (kind == 2 && mode == 1) {
            report(205, {parameter, qualified}, qualified);
            continue;
        }
        if (ftype != type) {
            report(206, {parameter, qualified}, qualified);
            continue;
        }
        // Numbers must agree in length exactly. Texts of different length are still bound, with a
        // message where characters can be lost: in mode 0 when the variable is shorter than the
        // field, in mode 1 when it is longer. A variable of 10 on a field of 16 gives message 208
        // in mode 0 and none in mode 1.
        if (flength != length) {
            if (type != kTypeText) {
                report(207, {parameter, qualified}, qualified);
                continue;
            }
            if (mode == 0 && length < flength) report(208, {parameter, qualified}, qualified);
            if (mode == 1 && length > flength) report(209, {parameter, qualified}, qualified);
        }
        ForeignLayout* l = layout_of(d, desc->record);
        if (l == nullptr) {
            result = -10;
            continue;
        }
        // The slots are an array indexed by field number up to `kForeignMaxFields`, so this test
        // must stand before the access.
        if (field > kForeignMaxFields) {
            result = -3;
            continue;
        }
        ForeignSlot& slot = l->slots[static_cast<size_t>(field)];
        // One field takes one variable. The first binding stays, and the message names the
        // parameter that holds the slot.
        if (slot.bound) {
            result = -2;
            report(203, {parameter, qualified, slot.parameter}, qualified);
            continue;
        }
        slot.parameter = parameter;  // first: refused, the slot is still free
        slot.bound = true;
        slot.type = type;
        slot.value_length = length;
        slot.caller_value = caller_value;
        slot.variable = variable;
        try {
            gather_handout(*l);
        } catch (const std::bad_alloc&) {
            slot.bound = false;  // not half bound: the handout still lists the others
            throw;
        }
        ++bound;
        report(201, {parameter, qualified}, qualified);
    }
    if (bound > 0) return 0;
    // The closing message sums up a parameter with nothing bound. For -2 there is none, since 203
    // was already reported at the field.
    if (result == -10) report(200, {parameter}, std::string());
    if (result == -3) report(204, {parameter}, std::string());
    if (result == -1) report(202, {parameter}, std::string());
    return result;
}

// Lines are blanked only as far as a layout reads them.
__attribute__((noinline)) void plan_line_need(Definition& d) {
    load_descriptions(d);
    // Starts at 1 because 0 stands for "not planned yet"; without any pieces the planning would
    // otherwise run again for every line.
    int32_t need = 1;
    for (const Description& desc : d.descriptions) {
        const ForeignLayout* l = desc.layout != nullptr ? desc.layout : (desc.layout = layout_of(d, desc.record));
        if (l == nullptr) continue;
        // Columns count from 1: a piece at column 11 with length 5 ends in column 15, so 15
        // characters must be valid.
        for (const ForeignPiece& p : l->pieces) need = std::max(need, p.column + p.length - 1);
    }
    // The need is also the count of characters blanked in the line buffer, so it must not exceed
    // the buffer's size.
    d.line_need = std::min(need, kForeignLineSize);
}

// Keeps the end of the file (-1) apart from a read error (-2). Line content past `line_need` may
// be stale after a short line, which is harmless because no layout reads there.
inline int16_t read_line(Definition& d, char* line) {
    if (d.line_need == 0) plan_line_need(d);
    const int32_t rc = data_read_line(d.data, line, kForeignLineSize, d.line_need);
    if (rc == -1) return -1;
    return rc < 0 ? int16_t{-2} : int16_t{0};
}

// The description a line belongs to: 0 found, -1 none, -2 two without field 1.
int16_t recognise(Definition& d, const char* line, ForeignLayout*& chosen) {
    load_descriptions(d);
    ForeignLayout* fallback = nullptr;
    bool fallback_seen = false;
    for (const Description& desc : d.descriptions) {
        // The flag is separate from the pointer because a description that does not compile leaves
        // `fallback` null and must still count. The second one without field 1 ends the search at
        // once, unless a description before it already fitted.
        if (!desc.has_field1) {
            if (fallback_seen) return -2;
            fallback_seen = true;
            fallback = desc.layout != nullptr ? desc.layout : (desc.layout = layout_of(d, desc.record));
            continue;
        }
        ForeignLayout* l = desc.layout != nullptr ? desc.layout : (desc.layout = layout_of(d, desc.record));
        if (l == nullptr) continue;
        // The quick test answers -1 when it cannot decide, and then the general one is asked.
        // Descriptions are tried in the order they were read, and the first fit wins.
        int16_t fits = line_fits_directly(*l, line, g_foreign_direct);
        if (fits < 0) fits = line_fits(*l, line);
        if (fits == 1) {
            chosen = l;
            return 0;
        }
    }
    if (fallback == nullptr) return -1;
    chosen = fallback;
    return 0;
}

// Reads one record and hands its values to the bound variables. The answer is the number of
// variables served, 0 also for a line that no description fits; `read` stays null in that case.
// Negative answers are -1 for the end of the file, -2 for a read error, -3 for a record that could
// not be read and -10 for two descriptions without field 1. The variables are touched only after
// the whole record was read, so a failure leaves their old contents.
int16_t read_record(Definition& d, const ForeignLayout*& read) {
    char line[kForeignLineSize];
    const int16_t rc = read_line(d, line);
    if (rc != 0) return rc;
    ForeignLayout* l = nullptr;
    const int16_t found = recognise(d, line, l);
    if (found == -2) return -10;
    // An unknown line is no error: it is entered in the protocol with the data file's line count,
    // and the caller may go on with the next line.
    if (found == -1 || l == nullptr) {
        if (d.protocol > 0)
            foreign_message(d.protocol, 1, 215, std::string(), {std::to_string(FFDAT_INFO(int16_t{5}, d.data))});
        return 0;
    }
    if (l->direct.usable && g_foreign_direct) {
        if (instance_read_direct(d.instance, line, *l) != 0) return -3;
    } else {
        instance_start(d.instance, *l, false);  // the values are all set next
        initial_values(*l, l->values);
        int16_t more = instance_take_line(d.instance, line, *l);
        // A record may span several lines, each read into the same buffer. If the file ends or
        // fails inside the record the answer is -3, not -1, so a cut-off record is not taken for a
        // regular end.
        while (more == 0) {
            if (read_line(d, line) != 0) return -3;
            more = instance_take_line(d.instance, line, *l);
        }
        if (more < 0 || instance_end_read(d.instance, *l) != 0) return -3;
    }
    const uint8_t* values = l->values.data();
    // The list was gathered at binding time, so no slots are searched here. The offsets point into
    // `values`, while the variables are addresses in the caller's memory and must still be valid
    // at each read.
    for (const ForeignHandout& h : l->handout) {
        auto* v = velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(h.variable));
        const uint8_t* value = values + h.value_offset;
        // Numbers in fixed sizes, copied without a call.
        if (h.whole == 8) {
            std::memcpy(v, value, 8);
            continue;
        }
        if (h.whole == 4) {
            std::memcpy(v, value, 4);
            continue;
        }
        // For a text variable of 20 and a field value of 12 this copies 12 bytes, zeroes 8 and
        // sets byte 19 to NUL. With a variable of 10 it copies 10 and the NUL replaces the last of
        // them, so 9 characters remain.
        copy_short(v, value, h.copied);
        if (h.length > h.copied) zero_short(v + h.copied, h.length - h.copied);
        if (h.text && h.length > 0) v[h.length - 1] = 0;
    }
    read = l;
    return static_cast<int16_t>(l->handout.size());
}

// The entries of a phase: record numbers of descriptions; -2 for an entry
// of another kind.
int16_t phase_entries(Definition& d, int16_t phase, std::vector<int32_t>& out) {
    if (!d.phases_loaded) {
        ForeignList phases;
        load_list(d, kDefPhases, phases);
        d.phases = std::move(phases);
        d.phases_loaded = true;
    }
    // The entries are the records of type 10 onwards in the section numbered like the phase, up to
    // the first gap. Each needs a two-byte kind, which must be 1, and the four-byte record number
    // of a description. A phase without entries is valid and gives an empty list.
    for (int t = 10; t < 255; ++t) {
        const std::string* e = d.phases.get(phase, t);
        if (e == nullptr) break;
        if (e->size() < 6) return -2;
        const auto* p = reinterpret_cast<const uint8_t*>(e->data());
        if (velk::get_i16(p) != 1) return -2;
        out.push_back(velk::get_i32(p + 2));
    }
    return 0;
}

// First step of writing a phase: takes back the mark "values taken" and sets the values to their
// initial state, so nothing from an earlier round is written again. `phase_take` then collects
// values, once or for several groups, and `phase_close` writes the records.
int16_t phase_open(Definition& d, int16_t phase) {
    std::vector<int32_t> entries;
    if (const int16_t rc = phase_entries(d, phase, entries); rc != 0) return rc;
    for (int32_t r : entries) {
        ForeignLayout* l = layout_of(d, r);
        if (l == nullptr) return -10;
        l->flags &= static_cast<uint16_t>(~1u);
        if (!l->values.empty()) initial_values(*l, l->values);
    }
    return 0;
}

// Copies the variables of one parameter group into the records of a phase. Nothing is written to
// the file yet, and calls for different groups add up in the same records.
int16_t phase_take(Definition& d, int16_t phase, const std::string& group) {
    std::vector<int32_t> entries;
    if (const int16_t rc = phase_entries(d, phase, entries); rc != 0) return rc;
    for (int32_t r : entries) {
        ForeignLayout* l = layout_of(d, r);
        if (l == nullptr) return -10;
        bool belongs = false;
        for (int i = 1; i <= l->highest; ++i) {
            const ForeignSlot& s = l->slots[static_cast<size_t>(i)];
            const ForeignField& f = l->fields[static_cast<size_t>(i)];
            if (!s.bound || s.variable == 0 || !f.present) continue;
            // The group is the part of the parameter name before ">": "POINT>X" belongs to
            // "POINT". A parameter without ">" is its own group.
            const std::string first = s.parameter.substr(0, s.parameter.find('>'));
            if (!same_name(first, group)) continue;
            // Set before the value is tested: a record of the group is written even if all its
            // variables are undefined. Those fields keep the values they had, which after
            // `phase_open` are the initial ones.
            belongs = true;
            if (!defined_value(s)) continue;
            uint8_t* v = l->values.data() + f.value_offset;
            // The shorter length counts, so a long text is cut to the field: a variable of 20 on a
            // field value of 12 copies 12 bytes, and byte 11 then becomes the NUL.
            const auto n = static_cast<size_t>(std::min(s.value_length, f.value_length));
            std::memcpy(v, velk::from_addr<const uint8_t>(static_cast<velk::addr32_t>(s.variable)), n);
            if (f.type == kTypeText && f.value_length > 0) v[f.value_length - 1] = 0;
        }
        if (belongs) l->flags |= 1;
    }
    return 0;
}

int16_t phase_close(Definition& d, int16_t phase) {
    std::vector<int32_t> entries;
    if (const int16_t rc = phase_entries(d, phase, entries); rc != 0) return rc;
    for (int32_t r : entries) {
        ForeignLayout* l = layout_of(d, r);
        if (l == nullptr) return -10;
        // Written are the records that got values through `phase_take` (bit 0) and those made of
        // constants alone (bit 1), which need no variables. The others of the phase are passed
        // over.
        if ((l->flags & 3) == 0) continue;
        if (instance_start_write(d.instance, *l) < 0) return -10;
        char line[kForeignLineSize];
        for (int guard = 0; guard < 100000; ++guard) {
            const int16_t rc = instance_build_line(d.instance, line, *l);
            if (rc < 0) return -10;
            // Trailing blanks are not written to the file; a line "AB" followed by blanks goes out
            // with n = 2.
            int32_t n = kForeignLineSize;
            while (n > 0 && line[n - 1] == ' ') --n;
            if (FFDAT_SHR(d.data, velk::to_addr(line), n) < 0 && n > 0) return -2;
            // A write of length 0 cuts the file at its position and puts no line there. For an
            // all-blank line the single blank is therefore what produces the line.
            if (n == 0 && FFDAT_SHR(d.data, velk::to_addr(" "), 1) < 0) return -2;
            if (rc == 1) break;
        }
    }
    return 0;
}

// The header is record -1, 100 bytes with the format version in the first two, low byte first, and
// zeros after it. `check_header` relies on this when a file is opened.
int16_t write_header(int16_t set) {
    uint8_t header[kHeaderSize] = {};
    velk::put_le16(header, static_cast<uint16_t>(kForeignVersion));
    int32_t minus_one = -1;
    return MDB_SHR(int16_t{0}, set, minus_one, velk::to_addr(header), int16_t{kHeaderSize}, int16_t{0});
}

// Answers -4 when the header cannot be read, is shorter than the version number, or carries
// another version.
int16_t check_header(int16_t set) {
    std::vector<uint8_t> data;
    int16_t mode = 0, type = 0;
    int32_t record = -1;
    if (read_record(set, mode, record, data, type) < 0 || data.size() < 2) return -4;
    return velk::get_i16(data.data()) == kForeignVersion ? int16_t{0} : int16_t{-4};
}

// Copies every record of the source into the target, emptied first.
int16_t copy_records_now(int16_t source, int16_t target) {
    if (MDB_LOE(int16_t{7}, target, int32_t{0}) < 0) return -1;  // never a mix of old and new
    std::vector<uint8_t> data;
    int16_t mode = 0, type = 0;
    int32_t record = -1;
    // The header goes first and by its own number, because the walk below starts after record 0
    // and does not deliver it as a record to copy.
    if (read_record(source, mode, record, data, type) < 0 || data.empty()) return -1;
    if (MDB_SHR(int16_t{0}, target, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()), type) < 0)
        return -1;
    // A walk over the records there are: a record deleted by the host
    // (`VBFF_LOE`) leaves a gap in the numbers, which must not end the copy.
    mode = 1;
    record = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (read_record(source, mode, record, data, type) < 0) break;
        if (record < 1 || data.empty()) continue;
        // Written under the same number, since phase entries refer to descriptions by record
        // number. The copy in `n` keeps the write from changing the walk's own position through
        // the reference.
        int32_t n = record;
        if (MDB_SHR(int16_t{0}, target, n, velk::to_addr(data.data()), static_cast<int16_t>(data.size()), type) < 0)
            return -1;
    }
    return 0;
}

// The same, answering -1 when memory is refused on the way (the target
// then holds part of the copy), so that the caller can put things back.
int16_t copy_records(int16_t source, int16_t target) {
    try {
        return copy_records_now(source, target);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

std::string bare_name(const std::string& file) {
    char path[80], name[14];
    velk::set_field(path, sizeof path, file);
    std::memset(name, ' ', sizeof name);
    GETFN(path, sizeof path, name, sizeof name);
    return velk::field_string(name, sizeof name);
}

// Looks the number up in a text table of 43-byte entries and returns the name as it is stored,
// with its padding. The buffer takes 64 entries, so at most those are searched. An empty string
// means not found; a negative answer of the read lets the loop end at once.
std::string table_name(int16_t text, int16_t number) {
    char buf[kNameEntry * 64];
    const int16_t got = PTX_LESB(text, int16_t{0}, buf, int16_t{sizeof buf});
    for (int32_t at = 0; at + kNameEntry <= got; at += kNameEntry)
        if (velk::get_i16(reinterpret_cast<const uint8_t*>(buf + at)) == number)
            return std::string(buf + at + 2, kSingleNameSize);
    return std::string();
}

}  // namespace

// A description in the file index, by where the file lies: 0 done, -1/-2
// (read/write) elsewhere.
int16_t foreign_description(const std::string& file, bool write, char* description, int32_t description_len) {
    int16_t reserved = 0;
    const int16_t where = DIS_PRJART(reserved, file.data(), static_cast<int32_t>(file.size()));
    if (where != 0 && where != 1) return write ? -2 : -1;
    const std::string name = bare_name(file);
    // An index is closed below only if this call opened it, shown by the answer 1. With another
    // answer the call still goes on and leaves the closing to others.
    const bool opened = where == 1 && INFOAUF(int16_t{10}) == 1;
    int16_t rc = 0;
    if (write)
        rc = INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, description_len);
    else
        rc = INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, description_len);
    // Closed after a read: nothing to lose.
    if (opened) (void)INFOZU(int16_t{10});
    return rc < 0 ? (write ? int16_t{-2} : int16_t{-1}) : int16_t{0};
}

void foreign_index_update(const std::string& file) {
    int16_t reserved = 0;
    const int16_t where = DIS_PRJART(reserved, file.data(), static_cast<int32_t>(file.size()));
    if (where != 0 && where != 1) return;
    const std::string name = bare_name(file);
    const bool opened = where == 1 && INFOAUF(int16_t{10}) == 1;
    UPDEINT(int16_t{0}, name.data(), static_cast<int32_t>(name.size()));
    // Best effort: the index entry is a view of the file, which the next scan of the folder renews.
    if (opened) (void)INFOZU(int16_t{10});
}

void foreign_message(int16_t protocol, int16_t mode, int16_t number, const std::string& name,
                     const std::vector<std::string>& inserts) {
    int16_t kind = 0;
    // The text must be fetched before the inserts are given, as they fill the places of this text.
    // A number without a text enters nothing.
    if (FF_MELDTXT(int16_t{0}, number, kind) != 0) return;
    // An empty insert still fills its "#", so the next one goes to its own.
    for (const std::string& s : inserts)
        PTVTXT(s.c_str(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
    // The key has the message number in its first two bytes and the name after it, padded with
    // blanks. A longer name is cut to the room that is left.
    uint8_t key[kForeignKeySize];
    std::memset(key, ' ', sizeof key);
    velk::put_le16(key, static_cast<uint16_t>(number));
    std::memcpy(key + 2, name.data(), std::min<size_t>(name.size(), kForeignKeySize - 2));
    // A protocol line: the export's own result is answered by its caller.
    (void)PROT_SHR(mode, protocol, number, kind, int16_t{-1}, "", 0, int16_t{0},
                   static_cast<int32_t>(velk::to_addr(key)));
}

int32_t vbff_obj_hand(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched. The header is all the registry stores for an object,
    // because its state lies in `definitions` under the handle.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    if (message == screen::kPozMsgCreated) {
        // Refused memory refuses the object: the registry takes it back.
        try {
            definitions()[handle] = Definition{};
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        // The object goes: every write to its set was answered when made.
        if (Definition* d = find(handle); d != nullptr && d->set > 0) (void)MDB_ZU(int16_t{2}, d->set);
        // Must be reset because the lookup just above has made this very entry the remembered one,
        // and the next line erases it.
        g_last = nullptr;
        definitions().erase(handle);
        return 0;
    }
    // The messages of the exported routines, answered as they answer: a
    // link is the other handle and the link number, with 1 to get it.
    switch (message) {
        case kVbffMsgLink: {
            if (a == nullptr || b == nullptr) return -1;
            // The first word is the handle to set or to get, the second the link number: 1
            // instance, 2 data file, 3 protocol.
            auto* words = static_cast<int16_t*>(a);
            const int16_t mode = *static_cast<const int16_t*>(b);
            switch (words[1]) {
                case 1: return VBFF_FBFF(mode, handle, words[0]);
                case 2: return VBFF_DAT(mode, handle, words[0]);
                case 3: return VBFF_PRT(mode, handle, words[0]);
                default: return -1;
            }
        }
        case kVbffMsgInfo: return a == nullptr ? -1 : VBFF_INFO(*static_cast<const int16_t*>(a), handle);
        default: return 0;
    }
}

}  // namespace sitelib

using sitelib::Definition;

// Opens a definition in one of four modes: 1 makes a named file, 11 a nameless one, 2 opens an
// existing file to work on it directly, and 12 opens one and works on a nameless copy. The answer
// is the handle, or -1 for no object or no memory, -2 for a wrong mode or a file failure, -3 when
// the open answers -263, and -4 for a wrong header.
int16_t VBFF_AUF(const int16_t& mode, const char* name, int32_t name_len, const int16_t& application) {
    if (mode != 1 && mode != 2 && mode != 11 && mode != 12) return -2;
    std::string file;
    try {
        file = sitelib::arg_text(name, std::min<int32_t>(name_len, 24));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const PozHandler handler = &sitelib::vbff_obj_hand;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (handle <= 0) return -1;
    int16_t set = 0, rc = 0;
    // The file is closed here through the local `set`. The object's own `set` is cleared before
    // the delete, so that its message handler does not close the file a second time.
    const auto fail = [&](int16_t status) {
        // The failure is answered already.
        if (set > 0) (void)MDB_ZU(int16_t{3}, set);
        if (Definition* x = sitelib::find(handle)) x->set = 0;
        POZ_LOE(handle);
        return status;
    };
    // Memory refused on the way takes back the object and a file opened
    // here, as any other failure does.
    try {
        Definition* d = sitelib::find(handle);
        d->mode = mode;
        d->application = application;
        d->file = file;
        switch (mode) {
            case 1:
                set = MDB_NEU(int16_t{1}, file.data(), static_cast<int32_t>(file.size()), int16_t{0}, int16_t{0},
                              int16_t{1});
                break;
            case 11: set = MDB_NEU(int16_t{0}, "", 0, int16_t{0}, int16_t{0}, int16_t{1}); break;
            default: {
                set = MDB_AUF(static_cast<int16_t>(mode == 2 ? 1 : 2), file.data(), static_cast<int32_t>(file.size()));
                if (set == -263) return fail(-3);
                break;
            }
        }
        if (set <= 0) {
            // Cleared so that `fail` does not try to close a status number as if it were a file.
            set = 0;
            return fail(-2);
        }
        if (mode == 2 || mode == 12) {
            if ((rc = sitelib::check_header(set)) != 0) return fail(rc);
        }
        if (mode == 12) {
            const int16_t work = MDB_NEU(int16_t{0}, "", 0, int16_t{0}, int16_t{0}, int16_t{1});
            if (work <= 0) return fail(-2);
            if (sitelib::copy_records(set, work) != 0) {
                // The failure is answered already.
                (void)MDB_ZU(int16_t{2}, work);
                return fail(-2);
            }
            // The source was only read: the copy is made.
            (void)MDB_ZU(int16_t{2}, set);
            // From here on `fail` must close the copy, the source being closed already.
            set = work;
        }
        if ((mode == 1 || mode == 11) && sitelib::write_header(set) < 0) return fail(-2);
        // Entered last, when the file is known to be good. Until then the object owns no file, and
        // closing it is up to `fail`.
        sitelib::find(handle)->set = set;
        return handle;
    } catch (const std::bad_alloc&) {
        return fail(-1);
    }
}

int16_t VBFF_ZU(const int16_t& mode, const int16_t& handle) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    int16_t rc = 0;
    if (d->set > 0) rc = MDB_ZU(mode, d->set);
    // Mode 1 leaves the object and its file in use. In the other modes the handle ends even if the
    // closing was refused, and `set` is cleared first so that the delete does not close it again.
    // The refusal is still answered.
    if (mode != 1) {
        d->set = 0;
        POZ_LOE(handle);
    }
    return rc < 0 ? rc : int16_t{0};
}

// Fills a new header for the caller, whose buffer must hold 100 bytes. No file is touched;
// `VBFF_FMTHSHR` writes it.
int16_t VBFF_FMTHINI(const int16_t&, const int16_t&, uint8_t* header) {
    std::memset(header, 0, sitelib::kHeaderSize);
    velk::put_le16(header, static_cast<uint16_t>(sitelib::kForeignVersion));
    return 0;
}
int16_t VBFF_FMTHLES(const int16_t&, const int16_t& handle, uint8_t* header) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    std::vector<uint8_t> data;
    int16_t mode = 0, type = 0;
    int32_t record = -1;
    if (const int16_t rc = sitelib::read_record(d->set, mode, record, data, type); rc < 0) return rc;
    // A stored header shorter than 100 bytes is filled up with zeros. After a failed read the
    // caller's buffer is left as it was.
    std::memset(header, 0, sitelib::kHeaderSize);
    std::memcpy(header, data.data(), std::min<size_t>(data.size(), sitelib::kHeaderSize));
    return 0;
}
int16_t VBFF_FMTHSHR(const int16_t&, const int16_t& handle, const uint8_t* header) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    int32_t minus_one = -1;
    return MDB_SHR(int16_t{0}, d->set, minus_one, velk::to_addr(header), int16_t{sitelib::kHeaderSize}, int16_t{0});
}
int32_t VBFF_INFO(const int16_t& key, const int16_t& handle) {
    const Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    switch (key) {
        case 1: return d->mode;
        case 2: return d->application;
        case 10: return d->set;
        default: return -1;
    }
}
int16_t VBFF_AWNAME(const int16_t&, const int16_t& handle, char* name, int32_t name_len) {
    const Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    // Asks for no bytes: only the status counts, so that an unreadable table (-10) can be told
    // from a number that is not in it (-1).
    if (PTX_LESB(sitelib::kTxtApplications, int16_t{0}, name, int16_t{0}) < 0) return -10;
    const std::string n = sitelib::table_name(sitelib::kTxtApplications, d->application);
    if (n.empty()) return -1;
    velk::set_field(name, name_len, n);
    return 0;
}
int16_t VBFF_PHNAME(const int16_t&, const int16_t& handle, const int16_t& phase, char* name, int32_t name_len) {
    if (sitelib::find(handle) == nullptr) return -1;
    if (PTX_LESB(sitelib::kTxtPhases, int16_t{0}, name, int16_t{0}) < 0) return -10;
    const std::string n = sitelib::table_name(sitelib::kTxtPhases, phase);
    if (n.empty()) return -1;
    velk::set_field(name, name_len, n);
    return 0;
}
int16_t VBFF_INFOTWR(const int16_t&, const int16_t& handle, const char* description, int32_t description_len) {
    const Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    char text[40];
    velk::set_field(text, sizeof text, sitelib::arg_text(description, description_len));
    return sitelib::foreign_description(d->file, true, text, sizeof text);
}
int16_t VBFF_INFOTRD(const int16_t&, const int16_t& handle, char* name, int32_t name_len, char* description,
                     int32_t description_len) {
    const Definition* d = sitelib::find(handle);
    // Both texts are blanked before the handle is checked, so the caller gets blanks rather than
    // old contents when the call fails.
    if (name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
    if (description_len > 0) std::memset(description, ' ', static_cast<size_t>(description_len));
    if (d == nullptr) return -1;
    velk::set_field(name, name_len, d->file);
    return sitelib::foreign_description(d->file, false, description, description_len);
}
int16_t VBFF_SHR(const int16_t& mode, const int16_t& handle, int32_t& record, const velk::addr32_t& data,
                 const int16_t& length, const int16_t& type) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    // Assignment lists are stored per application: with application 3 the stored type is
    // `kDefAssignments` + 3, the type that `bind` looks for.
    const int16_t t = type == sitelib::kDefAssignments ? static_cast<int16_t>(type + d->application) : type;
    // Everything read from the records is dropped before the write, whether or not it succeeds.
    // The descriptions hold pointers into `layouts`, so both must go together. Bindings go with
    // the layouts, so variables have to be bound again after a change.
    d->described = d->phases_loaded = d->assignments_loaded = false;
    d->layouts.clear();
    d->line_need = 0;
    d->refused.clear();
    return MDB_SHR(mode, d->set, record, data, length, t);
}
int16_t VBFF_LES(const int16_t& mode, const int16_t& handle, int32_t& record, const velk::addr32_t& data,
                 const int16_t& length, int16_t& type) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    int16_t m = mode, got = 0;
    // Adds bit 16 to the mode once `VBFF_ART` has chosen a type, so that the mask set there
    // applies to the walk. The record's length is not handed to the caller.
    if (d->type_mask != 0) m = static_cast<int16_t>(m | 16);
    return MDB_LES(m, d->set, record, data, length, got, type);
}
int16_t VBFF_LOE(const int16_t& mode, const int16_t& handle, const int32_t& record) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    // The same reset as in `VBFF_SHR`: a deleted record may be a description, a phase list or an
    // assignment list, and the bindings end here too.
    d->described = d->phases_loaded = d->assignments_loaded = false;
    d->layouts.clear();
    d->line_need = 0;
    d->refused.clear();
    return MDB_LOE(mode, d->set, record);
}
int16_t VBFF_ART(const int16_t&, const int16_t& handle, const int16_t& type) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    d->type_mask = type == sitelib::kDefAssignments ? static_cast<int16_t>(type + d->application) : type;
    return MDB_MASK(int16_t{-1}, d->type_mask);
}
// Shared by the three link routines. Mode 1 gets the linked handle, any other mode sets it; the
// handle is stored as given, and 0 stands for no link.
static int16_t link(const int16_t& mode, const int16_t& handle, int16_t& other, int which) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -1;
    int16_t& slot = which == 1 ? d->instance : which == 2 ? d->data : d->protocol;
    if (mode == 1)
        other = slot;
    else
        slot = other;
    return 0;
}
int16_t VBFF_FBFF(const int16_t& mode, const int16_t& handle, int16_t& other) { return link(mode, handle, other, 1); }
int16_t VBFF_DAT(const int16_t& mode, const int16_t& handle, int16_t& other) { return link(mode, handle, other, 2); }
int16_t VBFF_PRT(const int16_t& mode, const int16_t& handle, int16_t& other) { return link(mode, handle, other, 3); }

int16_t VBFF_ZVAR(const int16_t& mode, const int16_t& handle, const char* parameter, int32_t parameter_len,
                  const int32_t& caller_value, const int32_t& variable) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr) return -10;
    // Refused memory is an internal failure; what was bound before stays bound.
    try {
        return sitelib::bind(*d, mode, sitelib::arg_text(parameter, std::min<int32_t>(parameter_len, 82)), caller_value,
                             variable);
    } catch (const std::bad_alloc&) {
        return -10;
    }
}

int16_t VBFF_DSLS(const int16_t&, const int16_t& handle, char* record_name, int32_t record_name_len) {
    Definition* d = sitelib::find(handle);
    // Reading needs both links, the instance to take the line apart and the data file to get it
    // from.
    if (d == nullptr || d->instance <= 0 || d->data <= 0) return -10;
    const sitelib::ForeignLayout* read = nullptr;
    const int16_t rc = sitelib::read_record(*d, read);
    if (record_name == nullptr) return rc;
    if (record_name_len <= 0) return rc;
    // The name, then zeros to the end of the buffer.
    const auto length = static_cast<size_t>(record_name_len);
    // `read` is set only for a recognised record that was read whole. At the end of the file,
    // after an error or for an unknown line the name buffer is filled with zeros.
    const bool named = read != nullptr && (rc > 0 || (rc == 0 && !read->name.empty()));
    // The common case in one move: a buffer of 41 takes the first 41 bytes of the prepared name
    // with its zeros. Larger buffers are filled in two steps below, where a name as long as the
    // buffer would leave no NUL.
    if (named && length <= read->name_zeros.size()) {
        sitelib::copy_short(record_name, read->name_zeros.data(), length);
        return rc;
    }
    size_t n = 0;
    if (named) {
        n = std::min<size_t>(read->name.size(), length);
        sitelib::copy_short(record_name, read->name.data(), n);
    }
    sitelib::zero_short(record_name + n, length - n);
    return rc;
}

// A definition has the phases 1 to 3. For each one the order is `VBFF_PHAUF`, then `VBFF_PHAS` for
// the groups, then `VBFF_PHZU`; the links to instance and data file are needed only by the last.
int16_t VBFF_PHAUF(const int16_t&, const int16_t& handle, const int16_t& phase) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr || phase < 1 || phase > 3) return -1;
    return sitelib::phase_open(*d, phase);
}
int16_t VBFF_PHAS(const int16_t&, const int16_t& handle, const int16_t& phase, const char* group, int32_t group_len) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr || phase < 1 || phase > 3) return -1;
    return sitelib::phase_take(*d, phase, sitelib::arg_text(group, std::min<int32_t>(group_len, 41)));
}
int16_t VBFF_PHZU(const int16_t&, const int16_t& handle, const int16_t& phase) {
    Definition* d = sitelib::find(handle);
    if (d == nullptr || phase < 1 || phase > 3 || d->instance <= 0 || d->data <= 0) return -1;
    return sitelib::phase_close(*d, phase);
}

int16_t VBFF_DOPP(const int16_t&, const int16_t& source, int16_t& target) {
    Definition* s = sitelib::find(source);
    if (s == nullptr) return -1;
    const int16_t source_set = s->set;
    const bool made = target < 1;
    if (made) {
        const int16_t application = s->application;
        // Mode 11 makes the new file nameless. The source's name is still kept in the object,
        // where the routines for the index description use it.
        target = VBFF_AUF(int16_t{11}, s->file.data(), static_cast<int32_t>(s->file.size()), application);
        if (target <= 0) {
            target = 0;
            return -1;
        }
    }
    // A target made here that the copy could not fill is dropped whole:
    // its handle goes back as 0, so an object left registered could never
    // be closed by anyone. Its nameless file has nothing to write.
    const auto drop_made = [&target] {
        (void)VBFF_ZU(int16_t{2}, target);  // -1 either way; mode 2 writes nothing
        target = 0;
        return int16_t{-1};
    };
    Definition* t = sitelib::find(target);
    if (t == nullptr || t->set <= 0) return made ? drop_made() : int16_t{-1};
    if (made) {
        // Nothing is held aside for a target made here: it had no records of its own, and a failed
        // copy drops it whole.
        if (sitelib::copy_records(source_set, t->set) != 0) return drop_made();
    } else {
        // The caller's target keeps its handle and, when the copy fails
        // part-way, its own records: they are held aside until the copy is
        // whole and put back otherwise. A target that cannot be held aside
        // is not touched.
        const int16_t kept = MDB_NEU(int16_t{0}, "", 0, int16_t{0}, int16_t{0}, int16_t{1});
        if (kept <= 0) return -1;
        if (sitelib::copy_records(t->set, kept) != 0) {
            // The failure is answered already.
            (void)MDB_ZU(int16_t{2}, kept);
            return -1;
        }
        const bool copied = sitelib::copy_records(source_set, t->set) == 0;
        if (!copied) {
            // The target's own records back; should even that fail, its
            // file is not written by anything here.
            (void)sitelib::copy_records(kept, t->set);  // the answer is -1 either way
        }
        // The kept copy was only read back.
        (void)MDB_ZU(int16_t{2}, kept);
        if (!copied) return -1;
    }
    // The target's records are new, so its lists and layouts are read again at the next use.
    // Variables bound to the target before the copy must be bound again.
    t->described = t->phases_loaded = t->assignments_loaded = false;
    t->layouts.clear();
    t->line_need = 0;
    return 0;
}
