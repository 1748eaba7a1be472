// The foreign-format file object, the compiling of record descriptions,
// and the messages of the foreign formats.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "foreign_internal.h"
#include "sitelib/namelist.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib {

// Decodes length-prefixed descriptions into records by section and type, compiles these into a
// ForeignLayout of fields and line pieces, and runs the handle objects that join a definition, an
// instance and a data file. parse_list feeds compile_layout, which checks sizes, hands out offsets
// and at the end calls plan_direct for records that fit on one line. FF_AUF creates an object
// through the registry, whose messages arrive at ff_obj_hand; routines given a handle look it up
// with find and pass the work to the parts. The objects sit in one map, and the last one found is
// cached until an object is deleted. Closing goes through close_parts, which zeroes the part
// handles so that a second run finds nothing to do.
int16_t foreign_description(const std::string& file, bool write, char* description, int32_t description_len);
void foreign_index_update(const std::string& file);

// An entry is a length byte that counts itself, a type byte and the content. Type 255 opens a
// section, and entries before the first such marker belong to section 0. The bytes 3 255 2 open
// section 2, and 4 1 2 0 then stores the two bytes 2 0 under section 2, type 1. On false, out may
// hold the entries read so far.
bool parse_list(const uint8_t* data, int32_t length, ForeignList& out) {
    out = ForeignList{};
    int section = 0;
    for (int32_t off = 0; off < length;) {
        const int32_t len = data[off];
        // A zero length ends the list early and counts as success, so unused zero bytes behind the
        // last entry do no harm.
        if (len == 0) break;
        // The shortest entry has one byte of content. The check stands before the type and content
        // are read, because both lie inside the length tested here.
        if (len < 3 || int64_t{off} + len > length) return false;
        const int type = data[off + 1];
        if (type == 255) {
            section = data[off + 2];
            out.sections.push_back(section);
        } else {
            out.records.emplace(
                std::make_pair(section, type),
                std::string(reinterpret_cast<const char*>(data + off + 2), static_cast<size_t>(len - 2)));
        }
        off += len;
    }
    return true;
}

// Offsets must already be assigned and values must have the layout's full value size. The result
// is what a blank input leaves in a field whose import flag 2 is set.
void initial_values(const ForeignLayout& l, std::vector<uint8_t>& values) {
    std::fill(values.begin(), values.end(), 0);
    for (int i = 1; i <= l.highest; ++i) {
        const ForeignField& f = l.fields[static_cast<size_t>(i)];
        if (!f.present || f.value_length <= 0) continue;
        uint8_t* v = values.data() + f.value_offset;
        // The constant goes before the identification; with neither, reals and integers of the
        // expected size start as undefined and other values stay zero.
        const std::string& given = !f.constant.empty() ? f.constant : f.identification;
        if (!given.empty()) {
            // Longer content is cut to the value; shorter content leaves the zeros of the fill
            // behind it.
            std::memcpy(v, given.data(), std::min<size_t>(given.size(), static_cast<size_t>(f.value_length)));
        } else if (f.type == kTypeReal && f.value_length == 8) {
            velk::put_f64(v, kUndefinedReal);
        } else if (f.type == kTypeInteger && f.value_length == 4) {
            velk::put_le32(v, static_cast<uint32_t>(kUndefinedInteger));
        }
    }
}

namespace {

// The direct reading of a compiled layout, when every field fits it.
void plan_direct(ForeignLayout& l, const std::array<int, kForeignMaxFields + 1>& piece_count) {
    // The plan starts out empty, and each early return below leaves it without the usable mark, so
    // that such a layout is read the general way.
    ForeignDirect& d = l.direct;
    d = ForeignDirect{};
    for (const ForeignPiece& p : l.pieces)
        if (p.line != 1) return;
    for (int i = 1; i <= l.highest; ++i) {
        const ForeignField& f = l.fields[static_cast<size_t>(i)];
        if (!f.present) continue;
        // A field split over several pieces has no single place in the line to read from, and
        // neither has a field without width.
        if (piece_count[static_cast<size_t>(i)] != 1 || f.width < 1) return;
        const ForeignPiece* piece = nullptr;
        for (const ForeignPiece& p : l.pieces)
            if (p.text_offset == f.text_offset) piece = &p;
        // A piece shorter than its field would leave blanks at the end of the field text, which
        // reading the line in place would not show.
        if (piece == nullptr || piece->length != f.width) return;
        d.at[static_cast<size_t>(i)] = piece->column - 1;
        ForeignDirectStep step;
        step.at = piece->column - 1;
        step.width = f.width;
        step.value_offset = f.value_offset;
        step.value_length = f.value_length;
        step.field = static_cast<int16_t>(i);
        // The same bit that text_to_value tests: a blank field then keeps its initial value
        // instead of becoming zero.
        step.blank_keeps = (f.import_flags & 2) != 0;
        // With decimals set, digits without a point need the fraction put in, so the quick reader
        // may accept them only when there are no decimals.
        step.bare_digits = f.decimals <= 0;
        // A real with flag 2 has its point implied by position and gets no form here, so it goes
        // through text_to_value.
        if (f.type == kTypeReal && f.value_length == 8 && (f.flags & 2) == 0) {
            step.form = kDirectReal;
        } else if (f.type == kTypeInteger && f.value_length == 4) {
            step.form = kDirectInteger;
        } else if (f.type == kTypeText && f.value_length >= 1 && f.value_length < 300) {
            step.form = kDirectText;
            // One byte is kept back for the closing zero. A value of 10 bytes read from 12 columns
            // takes 9 characters, one of 4 columns takes 4 and is filled with zeros.
            step.copied = std::min(f.value_length - 1, f.width);
        }
        d.steps.push_back(step);
    }
    d.initial.assign(l.values.size(), 0);
    initial_values(l, d.initial);
    // The identification test of a text field needs no conversion: the
    // value is the text cut to the value or all zero when it is blank.
    const ForeignField& f = l.fields[1];
    if (!f.present || f.identification.empty() || f.identification.size() > 255) {
        // The same conditions make line_fits answer 0 in its general part.
        d.test = 1;
    } else if (f.type == kTypeText && f.width <= 255) {
        const auto n = static_cast<size_t>(f.value_length);
        if (f.value_length < 1 || f.value_length >= 300) {
            d.test = 0;
        } else if (f.identification.size() < n) {
            // The comparison covers the whole value, so an identification shorter than the value
            // cannot match; line_fits answers 0 here too.
            d.test = 1;
        } else {
            const std::string& id = f.identification;
            // For a value of 5 bytes and a width of 3, 3 characters are compared, and bytes 4 and
            // 5 of the identification must be zero, which tail_zero records.
            const auto copied = std::min<size_t>(n - 1, static_cast<size_t>(f.width));
            d.test = 2;
            d.test_at = d.at[1];
            d.test_width = f.width;
            d.test_copied = static_cast<int32_t>(copied);
            // A blank text leaves the value all zero, so a blank line fits exactly when the first
            // n bytes of the identification are zero.
            d.blank_fits = id.find_first_not_of('\0') >= n;
            d.tail_zero = id.find_first_not_of('\0', copied) >= n;
        }
    }
    // Set last, once the steps, the initial values and the test are complete.
    d.usable = true;
}

// A record too short for the number yields 0, so entries left off the end of a description count
// as zero and need no check by the caller. i32_at keeps the same rule.
int16_t i16_at(const std::string& s, size_t at) {
    return s.size() >= at + 2 ? velk::get_i16(reinterpret_cast<const uint8_t*>(s.data() + at)) : int16_t{0};
}
int32_t i32_at(const std::string& s, size_t at) {
    return s.size() >= at + 4 ? velk::get_i32(reinterpret_cast<const uint8_t*>(s.data() + at)) : 0;
}
// Cuts at the first zero byte before stripping trailing blanks; the other order would keep blanks
// that stand in front of the zero. A null or too short record gives an empty name.
std::string name_at(const std::string* s, size_t at, size_t max) {
    if (s == nullptr || s->size() <= at) return std::string();
    std::string n = s->substr(at, max);
    n = n.substr(0, n.find('\0'));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

}  // namespace

// Section 0 describes the record as a whole, and a section from 1 up is the field of that number.
// On false, out is only partly filled and must not be used.
bool compile_layout(const ForeignList& list, int32_t record, ForeignLayout& out) {
    out = ForeignLayout{};
    out.record = record;
    out.name = name_at(list.get(0, 1), 0, kSingleNameSize);
    std::memcpy(out.name_zeros.data(), out.name.data(), std::min(out.name.size(), out.name_zeros.size()));
    if (const std::string* t2 = list.get(0, 2))
        std::memcpy(out.layout.data(), t2->data(), std::min<size_t>(t2->size(), out.layout.size()));
    if (!out.fixed_columns()) return false;
    // Flag 2 survives only if every section from 1 up has a type 1 record starting with 2. The
    // test stands before the skip of sections without types 5 and 7, so those count as well.
    out.flags = 2;
    std::vector<int> sections;
    for (int s : list.sections)
        if (s >= 1) sections.push_back(s);
    // Sorted and freed of duplicates, so that a repeated section marker does not take text and
    // value space twice and offsets rise with the field number.
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    int64_t text_size = 0, value_size = 0;
    std::array<int, kForeignMaxFields + 1> piece_count{};
    for (int s : sections) {
        const std::string* t1 = list.get(s, 1);
        const std::string* t5 = list.get(s, 5);
        const std::string* t7 = list.get(s, 7);
        if (t1 == nullptr || i16_at(*t1, 0) != 2) out.flags &= static_cast<uint16_t>(~2u);
        // Type 5 gives the value's type and length, type 7 its width and decimals; without both
        // there is no field, and the section is passed over.
        if (t5 == nullptr || t7 == nullptr) continue;
        // The section number indexes the fixed array of fields, so it is checked before the first
        // access.
        if (s > kForeignMaxFields) return false;
        ForeignField& f = out.fields[static_cast<size_t>(s)];
        f.present = true;
        f.kind = t1 == nullptr ? int16_t{0} : i16_at(*t1, 0);
        f.name = name_at(t1, 2, kSingleNameSize);
        f.type = i16_at(*t5, 0);
        f.value_length = i32_at(*t5, 2);
        f.width = i32_at(*t7, 0);
        f.decimals = i16_at(*t7, 4);
        f.alignment = i16_at(*t7, 6);
        f.flags = t7->size() > 8 ? static_cast<uint8_t>((*t7)[8]) : uint8_t{0};
        if (const std::string* t2 = list.get(s, 2)) f.export_flags = i16_at(*t2, 0);
        if (const std::string* t3 = list.get(s, 3)) f.import_flags = i16_at(*t3, 0);
        if (const std::string* t4 = list.get(s, 4)) f.constant = *t4;
        if (const std::string* t10 = list.get(s, 10)) f.identification = *t10;
        // Sizes from the file size the buffers: a description whose sizes
        // do not fit them is refused, never written past.
        if (f.width < 0 || f.width > kForeignLineSize * 64 || f.value_length < 0 || f.value_length > 32767 ||
            f.decimals < 0 || f.decimals > 90)
            return false;
        // Fields lie end to end in the shared text and value buffers. With widths 8 and 5, the
        // second field's text starts at 8 and a third would start at 13.
        f.text_offset = static_cast<int32_t>(text_size);
        f.value_offset = static_cast<int32_t>(value_size);
        int32_t used = 0;
        // Pieces are the types from 20 upwards without a gap; the first missing number ends them,
        // even if higher ones exist.
        for (int t = 20; t < 255; ++t) {
            const std::string* p = list.get(s, t);
            if (p == nullptr) break;
            ForeignPiece piece;
            piece.length = i16_at(*p, 2);
            piece.column = i32_at(*p, 8);
            // A line number of 0 means the first line. Negative ones are refused just below, where
            // the raw number is looked at again.
            piece.line = std::max(i32_at(*p, 12), 1);
            // Columns count from 1, so a piece from column 5 of length 3 ends at 5 + 3 - 1 = 7,
            // which must not pass the line size. Together the pieces may not exceed the field's
            // width, or they would run into the next field's text.
            if (piece.length < 0 || piece.column < 1 || int64_t{piece.column} + piece.length - 1 > kForeignLineSize ||
                int64_t{used} + piece.length > f.width || i32_at(*p, 12) < 0)
                return false;
            // The pieces of a field take up its text one after another: lengths 6 and 4 go to
            // offsets 0 and 6 from the start of the field.
            piece.text_offset = f.text_offset + used;
            used += piece.length;
            out.pieces.push_back(piece);
            ++piece_count[static_cast<size_t>(s)];
            if (out.pieces.size() > static_cast<size_t>(kForeignMaxPieces)) return false;
        }
        text_size += f.width;
        value_size += f.value_length;
        // Checked after each field, while the sums are still 64-bit, so the casts of the next
        // field's offsets to 32 bits cannot overflow.
        if (text_size > 1 << 20 || value_size > 1 << 20) return false;
        out.highest = static_cast<int16_t>(std::max(s, static_cast<int>(out.highest)));
    }
    // Taking and building lines walk the pieces with one cursor that stops at the first piece of a
    // later line. Out of this order, pieces would be reached too late and skipped.
    std::stable_sort(out.pieces.begin(), out.pieces.end(), [](const ForeignPiece& a, const ForeignPiece& b) {
        return a.line != b.line ? a.line < b.line : a.text_offset < b.text_offset;
    });
    out.text.assign(static_cast<size_t>(text_size), ' ');
    out.values.assign(static_cast<size_t>(value_size), 0);
    // Must follow the sizing of values, because the initial values of the plan take their size
    // from it.
    plan_direct(out, piece_count);
    return true;
}

// Handed to line_fits_directly on each identification test.
bool g_foreign_direct = true;
void foreign_direct_reading(bool on) { g_foreign_direct = on; }

namespace {

// Mode 1 reads and mode 2 writes. A part handle of 0 means that the part is not open, and
// close_parts acts on positive ones only. work_name is filled for writing alone.
struct FileObject {
    int16_t mode = 0;
    std::string definition_name, data_name, work_name;
    int16_t definition = 0, instance = 0, data = 0, protocol = 0;
};

std::map<int16_t, FileObject>& objects() {
    static std::map<int16_t, FileObject> o;
    return o;
}
// The last one found, asked for again on every record; forgotten when
// any is deleted (map nodes otherwise stay where they are).
int16_t g_last_handle = 0;
// Points into the map, so it must be cleared before an entry is erased.
FileObject* g_last = nullptr;
// The slow path of find. A handle that is not in the map gives null and leaves the cached entry as
// it was.
__attribute__((noinline)) FileObject* find_again(int16_t handle) {
    auto it = objects().find(handle);
    if (it == objects().end()) return nullptr;
    g_last_handle = handle;
    g_last = &it->second;
    return g_last;
}
inline FileObject* find(int16_t handle) {
    return g_last != nullptr && handle == g_last_handle ? g_last : find_again(handle);
}

// Turns a fixed-length argument, padded with blanks or ended by a zero, into a string; leading
// blanks are kept. Null or a length of 0 or less gives an empty string.
std::string arg_text(const char* p, int32_t n) {
    if (p == nullptr || n <= 0) return std::string();
    std::string s(p, static_cast<size_t>(n));
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Closes the parts; an export is put in place of its data file, or the
// data file goes when nothing was written. 0, or -2 when the export is not
// whole (a write or its close was refused: the old data file stays and the
// work file goes) or could not replace the old one (both are kept).
int16_t close_parts(FileObject& f) {
    int16_t rc = 0;
    if (f.data > 0) {
        // Asked before the close, while the data handle is still open; the count later decides
        // whether an export keeps its file.
        const int32_t lines = FFDAT_INFO(int16_t{5}, f.data);
        const bool whole = data_close(f.data) == 0;
        // The file was closed by data_close, whose answer is taken.
        (void)FFDAT_ZU(int16_t{0}, f.data);
        // Zeroed so that a further call, such as the one from the deleted message after FF_ZU,
        // neither closes the file again nor touches the names.
        f.data = 0;
        if (f.mode == 2) {
            if (!whole) {
                // The answer is -2 either way; a work file that stays is
                // no data file and is written over by the next export.
                (void)plat::file_delete(f.work_name);
                rc = -2;
            } else if (lines <= 0) {
                // Best effort: an export without lines keeps no file; one left holds no data.
                (void)plat::file_delete(f.work_name);
                (void)plat::file_delete(f.data_name);
            } else if (plat::file_replace(f.work_name, f.data_name) == 0) {
                // Only after the replacement has succeeded, when the data file under this name is
                // the new one.
                foreign_index_update(f.data_name);
            } else {
                rc = -2;
            }
        }
    }
    // Objects of this export released: their writes were answered above.
    if (f.instance > 0) (void)FBFF_LOE(int16_t{0}, f.instance);
    if (f.definition > 0) (void)VBFF_ZU(int16_t{2}, f.definition);
    f.instance = f.definition = 0;
    return rc;
}

}  // namespace

int32_t ff_obj_hand(const int16_t& message, void* record, void* a, void* b) {
    // Answered before record is looked at. The registry holds just the header; the object's own
    // state lives in the map under its handle.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    if (message == screen::kPozMsgCreated) {
        // Refused memory refuses the object: the registry takes it back.
        try {
            objects()[handle] = FileObject{};
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        // The answer of close_parts is dropped here, so a caller who needs it has to close first,
        // as FF_ZU does.
        if (FileObject* f = find(handle)) close_parts(*f);
        g_last = nullptr;
        objects().erase(handle);
        return 0;
    }
    // The messages of the exported routines, answered as they answer.
    switch (message) {
        case kFfMsgLink: {
            FileObject* f = find(handle);
            if (f == nullptr || a == nullptr || b == nullptr) return -1;
            // The first word carries the handle in or out, and the second names the part. With 1
            // in b the handle is fetched, with anything else it is stored, and a definition,
            // instance or data handle stored here is the one close_parts will later release.
            auto* words = static_cast<int16_t*>(a);
            int16_t* slot = nullptr;
            switch (words[1]) {
                case 1: slot = &f->definition; break;
                case 2: slot = &f->instance; break;
                case 3: slot = &f->data; break;
                case 4: slot = &f->protocol; break;
                default: return -1;
            }
            if (*static_cast<const int16_t*>(b) == 1)
                words[0] = *slot;
            else
                *slot = words[0];
            return 0;
        }
        case kFfMsgWriteDescription:
            if (a == nullptr) return -1;
            // The caller's buffers have fixed sizes: 40 characters for a description and, when
            // reading, 24 for the name.
            return FF_INFOTWR(int16_t{0}, handle, static_cast<const char*>(a), 40);
        case kFfMsgReadDescription:
            if (a == nullptr || b == nullptr) return -1;
            return FF_INFOTRD(int16_t{0}, handle, static_cast<char*>(a), 24, static_cast<char*>(b), 40);
        case kFfMsgInfo: return a == nullptr ? -1 : FF_INFO(*static_cast<const int16_t*>(a), handle);
        case kFfMsgClose: {
            FileObject* f = find(handle);
            return f == nullptr ? -1 : close_parts(*f);
        }
        default: return 0;
    }
}

}  // namespace sitelib

using sitelib::FileObject;

// Answers a positive handle or a status: -5 for a wrong mode, -1 when no object can be made, -2
// for the definition, -3 for the instance and -10 for the data file or the links.
int16_t FF_AUF(const int16_t& mode, const char* definition, int32_t definition_len, const char* data, int32_t data_len,
               const int16_t& application) {
    if (mode != 1 && mode != 2) return -5;
    const PozHandler handler = &sitelib::ff_obj_hand;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (handle <= 0) return -1;
    // Counts on the created message having put the entry into the map during POZ_NEU. The
    // reference ends with the object, so it must not be used after fail.
    FileObject& f = *sitelib::find(handle);
    f.mode = mode;
    f.definition_name = sitelib::arg_text(definition, std::min<int32_t>(definition_len, 24));
    f.data_name = sitelib::arg_text(data, std::min<int32_t>(data_len, 24));
    // Deleting the object runs close_parts through the deleted message, which releases the parts
    // opened up to this point.
    const auto fail = [&](int16_t status) {
        POZ_LOE(handle);
        return status;
    };
    const int16_t open_copy = 12;
    f.definition =
        VBFF_AUF(open_copy, f.definition_name.data(), static_cast<int32_t>(f.definition_name.size()), application);
    if (f.definition <= 0) {
        f.definition = 0;
        return fail(-2);
    }
    f.instance = FBFF_NEU(int16_t{0});
    if (f.instance <= 0) {
        f.instance = 0;
        return fail(-3);
    }
    const int16_t lines = 1;
    if (mode == 1) {
        f.data = FFDAT_AUF(lines, f.data_name.data(), static_cast<int32_t>(f.data_name.size()), int16_t{64});
    } else {
        // Written under a new name: the old data file stays until the new
        // one is complete.
        f.work_name = f.data_name + ".$$$";
        // The work file is made anew below, which answers for it.
        (void)plat::file_delete(f.work_name);
        f.data = FFDAT_AUF(lines, f.work_name.data(), static_cast<int32_t>(f.work_name.size()), int16_t{49});
    }
    if (f.data <= 0) {
        // With no data handle, close_parts leaves both file names alone, so a failed opening does
        // not touch an existing data file.
        f.data = 0;
        return fail(-10);
    }
    // The link routines take the other handle by reference because they can also hand it back;
    // copies keep the object's own numbers out of that. Definition and instance are linked to each
    // other and both to the data file.
    int16_t inst = f.instance, dat = f.data, def = f.definition;
    if (VBFF_FBFF(int16_t{0}, def, inst) != 0 || VBFF_DAT(int16_t{0}, def, dat) != 0 ||
        FBFF_VBFF(int16_t{0}, inst, def) != 0 || FBFF_DAT(int16_t{0}, inst, dat) != 0)
        return fail(-10);
    return handle;
}

int16_t FF_ZU(const int16_t&, const int16_t& handle) {
    FileObject* f = sitelib::find(handle);
    if (f == nullptr) return -1;
    // The status is taken before the object goes. The deletion then finds the part handles at 0
    // and only removes the entry.
    const int16_t rc = sitelib::close_parts(*f);
    POZ_LOE(handle);
    return rc;
}

int16_t FF_INFOTWR(const int16_t&, const int16_t& handle, const char* description, int32_t description_len) {
    FileObject* f = sitelib::find(handle);
    if (f == nullptr) return -1;
    char text[40];
    velk::set_field(text, sizeof text, sitelib::arg_text(description, description_len));
    return sitelib::foreign_description(f->data_name, true, text, sizeof text);
}

int16_t FF_INFOTRD(const int16_t&, const int16_t& handle, char* name, int32_t name_len, char* description,
                   int32_t description_len) {
    // Blanked first, so that an unknown handle also leaves defined output fields.
    if (name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
    if (description_len > 0) std::memset(description, ' ', static_cast<size_t>(description_len));
    FileObject* f = sitelib::find(handle);
    if (f == nullptr) return -1;
    velk::set_field(name, name_len, f->data_name);
    return sitelib::foreign_description(f->data_name, false, description, description_len);
}

int32_t FF_INFO(const int16_t& key, const int16_t& handle) {
    const FileObject* f = sitelib::find(handle);
    if (f == nullptr) return -1;
    switch (key) {
        case 1: return f->mode;
        case 2: return VBFF_INFO(int16_t{2}, f->definition);
        case 10: return f->data > 0 ? FFDAT_INFO(int16_t{5}, f->data) : -1;
        default: return -1;
    }
}

int16_t FF_DSLS(const int16_t& mode, const int16_t& handle, char* record_name, int32_t record_name_len) {
    const FileObject* f = sitelib::find(handle);
    // The definition is also 0 after the close message, when the object itself still exists.
    if (f == nullptr || f->definition <= 0) return -1;
    return VBFF_DSLS(mode, f->definition, record_name, record_name_len);
}

int16_t FF_ZVAR(const int16_t&, const int16_t& handle, const char* parameter, int32_t parameter_len,
                const int32_t& caller_value, const int32_t& variable) {
    const FileObject* f = sitelib::find(handle);
    if (f == nullptr || f->definition <= 0) return -1;
    // Reading passes direction 0 and writing direction 1, taken from the mode of the object and
    // not from the caller.
    const int16_t direction = f->mode == 1 ? 0 : 1;
    return VBFF_ZVAR(direction, f->definition, parameter, parameter_len, caller_value, variable);
}

int16_t FF_PHAUF(const int16_t& mode, const int16_t& handle, const int16_t& phase) {
    const FileObject* f = sitelib::find(handle);
    return f == nullptr || f->definition <= 0 ? int16_t{-1} : VBFF_PHAUF(mode, f->definition, phase);
}
int16_t FF_PHAS(const int16_t& mode, const int16_t& handle, const int16_t& phase, const char* group,
                int32_t group_len) {
    const FileObject* f = sitelib::find(handle);
    return f == nullptr || f->definition <= 0 ? int16_t{-1} : VBFF_PHAS(mode, f->definition, phase, group, group_len);
}
int16_t FF_PHZU(const int16_t& mode, const int16_t& handle, const int16_t& phase) {
    const FileObject* f = sitelib::find(handle);
    return f == nullptr || f->definition <= 0 ? int16_t{-1} : VBFF_PHZU(mode, f->definition, phase);
}

int16_t FF_PRT(const int16_t& mode, const int16_t& handle, const int16_t& protocol) {
    FileObject* f = sitelib::find(handle);
    if (f == nullptr) return -1;
    // Any mode but 0 only asks for the protocol in use.
    if (mode != 0) return f->protocol;
    f->protocol = protocol;
    // Definition and instance each keep their own protocol handle, so both must be told; the
    // instance reports nothing until it has one.
    int16_t p = protocol;
    if (VBFF_PRT(int16_t{0}, f->definition, p) != 0 || FBFF_PRT(int16_t{0}, f->instance, p) != 0) return -1;
    return 0;
}

// Orders by the signed number first and then by the remaining key bytes. Comparing all bytes at
// once would misplace numbers stored low byte first: 256 is 0 1 and would come before 1, which is
// 1 0.
int32_t FF_PRTSORT(const void* first, const void* second, const int16_t&) {
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    const int16_t na = velk::get_i16(a), nb = velk::get_i16(b);
    if (na != nb) return na < nb ? -1 : 1;
    const int c = std::memcmp(a + 2, b + 2, sitelib::kForeignKeySize - 2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The table has 1664 / 104 = 16 entries: the number at 0, the kind at 2 and 100 characters of text
// at 4. The first entry with the number is used; without one, kind is left unchanged and the
// answer is -1.
int16_t FF_MELDTXT(const int16_t&, const int16_t& number, int16_t& kind) {
    constexpr int32_t kEntry = 104, kTable = 1664;
    uint8_t table[kTable + 2];
    int16_t length = 0;
    PTLESB(int16_t{4415}, table, length, int16_t{sizeof table});
    if (length != kTable) return -1;
    for (int32_t at = 0; at < kTable; at += kEntry) {
        if (velk::get_i16(table + at) != number) continue;
        kind = velk::get_i16(table + at + 2);
        char text[100];
        std::memcpy(text, table + at + 4, sizeof text);
        int16_t n = sizeof text;
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
        // Passes the length without trailing blanks and zeros, which is 0 for an empty text.
        PTVKOP(int16_t{0}, text, sizeof text, n);
        return 0;
    }
    return -1;
}
