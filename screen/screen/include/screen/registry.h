// The object registry: the system's one object mechanism. An object is a
// record whose first ten bytes are a PozHeader; the registry hands out a
// 16-bit handle (1 to 32700) and delivers numbered messages to the record's
// handler synchronously, inside the caller's call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

// Handler of an object kind: message number, the record itself, and the
// addresses of the message's two arguments. Callers read the low 16 bits of
// the reply as a signed status.
using PozHandler = int32_t (*)(const int16_t& message, void* record, void* a, void* b);

namespace screen {

constexpr int16_t kPozMaxHandle = 32700;

// Header flag bits.
constexpr uint16_t kPozNamed = 0x0001;
constexpr uint16_t kPozWindowBound = 0x0002;
constexpr uint16_t kPozOwned = 0x0080;  // record allocated by POZ_NEU, freed by POZ_LOE

// Common message numbers (kinds use 100 and up).
constexpr int16_t kPozMsgCreated = 0;
constexpr int16_t kPozMsgSize = 5;
constexpr int16_t kPozMsgDeleted = 9;
constexpr int16_t kPozMsgWindowClose = 59;
constexpr int16_t kPozMsgPurge = 999;

// Statuses.
constexpr int16_t kPozUnknown = -1401;
constexpr int16_t kPozBadSize = -1405;
constexpr int16_t kPozFull = -1406;
constexpr int16_t kPozNoHandler = -1;

#pragma pack(push, 2)
// The first ten bytes of every object record. A named object's name follows
// as a zero-terminated text from byte 10 on.
struct PozHeader {
    velk::addr32_t handler;  // 0 = no handler
    int16_t handle;
    uint16_t flags;
    int16_t window;
};
#pragma pack(pop)
static_assert(sizeof(PozHeader) == 10, "object header layout");
static_assert(offsetof(PozHeader, handle) == 4 && offsetof(PozHeader, flags) == 6 && offsetof(PozHeader, window) == 8,
              "object header offsets");

// The active window as the window stack knows it (BFENAKT mode 0). The
// window stack installs its routine here when the library is loaded; without
// one the active window is 0. Gives the hook it replaces, which a test that
// installs its own puts back.
using ActiveWindowHook = int16_t (*)();
__attribute__((visibility("default"))) ActiveWindowHook set_active_window_hook(ActiveWindowHook hook);

// Empties the table and the statistics, for tests. Records are not freed.
__attribute__((visibility("default"))) void registry_reset();

}  // namespace screen

// Creates an object: the record is allocated from the private heap. size 0
// or negative asks the handler (message 5). Result: handle or error.
VELK_EXPORT [[nodiscard]] int16_t POZ_NEU(const int16_t& reserved, const PozHandler& handler, const int16_t& flags,
                                          const int16_t& window, const int16_t& size);
// Registers a record the caller owns (its address in `record`).
VELK_EXPORT int16_t POZ_LOKAL(const int16_t& reserved, const PozHandler& handler, const int16_t& flags,
                              const int16_t& window, const velk::addr32_t& record);
VELK_EXPORT int16_t POZ_LOE(const int16_t& handle);
VELK_EXPORT int32_t POZ_CALL(const int16_t& message, const int16_t& handle, void* a, void* b);
// Names are zero-terminated texts; the field length only bounds the search
// for the zero byte. "ABC:" matches every name that begins with "ABC".
VELK_EXPORT int32_t POZ_NCALL(const int16_t& message, const char* name, int32_t name_len, void* a, void* b);
VELK_EXPORT int16_t POZ_HAND(const int16_t& mode, const char* name, int32_t name_len, const int16_t& window);
VELK_EXPORT int16_t POZ_HANDI(const char* name, int32_t name_len, const int16_t& handle);
VELK_EXPORT int16_t POZ_SUCH(const velk::addr32_t& value);
VELK_EXPORT int16_t POZ_ZEIG(const int16_t& handle, velk::addr32_t& record);
VELK_EXPORT int16_t POZ_FNR(const int16_t& handle);
VELK_EXPORT int16_t POZ_FENST(const int16_t& message, const int16_t& window, void* a, void* b);
VELK_EXPORT void POZ_TAUS(const int16_t& handle1, const int16_t& handle2);
// Time of day (UTC) in hundredths of a second since midnight.
VELK_EXPORT void POZ_TICK(int32_t& time);
VELK_EXPORT [[nodiscard]] int16_t POZ_STAT_INI(int16_t& x);
VELK_EXPORT void POZ_DUMP(const int16_t& x);
VELK_EXPORT void POZ_END(const int16_t& x);
