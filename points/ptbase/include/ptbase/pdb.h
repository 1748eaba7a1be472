// The point database as the rest of the system sees it: one database per
// process, made of the store velkx.pks, the coordinate index velkx.pkf and
// the number index velkx.pkn, kept consistent with one another by every
// operation. All arguments by reference; "db" is a database number that
// must be 0. Record indexes are 32-bit.
#pragma once

#include <cstdint>

#include "ptbase/records.h"
#include "velk/abi.h"

// Opening and information.
// flags: 0x0002 the store must exist, 0x0200 the conversion set, 0x0400 the
// temporary set. 0; -2 open already; -6 no store (0x0002); -9; -19 the
// user cancelled the rebuild; another negative result of the rebuild.
VELK_EXPORT [[nodiscard]] int16_t PDB_AUF(const int16_t& flags);
VELK_EXPORT [[nodiscard]] int16_t PDB_ZU(const int16_t& db);
// File name by code (1-4 the set, 11-14 the conversion set, 21-24 the
// temporary set), NUL-terminated in 14 characters. 0, or -1.
VELK_EXPORT int16_t PDB_NAME(const int16_t& code, char* name, int32_t name_len);
VELK_EXPORT int16_t PDB_VERS(const int16_t& code);
VELK_EXPORT int32_t PDB_INFO(const int16_t& code);
VELK_EXPORT double PDB_MIMA(const int16_t& code);

// Finding points.
VELK_EXPORT int32_t PDB_PEXI(const int16_t& db, const char* number, int32_t number_len);
VELK_EXPORT int32_t PDB_PIDX(const int16_t& mode, const int32_t& position, const char* number, int32_t number_len);
VELK_EXPORT int32_t PDB_PRAG(const int16_t& mode, const char* number, int32_t number_len);

// Whole points.
VELK_EXPORT void PDB_PINI(const int16_t& db, ptbase::PKT_SATZ& point);
VELK_EXPORT [[nodiscard]] int16_t PDB_PLES(const int16_t& db, const int32_t& index, ptbase::PKT_SATZ& point);
VELK_EXPORT [[nodiscard]] int32_t PDB_PNEU(const int16_t& db, const int16_t& mask, ptbase::PKT_SATZ& point);
VELK_EXPORT [[nodiscard]] int16_t PDB_PSHR(const int16_t& options, const int16_t& mask, const int32_t& index,
                                           ptbase::PKT_SATZ& point);
VELK_EXPORT int16_t PDB_PLOE(const int16_t& options, const int32_t& index);

// Single fields of a stored point (the database open, else -17; a record
// that cannot be read or is deleted, or a failed write, -15).
// which 1 protection flags, 2 second flag word; mode 1 read, 2 set, 3 AND, 4 OR.
VELK_EXPORT int16_t PDB_PFLG(const int16_t& mode, const int32_t& index, const int16_t& which, int16_t& value);
// Remark (text 12): 1 read, 2 write, 3 delete.
VELK_EXPORT [[nodiscard]] int16_t PDB_PBEM(const int16_t& mode, const int32_t& index, char* remark, int32_t remark_len);
// Point code (kind 0): 1 read, 2 write.
VELK_EXPORT int16_t PDB_PKOD(const int16_t& mode, const int32_t& index, const int16_t& kind, int16_t& code);
// Number (text 16): 1 read, 2 renumber, 12 renumber ignoring protection.
VELK_EXPORT int16_t PDB_PNR(const int16_t& mode, const int32_t& index, char* number, int32_t number_len);
// Point counter value: 1 read, 2 write.
VELK_EXPORT [[nodiscard]] int16_t PDB_PAZ(const int16_t& mode, const int32_t& index, int32_t& value);
// Stamps (user text 2): 0-4 the change stamp, 10-14 the creation stamp.
VELK_EXPORT int16_t PDB_PTDU(const int16_t& mode, const int32_t& index, int16_t& time, int16_t& date, char* user,
                             int32_t user_len);
// Main (which 0) and secondary (1; -1 adds one) positions and heights.
VELK_EXPORT int16_t PDB_PKO_NR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system);
VELK_EXPORT int16_t PDB_PKO_RD(const int16_t& db, const int32_t& index, const int16_t& which, int16_t& system,
                               double& easting, double& northing);
VELK_EXPORT [[nodiscard]] int16_t PDB_PKO_WR(const int16_t& mode, const int32_t& index, const int16_t& which,
                                             const int16_t& system, const double& easting, const double& northing);
VELK_EXPORT int16_t PDB_PHO_NR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system);
VELK_EXPORT int16_t PDB_PHO_RD(const int16_t& db, const int32_t& index, const int16_t& which, int16_t& system,
                               double& height);
VELK_EXPORT [[nodiscard]] int16_t PDB_PHO_WR(const int16_t& mode, const int32_t& index, const int16_t& which,
                                             const int16_t& system, const double& height);

// Rebuild of the store and its indexes (options 0x0001 store, 0x0002
// coordinate index, 0x0004 number index, 0x0100 store in the full rebuild).
// 0; -19 cancelled by the user; -9 failure; another negative result.
VELK_EXPORT [[nodiscard]] int16_t PDB_REORG(const int16_t& options);
// The next "ERR_" number no point has (mode 0, else -99 and blank).
VELK_EXPORT int16_t REO_ERR_PNR(const int16_t& mode, char* number, int32_t number_len);
// Data check of all points (mode 0, else -99): 1 done, 0 stopped, -99 declined.
VELK_EXPORT int16_t PDB_PRUE(const int16_t& mode);
// Progress display: the bar handle (or -99); advance; close (mode 1 shows
// completion first).
VELK_EXPORT [[nodiscard]] int16_t PRO_NEU(const int32_t& total);
VELK_EXPORT int16_t PRO_INCR(const int16_t& handle, const int32_t& steps);
VELK_EXPORT [[nodiscard]] int16_t PRO_LOE(const int16_t& mode, const int16_t& handle);
// Creates KORSYS.STB when missing (mode 0, else -99): 0 present, 1 made, -99.
VELK_EXPORT [[nodiscard]] int16_t PDB_KOSY_INI(const int16_t& mode);

// The older interface and the reference counter.
VELK_EXPORT void PKTAUF(const int16_t& flags, int16_t& status);
VELK_EXPORT void PKTZU();
VELK_EXPORT int32_t PKTINF(const int16_t& code);
VELK_EXPORT int16_t PKT_VZINC(const int32_t& index, const int16_t& delta, const int16_t& module, int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t PKT_VZLES(const int32_t& index, int16_t& count, int16_t& mask, int16_t& status);
VELK_EXPORT void PKTLOE(const int32_t& index, int16_t& status);
// Finds a point (modes 0, 1, 2, 3, 10, 20); number text 16.
VELK_EXPORT void PKTEXI(int16_t& mode, int32_t& index, char* number, int32_t number_len, int16_t& status);
// Reads a point (attributes: 14 words; remark text 12).
VELK_EXPORT void PKTRDI(const int16_t& mode, int32_t& index, char* number, int32_t number_len, double& easting,
                        double& northing, double& height, int16_t* attributes, char* remark, int32_t remark_len,
                        int16_t& status);
// Writes a point: 1 new, 2 change, 3 change or new, 4 change by index, 8 and 9 delete.
VELK_EXPORT void PKTWRI(const int16_t& mode, int32_t& index, char* number, int32_t number_len, double& easting,
                        double& northing, double& height, const int16_t* attributes, char* remark, int32_t remark_len,
                        int16_t& status);
// Main position, main height and number of a point: mode 0 read, 1 write.
VELK_EXPORT void PKTKOA(const int16_t& mode, const int32_t& index, double& easting, double& northing, int16_t& status);
VELK_EXPORT void PKTHOA(const int16_t& mode, const int32_t& index, double& height, int16_t& status);
VELK_EXPORT void PKTNRA(const int16_t& mode, const int32_t& index, char* number, int32_t number_len, int16_t& status);

#pragma GCC visibility push(default)
namespace ptbase {

// Message boxes of the database (kind, text number, values of its "#"
// places, help id); the default shows MLD_ALLG. nullptr restores it.
using PdbMessageHook = int16_t (*)(int16_t kind, int16_t text, const int32_t* values, int count, int16_t help);
void set_pdb_message_hook(PdbMessageHook hook);
// The stop question of long runs; the default asks KSTOP. True to stop.
using PdbStopHook = bool (*)(int16_t text);
void set_pdb_stop_hook(PdbStopHook hook);
// Told every step added to a progress display of the database (PRO_INCR);
// the display itself moves as well. nullptr: nobody is told.
using PdbProgressHook = void (*)(int16_t handle, int32_t steps);
void set_pdb_progress_hook(PdbProgressHook hook);

// For tests: closes the database without writing and forgets its state.
void pdb_reset();

// Bulk loading (a conversion into new files): files of the database opened
// while it is on are written from memory in large blocks, whole only once
// they are closed; a write that fails makes the close fail.
void set_bulk_mode(bool on);
// For tests: bytes of a cache block and blocks a file may keep (0, 0 the
// defaults).
void set_bulk_limits(uint32_t block_bytes, uint32_t blocks);

}  // namespace ptbase
#pragma GCC visibility pop
