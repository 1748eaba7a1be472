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

// Keys of MDB_INFO about the file's layout.
constexpr int16_t kInfoDataOffset = 101, kInfoEnd = 102, kInfoDirect = 103;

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
    // Every free pair of `h` is known unused (length 0, position -1): a new
    // record goes to the end without a look at the list. Cleared by every
    // change of the list but the space search's own.
    bool pairs_none = false;
    uint16_t filter_mask = 0;
    uint16_t filter_value = 0;
    int16_t window[4] = {0, 0, 0, 0};
    // Open files of the sets in direct read access; the handle stored in a
    // file's header is never trusted.
    std::map<int16_t, int16_t> direct;
};
// The layer's state; inline, since every routine reaches it many times.
extern State g_state;
inline State& state() { return g_state; }

// Makes the file of `set` current (0: none). 0 or -258.
[[nodiscard]] int16_t switch_current(int16_t set);
inline int16_t make_current(int16_t set) { return set == g_state.current && set > 0 ? 0 : switch_current(set); }

// Table of the current file.
int32_t highest_number();
bool entry_pos(int32_t n, int64_t& pos);
[[nodiscard]] int16_t read_entry(int32_t n, MdbTableEntry& e);
[[nodiscard]] int16_t write_entry(int32_t n, const MdbTableEntry& e);
MdbTableEntry unused_entry();

// Bytes of the current file's set or, in direct access, of its open file.
// Result the bytes read or a negative status.
[[nodiscard]] int32_t read_data(int64_t file_pos, void* buffer, int32_t count);
// The record header at a data-area position; false when it cannot be read.
[[nodiscard]] bool read_record_header(int32_t position, RecordHeader& r);

// Set-level transfers; counts up to 32767.
[[nodiscard]] int32_t set_read(int16_t set, int64_t pos, void* buffer, int32_t count);
[[nodiscard]] int32_t set_write(int16_t set, int64_t pos, const void* buffer, int32_t count);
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
    kTxtAufHeader = 21610,
    kTxtShrmParam = 21611,
    kTxtShrmTlsu = 21612,
    kTxtShrmTblk = 21613,
    kTxtFreeListRepaired = 21614,
    kTxtDlesNumber = 21615,
    kTxtDlesLength = 21616,
    kTxtDlesChecksum = 21617,
    kTxtOptiBegin = 21618,
    kTxtOptiCompact = 21619,
    kTxtOptiBuffer = 21620,
    kTxtOptiAbort = 21621,
    kTxtOptiDelete = 21622,
    kTxtOptiEnd = 21623,
    kTxtZuError = 21624,
    kTxtZuFree = 21625,
    kTxtChkFile = 21630,
    kTxtChkChecked = 21631,
    kTxtChkRecord = 21632,
    kTxtChkUnreadable = 21633,
    kTxtChkNumber = 21634,
    kTxtChkLength = 21635,
    kTxtChkData = 21636,
    kTxtChkOverlap = 21637,
    kTxtChkStars = 21638,
    kTxtChkFaultsIn = 21639,
    kTxtChkFound = 21640,
    kTxtChkUnknown = 21641,
    kTxtReorgBegin = 21645,
    kTxtReorgRecord = 21646,
    kTxtReorgRemoved = 21647,
    kTxtReorgLengths = 21648,
    kTxtReorgRemovedCount = 21649,
    kTxtReorgKeptCount = 21650,
    kTxtTestNumber = 21655,
    kTxtTestLength = 21656,
    kTxtTestReadAbort = 21657,
    kTxtTestTles = 21658,
    kTxtTestPosition = 21659,
    kTxtTestBytes0 = 21660,
    kTxtTestSync = 21661,
    kTxtTestFrom = 21662,
    kTxtDumpBegin = 21665,
    kTxtDumpHeader = 21666,
    kTxtDumpAst = 21667,
    kTxtDumpNst = 21668,
    kTxtDumpTend = 21669,
    kTxtDumpEnde = 21670,
    kTxtDumpMuell = 21671,
    kTxtDumpReserved = 21672,
    kTxtDumpTable = 21673,
    kTxtDumpArrow = 21674,
    kTxtDumpReadError = 21675,
    kTxtDumpUnused = 21676,
    kTxtDumpData = 21677,
    kTxtDumpReadAbort = 21678,
    kTxtDumpBytes0 = 21679,
    kTxtDumpFreeList = 21680,
    kTxtDumpEnd = 21681,
    kTxtDumpFree = 21682,
    kTxtDumpOk = 21683,
    kTxtDumpWrong = 21684,
    kTxtDumpRecord = 21685,
    kTxtMdaMax = 21690,
    kTxtMdaLength = 21691,
    kTxtMdaChecksum = 21692,
    kTxtMdaLes = 21693,
    kTxtMdaAuf = 21694,
    kTxtMdaAuf5 = 21695,
};

}  // namespace block::mdb
