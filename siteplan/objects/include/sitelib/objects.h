// The object interface of the site plan for host programs: layer objects and
// data objects (symbols, trees, groups, texts) held in the object registry and
// worked on by numbered messages. Every export takes its arguments by
// reference; the first is a mode word, the second the object handle, and the
// handler's 16-bit answer comes back widened to 32 bits.
#pragma once

#include <cstdint>

#include "screen/registry.h"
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
#pragma pack(pop)

static_assert(sizeof(DaoHead) == 64, "data-object header");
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

}  // namespace sitelib

// Handlers of the classes (also reachable by name through the registry).
VELK_EXPORT int32_t LP_SHI_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_SYM_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_BAM_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_OBJ_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LP_TXT_HAND(const int16_t& message, void* record, void* a, void* b);

// Creators and deleters.
VELK_EXPORT int32_t LP_SHINEU(const int16_t& mode);
VELK_EXPORT int32_t LP_SYMNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT int32_t LP_BAMNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT int32_t LP_OBJNEU(const int16_t& mode, const int16_t& layer_object);
VELK_EXPORT int32_t LP_TXTNEU(const int16_t& mode, const int16_t& layer_object);
// Lines (1) and embankments (11) answer -1 until their classes exist.
VELK_EXPORT int32_t LP_DAONEU(const int16_t& mode, const int16_t& type, const int16_t& layer_object);
VELK_EXPORT int32_t LP_SHIZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOZU(const int16_t& mode, const int16_t& handle);

// Layer objects.
VELK_EXPORT int32_t LP_SHICLR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHIIDX(const int16_t& mode, const int16_t& handle, const int32_t& position);
VELK_EXPORT int32_t LP_SHILES(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int32_t LP_SHISHR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHIMSK(const int16_t& mode, const int16_t& handle, const int16_t& mask, const int16_t& value);
VELK_EXPORT int32_t LP_SHIFLES(const int16_t& mode, const int16_t& handle, int16_t& flags);
VELK_EXPORT int32_t LP_SHIFSHR(const int16_t& mode, const int16_t& handle, const int16_t& flags);
VELK_EXPORT int32_t LP_SHIINFO(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHIOBJK(const int16_t& mode, const int16_t& handle, const int16_t& target);
VELK_EXPORT int32_t LP_SHIOBJNK(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_SHISUNUM(const int16_t& mode, const int16_t& handle, const int16_t& layer);
VELK_EXPORT int32_t LP_SHIDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_SHIDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_SHIDAO(const int16_t& mode, const int16_t& handle, const int16_t& data_object);
VELK_EXPORT int32_t LP_SHITFLES(const int16_t& mode, const int16_t& handle, float& factor);
VELK_EXPORT int32_t LP_SHINRLES(const int16_t& mode, const int16_t& handle, int16_t& layer);
VELK_EXPORT int32_t LP_SHINRSHR(const int16_t& mode, const int16_t& handle, const int16_t& layer);

// Messages common to the data objects.
VELK_EXPORT int32_t LP_DAOCLR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOSHI(const int16_t& mode, const int16_t& handle, const int16_t& layer_object);
VELK_EXPORT int32_t LP_DAOMSK(const int16_t& mode, const int16_t& handle, const int16_t& mask, const int16_t& value);
VELK_EXPORT int32_t LP_DAOMIMA(const int16_t& mode, const int16_t& handle, const double& x_min, const double& y_min,
                               const double& x_max, const double& y_max);
VELK_EXPORT int32_t LP_DAODFLES(const int16_t& mode, const int16_t& handle, int16_t& flags);
VELK_EXPORT int32_t LP_DAODFSHR(const int16_t& mode, const int16_t& handle, const int16_t& value);
VELK_EXPORT int32_t LP_DAOKODLES(const int16_t& mode, const int16_t& handle, int16_t& code);
VELK_EXPORT int32_t LP_DAOKODSHR(const int16_t& mode, const int16_t& handle, const int16_t& code);
VELK_EXPORT int32_t LP_DAOSTALES(const int16_t& mode, const int16_t& handle, int16_t& status);
VELK_EXPORT int32_t LP_DAOAKTNEU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOAKTLOE(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOIDXCLR(const int16_t& mode, const int16_t& handle);

// Active lists: per data type the data objects being edited.
VELK_EXPORT int32_t LP_DAOAKTANZ(const int16_t& mode, const int16_t& type, const int16_t& layer);
VELK_EXPORT int32_t LP_DAOAKTLES(const int16_t& mode, const int16_t& type, const int16_t& position);
VELK_EXPORT int32_t LP_DAOAKTIDX(const int16_t& direction, const int16_t& type, const int16_t& layer,
                                 const int16_t& position);
VELK_EXPORT int32_t LP_SYMAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_BAMAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_OBJAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_TXTAKTANZ(const int16_t& mode, const int16_t& layer);
VELK_EXPORT int32_t LP_SYMAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_BAMAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_OBJAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_TXTAKTLES(const int16_t& mode, const int16_t& position);
VELK_EXPORT int32_t LP_SYMAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_BAMAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_OBJAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);
VELK_EXPORT int32_t LP_TXTAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position);

// File, record and copy messages of the data objects.
VELK_EXPORT int32_t LP_DAODAUF(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAODZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOIDX(const int16_t& mode, const int16_t& handle, const int32_t& position);
VELK_EXPORT int32_t LP_DAOLES(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int32_t LP_DAOCOP(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int32_t LP_DAOSHR(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOLOE(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int32_t LP_DAOVWZ(const int16_t& mode, const int16_t& handle, const int16_t& amount);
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
VELK_EXPORT int32_t LP_SYMDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_SYMDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_SYMDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_BAMDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_BAMDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_BAMDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_OBJDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_OBJDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_OBJDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_TXTDLES(const int16_t& mode, const int16_t& handle, uint8_t* record);
VELK_EXPORT int32_t LP_TXTDSHR(const int16_t& mode, const int16_t& handle, const uint8_t* record);
VELK_EXPORT int32_t LP_TXTDINI(const int16_t& mode, const int16_t& handle, uint8_t* record);

// Drawing: the held record (mode = drawing state), with the object's own
// draw mode, and every record of the type and layer in the view.
VELK_EXPORT int32_t LP_DAOZCH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOZEICH(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t LP_DAOZALL(const int16_t& mode, const int16_t& handle);

// The search by coordinates: the nearest record of the object's type on the
// active layer (mode bit 2 also the other drawn layers, bit 16 only those;
// bit 1 only marked records), or an active object; 0 found and held, 1 none.
VELK_EXPORT int32_t LP_DAOSUKO(const int16_t& mode, const int16_t& handle, const double& x, const double& y);
// One file search: state 0 searches, best distance in and out, record out.
VELK_EXPORT int32_t LP_DAOSUKOS(const int16_t& mode, const int16_t& handle, const int16_t& state, const double& x,
                                const double& y, double& best, int32_t& record);
// The corners of a text box in site-plan coordinates.
VELK_EXPORT int32_t LP_TXTKAST(const int16_t& mode, const int16_t& handle, double* xs, double* ys);
// The object reference of the held record: record number, layer, data type.
VELK_EXPORT int32_t LP_DAOLZG(const int16_t& mode, const int16_t& handle, uint8_t* reference);
