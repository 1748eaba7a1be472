// The routines of the guarded test library.
#include "tguard/tguard.h"

#include <new>
#include <stdexcept>

#include "platform/recovery.h"

namespace {
void raise(int16_t what) {
    if (what == 1) throw std::bad_alloc();
    if (what == 2) throw std::runtime_error("broken");
    if (what == 3) throw plat::ProgramExit{-1};
}
}  // namespace

int16_t TGUARD_STATUS(const int16_t& what) {
    raise(what);
    return 7;
}
int32_t TGUARD_COUNT(const int16_t& what) {
    raise(what);
    return 7;
}
void TGUARD_NONE(const int16_t& what, int16_t& status) {
    status = 1;
    raise(what);
    status = 7;
}
double TGUARD_REAL(const int16_t& what) {
    raise(what);
    return 7.0;
}
uint32_t TGUARD_ADDRESS(const int16_t& what) {
    raise(what);
    return 7;
}
const char* TGUARD_TEXT(const int16_t& what) {
    raise(what);
    return "seven";
}
velk::addr32_t TGUARD_OWN_ADDRESS() { return velk::to_addr(reinterpret_cast<const void*>(&TGUARD_STATUS)); }
// A call inside the library reaches the routine's own code: the exception
// passes on to this routine's guard.
int16_t TGUARD_INSIDE(const int16_t& what) { return static_cast<int16_t>(TGUARD_STATUS(what) + 1); }
