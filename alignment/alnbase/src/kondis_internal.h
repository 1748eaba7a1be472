// Shared state of the construction display list: element headers in slot
// order, element data with their display flags by number, the settings for
// new elements.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace alnbase::kon {

constexpr int kHeadLen = 14;
using Head = std::array<uint8_t, kHeadLen>;

// Line width and style of an element.
struct Look {
    uint8_t width = 0, style = 0;
    bool operator==(const Look&) const = default;
};

struct Record {
    std::vector<uint8_t> data;
    uint8_t flags = 0;
    bool used = false;
};

struct Store {
    bool open = false;
    std::vector<Head> slots;       // slot k at index k - 1
    std::vector<Record> records;   // by element number (1 to 32767)
    int16_t highest = 0;           // highest number handed out since the list was emptied
    int32_t pos = 0;               // read position: byte offset into the header slots
    int pkt_pos = 0, ext_pos = 0;  // where the group readers stopped
    int16_t depth = 0;             // redraws of the whole list in progress
};

struct Settings {
    int16_t group = 0, colour1 = 6, colour2 = static_cast<int16_t>(0x8000), width = 0, style = 0, control = 0,
            next_group = -32767;
};

Store& store();
Settings& settings();

int16_t number_of(const Head& h);
bool is_external(const Head& h);
bool is_point(const Head& h);
bool is_connected(const Head& h);
int16_t group_of(const Head& h);
int16_t colour1_of(const Head& h);
bool is_xor(const Head& h);
Look look_of(const Head& h);
Head head_from(const void* p);
int slot_of_number(int16_t number);
int previous_used(int slot);
int next_used(int slot);
Record* record_of(int16_t number);
void close_store();

// The insertion rules for element `e` at `slot` (connection point ce, cn):
// a part a higher element draws is hidden (flags 1, 2) and shared (4, 8);
// a part a lower one draws is shared and the lower one hides it, its colour
// and look handed back. A part whose bit (1, 2) is set in `flags` on entry
// takes no part. Nothing is matched with control bit 0 set.
void match_new(int slot, const Head& e, const void* data, int16_t length, double ce, double cn, uint8_t& flags,
               int16_t& colour_a, int16_t& colour_b, Look& look_a, Look& look_b);

}  // namespace alnbase::kon
