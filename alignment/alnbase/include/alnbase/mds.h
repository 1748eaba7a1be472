// Multi-list files: one disk file holding many lists of fixed-length
// records in chained blocks, with a directory of named lists. Names are
// character fields (13 characters) with their length; record and header
// addresses are variables holding an address (0: none).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Handle of the file object of that name, opening it (create 1: the file is
// made when missing; block size 0: 2048). -1 missing file, -106 not a
// multi-list file, other negative values from the file layer.
VELK_EXPORT [[nodiscard]] int16_t MDS_AUF(const int16_t& create, char* file, int32_t file_len,
                                          const int16_t& block_size);
// Handle of the open file object of that name, 0 when the file is not open
// (nothing is opened).
VELK_EXPORT int16_t MDS_HAND(char* file, int32_t file_len);
// Mode 1 registers a user, 0 removes one (the last closes the file).
VELK_EXPORT [[nodiscard]] int16_t MDS_REGLST(const int16_t& mode, const int16_t& file_handle);
// Directory walk in key order; units digit 1 starts, 2 goes on; tens digit 1
// keeps the file open until the walk ends. Deleted filter 0 live, 1 marked
// deleted, 2 all; class range applies when lowest <= highest. 0 and the
// 128-byte entry, negative at the end.
VELK_EXPORT int16_t MDS_ENTRY(const int16_t& mode, char* file, int32_t file_len, const int16_t& deleted,
                              const int16_t& lowest, const int16_t& highest, void* entry);
// Flag words of a list: mode 0 word 1, 1 word 2, 2 both.
VELK_EXPORT [[nodiscard]] int16_t MDS_BFSHR(const int16_t& mode, char* file, int32_t file_len, char* list,
                                            int32_t list_len, const int16_t& number, const int16_t& value2,
                                            const int16_t& value1);
VELK_EXPORT [[nodiscard]] int16_t MDS_BFLES(const int16_t& mode, char* file, int32_t file_len, char* list,
                                            int32_t list_len, const int16_t& number, int16_t& value2, int16_t& value1);
// 96-byte file information record of a list: mode 1 by number and name,
// mode 0 by entry number.
VELK_EXPORT [[nodiscard]] int16_t MDS_DISSET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry,
                                             char* list, int32_t list_len, const int16_t& number, const void* info);
VELK_EXPORT int16_t MDS_DISGET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry, char* list,
                               int32_t list_len, const int16_t& number, void* info);
// A whole 128-byte directory entry of a list, found by its number and name.
VELK_EXPORT [[nodiscard]] int16_t MDS_ENTRYW(const int16_t& mode, char* file, int32_t file_len, const void* entry);
VELK_EXPORT int16_t MDS_ENTRYR(const int16_t& mode, char* file, int32_t file_len, char* list, int32_t list_len,
                               const int16_t& number, void* entry);
// Both directory indexes rebuilt from the file; the directory rewritten in
// key order. The file is given by its object's record (POZ_ZEIG of the
// file handle); -1 for a record that is no open file object's.
VELK_EXPORT [[nodiscard]] int16_t MDS_STBRD(const int16_t& mode, void* file_record);
VELK_EXPORT [[nodiscard]] int16_t MDS_STBSYNC(const int16_t& mode, void* file_record);

// Handlers of the two object kinds in the object registry: an open file
// (named by the file name) and an open list (named by the list name, its
// window word the list number). File and list handles are their handles.
VELK_EXPORT int32_t MDS_DAT(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t MDS_LST(const int16_t& message, void* record, void* a, void* b);

// Lists. MDS_LSTAUF: units digit 0 exclusive, 1 shared; tens digit t: the
// header may be rewritten (t >= 1).
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTAUF(const int16_t& mode, char* list, int32_t list_len, const int16_t& number,
                                             char* file, int32_t file_len, const int16_t& memory);
// Mode 0 refuses an existing list (-101), another mode replaces it; bit 256
// does not look for one.
// A list object over an entry of an open file (registered as its user):
// the list handle, -1 when the file is not open.
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTINI(const int16_t& open_mode, char* list, int32_t list_len,
                                             const int16_t& number, const int16_t& serial, const int16_t& entry,
                                             const int16_t& first_block, const int16_t& file_handle,
                                             const int16_t& memory);
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTNEU(const int16_t& mode, char* list, int32_t list_len, char* file,
                                             int32_t file_len, const int16_t& block_size, const int16_t& number,
                                             const int16_t& class_word, const int16_t& header_len,
                                             const int16_t& record_len, const int16_t& memory);
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTZU(const int16_t& mode, const int16_t& handle);
// Mode 1 by name; other modes take the entry number and file handle given.
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTCLR(const int16_t& mode, const int16_t& entry, const int16_t& file_handle,
                                             char* list, int32_t list_len, const int16_t& number, char* file,
                                             int32_t file_len);
VELK_EXPORT [[nodiscard]] int16_t MDS_LSTREN(const int16_t& mode, char* old_list, int32_t old_len,
                                             const int16_t& old_number, char* new_list, int32_t new_len,
                                             const int16_t& new_number, char* file, int32_t file_len);
VELK_EXPORT int16_t LST_EXIST(char* file, int32_t file_len, char* list, int32_t list_len, const int16_t& number);
VELK_EXPORT [[nodiscard]] int16_t LST_HWRITE(const int16_t& handle, const velk::addr32_t& user_header);
VELK_EXPORT int16_t LST_HREAD(const int16_t& handle, const velk::addr32_t& user_header);
// Mode 0 appends (the new record number comes back), other modes overwrite.
VELK_EXPORT [[nodiscard]] int16_t LST_WRITE(const int16_t& mode, const int16_t& handle, int16_t& record,
                                            const velk::addr32_t& address);
// Directions 0 current (or record n), 1 first, 2 next, 3 previous, 4 last.
VELK_EXPORT [[nodiscard]] int16_t LST_READ(const int16_t& direction, int16_t& record, const int16_t& handle,
                                           const velk::addr32_t& address);
// Kind 0 the caller's block into the list's memory, 1 out of it.
VELK_EXPORT [[nodiscard]] int16_t LST_BKOP(const int16_t& kind, const int16_t& handle, const velk::addr32_t& address);
// Kind 1 header length, 2 record length, 3 records, 4 record last read.
VELK_EXPORT int16_t LST_INFO(const int16_t& kind, const int16_t& handle);
