// A key-field level of one's own. TASTEB opens a level (a key-field table in
// the active window) and TASTER closes "the table of the active group",
// whoever opened it: a caller whose level did not open would close someone
// else's, and one whose window changed meanwhile another group's. A level
// opened here is known by a token that names its table alone, so closing it
// closes that table or nothing.
#pragma once

#include <cstdint>

namespace screen {

// Opens a level as TASTEB(mode, options, n) does. The level's token (above
// 0); 0 for a mode that opens nothing (TASTEB's modes other than 0 and 1);
// negative: TASTEB's failure (registry full, memory refused, no room in
// INKEY's input objects), nothing opened.
[[nodiscard]] __attribute__((visibility("default"))) int32_t open_key_level(int16_t mode, int16_t options, int16_t n);
// Closes the level of that token: 0; kPozUnknown (nothing closed) for a
// token of no level (0 or negative: one that did not open) or of one that
// is gone already (its window closed), also when another table took its
// handle since.
__attribute__((visibility("default"))) int16_t close_key_level(int32_t level);

// The level for one scope: opened by the constructor, closed by the
// destructor when it was opened.
class KeyLevel {
  public:
    KeyLevel(int16_t mode, int16_t options, int16_t n) : level_(open_key_level(mode, options, n)) {}
    ~KeyLevel() { close(); }
    KeyLevel(const KeyLevel&) = delete;
    KeyLevel& operator=(const KeyLevel&) = delete;

    bool opened() const { return level_ > 0; }
    // The opening's answer: the token, 0 or the failure.
    int32_t status() const { return level_; }
    void close() {
        if (level_ > 0) close_key_level(level_);
        level_ = 0;
    }

  private:
    int32_t level_;
};

}  // namespace screen
