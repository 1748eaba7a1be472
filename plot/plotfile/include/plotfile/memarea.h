// The plot-file library: typed plot records in numbered memory tables (one
// growable heap block each), heap tables, record tables, the plot file
// table and the library's start and end. The same sources are built into
// _PLOT and _VECDRAW; each copy keeps its own tables. Only _PLOT's copy
// checks an area before reading it and writes the heap-table protocol.
// Arguments are passed by reference; statuses are 16-bit.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
// A heap table: address (0: no block), block length, data end (1-based
// position after the last used byte) and flags (bit 0 descriptor changed,
// bit 1 content changed).
struct PltHeapTable {
    int32_t address;
    int32_t length;
    int32_t end;
    int16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(PltHeapTable) == 14, "stored as a 14-byte record");

// Record types and the memory area.
VELK_EXPORT int16_t TYP_INIT(const int16_t& mode);
VELK_EXPORT int16_t TYP_LAENGE(const uint8_t* record);
VELK_EXPORT int16_t TYPDAT(const uint8_t* record);
VELK_EXPORT int16_t LMSIND(const int32_t& position);
VELK_EXPORT [[nodiscard]] int16_t MEM_SATZ_SHR(const int16_t& mode, int32_t& position, const uint8_t* record);
VELK_EXPORT [[nodiscard]] int16_t MEM_SATZ_LES(const int16_t& mode, int32_t& position, uint8_t* buffer);
VELK_EXPORT [[nodiscard]] int16_t MEM_SATZ_LOE(const int32_t& position);
VELK_EXPORT [[nodiscard]] int16_t MEM_BEREICH_LOE(const int16_t& hook, const int32_t& position, const int32_t& length);
VELK_EXPORT int16_t MEMAPP(const int16_t& hook, const int16_t& table);
VELK_EXPORT int16_t MEM_TYP_SUCH(int32_t& position, const uint8_t* record);
VELK_EXPORT int32_t MEM_INFO(const int16_t& key);
VELK_EXPORT void MEM_LESPOS(const int16_t& mode);
VELK_EXPORT void MEM_NOCHMAL();
VELK_EXPORT void MEM_SEQ_PRUEF();

// Heap tables.
VELK_EXPORT [[nodiscard]] int16_t HTAB_NEU(PltHeapTable& table, const int32_t& size);
VELK_EXPORT [[nodiscard]] int16_t HTAB_LOE(PltHeapTable& table);
VELK_EXPORT int16_t HTAB_PLATZ(PltHeapTable& table, const int32_t& n);
VELK_EXPORT int16_t HTAB_GROSS(PltHeapTable& table, const int32_t& size);
VELK_EXPORT int16_t HTAB_LUECKE(PltHeapTable& table, const int32_t& position, const int32_t& delta);
VELK_EXPORT int16_t HTAB_KOPIE(const int16_t& mode, const PltHeapTable& source, const int32_t& source_position,
                               const int32_t& length, PltHeapTable& target, const int32_t& target_position);
VELK_EXPORT [[nodiscard]] int16_t HTAB_SHR(PltHeapTable& table, const int32_t& position, const uint8_t* data,
                                           const int32_t& length);
VELK_EXPORT int16_t HTAB_UEBER(PltHeapTable& table, const int32_t& position, const uint8_t* data,
                               const int32_t& length);

// A memory table's bytes 1..data end - 1 to an open file at an offset;
// a new memory table made of `length` bytes of a file (its number).
VELK_EXPORT [[nodiscard]] int16_t HTAB_DSHR(const int16_t& mode, const int16_t& table, const int16_t& file,
                                            const int32_t& offset);
VELK_EXPORT [[nodiscard]] int16_t HTAB_DLES(const int16_t& mode, const int16_t& file, const int32_t& offset,
                                            const int32_t& length);

// Memory tables.
VELK_EXPORT [[nodiscard]] int16_t MEM_TAB(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t MEM_TLES(const int16_t& table, PltHeapTable& descriptor);
VELK_EXPORT [[nodiscard]] int16_t MEM_TSHR(const int16_t& table, PltHeapTable& descriptor);
VELK_EXPORT int16_t MEM_TAKT(const int16_t& table);
VELK_EXPORT [[nodiscard]] int16_t MEM_TNEU(const int16_t& mode, PltHeapTable& descriptor, const int32_t& size);
VELK_EXPORT int16_t MEM_TLOE(const int16_t& table);
VELK_EXPORT int16_t PLT_OBJ_FREIPOS(const int16_t& table);
VELK_EXPORT [[nodiscard]] int16_t MEM_TKOPIE(const int16_t& mode, const int16_t& source, const int32_t& source_position,
                                             const int32_t& target_position, const int16_t& target,
                                             const int32_t& length, int32_t& target_end);
VELK_EXPORT [[nodiscard]] int16_t MEM_TLUECKE(const int16_t& table, const int32_t& position, const int32_t& delta,
                                              int32_t& end);
VELK_EXPORT int32_t MEM_TAB_LAENGE(const int16_t& table);

// Record tables: anonymous block sets of fixed-length records.
VELK_EXPORT [[nodiscard]] int16_t BTAB_AUFZU(const int16_t& mode);
VELK_EXPORT int32_t BTAB_ANZ(const int16_t& set, const int16_t& record_length);
VELK_EXPORT [[nodiscard]] int16_t BTAB_SATZ(const int16_t& mode, const int16_t& set, const int16_t& number,
                                            uint8_t* buffer, const int16_t& record_length);
VELK_EXPORT [[nodiscard]] int16_t BTAB_SATZ4(const int16_t& mode, const int16_t& set, const int32_t& number,
                                             uint8_t* buffer, const int16_t& record_length);
VELK_EXPORT [[nodiscard]] int16_t BTAB_IO(const int16_t& mode, const int16_t& set, const int32_t& position,
                                          uint8_t* buffer, const int16_t& length);

// The plot file table. Names are 60-character blank-padded fields.
VELK_EXPORT [[nodiscard]] int16_t FTB_AUFZU(const int16_t& mode);
VELK_EXPORT int16_t FTB_DATEI(const int16_t& mode, char* name, int32_t name_len);
VELK_EXPORT int16_t FTB_NORM(const char* name, int32_t name_len, char* normalised, int32_t normalised_len,
                             int16_t& length);
VELK_EXPORT int16_t FTBIND(const int16_t& number);
VELK_EXPORT int16_t FTBREC(const int16_t& mode, const int16_t& index, uint8_t* record);
VELK_EXPORT int16_t FTB_SUCH(const char* name, int32_t name_len, const int16_t& length);
VELK_EXPORT int16_t FTB_NAME(char* name, int32_t name_len, const int16_t& number);
VELK_EXPORT int16_t FTB_MAX();
VELK_EXPORT int16_t FTB_MARK(const int16_t& mode, const int16_t& number, const int16_t& bit);
VELK_EXPORT [[nodiscard]] int16_t FTB_LOE(const int16_t& index);
VELK_EXPORT int16_t FTB_NUMMER1(const int16_t& number);
VELK_EXPORT int16_t FTB_NAMNORM();
VELK_EXPORT int16_t FTB_BASIS(const char* path, int32_t path_len, char* name, int32_t name_len);

// Start and end, error writer and the consistency check.
VELK_EXPORT [[nodiscard]] int16_t PLT_VERW_AUFZU(const int16_t& mode);
VELK_EXPORT int16_t PLT_FEHLER(const char* text, int32_t text_len);
VELK_EXPORT int16_t MEM_PROT(const int16_t& place, const int32_t& position, const PltHeapTable& descriptor);

#pragma GCC visibility push(default)
namespace plotfile {
// Shows the message that follows the memory protocol (by default a box).
using MessageShower = void (*)(int16_t number);
void set_message_shower(MessageShower fn);
// For tests: the memory protocol may be written again.
void reset_memory_protocol();
}  // namespace plotfile
#pragma GCC visibility pop
