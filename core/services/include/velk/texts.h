// Program text tables and their registry, the override text stack, and the
// writing and attaching of text table files. Every library's table is found
// by its system-wide text number alone; a text file in the same format can
// be attached, and a program can push texts that stand in for numbered ones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fmtio.h"
#include "velk/abi.h"

// Registry. mode 1 registers the text table of the module, mode 2 removes
// it; other modes do nothing. The one routine of the family taking values.
VELK_EXPORT void UPDATERESOURCETABLE(int32_t mode, uint32_t module);

// mode 0: is the library `name` loaded with a registered table (0, -1001,
// -1002 interface word not 7500)? mode 1: attach the text file `name`
// (0, a positive system error when it cannot be opened, a negated one when it
// cannot be read or is no valid table, -1 no free slot, -1003 one is attached
// already); mode 2: detach it (0, -1 slot not found). Other modes -1003.
VELK_EXPORT int16_t PTAUF2(const int16_t& mode, const char* name, int32_t name_len);

// Address and length of text n in the registered tables (length 0: absent).
VELK_EXPORT void PTIND(const int16_t& n, velk::addr32_t& address, int16_t& length);
// Copies text n (the override stack first) into the field, at most size
// bytes; the rest of the field stays as it was.
VELK_EXPORT void PTZEIL(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& length);
// Copies the whole of text n when 0 < its length <= size, else nothing (length 0).
VELK_EXPORT void PTLESB(const int16_t& n, void* buffer, int16_t& length, const int16_t& size);
// Copies text n from byte `offset` on, at most size bytes. Result: bytes
// copied, -1 when the text is absent.
VELK_EXPORT int16_t PTX_LESB(const int16_t& n, const int16_t& offset, void* buffer, const int16_t& size);
// Line reader: n != 0 starts at the first line of text n, n = 0 goes on.
VELK_EXPORT void PTEXTZ(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& length);
// A text that begins with two 16-bit numbers: the numbers and the rest.
VELK_EXPORT void PTEXTF(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& first,
                        int16_t& second);
// Override text stack: 1 push, 2 pop, 3 look up, 9 pop down to n, 10 dump.
VELK_EXPORT int16_t PTS_TEXT(const int16_t& mode, const int16_t& n, char* field, int32_t field_len,
                             const int16_t& length);
// Copies n bytes from the address held in `from` to the address held in `to`.
VELK_EXPORT [[nodiscard]] int16_t ADRKOP(const velk::addr32_t& from, const velk::addr32_t& to, const int16_t& n);

// Text table files. PTI_INI starts a writer on an open file (handle) at
// `base`; PTI_SHR writes texts; PTI_END completes the file and gives the end
// position; PTI_TEST writes the three test texts 1 to 3.
VELK_EXPORT [[nodiscard]] int16_t PTI_INI(const int16_t& ignored, const int16_t& file, const int32_t& base);
VELK_EXPORT [[nodiscard]] int16_t PTI_SHR(const int16_t& handle, const int16_t& n, const char* text, int32_t text_len,
                                          const int16_t& length);
VELK_EXPORT void PTI_END(const int16_t& handle, int32_t& position);
VELK_EXPORT void PTI_TEST(const int16_t& handle);
// Attaches the table held in an open file (owner handle, a negated system
// error, or -1 when no slot is free); PTI_ABMLD detaches it (0 or -1).
VELK_EXPORT int32_t PTI_ANMLD(const int16_t& file);
VELK_EXPORT int16_t PTI_ABMLD(const int32_t& owner);

#pragma GCC visibility push(default)
namespace velk::texts {

constexpr int kSlots = 50;
constexpr int16_t kNotLoaded = -1001;
constexpr int16_t kBadInterface = -1002;
constexpr int16_t kBadMode = -1003;

// Where protocol lines go; by default the protocol unit 99. For tests.
using ProtocolWriter = void (*)(std::string_view line_cp850);
void set_protocol_writer(ProtocolWriter writer);
void protocol_line(std::string_view line_cp850) noexcept;
// One protocol line formatted from text `number` of `library` (a format of the
// formatted I/O) with `items`, of at most `width` (1..400) characters. The
// protocol is a trace: a line that cannot be made whole (no such text, a bad
// format, a longer line, memory refused) is dropped, and the caller goes on to
// its own answer.
void protocol_text(std::string_view library, int32_t number, int32_t width,
                   std::initializer_list<rt::Arg> items) noexcept;

// For tests: registers a table held by the caller (owner must be unique and
// non-zero; the bytes must stay valid until unregistered). Result: the slot
// or -1. unregister_table gives false for an unknown owner.
int register_table(uint32_t owner, const uint8_t* table, uint32_t size);
bool unregister_table(uint32_t owner);

// For tests: empties the override stack (records freed), detaches a text
// file, drops the readers and the cache and sets the automatic counter back
// to 50. Library tables stay registered.
void reset();

// The lines of text n (its zero-separated parts as PTIND gives them); none
// for a text that is not there.
std::vector<std::string> lines(int16_t n);

}  // namespace velk::texts
#pragma GCC visibility pop
