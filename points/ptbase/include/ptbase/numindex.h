// The point-number index velkx.pkn: a character trie of number keys
// (PNR_KEY) leading to record indexes of the point store, with the listing
// anchors of the number order. Header HDN (50 bytes), 400 anchors of 20
// bytes, then nodes of 264 bytes; node 1 is the root. One index is open per
// process. Keys are texts of 16 characters passed as (characters, length).
#pragma once

#include <cstdint>

#include "ptbase/records.h"
#include "velk/abi.h"

// Opens or creates the index `name` (text 14); with key bit 2 a missing file
// is not created. 0; -9 missing or not opened; -7 header or anchors not
// transferred; -5 not "PN" or marked damaged (or counts the file cannot
// hold); -4 not version 7511; -3 anchor count negative.
VELK_EXPORT [[nodiscard]] int16_t PKN_AUFI(const int16_t& key, const char* name, int32_t name_len);
// Writes header and anchors, cuts the file behind the last node, closes.
// 0; -1 header or anchors not written; -2 key not 0 or not open.
VELK_EXPORT int16_t PKN_ZUI(const int16_t& key);
// Inserts key -> record. 0; -1 present already; -3 node not read; -4 node
// not written (both mark the index damaged); -5 not a key.
VELK_EXPORT [[nodiscard]] int16_t PKNNEU(const char* key, int32_t key_len, const int32_t& record);
// Removes the key. 0 (also when absent); -3 node not read, -4 node not
// written: the index is marked damaged and nothing stale is written back.
VELK_EXPORT [[nodiscard]] int16_t PKN_LOE(const char* key, int32_t key_len);
// The record index of the key, 0 when absent.
VELK_EXPORT int32_t PKN_SUCH(const char* key, int32_t key_len);
// Node k as stored. key 0 (else -99); 0, or -1 on a short transfer or a
// node outside the file.
VELK_EXPORT [[nodiscard]] int16_t PKN_KNLES(const int16_t& key, const int32_t& k, ptbase::PKN_KNOTEN& node);
VELK_EXPORT [[nodiscard]] int16_t PKN_KNSHR(const int16_t& key, const int32_t& k, const ptbase::PKN_KNOTEN& node);
// mode 1 marks the index damaged in the file, 0 sound. 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t PKN_DEFEKT(const int16_t& mode);
// The whole trie on the protocol unit. mode 0 (else -9); -7 a node not read.
VELK_EXPORT int16_t PKN_DUMP(const int16_t& mode, const char* title, int32_t title_len);

// Listing anchors: mode 1 the stored count, 2 the wanted count.
VELK_EXPORT int16_t MVW_ANZ(const int16_t& mode);
// Anchor upkeep after an insert (1) or delete (2) of the key: 1 done, 0 no anchors.
VELK_EXPORT int16_t MVW_UPD(const int16_t& mode, const char* key, int32_t key_len);

#pragma GCC visibility push(default)
namespace ptbase {

// True while an index is open.
bool numindex_open();

// For tests: closes an open index without writing it and forgets all state.
void numindex_reset();

}  // namespace ptbase
#pragma GCC visibility pop

// Number order. Positions run from 1 to the number of keys; each is found
// in one walk down the trie.
// The record at position pos (mode 0), pos + 1 (1) or pos - 1 (2): -9
// outside the keys, -17 none found, -99 bad mode or the anchors failed.
VELK_EXPORT int32_t PKN_NEXT(const int16_t& mode, const int32_t& position);
// Position of mode 1 the key, 2 the first key beginning with it, 3 the first
// key not below it, 4 the last key not above it: -9 none, -99 as above.
VELK_EXPORT int32_t PKN_BEREICH(const int16_t& mode, const char* key, int32_t key_len);
// Walks forward from (backward before) a start position and key: mode 1
// position `position`, 2 the key `key`, 3 the first (last) key beginning
// with it, 4 the first key not below (last not above) it. The record, 0
// none, -7 a node not read, -9 bad mode; `position`, `key` and `path` (16
// nodes, may be null) describe the key found.
VELK_EXPORT int32_t PKN_VOR(const int16_t& mode, const int32_t& start_position, const char* start_key,
                            int32_t start_key_len, const int32_t* start_path, int32_t& position, char* key,
                            int32_t key_len, int32_t* path);
VELK_EXPORT int32_t PKN_RUECK(const int16_t& mode, const int32_t& start_position, const char* start_key,
                              int32_t start_key_len, const int32_t* start_path, int32_t& position, char* key,
                              int32_t key_len, int32_t* path);
// The depth to which the key leads, its path (16 nodes) and its record (0 absent). mode 0.
VELK_EXPORT int16_t PKN_WEG(const int16_t& mode, const char* key, int32_t key_len, int32_t& record, int32_t* path);
// The remembered position: 0 forget, 1 copy out, 2 store. Its key length.
VELK_EXPORT int16_t PKN_LETZT(const int16_t& mode, int32_t& position, int32_t& record, char* key, int32_t key_len,
                              int32_t* path);
// Anchors: 1 when a rebuild is due (mode 0); rebuild (mode 0); check and
// rebuild when due (modes 0, 1); the anchor nearest a position (1), the last
// below a key (2), the first of the run above a key (3); occasional check.
VELK_EXPORT int16_t MVW_TEST(const int16_t& mode);
VELK_EXPORT int16_t MVW_BAU(const int16_t& mode, const int16_t& progress);
VELK_EXPORT [[nodiscard]] int16_t MVW_SET(const int16_t& mode);
VELK_EXPORT int16_t MVW_SUCH(const int16_t& mode, const int32_t& position, const char* key, int32_t key_len);
VELK_EXPORT int16_t MVW_AKT(const int16_t& mode);
