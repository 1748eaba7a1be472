// The import driver and the format check of import files.
#include "kanal/import.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/writer.h"
#include "screen/registry.h"
#include "velk/params.h"
#include "velk/tokens.h"

namespace {

constexpr int16_t kNoMatch = 500;
constexpr int16_t kLineMax = 400;
constexpr int16_t kMsgEndOfFile = 1012, kMsgWrongFormat = 1013, kMsgNewFormat = 1016, kMsgNoHydraulic = 1017,
                  kMsgNotNew = 1018, kMsgBadHydraulic = 1019;

// A finding for the import protocol; nothing when no protocol is open.
void report(int16_t message, int16_t line) {
    int16_t a = line, b = 0;
    POZ_NCALL(message, "SC_MELD", 7, &a, &b);
}

// A text file read line by line; the line number counts the lines read.
class Lines {
  public:
    explicit Lines(std::string name) : name_(std::move(name)) {
        handle_ = C_OPEN(name_.data(), static_cast<int32_t>(name_.size()), int16_t{0});
    }
    ~Lines() { close(nullptr); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    bool open() const { return handle_ > 0; }
    int16_t handle() const { return handle_; }
    // 0 a line, 1 the end, else the read status.
    int16_t next(std::string& line) {
        char buf[kLineMax];
        std::memset(buf, ' ', sizeof buf);
        int16_t length = 0;
        const int16_t st = C_LREAD(handle_, buf, kLineMax, length);
        if (st == 0) {
            ++number_;
            line.assign(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, kLineMax)));
        }
        return st;
    }
    int16_t number() const { return number_; }
    void close(const char* where) {
        if (handle_ <= 0) return;
        if (C_CLOSE(handle_) != 0 && where != nullptr)
            DOS_ERROR(name_.data(), static_cast<int32_t>(name_.size()), where, static_cast<int32_t>(std::strlen(where)),
                      int16_t{-1});
        handle_ = 0;
    }

  private:
    std::string name_;
    int16_t handle_ = 0;
    int16_t number_ = 0;
};

// Columns first..last (from 1) of the line, blank where the line is short.
std::string columns(const std::string& line, size_t first, size_t last) {
    std::string s = line;
    if (s.size() < last) s.resize(last, ' ');
    return s.substr(first - 1, last - first + 1);
}

bool number_in(const std::string& field) {
    ZEILAD(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(field.size()));
    double value = 0;
    int16_t status = 0;
    DPAR(value, status);
    return status == 0;
}

bool nonzero_integer_in(const std::string& field) {
    ZEILAD(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(field.size()));
    int16_t value = 0, status = 0;
    IPAR(value, status);
    return status == 0 && value != 0;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool starts(const std::string& line, const char* prefix) { return line.compare(0, std::strlen(prefix), prefix) == 0; }

int16_t check_isybau_old(Lines& in) {
    std::string kinds[3];
    for (int i = 0; i < 3; ++i) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            return kNoMatch;
        }
        if (st != 0) {
            DOS_ERROR("SC_FORMA", 8, "SC_F10", 6, st);
            return st < 0 ? st : kNoMatch;
        }
        kinds[i] = upper(columns(line, 1, 4));
        if (kinds[i][0] != 'K') {
            report(kMsgWrongFormat, in.number());
            return kNoMatch;
        }
    }
    if (kinds[2] == kinds[1]) return 3;
    report(kinds[2] == "KS 1" ? kMsgNewFormat : kMsgWrongFormat, in.number());
    return kNoMatch;
}

int16_t check_hydraulic(const std::string& name, int16_t line) {
    if (FILEXI(std::string(name).data(), static_cast<int32_t>(name.size())) != 1) {
        report(kMsgNoHydraulic, line);
        return 4;
    }
    Lines in(name);
    if (!in.open()) {
        DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), "SC_F30", 6, in.handle());
        return 6;
    }
    int16_t result = 5;
    static const char* const kStarts[4] = {"EY", "EY", "EA 1", "ES 1"};
    for (int i = 0; i < 4; ++i) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            result = 6;
            continue;
        }
        if (st != 0) {
            DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), "SC_F35", 6, st);
            result = 6;
            break;
        }
        if (!starts(line, kStarts[i])) {
            report(kMsgBadHydraulic, in.number());
            result = 6;
            break;
        }
    }
    in.close("SC_F38");
    return result;
}

int16_t check_isybau_new(Lines& in, const std::string& hydraulic) {
    static const char* const kStarts[5] = {"K ", "K ", "KS 1", "KS 2", "KS 3"};
    for (const char* prefix : kStarts) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            return kNoMatch;
        }
        if (st != 0) {
            DOS_ERROR("SC_FORMA", 8, "SC_F15", 6, st);
            return st < 0 ? st : kNoMatch;
        }
        if (!starts(line, prefix)) {
            report(kMsgNotNew, in.number());
            return kNoMatch;
        }
    }
    if (hydraulic.compare(0, 8, "????????") == 0) return 4;
    return check_hydraulic(hydraulic, in.number());
}

}  // namespace

int16_t SC_FORMA(const int16_t& origin, const char* name, int32_t name_len, const char* hydraulic,
                 int32_t hydraulic_len) {
    const std::string file = kanal::trimmed(name, name_len, 13);
    const std::string eyfile = kanal::trimmed(hydraulic, hydraulic_len, 13);
    if (origin < 1 || origin > 5) return kNoMatch;
    Lines in(file);
    if (!in.open()) {
        DOS_ERROR(file.data(), static_cast<int32_t>(file.size()), "SC_FO 05", 8, in.handle());
        return in.handle() < 0 ? in.handle() : kNoMatch;
    }
    int16_t result = kNoMatch;
    if (origin == 1 || origin == 2) {
        std::string line;
        const int16_t st = in.next(line);
        const bool valid =
            st == 0 && (origin == 1 ? number_in(columns(line, 42, 48)) : nonzero_integer_in(columns(line, 11, 12)));
        if (valid)
            result = origin;
        else
            report(kMsgWrongFormat, in.number());
    } else if (origin == 3) {
        result = check_isybau_old(in);
    } else {
        result = check_isybau_new(in, eyfile);
    }
    in.close("SC_F40");
    return result;
}
