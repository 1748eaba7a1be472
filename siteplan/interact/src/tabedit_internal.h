// What the tables and the checks of the show menu share.
#pragma once

#include <cstdint>

#include "sitelib/files.h"

namespace sitelib::interact {

// The record file of a data type and layer: an open one, else opened for
// this use and closed again afterwards, so the table of open files stays
// as it was.
class RecordFile {
  public:
    RecordFile(int16_t type, int16_t layer) {
        if (layer <= 0) return;
        int16_t l = layer;
        handle_ = MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (handle_ > 0) return;
        l = layer;
        handle_ = MDVERW(int16_t{2}, type, l, uint8_t{1});
        opened_ = handle_ > 0;
    }
    ~RecordFile() {
        // Opened for reading: nothing to lose.
        if (opened_) (void)MDVZU(int16_t{1}, handle_);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    int16_t handle() const { return handle_ > 0 ? handle_ : int16_t{0}; }

  private:
    int16_t handle_ = 0;
    bool opened_ = false;
};

}  // namespace sitelib::interact
