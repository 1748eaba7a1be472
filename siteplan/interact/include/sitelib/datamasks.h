// The show masks of the site plan, one per data type: every stored value of
// one group, tree, symbol, embankment, embankment hatching or text record
// with its code, layer and record number, and buttons on to the objects it
// refers to. The masks only show: fields hold copies, nothing is written.
#pragma once

#include <cstdint>

#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"
#include "velk/abi.h"

// (mode, layer, record number): 0 shown and ended, -1 the record cannot be
// shown (its file not known, the record unreadable, the mask not made).
VELK_EXPORT int16_t ZEIG_OBJ(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int16_t ZEIG_BAM(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int16_t ZEIG_SYM(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int16_t ZEIG_BOE(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int16_t ZEIG_BPOL(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int16_t ZEIG_TXT(const int16_t& mode, const int16_t& layer, const int32_t& record);

#pragma GCC visibility push(default)
namespace sitelib::datamask {

// Row and column position codes of a mask window, replaced by the closed
// window's place.
struct Position {
    int16_t row, column;
};

// What a mask shows besides the record, and where its window opens.
struct Source {
    char name[14];
    char long_name[40];
    int32_t record;
    Position* position;
};

// The masks of a record in hand (the site-plan objects show theirs with
// them): 0 shown, -1 not.
int16_t show_group(const Source& source, const GroupRecord& group);
int16_t show_tree(const Source& source, const TreeRecord& tree);
int16_t show_symbol(const Source& source, const SymbolRecord& symbol);
int16_t show_text(const Source& source, const TextRecord& text);
// Code with its designation of the type, layer, record and one count.
int16_t show_counted(int16_t mask, const Source& source, int16_t type, int16_t code, int32_t count);

// One edge line of an embankment as its mask shows it.
struct Edge {
    bool read = false;  // its definition was read
    int16_t type = 1;   // data type of its code table
    int16_t code = 0;
    int32_t record = 0;
    int32_t first = 0, last = 0;  // point references, 0 when unreadable
};
// What the buttons of the embankment mask open: an edge line (0 upper, 1
// lower) and the hatching.
class EmbankmentActions {
  public:
    virtual void line(int edge) = 0;
    virtual void hatching() = 0;

  protected:
    ~EmbankmentActions() = default;
};
// `parameters` the 20-byte hatching parameters of the definition.
int16_t show_embankment(const Source& source, int16_t code, const Edge& upper, const Edge& lower,
                        const uint8_t* parameters, EmbankmentActions& actions);

}  // namespace sitelib::datamask
#pragma GCC visibility pop
