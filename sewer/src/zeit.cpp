// The KanZEIT and KanFLUT import: an interface file of numbered record
// kinds, one group of records per pipe number, becomes a network file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/completion.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/writer.h"
#include "screen/registry.h"

namespace kanal {

void report_field(int16_t message, int16_t line, int16_t first, int16_t last) {
    int16_t packed = 0;
    SC_SPALTEN(first, last, packed);
    int32_t a = line;  // line numbers travel as 32-bit values
    int16_t b = packed;
    POZ_NCALL(message, "SC_MELD", 7, &a, &b);
}

std::string field_of(const std::string& line, size_t first, size_t last) {
    std::string s = line;
    if (s.size() < last) s.resize(last, ' ');
    return s.substr(first - 1, last - first + 1);
}

// A number in a Fortran field: blanks read as 0; without a decimal point the
// last `decimals` digits are the decimals. False when it is no number.
bool read_number(const std::string& text, int decimals, double& value) {
    std::string t;
    for (char c : text)
        if (c != ' ') t += c;
    if (t.empty()) {
        value = 0;
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    const bool point = t.find('.') != std::string::npos;
    value = point ? v : v / std::pow(10.0, decimals);
    return true;
}

// Blanks removed, upper case.
std::string manhole_name(const std::string& s) {
    std::string n;
    for (char c : s)
        if (c != ' ') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

void put_text(char* target, size_t size, const std::string& value) {
    std::memset(target, ' ', size);
    std::memcpy(target, value.data(), std::min(size, value.size()));
}

}  // namespace kanal

namespace {

constexpr int16_t kLineMax = 400;
constexpr int16_t kMsgField = 1014, kMsgKind = 1008;
constexpr int16_t kWords = 9616;

std::string word(int16_t code) {
    char value[55];
    int16_t length = 0;
    SC_KONST(0, kWords, code, int16_t{10}, value, sizeof value, length);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}

class ZeitImport {
  public:
    ZeitImport(const std::string& name, const std::string& description) : name_(name), text_(description) {
        K_PROJI(0, project_);
        std::memset(h_.NTEXT, ' ', sizeof h_.NTEXT);
        VS_INI(0, h_);
        h_.NETZ = kanal::writer_network();
        h_.FLAG = static_cast<int16_t>((h_.FLAG & ~32) | 2);
        IS_INI(0, cur_);
    }
    // 0 the network file was written; 1 it was not.
    int16_t run();

  private:
    bool number(const std::string& line, size_t first, size_t last, int decimals, double& v) {
        if (kanal::read_number(kanal::field_of(line, first, last), decimals, v)) return true;
        kanal::report_field(kMsgField, line_no_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        return false;
    }
    // The field's value, or the old one when it cannot be read.
    template <typename T>
    T value(const std::string& line, size_t first, size_t last, int decimals, T old) {
        double v = 0;
        return number(line, first, last, decimals, v) ? static_cast<T>(v) : old;
    }
    void flush();
    void handle(const std::string& line, int kind);

    std::string name_, text_;
    K_PROJ project_;
    VS h_;
    IS cur_;
    bool open_ = false;
    bool ok_ = true;
    int16_t line_no_ = 0;
};

void ZeitImport::flush() {
    if (!open_) return;
    std::memcpy(cur_.ISVER, "V007", 4);
    if (h_.NSATZ >= INT16_MAX || !kanal::write_record(h_.LUN, h_.NSATZ + 1, cur_)) {
        DOS_ERROR("SC_ZEIT", 7, "BDSHR", 5, int16_t{-1});
        ok_ = false;
    } else {
        ++h_.NSATZ;
    }
    IS_INI(0, cur_);
    open_ = false;
}

void ZeitImport::handle(const std::string& line, int kind) {
    const auto text = [&](size_t a, size_t b) { return kanal::field_of(line, a, b); };
    switch (kind) {
        case 1:
            kanal::put_text(project_.client, sizeof project_.client, text(13, 67));
            kanal::put_text(project_.number, sizeof project_.number, text(71, 80));
            break;
        case 2: kanal::put_text(project_.text, sizeof project_.text, text(13, 67)); break;
        case 3: text_ = kanal::trimmed(text(13, 42).data(), 30, 30); break;
        case 10: {
            open_ = true;
            const char state = line.size() >= 17 ? line[16] : ' ';
            const char medium = line.size() >= 18 ? line[17] : ' ';
            // A value not listed leaves the field blank rather than taking
            // whatever word was looked up last.
            if (state == '0' || state == '1')
                kanal::put_text(cur_.HSTAT, sizeof cur_.HSTAT, word(state == '0' ? 1002 : 1001));
            if (medium == '0' || medium == '1' || medium == '3')
                kanal::put_text(cur_.MEDIUM, sizeof cur_.MEDIUM,
                                word(medium == '0'   ? 1004
                                     : medium == '1' ? 1005
                                                     : 1006));
            break;
        }
        case 11: {
            kanal::put_text(cur_.HNR, sizeof cur_.HNR, kanal::trimmed(text(1, 10).data(), 10, 10));
            const std::string a = kanal::manhole_name(text(13, 22)), e = kanal::manhole_name(text(23, 32));
            if (a.empty()) kanal::report_field(kMsgField, line_no_, 13, 22);
            if (e.empty()) kanal::report_field(kMsgField, line_no_, 23, 32);
            kanal::put_text(cur_.AKNOT, sizeof cur_.AKNOT, a);
            kanal::put_text(cur_.SKNOT, sizeof cur_.SKNOT, a);
            kanal::put_text(cur_.EKNOT, sizeof cur_.EKNOT, e);
            kanal::put_text(cur_.STR, sizeof cur_.STR, text(33, 48));
            cur_.SA = value(line, 49, 55, 2, cur_.SA);
            cur_.SE = value(line, 56, 62, 2, cur_.SE);
            cur_.OKD = value(line, 63, 69, 2, cur_.OKD);
            cur_.reserved1 = value(line, 70, 76, 2, cur_.reserved1);
            break;
        }
        case 12: {
            cur_.LENEIN = value(line, 13, 18, 2, cur_.LENEIN);
            cur_.GEFEIN = value(line, 19, 23, 1, cur_.GEFEIN);
            double code = 0;
            if (number(line, 24, 26, 0, code)) {
                kanal::put_text(cur_.PROART, sizeof cur_.PROART, std::to_string(static_cast<int>(code)));
                if (static_cast<int>(code) == 0) cur_.PKZ = 0;
            }
            cur_.HPROF = value(line, 27, 30, 0, cur_.HPROF);
            cur_.BPROF = value(line, 31, 34, 0, cur_.BPROF);
            kanal::put_text(cur_.MAT, sizeof cur_.MAT, text(35, 37));
            cur_.KB = value(line, 38, 41, 1, cur_.KB);
            break;
        }
        case 13: {
            double n = 0;
            if (number(line, 13, 13, 0, n)) {
                const std::string digit = std::to_string(static_cast<int>(n));
                kanal::put_text(cur_.AEZNR, sizeof cur_.AEZNR, digit);
                kanal::put_text(cur_.FLNR, sizeof cur_.FLNR, digit);
            }
            cur_.FLGR = value(line, 14, 19, 0, cur_.FLGR);
            double paved = 0;
            if (number(line, 20, 24, 0, paved))
                cur_.FLBEF = static_cast<int16_t>(std::clamp(std::lround(paved), -32768L, 32767L));
            cur_.FLEW = value(line, 32, 35, 0, cur_.FLEW);
            break;
        }
        case 15:
            cur_.QTEIL = value(line, 55, 62, 2, cur_.QTEIL);
            cur_.VTEIL = value(line, 63, 67, 2, cur_.VTEIL);
            cur_.QVOLL = value(line, 68, 75, 2, cur_.QVOLL);
            cur_.VVOLL = value(line, 76, 80, 2, cur_.VVOLL);
            break;
        case 17:
            cur_.EHA = value(line, 13, 18, 2, cur_.EHA);
            cur_.WSA = value(line, 19, 24, 2, cur_.WSA);
            cur_.EHE = value(line, 43, 48, 2, cur_.EHE);
            cur_.WSE = value(line, 49, 54, 2, cur_.WSE);
            break;
        default: break;
    }
}

int16_t ZeitImport::run() {
    h_.LUN = BLKDAUF(int16_t{0}, "", 0);
    if (h_.LUN <= 0) {
        DOS_ERROR("SC_ZEIT", 7, "BLKDAUF", 7, int16_t{h_.LUN});
        return 1;
    }
    std::string file = name_;
    const int16_t in = C_OPEN(file.data(), static_cast<int32_t>(file.size()), int16_t{0});
    if (in <= 0) {
        DOS_ERROR("SC_ZEIT", 7, "OPEN", 4, in);
        BLKDZU(int16_t{2}, int16_t{h_.LUN});
        return 1;
    }
    std::string key;
    bool read_ok = true;
    for (;;) {
        char buf[kLineMax];
        std::memset(buf, ' ', sizeof buf);
        int16_t length = 0;
        const int16_t st = C_LREAD(in, buf, kLineMax, length);
        if (st == 1) break;
        if (st != 0) {
            read_ok = false;
            break;
        }
        ++line_no_;
        const std::string line(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, kLineMax)));
        const std::string this_key = kanal::field_of(line, 1, 10);
        const std::string kind_text = kanal::field_of(line, 11, 12);
        double kind = 0;
        if (!kanal::read_number(kind_text, 0, kind) || kind == 0) {
            int32_t a = line_no_;
            int16_t b = 0;
            POZ_NCALL(kMsgKind, "SC_MELD", 7, &a, &b);
            // Still handled by its two characters.
            kind = (std::isdigit(static_cast<unsigned char>(kind_text[0])) &&
                    std::isdigit(static_cast<unsigned char>(kind_text[1])))
                       ? (kind_text[0] - '0') * 10 + (kind_text[1] - '0')
                       : 0;
        }
        if (this_key != key) flush();
        key = this_key;
        handle(line, static_cast<int>(kind));
    }
    if (C_CLOSE(in) != 0) DOS_ERROR("SC_ZEIT", 7, "CLOSE", 5, int16_t{-1});
    int16_t result = 1;
    if (!read_ok) {
        KAN_MELDUNG m{};
        if (MLD_LES(int16_t{1}, int16_t{9628}, int16_t{1001}, &m) > 0) {
            kanal::fill(name_);
            kanal::show(int16_t{256}, int16_t{0}, int16_t{-1}, m.help, int16_t{0});
        }
    } else {
        flush();
        SC_ENDS(0, h_);
        SC_SPKT(0, h_);
        if (ok_ && SC_PAR(0, h_) == 0) {
            SC_KOPF(0);
            SC_PROJEKT(0, project_);
            SC_NETZ(int16_t{h_.NETZ}, h_, text_.data(), static_cast<int32_t>(text_.size()));
            for (int32_t i = 1; i <= h_.NSATZ; ++i) {
                IS r;
                if (!kanal::read_record(h_.LUN, i, r)) {
                    DOS_ERROR("SC_ZEIT", 7, "BDLES", 5, int16_t{-1});
                    ok_ = false;
                    break;
                }
                SC_SCHACHT(0, r);
                if (std::memcmp(r.EKNOT, "$$END", 5) != 0) SC_HALTUNG(0, r);
            }
            result = ok_ && kanal::writer_ok() ? 0 : 1;
        }
    }
    if (BLKDZU(int16_t{2}, int16_t{h_.LUN}) != 0) DOS_ERROR("SC_ZEIT", 7, "BLKDZU", 6, int16_t{-1});
    h_.LUN = 0;
    kanal::put_text(h_.NTEXT, sizeof h_.NTEXT, text_);
    int16_t st = 0;
    KANVER(int16_t{2}, h_, st);
    return result;
}

}  // namespace

void SC_ZEIT(const int16_t& /*mode*/, const char* name, int32_t name_len, const char* description,
             int32_t description_len, int16_t& result) {
    ZeitImport run(kanal::trimmed(name, name_len, 13), kanal::trimmed(description, description_len, 40));
    result = run.run();
}
