// Shared helpers of the station-data readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace chain::detail {

// The 13-character data-file name of kind/axis/fileno, blank-padded (mode 1)
// or with a zero byte after ".VLK" (mode 0).
std::string vlk_name(const char* kind, int16_t axis, int16_t fileno, int16_t mode = 1);
// The name without trailing blanks and zero bytes.
std::string trimmed(const std::string& s);
// The open object of kind/axis/fileno in any window, found by its data-file
// name; as the object registry answers when there is none.
int16_t named_object(const char* kind, int16_t axis, int16_t fileno);
// The object of kind/axis/fileno: the open one (told it is used again), or a
// new one of the handler, named, given the setup message and asked to open
// its file. A failed open drops the object; its status (negative) comes back.
[[nodiscard]] int16_t open_object(const char* kind, int16_t axis, int16_t fileno,
                                  int32_t (*handler)(const int16_t&, void*, void*, void*), int16_t setup,
                                  void* setup_arg);
// Closes the object's file and drops the object when that succeeds.
[[nodiscard]] int16_t close_object(int16_t handle);

// Message 100's file handle: the object takes `given` over in place of `own`.
// Refused (-1, nothing changed, the caller keeps its handle) when `given` is
// not an open file or another reader object holds it; otherwise the object's
// old file is closed when it is another one, the new one is positioned at
// `position` when that is 0 or more (refused when it lies outside the file),
// and 0 is answered. The caller then stores `given` as the object's file.
[[nodiscard]] int16_t take_over_file(int16_t own, int16_t given, int32_t position);
// Whether a live reader object of the kind holds the file handle.
bool crossfall_holds(int16_t file);
bool width_holds(int16_t file);
bool superelevation_holds(int16_t file);

// Shows the text-with-variables buffer as an error box (text number for the
// message sink only).
void show_buffer(int16_t number);
// Loads text n, fills its "#" places with the given texts (nullptr ends) and shows it.
void show_text(int16_t n, const char* first = nullptr, const char* second = nullptr);
// The once-per-run text-version check; flag is the kind's own once-flag.
void version_check(bool& done);

// Reads the next record of a formatted unit into the token line, as
// REDLIN does (trailing blanks cut): 0, the I/O status (rt::kEof at the
// end), or kLineRefused when memory was refused on the way; the token line
// is then empty. REDLIN's guard would leave a refusal looking like a line
// read or like the end of the file.
constexpr int16_t kLineRefused = 9;
[[nodiscard]] int16_t read_line(int32_t unit);
// GRA_TSLES: the point line could not be read (read error or refused memory).
constexpr int16_t kPointUnreadable = 8;

// Token line helpers on top of TTOK/DTOK: the next token (at most size
// characters, plain); end as TTOK (0 token, 1 empty, 2 none). Memory
// refused in them is thrown on as std::bad_alloc.
int16_t token(std::string& out, int16_t size);
int16_t number(double& value);

// Resets of the reader modules (each in its own source).
void reset_gradients();
void reset_crossfall();
void reset_width();
void reset_superelevation();
void reset_space();
void reset_lists();

}  // namespace chain::detail

namespace chain::detail {

// Ramp shapes shared by cross-fall and superelevation files: value at offset
// x of a ramp of kind k from q0 over length l by dq; second selects the
// second half of the split kinds 2 and 4.
double ramp_value(int kind, bool second, double x, double q0, double l, double dq);
// Its rate of change per metre.
double ramp_rate(int kind, bool second, double x, double l, double dq);
// Ramp kind of a two-character code ("L " 1 ... "CG" 10), 0 for blanks, -1 unknown.
int ramp_kind(const char code[2]);

// The part of an object record every reader object shares.
#pragma pack(push, 1)
struct ObjectHead {
    uint32_t handler;
    int16_t handle;
    uint16_t flags;
    int16_t window;
    char name[14];
};
#pragma pack(pop)
static_assert(sizeof(ObjectHead) == 24, "object head");
void set_object_name(void* record, const char* name, size_t length);

// The reader state of an object lives in the library; the record holds its
// address right after the name, so a message finds it without a search.
template <class T>
T* state_of(const void* record) {
    T* p = nullptr;
    std::memcpy(&p, static_cast<const char*>(record) + sizeof(ObjectHead), sizeof p);
    return p;
}
template <class T>
void attach_state(void* record, T* p) {
    std::memcpy(static_cast<char*>(record) + sizeof(ObjectHead), &p, sizeof p);
}
std::string object_name(const void* record);

}  // namespace chain::detail
