// Initial state and placement of the working record.
#include "kanal/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(KanalWorkingRecord, FreshRecordByteImage) {
    // Text fields by offset and width as the block file lays them out.
    struct Text {
        int offset, width;
        bool number;  // a manhole number: zero byte, then blanks
    };
    const Text texts[] = {{0, 18, true},    {18, 18, true},   {36, 13, false},  {49, 6, false},  {95, 5, false},
                          {100, 40, false}, {146, 30, false}, {176, 5, false},  {181, 6, false}, {233, 13, false},
                          {246, 13, false}, {259, 18, true},  {365, 13, false}, {464, 5, false}};
    std::string want(512, '\0');
    for (const Text& t : texts) {
        want.replace(static_cast<size_t>(t.offset), static_cast<size_t>(t.width), static_cast<size_t>(t.width), ' ');
        if (t.number) want[static_cast<size_t>(t.offset)] = '\0';
    }
    want.replace(508, 4, "V007");

    IS record;
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(IS_INI(0, record), 0);
    const std::string got(reinterpret_cast<const char*>(&record), sizeof record);
    ASSERT_EQ(got.size(), 512u);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i;
}

TEST(KanalWorkingRecord, PositionInTheBlockFile) {
    EXPECT_EQ(kanal::record_position(1), 0);
    EXPECT_EQ(kanal::record_position(3), 1024);
    EXPECT_EQ(kanal::record_position(3) + kanal::kRecordSize - 1, 1535);
    EXPECT_EQ(kanal::record_position(32767), int64_t{32766} * 512);  // past 16 bits of bytes
    EXPECT_EQ(kanal::record_position(0), -1);
}

}  // namespace
