// Shared state of _ALNBASE: the open multi-list files and lists (objects
// of the registry, with the library's tables behind them keyed by the
// object handle), the file format's field layout and the statuses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screen/registry.h"

namespace alnbase {

// Statuses of the multi-list routines.
constexpr int16_t kRefused = -1;
constexpr int16_t kListOpen = -101;
constexpr int16_t kListOpenNoShare = -102;
constexpr int16_t kNewNameExists = -103;
constexpr int16_t kListNotFound = -104;
constexpr int16_t kNoListHeader = -105;
constexpr int16_t kNotMds = -106;
constexpr int16_t kListDeleted = -107;
constexpr int16_t kEndOfList = -108;
constexpr int16_t kBadDirection = -109;
// A block number, link, owner word or count read from the file does not fit
// the file: the walk stops here and nothing more is written.
constexpr int16_t kDamaged = -110;
constexpr int16_t kBeyondEnd = -119;

// Messages of the file object (MDS_DAT).
constexpr int16_t kDatName = 100;
constexpr int16_t kDatOpen = 101;
constexpr int16_t kDatFileInfo = 105;
constexpr int16_t kDatAddUser = 112;
constexpr int16_t kDatDropUser = 113;
constexpr int16_t kDatAllocBlock = 115;
constexpr int16_t kDatFreeBlock = 116;
constexpr int16_t kDatIndex = 119;
constexpr int16_t kDatWalk = 120;
constexpr int16_t kDatReadEntry = 121;
constexpr int16_t kDatWriteEntry = 122;
constexpr int16_t kDatFindList = 125;
constexpr int16_t kDatSerial = 130;
constexpr int16_t kDatDeleteEntry = 199;
constexpr int16_t kDatSync = 200;
constexpr int16_t kDatSetFlag1 = 201;
constexpr int16_t kDatSetFlag2 = 202;
constexpr int16_t kDatGetFlag1 = 203;
constexpr int16_t kDatGetFlag2 = 204;
constexpr int16_t kDatSetInfo = 210;
constexpr int16_t kDatGetInfo = 211;
// Messages of the list object (MDS_LST).
constexpr int16_t kLstInit = 100;
constexpr int16_t kLstSetFields = 101;
constexpr int16_t kLstGetFields = 102;
constexpr int16_t kLstSetHeader = 104;
constexpr int16_t kLstGetHeader = 105;
constexpr int16_t kLstClose = 109;
constexpr int16_t kLstWriteHeader = 112;
constexpr int16_t kLstReadHeader = 113;
constexpr int16_t kLstWrite = 116;
constexpr int16_t kLstRead = 117;
constexpr int16_t kLstAppendBlock = 120;
constexpr int16_t kLstBlockIn = 126;
constexpr int16_t kLstBlockOut = 127;

constexpr int kHeaderSize = 32;
constexpr int kLinkSize = 16;
constexpr int kEntrySize = 128;
constexpr int kHeadSize = 26;  // the part of an entry the key index holds
constexpr int kNameMax = 12;
constexpr int16_t kOwnerFree = -1;
constexpr int16_t kOwnerDirectory = -2;
constexpr int16_t kStatusDeleted = 128;

struct FileHeader {
    int16_t dirty = 0, version = 1, header_len = kHeaderSize, block_size = 2048, blocks = 0, free_blocks = 0,
            free_head = 0, lists = 0, deleted = 0, serial = 0, date = 0, time = 0;
};

struct Link {
    int16_t owner = 0, next = 0, prev = 0;
};

using Name = std::array<uint8_t, 14>;  // at most 12 characters, zero-filled

// Key-index record: the entry's 26 head bytes, its number and offset.
struct KeyRecord {
    std::array<uint8_t, kHeadSize> head{};
    int16_t entry = 0;
    int32_t offset = 0;
    int16_t number() const;
    Name name() const;
};

struct EntryRecord {
    int16_t dir_block = 0;
    int32_t offset = 0;
    int16_t number = 0;
    Name name{};
};

// Records of the two object kinds, after the registry's header. Both are
// owned by the library (registered with POZ_LOKAL) and kept current from
// the tables after every message.
#pragma pack(push, 1)
struct FileRecord {
    screen::PozHeader head;
    char name[14];  // the registry's name: cut at 12, a zero byte, blanks
    uint8_t header[kHeaderSize];
    int16_t fh;
    int16_t users;
    int16_t per_block;
    int16_t last_dir;
    int16_t key_index, entry_index;  // 0: the indexes are tables of the library
    uint8_t index_changed;
    int16_t walk;  // position of the key-index walk (message 120)
};
struct ListRecord {
    screen::PozHeader head;
    char name[14];
    int16_t number, serial, file, entry, open_mode, shares, first_block;
    int16_t cur_block, cur_index, cur_record, cur_capacity;
    int16_t memory;
    int16_t fh, header_len, block_size;
    uint8_t list_header[16];
    // the in-memory block follows
};
#pragma pack(pop)
static_assert(offsetof(FileRecord, name) == 10 && offsetof(FileRecord, header) == 24 &&
                  offsetof(FileRecord, fh) == 56 && offsetof(FileRecord, key_index) == 64 &&
                  offsetof(FileRecord, index_changed) == 68 && sizeof(FileRecord) == 71,
              "file object record layout");
static_assert(offsetof(ListRecord, name) == 10 && offsetof(ListRecord, number) == 24 &&
                  offsetof(ListRecord, cur_block) == 38 && offsetof(ListRecord, memory) == 46 &&
                  offsetof(ListRecord, fh) == 48 && offsetof(ListRecord, list_header) == 54 && sizeof(ListRecord) == 70,
              "list object record layout");
// The fields messages 101 and 102 of a list set and get: name to in-memory size.
constexpr int kListFieldsAt = 10, kListFieldsLen = 38;
// The initial values of message 100: name to block size.
constexpr int kListInitLen = 44;

// Bytes of the list's in-memory block, inside its record.
struct Bytes {
    uint8_t* p = nullptr;
    size_t n = 0;
    size_t size() const { return n; }
    uint8_t* data() const { return p; }
    bool empty() const { return n == 0; }
};

struct MdsFile {
    std::unique_ptr<uint8_t[]> record;  // a FileRecord
    std::string name;                   // at most 12 characters, upper case as given
    FileHeader hdr;
    int16_t fh = 0;
    int16_t users = 0;
    int16_t per_block = 0;  // directory entries per block
    int16_t last_dir = 0;
    std::vector<KeyRecord> keys;             // in key order
    std::map<int16_t, EntryRecord> entries;  // by entry number
    bool index_changed = false;
    // Found damaged at the open (cut short, a count or chain that leaves
    // the file): the intact lists are read, nothing is written.
    bool damaged = false;
    // While the file is held: its bytes as taken at the first hold, so a
    // long run of reads costs no file access. A write drops the copy.
    int16_t holds = 0;
    std::vector<uint8_t> copy;
    uint32_t copy_serial = 0;  // new for every copy taken, never 0
    // The time of the run's first evaluation stamps every evaluation of it.
    bool stamped = false;
    int16_t stamp = 0;
};

struct ListHeader {
    int16_t user_len = 0, rec_len = 0, records = 0, last_block = 0, in_last = 0, free_in_last = 0;
};

struct ListObject {
    std::unique_ptr<uint8_t[]> record;  // a ListRecord and the in-memory block
    std::string name;
    int16_t number = 0, serial = 0, file = 0, entry = 0;
    int16_t open_mode = 0, shares = 1, first_block = 0;
    int16_t cur_block = 0, cur_index = 0, cur_record = 0, cur_capacity = 0;
    ListHeader lh;
    // Once the lengths of an open list are known they hold: a header read
    // later with other lengths is damage, not a reason to copy more bytes
    // than the caller's buffers were sized for.
    bool lengths_known = false;
    // The block whose link was last found to be the list's own while the
    // file was held, and the copy it was found in: that copy cannot change,
    // so the check holds for later reads there.
    int16_t checked_block = 0;
    uint32_t checked_serial = 0;
    Bytes block;  // the caller's in-memory block, in the record
};

// Tables by object handle.
MdsFile* file_of(int16_t handle);
ListObject* list_of(int16_t handle);
// Lets an open list go without writing it: its object and its hold on the
// file are given back.
void list_drop(int16_t handle);
std::map<int16_t, ListObject>& lists();
std::map<int16_t, MdsFile>& files();
// Registers a record with a handler (named, window word as given) and
// enters the table behind it; the handle or the registry's status.
[[nodiscard]] int16_t register_file(MdsFile&& f);
[[nodiscard]] int16_t register_list(ListObject&& l, int16_t memory);
// The record of an object as the table knows it: the registry's header
// and the fields of its kind, brought up to date.
void sync_record(MdsFile& f);
void sync_record(ListObject& l);
// A table entry leaves: its record stays alive until the next object is
// made, since the registry may still read it on the way out.
void retire(std::unique_ptr<uint8_t[]> record);
// Frees the retired records; only where no object is on its way out.
void clear_retired();
// Deletes a list object (registry and table) without closing it.
void drop_list(int16_t handle);

// Names: a field cut at its first zero byte or blank and at 12 characters.
std::string field_name(const char* text, int32_t len);
Name make_name(const std::string& s);
std::string name_string(const Name& n);
bool key_less(int16_t num_a, const Name& a, int16_t num_b, const Name& b);

// File object operations (the messages of the file handler).
[[nodiscard]] int16_t mds_open(const std::string& name, bool create, int16_t block_size);  // handle or status
int16_t register_user(int16_t fh, int mode);
[[nodiscard]] int16_t read_bytes(const MdsFile& f, int64_t offset, uint8_t* to, int32_t len);
[[nodiscard]] int16_t write_bytes(MdsFile& f, int64_t offset, const uint8_t* from, int32_t len);
int64_t block_offset(const MdsFile& f, int16_t block);
// Counted: the first hold takes the copy, the last release drops it.
void hold_file(MdsFile& f, bool hold);
// The packed time for the open block of a list: the clock, or the stamp of
// the run while its file is held.
int16_t block_time(int16_t list_handle);
int16_t block_time(const ListObject& list);
// LST_READ on a list already looked up.
[[nodiscard]] int16_t list_read(ListObject& list, int16_t direction, int16_t& record, uint8_t* rec);
[[nodiscard]] int16_t read_link(const MdsFile& f, int16_t block, Link& link);
[[nodiscard]] int16_t write_link(MdsFile& f, int16_t block, const Link& link);
[[nodiscard]] int16_t alloc_block(MdsFile& f, int16_t& block);
[[nodiscard]] int16_t free_block(MdsFile& f, int16_t block);
[[nodiscard]] int16_t write_header(MdsFile& f);
int16_t find_entry(const MdsFile& f, const std::string& list_name, int16_t number);  // entry number, 0 none
[[nodiscard]] int16_t read_entry(MdsFile& f, int16_t entry, std::array<uint8_t, kEntrySize>& e);
[[nodiscard]] int16_t write_entry(MdsFile& f, const std::array<uint8_t, kEntrySize>& e, int16_t entry);
[[nodiscard]] int16_t delete_entry(MdsFile& f, int16_t entry);
int16_t next_serial(MdsFile& f);
KeyRecord* key_of_entry(MdsFile& f, int16_t entry);
// The file object of a name when it exists or can be opened (no user registered).
int16_t file_by_name(const std::string& name);
// The open file object of a name in the registry, 0 when there is none.
int16_t file_object(const std::string& name);
// The file object of a list (opened without a user) and its entry number,
// 0 when the list is missing; a negative status when the file cannot be had.
int16_t find_list(const std::string& file, const std::string& list, int16_t number, int16_t& entry);
[[nodiscard]] int16_t rebuild_indexes(MdsFile& f);
[[nodiscard]] int16_t rewrite_directory(MdsFile& f);

// Lists.
// Completes a list being created; the caller removes its registration.
[[nodiscard]] int16_t list_close(ListObject& l);
[[nodiscard]] int16_t list_clear(int16_t mode, int16_t entry, int16_t fh, const std::string& name, int16_t number,
                                 const std::string& file);

// Dates as packed DOS words.
int16_t dos_date_now();
int16_t dos_time_now();

void reset_mds();
void reset_ax();

}  // namespace alnbase
