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
VELK_EXPORT int16_t PKN_AUFI(const int16_t& key, const char* name, int32_t name_len);
// Writes header and anchors, cuts the file behind the last node, closes.
// 0; -1 header or anchors not written; -2 key not 0 or not open.
VELK_EXPORT int16_t PKN_ZUI(const int16_t& key);
// Inserts key -> record. 0; -1 present already; -3 node not read; -4 node
// not written (both mark the index damaged); -5 not a key.
VELK_EXPORT int16_t PKNNEU(const char* key, int32_t key_len, const int32_t& record);
// Removes the key. 0 (also when absent); -3 node not read, -4 node not
// written: the index is marked damaged and nothing stale is written back.
VELK_EXPORT int16_t PKN_LOE(const char* key, int32_t key_len);
// The record index of the key, 0 when absent.
VELK_EXPORT int32_t PKN_SUCH(const char* key, int32_t key_len);
// Node k as stored. key 0 (else -99); 0, or -1 on a short transfer or a
// node outside the file.
VELK_EXPORT int16_t PKN_KNLES(const int16_t& key, const int32_t& k, ptbase::PKN_KNOTEN& node);
VELK_EXPORT int16_t PKN_KNSHR(const int16_t& key, const int32_t& k, const ptbase::PKN_KNOTEN& node);
// mode 1 marks the index damaged in the file, 0 sound. 0, or -1.
VELK_EXPORT int16_t PKN_DEFEKT(const int16_t& mode);
// The whole trie on the protocol unit. mode 0 (else -9); -7 a node not read.
VELK_EXPORT int16_t PKN_DUMP(const int16_t& mode, const char* title, int32_t title_len);

// Listing anchors: mode 1 the stored count, 2 the wanted count.
VELK_EXPORT int16_t MVW_ANZ(const int16_t& mode);
// Anchor upkeep after an insert (1) or delete (2) of the key: 1 done, 0 no anchors.
VELK_EXPORT int16_t MVW_UPD(const int16_t& mode, const char* key, int32_t key_len);

#pragma GCC visibility push(default)
namespace ptbase {

// For tests: closes an open index without writing it and forgets all state.
void numindex_reset();

}  // namespace ptbase
#pragma GCC visibility pop
