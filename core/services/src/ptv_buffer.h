// The text-with-variables buffer as a class: the one process-wide instance
// behind the PTV routines, and private instances for protocol lines that must
// not disturb a message half-way through being filled.
#pragma once

#include <cstdint>
#include <string_view>

namespace velk::ptv {

constexpr int16_t kCapacity = 5120;
constexpr int16_t kNoPlace = 9;
constexpr char kAttributeSwitch = 14;
constexpr char kDefaultSwitch = 15;

struct Place {
    int16_t position = 0;  // 1-based, 0 = none left
    int16_t width = 0;
    int16_t decimals = 0;
    int16_t optional = 0;  // "?" after the point
};

class Buffer {
  public:
    // Replaces the content (at most the capacity); scan position reset.
    void load(std::string_view bytes);
    void clear() {
        length_ = 0;
        scan_ = 0;
    }

    // The next placeholder after the scan position. Flags as PTVIND:
    // 1 blank the run, 2 leave the scan position.
    Place find(int16_t flags);
    // Puts `text` at `position` in place of `width` characters.
    void insert(int16_t position, int16_t width, std::string_view text);

    // The fillers: 0, or 9 when no placeholder is left.
    int16_t fill_text(std::string_view text);
    int16_t fill_int(int32_t value);
    int16_t fill_real(double value);

    std::string_view view() const { return {data_, static_cast<size_t>(length_)}; }
    char* data() { return data_; }
    int16_t length() const { return length_; }
    int16_t scan() const { return scan_; }
    void set_length(int16_t n) { length_ = n < 0 ? 0 : (n > kCapacity ? kCapacity : n); }
    void set_scan(int16_t s) { scan_ = s; }

  private:
    char data_[kCapacity] = {};
    int16_t length_ = 0;
    int16_t scan_ = 0;
};

}  // namespace velk::ptv
