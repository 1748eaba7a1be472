// Indexed record tables: files of numbered variable-length records in
// tables with an optional key index, special records and sub-tables.
// Handles are objects of the object registry.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Files and tables.
VELK_EXPORT [[nodiscard]] int16_t TBX_DAT_NEU(const int16_t& ignored, const char* name, int32_t name_len,
                                              const int16_t& flags, const char* application, int32_t application_len,
                                              const int16_t& ignored2);
// Behind this, open_file gives back the object already registered when the same path is open, so
// one path never has two file objects. Damaged data, a wrong version and refused memory keep their
// own codes; other failures to open become kErrOpen.
VELK_EXPORT [[nodiscard]] int16_t TBX_DAT_AUF(const int16_t& ignored, const char* name, int32_t name_len);
// In release_file_handle a file whose tables are still open is not closed: it beeps, returns kOk
// and leaves the close to the last table. An instance handle is accepted too and releases that
// instance.
VELK_EXPORT [[nodiscard]] int16_t TBX_DAT_ZU(const int16_t& ignored, const int16_t& handle);
// The number of the new table comes back through the last argument; TBX_TAB_AUF takes such a
// number.
VELK_EXPORT [[nodiscard]] int16_t TBX_TAB_NEU(const int16_t& kind, const int16_t& handle, const int16_t& ignored,
                                              const int16_t& key_length, const int16_t& special_slots,
                                              const int16_t& block_entries, const int16_t& ext_length, int32_t& number);
// In open_instance number 0 means the main table or, when the file has none, the table of
// sub-tables; other numbers name sub-tables. Each opening makes its own instance with its own key
// buffer, while all instances of a table share one table object.
VELK_EXPORT [[nodiscard]] int16_t TBX_TAB_AUF(const int16_t& mode, const int16_t& handle, const int32_t& number);
// Releasing the last instance writes the table's header and drops the table, and dropping the last
// table closes the file. The status can therefore report a failed write or close, and ignoring it
// may hide lost data.
VELK_EXPORT [[nodiscard]] int16_t TBX_TAB_ZU(const int16_t& mode, const int16_t& instance);

// Records. `address` holds the buffer's address; `key_address` is 0 or the
// address of a key buffer of the table's key length.
VELK_EXPORT [[nodiscard]] int16_t TBX_DS_LES(int16_t& mode, const int16_t& instance, const int16_t& filter,
                                             int32_t& number, velk::addr32_t& address, const int32_t& capacity,
                                             int32_t& length, const velk::addr32_t& key_address);
// The number is passed by reference and can be changed by the call, so give it a variable and read
// it back afterwards.
VELK_EXPORT [[nodiscard]] int16_t TBX_DS_SHR(const int16_t& mode, const int16_t& instance, int32_t& number,
                                             const velk::addr32_t& address, const int32_t& length,
                                             const velk::addr32_t& key_address);
VELK_EXPORT [[nodiscard]] int16_t TBX_DS_LOE(const int16_t& mode, const int16_t& instance, const int32_t& number);
// The mode is a plain reference, as in TBX_DS_LES, so the call may change it: set it again before
// each call in a loop. There is no data buffer; only the number and the key come back.
VELK_EXPORT [[nodiscard]] int16_t TBX_TE_LES(int16_t& mode, const int16_t& instance, const int16_t& filter,
                                             int32_t& number, const velk::addr32_t& key_address);
VELK_EXPORT [[nodiscard]] int16_t TBX_TE_SHR(const int16_t& mode, const int16_t& instance, int32_t& number,
                                             const velk::addr32_t& key_address);
VELK_EXPORT [[nodiscard]] int16_t TBX_DST_SHR(const int16_t& mode, const int16_t& instance, int32_t& number,
                                              const velk::addr32_t& address, const int32_t& length,
                                              const velk::addr32_t& key_address);
// Unlike TBX_DS_LES, the mode and the address are const here, so the caller's variables keep their
// values. Capacity is the size of the buffer, length the separate result.
VELK_EXPORT [[nodiscard]] int16_t TBX_DST_LES(const int16_t& mode, const int16_t& instance, const int16_t& filter,
                                              int32_t& number, const velk::addr32_t& address, const int32_t& capacity,
                                              int32_t& length, const velk::addr32_t& key_address);
VELK_EXPORT int16_t TBX_DST_TAB(const int16_t& mode, const int16_t& instance, const int16_t& filter, int32_t& number,
                                const velk::addr32_t& key_address);
VELK_EXPORT [[nodiscard]] int16_t TBX_DST_LOE(const int16_t& mode, const int16_t& instance, const int32_t& number);
// Takes a length but no data address: the content is passed separately, in pieces by offset,
// through TBX_DO_SHR and TBX_DO_LES.
VELK_EXPORT [[nodiscard]] int16_t TBX_DO_NEU(const int16_t& mode, const int16_t& instance, int32_t& number,
                                             const int32_t& length, const velk::addr32_t& key_address);
// The wanted count stays as it was and the number of bytes read comes back in got.
VELK_EXPORT [[nodiscard]] int16_t TBX_DO_LES(const int16_t& mode, const int16_t& instance, const int32_t& number,
                                             const int32_t& offset, const velk::addr32_t& address, const int32_t& count,
                                             int32_t& got);
// Here count serves both ways, so a loop that writes equal pieces has to set it again each time.
VELK_EXPORT [[nodiscard]] int16_t TBX_DO_SHR(const int16_t& mode, const int16_t& instance, const int32_t& number,
                                             const int32_t& offset, const velk::addr32_t& address, int32_t& count);

// Status tables kept as records.
VELK_EXPORT [[nodiscard]] int16_t TBX_STB_LES(const int16_t& mode, const int16_t& instance, const int32_t& number,
                                              int16_t& table);
// The number can change in the call, while TBX_STB_LES only takes it; keep the value for reading
// the table again.
VELK_EXPORT [[nodiscard]] int16_t TBX_STB_SHR(const int16_t& mode, const int16_t& instance, int32_t& number,
                                              const int16_t& table);

// Information and filters.
VELK_EXPORT int16_t TBX_INFO2(const int16_t& key, const int16_t& handle);
// The same arguments as TBX_INFO2 with a 32-bit result, for values that would not fit into 16
// bits.
VELK_EXPORT int32_t TBX_INFO4(const int16_t& key, const int16_t& handle);
VELK_EXPORT int16_t TBX_FLT_SET(const int16_t& instance, const int16_t& filter);
VELK_EXPORT void TBX_DUMP(const int16_t& file_flags, const int16_t& table_flags, const int16_t& handle);

// Undo log.
VELK_EXPORT [[nodiscard]] int16_t UNDO_INI(const int16_t& ignored, const char* name, int32_t name_len);
// Takes the handle of the undo log; the other UNDO routines except UNDO_INI need it as well, so it
// has to be the last call on a log.
VELK_EXPORT [[nodiscard]] int16_t UNDO_END(const int16_t& undo);
VELK_EXPORT [[nodiscard]] int16_t UNDO_VG_NEU(const int16_t& ignored, const int16_t& undo, const int16_t& code,
                                              const int16_t& text);
// There is no record number in this call or in UNDO_VP_LES, so the order of the calls decides
// which part is meant. UNDO_DT_SHR, in contrast, passes a number that UNDO_DT_LES needs.
VELK_EXPORT [[nodiscard]] int16_t UNDO_VP_SHR(const int16_t& ignored, const int16_t& undo,
                                              const velk::addr32_t& address, const int32_t& length);
VELK_EXPORT [[nodiscard]] int16_t UNDO_VP_LES(const int16_t& ignored, const int16_t& undo,
                                              const velk::addr32_t& address, const int32_t& capacity, int32_t& length);
VELK_EXPORT [[nodiscard]] int16_t UNDO_VG_ZU(const int16_t& ignored, const int16_t& undo);
VELK_EXPORT int16_t UNDO_VG_UNDO(const int16_t& mode, const int16_t& undo);
VELK_EXPORT int16_t UNDO_VG_REDO(const int16_t& ignored, const int16_t& undo);
VELK_EXPORT [[nodiscard]] int16_t UNDO_DT_SHR(const int16_t& ignored, const int16_t& undo, int32_t& number,
                                              const velk::addr32_t& address, const int32_t& length);
VELK_EXPORT [[nodiscard]] int16_t UNDO_DT_LES(const int16_t& ignored, const int16_t& undo, const int32_t& number,
                                              const velk::addr32_t& address, const int32_t& capacity, int32_t& length);
// Both items are given by their menu codes, the same kind of code that UndoMenuHook receives.
VELK_EXPORT void UNDO_CAM(const int16_t& undo, const int16_t& undo_item, const int16_t& redo_item);

// Fills a field of text_len characters. ensure_system passes 8 bytes and builds its string with
// that length, so do not count on a closing zero.
VELK_EXPORT void VERS_TBX(char* text, int32_t text_len, const int16_t& mode);

namespace tbx {
// Marks a CAD menu item (by code) enabled or disabled. Default (and after
// nullptr): the CAD menus' CAM_MARK, bound by name from the loaded _CAD (one
// of _TBX's links; the storage kernel includes nothing above it); tests may
// watch the marks instead.
using UndoMenuHook = void (*)(int16_t item, bool enabled);
// The hook is a plain function pointer without a context argument, so a watcher has to keep what
// it records in static storage.
__attribute__((visibility("default"))) void set_undo_menu_hook(UndoMenuHook hook);

// Closes every open file and forgets all objects, for tests.
__attribute__((visibility("default"))) void tbx_reset();
}  // namespace tbx
