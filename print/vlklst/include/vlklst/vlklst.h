// The file lister: shows a text file read-only in a screen area with
// scrolling, line numbers, a text search and going to a line. The file is
// indexed once in blocks of 4096 bytes that start at line starts; only the
// block holding a wanted line is read afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "velk/abi.h"

// mode 0 whole screen, 1 centred, 2 the area given (others count as 0);
// row, column, height and width are written back for modes 0 and 1. help:
// the page of "Aktuelle Hilfe" (0: the lister's own). result: 0 ended by
// the user, the negative open error, or 99 (nothing shown or stopped).
VELK_EXPORT void VELK_LIST(const int16_t& mode, int16_t& row, int16_t& column, int16_t& height, int16_t& width,
                           const char* name, int32_t name_len, const int16_t& help, int16_t& result);

#pragma GCC visibility push(default)
namespace vlklst {

constexpr int32_t kBlockSize = 4096;
constexpr int32_t kMaxBlocks = 4000;
constexpr int32_t kShownColumns = 300;

// An indexed file. The index lives in a scratch block set of the block
// system; the one block read last is kept in memory.
class ListFile {
  public:
    enum class Indexed { kDone, kTooLarge, kStopped };

    ListFile();
    ~ListFile();
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // 0, or the negative error of the open.
    int16_t open(const std::string& name);
    // Builds the index; `progress` gets the offset reached and answers
    // false to stop.
    Indexed index(const std::function<bool(int64_t)>& progress = {});
    int32_t lines() const { return lines_; }
    int32_t blocks() const { return blocks_; }
    // Length of the longest line (carriage returns not counted).
    int32_t longest() const { return longest_; }
    // Line n (from 1) as shown: at most 300 characters, without CR and LF.
    std::string line(int32_t n);
    // Line n whole, as far as its block holds it.
    std::string_view full_line(int32_t n);
    // Finds `text` from line `line`, column `column` (from 1) on; on a
    // match both are set to its place. `stop` is asked once per block.
    bool find(const std::string& text, bool ignore_case, int32_t& line, int32_t& column,
              const std::function<bool()>& stop = {});

  private:
    struct Entry {
        int32_t first_line;
        int32_t offset;
    };
    bool entry(int32_t block, Entry& e) const;
    bool load_block(int32_t block);
    int32_t block_of(int32_t line) const;

    int16_t file_ = 0;
    int16_t set_ = 0;
    int32_t blocks_ = 0;
    int32_t lines_ = 0;
    int32_t longest_ = 0;
    int32_t buffer_block_ = 0;  // 0: nothing loaded
    int32_t buffer_bytes_ = 0;
    int32_t cursor_line_ = 0;  // line found last in the buffer and where it starts
    int32_t cursor_pos_ = 0;
    std::unique_ptr<char[]> buffer_;
};

namespace test {
// 0 when text n holds the expected date, else the message to show.
int16_t text_check(int16_t n, const std::string& expected);
}  // namespace test

}  // namespace vlklst
#pragma GCC visibility pop
