// Text table files: attaching a text file to the registry (PTAUF2, PTI_ANMLD),
// the writer object "PTIOBJEKT" that writes a table into an open file
// (PTI_*), and writing the text-with-variables buffer as lines (PTV_WRITE).
//
// A file's table is read whole into memory owned here and validated before
// it is registered: offsets outside the file would otherwise send lookups
// into foreign memory. A text file named without a folder is looked for in
// the current (project) folder and then in the system folder, nowhere else.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filesys/fileio.h"
#include "runtime/texttables.h"
#include "screen/registry.h"
#include "texts_internal.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace velk::texts {
namespace {

constexpr int16_t kErrInvalidData = 13;  // system error: the data is invalid
constexpr int16_t kOpenReadShareRead = 0x20;
constexpr int32_t kFirstFileOwner = 0x10000;  // above every file handle

struct AttachedFile {
    int32_t owner;
    int16_t file;  // kept open by PTAUF2, the caller's for PTI_ANMLD
    std::unique_ptr<uint8_t[]> bytes;
};

// Registry slots point into these bytes, so they are not C++ statics that
// go before the library does: they are freed by the library's own end,
// which first takes their tables out of the registry.
std::unique_ptr<AttachedFile>* g_mapped_file = nullptr;
std::vector<AttachedFile>* g_attached_files = nullptr;

std::unique_ptr<AttachedFile>& mapped_file() {
    if (g_mapped_file == nullptr) g_mapped_file = new std::unique_ptr<AttachedFile>;
    return *g_mapped_file;
}

std::vector<AttachedFile>& attached_files() {
    if (g_attached_files == nullptr) g_attached_files = new std::vector<AttachedFile>;
    return *g_attached_files;
}

// The files stay open: the file layer may already have ended with the process.
[[gnu::destructor]] void free_attached_files() {
    if (g_mapped_file != nullptr && *g_mapped_file) unregister_table(static_cast<uint32_t>((*g_mapped_file)->owner));
    if (g_attached_files != nullptr)
        for (const AttachedFile& a : *g_attached_files) unregister_table(static_cast<uint32_t>(a.owner));
    delete g_mapped_file;
    delete g_attached_files;
    g_mapped_file = nullptr;
    g_attached_files = nullptr;
}

int32_t g_next_owner = kFirstFileOwner;

// Reads the whole open file from its start; the file position is kept.
// Result 0, or the negated system error.
int32_t read_whole(int16_t file, std::unique_ptr<uint8_t[]>& bytes, uint32_t& size) {
    const int16_t from_current = 1, from_start = 0, from_end = 2;
    const int32_t zero = 0;
    const int32_t keep = C_LSEEK(file, zero, from_current);
    if (keep < 0) return keep;
    const int32_t end = C_LSEEK(file, zero, from_end);
    if (end < 0) return end;
    int32_t result = 0;
    bytes.reset(new uint8_t[static_cast<size_t>(end) + 1]);
    size = static_cast<uint32_t>(end);
    if (C_LSEEK(file, zero, from_start) < 0) result = -kErrInvalidData;
    const addr32_t address = to_addr(bytes.get());
    if (result == 0 && end > 0) {
        const int32_t count = end;
        const int32_t got = C_READ4(file, address, count);
        if (got < 0)
            result = got;
        else if (got != end)
            result = -kErrInvalidData;
    }
    C_LSEEK(file, keep, from_start);
    return result;
}

std::string field(const char* text, int32_t len) { return field_string(text, len); }

bool has_folder(const std::string& name) { return name.find_first_of("\\/:<") != std::string::npos; }

// Opens a text file: a name with a folder (or project notation) as given,
// a bare name in the current folder, then in the system folder.
int16_t open_text_file(const std::string& name) {
    std::vector<std::string> candidates{name};
    if (!has_folder(name)) candidates.push_back("<VELK>\\" + name);
    int16_t result = -2;
    for (const std::string& candidate : candidates) {
        std::vector<char> buf(candidate.begin(), candidate.end());
        buf.push_back('\0');
        result = C_OPEN(buf.data(), static_cast<int32_t>(buf.size()), kOpenReadShareRead);
        if (result > 0) return result;
    }
    return result;
}

}  // namespace

void detach_text_file() {
    auto& f = mapped_file();
    if (f) {
        (void)C_CLOSE(f->file);  // opened for reading: nothing to lose
        unregister_table(static_cast<uint32_t>(f->owner));
        f.reset();
    }
    for (AttachedFile& a : attached_files()) unregister_table(static_cast<uint32_t>(a.owner));
    attached_files().clear();
}

}  // namespace velk::texts

using namespace velk;
using namespace velk::texts;

VELK_EXPORT int16_t PTAUF2(const int16_t& mode, const char* name, int32_t name_len) {
    switch (mode) {
        case 0: {
            const uint8_t* table = table_of(texttable_module(field(name, name_len)));
            if (table == nullptr) return kNotLoaded;
            return get_le32(table) == texttab::kInterface ? int16_t{0} : kBadInterface;
        }
        case 1: {
            auto& f = mapped_file();
            if (f) return kBadMode;
            const int16_t file = open_text_file(field(name, name_len));
            if (file <= 0) return static_cast<int16_t>(-file);
            auto attached = std::make_unique<AttachedFile>();
            attached->owner = file;
            attached->file = file;
            uint32_t size = 0;
            int32_t rc = read_whole(file, attached->bytes, size);
            if (rc == 0 && !texttab::validate_table(attached->bytes.get(), size)) rc = -kErrInvalidData;
            if (rc == 0 && register_file_table(static_cast<uint32_t>(file), attached->bytes.get(), size) < 0) rc = -1;
            if (rc != 0) {
                (void)C_CLOSE(file);  // opened for reading; the failure is the answer
                return static_cast<int16_t>(rc);
            }
            f = std::move(attached);
            return 0;
        }
        case 2: {
            auto& f = mapped_file();
            if (!f) return 0;
            (void)C_CLOSE(f->file);  // opened for reading: nothing to lose
            const bool found = unregister_table(static_cast<uint32_t>(f->owner));
            f.reset();
            return found ? int16_t{0} : int16_t{-1};
        }
        default: return kBadMode;
    }
}

VELK_EXPORT int32_t PTI_ANMLD(const int16_t& file) {
    AttachedFile attached{g_next_owner, file, nullptr};
    uint32_t size = 0;
    const int32_t rc = read_whole(file, attached.bytes, size);
    if (rc != 0) return rc;
    if (!texttab::validate_table(attached.bytes.get(), size)) return -kErrInvalidData;
    if (register_file_table(static_cast<uint32_t>(attached.owner), attached.bytes.get(), size) < 0) return -1;
    ++g_next_owner;
    attached_files().push_back(std::move(attached));
    return attached_files().back().owner;
}

VELK_EXPORT int16_t PTI_ABMLD(const int32_t& owner) {
    auto& files = attached_files();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->owner != owner) continue;
        unregister_table(static_cast<uint32_t>(owner));
        files.erase(it);
        return 0;
    }
    return -1;
}

// --- the writer object ----------------------------------------------------------

namespace velk::texts {
namespace {

constexpr int16_t kMaxTexts = 999;
constexpr int32_t kWriterTextArea = 6018;  // 18 + 6 x 1000: room for every entry
constexpr char kWriterName[] = "PTIOBJEKT";

enum WriterMessage : int16_t {
    kMsgCreated = 0,
    kMsgSize = 5,
    kMsgSetFile = 200,
    kMsgWriteHeader = 210,
    kMsgPosition = 290,
    kMsgNewEntry = 300,
    kMsgWrite = 302,
    kMsgRewrite = 303,
    kMsgComplete = 310,
};

#pragma pack(push, 2)
struct WriterRecord {
    screen::PozHeader header;
    char name[10];
    int16_t file;
    int32_t base;
    int32_t current;
    int16_t count;
    uint16_t keys[1000];
    uint32_t offsets[1000];
    uint8_t header_image[18];
    uint8_t spare[2];
};
#pragma pack(pop)
static_assert(sizeof(WriterRecord) == 6052, "text file writer record");

int16_t g_writer = 0;

int16_t write_at(int16_t file, int32_t position, const void* bytes, int32_t count) {
    const addr32_t address = to_addr(bytes);
    const int16_t n = static_cast<int16_t>(count);
    return FILESYS_DSHR(file, position, address, n);
}

int32_t complete(WriterRecord& w) {
    if (w.file <= 0) return 0;
    // The closing entry, also for an empty table: its offset ends the texts.
    w.keys[w.count] = texttab::kFileClosingKey;
    w.offsets[w.count] = static_cast<uint32_t>(w.current);
    const int32_t entries = w.count + 1;
    std::vector<uint8_t> table(static_cast<size_t>(entries) * texttab::kEntrySize);
    for (int32_t i = 0; i < entries; ++i)
        texttab::encode_entry(table.data() + i * texttab::kEntrySize, w.keys[i], w.offsets[i]);
    int16_t rc = write_at(w.file, w.base + static_cast<int32_t>(texttab::kHeaderSize), table.data(),
                          static_cast<int32_t>(table.size()));
    if (rc < 0) return rc;
    texttab::encode_header(w.header_image, kWriterTextArea, static_cast<uint32_t>(entries));
    rc = write_at(w.file, 0, w.header_image, texttab::kHeaderSize);
    return rc < 0 ? rc : 0;
}

int32_t writer_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == kMsgSize) return sizeof(WriterRecord);
    auto& w = *static_cast<WriterRecord*>(record);
    switch (message) {
        case kMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&w) + sizeof(screen::PozHeader), 0,
                        sizeof w - sizeof(screen::PozHeader));
            std::memcpy(w.name, kWriterName, sizeof kWriterName);
            texttab::encode_header(w.header_image, kWriterTextArea, 0);
            return 0;
        case kMsgSetFile:
            w.base = *static_cast<const int32_t*>(a);
            w.file = *static_cast<const int16_t*>(b);
            w.current = w.base + kWriterTextArea;
            w.count = 0;
            return 0;
        case kMsgWriteHeader: {
            if (w.file <= 0) return 0;
            const int16_t rc = write_at(w.file, 0, w.header_image, texttab::kHeaderSize);
            if (rc < 0) return rc;
            // Fields of the packed record go by copy: a reference would be misaligned.
            const int16_t file = w.file, from_start = 0;
            const int32_t current = w.current;
            return C_LSEEK(file, current, from_start) < 0 ? -1 : 0;
        }
        case kMsgPosition: *static_cast<int32_t*>(a) = w.current; return 0;
        case kMsgNewEntry:
            if (w.file > 0 && w.count < kMaxTexts) {
                w.keys[w.count] = texttab::key_of(*static_cast<const int16_t*>(b));
                w.offsets[w.count] = static_cast<uint32_t>(w.current);
                ++w.count;
            }
            return w.count;
        case kMsgWrite: {
            const int16_t rc = write_at(w.file, w.current, a, *static_cast<const int16_t*>(b));
            if (rc > 0) w.current += rc;
            return rc;
        }
        case kMsgRewrite: {
            if (w.count == 0) return 0;
            return write_at(w.file, static_cast<int32_t>(w.offsets[w.count - 1]), a, *static_cast<const int16_t*>(b));
        }
        case kMsgComplete: return complete(w);
        default: return 0;
    }
}

bool writer_alive(int16_t handle) {
    addr32_t record = 0;
    return handle > 0 && POZ_ZEIG(handle, record) >= 0 && record != 0 &&
           from_addr<screen::PozHeader>(record)->handler == to_addr(reinterpret_cast<void*>(&writer_handler));
}

int16_t call(int16_t message, int16_t handle, void* a, void* b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, a, b));
}

}  // namespace
}  // namespace velk::texts

VELK_EXPORT int16_t PTI_INI(const int16_t&, const int16_t& file, const int32_t& base) {
    if (writer_alive(g_writer)) {
        const uint8_t* text = nullptr;
        int32_t len = 0;
        find_text(kTxtWriterExists, text, len);
        protocol_line(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
        POZ_LOE(g_writer);
    }
    g_writer = 0;
    const PozHandler handler = writer_handler;
    const int16_t zero = 0, flags = screen::kPozNamed, size = sizeof(WriterRecord);
    const int16_t handle = POZ_NEU(zero, handler, flags, zero, size);
    if (handle <= 0) return handle;
    int32_t b = base;
    int16_t f = file;
    call(kMsgSetFile, handle, &b, &f);
    call(kMsgWriteHeader, handle, nullptr, nullptr);
    call(kMsgComplete, handle, nullptr, nullptr);
    g_writer = handle;
    return handle;
}

VELK_EXPORT int16_t PTI_SHR(const int16_t& handle, const int16_t& n, const char* text, int32_t text_len,
                            const int16_t& length) {
    if (!writer_alive(handle)) return -1;
    int16_t count = length;
    if (text_len > 0 && count > text_len) count = static_cast<int16_t>(text_len);
    if (count < 0) count = 0;
    void* bytes = const_cast<char*>(text);
    if (n >= 1) {
        int16_t number = n;
        call(kMsgNewEntry, handle, nullptr, &number);
    }
    return call(n < 0 ? kMsgRewrite : kMsgWrite, handle, bytes, &count);
}

VELK_EXPORT void PTI_END(const int16_t& handle, int32_t& position) {
    if (!writer_alive(handle)) return;
    call(kMsgComplete, handle, nullptr, nullptr);
    call(kMsgPosition, handle, &position, nullptr);
    POZ_LOE(handle);
    if (handle == g_writer) g_writer = 0;
}

VELK_EXPORT void PTI_TEST(const int16_t& handle) {
    const int16_t numbers[] = {kTxtTest1, kTxtTest2, kTxtTest3};
    for (int16_t i = 0; i < 3; ++i) {
        const uint8_t* text = nullptr;
        int32_t len = 0;
        if (!find_text(numbers[i], text, len)) continue;
        const int16_t n = static_cast<int16_t>(i + 1), count = static_cast<int16_t>(len);
        // the check's own text table: a text it did not take only shows as missing there.
        (void)PTI_SHR(handle, n, reinterpret_cast<const char*>(text), len, count);
    }
}
