// Transport files of printer profiles (".DPR"): format mark 75, the count,
// the low 16 bits of the length, then each profile's record and driver
// settings. Written under a new name and renamed; read with every length
// checked against what is left of the file. The export and import dialogs
// of the profile table editor work on them.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "gdiprn/device.h"
#include "gdiprn/dialogs.h"
#include "gdiprn_internal.h"
#include "platform/files.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/texts.h"

namespace gdiprn {
namespace {

constexpr int32_t kMark = 75;
// The first four bytes hold the mark, the next two the count and the last two the low part of the
// length, so the first record starts at offset 8.
constexpr int kHeader = 8;
constexpr int16_t kTxtBadFormat = 6307;
constexpr int16_t kTxtValid = 6308;
constexpr int16_t kTxtExported = 6311;
constexpr int16_t kTxtNotDeleted = 22313;
constexpr int16_t kTxtNotExported = 22314;
constexpr int16_t kTxtDescriptionNotStored = 22316;
constexpr int16_t kTxtLines = 22343;
// Its lines: the platforms, the preset description, the file pattern, the
// protocol labels of the export.
constexpr size_t kLnWindows95 = 25, kLnWindowsNt = 26, kLnDescription = 27, kLnPattern = 28, kLnProfile = 29,
                 kLnProfileName = 30;

std::string text_line_of(int16_t n, size_t i) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    if (at == 0 || length <= 0) return {};
    const char* p = velk::from_addr<char>(at);
    const char* end = p + length;
    // When a line has no terminator, find stops at end and the added 1 puts p past it. The p < end
    // test and the p >= end test below both cover that case.
    for (size_t k = 0; k < i && p < end; ++k) p = std::find(p, end, '\0') + 1;
    if (p >= end) return {};
    return std::string(p, std::find(p, end, '\0'));
}

// A label of text 22343, a tab, a blank and the value, on the protocol unit.
void protocol_line(size_t label, const std::string& value) {
    const std::string line = text_line_of(kTxtLines, label) + "\t " + value;
    DRU_PROT99(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.size()));
}

}  // namespace

namespace {

// The settings block DRU_GETTYP gave, freed on every way out.
struct HeapBlock {
    velk::addr32_t at = 0;
    HeapBlock() = default;
    // The destructor frees the block, so a copy would free it a second time.
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    ~HeapBlock() {
        if (at != 0) HEAP_FREE(at);
    }
};

int16_t write_transport(const std::string& file, const std::vector<int16_t>& numbers, std::string& temp);

}  // namespace

// The name of the temporary file lives outside the try block, so the handler can still delete that
// file when memory runs out inside write_transport. Gives the number of profiles written, or -1.
int16_t export_profiles(const std::string& file, const std::vector<int16_t>& numbers) {
    std::string temp;
    try {
        return write_transport(file, numbers, temp);
    } catch (const std::bad_alloc&) {
        if (!temp.empty()) (void)plat::file_delete(temp);  // best effort: the failure is answered
        return -1;
    }
}

namespace {

// The whole image is built in memory before a file is made, so a profile that fails to read leaves
// the disk untouched. The caller keeps temp: it names a file to clean up from temp_file until the
// rename has worked.
int16_t write_transport(const std::string& file, const std::vector<int16_t>& numbers, std::string& temp) {
    // Eight zero bytes hold the place of the header, which can be filled in only after the loop,
    // when the count and the total size are known.
    std::vector<uint8_t> out(kHeader, 0);
    int16_t count = 0;
    for (int16_t n : numbers) {
        uint8_t rec[kProfileSize] = {};
        // A marked profile that cannot be read is not left out unnoticed.
        if (DRU_GETTYP(n, rec) != 0) return -1;
        const int16_t settings = velk::get_i16(rec + kProfileSettingsLength);
        // Declared inside the loop, so the settings block of one profile is freed before the next
        // is read, and also when an insert runs out of memory.
        HeapBlock block;
        block.at = velk::get_le32(rec + kProfileSettingsAddress);
        out.insert(out.end(), rec, rec + kProfileSize);
        if (settings > 0 && block.at != 0) {
            const auto* p = velk::from_addr<uint8_t>(block.at);
            out.insert(out.end(), p, p + settings);
        }
        ++count;
        const char* name = reinterpret_cast<const char*>(rec + kProfileName);
        protocol_line(kLnProfile, std::to_string(count));
        // A name of the full 40 bytes has no terminator, so the search for its end is limited to
        // the field.
        protocol_line(kLnProfileName, std::string(name, strnlen(name, 40)));
    }
    velk::put_le32(out.data(), kMark);
    velk::put_le16(out.data() + 4, static_cast<uint16_t>(count));
    // Only the low half of the size fits: 70000 bytes are stored as 4464. read_transport does not
    // look at these two bytes and goes by the real size of the file.
    velk::put_le16(out.data() + 6, static_cast<uint16_t>(out.size() & 0xffff));
    // The temporary file is made in the directory of the target, so that the final replace stays
    // within one directory. A name without a separator means the current directory.
    std::string dir = file;
    const size_t cut = dir.find_last_of("\\/");
    dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
    const int32_t h = plat::temp_file(dir, "VDPR", temp);
    if (h <= 0) return -1;
    // A short write counts as a failure, just like an error.
    const bool written =
        plat::file_write(h, out.data(), static_cast<uint32_t>(out.size())) == static_cast<int64_t>(out.size());
    // The file is closed even after a failed write, because it must be closed before it is deleted
    // or renamed. A failed close also stops the replace, so the old target is kept.
    const bool closed = plat::file_close(h) == 0;
    if (!written || !closed || plat::file_replace(temp, file) != 0) {
        (void)plat::file_delete(temp);  // best effort: the failure is answered
        return -1;
    }
    // After the rename nothing is left under the temporary name. The empty string tells the
    // handler in export_profiles that there is nothing to delete.
    temp.clear();
    message(7, kTxtExported, std::to_string(count));
    return count;
}

}  // namespace

// Each element of profiles becomes one record followed directly by its settings bytes, the form
// take_over expects. On failure the user has been told, the list is empty and the answer is -1.
int16_t read_transport(const std::string& file, std::vector<std::vector<uint8_t>>& profiles) {
    profiles.clear();
    std::vector<uint8_t> data;
    const int32_t h = plat::file_open(file, plat::OpenSpec{});
    if (h > 0) {
        const int64_t size = plat::file_size(h);
        // The size is checked before memory is taken for it: at least a header, at most 67108864
        // bytes, which also fits the 32-bit length of the read.
        if (size >= kHeader && size <= (int64_t{1} << 26)) {
            data.resize(static_cast<size_t>(size));
            // A short read empties the buffer, so it ends in the same format message as a file
            // that could not be opened or has a bad size.
            if (plat::file_read(h, data.data(), static_cast<uint32_t>(size)) != size) data.clear();
        }
        (void)plat::file_close(h);  // opened for reading: nothing to lose
    }
    // The size test comes first, so that the mark is read only when its bytes are there.
    if (data.size() < kHeader || velk::get_i32(data.data()) != kMark) {
        message(0, kTxtBadFormat);
        return -1;
    }
    const int16_t count = velk::get_i16(data.data() + 4);
    // A negative count is no count of profiles: the file is not called valid.
    if (count < 0) {
        message(0, kTxtBadFormat);
        return -1;
    }
    // at does not pass the end of the data, because it moves on only after both length tests. The
    // subtractions from data.size() below therefore cannot wrap around.
    size_t at = kHeader;
    for (int16_t i = 0; i < count; ++i) {
        // The record and the settings length it gives must lie in the file.
        if (data.size() - at < static_cast<size_t>(kProfileSize)) {
            message(0, kTxtBadFormat);
            profiles.clear();
            return -1;
        }
        const int16_t settings = velk::get_i16(data.data() + at + kProfileSettingsLength);
        // The first test has shown that a whole record is left, so subtracting its size is sound
        // here. With a 552-byte record and 100 bytes of settings in a 660-byte file, 652 bytes are
        // left at offset 8, then exactly 100 for the settings, and at moves to 660.
        if (settings < 0 || data.size() - at - kProfileSize < static_cast<size_t>(settings)) {
            message(0, kTxtBadFormat);
            profiles.clear();
            return -1;
        }
        const size_t whole = kProfileSize + static_cast<size_t>(settings);
        profiles.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + whole));
        at += whole;
    }
    // Reached only when all counted profiles lie in the file. A count of 0 passes as well and
    // leaves the list empty.
    message(7, kTxtValid, std::to_string(count));
    return count;
}

}  // namespace gdiprn

// ---- the export and import dialogs of the profile table editor ----

namespace gdiprn {
namespace {

constexpr int16_t kMaskExport = 6271;
constexpr int16_t kMaskImport = 6272;
constexpr int16_t kMaskClash = 6273;
constexpr int16_t kMaskOtherPrinter = 6274;
constexpr int16_t kTxtClashItems = 6282;
constexpr int16_t kTxtDuplicateName = 6299;
constexpr int16_t kTxtNotImported = 6310;
constexpr int16_t kTxtNoneMarked = 6309;
constexpr int16_t kTxtSettingsInvalid = 6317;
constexpr int16_t kHelpSettingsInvalid = 6340;
constexpr int16_t kLayoutExport = 6315;
constexpr int16_t kHelpTransport = 6332, kHelpOtherPrinter = 6334, kHelpClash = 6335;

// A row of the export table: name, platform text, printer, mark word.
constexpr int kRowName = 0, kRowPlatform = 40, kRowPrinter = 60, kRowMark = 320, kRowSize = 322;

// Reads a fixed field that may be filled to its last byte: the text ends at the first zero byte or
// after n bytes.
std::string cstring(const uint8_t* p, size_t n) {
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

// Runs a mask over fields made by `make` (it returns the objects); the
// result, -1 without running it when the mask or a field could not be made.
template <typename Make>
int16_t run_mask(int16_t text, int16_t help, Make make) {
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centre = 999;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, centre, centre, fifth);
    if (mask <= 0) return -1;
    // make creates the fields and attaches them to the mask. It gives back failed handles too, so
    // that the next line can see that one is missing.
    const std::vector<int16_t> objects = make(mask);
    const bool whole = std::all_of(objects.begin(), objects.end(), [](int16_t h) { return h > 0; });
    // The previous help number is kept and put back after the run, so the mask or dialog
    // underneath has its own help again.
    const int16_t old_help = IHILFE(help);
    int16_t key = 1;
    const int16_t result = whole ? MSK_BEARB(int16_t{0}, mask, key) : int16_t{-1};
    IHILFE(old_help);
    // The mask is deleted before the fields attached to it, so it does not hold deleted objects.
    // This cleanup also runs when the mask was not shown.
    MSK_LOE(mask);
    for (int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    return result;
}

// The transport file name and its description; false when cancelled.
bool file_mask(int16_t text, int16_t options, std::string& file, std::string& description) {
    char name[14];
    char pattern[14];
    char desc[40];
    // The mask fields work on blank-filled buffers without a terminator. They are locals of this
    // function because the field writes to their addresses while run_mask is running.
    std::memset(name, ' ', sizeof name);
    std::memset(pattern, ' ', sizeof pattern);
    const std::string p = text_line_of(kTxtLines, kLnPattern);
    std::memcpy(pattern, p.data(), std::min(p.size(), sizeof pattern));
    std::memset(desc, ' ', sizeof desc);
    std::memcpy(desc, description.data(), std::min(description.size(), sizeof desc));
    const int16_t result = run_mask(text, kHelpTransport, [&](int16_t mask) {
        const velk::addr32_t none = 0;
        const int16_t h =
            DIS_DATNAM2(options, velk::to_addr(name), velk::to_addr(pattern), velk::to_addr(desc), none, int16_t{1});
        if (h > 0) MSK_FELD(int16_t{2}, h, int16_t{1}, mask);
        return std::vector<int16_t>{h};
    });
    if (!velk::mask::accepted(result)) return false;
    file = velk::trimmed(name, 12);
    // description goes both ways: the preset is shown in the field and replaced by what the user
    // left there. It keeps its old value when the mask is not accepted.
    description = velk::trimmed(desc, 40);
    // An accepted mask with an empty file name is treated like a cancelled one.
    return !file.empty();
}

// The profiles the user marks; empty when none or cancelled, or with
// `failed` set when the store or the marking table could not be read or
// written (nothing then is exported).
std::vector<std::string> marked_profiles(bool& failed) {
    std::vector<std::string> names;
    failed = false;
    const char table_name[] = "DRUEXPOR.STB";
    const int16_t table = STB_NEU(int16_t{0}, table_name, sizeof table_name - 1, int16_t{kRowSize}, int16_t{3},
                                  int16_t{40}, int16_t{0}, int16_t{0});
    if (table <= 0) {
        failed = true;
        return names;
    }
    const int16_t count = DRU_ANZPROFS();
    // These two answers are error codes and not counts. Setting failed skips both the filling loop
    // and the editing loop.
    failed = count == kInconsistent || count == kNoMemory;
    for (int32_t n = 1; !failed && n <= count; ++n) {
        uint8_t rec[kProfileSize] = {};
        // A single profile that cannot be read is left out of the list, while a row that cannot be
        // stored in the table stops the whole export.
        if (DRU_VELKTYP(n, rec) != 0) continue;
        // The zeroed row starts with a clear mark word, so no profile is marked at first. The
        // fields take 40, 20, 260 and 2 bytes, together 322.
        uint8_t row[kRowSize] = {};
        std::memcpy(row + kRowName, rec + kProfileName, 40);
        const std::string platform =
            text_line_of(kTxtLines, velk::get_i16(rec + kProfilePlatform) == 1 ? kLnWindows95 : kLnWindowsNt);
        std::memset(row + kRowPlatform, ' ', 20);
        std::memcpy(row + kRowPlatform, platform.data(), std::min<size_t>(platform.size(), 20));
        std::memcpy(row + kRowPrinter, rec + kProfilePrinter, 260);
        if (STB_SHR(table, int16_t{0}, velk::to_addr(row)) <= 0) failed = true;
    }
    // Each round shows the table and then collects the marked names from it. Another round follows
    // only when there are rows, none is marked and the user answers yes, so names is empty
    // whenever a round begins.
    while (!failed) {
        int16_t current = 1;
        const int16_t options = 3;
        STB_TED(options, table, kLayoutExport, current);
        const int16_t rows = STB_INFO(table, int16_t{7});
        for (int32_t r = 1; r <= rows; ++r) {
            uint8_t row[kRowSize] = {};
            if (STB_LES(table, r, velk::to_addr(row)) < 0) {
                failed = true;
                break;
            }
            if ((velk::get_le16(row + kRowMark) & velk::stbedit::kMarked) != 0)
                names.push_back(cstring(row + kRowName, 40));
        }
        // Names collected before a row failed to read are dropped, so that no partial selection is
        // exported.
        if (failed) names.clear();
        if (failed || !names.empty() || rows <= 0) break;
        if (!velk::msgbox::said_yes(message(velk::msgbox::kKindQuestion, kTxtNoneMarked))) break;
    }
    (void)STB_ZU(int16_t{0}, table);  // a table of the marks in memory: nothing stored
    return names;
}

// Entries are counted from 1, and entry is set only when the name is found. The comparison is
// exact, including upper and lower case.
bool name_in_table(const std::string& name, int16_t& entry) {
    const int16_t n = work_table(kWtCount, 0, nullptr);
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t other[kProfileSize] = {};
        // kWtCopy leaves the settings address at 0, so unlike kWtCopyWithSettings it gives no heap
        // block that would have to be freed.
        if (work_table(kWtCopy, i, other) > 0 && cstring(other + kProfileName, 40) == name) {
            entry = i;
            return true;
        }
    }
    return false;
}

// The choice of the clash mask: leaving it enables the name field only
// for "Neuen Namen vergeben".
#pragma pack(push, 2)
struct ChoiceWatch {
    screen::PozHeader head;
    int16_t inner;
    int16_t name_field;
    // Address of the local variable choice in clash_mask. It stays valid for the life of the
    // field, because run_mask deletes the fields before that round of the loop ends.
    velk::addr32_t choice;
};
#pragma pack(pop)

void enable_name(const ChoiceWatch& w) {
    const int16_t field = 2;
    int16_t zero = 0, f = field;
    // Choice 1 is the new name. Choices 2 and 3 send the other message, so going back from 1 also
    // changes the field.
    const bool on = *velk::from_addr<int16_t>(w.choice) == 1;
    if (w.name_field > 0) POZ_CALL(on ? int16_t{106} : int16_t{107}, w.name_field, &zero, &f);
}

int32_t choice_watch(const int16_t& msg, void* record, void* a, void* b) {
    int32_t answer = 0;
    // When wrapped_field gives false, its answer is passed on at once. Otherwise the name field is
    // brought in line with the current choice first.
    if (!wrapped_field<ChoiceWatch>(msg, record, a, b, answer)) return answer;
    const auto* w = static_cast<const ChoiceWatch*>(record);
    if (w->choice != 0) enable_name(*w);
    return answer;
}

int16_t watch_choice(int16_t inner, int16_t name_field, int16_t& choice) {
    // If no watch record can be made, the caller still gets this handle, but the choice then has
    // no link to the name field.
    int16_t handle = inner;
    ChoiceWatch* w = wrap_field<ChoiceWatch>(inner, choice_watch, handle);
    if (w == nullptr) return handle;
    w->name_field = name_field;
    w->choice = velk::to_addr(&choice);
    return handle;
}

// The clash mask: 1 new name (into the record), 2 overwrite, 3 skip.
int16_t clash_mask(uint8_t* rec) {
    std::vector<std::string> items;
    for (size_t i = 0; i < 3; ++i) items.push_back(text_line_of(kTxtClashItems, i));
    // Each of the three rows has a two-byte key from 1 to 3 and 24 characters padded with blanks.
    // Row 1 starts at byte 26 with key 2, and its text fills bytes 28 to 51.
    std::vector<uint8_t> table(3 * 26, 0);
    for (size_t i = 0; i < 3; ++i) {
        velk::put_le16(table.data() + 26 * i, static_cast<uint16_t>(i + 1));
        std::string t = items[i].substr(0, std::min<size_t>(items[i].size(), 24));
        t.resize(24, ' ');
        std::memcpy(table.data() + 26 * i + 2, t.data(), 24);
    }
    char name[40];
    std::memset(name, ' ', sizeof name);
    const std::string old = cstring(rec + kProfileName, 40);
    std::memcpy(name, old.data(), old.size());
    // Repeats until the user gives a usable new name, chooses otherwise or leaves the mask. The
    // name buffer lies outside the loop, so a rejected name is shown again, while the choice
    // starts at 1 each time.
    for (;;) {
        int16_t choice = 1;
        const int16_t result = run_mask(kMaskClash, kHelpClash, [&](int16_t mask) {
            const int16_t zero = 0, on = velk::edit::kEnabled | velk::edit::kSelectAll;
            // The name field is created first because watch_choice needs its handle, but it goes
            // second in the list, so the choice becomes field 1 and the name field 2.
            const int16_t name_field =
                EDT_TEXT(zero, int16_t{40}, zero, on, velk::to_addr(name), int16_t{40}, int16_t{2});
            std::vector<int16_t> objects = {
                watch_choice(EDK_TAB(zero, int16_t{24}, velk::to_addr(&choice), velk::to_addr(table.data()), int16_t{3},
                                     int16_t{26}, int16_t{1}),
                             name_field, choice),
                name_field,
            };
            for (int16_t f = 0; f < 2; ++f)
                if (objects[static_cast<size_t>(f)] > 0)
                    MSK_FELD(int16_t{1}, objects[static_cast<size_t>(f)], static_cast<int16_t>(f + 1), mask);
            return objects;
        });
        // Leaving the mask without accepting it means skip, so no existing profile is overwritten
        // by a cancel.
        if (!velk::mask::accepted(result)) return 3;
        if (choice != 1) return std::clamp<int16_t>(choice, 1, 3);
        const std::string wanted = velk::trimmed(name, 40);
        int16_t entry = 0;
        if (wanted.empty() || name_in_table(wanted, entry)) {
            message(0, kTxtDuplicateName);
            continue;
        }
        // The field is cleared first so that a shorter name leaves no tail of the old one. A name
        // of 40 characters fills it without a terminator, which cstring allows for.
        std::memset(rec + kProfileName, 0, 40);
        std::memcpy(rec + kProfileName, wanted.data(), wanted.size());
        return 1;
    }
}

// Another printer of the settings for the record; false when cancelled.
bool other_printer_mask(uint8_t* rec) {
    std::vector<std::string> printers;
    for (const auto& p : plat::print::printers()) printers.push_back(p.name);
    if (printers.empty()) return false;
    // Rows of 42 bytes: a two-byte key, counted from 1, and 40 characters of the name. A longer
    // name is cut only for display; the record gets its name from printers by the chosen key.
    std::vector<uint8_t> table(printers.size() * 42, 0);
    for (size_t i = 0; i < printers.size(); ++i) {
        velk::put_le16(table.data() + 42 * i, static_cast<uint16_t>(i + 1));
        std::string t = printers[i].substr(0, std::min<size_t>(printers[i].size(), 40));
        t.resize(40, ' ');
        std::memcpy(table.data() + 42 * i + 2, t.data(), 40);
    }
    int16_t chosen = 1;
    const int16_t result = run_mask(kMaskOtherPrinter, kHelpOtherPrinter, [&](int16_t mask) {
        const int16_t zero = 0;
        const int16_t h = EDK_TAB(zero, int16_t{40}, velk::to_addr(&chosen), velk::to_addr(table.data()),
                                  static_cast<int16_t>(printers.size()), int16_t{42}, int16_t{1});
        if (h > 0) MSK_FELD(int16_t{1}, h, int16_t{1}, mask);
        return std::vector<int16_t>{h};
    });
    if (!velk::mask::accepted(result)) return false;
    const std::string& name =
        printers[static_cast<size_t>(std::clamp<int16_t>(chosen, 1, static_cast<int16_t>(printers.size())) - 1)];
    std::memset(rec + kProfilePrinter, 0, 260);
    // At most 259 bytes are copied into the cleared 260-byte field, so a terminating zero remains.
    std::memcpy(rec + kProfilePrinter, name.data(), std::min<size_t>(name.size(), 259));
    return true;
}

// One profile of a transport file into the working table; true when taken.
bool take_over(std::vector<uint8_t>& whole) {
    uint8_t rec[kProfileSize];
    std::memcpy(rec, whole.data(), kProfileSize);
    std::vector<uint8_t> settings(whole.begin() + kProfileSize, whole.end());
    // Length and address are set from the bytes just read, because an address from the exporting
    // run means nothing here. The settings vector must live until kWtAppend, which copies the
    // bytes.
    velk::put_le16(rec + kProfileSettingsLength, static_cast<uint16_t>(settings.size()));
    velk::put_le32(rec + kProfileSettingsAddress, settings.empty() ? 0u : velk::to_addr(settings.data()));
    // The number the profile will have once appended. With five entries it is 6; if one of them is
    // overwritten, four remain and it becomes 5.
    int16_t number = static_cast<int16_t>(work_table(kWtCount, 0, nullptr) + 1);
    const BorrowedDevice borrowed;
    // Another platform or a changed settings size ends the attempt. For other errors the user may
    // pick a different printer, and the record is opened again with it until it opens or the user
    // cancels.
    for (;;) {
        state().paper_from_drawing = false;
        const int16_t opened = DRU_OPENPROF(rec);
        if (opened == kOtherPlatform) {
            message(0, kTxtNotImported, cstring(rec + kProfilePrinter, 260));
            return false;
        }
        if (opened == kSettingsSizeChanged) {
            message(0, kTxtSettingsInvalid, {}, kHelpSettingsInvalid);
            return false;
        }
        if (opened != 0) {
            message(0, kTxtNotImported, cstring(rec + kProfileName, 40));
            if (!other_printer_mask(rec)) return false;
            continue;
        }
        break;
    }
    bool keep = true;
    // The name is looked up again after every answer. A new name normally ends the loop, while
    // overwriting removes one entry and then asks again if another has the same name.
    for (int16_t entry = 0; keep && name_in_table(cstring(rec + kProfileName, 40), entry);) {
        message(0, kTxtDuplicateName);
        const int16_t how = clash_mask(rec);
        if (how == 3) keep = false;
        if (how == 2) {
            // The profile to be overwritten stays in the store: the imported
            // one is not put beside it under the same name.
            if (work_table(kWtDelete, entry, nullptr) != 0) {
                message(0, kTxtNotDeleted);
                keep = false;
                break;
            }
            --number;
        }
    }
    // Stands before the test of keep, so that the profile opened above is closed for a skipped
    // import as well.
    DRU_CLOSEPROF();
    if (!keep) return false;
    velk::put_le16(rec, static_cast<uint16_t>(number));
    // The append answers with the new number of entries, so a positive value means the profile was
    // taken; a full table gives an error code.
    return work_table(kWtAppend, 0, rec) > 0;
}

}  // namespace

// Gives the number of profiles exported, and 0 for a cancel as well as for a failure the user has
// been told about.
int16_t export_dialog() {
    bool failed = false;
    const std::vector<std::string> names = marked_profiles(failed);
    // marked_profiles gives no names when it sets failed, so the next line ends the dialog after
    // this message.
    if (failed) message(0, kTxtNotExported);
    if (names.empty()) return 0;
    std::string file, description = text_line_of(kTxtLines, kLnDescription);
    if (!file_mask(kMaskExport, int16_t{19}, file, description)) return 0;
    std::vector<int16_t> numbers;
    for (const std::string& n : names) numbers.push_back(DRU_PROFNUMMER(n.data(), static_cast<int32_t>(n.size())));
    const int16_t written = export_profiles(file, numbers);
    if (written < 0) {
        message(0, kTxtNotExported);
        return 0;
    }
    std::string d = description;
    // The index is given a length of 40, so the text is padded with blanks to exactly that.
    d.resize(40, ' ');
    // The profiles are exported; a description the index did not take is told.
    if (INFOTWR(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), d.data(), 40) != 0)
        message(0, kTxtDescriptionNotStored, file);
    return written;
}

int16_t import_dialog() {
    std::string file, description;
    if (!file_mask(kMaskImport, int16_t{18}, file, description)) return 0;
    std::vector<std::vector<uint8_t>> profiles;
    // read_transport has already shown the reason, so no second message follows.
    if (read_transport(file, profiles) < 0) return 0;
    int16_t taken = 0;
    // Profiles are taken one at a time: one that is refused or skipped does not stop the rest and
    // is simply not counted. Those taken are new entries of the working table and reach the store
    // when it is saved.
    for (auto& p : profiles)
        if (take_over(p)) ++taken;
    return taken;
}

}  // namespace gdiprn
