// The lister's file index. Every block but the last starts at a line start:
// after reading 4096 bytes the next block begins behind the last line feed.
// A block without any line feed (a line longer than a block) counts as a
// line of its own and the next block begins right behind it. Index entries
// (first line, offset; 8 bytes each) are kept in a scratch block set.
//
// The block buffer holds exactly the bytes read; lines end at a line feed
// or at the end of those bytes, so a full last block without a final line
// feed needs no room behind it.
#include <algorithm>
#include <cstring>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "velk/le.h"
#include "velk/strutil.h"
#include "vlklst/vlklst.h"

namespace vlklst {
namespace {

constexpr int32_t kEntrySize = 8;

std::string upper(std::string_view s) {
    std::string u(s);
    if (!u.empty()) GROSS(u.data(), static_cast<int32_t>(u.size()), static_cast<int16_t>(u.size()));
    return u;
}

}  // namespace

ListFile::ListFile() : buffer_(new char[kBlockSize]) {}

ListFile::~ListFile() {
    // the list file, read only: nothing to lose
    if (file_ > 0) (void)C_CLOSE(file_);
    if (set_ > 0) {
        const int16_t release = 2;
        // the block set of the listing in memory: nothing stored
        (void)BLKDZU(release, set_);
    }
}

int16_t ListFile::open(const std::string& name) {
    std::string n = name;
    const int16_t mode = 0x40;  // read; others may read and write
    const int16_t h = C_OPEN(n.data(), static_cast<int32_t>(n.size()), mode);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    file_ = h;
    return 0;
}

bool ListFile::entry(int32_t block, Entry& e) const {
    uint8_t raw[kEntrySize] = {};
    int32_t position = (block - 1) * kEntrySize;
    const int16_t count = kEntrySize;
    if (BDLES(set_, position, velk::to_addr(raw), count) != kEntrySize) return false;
    e.first_line = velk::get_i32(raw);
    e.offset = velk::get_i32(raw + 4);
    return true;
}

ListFile::Indexed ListFile::index(const std::function<bool(int64_t)>& progress) {
    const int16_t scratch = 0;
    set_ = BLKDAUF(scratch, "", 0);
    if (set_ <= 0) return Indexed::kStopped;
    int32_t offset = 0;
    int32_t current = 0;  // characters of the line being read
    const int32_t size = C_LSEEK(file_, 0, 2);
    for (;;) {
        if (blocks_ == kMaxBlocks) return offset < size ? Indexed::kTooLarge : Indexed::kDone;
        uint8_t raw[kEntrySize];
        velk::put_le32(raw, static_cast<uint32_t>(lines_ + 1));
        velk::put_le32(raw + 4, static_cast<uint32_t>(offset));
        int32_t position = blocks_ * kEntrySize;
        const int16_t count = kEntrySize;
        if (BDSHR(set_, position, velk::to_addr(raw), count) != kEntrySize) return Indexed::kStopped;
        if (C_LSEEK(file_, offset, 0) < 0) break;
        const int32_t got = C_READ4(file_, velk::to_addr(buffer_.get()), kBlockSize);
        if (got <= 0) break;
        ++blocks_;
        int32_t last_feed = -1;
        current = 0;
        for (int32_t i = 0; i < got; ++i) {
            const char c = buffer_[static_cast<size_t>(i)];
            if (c == '\n') {
                ++lines_;
                longest_ = std::max(longest_, current);
                current = 0;
                last_feed = i;
            } else if (c != '\r') {
                ++current;
            }
        }
        if (got < kBlockSize) {
            if (current > 0) {
                ++lines_;
                longest_ = std::max(longest_, current);
            }
            break;
        }
        if (last_feed < 0) {
            ++lines_;
            longest_ = std::max(longest_, kBlockSize);
            offset += got;
        } else {
            offset += last_feed + 1;
        }
        if (progress && !progress(offset)) return Indexed::kStopped;
    }
    buffer_block_ = 0;
    return Indexed::kDone;
}

int32_t ListFile::block_of(int32_t line) const {
    int32_t low = 1, high = blocks_, found = 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        Entry e{};
        if (!entry(mid, e)) break;
        if (e.first_line <= line) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

bool ListFile::load_block(int32_t block) {
    if (block == buffer_block_) return true;
    Entry e{};
    if (!entry(block, e) || C_LSEEK(file_, e.offset, 0) < 0) return false;
    const int32_t got = C_READ4(file_, velk::to_addr(buffer_.get()), kBlockSize);
    if (got < 0) return false;
    buffer_block_ = block;
    buffer_bytes_ = got;
    cursor_line_ = e.first_line;
    cursor_pos_ = 0;
    return true;
}

std::string_view ListFile::full_line(int32_t n) {
    if (n < 1 || n > lines_) return {};
    const int32_t block = block_of(n);
    if (block != buffer_block_ || cursor_line_ > n) {
        buffer_block_ = 0;
        if (!load_block(block)) return {};
    }
    const char* data = buffer_.get();
    while (cursor_line_ < n) {
        const void* feed = std::memchr(data + cursor_pos_, '\n', static_cast<size_t>(buffer_bytes_ - cursor_pos_));
        if (feed == nullptr) return {};
        cursor_pos_ = static_cast<int32_t>(static_cast<const char*>(feed) - data) + 1;
        ++cursor_line_;
    }
    int32_t end = cursor_pos_;
    while (end < buffer_bytes_ && data[end] != '\n') ++end;
    return std::string_view(data + cursor_pos_, static_cast<size_t>(end - cursor_pos_));
}

std::string ListFile::line(int32_t n) {
    const std::string_view whole = full_line(n);
    std::string shown;
    for (char c : whole) {
        if (c == '\r') break;
        if (shown.size() == static_cast<size_t>(kShownColumns)) break;
        shown.push_back(c);
    }
    return shown;
}

bool ListFile::find(const std::string& text, bool ignore_case, int32_t& line, int32_t& column,
                    const std::function<bool()>& stop) {
    if (text.empty()) return false;
    const std::string wanted = ignore_case ? upper(text) : text;
    int32_t block_seen = buffer_block_;
    for (int32_t n = std::max(line, 1), from = std::max(column, 1); n <= lines_; ++n, from = 1) {
        std::string_view whole = full_line(n);
        if (buffer_block_ != block_seen) {
            block_seen = buffer_block_;
            if (stop && stop()) return false;
        }
        const size_t cr = whole.find('\r');
        if (cr != std::string_view::npos) whole = whole.substr(0, cr);
        if (static_cast<size_t>(from - 1) >= whole.size()) continue;
        const std::string hay = ignore_case ? upper(whole) : std::string(whole);
        const size_t at = hay.find(wanted, static_cast<size_t>(from - 1));
        if (at == std::string::npos) continue;
        line = n;
        column = static_cast<int32_t>(at) + 1;
        return true;
    }
    return false;
}

}  // namespace vlklst
