// The record-file manager on project folders made here: names, new files
// with their versions, refused files, the table and its limits, the next
// layer walk, and closing.
#include <cstring>
#include <fstream>

#include "alloc_walk.h"
#include "mesh/contours.h"
#include "platform/files.h"
#include "store_fixture.h"

namespace {

using dialog_test::seen;
using store_test::StoreTest;

using Files = StoreTest;

TEST_F(Files, NamesAreFourteenCharactersWhateverTheCallersLength) {
    char name[20];
    std::memset(name, '#', sizeof name);
    MDNAME(int16_t{101}, int16_t{7}, name, 12);
    EXPECT_EQ(std::string(name, 20), std::string("LSD10107.MD7\0 ######", 20));
    std::memset(name, '#', sizeof name);
    MDNAME(int16_t{4}, int16_t{100}, name, 20);  // layer 100 is written as 00
    EXPECT_EQ(std::string(name, 20), std::string("LSD00400.MD7\0 ######", 20));
    // A number its field cannot hold (too wide or negative) is asterisks.
    MDNAME(int16_t{1000}, int16_t{7}, name, 14);
    EXPECT_EQ(std::string(name, 12), "LSD***07.MD7");
    MDNAME(int16_t{5}, int16_t{-1}, name, 14);
    EXPECT_EQ(std::string(name, 12), "LSD005**.MD7");

    int16_t type = -1, layer = -1;
    char pattern[14];
    layer = 7;
    EXPECT_EQ(LSD_NAME(int16_t{3}, type, layer, pattern, 14), 0);
    EXPECT_EQ(std::string(pattern, 13), std::string("LSD???07.MD7\0", 13));

    struct Case {
        const char* name;
        int16_t type, layer;
    };
    const Case cases[] = {
        {"LSD11105.MD7", 111, 5},
        {"LSD00100.MD7", 1, 0},
        {"LSDX1105.MD7", -1, -1},  // does not read: both left alone
        {"LSD111A5.MD7", -1, -1},
    };
    for (const Case& c : cases) {
        type = layer = -1;
        char field[14];
        std::memcpy(field, c.name, 12);
        field[12] = field[13] = ' ';
        LSD_NAME(int16_t{1}, type, layer, field, 14);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(layer, c.layer) << c.name;
    }
}

TEST_F(Files, LayerZeroIsTheActiveLayerAndLayer100HasAnEntryOfItsOwn) {
    make_file("LSD00205.MD7", 7500, 1);
    make_file("LSD00200.MD7", 7500, 3);
    LVERWI();
    ASSERT_EQ(entries(), 2);
    int16_t active = 5;
    LAG_ISCHI(int16_t{2}, active);

    int16_t layer = 0;
    const int16_t h = MDVERW(int16_t{1}, int16_t{2}, layer, uint8_t{0});
    ASSERT_GT(h, 0);
    EXPECT_EQ(layer, 0);  // read, not written
    EXPECT_EQ(MDB_INFO(int16_t{1}, h), 1);
    EXPECT_EQ(handle_of(2), h);
    EXPECT_EQ(key_of(2), 5 + 256 * 2);

    const int16_t h100 = open(0, 2, 100);
    ASSERT_GT(h100, 0);
    EXPECT_EQ(MDB_INFO(int16_t{1}, h100), 3);  // the file of layer 00
    ASSERT_EQ(entries(), 3);
    EXPECT_EQ(key_of(3), 100 + 256 * 2);
    EXPECT_EQ(handle_of(1), 0);  // the entry of layer 00 itself stays closed
    EXPECT_EQ(boxes(), 0);
}

TEST_F(Files, NewFilesGetTheVersionOfTheirDataType) {
    struct Case {
        int16_t type;
        int16_t version;  // of record -1, or the read status when there is none
    };
    const Case cases[] = {{4, 7501}, {2, 7500}, {1, 7000}, {13, -250}, {101, 7500}, {11, 7000}, {111, 7500}, {6, 7500}};
    int16_t layer = 1;
    for (const Case& c : cases) {
        const int16_t h = open(3, c.type, layer);
        ASSERT_GT(h, 0) << c.type;
        EXPECT_EQ(version_of(h), c.version) << c.type;
        ++layer;
    }
    EXPECT_EQ(entries(), 8);
    EXPECT_EQ(boxes(), 0);
    // Nothing is on disk before closing; empty files go again.
    EXPECT_FALSE(std::filesystem::exists("LSD00401.MD7"));
    for (int16_t l = 1; l < layer; ++l) EXPECT_EQ(open(9, cases[l - 1].type, l), 0);
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(std::filesystem::exists("LSD00401.MD7"));
}

TEST_F(Files, OpenedFilesTakeTheLongestRecordOfTheirDataType) {
    struct Case {
        int16_t type, longest;
    };
    const Case cases[] = {{4, 134}, {2, 308}, {13, 204}, {1, 10604}};
    int16_t layer = 1;
    for (const Case& c : cases) {
        const int16_t h = open(1, c.type, layer++);
        ASSERT_GT(h, 0);
        std::vector<uint8_t> data(static_cast<size_t>(c.longest) + 2, 1);
        const double box[4] = {0, 0, 1, 1};
        for (int16_t length : {c.longest, static_cast<int16_t>(c.longest + 2)}) {
            int32_t number = 0;
            ASSERT_EQ(MDB_SHRM(int16_t{0}, h, number, velk::to_addr(data.data()), length, int16_t{0}, box), 0);
            int16_t mode = 0, got = 0, code = 0;
            const int16_t st = MDB_LES(mode, h, number, velk::to_addr(data.data()), int16_t{0}, got, code);
            EXPECT_EQ(st, length == c.longest ? 0 : -256) << c.type << " " << length;
        }
    }
}

TEST_F(Files, ALineDefinitionFileOfAnotherVersionIsRefusedOnceAndLeftAsItWas) {
    make_file("LSD00107.MD7", 7500, 2);
    const std::string before = bytes("LSD00107.MD7");
    script("<Enter>");
    EXPECT_EQ(open(1, 1, 7), -32768);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "LSD00107.MD7"));
    EXPECT_TRUE(box_says(0, "7500"));
    EXPECT_EQ(handle_of(1), -32768);

    EXPECT_EQ(open(1, 1, 7), -9);  // no message the second time
    EXPECT_EQ(open(10, 1, 7), 0);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(bytes("LSD00107.MD7"), before);

    // Closing with mode 9 makes the entry usable again.
    EXPECT_EQ(open(9, 1, 7), 0);
    EXPECT_EQ(handle_of(1), 0);
}

TEST_F(Files, CancellingAVersionMessageSilencesTheNextOnes) {
    make_file("LSD00201.MD7", 7000, 1);
    make_file("LSD00202.MD7", 7000, 1);
    script("<Esc>");  // the key of "Abbruch"
    EXPECT_EQ(open(1, 2, 1), -32768);
    EXPECT_EQ(open(1, 2, 2), -32768);
    EXPECT_EQ(boxes(), 1);
}

TEST_F(Files, VersionsAcceptedAndFilesWithoutVersion) {
    struct Case {
        int16_t type, version;
        bool accepted;
    };
    const Case cases[] = {
        {1, 0, true},  // a line definition file without record -1 counts as 7000
        {11, 0, true},    {4, 7500, true}, {4, 7501, true},
        {6, 7501, false}, {2, 0, false},  // no version to read: refused as unreadable
    };
    int16_t layer = 10;
    for (const Case& c : cases) {
        char name[14];
        MDNAME(c.type, layer, name, 14);
        make_file(name, c.version, 1);
        script("<Enter>");
        const int16_t h = open(1, c.type, layer);
        EXPECT_EQ(h > 0, c.accepted) << c.type << " " << c.version << " " << h;
        ++layer;
    }
    ASSERT_EQ(boxes(), 2);
    EXPECT_TRUE(box_says(1, "nicht lesbar"));
}

TEST_F(Files, ADamagedFileIsReportedAndNeverReplaced) {
    std::ofstream("LSD00603.MD7", std::ios::binary) << std::string(200, '\x5a');
    const std::string before = bytes("LSD00603.MD7");
    LVERWI();
    script("<Enter>");
    const int16_t h = open(1, 6, 3);
    EXPECT_LT(h, -8);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "Fehler beim Dateienhandling!"));
    EXPECT_TRUE(box_says(0, "LSD00603.MD7"));
    EXPECT_EQ(handle_of(1), -32768);
    EXPECT_EQ(open(3, 6, 3), -9);
    EXPECT_EQ(boxes(), 1);  // once per file
    int16_t result = -1, three = 3;
    SCH_MD_ALLE(int16_t{0}, three, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bytes("LSD00603.MD7"), before);
}

TEST_F(Files, TheTableKeepsRoomForTheFilesALineDefinitionBrings) {
    for (int i = 0; i < 398; ++i) {
        char name[14];
        MDNAME(static_cast<int16_t>(20 + i / 99), static_cast<int16_t>(1 + i % 99), name, 14);
        std::ofstream(std::string(name, 12)) << "x";
    }
    LVERWI();
    ASSERT_EQ(entries(), 398);
    EXPECT_EQ(MDPLATZ(int16_t{0}, int16_t{6}), 1);
    EXPECT_EQ(MDPLATZ(int16_t{0}, int16_t{1}), 0);
    EXPECT_EQ(boxes(), 0);  // mode 0 shows nothing
    script("<Enter>");
    EXPECT_EQ(open(1, 1, 50), -1);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "keine weiteren Lageplandateien"));
    EXPECT_EQ(entries(), 398);
    EXPECT_GT(open(1, 6, 50), 0);
    EXPECT_EQ(entries(), 399);
}

TEST_F(Files, AFolderOfMoreThan400FilesFillsTheTable) {
    for (int i = 0; i < 401; ++i) {
        char name[14];
        MDNAME(static_cast<int16_t>(30 + i / 99), static_cast<int16_t>(1 + i % 99), name, 14);
        std::ofstream(std::string(name, 12)) << "x";
    }
    std::ofstream("LSD00299.MD7");  // empty files do not count
    std::filesystem::create_directory("LSD00298.MD7");
    script("<Enter>");
    LVERWI();
    EXPECT_EQ(entries(), 400);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "400 LSD?????.MD7-Dateien"));
    for (int16_t n = 2; n <= 400; ++n)
        ASSERT_LT(static_cast<uint16_t>(key_of(n - 1)), static_cast<uint16_t>(key_of(n)));
}

// The scan of the folder enters a file once, whatever the case of its name,
// and passes over names whose data type no entry can hold.
TEST_F(Files, TheScanEntersEachFileOnce) {
    struct Case {
        std::vector<std::string> names;
        int16_t entries, key;  // the first entry's layer + 256 x data type
    };
    const Case cases[] = {
        {{"LSD00401.MD7", "lsd00401.md7"}, 1, 1 + 256 * 4},
        {{"lsd00401.md7", "LSD00401.MD7", "Lsd00401.Md7"}, 1, 1 + 256 * 4},
        {{"LSD25701.MD7"}, 0, 0},  // 257 would pass for data type 1
        {{"LSD25701.MD7", "LSD00101.MD7"}, 1, 1 + 256 * 1},
        {{"LSD-0101.MD7", "LSD004-1.MD7"}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::filesystem::path> old;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (const std::string f = e.path().filename().string(); f.size() == 12 && (f[0] == 'L' || f[0] == 'l'))
                old.push_back(e.path());
        for (const auto& path : old) std::filesystem::remove(path);
        for (const std::string& name : c.names) std::ofstream(name) << "x";
        LVERWI();
        EXPECT_EQ(entries(), c.entries) << c.names.front();
        if (c.entries > 0) {
            EXPECT_EQ(key_of(1), c.key) << c.names.front();
        }
    }
}

TEST_F(Files, NextLayerWalksTheLayersInOrder) {
    make_file("LSD00203.MD7", 7500, 1);
    make_file("LSD00207.MD7", 7500, 1);
    make_file("LSD00209.MD7", 7500, 1);  // its layer state has no bit of the mask
    make_file("LSD00200.MD7", 7500, 1);
    make_file("LSD00408.MD7", 7501, 1);  // another data type
    LVERWI();
    ASSERT_GT(open(0, 2, 100), 0);
    for (int16_t l : {3, 7, 8, 100}) {
        int16_t on = 1;
        LAG_KLS(int16_t{2}, l, on);
    }
    int16_t nine = 2;
    LAG_KLS(int16_t{2}, int16_t{9}, nine);

    std::vector<int16_t> layers;
    int16_t layer = 0;
    for (int i = 0; i < 5; ++i) {
        const int16_t h = MDVERW(int16_t{4}, int16_t{2}, layer, uint8_t{1});
        if (h == 0) break;
        EXPECT_GT(h, 0);
        layers.push_back(layer);
    }
    EXPECT_EQ(layers, (std::vector<int16_t>{3, 7, 100}));
}

TEST_F(Files, UnknownFilesAndLookUps) {
    make_file("LSD00604.MD7", 7500, 1);
    LVERWI();
    EXPECT_EQ(open(2, 6, 5), 0);  // unknown: no entry
    EXPECT_EQ(open(11, 6, 5), 0);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(open(10, 6, 4), 0);  // known, not opened by a look-up
    EXPECT_EQ(handle_of(1), 0);
    const int16_t h = open(2, 6, 4);
    ASSERT_GT(h, 0);
    EXPECT_EQ(open(10, 6, 4), h);
    const int16_t missing = open(0, 6, 6);  // opened without creating: an entry all the same
    EXPECT_LE(missing, 0);
    EXPECT_GE(missing, -8);
    EXPECT_EQ(entries(), 2);
    EXPECT_FALSE(std::filesystem::exists("LSD00606.MD7"));
}

TEST_F(Files, ClosingRemovesEmptyFilesAndKeepsTheOthers) {
    const int16_t empty = open(1, 2, 4);
    ASSERT_GT(empty, 0);
    const int16_t full = open(1, 2, 5);
    ASSERT_GT(full, 0);
    add_record(full);
    ASSERT_EQ(entries(), 2);
    EXPECT_EQ(open(9, 2, 4), 0);
    EXPECT_FALSE(std::filesystem::exists("LSD00204.MD7"));
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(open(9, 2, 5), 0);
    EXPECT_TRUE(std::filesystem::exists("LSD00205.MD7"));
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(handle_of(1), 0);

    // Mode 2 writes back and keeps the file open; mode 1 drops unsaved work.
    const int16_t h = open(1, 2, 5);
    ASSERT_GT(h, 0);
    EXPECT_EQ(MDVZU(int16_t{2}, h), 0);
    EXPECT_EQ(handle_of(1), h);
    add_record(h);
    EXPECT_EQ(MDVZU(int16_t{1}, h), 0);
    EXPECT_EQ(handle_of(1), 0);
    const int16_t again = open(2, 2, 5);
    EXPECT_EQ(MDB_INFO(int16_t{1}, again), 1);
    EXPECT_EQ(MDVZU(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(MDVZU(int16_t{0}, int16_t{999}), 0);
}

TEST_F(Files, AFileThatCannotBeWrittenBackStaysOpenWithItsHandle) {
    const int16_t h = open(1, 2, 6);
    ASSERT_GT(h, 0);
    add_record(h);
    plat::io_fail_arm(1, plat::IoFault::kFail, "LSD*");
    const int16_t st = MDVZU(int16_t{0}, h);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_LT(st, 0);
    EXPECT_EQ(handle_of(1), h);
    EXPECT_EQ(open(1, 2, 6), h);  // not opened a second time
    EXPECT_EQ(MDVZU(int16_t{0}, h), 0);
    EXPECT_EQ(handle_of(1), 0);
    const int16_t again = open(2, 2, 6);
    EXPECT_EQ(MDB_INFO(int16_t{1}, again), 1);
}

TEST_F(Files, DirectAccessEntriesHoldTheNegatedHandle) {
    make_file("LSD00602.MD7", 7500, 2);
    const int16_t h = open(256 + 2, 6, 2);  // mode 2 asks the table: unknown
    EXPECT_EQ(h, 0);
    const int16_t d = open(256 + 0, 6, 2);
    ASSERT_GT(d, 0);
    int16_t low = 0, high = 0;
    LAG_KPVLES(int16_t{1}, int16_t{1}, low);
    LAG_KPVLES(int16_t{2}, int16_t{1}, high);
    EXPECT_EQ(static_cast<int16_t>((high << 8) | (low & 0xFF)), -d);
    EXPECT_EQ(handle_of(1), d);  // its absolute value
    int16_t type = 0, layer = 0;
    LAG_KPVLES(int16_t{4}, int16_t{1}, type);
    LAG_KPVLES(int16_t{3}, int16_t{1}, layer);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(MDB_INFO(int16_t{1}, d), 2);
    EXPECT_EQ(MDVZU(int16_t{1}, d), 0);
    EXPECT_EQ(handle_of(1), 0);
}

TEST_F(Files, TrianglesAndContoursAreTablesOrOlderRecordFiles) {
    // New ones are tables with their version records.
    const int16_t t = open(3, 9, 2);
    ASSERT_GT(t, 0);
    EXPECT_EQ(LDR_D_VER(t), 7500);
    const int16_t c = open(3, 109, 2);
    ASSERT_GT(c, 0);
    EXPECT_EQ(LDR_H_VER(c), 7500);
    EXPECT_EQ(LDR_H_ANZ(c), 0);
    EXPECT_EQ(open(9, 9, 2), 0);
    EXPECT_EQ(open(9, 109, 2), 0);
    EXPECT_FALSE(std::filesystem::exists("LSD00902.MD7"));  // empty: removed
    EXPECT_EQ(entries(), 0);

    // An older triangle file is a record file: checked, counted and closed
    // as one, so an empty one goes and a full one stays.
    make_file("LSD00903.MD7", 7500, 0);
    make_file("LSD10903.MD7", 7500, 2);
    LVERWI();
    const int16_t old_triangles = open(1, 9, 3);
    ASSERT_GT(old_triangles, 0);
    EXPECT_EQ(MDB_INFO(int16_t{1}, old_triangles), 0);
    EXPECT_EQ(open(9, 9, 3), 0);
    EXPECT_FALSE(std::filesystem::exists("LSD00903.MD7"));
    EXPECT_LT(MDB_INFO(int16_t{1}, old_triangles), 0);  // the record file is closed
    const int16_t old_contours = open(1, 109, 3);
    ASSERT_GT(old_contours, 0);
    EXPECT_EQ(MDVZU(int16_t{0}, old_contours), 0);
    EXPECT_TRUE(std::filesystem::exists("LSD10903.MD7"));
    EXPECT_LT(MDB_INFO(int16_t{1}, old_contours), 0);

    // An older one of another version is refused like any record file.
    make_file("LSD00904.MD7", 7000, 1);
    script("<Enter>");
    EXPECT_EQ(open(1, 9, 4), -32768);
    EXPECT_TRUE(box_says(0, "LSD00904.MD7"));
}

// An older contour file opened as a record file with each allocation
// refused in turn: never a guard; either it is open, noted as a record file
// (closed as one, keeping its records), or it is not open at all.
TEST_F(Files, AnOlderContourFileOpensWholeOrNotUnderRefusedMemory) {
    make_file("LSD10903.MD7", 7500, 2);
    int opened = 0;
    plat_test::allocation_walk(
        [] {
            sitelib::store_reset();
            LVERWI();
        },
        [] { return int64_t{open(1, 109, 3)}; },
        [&](const plat_test::AllocStep& step, int64_t handle) {
            EXPECT_EQ(step.guarded, 0);
            int16_t layer = 3;
            const int16_t open_now = MDVERW(int16_t{10}, int16_t{109}, layer, uint8_t{0});
            if (handle <= 0) {
                EXPECT_EQ(open_now, 0);
                return;
            }
            ++opened;
            EXPECT_EQ(open_now, handle);
            EXPECT_EQ(MDB_INFO(int16_t{1}, static_cast<int16_t>(handle)), 2);
            EXPECT_EQ(MDVZU(int16_t{0}, static_cast<int16_t>(handle)), 0);
            EXPECT_LT(MDB_INFO(int16_t{1}, static_cast<int16_t>(handle)), 0) << "closed as a record file";
            EXPECT_EQ(MDB_HINFO(int16_t{1}, "LSD10903.MD7", 12), 2);
        });
    EXPECT_GT(opened, 0);
}

// A contour table whose count of records in use lies is never taken for
// empty: a count beyond the table's numbers is counted afresh at opening,
// and closing deletes only a table whose first record cannot be found.
TEST_F(Files, AContourTableWhoseCountLiesKeepsItsRecords) {
    const auto add = [](int16_t table, int n) {
        for (int i = 0; i < n; ++i) {
            uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, entry[10] = {};
            int32_t number = 0;
            ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry)), 0);
        }
    };
    // The count of the table record that holds `records` records, set to `count`.
    const auto set_count = [](uint32_t records, uint32_t count) {
        std::string file = bytes("LSD10906.MD7");
        for (size_t at = 128; at + 32 <= file.size();) {
            const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
            const uint32_t length = velk::get_le32(p + 4);
            if ((p[0] == 1 || p[0] == 100) && velk::get_le32(p + 28) == records) {
                velk::put_le32(reinterpret_cast<uint8_t*>(file.data() + at + 28), count);
                std::ofstream("LSD10906.MD7", std::ios::binary) << file;
                return true;
            }
            if (length < 8 || length % 8 != 0) break;
            at += length;
        }
        return false;
    };
    const int16_t made = open(3, 109, 6);
    ASSERT_GT(made, 0);
    add(made, 84);
    EXPECT_EQ(open(9, 109, 6), 0);
    ASSERT_TRUE(set_count(84, static_cast<uint32_t>(-3)));

    LVERWI();
    const int16_t table = open(1, 109, 6);
    ASSERT_GT(table, 0);
    EXPECT_EQ(LDR_H_ANZ(table), 84);
    add(table, 3);
    EXPECT_EQ(LDR_HOEZU(int16_t{0}, table), 0);
    ASSERT_TRUE(std::filesystem::exists("LSD10906.MD7"));
    EXPECT_EQ(LDR_H_HANZ("LSD10906.MD7", 12), 87);

    // A count of 0 with records behind it.
    ASSERT_TRUE(set_count(87, 0));
    LVERWI();
    ASSERT_GT(open(1, 109, 6), 0);
    EXPECT_EQ(open(9, 109, 6), 0);
    EXPECT_TRUE(std::filesystem::exists("LSD10906.MD7"));
}

TEST_F(Files, SchMdAlleClosesOneLayer) {
    const int16_t a = open(1, 2, 8), b = open(1, 4, 8), other = open(1, 2, 9);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(other, 0);
    add_record(b);
    int16_t result = -1;
    SCH_MD_ALLE(int16_t{0}, int16_t{8}, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(open(10, 2, 8), 0);
    EXPECT_EQ(open(10, 4, 8), 0);
    EXPECT_EQ(open(10, 2, 9), other);
    EXPECT_TRUE(std::filesystem::exists("LSD00408.MD7"));
    EXPECT_FALSE(std::filesystem::exists("LSD00208.MD7"));
}

}  // namespace
