// Text tables of the loaded libraries. Each library's generated text source
// hands its embedded table here from a load-time constructor and takes it
// back from its unload-time destructor. The registry of _VELK.DLL listens:
// when it is loaded it adopts every table already here (those of the
// libraries loaded before it) and from then on hears of each attach and
// detach. _RUNTIME.DLL is loaded before every other library, so these calls
// always resolve, whatever the load order of the others.
#pragma once

#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)
namespace velk {

// mode 1: a table was attached, mode 2: it is about to go.
using TextTableListener = void (*)(int32_t mode, uint32_t module);

// Records the table of a library (its file name, for lookups by name) and
// tells the listener. Result: the module number of the table (non-zero).
uint32_t texttable_attach(const char* library, const uint8_t* table, uint32_t size);

// Tells the listener and forgets the table.
void texttable_detach(uint32_t module);

// The table of a module; false when the module has none.
bool texttable_find(uint32_t module, const uint8_t*& table, uint32_t& size);

// The module number of the library of that file name (".DLL" may be left
// out, case ignored); 0 when no such library has a table here.
uint32_t texttable_module(std::string_view library);

// Text `number` of the named library's own table, without the registry of
// _VELK.DLL: for libraries that need their texts before it is loaded (or
// without it). False when the library or the text is not there.
bool texttable_text(std::string_view library, int32_t number, std::string_view& text);

// Sets the listener (nullptr: none) and replays mode 1 for every table
// already attached, in the order they came.
void texttable_set_listener(TextTableListener listener);

}  // namespace velk
#pragma GCC visibility pop
