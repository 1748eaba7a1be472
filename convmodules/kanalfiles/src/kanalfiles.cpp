#include "kanalfiles/kanalfiles.h"

#include <cstring>
#include <new>

#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "kanal/textutil.h"
#include "velk/dates.h"
#include "velk/ptv.h"

namespace kanalfiles {

bool exists(const std::string& name) {
    std::string n(name);
    return cvmod::file_answer(FILEXI(n.data(), static_cast<int32_t>(n.size()))) == 1;
}

int16_t unlink_file(const std::string& name) {
    std::string n(name);
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size()));
}

int16_t rename_file(const std::string& from, const std::string& to) {
    std::string a(from), b(to);
    return C_MOVENT(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
}

std::string with_extension(const std::string& name, const char* extension) {
    char out[13];
    ZKERW(name.c_str(), static_cast<int32_t>(name.size()), out, sizeof out, extension, 3);
    return std::string(out, strnlen(out, sizeof out));
}

std::vector<std::string> numbered(const char* pattern_text) {
    std::vector<std::string> out;
    std::string pattern(pattern_text);
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    // No search without memory: a list not taken is no empty list, and the
    // module ends the step with its fatal status.
    if (search == 0) throw std::bad_alloc();
    FilesysDirEntry rec{};
    int16_t more = 0;
    while ((more = ENTRY_SUCH(search, rec)) == 0) {
        const std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
        if ((rec.attributes & 0x10) != 0 || name.size() < 6) continue;
        // The three characters read as a decimal integer: digits, a sign before them allowed.
        size_t i = name[3] == '+' || name[3] == '-' ? 4 : 3;
        bool digits = true;
        for (; i < 6; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
        if (digits) out.push_back(name);
    }
    (void)ENTRY_ZU(search);  // a folder scan: nothing to lose
    // A walk cut short (memory refused) is no full list either.
    if (more != -1) throw std::bad_alloc();
    return out;
}

bool converted_before(const std::string& name, const std::string& version) {
    int32_t found = 0;
    const int16_t r = U_TEST(name.c_str(), static_cast<int32_t>(name.size()), version.data(), 8, found);
    return r == 0 && found == 1;
}

int16_t unconverted(const char* pattern, const std::string& version) {
    int16_t count = 0;
    for (const std::string& name : numbered(pattern))
        if (!converted_before(name, version)) ++count;
    return count;
}

std::string marker_text(int16_t text, const std::string& version) {
    char date[8], time[8];
    DATUMI(date, sizeof date, int16_t{0});
    ZEITI(time, sizeof time, int16_t{-1});
    cvmod::load(text, {version, std::string(date, sizeof date), std::string(time, 5)});
    char line[200];
    const int16_t n = PTVKOP(int16_t{11}, line, sizeof line, int16_t{sizeof line});
    return std::string(line, static_cast<size_t>(n > 0 ? n : 0));
}

namespace {

// Deletes a file that exists; one that stays is reported.
void remove_reported(const std::string& name, const SetTexts& texts) {
    if (!exists(name) || unlink_file(name) == 0) return;
    cvmod::say(texts.not_deleted, {name.c_str()});
    cvmod::warning();
}

// Puts an old file moved aside back where nothing took its place, and drops
// it where its replacement is in place.
void settle_aside(const FileSet& set, const SetTexts& texts, bool commit) {
    for (const std::string& aside : numbered(set.aside_pattern)) {
        const std::string old = with_extension(aside, set.old_extension);
        if (!exists(old))
            (void)rename_file(aside, old);
        else if (commit && !exists(with_extension(aside, set.new_extension)))
            remove_reported(aside, texts);
    }
}

}  // namespace

void remove_stale(const FileSet& set) {
    for (const std::string& neu : numbered(set.new_pattern))
        if (exists(with_extension(neu, set.old_extension))) (void)unlink_file(neu);
}

void convert_set(const FileSet& set, const PassTexts& texts, const std::string& version, const CopyFile& copy,
                 int16_t& status) {
    int16_t found = 0, converted = 0;
    bool any_failed = false;
    for (const std::string& name : numbered(set.old_pattern)) {
        if (converted_before(name, version)) continue;
        if (cvmod::progress(int16_t{1}) == -1) {
            status = -1;
            return;
        }
        ++found;
        std::string n(name);
        const int16_t in = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x42}));
        if (in <= 0) {
            cvmod::say(texts.cannot_open, {name, in});
            cvmod::error();
            status = -4;
            return;
        }
        FileRun f;
        f.new_name = with_extension(name, set.new_extension);
        std::string nn(f.new_name);
        f.out = C_CREAT(nn.data(), static_cast<int32_t>(nn.size()), int16_t{0});
        // A new file that could not be created is not caught here: each of
        // its line writes fails and is reported, and the file fails.
        Result r = Result::kDone;
        try {
            r = copy(in, f, name);
        } catch (const std::bad_alloc&) {
            // Memory ran out part way: both files are closed and the cut new
            // file goes, so the roll-back finds nothing held open.
            (void)C_CLOSE(in);                    // opened for reading: nothing to lose
            if (f.out > 0) (void)C_CLOSE(f.out);  // the cut new file goes next
            (void)unlink_file(f.new_name);
            throw;
        }
        (void)C_CLOSE(in);  // opened for reading: nothing to lose
        if (r == Result::kStopped) {
            status = -1;
            return;
        }
        if (f.failed != 0) {
            (void)unlink_file(f.new_name);
            cvmod::say(texts.failed, {name});
            cvmod::warning();
            any_failed = true;
        } else {
            ++converted;
        }
    }
    if (found > 0) {
        if (converted == found)
            cvmod::say(texts.all_done, {found});
        else
            cvmod::say(texts.some_done, {converted, found});
    }
    status = any_failed ? int16_t{1} : int16_t{0};
}

void commit_set(const FileSet& set, const SetTexts& texts) {
    for (const std::string& neu : numbered(set.new_pattern)) {
        (void)cvmod::progress(int16_t{1});
        const std::string old = with_extension(neu, set.old_extension);
        const std::string aside = with_extension(neu, set.aside_extension);
        if (exists(aside)) {
            // An interrupted commit moved the old file aside already; with an
            // old file as well, the aside one is none of ours.
            if (exists(old)) {
                cvmod::say(texts.not_replaced, {old.c_str(), neu.c_str()});
                cvmod::error();
                continue;
            }
        } else if (exists(old)) {
            const int16_t r = rename_file(old, aside);
            if (r != 0) {
                cvmod::say(texts.cannot_delete, {old.c_str(), r});
                cvmod::error();
                continue;
            }
        }
        const int16_t r = rename_file(neu, old);
        if (r != 0) {
            if (exists(aside) && !exists(old)) (void)rename_file(aside, old);
            cvmod::say(texts.cannot_rename, {neu.c_str(), old.c_str(), r});
            cvmod::error();
            continue;
        }
        remove_reported(aside, texts);
    }
    settle_aside(set, texts, true);
}

void roll_back_set(const FileSet& set, const SetTexts& texts) {
    settle_aside(set, texts, false);
    for (const std::string& neu : numbered(set.new_pattern)) {
        (void)cvmod::progress(int16_t{0});
        const int16_t r = unlink_file(neu);
        if (r != 0) {
            cvmod::say(texts.cannot_delete, {neu.c_str(), r});
            cvmod::error();
        }
    }
}

}  // namespace kanalfiles
