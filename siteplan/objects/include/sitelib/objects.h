// The object interface of the site plan for host programs: layer objects and
// data objects (symbols, trees, groups, texts) held in the object registry and
// worked on by numbered messages. Every export takes its arguments by
// reference; the first is a mode word, the second the object handle, and the
// handler's 16-bit answer comes back widened to 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block/lvs.h"
#include "screen/registry.h"
#include "sitelib/objrecords.h"
#include "velk/abi.h"

namespace sitelib {

#pragma pack(push, 2)
// The header every data object carries after the registry header.
struct DaoHead {
    char name[12];
    int16_t mode;
    uint16_t flags;
    int32_t record;
    int16_t mask_word;
    int16_t mask_value;
    double window[4];
    int16_t layer_object;
    int16_t layer;
    int16_t draw_mode;
    uint16_t status;
};

// A layer object: one record of the layer table and the bound data objects.
struct LayerObject {
    screen::PozHeader head;
    char name[12];
    int16_t mode;
    int16_t table;
    uint8_t layer[66];
    int32_t record;
    int16_t mask_word;
    int16_t mask_value;
    int16_t bound[20];
    int16_t bound_count;
    int16_t order_position;
};

constexpr int32_t kSymbolData = 156, kTreeData = 134, kGroupData = 308, kTextData = 218;

template <int32_t N>
struct DataObject {
    screen::PozHeader head;
    DaoHead dao;
    uint8_t data[N];
    int16_t file;
};
using SymbolObject = DataObject<kSymbolData>;
using TreeObject = DataObject<kTreeData>;
using GroupObject = DataObject<kGroupData>;

struct TextObject {
    screen::PozHeader head;
    DaoHead dao;
    uint8_t data[kTextData];
    int16_t file;
    float factor;
};

// One element of a line: the connection that ends at its point.
struct LineElement {
    int32_t reference;  // point of the point database (kind 1), else 0
    int16_t code;       // -32768: the line's code applies
    int16_t type;       // 1 straight, 2 to 5 arcs, 6 to 9 curve elements
    int16_t kind;       // 1: a point of the point database
    int32_t extra;
    int16_t attribute;  // 1: interrupted
    double radius;
    double x, y, z;
};

// A line object: one line of a layer with its elements and its polygon.
struct LineObject {
    screen::PozHeader head;
    DaoHead dao;
    uint16_t state;  // bit 0 polygon stale, bit 4 start mark shown
    int16_t definitions;
    int16_t polygons;
    int16_t word_a;
    int16_t word_b;
    uint32_t appendix;
    int32_t appendix_length;
    uint32_t elements;
    int32_t count;
    int16_t code;
    uint32_t coordinates;
    int32_t coordinate_count;
    uint32_t index;
    uint32_t buffer;
    int16_t element_draw_mode;
    int32_t current;
};

// An embankment object: its definition list and its hatching.
struct EmbankmentObject {
    screen::PozHeader head;
    DaoHead dao;
    uint16_t state;           // bit 0 hatching stale, bit 1 a definition is held
    LvsControl list_control;  // always over `list`
    uint8_t header[14];
    uint32_t strokes;
    int16_t code;
    int16_t definitions;
    int16_t hatchings;
    uint8_t list[300];
};
#pragma pack(pop)

static_assert(sizeof(LineElement) == 48, "line element");
static_assert(sizeof(LineObject) == 124, "line object record");
static_assert(sizeof(EmbankmentObject) == 410, "embankment object record");
constexpr int32_t kLineMaxElements = 1000, kLineMaxPoints = 4091;
constexpr int32_t kStrokeBytes = 65440;

static_assert(sizeof(DaoHead) == 64 && offsetof(DaoHead, mode) == 12 && offsetof(DaoHead, record) == 16 &&
                  offsetof(DaoHead, mask_word) == 20 && offsetof(DaoHead, window) == 24 &&
                  offsetof(DaoHead, layer_object) == 56 && offsetof(DaoHead, status) == 62,
              "data-object header");
static_assert(sizeof(LayerObject) == 144, "layer object record");
static_assert(sizeof(SymbolObject) == 232, "symbol object record");
static_assert(sizeof(TreeObject) == 210, "tree object record");
static_assert(sizeof(GroupObject) == 384, "group object record");
static_assert(sizeof(TextObject) == 298, "text object record");

constexpr int32_t kLayerImage = 134;
constexpr int16_t kMaxBound = 20;
constexpr int16_t kMaxActive = 10;

// Empties the active lists, for tests.
__attribute__((visibility("default"))) void objects_reset();
// The hatching computation of embankments (mode, record number, definition
// list, header, strokes, result); for tests, in place of the
// presentation's own. nullptr restores it.
using HatchingRoutine = void (*)(const int16_t& mode, const int16_t& record, LvsControl& list, HatchingHeader& header,
                                 Stroke* strokes, int16_t& result);
__attribute__((visibility("default"))) void set_embankment_hatching(HatchingRoutine routine);

}  // namespace sitelib

// Handlers of the classes (also reachable by name through the registry).
VELK_EXPORT int32_t LP_SHI_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_SYM_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_BAM_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_OBJ_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_TXT_HAND(const int16_t& message, void* record, void* a, void* b);

// Creators and deleters.
VELK_EXPORT [[nodiscard]] int32_t LP_SHINEU(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int32_t LP_SYMNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_BAMNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_OBJNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_TXTNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_DAONEU(const int16_t& mode, const int16_t& type, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_SHIZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOZU(const int16_t& mode, const int16_t& handle);

// Layer objects.
VELK_EXPORT int32_t LP_SHICLR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHIIDX(const int16_t& mode, const int16_t& handle, const int32_t& position);
VELK_EXPORT [[nodiscard]] int32_t LP_SHILES(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT [[nodiscard]] int32_t LP_SHISHR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHIMSK(const int16_t& mode, const int16_t& handle, const int16_t& mask, const int16_t& value);
VELK_EXPORT [[nodiscard]] int32_t LP_SHIFLES(const int16_t& mode, const int16_t& handle, int16_t& flags);
VELK_EXPORT [[nodiscard]] int32_t LP_SHIFSHR(const int16_t& mode, const int16_t& handle, const int16_t& flags);
VELK_EXPORT int32_t LP_SHIINFO(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_SHIOBJK(const int16_t& mode, const int16_t& handle, const int16_t& target);
VELK_EXPORT int32_t LP_SHIOBJNK(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHISUNUM(const int16_t& mode, const int16_t& handle, const int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_SHIDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_SHIDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_SHIDAO(const int16_t& mode, const int16_t& handle, const int16_t& data_object);
VELK_EXPORT [[nodiscard]] int32_t LP_SHITFLES(const int16_t& mode, const int16_t& handle, float& factor);
VELK_EXPORT [[nodiscard]] int32_t LP_SHINRLES(const int16_t& mode, const int16_t& handle, int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_SHINRSHR(const int16_t& mode, const int16_t& handle, const int16_t& layer);

// Messages common to the data objects.
VELK_EXPORT int32_t LP_DAOCLR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOSHI(const int16_t& mode, const int16_t& handle, const int16_t& layer_object);
VELK_EXPORT int32_t LP_DAOMSK(const int16_t& mode, const int16_t& handle, const int16_t& mask, const int16_t& value);
VELK_EXPORT int32_t LP_DAOMIMA(const int16_t& mode, const int16_t& handle, const double& x_min, const double& y_min,
                               const double& x_max, const double& y_max);
VELK_EXPORT [[nodiscard]] int32_t LP_DAODFLES(const int16_t& mode, const int16_t& handle, int16_t& flags);
VELK_EXPORT [[nodiscard]] int32_t LP_DAODFSHR(const int16_t& mode, const int16_t& handle, const int16_t& value);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOKODLES(const int16_t& mode, const int16_t& handle, int16_t& code);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOKODSHR(const int16_t& mode, const int16_t& handle, const int16_t& code);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOSTALES(const int16_t& mode, const int16_t& handle, int16_t& status);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOAKTNEU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOAKTLOE(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOIDXCLR(const int16_t& mode, const int16_t& handle);

// Active lists: per data type the data objects being edited.
VELK_EXPORT int32_t LP_DAOAKTANZ(const int16_t& mode, const int16_t& type, const int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOAKTLES(const int16_t& mode, const int16_t& type, const int16_t& position);
VELK_EXPORT int32_t LP_DAOAKTIDX(const int16_t& direction, const int16_t& type, const int16_t& layer,
                                 const int16_t& position);
VELK_EXPORT int32_t LP_SYMAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_BAMAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_OBJAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_TXTAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_SYMAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT [[nodiscard]] int32_t LP_BAMAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT [[nodiscard]] int32_t LP_OBJAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT [[nodiscard]] int32_t LP_TXTAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_SYMAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_BAMAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_OBJAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_TXTAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);

// File, record and copy messages of the data objects.
VELK_EXPORT [[nodiscard]] int32_t LP_DAODAUF(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_DAODZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOIDX(const int16_t& mode, const int16_t& handle, const int32_t& position);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOLES(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int32_t LP_DAOCOP(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOSHR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOLOE(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOVWZ(const int16_t& mode, const int16_t& handle, const int16_t& amount);
VELK_EXPORT int32_t LP_DAOZCHK(const int16_t& mode, const int16_t& handle, int16_t& draw_mode);
VELK_EXPORT int32_t LP_DAOINFO(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOOBJV(const int16_t& mode, const int16_t& handle, const int16_t& other);
VELK_EXPORT int32_t LP_DAOOBJK(const int16_t& mode, const int16_t& handle, const int16_t& target);
VELK_EXPORT int32_t LP_DAOOBJNK(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOAKTLZG(const int16_t& mode, const int16_t& type, const int16_t& layer, const int32_t& record);
VELK_EXPORT int32_t LP_BAMAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int32_t LP_OBJAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int32_t LP_TXTAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record);

// The class messages of the data records (read out, replace, defaults).
VELK_EXPORT [[nodiscard]] int32_t LP_SYMDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_SYMDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_SYMDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_BAMDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_BAMDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_BAMDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_OBJDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_OBJDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_OBJDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_TXTDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT [[nodiscard]] int32_t LP_TXTDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_TXTDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);

// Drawing: the held record (mode = drawing state), with the object's own
// draw mode, and every record of the type and layer in the view.
VELK_EXPORT int32_t LP_DAOZCH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOZEICH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOZALL(const int16_t& mode, const int16_t& handle);
// Shows the held record in the show mask of its data type: 0 when the mask
// ran, -1 without a held record or when the mask cannot be opened.
VELK_EXPORT int32_t LP_DAOZEIG(const int16_t& mode, const int16_t& handle);

// The search by coordinates: the nearest record of the object's type on the
// active layer (mode bit 2 also the other drawn layers, bit 16 only those;
// bit 1 only marked records), or an active object; 0 found and held, 1 none.
VELK_EXPORT int32_t LP_DAOSUKO(const int16_t& mode, const int16_t& handle, const double& x, const double& y);
// One file search: state 0 searches, best distance in and out, record out.
VELK_EXPORT int32_t LP_DAOSUKOS(const int16_t& mode, const int16_t& handle, const int16_t& state, const double& x,
                                const double& y, double& best, int32_t& record);
// The corners of a text box in site-plan coordinates.
VELK_EXPORT int32_t LP_TXTKAST(const int16_t& mode, const int16_t& handle, double* xs, double* ys);
// Switches a text's character scaling (proportional, fixed total length;
// both off: per character), keeping its length: 0, or -1 when the text
// cannot be measured.
VELK_EXPORT [[nodiscard]] int32_t LP_TXTZSKAL(const int16_t& mode, const int16_t& handle, const int32_t& proportional,
                                              const int32_t& fixed);
// The object reference of the held record: record number, layer, data type.
VELK_EXPORT int32_t LP_DAOLZG(const int16_t& mode, const int16_t& handle, uint8_t* reference);
// The flag words the record file stores: of one record (read, or changed
// with mode 0 set, 1 OR, 2 AND), and of every record (mode plus 16: only
// those passing the object's mask). 0, -1, or the record layer's status.
VELK_EXPORT [[nodiscard]] int32_t LP_DAOFLES(const int16_t& mode, const int16_t& handle, const int32_t& record,
                                             int16_t& flag);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOFSHR(const int16_t& mode, const int16_t& handle, const int32_t& record,
                                             const int16_t& value);
VELK_EXPORT [[nodiscard]] int32_t LP_DAOFALL(const int16_t& mode, const int16_t& handle, const int16_t& value);

// Lines.
VELK_EXPORT int32_t LP_LIN_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT [[nodiscard]] int32_t LP_LINNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT int32_t LP_LINESUKO(const int16_t& mode, const int16_t& handle, const double& x, const double& y,
                                int32_t& element1, int32_t& element2);
VELK_EXPORT int32_t LP_LINPKIPOL(const int16_t& mode, const int16_t& handle, const double& x, const double& y);
VELK_EXPORT int32_t LP_LINEIDX(const int16_t& mode, const int16_t& handle, const int32_t& element);
VELK_EXPORT [[nodiscard]] int32_t LP_LINELES(const int16_t& mode, const int16_t& handle, const int32_t& element,
                                             sitelib::LineElement& entry);
VELK_EXPORT [[nodiscard]] int32_t LP_LINESHR(const int16_t& mode, const int16_t& handle, const int32_t& element,
                                             const sitelib::LineElement& entry);
VELK_EXPORT [[nodiscard]] int32_t LP_LINELOE(const int16_t& mode, const int16_t& handle, const int32_t& element);
VELK_EXPORT [[nodiscard]] int32_t LP_LINELLO(const int16_t& mode, const int16_t& handle, const int32_t& from,
                                             const int32_t& to);
VELK_EXPORT [[nodiscard]] int32_t LP_LINEDREH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int32_t LP_LINAHLES(const int16_t& mode, const int16_t& handle, const velk::addr32_t& address,
                                              const int32_t& capacity, int32_t& length);
VELK_EXPORT [[nodiscard]] int32_t LP_LINAHSHR(const int16_t& mode, const int16_t& handle, const velk::addr32_t& address,
                                              const int32_t& length);
VELK_EXPORT [[nodiscard]] int32_t LP_LINLQHLES(const int16_t& mode, const int16_t& handle, uint8_t* block);
VELK_EXPORT [[nodiscard]] int32_t LP_LINLQHSHR(const int16_t& mode, const int16_t& handle, const uint8_t* block);
VELK_EXPORT [[nodiscard]] int32_t LP_LINKLPLES(const int16_t& mode, const int16_t& handle, double* buffer,
                                               int32_t& count);
VELK_EXPORT int32_t LP_LINKLPL2D(const int16_t& mode, const int16_t& handle, double* buffer, int32_t& count);
VELK_EXPORT int32_t LP_LINRECH(const int16_t& mode, const int16_t& handle, const double& tolerance, double& used);
VELK_EXPORT int32_t LP_LINEZCH(const int16_t& mode, const int16_t& handle, const int32_t& element);
VELK_EXPORT int32_t LP_LINEZCHK(const int16_t& mode, const int16_t& handle, int16_t& value);
VELK_EXPORT int32_t LP_LINEZCHE(const int16_t& mode, const int16_t& handle, int32_t& element);
VELK_EXPORT int32_t LP_LINEZEICH(const int16_t& mode, const int16_t& handle, const int32_t& element);
VELK_EXPORT int32_t LP_LINPRF(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_LINAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_LINAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_LINAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_LINAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record);

// Embankments.
VELK_EXPORT int32_t LP_BOE_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT [[nodiscard]] int32_t LP_BOENEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEDEFLES(const int16_t& mode, const int16_t& handle, const int16_t& key,
                                               const velk::addr32_t& address);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEDEFSHR(const int16_t& mode, const int16_t& handle, const int16_t& key,
                                               const velk::addr32_t& address);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEPOHLES(const int16_t& mode, const int16_t& handle, uint8_t* header);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEPOHSHR(const int16_t& mode, const int16_t& handle, const uint8_t* header);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEPODLES(const int16_t& mode, const int16_t& handle, uint8_t* strokes);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEPODSHR(const int16_t& mode, const int16_t& handle, const uint8_t* strokes);
VELK_EXPORT [[nodiscard]] int32_t LP_BOERECH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_BOEAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT [[nodiscard]] int32_t LP_BOEAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_BOEAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_BOEAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record);

// Hand-over of a line (or one element) to the construction display.
VELK_EXPORT int32_t KON_LP_LINDA(const int16_t& keep, const int16_t& element_number, const int16_t& line_object,
                                 const int32_t& element);
VELK_EXPORT int32_t KON_LP_LINSA(const int16_t& element_number, const int16_t& layer, const int32_t& record,
                                 const int32_t& element);
VELK_EXPORT void KON_LP_HAND(const int32_t& draw, void* data, const int16_t& length);
