// State, field helpers, texts, protocol lines, messages and the hooks of
// _DINDEX: the alignment list (bound by name to the alignment library, which
// is loaded after this one), the description question, and the block
// system's update of written files, registered when the library is loaded.
#include <algorithm>
#include <cstring>
#include <string>

#include "block/blocks.h"
#include "dindex/dindex.h"
#include "gfxkit/gfxkit.h"
#include "internal.h"
#include "platform/loader.h"
#include "runtime/text.h"
#include "runtime/texttables.h"
#include "velk/datefields.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/texts.h"

namespace dindex {
namespace {

State g_state;
AlignmentLister g_lister = nullptr;
DescriptionAsker g_asker = nullptr;

using Axnlst = int16_t (*)(int16_t* numbers, const int16_t& capacity, int16_t& count);

// AXNLST of the alignment library, found by name when it is called: the
// library is loaded after this one, so no load-time binding can see it.
void default_lister(int16_t* numbers, int16_t capacity, int16_t& count) {
    count = 0;
    plat::LibHandle lib = plat::lib_find_loaded("_ALNBASE.DLL");
    if (lib == nullptr) return;
    auto fn = reinterpret_cast<Axnlst>(plat::lib_routine(lib, "AXNLST"));
    if (fn == nullptr) return;
    int16_t n = 0;
    fn(numbers, capacity, n);
    count = n < 0 ? 0 : (n > capacity ? capacity : n);
}

int16_t update_written_file(const char* name, int32_t len) {
    const int16_t number = 0;
    return UPDEINT(number, name, len);
}

// The screen capture asks for its file with our file choice and records
// the file's description in the index.
int16_t capture_file_field(int16_t flags, char* name, const char* pattern, char* description, int16_t* option,
                           int16_t field) {
    return DIS_DATNAM2(flags, velk::to_addr(name), velk::to_addr(pattern), velk::to_addr(description),
                       velk::to_addr(option), field);
}

// A program that keeps no index open gets the record all the same.
// The answer is the store's: negative when the description is not in the
// index, so that the capture tells the user.
int16_t capture_index(const char* name, int32_t name_len, const char* description, int32_t description_len) {
    const int16_t mode = 1, no_alignment = 0;
    const int16_t opened = INFOAUF(mode);
    const int16_t stored = INFOTWR(no_alignment, name, name_len, description, description_len);
    // closing the file index after this call: each record was written when it changed.
    if (opened == 1) (void)INFOZU(mode);
    return stored == 0 ? int16_t{0} : int16_t{-1};
}

void register_hooks() {
    block::set_index_updater(update_written_file);
    gfxkit::set_file_field_hook(capture_file_field);
    gfxkit::set_file_index_store_hook(capture_index);
}

[[gnu::constructor]] void on_load() { register_hooks(); }

}  // namespace

State& state() { return g_state; }

Key make_key(const char* text, int32_t len) {
    Key k;
    k.fill(' ');
    for (int32_t i = 0; i < len && i < kKeySize && text != nullptr; ++i) k[static_cast<size_t>(i)] = text[i];
    return k;
}

int32_t get32(const Record& r, int off) { return velk::get_i32(r.data() + off); }
void put32(Record& r, int off, int32_t v) { velk::put_le32(r.data() + off, static_cast<uint32_t>(v)); }

void put_text(Record& r, int off, int size, std::string_view t) {
    for (int i = 0; i < size; ++i)
        r[static_cast<size_t>(off + i)] = static_cast<size_t>(i) < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
}

bool blank(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

Key key_of(const Record& r) {
    Key k;
    std::memcpy(k.data(), r.data(), kKeySize);
    return k;
}

std::string text(int number) {
    std::string_view raw;
    if (!velk::texttable_text("_DINDEX.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    for (char& c : t)
        if (c == '\0') c = '\n';
    return t;
}

std::string_view text_into(int number, char* field, size_t size) {
    std::string_view raw;
    if (!velk::texttable_text("_DINDEX.DLL", number, raw)) return {};
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    const size_t n = std::min(raw.size(), size);
    for (size_t i = 0; i < n; ++i) field[i] = raw[i] == '\0' ? '\n' : raw[i];
    return {field, n};
}

void protocol(std::string_view line) { velk::texts::protocol_line(line); }

bool add_date_columns(LvsControl& layout, int16_t first_column, int16_t record_offset) {
    struct DateColumn {
        int offset;
        int16_t flags;
    };
    const DateColumn dates[] = {{rec::kCreatedDate, 0},
                                {rec::kCreatedTime, velk::datefields::kTimeOfDay},
                                {rec::kChangedDate, 0},
                                {rec::kChangedTime, velk::datefields::kTimeOfDay}};
    int16_t column = first_column;
    for (const DateColumn& d : dates) {
        const velk::addr32_t at = STB_TEDSZG(static_cast<int16_t>(record_offset + d.offset), layout);
        const int16_t flags = static_cast<int16_t>(d.flags | velk::datefields::kDisabled), zero = 0;
        const int16_t field = at != 0 ? MAF_DAZE(flags, at, zero) : int16_t{-1};
        if (field <= 0) {
            STB_TEDEND(layout);
            return false;
        }
        STB_TEDFLD(column++, field, layout);
    }
    return true;
}

int16_t host_name_key(const char* name, char* key) {
    const size_t n = strnlen(name, 13);
    const std::string_view whole(name, n);
    if (n > 12 || whole.find(' ') != std::string_view::npos || std::count(whole.begin(), whole.end(), '.') > 1)
        return -1;
    return DIS_NAMEIN(name, static_cast<int32_t>(n), key, kKeySize);
}

void message(int16_t number, int16_t kind, std::string_view value) {
    const int16_t centred = 1000, no_help = -1, no_object = 0;
    const auto length = static_cast<int16_t>(value.size());
    MLD_ALLG(kind, centred, number, value.data(), static_cast<int32_t>(value.size()), length, no_help, no_object);
}

bool write_edited(const void* record) {
    if (DIS_INFOWR(record) == 0) return true;
    char shown[12];
    std::memset(shown, ' ', sizeof shown);
    DIS_NAMZEI(int16_t{2}, static_cast<const char*>(record) + rec::kKey, kKeySize, shown, sizeof shown);
    message(kTxtNotStored, 1, velk::stripped(shown, sizeof shown));
    return false;
}

void list_alignments(int16_t* numbers, int16_t capacity, int16_t& count) {
    (g_lister != nullptr ? g_lister : default_lister)(numbers, capacity, count);
}

int16_t ask_description(const char* name, char* description) {
    return (g_asker != nullptr ? g_asker : description_mask)(name, description);
}

void set_alignment_lister(AlignmentLister lister) { g_lister = lister; }
void set_description_asker(DescriptionAsker asker) { g_asker = asker; }
void hooks_reset() {
    g_lister = nullptr;
    g_asker = nullptr;
    register_hooks();
}

void reset() {
    open_reset();
    files_reset();
    walk_reset();
    hooks_reset();
    cadlists_reset();
    g_state = State{};
}

}  // namespace dindex
