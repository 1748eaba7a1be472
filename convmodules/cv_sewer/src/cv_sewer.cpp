// The sewer network module. Each network file not yet marked as converted
// is copied line by line into "KAN???00.NEU"; the lines of manhole records
// get parameter names of 7.5, and a marker line records the conversion.
//
// The old files stay untouched until the commit, which moves each old file
// aside, puts the new one in its place and only then deletes the old. Mode
// 1 first removes new files an interrupted run left, so no stale one ever
// reaches the commit; commit and roll-back look at the folder alone, so
// either can be run again after an interruption.
#include "cv_sewer/cv_sewer.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "kanal/textutil.h"
#include "kanalfiles/kanalfiles.h"
#include "velk/params.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

// The version routine the build gives the library, kept out of its exports
// (the module exports no version routine); its version field marks
// converted files.
extern "C" void VERS_CV_SEWER(char* text, int32_t text_len, const int16_t& mode);

namespace {

constexpr const char* kOldPattern = "KAN???00.VLK";
constexpr const char* kNewPattern = "KAN???00.NEU";
constexpr const char* kAsidePattern = "KAN???00.VL$";
constexpr const char* kOldExtension = "VLK";
constexpr const char* kNewExtension = "NEU";
// The old file while the commit puts the new one in its place.
constexpr const char* kAsideExtension = "VL$";

constexpr int16_t kLineLimit = 1024;
constexpr int kMarkerLength = 61;
constexpr int kMarkerKey = 10;  // characters that identify a marker line

constexpr int16_t kTxtStart = 18101, kTxtFailed = 18102, kTxtSomeDone = 18103, kTxtAllDone = 18104;
constexpr int16_t kTxtMarker = 18120, kTxtCannotOpen = 18124, kTxtCannotDelete = 18126, kTxtCannotWrite = 18129;
constexpr int16_t kTxtCannotRename = 18132;
constexpr int16_t kTxtNotReplaced = 22980, kTxtNotDeleted = 22981, kTxtLineTooLong = 22982, kTxtReadError = 22983;

constexpr kanalfiles::FileSet kFiles = {kOldPattern,   kNewPattern,   kAsidePattern,
                                        kOldExtension, kNewExtension, kAsideExtension};
constexpr kanalfiles::SetTexts kSetTexts = {kTxtNotReplaced, kTxtNotDeleted, kTxtCannotDelete, kTxtCannotRename};
constexpr kanalfiles::PassTexts kPassTexts = {kTxtCannotOpen, kTxtCannotWrite, kTxtFailed, kTxtAllDone, kTxtSomeDone};

using cvmod::say;

// --- files ---------------------------------------------------------------------------

std::string version_field() {
    char v[8];
    VERS_CV_SEWER(v, sizeof v, int16_t{0});
    return std::string(v, sizeof v);
}

// --- lines -------------------------------------------------------------------------

// Where the parameter names of a line lie: from the line's start or a comma
// up to the next "=", outside quotes. Values are never searched.
std::vector<bool> name_places(const std::string& line) {
    std::vector<bool> name(line.size(), false);
    bool in_name = true;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == ',') {
            in_name = true;
            continue;
        }
        if (c == '=') {
            in_name = false;
            continue;
        }
        name[i] = in_name;
    }
    return name;
}

// The first place of `what` inside a parameter name that an "=" ends.
size_t find_in_names(const std::string& line, const std::string& what) {
    const std::vector<bool> name = name_places(line);
    for (size_t at = line.find(what); at != std::string::npos; at = line.find(what, at + 1)) {
        bool inside = true;
        for (size_t i = at; i < at + what.size(); ++i) inside = inside && name[i];
        const size_t eq = line.find('=', at);
        bool ends = eq != std::string::npos;
        for (size_t i = at + what.size(); ends && i < eq; ++i) ends = name[i];
        if (inside && ends) return at;
    }
    return std::string::npos;
}

bool rename_parameter(std::string& line, const std::string& from, const std::string& to) {
    const size_t at = find_in_names(line, from);
    if (at == std::string::npos) return false;
    const size_t eq = line.find('=', at);
    line = line.substr(0, at) + to + line.substr(eq);
    return true;
}

// The SL replacement for the name at `at`.
bool replace_sl(std::string& line, size_t at) {
    std::string rest;
    for (size_t i = at; i < line.size(); ++i)
        if (line[i] != ' ') rest += line[i];
    const size_t eq = rest.find('=');
    if (eq == std::string::npos) return false;
    const size_t comma = rest.find(',', eq);
    const std::string value = rest.substr(eq + 1, comma == std::string::npos ? std::string::npos : comma - eq - 1);
    if (value.empty()) return false;
    ZEILAD(value.c_str(), static_cast<int32_t>(value.size()), static_cast<int16_t>(value.size()));
    float v = 1.0F;
    int16_t st = 0;
    RPAR(v, st);
    if (st != 0 || v != 0.0F) return false;
    line = line.substr(0, at) + "SLAE=-1" + (comma == std::string::npos ? std::string() : rest.substr(comma));
    return true;
}

// --- one file ------------------------------------------------------------------------

using kanalfiles::FileRun;
using kanalfiles::Result;

void put_line(FileRun& f, const std::string& line) {
    CVW_PUTLINE(f.out, line.data(), static_cast<int32_t>(line.size()), f.new_name.c_str(),
                static_cast<int32_t>(f.new_name.size()), static_cast<int16_t>(line.size()), f.failed);
}

std::string marker_line() {
    std::string m = kanalfiles::marker_text(kTxtMarker, version_field());
    m.resize(kMarkerLength, ' ');
    return m;
}

// Copies the old file's lines into the new file with the edits.
Result copy_lines(int16_t in, FileRun& f, const std::string& old_name, const std::string& marker) {
    bool manhole = false, marker_met = false;
    for (;;) {
        if (cvmod::progress(int16_t{0}) == -1) return Result::kStopped;
        // One more than the limit: a line of exactly the limit is whole, a
        // longer one fills the buffer.
        char buf[kLineLimit + 1];
        int16_t len = 0;
        const int16_t r = cvmod::file_answer(C_LREAD(in, buf, int16_t{kLineLimit + 1}, len));
        if (r == 1) break;
        if (r != 0) {
            cvmod::say(kTxtReadError, {old_name, r});
            cvmod::error();
            f.failed = 1;
            break;
        }
        // A longer line is never cut.
        if (len > kLineLimit) {
            cvmod::say(kTxtLineTooLong, {old_name});
            cvmod::error();
            f.failed = 1;
            break;
        }
        std::string line(buf, static_cast<size_t>(len));
        const std::string head = line.substr(0, 2);
        if (line.compare(0, kMarkerKey, marker, 0, kMarkerKey) == 0) {
            manhole = false;
            marker_met = true;
            line = marker;
        } else if (head == "SC") {
            manhole = true;
        } else if (head == "PR" || head == "NE" || head == "HA" || head == "EN") {
            manhole = false;
        }
        if (manhole) line = cv_sewer::edit_manhole_line(line);
        put_line(f, line);
    }
    if (!marker_met && f.failed == 0) put_line(f, marker);
    return Result::kDone;
}

void survey(int16_t& status) {
    status = static_cast<int16_t>(2 * kanalfiles::unconverted(kOldPattern, version_field()));
}

void convert(int16_t& status) {
    say(kTxtStart);
    const std::string marker = marker_line();
    kanalfiles::remove_stale(kFiles);
    const auto copy = [&marker](int16_t in, FileRun& f, const std::string& name) {
        const Result r = copy_lines(in, f, name, marker);
        if (C_CLOSE(f.out) != 0) f.failed = 1;
        f.out = 0;
        return r;
    };
    kanalfiles::convert_set(kFiles, kPassTexts, version_field(), copy, status);
}

void commit(int16_t&) { kanalfiles::commit_set(kFiles, kSetTexts); }

void roll_back(int16_t&) { kanalfiles::roll_back_set(kFiles, kSetTexts); }

}  // namespace

namespace cv_sewer {

std::string edit_manhole_line(std::string line) {
    GROSS(line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
    if (line.find("STYP") == std::string::npos) rename_parameter(line, "TYP", "STYP");
    if (line.find("SFUN") == std::string::npos) {
        rename_parameter(line, "SSO", "SFUN");
        rename_parameter(line, "FUND", "SFUN");
    }
    const size_t sl = find_in_names(line, "SL");
    if (sl != std::string::npos) replace_sl(line, sl);
    return line;
}

}  // namespace cv_sewer

void CV_SEWER(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

void CVW_PUTLINE(const int16_t& file, const char* line, int32_t line_len, const char* name, int32_t name_len,
                 const int16_t& length, int32_t& failed) {
    const int16_t n = length < 0 ? int16_t{0} : static_cast<int16_t>(length > line_len ? line_len : length);
    const int16_t r = C_LWRITE(file, line, n);
    if (r == 0) return;
    // Failed first: a message without memory for it leaves the file failed.
    failed = 1;
    cvmod::error();
    try {
        cvmod::say(kTxtCannotWrite, {velk::field_string(name, name_len), r});
    } catch (const std::bad_alloc&) {
        // the failure stands and is counted; only its protocol line is lost
    }
}

int16_t CVW_RENAMEPAR(const char* old_name, int32_t old_len, const char* new_name, int32_t new_len, char* line,
                      int32_t line_len, int16_t& length) {
    if (line == nullptr || length < 0 || length > line_len) return 0;
    // The edit is made on a copy: without memory for it the line stays.
    try {
        std::string l(line, static_cast<size_t>(length));
        if (!rename_parameter(l, velk::field_string(old_name, old_len), velk::field_string(new_name, new_len)) ||
            static_cast<int32_t>(l.size()) > line_len)
            return 0;
        std::memcpy(line, l.data(), l.size());
        length = static_cast<int16_t>(l.size());
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int16_t CVW_SLPAR(const int16_t& position, char* line, int32_t line_len, int16_t& length) {
    if (line == nullptr || length < 0 || length > line_len || position < 1 || position > length) return 0;
    // The edit is made on a copy: without memory for it the line stays.
    try {
        std::string l(line, static_cast<size_t>(length));
        if (!replace_sl(l, static_cast<size_t>(position - 1)) || static_cast<int32_t>(l.size()) > line_len) return 0;
        std::memcpy(line, l.data(), l.size());
        length = static_cast<int16_t>(l.size());
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace cv_sewer {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

}  // namespace cv_sewer
