// A file of the point database read and written at absolute offsets; the
// position after the last transfer is remembered, so runs of transfers
// (appends, a record read and written back) need no seek in between.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace ptbase {

struct PositionedFile {
    int32_t handle = -1;
    int64_t position = -1;  // -1: unknown

    bool open() const { return handle > 0; }

    bool seek_to(int64_t offset) {
        if (position == offset) return true;
        if (plat::file_seek(handle, offset, 0) != offset) {
            position = -1;
            return false;
        }
        position = offset;
        return true;
    }
    bool read(int64_t offset, void* buf, uint32_t count) {
        if (!open() || !seek_to(offset)) return false;
        if (plat::file_read(handle, buf, count) != count) {
            position = -1;
            return false;
        }
        position = offset + count;
        return true;
    }
    bool write(int64_t offset, const void* buf, uint32_t count) {
        if (!open() || !seek_to(offset)) return false;
        if (plat::file_write(handle, buf, count) != count) {
            position = -1;
            return false;
        }
        position = offset + count;
        return true;
    }
    void close() {
        if (handle > 0) plat::file_close(handle);
        handle = -1;
        position = -1;
    }
};

}  // namespace ptbase
