// The handlers of the point table's data objects as the registry and the
// hosts bind them: by name, with the handler arguments of the object
// registry (message by reference, record, two message arguments).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filesys/dll.h"

namespace {

using Handler = int32_t (*)(const int16_t&, void*, void*, void*);

Handler handler(const char* name) {
    return reinterpret_cast<Handler>(static_cast<uintptr_t>(filesys::loaded_routine("_PTMGR.DLL", name)));
}

TEST(PointTableHandlers, SelectionAndEditingTablesAnswerTheirOwnMenuBar) {
    const struct {
        const char* name;
        int32_t menu_bar;
    } cases[] = {{"PKT_TAB_HAND", 7135}, {"PKT_EDIT_HAND", 7115}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handler h = handler(c.name);
        ASSERT_NE(h, nullptr) << "not exported";
        int16_t a = 0, b = 0;
        const int32_t size = h(int16_t{5}, nullptr, &a, &b);
        ASSERT_GT(size, 0);
        // The record the registry gives the object: cleared, then created.
        std::vector<uint8_t> record(static_cast<size_t>(size), 0xAB);
        EXPECT_EQ(h(int16_t{0}, record.data(), &a, &b), 0);
        EXPECT_EQ(h(int16_t{201}, record.data(), &a, &b), 8) << "columns";
        EXPECT_EQ(h(int16_t{203}, record.data(), &a, &b), c.menu_bar);
        EXPECT_EQ(h(int16_t{204}, record.data(), &a, &b), 1) << "fixed columns";
        EXPECT_EQ(h(int16_t{205}, record.data(), &a, &b), 4) << "the info pane";
        EXPECT_EQ(h(int16_t{9}, record.data(), &a, &b), 0) << "deleted without a table";
    }
}

// The pick field's message routine, bound by name as hosts bind it: it
// answers the registry's size message with the field's record size.
TEST(PickFieldHandler, IsExported) {
    const Handler h = handler("MAF_PUK_HAND");
    ASSERT_NE(h, nullptr) << "not exported";
    int16_t a = 0, b = 0;
    EXPECT_GT(h(int16_t{5}, nullptr, &a, &b), 0);
}

}  // namespace
