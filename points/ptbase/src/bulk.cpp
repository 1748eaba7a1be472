// The write-back caches of bulk loading (see bulk.h). A file's blocks live in
// slots found through a table by block number; when every slot is taken, the
// clock hand picks one not used lately and writes it back first.
#include "bulk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/files.h"
#include "ptbase/pdb.h"

namespace ptbase::bulk {

// 64 KiB blocks, at most 64 MiB per file: an index of a million points
// stays whole in memory, a larger one keeps the blocks it uses most.
constexpr int kDefaultShift = 16;
constexpr uint32_t kDefaultBlocks = 1024;

class Cache {
  public:
    Cache(int32_t handle, int shift, uint32_t blocks)
        : handle_(handle), shift_(shift), block_(1u << shift), limit_(blocks) {
        const int64_t on_disk = plat::file_size(handle);
        disk_ = on_disk > 0 ? on_disk : 0;
        size_ = disk_;
    }
    int32_t handle() const { return handle_; }
    int64_t size() const { return size_; }

    bool read(int64_t offset, uint8_t* buf, uint32_t count) {
        if (failed_ || offset < 0 || offset + count > size_) return false;
        // Most transfers stay inside the block met last.
        if (offset >= last_start_ && offset + count <= last_start_ + block_ && count > 0) {
            std::memcpy(buf, last_->bytes.get() + (offset & (block_ - 1)), count);
            last_->used = true;
            return true;
        }
        while (count > 0) {
            const int64_t b = offset >> shift_;
            const auto at = static_cast<uint32_t>(offset & (block_ - 1));
            const uint32_t n = std::min(count, block_ - at);
            Slot* s = slot(b, true);
            if (s == nullptr) return false;
            std::memcpy(buf, s->bytes.get() + at, n);
            buf += n;
            offset += n;
            count -= n;
        }
        return true;
    }

    bool write(int64_t offset, const uint8_t* buf, uint32_t count) {
        if (failed_ || offset < 0) return false;
        if (offset >= last_start_ && offset + count <= last_start_ + block_ && count > 0) {
            std::memcpy(last_->bytes.get() + (offset & (block_ - 1)), buf, count);
            last_->dirty = last_->used = true;
            size_ = std::max(size_, offset + count);
            return true;
        }
        while (count > 0) {
            const int64_t b = offset >> shift_;
            const auto at = static_cast<uint32_t>(offset & (block_ - 1));
            const uint32_t n = std::min(count, block_ - at);
            // A block written whole needs nothing from the file.
            Slot* s = slot(b, n < block_);
            if (s == nullptr) return false;
            std::memcpy(s->bytes.get() + at, buf, n);
            s->dirty = true;
            buf += n;
            offset += n;
            count -= n;
            size_ = std::max(size_, offset);
        }
        return true;
    }

    uint8_t* bytes_at(int64_t offset, uint32_t count, bool change) {
        if (failed_ || offset < 0 || count == 0 || offset + count > size_) return nullptr;
        int64_t b;
        Slot* s = nullptr;
        if (offset + count <= INT32_MAX) {
            // Offsets below 2 GiB, the common case, in 32-bit arithmetic;
            // a block the table holds is taken from it directly.
            const auto at = static_cast<uint32_t>(offset);
            const uint32_t b32 = at >> shift_;
            if (((at + count - 1) >> shift_) != b32) return nullptr;
            b = b32;
            if (b32 < where_.size() && where_[b32] >= 0) {
                s = &slots_[static_cast<size_t>(where_[b32])];
                meet(b, s);
            }
        } else {
            b = offset >> shift_;
            if (((offset + count - 1) >> shift_) != b) return nullptr;
        }
        if (s == nullptr) s = b == last_block_ ? last_ : slot(b, true);
        if (s == nullptr) return nullptr;
        s->used = true;
        if (change) s->dirty = true;
        return s->bytes.get() + (offset & (block_ - 1));
    }

    // Writes back every dirty block, lowest first. Picked one by one, not
    // sorted into a list: a close must not fail for memory.
    bool write_back() {
        if (failed_) return false;
        for (int64_t after = -1;;) {
            Slot* next = nullptr;
            for (Slot& s : slots_)
                if (s.block > after && s.dirty && (next == nullptr || s.block < next->block)) next = &s;
            if (next == nullptr) return true;
            if (!store(*next)) return false;
            after = next->block;
        }
    }

  private:
    struct Slot {
        int64_t block = -1;
        bool dirty = false;
        bool used = false;  // met since the clock hand last passed
        std::unique_ptr<uint8_t[]> bytes;
    };

    // The slot of block b, loaded from the file when `load` (else its bytes
    // are about to be overwritten whole); nullptr when a transfer failed.
    Slot* slot(int64_t b, bool load) {
        if (b < static_cast<int64_t>(where_.size())) {
            const int32_t k = where_[static_cast<size_t>(b)];
            if (k >= 0) {
                Slot& s = slots_[static_cast<size_t>(k)];
                s.used = true;
                meet(b, &s);
                return &s;
            }
        } else {
            // Without memory to place the block the transfer fails: the
            // caller answers it as any failed transfer.
            try {
                where_.resize(static_cast<size_t>(b) + 1, -1);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        Slot* s = free_slot();
        if (s == nullptr) return nullptr;
        const int64_t start = b << shift_;
        std::memset(s->bytes.get(), 0, block_);
        if (load && start < disk_) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(block_, disk_ - start));
            if (plat::file_read_at(handle_, start, s->bytes.get(), n) != n) return nullptr;
        }
        s->block = b;
        s->dirty = false;
        s->used = true;
        where_[static_cast<size_t>(b)] = static_cast<int32_t>(s - slots_.data());
        meet(b, s);
        return s;
    }

    Slot* free_slot() {
        if (slots_.size() < limit_ && grow()) return &slots_.back();
        // Without memory for another block the cache goes on with the ones
        // it has; without any, the transfer fails.
        if (slots_.empty()) return nullptr;
        for (;;) {
            Slot& s = slots_[hand_];
            hand_ = (hand_ + 1) % slots_.size();
            if (s.used) {
                s.used = false;
                continue;
            }
            if (last_ == &s) meet(-1, nullptr);
            if (s.block < 0) return &s;  // its load failed: it holds nothing
            if (s.dirty && !store(s)) return nullptr;
            where_[static_cast<size_t>(s.block)] = -1;
            s.block = -1;
            return &s;
        }
    }

    // A new slot with its block; false when memory is refused. The slots'
    // room is reserved whole, so no slot ever moves.
    bool grow() noexcept {
        try {
            if (slots_.capacity() == 0) slots_.reserve(limit_);
            auto bytes = std::make_unique<uint8_t[]>(block_);
            slots_.emplace_back();
            slots_.back().bytes = std::move(bytes);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    bool store(Slot& s) {
        const int64_t start = s.block << shift_;
        const auto n = static_cast<uint32_t>(std::min<int64_t>(block_, size_ - start));
        if (plat::file_write_at(handle_, start, s.bytes.get(), n) != n) {
            failed_ = true;
            return false;
        }
        s.dirty = false;
        disk_ = std::max(disk_, start + n);
        return true;
    }

    int32_t handle_;
    int shift_;  // a block holds 2^shift_ bytes
    uint32_t block_, limit_;
    int64_t disk_ = 0;  // bytes the file holds
    int64_t size_ = 0;  // bytes the file and the cache hold together
    bool failed_ = false;
    std::vector<Slot> slots_;
    std::vector<int32_t> where_;  // per block: its slot, -1 none
    size_t hand_ = 0;
    // The block met last, its first byte (below any offset when none) and
    // its slot.
    void meet(int64_t b, Slot* s) {
        last_block_ = b;
        last_start_ = b < 0 ? -2 * int64_t{block_} : b << shift_;
        last_ = s;
    }
    int64_t last_block_ = -1;
    int64_t last_start_ = INT64_MIN / 2;
    Slot* last_ = nullptr;
};

namespace {

bool g_enabled = false;
int g_shift = kDefaultShift;
uint32_t g_blocks = kDefaultBlocks;
std::vector<std::unique_ptr<Cache>> g_caches;

}  // namespace

bool enabled() { return g_enabled; }

// The table find() reads, kept with g_caches.
constexpr int kMaxAttached = 64;
Attached g_attached[kMaxAttached];
int g_attached_count = 0;

void attach(int32_t handle) {
    if (!g_enabled || handle <= 0 || find(handle) != nullptr || g_attached_count == kMaxAttached) return;
    // Without memory for its cache the file is read and written directly.
    try {
        g_caches.push_back(std::make_unique<Cache>(handle, g_shift, g_blocks));
    } catch (const std::bad_alloc&) {
        return;
    }
    g_attached[g_attached_count++] = Attached{handle, g_caches.back().get()};
}

bool detach(int32_t handle) {
    for (auto it = g_caches.begin(); it != g_caches.end(); ++it) {
        if ((*it)->handle() != handle) continue;
        const bool ok = (*it)->write_back();
        g_caches.erase(it);
        for (int i = 0; i < g_attached_count; ++i) {
            if (g_attached[i].handle != handle) continue;
            std::copy(g_attached + i + 1, g_attached + g_attached_count, g_attached + i);
            --g_attached_count;
            break;
        }
        return ok;
    }
    return true;
}

int64_t size(int32_t handle) {
    const Cache* c = find(handle);
    return c != nullptr ? c->size() : plat::file_size(handle);
}

int32_t sync(int32_t handle) {
    Cache* c = find(handle);
    if (c != nullptr && !c->write_back()) return -plat::kErrIoDevice;
    return plat::file_flush(handle);
}

bool read(Cache& c, int64_t offset, void* buf, uint32_t count) {
    return c.read(offset, static_cast<uint8_t*>(buf), count);
}

bool write(Cache& c, int64_t offset, const void* buf, uint32_t count) {
    return c.write(offset, static_cast<const uint8_t*>(buf), count);
}

uint8_t* bytes_at(Cache& c, int64_t offset, uint32_t count, bool change) { return c.bytes_at(offset, count, change); }

void set_limits(uint32_t block_bytes, uint32_t blocks) {
    // Blocks of a power of two bytes, at least 64.
    g_shift = kDefaultShift;
    if (block_bytes != 0)
        for (g_shift = 6; g_shift < 30 && (2u << g_shift) <= block_bytes;) ++g_shift;
    g_blocks = blocks == 0 ? kDefaultBlocks : blocks;
}

}  // namespace ptbase::bulk

void ptbase::set_bulk_mode(bool on) { bulk::g_enabled = on; }

void ptbase::set_bulk_limits(uint32_t block_bytes, uint32_t blocks) { bulk::set_limits(block_bytes, blocks); }
