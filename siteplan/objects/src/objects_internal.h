// Shared steps of the object classes of the site-plan object interface.
#pragma once

#include <cstdint>
#include <cstring>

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

// Whether the registry knows the handle.
bool exists(int16_t handle);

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

}  // namespace sitelib::objects
