// The coordinate index velkx.pkf: a region quadtree over the plane that finds
// points by position. The file is a sequence of 4096-byte blocks: block 0
// begins with the header "PF" (version 7100); inner nodes and the tree head
// are 16-byte cells carved out of blocks, leaves are whole blocks ("PK"
// pages) of up to 255 entries (record index, point code, flag word, offsets
// of the position from the leaf's origin in 1/16384 m). The open index is an
// object of the object registry; one of them is the index of the open point
// database, which the searches and point marks use.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace ptbase {

// An entry as callers pass it in and get it back: positions in metres.
struct PKF_TREFFER {
    int32_t record;
    int16_t code;
    int16_t flags;
    double x;
    double y;
};
static_assert(sizeof(PKF_TREFFER) == 24, "PKF_TREFFER is 24 bytes");

}  // namespace ptbase

// Creates the index object and opens (mode 2), creates (mode 1) or opens or
// creates (other modes) the file `name` (text 14). The object handle, or -9.
VELK_EXPORT [[nodiscard]] int16_t PKF_AUF(const int16_t& key, const char* name, int32_t name_len);
// Closes the index object: the loaded page is written back and the file cut
// to its blocks. 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t PKF_ZU(const int16_t& handle);
// PKF_AUF for the point database: the object becomes the open index. 0 or -9.
VELK_EXPORT [[nodiscard]] int16_t PKF_AUF_W(const int16_t& key, const char* name, int32_t name_len);
// Closes the open index (key 0, else -1).
VELK_EXPORT int16_t PKF_ZU_W(const int16_t& key, const char* name, int32_t name_len);
// The handler of index objects: 5 record size, 9 close, 100 open (a = name
// text 14, b = int16 mode), 102 name out (a, 14 characters), 111 mask (a =
// int16 kind, b = int16 parameter), 112 window (a = 4 reals xmin, ymin,
// xmax, ymax).
VELK_EXPORT int32_t PKF_HAND(const int16_t& message, void* record, void* a, void* b);
// Opens the file of an index record (`record` the object record): 1 opened
// or created; -1 missing (mode 2) or not an index; a negative error when it
// cannot be created.
VELK_EXPORT [[nodiscard]] int16_t PKF_DAUF(const int16_t& mode, void* record);

// Inserts point `record` at x, y into the open index. With key bit 2 a point
// refused for a full cell is shown in a message. Results as PKF_EIN.
VELK_EXPORT [[nodiscard]] int16_t PKFNEU(const int16_t& key, const double& x, const double& y, const int16_t& flags,
                                         const int16_t& code, const int32_t& record);
// Removes point `record` at x, y. The last point of the store empties the
// index file instead. 0; -300 not found; a negative tree error.
VELK_EXPORT [[nodiscard]] int16_t PKF_DEL(const double& x, const double& y, const int32_t& record);
// Moves point `record` from x1, y1 to x2, y2 (code and flags kept). 0 or
// -300; a failure after the point was taken out marks the coordinate index
// for a rebuild (SFLG 0x0002 of the store).
VELK_EXPORT [[nodiscard]] int16_t PKF_MOVE(const double& x1, const double& y1, const int32_t& record, const double& x2,
                                           const double& y2, const int16_t& code);
// Sets the point code of `record` at x, y. 0 or -300.
VELK_EXPORT [[nodiscard]] int16_t PKF_UPD(const double& x, const double& y, const int32_t& record, const int16_t& code);
// Inserts the entry (mode 0, else -19). 0; -15 the smallest cell of the
// position is full; -16 a split failed at the deepest level; -17 a
// coordinate outside the tree's range; another negative error.
VELK_EXPORT [[nodiscard]] int16_t PKF_EIN(const int16_t& mode, const int16_t& handle, const ptbase::PKF_TREFFER& entry);
// Finds entry.record at entry's position and applies mode: 0 read, 1 set
// the code, 4 set the flags, 5 AND, 6 OR, 7 XOR them, 9 remove. 0 found, 1
// not found; the found slot becomes the current hit.
VELK_EXPORT [[nodiscard]] int16_t PKF_PUNKT(const int16_t& mode, const int16_t& handle, ptbase::PKF_TREFFER& entry);
// Moves the entry found as by PKF_PUNKT to x2, y2. 0, 1 not found, or the
// negative result of the re-insertion.
VELK_EXPORT [[nodiscard]] int16_t PKF_VERS(const int16_t& mode, const int16_t& handle, ptbase::PKF_TREFFER& entry,
                                           const double& x2, const double& y2);
// Writes the version word of the open index: 0 sound, 1 damaged, 2 damaged
// with a beep. 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t PKF_DEFEKT(const int16_t& mode);

// Searches and point marks on the open index.
VELK_EXPORT void PKFMSK(const int16_t& kind, const int16_t& param);
VELK_EXPORT int16_t PKFAUS(const double& xmin, const double& ymin, const double& xmax, const double& ymax);
// Next hit of the stepping search (mode bits 1 start, 2 running, 8 and 16
// flag filters, 32 window, 64 report outside hits with 1). 0 hit; 1 hit
// outside the window; 9 no further hit; -2 damaged page; -1 no index.
VELK_EXPORT [[nodiscard]] int16_t PKFLES(int16_t& mode, double& x, double& y, int16_t& flags, int16_t& code,
                                         int32_t& record);
// Nearest point within radius r (which receives its distance); the record
// index, 0 none, -1 no index.
VELK_EXPORT int32_t PKFKSU(const double& x, const double& y, float& r, const int16_t& mode);
// Is point `record` at x, y? 0 exactly; 1 elsewhere; 2 another point; 9 none.
VELK_EXPORT int16_t PKFISU(double& x, double& y, const int32_t& record);
// The current hit. 0, or -300.
VELK_EXPORT int16_t PKFSUK(double& x, double& y, int16_t& code, int16_t& flags, int32_t& record);
// Is point `record` indexed at the position the store holds? 0 yes, 9 no,
// -1 no database.
VELK_EXPORT int16_t PKFIND(const int32_t& record);
// Flag word of the current hit: 0 read, 1 read AND mask, 10 set, 11 AND,
// 12 OR, 13 XOR. The flag word (bit 15 cleared), or -300.
VELK_EXPORT [[nodiscard]] int16_t PKFLAG(const int16_t& op, const int16_t& mask);
// The same for point `record` at its stored position.
VELK_EXPORT [[nodiscard]] int16_t PKFLG(const int16_t& op, const int32_t& record, const int16_t& mask);
// op 10..13 on the flag word of every entry. 0; -2 error; -1 no index or op.
VELK_EXPORT [[nodiscard]] int16_t PKFLGA(const int16_t& op, const int16_t& mask);
// Number of entries whose flag word has a bit of mask set (mode 0).
VELK_EXPORT int16_t PKMUSTER(const int16_t& mode, const int16_t& mask);
// Entries within the tolerance square (0.0001 <= |tol| <= 0.01) around x, y;
// mode 1 only those whose flag word equals flags. The count; with more than
// one, rec1 the last found and rec2 the one before.
VELK_EXPORT int16_t PKIDKO(const int16_t& mode, const double& x, const double& y, const double& tol,
                           const int16_t& flags, int32_t& rec1, int32_t& rec2);
// The fixed range of the index: mode 1 minimum, 2 maximum, else 0.
VELK_EXPORT double PKF_MIMA(const int16_t& mode);

#pragma GCC visibility push(default)
namespace ptbase {

// The message of PKFNEU for a refused point; the default shows it with
// MLD_ALLG. nullptr restores it.
using CoordMessageWriter = void (*)(const char* position, int32_t length);
void set_coord_message_writer(CoordMessageWriter writer);
// The position text of that message, "(x,y)".
std::string coord_position_text(double x, double y);

// For tests: forgets the open index and closes its file unwritten (its
// object is left to the registry).
void coordindex_reset();

}  // namespace ptbase
#pragma GCC visibility pop
