// A stand-in program library for the tests: it keeps its data in block
// memory only, so what it wrote must still be there after it is unloaded
// and loaded again while _BLOCK.DLL stays.
#include <cstdint>
#include <cstring>

#include "block/blockfile.h"
#include "block/blocks.h"

extern "C" __attribute__((visibility("default"))) int16_t BLKPROG_WRITE(const char* text, int32_t len) {
    const int16_t mode = 0;
    const int16_t set = BLKDAUF(mode, "BLKPROG", 7);
    if (set < 0) return set;
    int32_t pos = 0;
    velk::addr32_t buf = velk::to_addr(text);
    const int16_t count = static_cast<int16_t>(len);
    const int16_t rc = BLK_DSHR(set, pos, buf, count);
    return rc < 0 ? rc : set;
}

extern "C" __attribute__((visibility("default"))) int16_t BLKPROG_READ(char* text, int32_t len) {
    const int16_t mode = 0;
    const int16_t set = BLKDAUF(mode, "BLKPROG", 7);
    if (set < 0) return set;
    int32_t pos = 0;
    velk::addr32_t buf = velk::to_addr(text);
    const int16_t count = static_cast<int16_t>(len);
    return BLK_DLES(set, pos, buf, count);
}
