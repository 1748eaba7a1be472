// A file of the point database read and written at absolute offsets. The
// transfers do not move the file position; `position` remembers where the
// last explicit seek left it (for a truncation there). A file with a bulk
// cache is read and written through it.
#pragma once

#include <cstdint>

#include "bulk.h"
#include "platform/files.h"

namespace ptbase {

struct PositionedFile {
    int32_t handle = -1;
    int64_t position = -1;  // -1: unknown

    bool open() const { return handle > 0; }

    [[nodiscard]] bool seek_to(int64_t offset) {
        if (position == offset) return true;
        if (plat::file_seek(handle, offset, 0) != offset) {
            position = -1;
            return false;
        }
        position = offset;
        return true;
    }
    // Positioned transfers: one call each, the file position stays as it was.
    [[nodiscard]] bool read(int64_t offset, void* buf, uint32_t count) {
        if (!open()) return false;
        if (bulk::Cache* c = bulk::find(handle)) return bulk::read(*c, offset, buf, count);
        return plat::file_read_at(handle, offset, buf, count) == count;
    }
    [[nodiscard]] bool write(int64_t offset, const void* buf, uint32_t count) {
        if (!open()) return false;
        if (bulk::Cache* c = bulk::find(handle)) return bulk::write(*c, offset, buf, count);
        return plat::file_write_at(handle, offset, buf, count) == count;
    }
    void close() {
        // Every write went through write() and was answered there.
        if (handle > 0) (void)plat::file_close(handle);
        handle = -1;
        position = -1;
    }
};

}  // namespace ptbase
