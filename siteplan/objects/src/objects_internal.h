// Shared steps of the object classes of the site-plan object interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "block/mdb.h"
#include "sitelib/objects.h"

namespace sitelib::objects {

// Message numbers shared by the classes.
enum : int16_t {
    kMsgCreated = 0,
    kMsgSize = 5,
    kMsgDeleted = 9,
    kMsgDefine = 200,
    kMsgClear = 10000,
};

// Messages every data object class answers, and the layer object's
// messages they send; a namespace of their own, since the layer object
// numbers its own messages differently.
namespace dao {
enum : int16_t {
    kBindLayer = 10010,
    kOpen = 10020,
    kClose = 10030,
    kWalk = 10040,
    kRead = 10050,
    kTemplate = 10060,
    kWrite = 10070,
    kDelete = 10080,
    kMask = 10090,
    kWindow = 10100,
    kFlagsRead = 10110,
    kFlagsWrite = 10120,
    kRecordFlagRead = 10130,
    kRecordFlagWrite = 10140,
    kFlagAll = 10150,
    kCodeRead = 10160,
    kCodeWrite = 10170,
    kReferences = 10180,
    kDraw = 10190,
    kDrawMode = 10200,
    kDrawSelf = 10210,
    kDrawAll = 10220,
    kShow = 10230,
    kInfo = 10240,
    kSearchPrepare = 10250,
    kSearchFile = 10260,
    kSearchOwn = 10270,
    kReference = 10280,
    kCompare = 10290,
    kCopy = 10300,
    kNewCopy = 10310,
    kStatus = 10320,
    kActiveEnter = 10330,
    kActiveRemove = 10340,
    kIndexClear = 10350,
    kLayerNumber = 11100,
    kLayerOpen = 11050,
    kLayerClose = 11060,
};
}  // namespace dao

// Keys of the information message (dao::kInfo) a class adds to those every
// data object answers.
namespace info_key {
enum : int16_t {
    kLineElements = 1000,           // a line's element count
    kLineCoordinates = 1001,        // a line's coordinate count
    kLinePolygonRecords = 1002,     // records of the line polygon file
    kEmbankmentDefinitions = 1000,  // records of the embankment definition file
};
}  // namespace info_key

// Sends a message whose arguments are the caller's variables; the answer
// widened from its low 16 bits.
inline int32_t send(int16_t message, int16_t handle, void* a, void* b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, a, b));
}
// A block message: a holds the address of the block.
inline int32_t send_block(int16_t message, int16_t handle, void* block, int16_t b = 0) {
    velk::addr32_t at = velk::to_addr(block);
    return send(message, handle, &at, &b);
}
// The block whose address the variable at a holds.
inline uint8_t* block_at(void* a) {
    return a == nullptr ? nullptr : velk::from_addr<uint8_t>(*static_cast<velk::addr32_t*>(a));
}
inline int16_t arg16(void* p) { return p == nullptr ? int16_t{0} : *static_cast<int16_t*>(p); }
inline int32_t arg32(void* p) { return p == nullptr ? 0 : *static_cast<int32_t*>(p); }

// Copies the image of message 200: at most `image` bytes; a longer block
// would run past the record and is refused.
inline int32_t define(void* record, void* a, void* b, int32_t image) {
    const uint8_t* block = block_at(a);
    const int32_t length = arg16(b);
    if (block == nullptr || length < 0 || length > image) return -1;
    std::memcpy(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), block, static_cast<size_t>(length));
    return 0;
}

// Writes a class name as the records keep it: the name, a NUL, a blank.
inline void put_name(char out[12], const char* name) {
    std::memset(out, 0, 12);
    const size_t n = std::strlen(name);
    std::memcpy(out, name, n);
    out[11] = ' ';
}

// Creates an object of a class and defines it from an image of the record
// size whose header the caller has filled; the handle or -1.
int32_t create(PozHandler handler, uint8_t* image, int32_t size);

// The record behind the header: what messages 0, 200 and the clear set.
template <typename Object>
uint8_t* image_of(Object& o) {
    return reinterpret_cast<uint8_t*>(&o) + sizeof(screen::PozHeader);
}
template <typename Object>
const uint8_t* image_of(const Object& o) {
    return reinterpret_cast<const uint8_t*>(&o) + sizeof(screen::PozHeader);
}
template <typename Object>
constexpr int32_t kImageBytes = static_cast<int32_t>(sizeof(Object) - sizeof(screen::PozHeader));

// A new data object of a class, bound to a layer object.
template <typename Object>
int32_t create_object(PozHandler handler, const char* name, int16_t mode, int16_t layer_object) {
    Object image{};
    put_name(image.dao.name, name);
    image.dao.mode = mode;
    image.dao.flags = 1;
    image.dao.layer_object = layer_object;
    return create(handler, reinterpret_cast<uint8_t*>(&image), static_cast<int32_t>(sizeof image));
}

// The clear message: an empty object of the class; with `keep` it stays
// bound to its layer and keeps the handles of the files it holds.
template <typename Object, typename... File>
void clear_object(Object& o, const char* name, bool keep, File Object::*... files) {
    const int16_t mode = o.dao.mode, layer_object = o.dao.layer_object, layer = o.dao.layer;
    const int16_t kept[] = {int16_t{0}, (o.*files)...};
    std::memset(image_of(o), 0, static_cast<size_t>(kImageBytes<Object>));
    put_name(o.dao.name, name);
    o.dao.mode = mode;
    if (keep) {
        o.dao.layer_object = layer_object;
        o.dao.layer = layer;
        size_t i = 1;
        ((o.*files = kept[i++]), ...);
    }
    o.dao.flags = 1;
}

// The object of a class behind a handle; null for another class.
template <typename Object>
Object* object_at(int16_t handle, PozHandler handler) {
    velk::addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) < 0 || at == 0) return nullptr;
    auto* o = velk::from_addr<Object>(at);
    return o->head.handler == velk::to_addr(reinterpret_cast<void*>(handler)) ? o : nullptr;
}

// The messages that only read or set the head (mask, window, flags, draw
// mode, status, index): their answer, or none for any other message.
std::optional<int32_t> head_message(DaoHead& dao, int16_t message, void* a, void* b);

// Binds the head to a layer object and takes its layer number: 0 or -1.
int32_t bind_layer(DaoHead& dao, int16_t layer_object);
// A data object being deleted leaves the bound list of its layer object,
// whose deletion would otherwise delete whatever object takes its handle.
void leave_layer(const DaoHead& dao, int16_t data_object);
// Before opening files: forgets the record and takes the layer number;
// false without a layer object.
bool prepare_open(DaoHead& dao);
// The file of a type as the layer object has it open (in mode 10 without
// opening it); 0 when it has none.
int16_t layer_file(const DaoHead& dao, int16_t type, int16_t mode);
[[nodiscard]] bool close_layer_file(const DaoHead& dao, int16_t type, int16_t mode);
// Opens both files of a class with two files; on failure closes what this
// call opened and leaves both handles 0: 0 or -1.
int32_t open_pair(DaoHead& dao, int16_t& first, int16_t first_type, int16_t& second, int16_t second_type, int16_t mode);
// Closes both files; a handle closed (unless mode 2 keeps it) becomes 0.
[[nodiscard]] int32_t close_pair(const DaoHead& dao, int16_t& first, int16_t first_type, int16_t& second,
                                 int16_t second_type, int16_t mode);
// Sets the record filters a walk or search asks for: bit 16 the mask,
// bit 32 the window of the head.
void set_filters(const DaoHead& dao, int16_t mode);
// The next (or with mode bit 0 the previous) record of a walk.
int32_t walk_file(int16_t file, int32_t& position, int16_t mode);
// The reference message: the object's type, layer and record packed into
// the reference block at a.
[[nodiscard]] int32_t write_reference(const DaoHead& dao, int16_t type, void* a);

// Whether the registry knows the handle.
bool exists(int16_t handle);

// Compare, copy and new copy of a class whose objects hold their own
// buffers: `same` compares two objects, `copy` copies one into another
// and `make` creates an empty one; none for any other message.
template <typename Object, typename Same, typename Copy>
std::optional<int32_t> copy_message(Object& o, int16_t message, void* a, PozHandler handler,
                                    int32_t (*make)(const int16_t&, const int16_t&), Same same, Copy copy) {
    switch (message) {
        case dao::kCompare: {
            const int16_t other = arg16(a);
            if (!exists(other)) return screen::kPozUnknown;
            const Object* t = object_at<Object>(other, handler);
            return t != nullptr && same(o, *t) ? 0 : -1;
        }
        case dao::kCopy: {
            const int16_t other = arg16(a);
            if (!exists(other)) return screen::kPozUnknown;
            Object* t = object_at<Object>(other, handler);
            if (t == nullptr || t == &o) return -1;
            return copy(o, *t) ? 0 : -1;
        }
        case dao::kNewCopy: {
            const int32_t h = make(int16_t{0}, int16_t{0});
            if (h <= 0) return -1;
            Object* t = object_at<Object>(static_cast<int16_t>(h), handler);
            if (t == nullptr || !copy(o, *t)) {
                POZ_LOE(static_cast<int16_t>(h));
                return -1;
            }
            return h;
        }
        default: return std::nullopt;
    }
}

// Reads the records of a file one after another, with the filters `filter`
// asks for (bits 16 and 32), into `raw`; records of objects active on the
// layer are passed over, the objects standing for them. `each(record,
// length)` takes one record. 0 at the end of the file, or the read status
// once more than 21 reads failed.
template <typename Each>
int32_t read_records(const DaoHead& dao, int16_t type, int16_t file, int16_t filter, uint8_t* raw, int16_t capacity,
                     Each each) {
    const int16_t zero = 0;
    const int32_t active = LP_DAOAKTANZ(zero, type, dao.layer);
    int16_t mode = static_cast<int16_t>(1 | (filter & 0x30));
    int16_t record = 0;
    int32_t failures = 0;
    for (;;) {
        int16_t flags = 0, length = 0;
        int32_t number = record;
        const int16_t status = MDB_LES(mode, file, number, velk::to_addr(raw), capacity, length, flags);
        record = static_cast<int16_t>(number);
        if ((mode & 0x0f) == 1) mode = static_cast<int16_t>(2 | (filter & 0x30));
        if (status == -250) return 0;  // end of file
        if (status != 0) {
            if (++failures > 21) return status;
            continue;
        }
        if (active > 0 && LP_DAOAKTLZG(zero, type, dao.layer, int32_t{record}) > 0) continue;
        each(record, length);
    }
}

// The record-file operation of a flag message's low nibble (0 set, 1 OR,
// 2 AND): the operation of MDB_FLAG (1 assign, 2 OR, 4 AND); -1 for another.
int32_t flag_op(int16_t b);
// Changes the stored flags of a file's records with that operation: scope 0
// record n, 7 every record (0x10 added: those passing the mask). 0, or the
// record layer's negative status.
int32_t change_flags(int16_t file, int32_t op, int16_t scope, int32_t record, int16_t value);
// The record flag of a record in the first file open of the two.
int32_t record_flag_read(const uint8_t* block, int16_t first, int16_t second);

// The active list of a data type: enter (false when full or no such type)
// and remove (false when not listed).
bool active_enter(int16_t type, int16_t handle);
bool active_remove(int16_t type, int16_t handle);

// The show masks of the held records of symbols, trees, groups and texts:
// 0 when the mask ran, -1 when it could not be shown.
int32_t show_symbol(const DaoHead& head, const uint8_t* record);
int32_t show_tree(const DaoHead& head, const uint8_t* record);
int32_t show_group(const DaoHead& head, const uint8_t* record);
int32_t show_text(const DaoHead& head, const uint8_t* record);
// The hatching mask of an embankment (code, layer, record, stroke count).
int32_t show_hatching(const DaoHead& head, int16_t code, int16_t strokes);
// The parameter mask of an embankment with a definition: its code, the
// list entries of its edge lines (80 bytes) and hatching parameters (20).
int32_t show_embankment(const DaoHead& head, int16_t code, const uint8_t* edges, const uint8_t* parameters,
                        int16_t strokes);

// The line mask: the line's code, layer, record number and element count.
int32_t show_line_mask(const DaoHead& head, int16_t code, int32_t elements);

// The length of n screen pixels in site-plan units.
double pixel_length(double n);

#pragma pack(push, 2)
// The search record the search messages pass between them.
struct SearchRecord {
    int16_t state;
    double x, y;
    double best;
    int32_t found;
};
#pragma pack(pop)
static_assert(sizeof(SearchRecord) == 30, "search record layout");

// Starts a search by coordinates for texts: the reference-point tolerance
// back at 5 pixels, no box hit yet. The search preparation (10250) does it,
// and `LP_DAOSUKOS`, whose every call is a search of its own.
void start_text_search();

}  // namespace sitelib::objects
