// Indexed record file: the 128-byte file header, 16-byte record headers,
// 64-byte table headers and the best-fit record heap with its empty-record
// table. Internal to _TBX; the exported routines sit in tbx_api.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tbx {

// Status values of the library (negative results).
constexpr int16_t kOk = 0;
constexpr int16_t kErrNoMore = -901;
constexpr int16_t kErrExists = -902;
constexpr int16_t kErrNotFound = -903;
constexpr int16_t kErrData = -910;
constexpr int16_t kErrVersion = -911;
constexpr int16_t kErrName = -912;
constexpr int16_t kErrOpen = -913;
constexpr int16_t kErrType = -923;
constexpr int16_t kErrBuffer = -924;
constexpr int16_t kErrLockTaken = -925;
constexpr int16_t kErrLockWrong = -926;
constexpr int16_t kErrRange = -931;
constexpr int16_t kErrMode = -932;
constexpr int16_t kErrNotOpen = -933;
// Memory refused: the library's failure status, as its guards answer.
constexpr int16_t kErrMemory = -1;

// Texts of the library's own table (texts/tbx.vtx), in code page 850 like
// the protocol they go to. A text of several lines holds one line per use.
enum Text : int {
    kTxtRecordFailure = 21751,
    kTxtVersion = 21752,
    kTxtFileObjects = 21753,
    kTxtRoutines = 21754,
    kTxtMoves = 21755,
    kTxtTypes = 21756,
    kTxtFileDump = 21757,
    kTxtTableDump = 21758,
};
// Line `line` (0 the first) of text `number`; empty when there is none.
std::string text(int number, int line = 0);

enum RecordType : uint8_t {
    kTypeMainTable = 1,
    kTypeSubTableTable = 2,
    kTypeEmptyTable = 3,
    kTypeSubTable = 100,
    kTypeData = 110,
    kTypeSpecial = 112,
    kTypeEmpty = 120,
};

constexpr uint16_t kFormatVersion = 7500;
constexpr uint32_t kFileHeaderSize = 128;
constexpr uint32_t kRecordHeaderSize = 16;
constexpr uint32_t kTableHeaderSize = 64;
constexpr int kEmptyEntries = 100;
constexpr int kTopSlots = 16;
constexpr int kSlotMainTable = 1;
constexpr int kSlotSubTableTable = 2;
constexpr int kSlotEmptyTable = 3;
constexpr uint16_t kSubTableKeyLength = 64;
// The largest record extension whose record rest still fits 16 bits.
constexpr uint32_t kMaxExtension = 0xFFFFu - kRecordHeaderSize - 7u;

struct FileHeader {
    char kind[4] = {'T', 'B', 'X', '_'};
    uint16_t version = kFormatVersion;
    uint16_t flags = 0;
    char application[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint32_t logical_length = kFileHeaderSize;
    uint32_t empty_bytes = 0;
    uint32_t first_record = kFileHeaderSize;
    uint32_t slots[kTopSlots] = {};  // slots[0] is slot 1 (main table)
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
};

struct RecordHeader {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint16_t rest = 0;
    uint32_t length = 0;
    int32_t number = 0;
    int32_t table = 0;
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
};

struct TableHeader {
    uint16_t key_length = 0;
    uint16_t ext_length = 0;
    uint16_t special_slots = 0;
    uint16_t block_entries = 0;
    uint32_t highest = 0;
    uint32_t in_use = 0;
    int32_t free_head = 0;
    uint8_t reserved[44] = {};
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
    uint32_t entry_size() const { return 4u + key_length; }
};

// Length of a record with extension `ext` and `data` bytes: header plus both,
// rounded up to a multiple of 8.
inline uint32_t record_length(uint32_t ext, uint32_t data) { return (kRecordHeaderSize + ext + data + 7u) & ~7u; }
// Length of a new table record with header `th`.
inline uint32_t table_record_length(const TableHeader& th) {
    return record_length(kTableHeaderSize, 4u * th.special_slots + th.highest * th.entry_size());
}

struct EmptyEntry {
    uint32_t length = 0;
    uint32_t position = 0;
};

class File;

// One table of a file: its record, header and a cache of index blocks.
class Table {
  public:
    Table(File& file, uint32_t position, int32_t number, uint8_t type);

    [[nodiscard]] int16_t load();  // reads the record header and table header
    [[nodiscard]] int16_t flush_header();

    File& file() { return file_; }
    uint32_t position() const { return position_; }
    int32_t number() const { return number_; }
    uint8_t type() const { return type_; }
    const TableHeader& header() const { return header_; }
    TableHeader& header() { return header_; }
    void mark_dirty() { dirty_ = true; }

    // Index entry n (1..highest): field (>0 position, <=0 free link) and key.
    [[nodiscard]] int16_t read_entry(uint32_t n, int32_t& field, uint8_t* key);
    [[nodiscard]] int16_t write_entry(uint32_t n, int32_t field, const uint8_t* key);
    [[nodiscard]] int16_t write_field(uint32_t n, int32_t field);
    [[nodiscard]] int16_t read_slot(uint32_t s, uint32_t& position);
    [[nodiscard]] int16_t write_slot(uint32_t s, uint32_t position);

    // Takes a free record number (growing the index as needed).
    [[nodiscard]] int16_t take_number(uint32_t& number);
    // Puts `number` back at the head of the free chain.
    [[nodiscard]] int16_t release_number(uint32_t number);

    // The table record moved: update whoever points at it.
    void set_position(uint32_t position) {
        position_ = position;
        forget_blocks();
    }

  private:
    // Index blocks kept in memory, each at the place its number gives.
    static constexpr size_t kCachedBlocks = 64;
    struct CachedBlock {
        uint32_t block = UINT32_MAX;
        std::vector<uint8_t> data;
    };

    uint32_t entry_offset(uint32_t n) const;
    [[nodiscard]] int16_t load_block(uint32_t block, const uint8_t*& data);
    CachedBlock* cached(uint32_t block);
    void forget_blocks();
    [[nodiscard]] int16_t grow_index();

    File& file_;
    uint32_t position_;
    int32_t number_;
    uint8_t type_;
    TableHeader header_;
    bool dirty_ = false;
    std::vector<CachedBlock> cache_;
};

// An open indexed record file.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // host handle semantics: plat handles
    [[nodiscard]] int16_t create(const std::string& path, uint16_t flags, const char application[10],
                                 bool exclusive = false);
    [[nodiscard]] int16_t open(const std::string& path);
    [[nodiscard]] int16_t close();  // writes what changed, closes the handle
    bool is_open() const { return handle_ > 0; }
    int32_t handle() const { return handle_; }
    const std::string& path() const { return path_; }

    FileHeader& header() { return header_; }
    void mark_header_dirty() { header_dirty_ = true; }
    [[nodiscard]] int16_t flush();  // empty-record table, then header

    [[nodiscard]] int16_t read(uint32_t position, void* buf, uint32_t count);
    [[nodiscard]] int16_t write(uint32_t position, const void* buf, uint32_t count);
    [[nodiscard]] int16_t read_record_header(uint32_t position, RecordHeader& rh);
    [[nodiscard]] int16_t write_record_header(uint32_t position, const RecordHeader& rh);
    // The record header and up to `capacity` bytes from the record's start
    // (fewer at the logical end) in one read; `got` bytes are in `buf`.
    [[nodiscard]] int16_t read_record_start(uint32_t position, RecordHeader& rh, uint8_t* buf, uint32_t capacity,
                                            uint32_t& got);

    // Record heap. With `tail` given, the caller writes the record whole
    // (an appended one is not padded out here) and, when *tail is above 0,
    // the 8-byte empty header of the *tail bytes left behind it, then says
    // so with note_empty_written.
    [[nodiscard]] int16_t allocate(uint32_t length, uint32_t& position, uint32_t* tail = nullptr);
    void note_empty_written(uint32_t position, uint32_t length);
    [[nodiscard]] int16_t release(uint32_t position, uint32_t length);
    // Loads the empty-record table and looks up the records in use, as the
    // first release does: a caller that takes a record out of its index
    // before releasing its space has it looked at while it is still there.
    int16_t look_at_heap();
    [[nodiscard]] int16_t load_empty_table();
    const std::vector<EmptyEntry>& empty_table() { return empties_; }
    // Whether the file's records were found to claim each other's space:
    // then no space is reused or given back in this session.
    bool heap_damaged() const { return heap_ == Heap::kDamaged; }

    // Creates a table record (type 1, 2 or 100) and returns its position.
    [[nodiscard]] int16_t create_table_record(uint8_t type, int32_t number, int32_t table, const TableHeader& th,
                                              uint32_t& position);
    // Gives an existing record the header `rh` (its new length and rest).
    // A shorter record stays in place and frees its tail; a longer one is
    // moved: the first `keep` bytes behind its header are carried over.
    // `repoint` runs once the record stands complete at `new_position` and
    // makes it the one in use (writes what points at it, and the caller's
    // data); the old place is overwritten only after it succeeded, so a
    // failed write leaves the old record readable.
    [[nodiscard]] int16_t resize_record(uint32_t position, const RecordHeader& rh, uint32_t keep,
                                        uint32_t& new_position, const std::function<int16_t(uint32_t)>& repoint);
    // True when a record growing from `old_length` to `new_length` would be
    // released and allocated at the same place (the file's last record).
    bool stays_in_place(uint32_t position, uint32_t old_length, uint32_t new_length);

    // Called when a table record moved, to update the header slot or the
    // parent's index entry that points at it.
    std::function<int16_t(Table&, uint32_t)> on_table_moved;

    // Diagnostic lines (label and integer values) for the protocol unit.
    std::function<void(const std::string&, const std::vector<int64_t>&)> diagnostic;
    // A diagnostic line of the moves; one whose text cannot be had is left out.
    void tell(int part, std::vector<int64_t> values = {}) noexcept;

  private:
    // Before space of a file this object did not make is reused or given
    // back, the records in use are looked up through every table: a record
    // that reaches into another's space marks the heap damaged, and an empty
    // record that overlaps a record in use or another empty one is dropped.
    enum class Heap { kUnchecked, kSound, kDamaged };
    int16_t check_heap();

    int32_t handle_ = 0;
    std::string path_;
    Heap heap_ = Heap::kUnchecked;
    FileHeader header_;
    bool header_dirty_ = false;
    // An entry changed since the table was last written: only the span of
    // changed entries goes to the file.
    void touch(int entry);

    std::vector<EmptyEntry> empties_;
    // Entries whose empty header this object wrote (or read) as listed:
    // taking them needs no read to check the header.
    std::vector<EmptyEntry> checked_;
    bool empties_loaded_ = false;
    bool empties_dirty_ = false;
    int dirty_lo_ = kEmptyEntries;
    int dirty_hi_ = -1;
    // No entry is longer than this: a longer record is appended at once.
    uint32_t longest_ = 0;
    int pending_tail_ = -1;  // the entry whose header the caller writes

    // While a record moves, the writes of freeing and taking space are held
    // here (and seen by reads) until resize_record puts them in a safe order.
    struct HeldWrite {
        uint32_t position;
        std::vector<uint8_t> bytes;
    };
    std::vector<HeldWrite>* held_ = nullptr;
    // The heap's state in memory, put back when a move fails.
    struct HeapState {
        Heap heap;
        FileHeader header;
        bool header_dirty;
        std::vector<EmptyEntry> empties, checked;
        bool empties_loaded, empties_dirty;
        int dirty_lo, dirty_hi;
        uint32_t longest;
        int pending_tail;
    };
    HeapState heap_state() const;
    void restore(HeapState&& s);
};

}  // namespace tbx
