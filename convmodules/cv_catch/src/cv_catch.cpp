// The catchment area module. Each catchment area file not yet marked as
// converted is copied line by line into "FLU???00.NEU" with the 7.5 layout
// of its comment lines and records; a second pass over the new file then
// copies node coordinates into the records that name a node.
//
// The old files stay untouched until the commit, which moves each old file
// aside, puts the new one in its place and only then deletes the old. Mode
// 1 first removes new files an interrupted run left, so no stale one ever
// reaches the commit; commit and roll-back look at the folder alone, so
// either can be run again after an interruption.
#include "cv_catch/cv_catch.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "kanal/textutil.h"
#include "kanalfiles/kanalfiles.h"
#include "velk/strutil.h"
#include "velk/texts.h"

// The version routine the build gives the library, kept out of its exports
// (the module exports no version routine); its version field marks
// converted files.
extern "C" void VERS_CV_CATCH(char* text, int32_t text_len, const int16_t& mode);

namespace {

constexpr const char* kOldPattern = "FLU???00.FLI";
constexpr const char* kNewPattern = "FLU???00.NEU";
constexpr const char* kAsidePattern = "FLU???00.FL$";
constexpr const char* kOldExtension = "FLI";
constexpr const char* kNewExtension = "NEU";
// The old file while the commit puts the new one in its place.
constexpr const char* kAsideExtension = "FL$";
constexpr const char* kStore = "SPEICHER.PRT";

constexpr int16_t kLineLimit = 150;
constexpr int16_t kJoinLimit = 1024;  // lines of the new file may have grown
constexpr int kMarkerLength = 61;
constexpr int kMarkerKey = 10;
constexpr int kNodeWindow = 150;  // bytes read past the last node record noted
constexpr int kLinesPerStep = 500;

// Line images.
constexpr int16_t kTxtMaterialHead = 18001, kTxtMaterialRuler = 18002, kTxtFirstMaterial = 18003;
constexpr int16_t kTxtDeckLine = 18016, kTxtDeckKeyword = 18019, kTxtMarker = 18020;
constexpr int16_t kTxtPresent = 18033, kTxtPlanned = 18034, kTxtFictive = 18035;
constexpr int16_t kTxtHeadingS = 18036, kTxtRulerS = 18037, kTxtPlainHeadings = 18038;
constexpr int16_t kTxtDefaultMix = 18046, kTxtCoordinates = 18055;
constexpr int16_t kTxtHeadingK = 18056, kTxtHeadingK2 = 18057, kTxtRulerK = 18058, kTxtRulerK2 = 18059;
// Messages.
constexpr int16_t kTxtAllDone = 18023, kTxtCannotOpen = 18024, kTxtCannotDelete = 18026, kTxtCannotWrite = 18029;
constexpr int16_t kTxtCannotRename = 18032, kTxtStart = 18052, kTxtFailed = 18053, kTxtSomeDone = 18054;
constexpr int16_t kTxtNotReplaced = 22970, kTxtNotDeleted = 22971, kTxtLineTooLong = 22972, kTxtReadError = 22973;

constexpr kanalfiles::FileSet kFiles = {kOldPattern,   kNewPattern,   kAsidePattern,
                                        kOldExtension, kNewExtension, kAsideExtension};
constexpr kanalfiles::SetTexts kSetTexts = {kTxtNotReplaced, kTxtNotDeleted, kTxtCannotDelete, kTxtCannotRename};
constexpr kanalfiles::PassTexts kPassTexts = {kTxtCannotOpen, kTxtCannotWrite, kTxtFailed, kTxtAllDone, kTxtSomeDone};

constexpr const char* kMaterialCodes[] = {"STZ ", "KFWM", "SB  ", "S   ", "K   ", "AZ  ", "BK  ", "G   ", "M   "};
constexpr char kShade1 = static_cast<char>(177), kShade2 = static_cast<char>(178);

using cvmod::say;

// A line image of the table, as it stands.
std::string text(int16_t n) {
    char field[200];
    int16_t len = 0;
    PTZEIL(n, field, sizeof field, int16_t{sizeof field}, len);
    return std::string(field, static_cast<size_t>(len > 0 ? len : 0));
}

// --- columns (1-based; a short line counts as blank beyond its end) -------------------

std::string cols(const std::string& l, size_t from, size_t to) {
    std::string out(to - from + 1, ' ');
    for (size_t c = from; c <= to && c <= l.size(); ++c) out[c - from] = l[c - 1];
    return out;
}

void put_cols(std::string& l, size_t from, const std::string& t) {
    if (l.size() < from - 1 + t.size()) l.resize(from - 1 + t.size(), ' ');
    l.replace(from - 1, t.size(), t);
}

void clear_cols(std::string& l, size_t from, size_t to) { put_cols(l, from, std::string(to - from + 1, ' ')); }

// The first n characters of a text, blank-padded.
std::string first(const std::string& t, size_t n) { return cols(t, 1, n); }
bool begins(const std::string& l, const std::string& t) { return l.compare(0, t.size(), t) == 0; }
bool begins_like(const std::string& l, int16_t image, size_t n) { return first(l, n) == first(text(image), n); }

std::string kind_of(const std::string& l) { return cols(l, 1, 2); }

// --- files -----------------------------------------------------------------------------

using kanalfiles::exists;
using kanalfiles::unlink_file;

std::string version_field() {
    char v[8];
    VERS_CV_CATCH(v, sizeof v, int16_t{0});
    return std::string(v, sizeof v);
}

std::string marker_line() {
    std::string m = kanalfiles::marker_text(kTxtMarker, version_field());
    if (m.size() > kMarkerLength) m.resize(kMarkerLength);
    return m;
}

// --- the line pass -----------------------------------------------------------------------

struct FileState {
    bool ausm = false, auss = false, ausr = false, tfak = false, zeit = false;
    bool plus_seen = false, inserted = false, heading_s = false, marker_written = false;
};

std::string heading_s() {
    std::string l = first(text(kTxtHeadingS), 104);
    put_cols(l, 107, text(kTxtCoordinates));
    return l;
}

std::string ruler_s() {
    std::string l = first(text(kTxtRulerS), 106);
    put_cols(l, 107, std::string(14, kShade1) + std::string(14, kShade2));
    return l;
}

// The parameter block's missing defaults, once, before its first other line.
void complete_parameters(FileState& s, const std::string& l, std::vector<std::string>& out) {
    if (!s.plus_seen || s.inserted || begins(l, "+++")) return;
    if (!s.ausm) out.push_back(text(kTxtDefaultMix));
    if (!s.auss) out.push_back(text(kTxtDefaultMix + 1));
    if (!s.ausr) out.push_back(text(kTxtDefaultMix + 2));
    if (!s.tfak && s.zeit) out.push_back(text(kTxtDefaultMix + 3));
    s.inserted = true;
}

// Headings, rulers and names of 7.5; the first rule that matches.
void rewrite_heading(FileState& s, std::string& l) {
    if (begins(l, "+++")) {
        std::string key = cols(l, 4, 7);
        GROSS(key.data(), 4, int16_t{4});
        s.ausm = s.ausm || key == "AUSM";
        s.auss = s.auss || key == "AUSS";
        s.ausr = s.ausr || key == "AUSR";
        s.tfak = s.tfak || key == "TFAK";
        if (l.find("ZEIT") != std::string::npos) s.zeit = true;
        s.plus_seen = true;
        return;
    }
    if (begins_like(l, kTxtMaterialHead, 8)) {
        l = text(kTxtMaterialHead);
        return;
    }
    if (begins_like(l, kTxtMaterialRuler, 8)) {
        l = text(kTxtMaterialRuler);
        return;
    }
    // Codes are read only in the material table, a comment: a record's own
    // columns 6 to 9 may hold the same letters and its data goes on at 55.
    const std::string code = begins(l, "*") ? cols(l, 6, 9) : std::string();
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(kMaterialCodes)); ++i)
        if (code == kMaterialCodes[i]) {
            put_cols(l, 55, text(static_cast<int16_t>(kTxtFirstMaterial + i)));
            return;
        }
    if (begins_like(l, kTxtHeadingK, 10)) {
        l = first(text(kTxtHeadingK), 79) + first(text(kTxtHeadingK2), 59);
        return;
    }
    if (begins_like(l, kTxtRulerK, 10)) {
        l = first(text(kTxtRulerK), 80) + first(text(kTxtRulerK2), 64);
        return;
    }
    if (begins(l, "* DECK-") || begins(l, "* PLOT-")) {
        l = text(kTxtDeckLine);
        return;
    }
    if (begins(l, "++DECK;") || begins(l, "++PLOT;")) {
        l = text(kTxtDeckKeyword);
        return;
    }
    if (begins_like(l, kTxtHeadingS, 14)) {
        l = heading_s();
        s.heading_s = true;
        return;
    }
    if (begins_like(l, kTxtRulerS, 14)) {
        l = ruler_s();
        return;
    }
    const std::pair<int16_t, size_t> plain[] = {
        {kTxtPlainHeadings, 15}, {kTxtPlainHeadings + 1, 15}, {kTxtPlainHeadings + 2, 27}, {kTxtPlainHeadings + 3, 30}};
    for (const auto& [image, n] : plain)
        if (begins_like(l, image, n)) {
            l = text(image);
            return;
        }
}

// A node field left-aligned, without blanks, upper case.
void normalise_field(std::string& l, size_t from) {
    std::string f = cols(l, from, from + 11);
    int16_t len = 0;
    NORMTX(f.data(), 12, int16_t{12}, len);
    put_cols(l, from, f);
}

// The record rules; false when the line is dropped.
bool rewrite_record(FileState& s, std::string& l, std::vector<std::string>& out) {
    const std::string kind = kind_of(l);
    if (kind == "05") {
        clear_cols(l, 42, 54);
        const char state = l.size() >= 4 ? l[3] : ' ';
        if (state == '1') put_cols(l, 42, text(kTxtPresent));
        if (state == '2') put_cols(l, 42, text(kTxtPlanned));
        if (state == '3') put_cols(l, 42, text(kTxtFictive));
    } else if (kind == "12") {
        if (!s.heading_s) {
            out.push_back(heading_s());
            out.push_back(ruler_s());
            s.heading_s = true;
        }
        normalise_field(l, 82);
        normalise_field(l, 95);
    } else if (kind == "16") {
        clear_cols(l, 81, 144);
    } else if (kind == "41") {
        if (cols(l, 33, 45) != std::string(13, ' ')) clear_cols(l, 33, 70);
    } else if (l.find("++STRA;") != std::string::npos && l.find("INIT") == std::string::npos) {
        size_t end = l.find_last_not_of(' ');
        l = l.substr(0, end == std::string::npos ? 0 : end + 1) + "INIT;";
    } else if (begins(l, "** S") || begins(l, std::string("**") + kShade1 + kShade1)) {
        return false;
    } else if (kind == "07" || kind == " 7" || kind == "7 ") {
        clear_cols(l, 4, 4);
        if (cols(l, 5, 5) == "0") clear_cols(l, 5, 5);
    }
    return true;
}

// What one old line becomes: the lines to write, in order.
std::vector<std::string> convert_line(FileState& s, std::string l, const std::string& marker) {
    std::vector<std::string> out;
    complete_parameters(s, l, out);
    rewrite_heading(s, l);
    if (!rewrite_record(s, l, out)) return out;
    if (first(l, kMarkerKey) == first(marker, kMarkerKey)) {
        if (s.marker_written) return out;
        l = marker;
        s.marker_written = true;
    }
    out.push_back(l);
    return out;
}

// --- one file ----------------------------------------------------------------------------

using kanalfiles::FileRun;
using kanalfiles::Result;

void put_line(FileRun& f, const std::string& l) {
    CVA_PUTLINE(f.out, l.data(), static_cast<int32_t>(l.size()), f.new_name.c_str(),
                static_cast<int32_t>(f.new_name.size()), f.failed);
}

Result copy_lines(int16_t in, FileRun& f, FileState& s, const std::string& old_name, const std::string& marker) {
    for (;;) {
        if (cvmod::progress(int16_t{0}) == -1) return Result::kStopped;
        // One more than the limit: a line of exactly the limit is whole, a
        // longer one fills the buffer.
        char buf[kLineLimit + 1];
        int16_t len = 0;
        const int16_t r = cvmod::file_answer(C_LREAD(in, buf, int16_t{kLineLimit + 1}, len));
        if (r == 1) return Result::kDone;
        if (r != 0) {
            cvmod::say(kTxtReadError, {old_name, r});
            cvmod::error();
            f.failed = 1;
            return Result::kDone;
        }
        // A longer line is never cut.
        if (len > kLineLimit) {
            cvmod::say(kTxtLineTooLong, {old_name});
            cvmod::error();
            f.failed = 1;
            return Result::kDone;
        }
        for (const std::string& l : convert_line(s, std::string(buf, static_cast<size_t>(len)), marker)) put_line(f, l);
    }
}

// The join pass, then the marker at the end when none was written.
Result finish(FileRun& f, const FileState& s, const std::string& marker) {
    std::string n(f.new_name);
    const int16_t h = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x42}));
    if (h > 0) f.out = h;  // closed by the pass when memory runs out
    if (h <= 0) {
        cvmod::say(kTxtCannotWrite, {f.new_name, h});
        cvmod::error();
        f.failed = 1;
        return Result::kDone;
    }
    const int16_t r = CVA_JOIN(h, f.failed);
    if (r == 0 && f.failed == 0 && !s.marker_written) {
        if (C_LSEEK(h, int32_t{0}, int16_t{2}) < 0) f.failed = 1;
        FileRun at_end{h, f.new_name, f.failed};
        put_line(at_end, marker);
        f.failed = at_end.failed;
    }
    if (C_CLOSE(h) != 0) f.failed = 1;
    f.out = 0;
    return r == -1 ? Result::kStopped : Result::kDone;
}

void survey(int16_t& status) {
    status = static_cast<int16_t>(2 * kanalfiles::unconverted(kOldPattern, version_field()));
}

void convert(int16_t& status) {
    say(kTxtStart);
    const std::string marker = marker_line();
    kanalfiles::remove_stale(kFiles);
    const auto copy = [&marker](int16_t in, FileRun& f, const std::string& name) {
        FileState s;
        Result r = copy_lines(in, f, s, name, marker);
        if (C_CLOSE(f.out) != 0) f.failed = 1;
        f.out = 0;
        if (r == Result::kDone && f.failed == 0) r = finish(f, s, marker);
        return r;
    };
    kanalfiles::convert_set(kFiles, kPassTexts, version_field(), copy, status);
}

void commit(int16_t&) {
    if (exists(kStore)) (void)unlink_file(kStore);
    kanalfiles::commit_set(kFiles, kSetTexts);
}

void roll_back(int16_t&) { kanalfiles::roll_back_set(kFiles, kSetTexts); }

// --- the join pass -----------------------------------------------------------------------

// Node names compare with blanks as zeros.
std::string as_digits(std::string s) {
    for (char& c : s)
        if (c == ' ') c = '0';
    return s;
}

int32_t position(int16_t h) { return C_LSEEK(h, int32_t{0}, int16_t{1}); }

// Writes the changed record back over itself and returns to the line after it.
bool write_back(int16_t h, const std::string& l, int32_t at, int32_t after) {
    return C_LSEEK(h, at, int16_t{0}) == at &&
           C_IWRITE(h, l.data(), static_cast<int16_t>(l.size())) == static_cast<int16_t>(l.size()) &&
           C_LSEEK(h, after, int16_t{0}) == after;
}

}  // namespace

void CV_CATCH(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

void CVA_PUTLINE(const int16_t& file, const char* line, int32_t line_len, const char* name, int32_t name_len,
                 int32_t& failed) {
    std::string l(line, static_cast<size_t>(line_len > 0 ? line_len : 0));
    const std::string kind = kind_of(l);
    const size_t fixed = kind == "16" ? 144 : kind == "41" ? 71 : 0;
    if (fixed != 0) {
        l.resize(fixed, ' ');
        l[fixed - 1] = '.';
    } else {
        const size_t end = l.find_last_not_of(' ');
        l.resize(end == std::string::npos ? 0 : end + 1);
    }
    const int16_t r = C_LWRITE(file, l.data(), static_cast<int16_t>(l.size()));
    if (r == 0) return;
    cvmod::say(kTxtCannotWrite, {velk::field_string(name, name_len), r});
    cvmod::error();
    failed = 1;
}

int16_t CVA_NODE(const int16_t& file, const char* key, int32_t key_len, const int32_t& first_node,
                 const int32_t& last_node, const char* node, int32_t node_len, char* coordinate, int32_t coordinate_len,
                 int32_t& failed) {
    const int32_t back = position(file);
    const std::string wanted =
        as_digits(cols(std::string(node, static_cast<size_t>(node_len > 0 ? node_len : 0)), 1, 11));
    const bool easting = key_len > 0 && key[0] == '1';
    bool found = false;
    int16_t result = 0;
    if (first_node >= 0 && C_LSEEK(file, first_node, int16_t{0}) == first_node) {
        for (int32_t lines = 1;; ++lines) {
            char buf[kJoinLimit];
            int16_t len = 0;
            if (cvmod::file_answer(C_LREAD(file, buf, kJoinLimit, len)) != 0) break;
            const std::string l(buf, static_cast<size_t>(len));
            if (kind_of(l) == "12" && as_digits(cols(l, 7, 17)) == wanted) {
                velk::set_field(coordinate, coordinate_len, easting ? cols(l, 95, 106) : cols(l, 82, 93));
                found = true;
                break;
            }
            if (static_cast<int64_t>(position(file)) > static_cast<int64_t>(last_node) + kNodeWindow) break;
            if (lines % kLinesPerStep == 0 && cvmod::progress(int16_t{0}) == -1) {
                result = -1;
                break;
            }
        }
    }
    C_LSEEK(file, back, int16_t{0});
    if (!found && result == 0) failed = 1;
    return result;
}

int16_t CVA_JOIN(const int16_t& file, int32_t& failed) {
    if (C_LSEEK(file, int32_t{0}, int16_t{0}) != 0) {
        failed = 1;
        return 0;
    }
    int32_t first_node = -1, last_node = -1;
    for (;;) {
        if (cvmod::progress(int16_t{0}) == -1) return -1;
        const int32_t at = position(file);
        char buf[kJoinLimit];
        int16_t len = 0;
        const int16_t r = cvmod::file_answer(C_LREAD(file, buf, kJoinLimit, len));
        if (r == 1) return 0;
        if (r != 0 || at < 0) {
            failed = 1;
            return 0;
        }
        const int32_t after = position(file);
        std::string l(buf, static_cast<size_t>(len));
        if (begins(l, "*")) continue;
        const std::string kind = kind_of(l);
        if (kind == "12") {
            if (first_node < 0) first_node = at;
            last_node = at;
            continue;
        }
        if (kind != "16" && kind != "41") continue;
        const bool pipe = kind == "16";
        if (l.size() != (pipe ? 144u : 71u)) {
            failed = 1;
            return 0;
        }
        const std::string name = pipe ? cols(l, 18, 28) : cols(l, 7, 17);
        const char key = pipe ? l[16] : '1';
        char coordinate[12];
        int32_t missing = 0;
        if (CVA_NODE(file, &key, 1, first_node, last_node, name.data(), 11, coordinate, sizeof coordinate, missing) ==
            -1)
            return -1;
        if (missing != 0) {
            failed = 1;
            return 0;
        }
        if (pipe) {
            clear_cols(l, 81, 92);
            put_cols(l, 133, std::string(coordinate, sizeof coordinate));
        } else {
            put_cols(l, 60, std::string(coordinate, sizeof coordinate));
        }
        if (!write_back(file, l, at, after)) {
            failed = 1;
            return 0;
        }
    }
}

namespace cv_catch {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

}  // namespace cv_catch
