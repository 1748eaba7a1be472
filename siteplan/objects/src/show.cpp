// The show masks of the site-plan objects: the held record (saved or not)
// in the site plan's show mask of its data type. Every field shows a copy,
// so nothing typed reaches the held record or the file.
#include <cstring>

#include "classrecords.h"
#include "objects_internal.h"
#include "sitelib/datamasks.h"
#include "velk/le.h"

namespace sitelib::objects {

namespace {

using datamask::Position;
using datamask::Source;

// Each class opens its mask where it was last closed.
Position g_symbols{3987, 1000}, g_trees{3987, 1000}, g_groups{3989, 1000}, g_texts{3983, 1000},
    g_embankments{3975, 1000}, g_hatchings{4012, 1000}, g_lines{4012, 1000};

// The layer's names as the layer object holds them, and the held record.
Source source_of(const DaoHead& h, Position& position) {
    Source s{};
    std::memset(s.name, ' ', sizeof s.name);
    std::memset(s.long_name, ' ', sizeof s.long_name);
    uint8_t r[66] = {};
    if (h.layer_object > 0 && LP_SHIDLES(int16_t{0}, h.layer_object, r) == 0) {
        std::memcpy(s.name, r + 2, sizeof s.name);
        std::memcpy(s.long_name, r + 16, sizeof s.long_name);
    }
    s.record = h.record;
    s.position = &position;
    return s;
}

}  // namespace

int32_t show_symbol(const DaoHead& h, const uint8_t* record) {
    SymbolRecord s{};
    to_symbol(record, s);
    return datamask::show_symbol(source_of(h, g_symbols), s);
}

int32_t show_tree(const DaoHead& h, const uint8_t* record) {
    alignas(8) TreeRecord t{};
    to_tree(record, t);
    return datamask::show_tree(source_of(h, g_trees), t);
}

int32_t show_group(const DaoHead& h, const uint8_t* record) {
    GroupRecord g{};
    to_group(record, g);
    return datamask::show_group(source_of(h, g_groups), g);
}

int32_t show_text(const DaoHead& h, const uint8_t* record) {
    alignas(8) TextRecord t{};
    to_text(record, t);
    return datamask::show_text(source_of(h, g_texts), t);
}

namespace {

// One edge line of an embankment: a line object of its own on a layer
// object of its own, both deleted again at the end.
struct EdgeLine {
    int16_t layer_object = 0, line = 0;
    datamask::Edge edge;

    ~EdgeLine() {
        const int16_t zero = 0;
        // Objects opened for reading: nothing to lose.
        if (line > 0) (void)LP_DAOZU(zero, line);
        if (layer_object > 0) (void)LP_SHIZU(zero, layer_object);
    }
    // False when an object cannot be made or the line's files are not open.
    bool load(const uint8_t* entry, int32_t first_point, int32_t last_point) {
        const int16_t zero = 0;
        const int16_t layer = velk::get_i16(entry + 2);
        const int32_t record = velk::get_i32(entry + 4);
        const int32_t l = LP_SHINEU(zero);
        if (l <= 0) return false;
        layer_object = static_cast<int16_t>(l);
        const int32_t position = LP_SHISUNUM(zero, layer_object, layer);
        // A layer not read leaves the object empty: the line below answers.
        if (position > 0) (void)LP_SHILES(zero, layer_object, position);
        const int32_t h = LP_LINNEU(zero, layer_object);
        if (h <= 0) return false;
        line = static_cast<int16_t>(h);
        bool only_read = false;
        if (LP_DAODAUF(int16_t{10}, line) != 0) {
            if (LP_DAODAUF(int16_t{258}, line) != 0) return false;
            only_read = true;
        }
        edge.read = record > 0 && LP_DAOLES(zero, line, record) == 0;
        // Opened for reading: nothing to lose.
        if (only_read) (void)LP_DAODZU(int16_t{1}, line);
        if (edge.read) {
            // A code not read leaves the edge's own.
            (void)LP_DAOKODLES(zero, line, edge.code);
            edge.record = record;
            edge.first = first_point;
            edge.last = last_point;
        }
        return true;
    }
};

class ObjectActions : public datamask::EmbankmentActions {
  public:
    ObjectActions(const DaoHead& h, int16_t code, int16_t strokes, const EdgeLine* edges)
        : h_(h), code_(code), strokes_(strokes), edges_(edges) {}
    void line(int edge) override { LP_DAOZEIG(int16_t{0}, edges_[edge].line); }
    void hatching() override { show_hatching(h_, code_, strokes_); }

  private:
    const DaoHead& h_;
    int16_t code_, strokes_;
    const EdgeLine* edges_;
};

}  // namespace

int32_t show_embankment(const DaoHead& h, int16_t code, const uint8_t* edges, const uint8_t* parameters,
                        int16_t strokes) {
    EdgeLine lines[2];
    if (!lines[0].load(edges, velk::get_i32(edges + 64), velk::get_i32(edges + 68)) ||
        !lines[1].load(edges + 32, velk::get_i32(edges + 72), velk::get_i32(edges + 76)))
        return -1;
    ObjectActions actions(h, code, strokes, lines);
    return datamask::show_embankment(source_of(h, g_embankments), code, lines[0].edge, lines[1].edge, parameters,
                                     actions);
}

int32_t show_line_mask(const DaoHead& h, int16_t code, int32_t elements) {
    return datamask::show_counted(4065, source_of(h, g_lines), 1, code, elements);
}

int32_t show_hatching(const DaoHead& h, int16_t code, int16_t strokes) {
    return datamask::show_counted(4066, source_of(h, g_hatchings), 11, code, strokes);
}

}  // namespace sitelib::objects
