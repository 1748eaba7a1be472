// Shared state and helpers of _DINDEX: the state block of the open
// database (copied whole into a heap block while another project's
// database is open), record field offsets, key fields, texts, protocol.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "block/lvs.h"
#include "dindex/dindex.h"
#include "velk/abi.h"
#include "velk/mask.h"

namespace dindex {

using Record = std::array<uint8_t, kRecordSize>;
using Key = std::array<char, kKeySize>;

// Record fields (byte offsets and widths).
namespace rec {
constexpr int kKey = 0;
constexpr int kFlags = 12;
constexpr int kDescription = 14, kDescriptionSize = 40;
constexpr int kCreatedDate = 54, kCreatedTime = 56;
constexpr int kChangedDate = 58, kChangedTime = 60;
constexpr int kSize = 62;
constexpr int kUser = 66, kUserSize = 2;
constexpr int kProgram = 68, kProgramSize = 8;
constexpr int kKindText = 76, kKindTextSize = 18;
constexpr int kLink = 94;
}  // namespace rec

// Kind flags.
constexpr int16_t kBinary = 1, kText = 2, kAlignment = 4, kVirtual = 8, kGroup = 16;

constexpr int kHeaderSize = 30;
constexpr uint16_t kMagic = 0x4944;  // "DI"
constexpr uint16_t kVersion = 70;
constexpr std::string_view kMarker = "***STB-LISTE****";
constexpr std::string_view kDatabaseName = "DATINFO7.DIS";
constexpr std::string_view kSpecialKey = "DATINFO7 DIS";
constexpr int16_t kMaxRecord = 32767;

struct Header {
    uint16_t magic = 0;
    uint16_t version = 0;
    int16_t first_free = 0;
    int16_t highest = 0;
    uint16_t update_date = 0;
    uint16_t update_time = 0;
    int32_t index_offset = 0;
    int32_t index_length = 0;
    int32_t change = 0;
    int32_t index_counter = 0;
};

// The state block; trivially copyable, parked in a heap block.
struct State {
    int16_t open_mode = 0;  // 0 closed, 1 current project, 10/11 another project
    int16_t file = -1;      // handle of DATINFO7.DIS; 0 or less: not open
    int16_t index = 0;      // status-table handle of the name index
    int32_t wanted = 0;
    int32_t index_current = 0;
    int16_t ini = 0;  // INFOINI7.DIS table
    int16_t ini_idle = 0;
    Header header;
    velk::addr32_t saved_path = 0;
    velk::addr32_t saved_state = 0;
};

State& state();

// The header bytes of the open database under an advisory lock, held from
// a header read to the header write that depends on it (re-entrant).
class HeaderLock {
  public:
    HeaderLock();
    ~HeaderLock();
    HeaderLock(const HeaderLock&) = delete;
    HeaderLock& operator=(const HeaderLock&) = delete;

  private:
    int16_t file_ = -1;
};
inline bool is_open() { return state().file > 0; }

// Field helpers.
Key make_key(const char* text, int32_t len);  // blank padded / cut to 12
inline velk::addr32_t addr(const void* p) { return velk::to_addr(p); }
inline int16_t get16(const Record& r, int off) { return static_cast<int16_t>(r[off] | (r[off + 1] << 8)); }
inline void put16(Record& r, int off, int32_t v) {
    r[off] = static_cast<uint8_t>(v);
    r[off + 1] = static_cast<uint8_t>(v >> 8);
}
int32_t get32(const Record& r, int off);
void put32(Record& r, int off, int32_t v);
void put_text(Record& r, int off, int size, std::string_view text);  // blank padded
bool blank(const uint8_t* p, int n);
Key key_of(const Record& r);

// Whether the index can key a file name (a project in angle brackets before
// it aside): a description asked for any other name could not be stored.
bool describable(const std::string& name);

// The library's own texts (code page 850, lines joined by "\n").
std::string text(int number);
// The text copied into a field of the caller (cut at its size), without heap memory.
std::string_view text_into(int number, char* field, size_t size);
// A protocol line on unit 99.
void protocol(std::string_view line);
// A numbered message with one value (kind as the message routine has it).
void message(int16_t number, int16_t kind, std::string_view value);
// Writes an edited record into the index (DIS_INFOWR); false, with text
// 22508 naming the file shown, when the index could not store it.
[[nodiscard]] bool write_edited(const void* record);

// Date and time fields over the created and changed dates and times of a
// prepared table layout, in four columns from `first_column`; the record
// stands at `record_offset` of the table's row. False (the layout ended)
// when a field cannot be made.
bool add_date_columns(LvsControl& layout, int16_t first_column, int16_t record_offset);

// The key of a name found in a folder (NUL-terminated, up to 12
// characters): 0, or -1 when the whole name forms no key. A blank ends a
// name in a field, so a host name holding one, or a second point, would
// otherwise be taken for another file's name.
int16_t host_name_key(const char* name, char* key);

// The records 1..highest of the open database read in one go, for a
// caller that reads most of them (the file overview). Records the caller
// writes are put in as well. When the record set changes other than by the
// caller's own additions (another process added or removed records), or a
// write fails, it is dropped and records are read one by one again.
class RecordSnapshot {
  public:
    void load();
    // False when the record is not held: it is then read from the file.
    bool read(int16_t number, Record& r) const;
    // After the caller's write of record `number` (rc its answer); `added`
    // when the record was new.
    void wrote(int16_t rc, int16_t number, const Record& r, bool added);
    // True while what was read stands: no other process changed the record set.
    bool holds() const { return !bytes_.empty(); }

  private:
    std::vector<uint8_t> bytes_;
    int32_t change_ = 0;
};

// Records that may be unreadable (kUnreadable: a read error, an index that
// could not be made) rather than absent (-1). read_record: record `number`
// of the open database; find_record: the record of a key.
int16_t read_record(int16_t number, void* record);
int16_t find_record(const Key& k, Record& r);

// Name index internals.
void walk_reset();
// True when the table has the name index's layout: 16-byte entries in byte
// order of their keys.
bool index_layout(int16_t table);
// The record numbers of keys given in ascending byte order, in one walk of
// the index instead of a search per key (0: no entry); false when the index
// cannot be walked so.
bool index_numbers(const std::vector<const Key*>& sorted, std::vector<int16_t>& numbers);
// Open data file table (ISOPEN/ISCLOSE).
void files_open_table();
void files_close_table();
void files_reset();
// INFOINI7.DIS.
void ini_close();
void ini_written();  // one record write without a lookup

// The one-line status window with text `number` (at least 35 wide, row 18,
// centred); false when it is not shown. Closed with RWIND.
[[nodiscard]] bool open_message_window(int16_t number);

// Open state reset (tests).
void open_reset();
void hooks_reset();
void list_alignments(int16_t* numbers, int16_t capacity, int16_t& count);
int16_t ask_description(const char* name, char* description);
int16_t description_mask(const char* name, char* description);

// The folder monitor of an open file overview: watches the project folder
// and the system folder for files created, deleted or renamed and posts
// the window messages 2 (project) and 3 (system) from its own thread.
// Stopping (or destroying) it waits for the thread's end.
class FolderMonitor {
  public:
    FolderMonitor();
    ~FolderMonitor();
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;
    // Folders in system notation. False when either cannot be watched or
    // no thread can be started: the overview then works without it.
    bool start(const std::string& project, const std::string& system);
    void stop();
    // The changes the thread has seen since the last call (kProjectChange,
    // kSystemChange), taken, and their posts dropped. A loop that asks
    // before each key handles a change before every key that came after
    // it, whenever the post itself would have arrived.
    int take_changes();
    static constexpr int kProjectChange = 1, kSystemChange = 2;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// CAD file lists: forgets the time of the last scan of every file (tests).
void cadlists_reset();
// Whether a file name or pattern is found in the system project's folder.
bool in_system_project(const std::string& pattern);

// Text numbers.
constexpr int16_t kTxtDate = 350;
constexpr int16_t kTxtReadOnly = 375;
constexpr int16_t kTxtTargetGenerating = 403;
constexpr int16_t kTxtTooOld = 404;
constexpr int16_t kTxtReadingFolder = 408;
constexpr int16_t kTxtGenerating = 409;
constexpr int16_t kTxtUpdating = 410;
constexpr int16_t kTxtKindCodes = 450;
constexpr int16_t kTxtKindTexts = 455;
constexpr int16_t kMaskDescription = 496;
// The library's dialog masks (496, 490, 460, 464) open in a window of their
// own, framed, movable with the mouse, with the OK and Abbruch buttons.
constexpr uint16_t kDialogMaskFlags =
    velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
constexpr int16_t kTxtVersionLine = 22500;
constexpr int16_t kTxtIndexHandle = 22501;
constexpr int16_t kTxtListNew = 22502;
constexpr int16_t kTxtListExt = 22503;
constexpr int16_t kTxtIniOpened = 22504;
constexpr int16_t kTxtIniClosed = 22505;
constexpr int16_t kTxtDatart = 22506;
constexpr int16_t kTxtOwnTexts = 22507;
constexpr int16_t kTxtNotStored = 22508;
constexpr int16_t kTxtNotWritten = 22509;
constexpr int16_t kTxtRecordNotStored = 22510;
constexpr int16_t kTxtNotRead = 22511;

}  // namespace dindex
