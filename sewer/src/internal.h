// Shared helpers and text numbers of the sewer library's own sources.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "kanal/keywords.h"
#include "kanal/network.h"
#include "kanal/record.h"

namespace kanal {

// Texts of the library's table.
constexpr int16_t kTxtDate = 9500;
constexpr int16_t kTxtInvalidName = 9581;    // "... # ist #!" for a name not found
constexpr int16_t kTxtAmbiguousName = 9582;  // for a name differing in its rest
constexpr int16_t kTxtKindKeyword = 9590;
constexpr int16_t kTxtKindFile = 9605;
constexpr int16_t kTxtCheckMessages = 9606;
constexpr int16_t kTxtTooOld = 9644;
constexpr int16_t kTxtNoEntry = 9646;
constexpr int16_t kTxtSyntax = 9651;
constexpr int16_t kTxtFatal = 9700;
constexpr int16_t kHelpFatal = 9701;
constexpr int16_t kTxtFileTooOld = 9702;
constexpr int16_t kHelpKan = 9903;
// Texts of the system's table.
constexpr int16_t kTxtSysError = 30101;
constexpr int16_t kTxtDbError = 31761;
constexpr int16_t kTxtDbLocked = 31765;

// Looks a name up in keyword table 1 to 11 as KAN_KENL mode 2 does (its
// first 10 characters count) and gives its status; found is the table's
// entry (null unless the status is 0), index the area index of its leading
// digits (0 when none). Throws std::bad_alloc when the tables cannot be
// loaded, for the caller's own refusal answer.
int16_t match_name(int table, std::string_view name, const KAN_ENTRY*& found, int16_t& index);

// The records of a network as the geometry reads them: record n (from 1),
// valid until the next call; null when it cannot be read.
class RecordSource {
  public:
    virtual const IS* get(int32_t n) = 0;

  protected:
    ~RecordSource() = default;
};
// ROHRLAEN, KANDURCH and FUSOHLE over any source of records.
double wall_length(const VS& header, RecordSource& records, const IS& record);
int16_t manhole_size(RecordSource& records, const IS& record);
float foundation_base(RecordSource& records, const IS& record);

// The text up to its first zero byte and at most max characters, trailing
// blanks removed.
std::string trimmed(const char* text, int32_t len, int32_t max);
// Makes the text the message text of the text-with-variables buffer.
void load_message(const std::string& text);
// Fills the next "#" place; an empty text as one blank.
void fill(const std::string& text);
// A box of the buffer (n -1) or of text n.
int16_t show(int16_t kind, int16_t position, int16_t n, int16_t help, int16_t object);
// One line on the protocol unit.
void protocol(const std::string& line);

// Import file helpers. Columns first..last (from 1) of a line, blank where
// it is short.
std::string field_of(const std::string& line, size_t first, size_t last);
// A number in a Fortran field: blanks ignored, a blank field 0; without a
// decimal point the last `decimals` digits are the decimals. False when it
// is no number.
bool read_number(const std::string& text, int decimals, double& value);
// A manhole name of an import file as the network file reader keys it:
// blanks removed, upper case.
std::string manhole_name(const std::string& s);
// The value blank-padded (or cut) into a text field.
void put_text(char* target, size_t size, const std::string& value);
// The value in the target's type; false (target unchanged) when it is
// outside the type's range.
template <typename T>
bool store(double value, T& target) {
    if constexpr (std::is_integral_v<T>) {
        const double whole = std::trunc(value);
        if (!(whole >= static_cast<double>(std::numeric_limits<T>::min()) &&
              whole <= static_cast<double>(std::numeric_limits<T>::max())))
            return false;
        target = static_cast<T>(whole);
    } else {
        if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<T>::max()))) return false;
        target = static_cast<T>(value);
    }
    return true;
}
// A faulty field (message 1014 with its columns) or a faulty line (1008)
// for the import protocol.
void report_field(int16_t message, int32_t line, int16_t first, int16_t last);
void report_line(int32_t line);

// The next line of an import file, cut at its kImportLine characters: the
// rest of a longer line is passed over, never read as a line of its own.
// `length` gets the line's full length. 0 a line, 1 the end, else the read
// status.
constexpr int16_t kImportLine = 400;
[[nodiscard]] int16_t read_cut_line(int16_t handle, std::string& line, int32_t& length);

// What the network file writer writes as it stands, so that the reader
// takes it back: a real in F12.3 or an integer in `width` places (no
// asterisks), a text between quotes (no quote, no line end), a manhole name
// as a plain word (no mark of the parameter reader, no control character,
// not the outfall mark "$$END").
bool fits_real(double value);
bool fits_integer(double value, int width);
bool quotable(const std::string& text);
bool valid_manhole(const std::string& name);
// The first value of an import record (its pipe, its start manhole and the
// end manhole it hands to an end record) that the writer cannot write as
// it stands; nullptr when there is none.
const char* unwritable(const IS& record);

// The pipes an import keeps: a pipe from a manhole to itself, or a second
// pipe between the same two manholes, is refused by the reader.
class PipeCheck {
  public:
    enum Fault { kNone, kSameManhole, kTwice };
    // Enters the pipe of the record (names as the reader keys them).
    Fault add(const IS& record);

  private:
    std::unordered_set<std::string> pipes_;
};

// The point of a manhole number (blank-padded field) from the point
// database: its index and coordinates; the database's status, 0 found.
int16_t manhole_point(char* number, int32_t number_len, int32_t& index, double& x, double& y, double& z);

// A line of the information window's text table, trailing blanks cut.
std::string info_text(int16_t message);
// The information window "SC_INFO" of one import: made and opened when
// constructed (a failure to make it is reported), closed and deleted by
// close() or at the end of its scope.
class InfoWindow {
  public:
    InfoWindow();
    ~InfoWindow() { close(); }
    InfoWindow(const InfoWindow&) = delete;
    InfoWindow& operator=(const InfoWindow&) = delete;
    void close();

  private:
    int16_t object_ = 0;
};
// A message to the information window with the record it shows (or null);
// nothing while there is no window.
void info_message(int16_t message, IS* record);
// The label and a running number in the open information window, if any.
void info_progress(const std::string& label, int32_t number);

}  // namespace kanal
