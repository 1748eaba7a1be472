// The ISYBAU imports. "ISYBAU neu": type K records (manholes KS 1, pipes
// KH 1 to KH 3, catchment areas KT 1) with the hydraulic records EH of a
// type EY file. "ISYBAU alt": six fixed lines per pipe. Both become working
// records, which the network is completed from and written as its file.
#include "kanal/isybau.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/completion.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/importprot.h"
#include "kanal/koor.h"
#include "kanal/record.h"
#include "kanal/scinfo.h"
#include "kanal/writer.h"
#include "screen/registry.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

// Texts of ISYEIN.PTX, registered by the host program.
constexpr int16_t kTxtIsyDate = 30579, kTxtNoPipe = 30580, kHelpNoPipe = 30581, kTxtLastPipe = 30582,
                  kHelpLastPipe = 30583, kTxtReport = 30584, kTxtNoManhole = 30585, kHelpNoManhole = 30586,
                  kTxtNoKFile = 30587, kTxtNoEyFile = 30588;
constexpr int16_t kTxtProfiles = 9532, kTxtStates = 9626, kTxtWords = 9616, kTxtPointMessages = 9628;
constexpr int16_t kMsgField = kanal::meld::kFieldError;
constexpr size_t kLineKeep = 4096;
constexpr int32_t kMaxRecords = INT16_MAX;

int32_t g_running = 0;

std::string cut(const std::string& line, size_t first, size_t last) { return kanal::field_of(line, first, last); }

// A number of a fixed field; false (target unchanged) when it is none.
template <typename T>
bool number(const std::string& line, size_t first, size_t last, int decimals, T& target) {
    double v = 0;
    if (!kanal::read_number(cut(line, first, last), decimals, v)) return false;
    if constexpr (std::is_integral_v<T>) {
        if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
        const double whole = std::trunc(v);
        if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
            whole > static_cast<double>(std::numeric_limits<T>::max()))
            return false;
        target = static_cast<T>(whole);
    } else {
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) return false;
        target = static_cast<T>(v);
    }
    return true;
}

// The field's value, or the old one when it is no number.
template <typename T>
T get(const std::string& line, size_t first, size_t last, int decimals, T old) {
    T v = old;
    number(line, first, last, decimals, v);
    return v;
}

void tagged(const std::string& name, const char* tag, int16_t status) {
    DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), tag, static_cast<int32_t>(std::strlen(tag)), status);
}

// A text of the host's table with one value and its help page.
void message(int16_t text, const std::string& value, int16_t help) {
    PTV_EIN(text);
    kanal::fill(value);
    kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, help, int16_t{0});
}

std::string with_extension(const std::string& file, const char* extension) {
    const size_t dot = file.find('.');
    return (dot == std::string::npos ? file : file.substr(0, dot)) + "." + extension;
}

// The word of a text of 42-byte entries (code, 40 characters).
std::string long_name(int16_t text, int16_t code) {
    char name[40];
    int16_t length = 0;
    std::memset(name, ' ', sizeof name);
    if (PKZ_LES(int16_t{0}, text, code, name, sizeof name, length) != 1) return std::string();
    return std::string(name, sizeof name);
}

std::string word(int16_t code) {
    char value[55];
    int16_t length = 0;
    SC_KONST(0, kTxtWords, code, int16_t{10}, value, sizeof value, length);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}

// Lines of a file, each with the byte position it starts at. A line ends
// at CR LF, a lone CR or a lone LF; what passes kLineKeep is dropped.
class LineReader {
  public:
    explicit LineReader(int16_t handle) : handle_(handle) {}
    // 0 a line, 1 the end, else the read status.
    int16_t next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (at_ == size_) {
                const int16_t st = fill();
                if (st < 0) return st;
                if (st == 0) {
                    if (!any) return 1;
                    break;
                }
            }
            if (!any) start_ = base_ + at_;
            any = true;
            const char c = buffer_[at_++];
            if (c == '\n') break;
            if (c == '\r') {
                if (at_ == size_ && fill() < 0) return -1;
                if (at_ < size_ && buffer_[at_] == '\n') ++at_;
                break;
            }
            if (line.size() < kLineKeep) line += c;
        }
        ++number_;
        return 0;
    }
    int64_t start() const { return start_; }
    int32_t number() const { return number_; }
    // Reads on from a position of an earlier line.
    bool seek(int64_t position, int32_t line_number) {
        if (position < 0 || position > INT32_MAX) return false;
        const int32_t p = static_cast<int32_t>(position);
        if (C_LSEEK(handle_, p, int16_t{0}) != p) return false;
        base_ = p;
        at_ = size_ = 0;
        number_ = line_number;
        return true;
    }

  private:
    // Bytes read into an empty buffer (0 at the end), or the read status.
    int16_t fill() {
        base_ += static_cast<int64_t>(size_);
        at_ = size_ = 0;
        const int16_t n = C_IREAD(handle_, buffer_, static_cast<int16_t>(sizeof buffer_));
        if (n < 0) return n;
        size_ = static_cast<size_t>(n);
        return n;
    }
    int16_t handle_;
    char buffer_[16384];
    size_t at_ = 0, size_ = 0;
    int64_t base_ = 0, start_ = 0;
    int32_t number_ = 0;
};

// Closes the handle when it goes; the tag names a failing close.
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(nullptr); }
    int16_t open(const std::string& name, int16_t mode) {
        name_ = name;
        handle_ = C_OPEN(name_.data(), static_cast<int32_t>(name_.size()), mode);
        const int16_t st = handle_;
        if (handle_ <= 0) handle_ = 0;
        return st;
    }
    int16_t create(const std::string& name) {
        name_ = name;
        handle_ = C_CREAT(name_.data(), static_cast<int32_t>(name_.size()), int16_t{0});
        const int16_t st = handle_;
        if (handle_ <= 0) handle_ = 0;
        return st;
    }
    bool is_open() const { return handle_ > 0; }
    int16_t handle() const { return handle_; }
    void close(const char* tag) {
        if (handle_ <= 0) return;
        const int16_t st = C_CLOSE(handle_);
        if (st != 0 && tag != nullptr) tagged("ISYEIN", tag, st);
        handle_ = 0;
    }

  private:
    std::string name_;
    int16_t handle_ = 0;
};

bool exists(std::string name) { return FILEXI(name.data(), static_cast<int32_t>(name.size())) == 1; }
void remove(std::string name) {
    // A protocol that stays is written over by the next create, or left
    // empty: no data of the user.
    if (exists(name)) (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
}

// A manhole of the K file: number and the values of its KS 1 line.
struct Manhole {
    double easting = 0, northing = 0;
    float cover = 0;
};

// Which manholes a pipe names, found as a scan of the manhole list would
// find them: on from the entry where the previous scan stopped, once more
// from the first entry, then given up.
class ManholeIndex {
  public:
    void add(const std::string& name, const Manhole& m) {
        positions_[name].push_back(static_cast<uint32_t>(entries_.size()));
        entries_.push_back(m);
    }
    // The entries of both names (nullptr when not found).
    void find(const std::string& a, const std::string& b, const Manhole*& first, const Manhole*& second) {
        const size_t n = entries_.size();
        const size_t from = std::min(next_, n);
        const auto scan = [&](const std::string& name) -> int64_t {
            const auto it = positions_.find(name);
            if (it == positions_.end()) return -1;
            const auto& list = it->second;
            const auto p = std::lower_bound(list.begin(), list.end(), static_cast<uint32_t>(from));
            // Past the end, the scan goes on from the first entry.
            return p != list.end() ? static_cast<int64_t>(*p) : static_cast<int64_t>(n + list.front());
        };
        const int64_t sa = scan(a), sb = scan(b);
        first = sa < 0 ? nullptr : &entries_[static_cast<size_t>(sa) % std::max<size_t>(n, 1)];
        second = sb < 0 ? nullptr : &entries_[static_cast<size_t>(sb) % std::max<size_t>(n, 1)];
        if (sa < 0 || sb < 0)
            next_ = 0;  // gave up at the end: the next scan starts at the first entry
        else
            next_ = static_cast<size_t>(std::max(sa, sb)) % n + 1;
    }

  private:
    std::vector<Manhole> entries_;
    std::unordered_map<std::string, std::vector<uint32_t>> positions_;
    size_t next_ = 0;
};

// The EH records of the EY file by pipe number, in file order.
class Hydraulics {
  public:
    struct Record {
        int number;
        std::string text;
    };
    void add(const std::string& line) {
        double n = 0;
        if (!kanal::read_number(cut(line, 3, 4), 0, n) || (n != 1 && n != 2)) return;
        const int k = static_cast<int>(n);
        std::string text = cut(line, 1, k == 1 ? 77 : 43);
        by_pipe_[cut(line, 5, 14)].push_back({k, std::move(text)});
    }
    // A read error ends the records read so far: a pipe whose scan reaches
    // it finds nothing more.
    void broken(int16_t status) { error_ = status; }
    int16_t error() const { return error_; }
    enum class Found { kBoth, kEnd, kError };
    // Both parts as a scan from the first EH record would take them; both
    // blank when the records (or the readable ones) end before both were seen.
    Found find(const std::string& pipe, std::string& first, std::string& second) const {
        first = std::string(77, ' ');
        second = std::string(43, ' ');
        const Found short_of = error_ != 0 ? Found::kError : Found::kEnd;
        const auto it = by_pipe_.find(pipe);
        if (it == by_pipe_.end()) return short_of;
        bool one = false, two = false;
        std::string a, b;
        for (const Record& r : it->second) {
            if (r.number == 1) {
                a = r.text;
                one = true;
            } else {
                b = r.text;
                two = true;
            }
            if (one && two) {
                first = a;
                second = b;
                return Found::kBoth;
            }
        }
        return short_of;
    }

  private:
    std::unordered_map<std::string, std::vector<Record>> by_pipe_;
    int16_t error_ = 0;
};

constexpr int16_t kOptEy = 1, kOptReport = 2;

// Maps the profile kind of a KH 1 record to its entry of the profile table.
int16_t profile_entry(int32_t kind) {
    switch (kind) {
        case 0:
        case 4: return 0;
        case 1: return 1;
        case 2: return 51;
        case 3: return 23;
        default: return 50;
    }
}

class IsyReader {
  public:
    IsyReader(int16_t& options, std::string kfile, std::string eyfile)
        : options_(options), kname_(std::move(kfile)), eyname_(std::move(eyfile)) {}
    // The record set, 0 on failure.
    int16_t run();

  private:
    int16_t read_files();
    bool open_files();
    bool first_pass(LineReader& in);
    // The lines of a pipe's KH 1, KH 2 and KH 3 records, with their numbers.
    struct PipeLines {
        std::string kh1, kh2, kh3;
        int32_t at1 = 0, at2 = 0, at3 = 0;
    };
    bool build(const PipeLines& lines);
    void read_hydraulics();

    int16_t& options_;
    std::string kname_, eyname_;
    File kfile_, eyfile_, protocol_;
    int16_t set_ = 0;
    int32_t records_ = 0;
    int64_t first_pipe_ = -1;
    int32_t first_pipe_line_ = 0;
    // Every pipe needs a profile and a state name: each looked up once.
    const std::string& name(int16_t text, int16_t code) {
        const int32_t key = text * 65536 + static_cast<uint16_t>(code);
        const auto found = names_.find(key);
        return found != names_.end() ? found->second : names_.emplace(key, long_name(text, code)).first->second;
    }
    std::unordered_map<int32_t, std::string> names_;
    ManholeIndex manholes_;
    std::unordered_map<std::string, int16_t> inhabitants_;
    Hydraulics hydraulics_;
    bool use_ey_ = false;
    kanal::PipeCheck pipes_;
};

bool IsyReader::open_files() {
    if ((options_ & kOptEy) != 0 && eyname_.empty()) options_ = static_cast<int16_t>(options_ & ~kOptEy);
    if ((options_ & kOptEy) != 0) {
        if (!exists(eyname_)) {
            message(kTxtNoEyFile, eyname_, int16_t{0});
            options_ = static_cast<int16_t>(options_ & ~kOptEy);
        } else {
            const int16_t st = eyfile_.open(eyname_, int16_t{0});
            if (st <= 0) {
                tagged(eyname_, "IS00", st);
                options_ = static_cast<int16_t>(options_ & ~kOptEy);
            } else {
                char name[13];
                kanal::put_text(name, sizeof name, eyname_);
                int16_t none = 0;
                POZ_NCALL(kanal::meld::kEyFile, "SC_MELD", 7, name, &none);
            }
        }
    }
    if (!exists(kname_)) {
        message(kTxtNoKFile, kname_, int16_t{0});
        return false;
    }
    const int16_t st = kfile_.open(kname_, int16_t{0});
    if (st <= 0) {
        tagged(kname_, "IS03", st);
        return false;
    }
    const std::string prt = with_extension(kname_, "PRT");
    remove(prt);
    const int16_t p = protocol_.create(prt);
    if (p <= 0) {
        tagged(prt, "IS04", p);
        return false;
    }
    if ((options_ & kOptReport) != 0) {
        std::string rep = with_extension(kname_, "REP");
        if (exists(rep) && C_UNLINK(rep.data(), static_cast<int32_t>(rep.size())) != 0)
            tagged(rep, "IS05", int16_t{-1});
    }
    set_ = BLKDAUF(int16_t{0}, "", 0);
    if (set_ <= 0) {
        tagged("ISYKAN", "IS06", set_);
        set_ = 0;
        return false;
    }
    return true;
}

// Catchment areas of the whole file, and the manholes before the first pipe.
bool IsyReader::first_pass(LineReader& in) {
    std::string line;
    bool manholes_done = false;
    for (;;) {
        const int16_t st = in.next(line);
        if (st == 1) break;
        if (st != 0) {
            tagged(kname_, "IS10", st);
            return false;
        }
        std::string kind;
        for (char c : cut(line, 1, 4))
            if (c != ' ') kind += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (kind == "KT1") {
            // The first line of an area number is the one a pipe takes.
            int32_t people = 0;
            number(line, 12, 17, 2, people);
            inhabitants_.emplace(cut(line, 6, 10), static_cast<int16_t>(std::clamp<int32_t>(people, 0, INT16_MAX)));
        }
        if (manholes_done) continue;
        const std::string id = cut(line, 1, 4);
        if (id == "KH 1") {
            manholes_done = true;
            first_pipe_ = in.start();
            first_pipe_line_ = in.number() - 1;
        } else if (id == "KS 1") {
            Manhole m;
            m.easting = get(line, 25, 35, 3, m.easting);
            m.northing = get(line, 36, 46, 3, m.northing);
            m.cover = get(line, 49, 56, 3, m.cover);
            manholes_.add(cut(line, 5, 14), m);
        }
    }
    if (!manholes_done) {
        message(kTxtNoPipe, kname_, kHelpNoPipe);
        return false;
    }
    return true;
}

void IsyReader::read_hydraulics() {
    use_ey_ = false;
    if ((options_ & kOptEy) == 0 || !eyfile_.is_open()) return;
    LineReader in(eyfile_.handle());
    std::string line;
    for (;;) {
        const int16_t st = in.next(line);
        if (st == 1) break;
        if (st != 0) {
            // Reported when a pipe's scan gets there: the pipes before keep
            // what the file gave them.
            hydraulics_.broken(st);
            break;
        }
        if (line.compare(0, 2, "EH") == 0) hydraulics_.add(line);
    }
    use_ey_ = true;
}

bool IsyReader::build(const PipeLines& lines) {
    const std::string &kh1 = lines.kh1, &kh2 = lines.kh2, &kh3 = lines.kh3;
    IS r;
    (void)IS_INI(0, r);  // fills a record in memory: answers 0
    // A pipe the network file could not take back is left out, reported
    // with the line and columns of what is wrong with it.
    bool bad = false;
    const auto unfit = [&](int32_t line, int16_t first, int16_t last) {
        kanal::report_field(kMsgField, line, first, last);
        bad = true;
    };
    const auto text = [&](const std::string& record, int32_t line, int16_t first, int16_t last) {
        std::string t = cut(record, static_cast<size_t>(first), static_cast<size_t>(last));
        if (!kanal::quotable(t)) unfit(line, first, last);
        return t;
    };
    const std::string start = cut(kh1, 25, 34), end = cut(kh1, 35, 44), pipe = cut(kh1, 5, 14);
    const Manhole *a = nullptr, *e = nullptr;
    manholes_.find(start, end, a, e);
    if (a == nullptr) message(kTxtNoManhole, kanal::trimmed(start.data(), 10, 10), kHelpNoManhole);
    if (e == nullptr) message(kTxtNoManhole, kanal::trimmed(end.data(), 10, 10), kHelpNoManhole);
    // A manhole not among the KS 1 records has no coordinates and no cover.
    if (a != nullptr) {
        r.R1 = a->easting;
        r.H1 = a->northing;
        r.OKD = a->cover;
    }
    if (e != nullptr) {
        r.R2 = e->easting;
        r.H2 = e->northing;
        r.reserved1 = e->cover;
    }
    kanal::put_text(r.HNR, sizeof r.HNR, text(kh1, lines.at1, 5, 14));
    // The names as the network file's reader takes them, so that the
    // completion compares them as the reader will.
    const std::string start_name = kanal::manhole_name(start), end_name = kanal::manhole_name(end);
    if (!kanal::valid_manhole(start_name)) unfit(lines.at1, 25, 34);
    if (!kanal::valid_manhole(end_name)) unfit(lines.at1, 35, 44);
    kanal::put_text(r.AKNOT, sizeof r.AKNOT, start_name);
    kanal::put_text(r.SKNOT, sizeof r.SKNOT, start_name);
    kanal::put_text(r.EKNOT, sizeof r.EKNOT, end_name);
    r.SA = get(kh1, 45, 52, 3, r.SA);
    r.SE = get(kh1, 53, 60, 3, r.SE);
    int32_t kind = 0;
    number(kh1, 63, 64, 0, kind);
    r.PKZ = profile_entry(kind);
    const std::string& profile = name(kTxtProfiles, r.PKZ);
    if (!profile.empty()) std::memcpy(r.PROART, profile.data(), sizeof r.PROART);
    r.HPROF = get(kh1, 65, 68, 0, r.HPROF);
    r.BPROF = get(kh1, 69, 72, 0, r.BPROF);
    r.LENEIN = get(kh1, 74, 80, 2, r.LENEIN);

    int32_t state = 0;
    if (number(kh2, 15, 15, 0, state)) {
        if (state < 0 || state > 4) state = 0;
        const std::string& s = name(kTxtStates, static_cast<int16_t>(state));
        if (!s.empty()) std::memcpy(r.HSTAT, s.data(), sizeof r.HSTAT);
    }
    const char medium = cut(kh2, 17, 17)[0];
    if (medium != ' ') kanal::put_text(r.MEDIUM, sizeof r.MEDIUM, std::string(1, medium) + "W");
    kanal::put_text(r.MAT, sizeof r.MAT, text(kh2, lines.at2, 21, 24));
    kanal::put_text(r.STR, sizeof r.STR, text(kh2, lines.at2, 31, 60));

    const std::string area_number = text(kh3, lines.at3, 15, 19);
    kanal::put_text(r.AEZNR, sizeof r.AEZNR, area_number);
    kanal::put_text(r.FLNR, sizeof r.FLNR, area_number);
    r.FLGR = get(kh3, 20, 25, 3, r.FLGR);
    double share = 0;
    const float area = r.FLGR;
    if (number(kh3, 26, 31, 3, share) && area != 0) {
        const double percent = std::trunc(share / static_cast<double>(area) * 100.0);
        r.FLBEF = static_cast<int16_t>(std::clamp(percent, -32768.0, 32767.0));
    }
    const auto people = inhabitants_.find(area_number);
    if (people != inhabitants_.end()) r.FLEW = people->second;
    r.Z1 = 0;
    r.Z2 = 0;

    if (use_ey_) {
        std::string first, second;
        switch (hydraulics_.find(pipe, first, second)) {
            case Hydraulics::Found::kBoth: break;
            case Hydraulics::Found::kEnd: {
                char name[10];
                std::memcpy(name, pipe.data(), sizeof name);
                int16_t none = 0;
                POZ_NCALL(kanal::meld::kNoHydraulics, "SC_MELD", 7, name, &none);
                break;
            }
            case Hydraulics::Found::kError:
                // The hydraulic file is not used for the rest of the run.
                tagged(eyname_, "IS20", hydraulics_.error());
                use_ey_ = false;
                break;
        }
        r.KB = get(first, 15, 22, 4, r.KB);
        double q = 0;
        if (number(first, 23, 29, 3, q) && std::fabs(q) <= std::numeric_limits<float>::max() / 1000.0)
            r.QVOLL = static_cast<float>(q * 1000.0);
        r.VVOLL = get(first, 30, 34, 2, r.VVOLL);
        r.WSA = get(second, 15, 22, 3, r.WSA);
        r.WSE = get(second, 23, 30, 3, r.WSE);
        r.AF = get(second, 31, 35, 1, r.AF);
    }
    ++g_running;
    if (!bad && kanal::unwritable(r) != nullptr) {
        kanal::report_line(lines.at1);
        bad = true;
    }
    if (!bad) {
        switch (pipes_.add(r)) {
            case kanal::PipeCheck::kSameManhole: unfit(lines.at1, 35, 44); break;
            case kanal::PipeCheck::kTwice: unfit(lines.at1, 25, 44); break;
            case kanal::PipeCheck::kNone: break;
        }
    }
    if (bad) return true;
    if (records_ >= kMaxRecords || !kanal::write_record(set_, records_ + 1, r)) {
        tagged("KHFILL", "KH99", int16_t{-1});
        return false;
    }
    ++records_;
    return true;
}

int16_t IsyReader::run() {
    try {
        return read_files();
    } catch (const std::bad_alloc&) {
        // Work memory refused: the read fails whole, with nothing left open.
        if (set_ > 0) (void)BLKDZU(int16_t{2}, set_);  // fails only for a set that is not open
        set_ = 0;
        kfile_.close(nullptr);
        eyfile_.close(nullptr);
        if (protocol_.is_open()) {
            protocol_.close(nullptr);
            try {
                remove(with_extension(kname_, "PRT"));
            } catch (const std::bad_alloc&) {
                // An empty protocol stays: no data of the user, written over next time.
            }
        }
        DOS_ERROR("ISYEIN", 6, "MEMORY", 6, int16_t{-1});
        return 0;
    }
}

int16_t IsyReader::read_files() {
    PTXVERS("30.05.97", 8, "ISYEIN.PTX", 10, kTxtIsyDate);
    bool ok = open_files();
    if (ok) {
        LineReader in(kfile_.handle());
        ok = first_pass(in);
        if (ok) {
            read_hydraulics();
            ok = in.seek(first_pipe_, first_pipe_line_);
            if (!ok) tagged(kname_, "IS15", int16_t{-1});
        }
        std::string line, pipe;
        PipeLines kh;
        int count = 0;
        while (ok) {
            const int16_t st = in.next(line);
            if (st == 1) break;
            if (st != 0) {
                tagged(kname_, "IS15", st);
                ok = false;
                break;
            }
            if (line.compare(0, 2, "KT") == 0) break;
            const std::string id = cut(line, 1, 4);
            if (id == "KH 1") {
                // A pipe still short of records is dropped without a word.
                kh = PipeLines{};
                kh.kh1 = cut(line, 1, 80);
                kh.at1 = in.number();
                pipe = cut(line, 5, 14);
                count = 1;
            } else if (count > 0 && (id == "KH 2" || id == "KH 3") && cut(line, 5, 14) == pipe) {
                if (id == "KH 2") {
                    kh.kh2 = cut(line, 1, 63);
                    kh.at2 = in.number();
                } else {
                    kh.kh3 = cut(line, 1, 80);
                    kh.at3 = in.number();
                }
                ++count;
            }
            if (count == 3) {
                count = 0;
                if (!build(kh)) ok = false;
            }
        }
        if (ok && count > 0) {
            message(kTxtLastPipe, kanal::trimmed(pipe.data(), 10, 10), kHelpLastPipe);
            ok = false;
        }
    }
    if (!ok && set_ > 0) {
        (void)BLKDZU(int16_t{2}, set_);  // fails only for a set that is not open
        set_ = 0;
    }
    // The protocol file of the reader never receives a line.
    if (protocol_.is_open()) {
        protocol_.close(nullptr);
        remove(with_extension(kname_, "PRT"));
    }
    if ((options_ & kOptReport) != 0 && kfile_.is_open()) {
        std::string rep = with_extension(kname_, "REP");
        std::string description(40, ' ');
        int16_t length = 0;
        PTZEIL(kTxtReport, description.data(), 40, int16_t{40}, length);
        description.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, 40)));
        // The description is a convenience of the index; the report is whole.
        (void)INFOTWR(int16_t{0}, rep.data(), static_cast<int32_t>(rep.size()), description.data(),
                      static_cast<int32_t>(description.size()));
    }
    kfile_.close("IS95");
    eyfile_.close("IS97");
    return set_;
}

// Completes the network of the record set and writes its file. True when
// the file was written whole.
bool complete_and_write(VS& h, const K_PROJ& project, const std::string& text, bool header_line,
                        const std::string& file) {
    IS shown;
    (void)IS_INI(0, shown);  // fills a record in memory: answers 0
    kanal::info_message(kanal::info::kEndManholes, &shown);
    if (SC_ENDS(0, h) != 0) return false;
    kanal::info_message(kanal::info::kBranches, &shown);
    if (SC_VERZW(0, h) != 0) return false;
    SC_SPKT(0, h);
    // Without a manhole there is no network to write.
    if (h.NSATZ <= 0) return false;
    kanal::info_message(kanal::info::kBack, nullptr);
    const int16_t cancelled = SC_PAR(0, h);
    kanal::info_message(kanal::info::kForward, nullptr);
    if (cancelled != 0) return false;
    char description[55];
    kanal::put_text(description, sizeof description, text);
    SC_KOPF(0);
    SC_PROJEKT(0, project);
    SC_NETZ(int16_t{h.NETZ}, h, description, sizeof description);
    bool ok = true;
    for (int32_t i = 1; i <= h.NSATZ; ++i) {
        IS r;
        if (!kanal::read_record(h.LUN, i, r)) {
            DOS_ERROR("SC_ISY", 6, "BDLES", 5, int16_t{-1});
            ok = false;
            break;
        }
        kanal::info_message(kanal::info::kWritePipe, &r);
        if (r.FLAG == 0 || r.FLAG == 100) SC_SCHACHT(0, r);
        if (std::memcmp(r.EKNOT, "$$END", 5) != 0) SC_HALTUNG(0, r);
    }
    if (header_line) VS_PROTO(0, h);
    // The manholes are exported only for a network file written whole.
    ok = ok && kanal::writer_close() == 0 && kanal::writer_ok();
    if (ok) {
        kanal::info_message(kanal::info::kBack, nullptr);
        KOOR_MSK(0, h, file.data(), static_cast<int32_t>(file.size()));
        kanal::info_message(kanal::info::kForward, nullptr);
    }
    return ok;
}

// The network header of an import into the writer's network.
VS new_header() {
    VS h;
    std::memset(&h, 0, sizeof h);
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    (void)VS_INI(0, h);  // fills a record in memory: answers 0
    h.NETZ = kanal::writer_network();
    h.FLAG = static_cast<int16_t>(h.FLAG | kanal::kFromFile);
    return h;
}

void check_in(VS& h, const std::string& text) {
    if (h.LUN > 0 && BLKDZU(int16_t{2}, int16_t{h.LUN}) != 0) DOS_ERROR("SC_ISY", 6, "BLKDZU", 6, int16_t{-1});
    h.LUN = 0;
    kanal::put_text(h.NTEXT, sizeof h.NTEXT, text);
    int16_t st = 0;
    KANVER(int16_t{2}, h, st);
}

// The pipe of one group of six lines; false when it is left out (what is
// wrong with it is reported with its line and columns).
bool read_pipe(const std::string (&l)[6], int32_t first_line, kanal::PipeCheck& pipes, IS& r) {
    (void)IS_INI(0, r);  // fills a record in memory: answers 0
    // A field that is no number keeps the old value and is reported.
    const auto field = [&](int line, size_t a, size_t b, int decimals, auto old) {
        auto v = old;
        if (number(l[line - 1], a, b, decimals, v)) return v;
        int32_t where = first_line + line - 1;
        int16_t packed = 0;
        SC_SPALTEN(static_cast<int16_t>(a), static_cast<int16_t>(b), packed);
        POZ_NCALL(kMsgField, "SC_MELD", 7, &where, &packed);
        return old;
    };
    // A pipe the network file could not take back is left out,
    // reported with the line and columns of what is wrong with it.
    bool bad = false;
    const auto unfit = [&](int line, int16_t a, int16_t b) {
        kanal::report_field(kMsgField, first_line + line - 1, a, b);
        bad = true;
    };
    const auto text = [&](int line, int16_t a, int16_t b) {
        std::string t = cut(l[line - 1], static_cast<size_t>(a), static_cast<size_t>(b));
        if (!kanal::quotable(t)) unfit(line, a, b);
        return t;
    };
    const std::string& l1 = l[0];
    kanal::put_text(r.HNR, sizeof r.HNR, text(1, 2, 11));
    char start[18], end[18];
    kanal::put_text(start, sizeof start, cut(l1, 12, 21));
    {
        int16_t none = 0;
        POZ_NCALL(kanal::meld::kFirstManhole, "SC_MELD", 7, start, &none);
    }
    if (PKTSYNTA(int16_t{1}, start, sizeof start) == 1) {
        int16_t none = 0;
        POZ_NCALL(kanal::meld::kRenamedManhole, "SC_MELD", 7, start, &none);
    }
    kanal::put_text(end, sizeof end, cut(l1, 22, 31));
    PKTSYNTA(int16_t{1}, end, sizeof end);
    const std::string a = kanal::manhole_name(std::string(start, sizeof start));
    const std::string e = kanal::manhole_name(std::string(end, sizeof end));
    if (!kanal::valid_manhole(a)) unfit(1, 12, 21);
    if (!kanal::valid_manhole(e)) unfit(1, 22, 31);
    kanal::put_text(r.AKNOT, sizeof r.AKNOT, a);
    kanal::put_text(r.SKNOT, sizeof r.SKNOT, a);
    kanal::put_text(r.EKNOT, sizeof r.EKNOT, e);
    kanal::put_text(r.STR, sizeof r.STR, text(1, 32, 47));
    int32_t state = -1;
    state = field(1, 48, 49, 0, state);
    const int16_t state_word = state == 0                                   ? 1001
                               : state == 1 || (state >= 10 && state <= 12) ? 1002
                               : state == 9                                 ? 1003
                                                                            : 0;
    if (state_word != 0) kanal::put_text(r.HSTAT, sizeof r.HSTAT, word(state_word));
    int32_t profile = -1;
    profile = field(1, 52, 53, 0, profile);
    if (profile >= 0 && profile <= 3) {
        kanal::put_text(r.PROART, sizeof r.PROART, word(static_cast<int16_t>(1007 + profile)));
        r.PKZ = profile == 3 ? int16_t{23} : static_cast<int16_t>(profile);
    } else if (profile > 3) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(std::min(profile, int32_t{99})));
        kanal::put_text(r.PROART, sizeof r.PROART, digits);
    }
    r.HPROF = field(1, 54, 57, 0, r.HPROF);
    r.BPROF = field(1, 58, 61, 0, r.BPROF);
    kanal::put_text(r.MAT, sizeof r.MAT, text(1, 62, 65));
    r.SA = field(1, 66, 72, 2, r.SA);
    r.SE = field(1, 73, 79, 2, r.SE);
    kanal::info_message(kanal::info::kReadPipe, &r);
    r.LENEIN = field(2, 12, 18, 2, r.LENEIN);
    r.H1 = field(2, 19, 29, 2, r.H1);
    r.R1 = field(2, 30, 40, 2, r.R1);
    r.H2 = field(2, 41, 51, 2, r.H2);
    r.R2 = field(2, 52, 62, 2, r.R2);
    r.OKD = field(2, 66, 72, 2, r.OKD);
    r.reserved1 = field(2, 73, 79, 2, r.reserved1);
    int32_t medium = 0;
    medium = field(3, 39, 39, 0, medium);
    if (medium >= 1 && medium <= 3)
        kanal::put_text(r.MEDIUM, sizeof r.MEDIUM, word(static_cast<int16_t>(1003 + medium)));
    r.KB = field(3, 46, 50, 2, r.KB);
    r.GEFEIN = field(3, 56, 60, 2, r.GEFEIN);
    if (!bad && kanal::unwritable(r) != nullptr) {
        kanal::report_line(first_line);
        bad = true;
    }
    if (!bad) {
        switch (pipes.add(r)) {
            case kanal::PipeCheck::kSameManhole: unfit(1, 22, 31); break;
            case kanal::PipeCheck::kTwice: unfit(1, 12, 31); break;
            case kanal::PipeCheck::kNone: break;
        }
    }
    return !bad;
}

}  // namespace

namespace kanal {
void isybau_reset() { g_running = 0; }
}  // namespace kanal

int16_t PKTSYNTA(const int16_t& mode, char* name, int32_t name_len) {
    const int32_t n = std::clamp<int32_t>(name_len, 0, 18);
    int32_t used = n;
    while (used > 0 && (name[used - 1] == ' ' || name[used - 1] == '\0')) --used;
    if (std::find(name, name + used, ' ') == name + used) return 0;
    if ((mode & 1) != 0) {
        std::string packed;
        for (int32_t i = 0; i < used; ++i)
            if (name[i] != ' ') packed += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        std::memset(name, ' ', static_cast<size_t>(n));
        std::memcpy(name, packed.data(), packed.size());
    }
    return 1;
}

void ISYEIN(int16_t& options, const char* kfile, int32_t kfile_len, const char* eyfile, int32_t eyfile_len,
            int16_t& set, int32_t& failed) {
    IsyReader reader(options, kanal::trimmed(kfile, kfile_len, 13), kanal::trimmed(eyfile, eyfile_len, 13));
    set = reader.run();
    failed = set > 0 ? 0 : 1;
}

void SC_ISY(const int16_t& options, const char* kfile, int32_t kfile_len, const char* eyfile, int32_t eyfile_len,
            const char* text, int32_t text_len, int16_t& result) {
    result = 0;
    const std::string k = kanal::trimmed(kfile, kfile_len, 13), ey = kanal::trimmed(eyfile, eyfile_len, 13);
    const std::string description = kanal::trimmed(text, text_len, 40);
    VS h = new_header();
    kanal::InfoWindow window;
    K_PROJ project;
    K_PROJI(0, project);
    IS shown;
    (void)IS_INI(0, shown);  // fills a record in memory: answers 0
    kanal::info_message(kanal::info::kReadFile, &shown);
    int16_t opts = options;
    int16_t set = 0;
    int32_t failed = 0;
    ISYEIN(opts, k.data(), static_cast<int32_t>(k.size()), ey.data(), static_cast<int32_t>(ey.size()), set, failed);
    bool written = false;
    if (failed == 0) {
        h.LUN = set;
        int32_t length = 0;
        BLK_DENDE(int16_t{0}, set, length);
        h.NSATZ = length / static_cast<int32_t>(kanal::kRecordSize);
        written = complete_and_write(h, project, description, false, k);
    }
    window.close();
    check_in(h, description);
    if (!written) result = 1;
}

void SC_ISYBA(const int16_t& /*options*/, const char* file, int32_t file_len, const char* text, int32_t text_len,
              int16_t& result) {
    result = 0;
    const std::string name = kanal::trimmed(file, file_len, 13);
    const std::string description = kanal::trimmed(text, text_len, 40);
    VS h = new_header();
    kanal::InfoWindow window;
    h.LUN = BLKDAUF(int16_t{0}, "", 0);
    if (h.LUN <= 0) {
        DOS_ERROR("SC_ISYBA", 8, "BLKDAUF", 7, h.LUN);
        h.LUN = 0;
    }
    File in;
    const int16_t opened = h.LUN > 0 ? in.open(name, int16_t{0}) : int16_t{0};
    if (h.LUN > 0 && opened <= 0) DOS_ERROR("SC_ISYBA", 8, "OPEN", 4, opened);
    K_PROJ project;
    K_PROJI(0, project);
    bool written = false;
    if (in.is_open()) {
        LineReader lines(in.handle());
        bool read_ok = true, ok = true;
        kanal::PipeCheck pipes;
        std::string l[6];
        for (;;) {
            int16_t st = lines.next(l[0]);
            if (st == 1) break;
            if (st != 0) {
                read_ok = false;
                break;
            }
            // A group without a start manhole is read over whole.
            const std::string packed = kanal::manhole_name(cut(l[0], 12, 21));
            const bool skip = packed.empty() || packed == "0";
            for (int i = 1; i < 6 && st == 0; ++i) st = lines.next(l[i]);
            if (st == 1) break;
            if (st != 0) {
                read_ok = false;
                break;
            }
            if (skip) continue;
            IS r;
            const int32_t first_line = lines.number() - 5;
            if (!read_pipe(l, first_line, pipes, r)) continue;
            if (h.NSATZ >= kMaxRecords || !kanal::write_record(h.LUN, h.NSATZ + 1, r)) {
                DOS_ERROR("SC_ISYBA", 8, "BDSHR", 5, int16_t{-1});
                ok = false;
                break;
            }
            ++h.NSATZ;
        }
        if (!read_ok) {
            KAN_MELDUNG m{};
            if (MLD_LES(int16_t{1}, kTxtPointMessages, int16_t{1001}, &m) > 0) {
                kanal::fill(name);
                kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, m.help, int16_t{0});
            }
        } else if (ok) {
            written = complete_and_write(h, project, description, true, name);
        }
    }
    window.close();
    in.close(nullptr);
    check_in(h, description);
    if (!written) result = 1;
}
