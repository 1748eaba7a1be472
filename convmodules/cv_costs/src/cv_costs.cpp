// The cost file module. Cost files are found by pattern and size; each gets
// its new file beside it, under the final name, so the old file is never
// touched before the commit. The commit deletes an old file only while its
// new file is complete on disk; the roll-back deletes a new file only while
// its old file is still there. Both work from the survey's list when it is
// known and from the folder otherwise (a journalled commit or roll-back
// finished after a crash runs without a survey).
#include "cv_costs/cv_costs.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "velk/ptv.h"

namespace {

constexpr const char* kPattern = "P??A1A2B.CTL";
constexpr const char* kNewExtension = "C75";
constexpr char kVersion[] = "CTL7.5";
constexpr int kVersionLength = 6;
constexpr int kNameLength = 14;

// The ten records of an old file, each behind a word that is dropped.
constexpr std::array<int, 10> kRecordLengths = {128, 128, 122, 128, 128, 128, 128, 8, 128, 6};
constexpr int kWordLength = 2;
constexpr int kBlockFirst = 3, kBlockLast = 7;  // records 4 to 8 form the cost block
constexpr int kBlockOffset = 384;               // of the block in the new file
constexpr int kBlockLength = 520;

// The block's groups: a 35-character text, fields, then 4-byte values. In
// the new layout a blank follows the text, the fields move one byte on and
// the byte that followed them is dropped.
struct Group {
    int text;    // offset of the text, the same in both layouts
    int fields;  // bytes of fields
    int values;  // bytes of values
};
constexpr std::array<Group, 5> kGroups = {{{2, 60, 56}, {154, 20, 20}, {230, 40, 20}, {326, 40, 20}, {422, 40, 20}}};
constexpr int kTextLength = 35;
constexpr int kBlockZeros = 518;  // the last two bytes are zero

constexpr int16_t kTxtStart = 15510, kTxtEnd = 15512, kTxtDone = 15513, kTxtCount = 15515;
constexpr int16_t kTxtCommit = 15540, kTxtRollBack = 15542, kTxtErrorBase = 15553;
constexpr int16_t kTxtBeyond = 22960, kTxtNotDeleted = 22961, kTxtLive = 22962;

struct Entry {
    char name[kNameLength];
    int32_t written = 0;    // a new file was created for it
    int32_t converted = 0;  // its conversion succeeded
};

struct State {
    std::vector<Entry> files;
    int32_t beyond = 0;  // cost files found after the hundredth
    bool surveyed = false;
};
State g;

using cvmod::say;

bool build(int16_t h, uint8_t* out);

std::string entry_name(const Entry& e) { return velk::field_string(e.name, kNameLength); }

std::string new_name_of(const std::string& old) {
    char out[kNameLength + 4];
    if (CVC_NEWNAME(old.c_str(), static_cast<int32_t>(old.size()), out, sizeof out) != 0) return {};
    return velk::field_string(out, sizeof out);
}

// Size of a file, -1 when it is missing (capped at the largest 32-bit value).
int32_t size_of(const std::string& name) {
    std::string n(name);
    return cvmod::file_answer(GETFS(n.data(), static_cast<int32_t>(n.size())));
}

bool exists(const std::string& name) {
    std::string n(name);
    return cvmod::file_answer(FILEXI(n.data(), static_cast<int32_t>(n.size()))) == 1;
}

int16_t unlink_file(const std::string& name) {
    std::string n(name);
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size()));
}

// A new file is complete when it has its size and begins with the version.
bool complete(const std::string& name) {
    if (size_of(name) != cv_costs::kNewSize) return false;
    std::string n(name);
    const int16_t h = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x40}));
    if (h <= 0) return false;
    char head[kVersionLength] = {};
    const bool ok =
        C_IREAD(h, head, int16_t{kVersionLength}) == kVersionLength && std::memcmp(head, kVersion, kVersionLength) == 0;
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    return ok;
}

// What the old file converts to; false when it cannot be read whole.
bool conversion_of(const std::string& old, uint8_t* data) {
    std::string n(old);
    if (size_of(n) != cv_costs::kOldSize) return false;
    const int16_t h = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x20}));
    if (h <= 0) return false;
    const bool ok = build(h, data);
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    return ok;
}

// A complete new file that is not the old file's conversion was written by
// 7.5 (an old file left behind by an earlier commit): it is the user's live
// cost file and neither overwritten nor deleted.
bool live(const std::string& old, const std::string& neu) {
    if (!complete(neu)) return false;
    uint8_t want[cv_costs::kNewSize] = {};
    uint8_t have[cv_costs::kNewSize] = {};
    if (!conversion_of(old, want)) return true;
    std::string n(neu);
    const int16_t h = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x40}));
    if (h <= 0) return true;
    const bool same = C_IREAD(h, have, int16_t{cv_costs::kNewSize}) == cv_costs::kNewSize &&
                      std::memcmp(want, have, sizeof want) == 0;
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    return !same;
}

// The cost files of the folder, the first hundred listed; the size is
// checked by name too, as a directory entry holds only its low 32 bits.
void find_files(State& s) {
    s.files.clear();
    s.beyond = 0;
    std::string pattern(kPattern);
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    // No search without memory: files not listed are not "no files", and
    // the step ends with the frame's fatal status.
    if (search == 0) throw std::bad_alloc();
    FilesysDirEntry rec{};
    int16_t more = 0;
    while ((more = ENTRY_SUCH(search, rec)) == 0) {
        if ((rec.attributes & 0x10) != 0 || rec.size != static_cast<uint32_t>(cv_costs::kOldSize)) continue;
        const std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
        if (size_of(name) != cv_costs::kOldSize) continue;
        if (static_cast<int>(s.files.size()) >= cv_costs::kMaxFiles) {
            ++s.beyond;
            continue;
        }
        Entry e;
        velk::set_field(e.name, kNameLength, name);
        s.files.push_back(e);
    }
    (void)ENTRY_ZU(search);  // a folder scan: nothing to lose
    // A walk cut short (memory refused) is no full list either.
    if (more != -1) throw std::bad_alloc();
}

void survey(int16_t& status) {
    g = State{};
    find_files(g);
    g.surveyed = true;
    status = static_cast<int16_t>(g.files.size());
}

void convert(int16_t& status) {
    say(kTxtStart);
    say(kTxtCount, {static_cast<int32_t>(g.files.size())});
    if (g.beyond > 0) {
        say(kTxtBeyond, {g.beyond});
        cvmod::warning();
    }
    bool failed = false;
    for (Entry& e : g.files) {
        if (cvmod::progress(int16_t{1}) == -1) {
            status = -1;
            break;
        }
        const std::string old = entry_name(e);
        const std::string neu = new_name_of(old);
        if (!neu.empty() && live(old, neu)) {
            failed = true;
            status = 1;
            cvmod::warning();
            say(kTxtLive, {old, neu});
            continue;
        }
        const int16_t r = neu.empty() ? int16_t{-2}
                                      : CVC_CONVERT(old.c_str(), static_cast<int32_t>(old.size()), neu.c_str(),
                                                    static_cast<int32_t>(neu.size()));
        if (r == 0) {
            e.written = 1;
            e.converted = 1;
            status = failed ? int16_t{1} : int16_t{0};
            say(kTxtDone, {old, r});
            continue;
        }
        // A new file that was begun is not kept: it would only ever be deleted.
        if (r < -1) {
            e.written = 1;
            (void)unlink_file(neu);
        }
        failed = true;
        status = 1;
        cvmod::error();
        say(static_cast<int16_t>(kTxtErrorBase + r), {r == -2 ? neu : old, r});
    }
    say(kTxtEnd);
}

// What the commit or roll-back acts on: the survey's list, or without one
// the folder's cost files with what their new files say.
std::vector<Entry> closing_list() {
    if (g.surveyed) return g.files;
    State s;
    find_files(s);
    for (Entry& e : s.files) {
        const std::string neu = new_name_of(entry_name(e));
        if (neu.empty() || !exists(neu) || live(entry_name(e), neu)) continue;
        e.written = 1;
        e.converted = complete(neu) ? 1 : 0;
    }
    return s.files;
}

void remove_reported(const std::string& name) {
    if (!exists(name) || unlink_file(name) == 0) return;
    say(kTxtNotDeleted, {name});
    cvmod::warning();
}

void commit(int16_t&) {
    say(kTxtCommit);
    for (const Entry& e : closing_list()) {
        const std::string old = entry_name(e);
        const std::string neu = new_name_of(old);
        if (neu.empty()) continue;
        if (e.converted != 0) {
            // The old file goes only while its replacement is there whole.
            if (complete(neu)) remove_reported(old);
        } else if (e.written != 0 && exists(old)) {
            remove_reported(neu);
        }
    }
}

void roll_back(int16_t&) {
    say(kTxtRollBack);
    for (const Entry& e : closing_list()) {
        if (e.written == 0) continue;
        const std::string old = entry_name(e);
        const std::string neu = new_name_of(old);
        // A new file whose old one is gone is the only copy left.
        if (!neu.empty() && exists(old)) remove_reported(neu);
    }
}

// Reads or writes exactly n bytes.
bool read_exact(int16_t h, void* buf, int n) { return C_IREAD(h, buf, static_cast<int16_t>(n)) == n; }
bool write_exact(int16_t h, const void* buf, int n) { return C_IWRITE(h, buf, static_cast<int16_t>(n)) == n; }

// Lays the old cost block out anew.
void relayout(const uint8_t* old, uint8_t* out) {
    std::memset(out, 0, kBlockLength);
    std::memcpy(out, old, 2);
    for (const Group& gr : kGroups) {
        std::memcpy(out + gr.text, old + gr.text, kTextLength);
        out[gr.text + kTextLength] = ' ';
        std::memcpy(out + gr.text + kTextLength + 1, old + gr.text + kTextLength, static_cast<size_t>(gr.fields));
        const int values = gr.text + kTextLength + 1 + gr.fields;
        std::memcpy(out + values, old + values, static_cast<size_t>(gr.values));
    }
    out[kBlockZeros] = 0;
    out[kBlockZeros + 1] = 0;
}

// The whole new file from the old one; false when a read came back short.
bool build(int16_t h, uint8_t* out) {
    std::memcpy(out, kVersion, kVersionLength);
    uint8_t block[kBlockLength] = {};
    int at = kVersionLength, in_block = 0;
    for (int i = 0; i < static_cast<int>(kRecordLengths.size()); ++i) {
        uint8_t word[kWordLength];
        const int n = kRecordLengths[static_cast<size_t>(i)];
        uint8_t* to = i >= kBlockFirst && i <= kBlockLast ? block + in_block : out + at;
        if (!read_exact(h, word, kWordLength) || !read_exact(h, to, n)) return false;
        if (i >= kBlockFirst && i <= kBlockLast) {
            in_block += n;
            if (i == kBlockLast) at += kBlockLength;
        } else {
            at += n;
        }
    }
    relayout(block, out + kBlockOffset);
    return true;
}

}  // namespace

void CV_COSTS(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

int16_t CVC_NEWNAME(const char* old_name, int32_t old_len, char* new_name, int32_t new_len) {
    std::string stem = velk::field_string(old_name, old_len);
    const size_t dot = stem.rfind('.');
    const size_t slash = stem.find_last_of("\\/:");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string name = stem + "." + kNewExtension;
    if (static_cast<int32_t>(name.size()) > new_len) return -1;
    velk::set_field(new_name, new_len, name);
    return 0;
}

int16_t CVC_CONVERT(const char* old_name, int32_t old_len, const char* new_name, int32_t new_len) {
    std::string old = velk::field_string(old_name, old_len);
    std::string neu = velk::field_string(new_name, new_len);
    const int16_t in = cvmod::file_answer(C_OPEN(old.data(), static_cast<int32_t>(old.size()), int16_t{0x20}));
    if (in <= 0) return -1;
    const int16_t out = C_CREAT(neu.data(), static_cast<int32_t>(neu.size()), int16_t{0});
    if (out <= 0) {
        (void)C_CLOSE(in);  // opened for reading: nothing to lose
        return -2;
    }
    // The old file must be exactly a cost file: one that changed since the
    // survey is read no further.
    uint8_t data[cv_costs::kNewSize] = {};
    bool ok = false;
    try {
        ok = size_of(old) == cv_costs::kOldSize && build(in, data) && write_exact(out, data, cv_costs::kNewSize);
    } catch (const std::bad_alloc&) {
        ok = false;  // both files closed below; the begun new file is not kept
    }
    (void)C_CLOSE(in);  // opened for reading: nothing to lose
    if (C_CLOSE(out) != 0) ok = false;
    try {
        if (!ok || size_of(neu) != cv_costs::kNewSize) return -3;
    } catch (const std::bad_alloc&) {
        return -3;
    }
    return 0;
}

namespace cv_costs {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void reset_state() { g = State{}; }

}  // namespace cv_costs
