// The formula evaluator: numeric parameters of the system are formulas of
// numbers, symbols, built-in functions, array elements and program-provided
// functions joined by arithmetic, comparison and logical operators. It reads
// the formula character by character from a source with the keyword
// scanner's rules (IZCH), computes a 64-bit value and tells what ended it.
//
// It has no exported routine: DPAR is its entry. It only ever computes: the
// only code it calls is what the program itself bound to a symbol.
#pragma once

#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)
namespace velk::formula {

// What ended a formula (non-negative results).
constexpr int16_t kEndBracket = 161;  // a ")" (consumed)
constexpr int16_t kEndWord = 162;     // a new word after a blank (left unread)
constexpr int16_t kEndComma = 163;    // a "," (consumed)
constexpr int16_t kEndLine = 240;     // the end of the line

// Errors (negative results; the parameter readers report them positive).
constexpr int16_t kErrEmpty = -1;         // a "," right at the start
constexpr int16_t kErrCloseBracket = -7;  // a ")" where an operand is expected
constexpr int16_t kErrEndOfLine = -9;     // the line ended where an operand is expected
constexpr int16_t kErrBadChar = -11;      // a character that fits nowhere
constexpr int16_t kErrComma = -12;        // a "," where an operand is expected
constexpr int16_t kErrNotClosed = -14;    // a bracket or argument list not closed by ")"
constexpr int16_t kErrUnknown = -18;      // unknown symbol (name in the message field)
constexpr int16_t kErrWrongKind = -19;    // symbol of the wrong kind
constexpr int16_t kErrRange = -20;        // division by zero, argument out of range
constexpr int16_t kErrIndex = -22;        // array index out of range

// Deepest bracket and argument nesting accepted; deeper is kErrNotClosed.
constexpr int kMaxNesting = 64;
// A number has at most this many digits and points.
constexpr int kMaxNumberChars = 20;

// A line read with the keyword scanner's rules: ch(step) gives the character
// at the position (0 at the end of the line) and moves the position by step,
// except that a positive step does not move it past the end.
class CharSource {
  public:
    virtual int ch(int step) = 0;

  protected:
    ~CharSource() = default;
};

// A source over a text of the caller's: the line ends at its length, at a
// carriage return, a line feed, a zero byte or the comment character
// (0 = none).
class TextSource final : public CharSource {
  public:
    explicit TextSource(std::string_view text, char comment = 0) : text_(text), comment_(comment) {}
    int ch(int step) override;
    int position() const { return pos_; }
    void set_position(int pos) { pos_ = pos; }

  private:
    friend int16_t evaluate(CharSource& source, double& value, int16_t level);  // reads the text in place
    std::string_view text_;
    char comment_;
    int pos_ = 0;
};

// The line of the keyword scanner (ZEILAD) at its scan position.
class ScannerSource final : public CharSource {
  public:
    int ch(int step) override;
};

// Evaluates the formula at the source's position into value (left unchanged
// on an error). level is 0 for a whole formula. Result: an end code or an
// error; on an unknown symbol or a bad index the message field names it.
int16_t evaluate(CharSource& source, double& value, int16_t level = 0);

}  // namespace velk::formula
#pragma GCC visibility pop
