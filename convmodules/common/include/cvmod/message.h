// A message of a converter module: to the protocol and to the window, a
// fixed text by its number, a text with values filled into its "#" places
// in order. Goes through the module's report hooks (cvmod/report.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace cvmod {

// One value for a "#" place: a text, a 16-bit or a 32-bit number.
class Insert {
  public:
    Insert(const char* text) : text_(text) {}  // NOLINT: a place takes a text as it is
    // All the characters of `text`; it must outlive the message.
    Insert(const std::string& text)  // NOLINT: as above
        : text_(text.data()), number_(static_cast<int32_t>(text.size())), kind_(Kind::kSized) {}
    Insert(int16_t number) : number_(number), kind_(Kind::kShort) {}
    Insert(int32_t number) : number_(number), kind_(Kind::kLong) {}
    void fill() const;

  private:
    enum class Kind { kText, kSized, kShort, kLong };
    const char* text_ = nullptr;
    int32_t number_ = 0;
    Kind kind_ = Kind::kText;
};

// Text n to the protocol and the window, its places filled from `inserts`.
void say(int16_t n, std::initializer_list<Insert> inserts = {});
// Text n (one line) into the text buffer, its places filled; not shown.
void load(int16_t n, std::initializer_list<Insert> inserts);

}  // namespace cvmod
