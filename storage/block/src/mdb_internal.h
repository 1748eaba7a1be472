// Internals of the record files shared by the record routines and by the
// check, test, dump and reorganisation: the cached header of the current
// file, table and data access, space bookkeeping, protocol lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "block/mdb.h"

namespace block::mdb {

constexpr uint16_t kMagic = 25709;  // "md"
constexpr uint16_t kVersion = 7;
constexpr int32_t kHeaderSize = 176;
constexpr int32_t kPairs = 16;
constexpr int32_t kBlockSize = 4096;
constexpr int32_t kMaxRecord = 32752;
constexpr int16_t kDefaultMax = 32600;
constexpr int32_t kCheckBuffer = 32766;
constexpr uint16_t kOptBoxEntries = 0x100;
constexpr uint16_t kOptWrite = 64;
constexpr uint16_t kOptDirect = 16;
constexpr uint16_t kUnusedFlags = 0xFFFF;
constexpr int16_t kTableBlockAttributes = 0x200;

constexpr int16_t kErrNoRecord = -250;
constexpr int16_t kErrTooLong = -256;
constexpr int16_t kErrMode = -258;
constexpr int16_t kErrReadOnly = -259;
constexpr int16_t kErrRecordHeader = -261;
constexpr int16_t kErrChecksum = -262;
constexpr int16_t kErrOpen = -263;
constexpr int32_t kErrInfo = -999;

struct FreePair {
    int32_t length;    // 0 = unused
    int32_t position;  // relative to the data area; -1 = none
};

// The 176-byte file header, read and written field by field: 48 bytes of
// fields, then the free-space list.
struct [[gnu::packed]] HeaderFields {
    uint16_t magic;
    uint16_t version;
    uint16_t options;     // 0x100 box entries; low byte: state bits of this opening
    int32_t data_offset;  // start of the data area, multiple of 4096
    int16_t table_start;  // slot of record 0
    int32_t free_hint;    // lowest number that may be free
    int32_t current;      // record of sequential reading and flag walks
    uint16_t entry_size;  // 8 or 16
    uint16_t zero22;
    int16_t direct_handle;  // open file in direct read access
    int16_t max_length;
    int32_t count;       // 0 = not counted yet
    int32_t end;         // bytes in use of the data area
    int32_t free_bytes;  // freed since the last compaction
    int16_t user_word;
    int16_t reserved;  // records -reserved to -1
    uint16_t zero44;
    uint16_t zero46;
};
static_assert(sizeof(HeaderFields) == 48, "the header's fields take 48 bytes");

struct Header : HeaderFields {
    FreePair pairs[kPairs];
};
static_assert(sizeof(Header) == kHeaderSize, "the record-file header is 176 bytes");

void decode_header(const uint8_t* bytes, Header& h);
void encode_header(const Header& h, uint8_t* bytes);
// Magic, version and the layout fields every access relies on.
bool header_sane(const Header& h);

// The 8-byte header of a record (or of a free space) in the data area.
struct RecordHeader {
    uint16_t length;
    uint16_t checksum;
    int32_t number;  // 0 marks a free space
    uint32_t word0;  // the first four bytes as one word (free-space length)
};

struct State {
    int16_t current = 0;  // set of the current file, 0 = none
    Header h{};
    bool changed = false;
    uint16_t filter_mask = 0;
    uint16_t filter_value = 0;
    int16_t window[4] = {0, 0, 0, 0};
    // Open files of the sets in direct read access; the handle stored in a
    // file's header is never trusted.
    std::map<int16_t, int16_t> direct;
};
State& state();

// Makes the file of `set` current (0: none). 0 or -258.
int16_t make_current(int16_t set);

// Table of the current file.
int32_t highest_number();
bool entry_pos(int32_t n, int64_t& pos);
int16_t read_entry(int32_t n, MdbTableEntry& e);
int16_t write_entry(int32_t n, const MdbTableEntry& e);
MdbTableEntry unused_entry();

// Bytes of the current file's set or, in direct access, of its open file.
// Result the bytes read or a negative status.
int32_t read_data(int64_t file_pos, void* buffer, int32_t count);
// The record header at a data-area position; false when it cannot be read.
bool read_record_header(int32_t position, RecordHeader& r);

// Set-level transfers; counts up to 32767.
int32_t set_read(int16_t set, int64_t pos, void* buffer, int32_t count);
int32_t set_write(int16_t set, int64_t pos, const void* buffer, int32_t count);
// Number of blocks of a set (or a negative status).
int16_t block_count(int16_t set);

int32_t space_of(int32_t length);
// Header counters come from the file: their bookkeeping saturates instead of
// wrapping.
int32_t counter(int64_t value);
uint16_t checksum(const uint8_t* data, int32_t words);
void clear_pairs(Header& h);

// Texts and output lines.
std::string txt(int number);
std::string i_field(int64_t value, int width);
void protocol_line(std::string_view line);
// A line on a unit; unit 99 goes through the library's protocol writer.
void unit_line(int16_t unit, std::string_view line);

// Text numbers (texts/mdb.vtx).
enum Text : int {
    kTxtAufHeader = 18200,
    kTxtShrmParam = 18201,
    kTxtShrmTlsu = 18202,
    kTxtShrmTblk = 18203,
    kTxtFreeListRepaired = 18204,
    kTxtDlesNumber = 18205,
    kTxtDlesLength = 18206,
    kTxtDlesChecksum = 18207,
    kTxtOptiBegin = 18208,
    kTxtOptiCompact = 18209,
    kTxtOptiBuffer = 18210,
    kTxtOptiAbort = 18211,
    kTxtOptiDelete = 18212,
    kTxtOptiEnd = 18213,
    kTxtZuError = 18214,
    kTxtZuFree = 18215,
    kTxtChkFile = 18220,
    kTxtChkChecked = 18221,
    kTxtChkRecord = 18222,
    kTxtChkUnreadable = 18223,
    kTxtChkNumber = 18224,
    kTxtChkLength = 18225,
    kTxtChkData = 18226,
    kTxtChkOverlap = 18227,
    kTxtChkStars = 18228,
    kTxtChkFaultsIn = 18229,
    kTxtChkFound = 18230,
    kTxtChkUnknown = 18231,
    kTxtReorgBegin = 18235,
    kTxtReorgRecord = 18236,
    kTxtReorgRemoved = 18237,
    kTxtReorgLengths = 18238,
    kTxtReorgRemovedCount = 18239,
    kTxtReorgKeptCount = 18240,
    kTxtTestNumber = 18245,
    kTxtTestLength = 18246,
    kTxtTestReadAbort = 18247,
    kTxtTestTles = 18248,
    kTxtTestPosition = 18249,
    kTxtTestBytes0 = 18250,
    kTxtTestSync = 18251,
    kTxtTestFrom = 18252,
    kTxtDumpBegin = 18255,
    kTxtDumpHeader = 18256,
    kTxtDumpAst = 18257,
    kTxtDumpNst = 18258,
    kTxtDumpTend = 18259,
    kTxtDumpEnde = 18260,
    kTxtDumpMuell = 18261,
    kTxtDumpReserved = 18262,
    kTxtDumpTable = 18263,
    kTxtDumpArrow = 18264,
    kTxtDumpReadError = 18265,
    kTxtDumpUnused = 18266,
    kTxtDumpData = 18267,
    kTxtDumpReadAbort = 18268,
    kTxtDumpBytes0 = 18269,
    kTxtDumpFreeList = 18270,
    kTxtDumpEnd = 18271,
    kTxtDumpFree = 18272,
    kTxtDumpOk = 18273,
    kTxtDumpWrong = 18274,
    kTxtDumpRecord = 18275,
    kTxtMdaMax = 18280,
    kTxtMdaLength = 18281,
    kTxtMdaChecksum = 18282,
    kTxtMdaLes = 18283,
    kTxtMdaAuf = 18284,
    kTxtMdaAuf5 = 18285,
};

}  // namespace block::mdb
