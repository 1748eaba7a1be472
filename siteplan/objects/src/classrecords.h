// Record routines of the object classes on their object-layout data records.
#pragma once

#include <cstdint>

#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"

namespace sitelib::objects {

using ReadRecord = int16_t (*)(int16_t& mode, int16_t file, int16_t& record, int16_t& flags, uint8_t* data,
                               float factor);
using WriteRecord = int16_t (*)(int16_t mode, int16_t file, int16_t& record, int16_t flags, uint8_t* data,
                                float factor);
using RemoveRecord = int16_t (*)(int16_t file, int16_t record);

// The read and write routines share one shape per direction so that they fit ReadRecord and
// WriteRecord; a changed parameter here must change there too. For reads, data is both input and
// output and is rewritten on result 0.
int16_t read_symbol(int16_t&, int16_t, int16_t&, int16_t&, uint8_t*, float);
// data is not const because write_symbol and write_text store the record back into it.
int16_t write_symbol(int16_t, int16_t, int16_t&, int16_t, uint8_t*, float);
int16_t read_tree(int16_t&, int16_t, int16_t&, int16_t&, uint8_t*, float);
int16_t write_tree(int16_t, int16_t, int16_t&, int16_t, uint8_t*, float);
int16_t read_group(int16_t&, int16_t, int16_t&, int16_t&, uint8_t*, float);
int16_t write_group(int16_t, int16_t, int16_t&, int16_t, uint8_t*, float);
int16_t read_text(int16_t&, int16_t, int16_t&, int16_t&, uint8_t*, float);
int16_t write_text(int16_t, int16_t, int16_t&, int16_t, uint8_t*, float);
// Matches RemoveRecord, with the file first and then the record.
int16_t remove_symbol(int16_t, int16_t);
int16_t remove_tree(int16_t, int16_t);
int16_t remove_group(int16_t, int16_t);
int16_t remove_text(int16_t, int16_t);

// The converters take bare pointers without a length; the caller guarantees a buffer as long as
// the class's layout.
void to_symbol(const uint8_t* d, SymbolRecord& s);
void from_symbol(const SymbolRecord& s, uint8_t* d);
void to_tree(const uint8_t* d, TreeRecord& t);
void from_tree(const TreeRecord& t, uint8_t* d);
void to_group(const uint8_t* d, GroupRecord& g);
void from_group(const GroupRecord& g, uint8_t* d);
void to_text(const uint8_t* d, TextRecord& t);
void from_text(const TextRecord& t, uint8_t* d);

}  // namespace sitelib::objects
