// The coordinate-system table as the parts of point management read it.
#pragma once

#include <cstdint>
#include <string_view>

#include "ptmgr/korsys.h"

namespace ptmgr::korsys {

constexpr int16_t kRecordSize = 184;
constexpr int16_t kNoTable = 7210;

// The open table KORSYS.STB of the project (handle <= 0 when it cannot be
// opened); closed with the object.
class Table {
  public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    int16_t handle() const { return handle_; }
    bool open() const { return handle_ > 0; }
    int16_t count() const;
    [[nodiscard]] bool read(int16_t position, KosySatz& out) const;
    [[nodiscard]] bool write(int16_t position, const KosySatz& in);  // 0 inserts
    // Closes now: 0, or the status of writing it back.
    [[nodiscard]] int16_t close();

  private:
    int16_t handle_ = 0;
};

void decode(const uint8_t* r, KosySatz& out);
void encode(const KosySatz& in, uint8_t* r);
bool same_name(const char* stored, size_t stored_len, std::string_view name);
// Position of the first record matching (mode 1 number, 2 short, 3 long name).
int16_t find(const Table& t, int16_t mode, int16_t kinds, int16_t number, std::string_view short_name,
             std::string_view long_name, KosySatz& out);

}  // namespace ptmgr::korsys
