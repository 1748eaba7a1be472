// The plot-file library as _PLOT builds it (with the area check), and the
// same records through _VECDRAW's copy, which keeps tables of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the record by value and hands back the changed copy, so calls can be nested. The offset
// counts from 0, and the caller must leave four bytes from there inside the record.
Bytes with_real(Bytes r, size_t at, float v) {
    // The reals start at odd offsets such as 3 and 7, so the bytes are copied instead of being
    // stored through a float pointer.
    std::memcpy(r.data() + at, &v, 4);
    return r;
}
// A line record (move 0x10, draw 0x11).
Bytes line(uint8_t type, float x, float y) {
    // The x value fills bytes 3 to 6 and y bytes 7 to 10, which gives the 11 bytes on which the
    // positions in the tests below are based.
    return with_real(with_real(Bytes{type, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 3, x), 7, y);
}
// Only 0x30 gives the 15-byte form. Every other type passed in gets 23 bytes, so swapping a 0x30
// head for a 0x31 one makes a record grow by 8.
Bytes text_head(uint8_t type) {
    Bytes r(type == 0x30 ? 15 : 23, 0);
    r[0] = type;
    r[1] = 7;
    return r;
}
// The record is two bytes longer than its text, so "HALLO" takes 7 bytes. The count is a single
// byte and is not checked here, which lets a test build a record with the refused count of 128.
Bytes characters(const std::string& s) {
    Bytes r(2 + s.size());
    r[0] = 0x3e;
    r[1] = static_cast<uint8_t>(s.size());
    std::copy(s.begin(), s.end(), r.begin() + 2);
    return r;
}

// The plot-file routines of one library, found by name in it.
struct Copy {
    // Owned by the object and closed in the destructor. A copied object would close it a second
    // time, so the tests pass these objects by pointer.
    void* handle = nullptr;
    decltype(&PLT_VERW_AUFZU) verw = nullptr;
    decltype(&PLT_OBJ_FREIPOS) freipos = nullptr;
    decltype(&MEM_SATZ_SHR) shr = nullptr;
    decltype(&MEM_SATZ_LES) les = nullptr;
    decltype(&MEM_INFO) info = nullptr;
    decltype(&LMSIND) lmsind = nullptr;
    decltype(&MEM_TLES) tles = nullptr;
    decltype(&MEM_PROT) prot = nullptr;
    decltype(&HTAB_NEU) htab_neu = nullptr;
    decltype(&HTAB_LOE) htab_loe = nullptr;

    explicit Copy(const char* file) {
        // RTLD_NOLOAD finds the library only if it is already in the process, so the tests look at
        // the instance in use and not at a fresh one. It still takes a reference, which the
        // dlclose in the destructor gives back.
        handle = dlopen(std::string(VELK_BIN_DIR "/").append(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        // All routine pointers stay null in this case and complete() reports it, so a test must
        // ask complete() before it calls through them.
        if (handle == nullptr) return;
        find(verw, "PLT_VERW_AUFZU");
        find(freipos, "PLT_OBJ_FREIPOS");
        find(shr, "MEM_SATZ_SHR");
        find(les, "MEM_SATZ_LES");
        find(info, "MEM_INFO");
        find(lmsind, "LMSIND");
        find(tles, "MEM_TLES");
        find(prot, "MEM_PROT");
        find(htab_neu, "HTAB_NEU");
        find(htab_loe, "HTAB_LOE");
    }
    ~Copy() {
        if (handle != nullptr) dlclose(handle);
    }
    // The function type comes from the member passed in, which has the type of the declared
    // routine. A name that is not found leaves null in the member.
    template <typename F>
    void find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
    }
    bool complete() const {
        return handle && verw && freipos && shr && les && info && lmsind && tles && prot && htab_neu && htab_loe;
    }
    // Appends a record (mode 3); the position where it now stands.
    int32_t append(const Bytes& r) const {
        int32_t pos = 0;
        return shr(int16_t{3}, pos, r.data()) == 0 ? pos : -1;
    }
    // Goes from the current table's number to its descriptor and from there to its storage, so
    // that a test can damage bytes behind the library's back. Positions count from 1, hence the
    // subtraction. The address is looked up on every call because growing a table may move its
    // block.
    uint8_t* byte_at(int32_t position) const {
        PltHeapTable d{};
        tles(static_cast<int16_t>(info(int16_t{5})), d);
        return velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(d.address)) + position - 1;
    }
};

// Gives each test an empty working directory, a fresh heap and block list, an open protocol file
// and opened plot tables. The direct calls in the tests use _PLOT's tables, while a test that uses
// _VECDRAW's tables has to open and close them itself.
class PlotFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        // Must come before any file is opened: the protocol names are relative, so the files land
        // in the temporary directory.
        std::filesystem::current_path(tmp_.path());
        screen::registry_reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        rt::reset_io();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, "PROT.TXT"), 0);
        // The memory protocol is written once only, so this state has to start afresh or a test
        // would depend on those run before it.
        plotfile::reset_memory_protocol();
        // Collects the message numbers instead of showing them. The list is static, so the lambda
        // needs no capture, but it also outlives a test and is emptied on the next line.
        plotfile::set_message_shower([](int16_t n) { shown().push_back(n); });
        shown().clear();
        ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
    }
    void TearDown() override {
        // The tables are closed first, while the heap that holds their blocks still exists.
        PLT_VERW_AUFZU(int16_t{-1});
        plotfile::set_message_shower(nullptr);
        rt::reset_io();
        block::blocks_reset();
        block::heap_reset();
        screen::registry_reset();
        // Leaves the temporary directory before tmp_ is destroyed, which happens only after
        // TearDown has returned.
        std::filesystem::current_path(old_cwd_);
    }
    static std::vector<int16_t>& shown() {
        static std::vector<int16_t> s;
        return s;
    }
    static std::string file(const std::string& name) {
        // Lines still buffered in the protocol unit would otherwise be missing from what is read
        // here. A file that does not exist gives an empty string.
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string protocol() { return file("PROT.TXT"); }
    static int32_t append(const Bytes& r) {
        int32_t pos = 0;
        return MEM_SATZ_SHR(int16_t{3}, pos, r.data()) == 0 ? pos : -1;
    }
    // Mode 0 reads the record at the given position. Its length comes from LMSIND, as the read
    // returns the record class and not a byte count. The 130 bytes hold the longest record, 129
    // bytes with a count of 127. A refused read gives an empty vector.
    static Bytes read_at(int32_t position) {
        uint8_t buf[130] = {};
        int32_t pos = position;
        const int16_t rc = MEM_SATZ_LES(int16_t{0}, pos, buf);
        if (rc < 0) return {};
        return Bytes(buf, buf + LMSIND(position));
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

// _PLOT and _VECDRAW export the same names. The other tests call them directly and expect _PLOT's
// behaviour, so this one makes sure which library the names were bound to.
TEST_F(PlotFileTest, DirectCallsReachThisLibrarysCopy) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&MEM_PROT), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("_PLOT.DLL"), std::string::npos) << info.dli_fname;
}

TEST_F(PlotFileTest, LengthTableAndRecordClasses) {
    EXPECT_EQ(TYP_INIT(int16_t{-1}), 4);
    // The table comes back as an address with one byte per record type, and a zero marks a type
    // without a length.
    const uint8_t* table = velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(MEM_INFO(int16_t{10})));
    int known = 0;
    for (int t = 0; t < 256; ++t) known += table[t] != 0 ? 1 : 0;
    EXPECT_EQ(known, 38);
    EXPECT_EQ(table[0], 0);

    struct Case {
        Bytes record;
        int16_t length;
        int16_t cls;
    };
    // Length and class are judged apart. For 0x3e the length is 2 plus the count, so 5 gives 7,
    // while a count of 128 spoils the length but not the class. Type 0x12 has no length and still
    // belongs to class 1, whereas 0x05 has neither.
    const Case cases[] = {
        {line(0x10, 0, 0), 11, 1}, {{0x22}, 35, 2}, {{0x3e, 5}, 7, 3},      {{0x3e, 0}, 2, 3},
        {{0x70}, 63, 7},           {{0xb8}, 9, 11}, {{0xce, 127}, 129, 12}, {{0xef}, 1, 14},
        {{0x3e, 128}, -9, 3},      {{0x12}, -9, 1}, {{0x05}, -9, -9},       {{0x00}, -9, -9},
    };
    for (const Case& c : cases) {
        Bytes r = c.record;
        // Pads each record to full size, as the cases give just the bytes that decide the result.
        r.resize(130, 0);
        EXPECT_EQ(TYP_LAENGE(r.data()), c.length) << std::hex << int(r[0]);
        EXPECT_EQ(TYPDAT(r.data()), c.cls) << std::hex << int(r[0]);
    }
    EXPECT_NE(protocol().find("*** FEHLER *** TYPDAT  Unbekannter Satztyp"), std::string::npos);

    // A text of more than 127 characters does not fit one record.
    ASSERT_GT(PLT_OBJ_FREIPOS(int16_t{0}), 0);
    Bytes long_text = characters(std::string(128, 'A'));
    int32_t pos = 0;
    EXPECT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, long_text.data()), -9);
    // MEM_INFO(9) is the position behind the last data byte, counted from 1. It is still 1, so the
    // refused record left nothing behind.
    EXPECT_EQ(MEM_INFO(int16_t{9}), 1);
    EXPECT_EQ(TYP_INIT(int16_t{0}), 4);
    EXPECT_EQ(TYP_INIT(int16_t{5}), 5);
}

// Replacing, inserting before and inserting after all need an existing record. With none there,
// each of these modes writes the 11 bytes at position 1 and the end moves to 12.
TEST_F(PlotFileTest, EmptyAreaAppendsInEveryMode) {
    for (int16_t mode = 0; mode <= 2; ++mode) {
        const int16_t table = PLT_OBJ_FREIPOS(int16_t{0});
        ASSERT_GT(table, 0);
        uint8_t buf[130] = {};
        int32_t pos = 1;
        EXPECT_EQ(MEM_SATZ_LES(int16_t{1}, pos, buf), -1);
        const Bytes r = line(0x11, 1.5f, 2.5f);
        pos = 1;
        ASSERT_EQ(MEM_SATZ_SHR(mode, pos, r.data()), 0) << mode;
        EXPECT_EQ(pos, 1);
        EXPECT_EQ(MEM_INFO(int16_t{9}), 12);
        EXPECT_EQ(read_at(1), r);
    }
}

TEST_F(PlotFileTest, ReplacingMovesTheFollowingRecords) {
    ASSERT_GT(PLT_OBJ_FREIPOS(int16_t{0}), 0);
    const Bytes head = text_head(0x30), chars = characters("HALLO"), after = line(0x10, 7, 8);
    ASSERT_EQ(append(head), 1);
    ASSERT_EQ(append(chars), 16);
    ASSERT_EQ(append(after), 23);
    Bytes wide = text_head(0x31);
    wide[3] = 0x55;
    int32_t pos = 1;
    // The new head has 23 bytes instead of 15, so both followers move up by 8, from 16 to 24 and
    // from 23 to 31. Putting the short head back has to close the gap again.
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{0}, pos, wide.data()), 0);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 34 + 8);
    EXPECT_EQ(read_at(1), wide);
    EXPECT_EQ(read_at(24), chars);
    EXPECT_EQ(read_at(31), after);
    pos = 1;
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{0}, pos, head.data()), 0);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 34);
    EXPECT_EQ(read_at(16), chars);
    EXPECT_EQ(read_at(23), after);

    // Insert before, insert after, delete.
    const Bytes mark{0xa0};
    pos = 16;
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{1}, pos, mark.data()), 0);
    EXPECT_EQ(pos, 16);
    EXPECT_EQ(read_at(17), chars);
    pos = 17;
    // Inserting after the text at 17 puts the mark at 17 + 7 = 24, and pos is set to that place.
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{2}, pos, mark.data()), 0);
    EXPECT_EQ(pos, 24);
    EXPECT_EQ(read_at(25), after);
    // Removing the first mark pulls the second from 24 down to 23, which is why the next call
    // names 23.
    ASSERT_EQ(MEM_SATZ_LOE(int32_t{16}), 0);
    ASSERT_EQ(MEM_SATZ_LOE(int32_t{23}), 0);
    EXPECT_EQ(read_at(23), after);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 34);
    // A position inside a record or behind the data end is refused.
    EXPECT_EQ(LMSIND(int32_t{40}), -9);
    pos = 40;
    EXPECT_EQ(MEM_SATZ_SHR(int16_t{0}, pos, mark.data()), -9);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 34);
}

TEST_F(PlotFileTest, SearchReadsGoOnAfterTheFoundRecord) {
    ASSERT_GT(PLT_OBJ_FREIPOS(int16_t{0}), 0);
    // The line before it takes 11 bytes, so the text head stands at 12. Only the head's position
    // is kept.
    const int32_t first_text = [] {
        append(line(0x10, 0, 0));
        return append(text_head(0x30));
    }();
    append(line(0x11, 1, 1));
    const int32_t second_text = append(text_head(0x31));
    append(line(0x11, 2, 2));
    // The wanted type is passed in the first byte of the read buffer. Here 0x3f finds a 0x30
    // record, so the type need not match exactly. Each hit overwrites the buffer, so the byte is
    // set again before the last search.
    uint8_t buf[130] = {0x3f};
    int32_t pos = 0;
    // Mode 257 searches from the start of the table and 258 goes on behind the record found last.
    // Both return the class of the record, 3 for a text, and set pos.
    EXPECT_EQ(MEM_SATZ_LES(int16_t{257}, pos, buf), 3);
    EXPECT_EQ(pos, first_text);
    EXPECT_EQ(MEM_SATZ_LES(int16_t{258}, pos, buf), 3);
    EXPECT_EQ(pos, second_text);
    EXPECT_EQ(buf[0], 0x31);
    buf[0] = 0x30;
    EXPECT_EQ(MEM_SATZ_LES(int16_t{258}, pos, buf), -1);
    // Plain sequential reading, and reading the same record again.
    EXPECT_EQ(MEM_SATZ_LES(int16_t{1}, pos, buf), 1);
    EXPECT_EQ(MEM_SATZ_LES(int16_t{2}, pos, buf), 3);
    // Makes the next sequential read deliver the same record again. Without it mode 2 would go on
    // to the line behind the text.
    MEM_NOCHMAL();
    EXPECT_EQ(MEM_SATZ_LES(int16_t{2}, pos, buf), 3);
    EXPECT_EQ(pos, first_text);
    pos = 1;
    const uint8_t wanted[1] = {0x30};
    // Unlike the reads above, this search returns the length of the record found, 15 here. When
    // nothing matches, pos is left at the data end.
    EXPECT_EQ(MEM_TYP_SUCH(pos, wanted), 15);
    EXPECT_EQ(pos, first_text);
    const uint8_t none[1] = {0x90};
    EXPECT_EQ(MEM_TYP_SUCH(pos, none), -1);
    EXPECT_EQ(pos, MEM_INFO(int16_t{9}));
}

TEST_F(PlotFileTest, NoCurrentTable) {
    ASSERT_GT(PLT_OBJ_FREIPOS(int16_t{0}), 0);
    // A table exists but is no longer the current one, so the refusals below come from the missing
    // choice and not from a lack of tables.
    EXPECT_EQ(MEM_TAKT(int16_t{0}), 0);
    uint8_t buf[130] = {};
    int32_t pos = 1;
    EXPECT_EQ(MEM_SATZ_LES(int16_t{1}, pos, buf), -9);
    const Bytes r = line(0x10, 0, 0);
    EXPECT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, r.data()), -9);
    EXPECT_NE(protocol().find("*** FEHLER *** Keine Datei aktiv"), std::string::npos);
}

TEST_F(PlotFileTest, GrowthAndTableNumbers) {
    PltHeapTable d{};
    ASSERT_EQ(HTAB_NEU(d, int32_t{10240}), 0);
    const std::vector<uint8_t> full(10240, 0x10);
    ASSERT_EQ(HTAB_SHR(d, int32_t{1}, full.data(), int32_t{10240}), 0);
    EXPECT_EQ(int32_t{d.length}, 10240);
    // The table is exactly full and one byte is asked for, yet it grows by 10240. A larger
    // request, as for the second table, is added in full, although that table still has its first
    // 10240 bytes free.
    ASSERT_EQ(HTAB_PLATZ(d, int32_t{1}), 0);
    EXPECT_EQ(int32_t{d.length}, 20480);
    EXPECT_EQ(int32_t{d.end}, 10241);
    EXPECT_EQ(velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(d.address))[10239], 0x10);
    PltHeapTable e{};
    ASSERT_EQ(HTAB_NEU(e, int32_t{10240}), 0);
    ASSERT_EQ(HTAB_PLATZ(e, int32_t{30240}), 0);
    EXPECT_EQ(int32_t{e.length}, 10240 + 30240);
    // A large full table still grows by 10240 bytes when one more is needed.
    const std::vector<uint8_t> large(40480, 0x20);
    ASSERT_EQ(HTAB_SHR(e, int32_t{1}, large.data(), int32_t{40480}), 0);
    ASSERT_EQ(HTAB_PLATZ(e, int32_t{1}), 0);
    EXPECT_EQ(int32_t{e.length}, 40480 + 10240);
    HTAB_LOE(d);
    HTAB_LOE(e);
    EXPECT_EQ(int32_t{d.address}, 0);
    EXPECT_NE(protocol().find(" Memoryblock resized alt:"), std::string::npos);

    EXPECT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), 1);
    EXPECT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), 2);
    EXPECT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), 3);
    // A negative number gives that table back. Tables 1 and 3 keep their numbers, and the next
    // request fills the gap at 2 instead of taking 4.
    EXPECT_EQ(PLT_OBJ_FREIPOS(int16_t{-2}), 0);
    EXPECT_EQ(MEM_TAB_LAENGE(int16_t{2}), -1);
    EXPECT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), 2);
}

TEST_F(PlotFileTest, CopiesBetweenTables) {
    const int16_t a = PLT_OBJ_FREIPOS(int16_t{0});
    append(line(0x10, 1, 1));
    append(line(0x11, 2, 2));
    const int16_t b = PLT_OBJ_FREIPOS(int16_t{0});
    append(text_head(0x30));
    EXPECT_EQ(MEMAPP(int16_t{0}, b), -1);
    EXPECT_NE(protocol().find("*** FEHLER *** MEMAPP Kopie in sich selbst"), std::string::npos);
    // Appends the 22 bytes of a behind the 15 of b, the current table. The second line, at 12 in
    // a, is then found at 15 + 12 = 27.
    ASSERT_EQ(MEMAPP(int16_t{1}, a), 0);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 16 + 22);
    EXPECT_EQ(read_at(27), line(0x11, 2, 2));
    int32_t end = 0;
    EXPECT_EQ(MEM_TKOPIE(int16_t{0}, b, int32_t{1}, int32_t{1}, b, int32_t{15}, end), -1);
    // Copies the first 15 bytes of b behind the 22 already in a. The end reported is the position
    // after the data, 38, while MEM_TAB_LAENGE counts the 37 bytes.
    ASSERT_EQ(MEM_TKOPIE(int16_t{1}, b, int32_t{1}, int32_t{1}, a, int32_t{15}, end), 0);
    EXPECT_EQ(end, 23 + 15);
    EXPECT_EQ(MEM_TAB_LAENGE(a), 37);
    // The source range must lie inside the source's data.
    EXPECT_EQ(MEM_TKOPIE(int16_t{0}, b, int32_t{30}, int32_t{1}, a, int32_t{20}, end), -1);
    EXPECT_EQ(MEM_TAB_LAENGE(a), 37);
}

TEST_F(PlotFileTest, TablesToAndFromAFile) {
    const int16_t a = PLT_OBJ_FREIPOS(int16_t{0});
    append(line(0x10, 1, 2));
    append(characters("XY"));
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.disposition = plat::Disposition::kCreateAlways;
    const int32_t h = plat::file_open("AREA.BIN", spec);
    ASSERT_GT(h, 0);
    // Closed however the test ends: a failed step leaves no file open.
    struct Closer {
        int32_t h;
        ~Closer() { (void)plat::file_close(h); }  // not what the test judges
    } closer{h};
    const int16_t file = static_cast<int16_t>(h);
    // The 11 + 4 data bytes are written from file offset 5 on, so the file ends at 20.
    ASSERT_EQ(HTAB_DSHR(int16_t{0}, a, file, int32_t{5}), 0);
    EXPECT_EQ(plat::file_size(h), 5 + 15);
    const int16_t b = HTAB_DLES(int16_t{0}, file, int32_t{5}, int32_t{15});
    ASSERT_GT(b, a);
    EXPECT_EQ(MEM_TAB_LAENGE(b), 15);
    // Asking for an existing number makes that table the current one, which read_at needs.
    ASSERT_EQ(PLT_OBJ_FREIPOS(b), b);
    EXPECT_EQ(read_at(12), characters("XY"));
    // A length or offset beyond the file makes no table.
    const int32_t blocks = block::heap_allocation_count();
    // 5 + 16 is one byte more than the file has. In the last of these calls offset and length
    // would wrap to a small negative number if added in 32 bits, so a plain comparison of the sum
    // with the file size would let them through. The allocation count shows that a refusal keeps
    // no block.
    EXPECT_EQ(HTAB_DLES(int16_t{0}, file, int32_t{5}, int32_t{16}), -1);
    EXPECT_EQ(HTAB_DLES(int16_t{0}, file, int32_t{-1}, int32_t{4}), -1);
    EXPECT_EQ(HTAB_DLES(int16_t{0}, file, int32_t{0x7ffffff0}, int32_t{0x7ffffff0}), -1);
    EXPECT_EQ(block::heap_allocation_count(), blocks);
}

TEST_F(PlotFileTest, FileTableRenumbersAfterADeletion) {
    struct Step {
        int16_t mode;
        const char* name;
        int16_t result;
    };
    // The steps build on each other and must stay in this order. Names match whatever their case,
    // and a missing extension counts as .PLT. After TWO is removed THREE answers to 2, so file
    // numbers must not be kept across a deletion.
    const Step steps[] = {
        {2, "one", 1},  {2, "two.plt", 2},   {2, "THREE", 3}, {1, "four", 0}, {2, "one", 1},
        {-1, "TWO", 0}, {0, "three.plt", 2}, {0, "one", 1},   {0, "two", -1}, {2, "four", 3},
    };
    for (const Step& s : steps) {
        char name[60];
        // The name is a fixed field padded with blanks, without a terminating zero.
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, s.name, std::strlen(s.name));
        EXPECT_EQ(FTB_DATEI(s.mode, name, sizeof name), s.result) << s.mode << " " << s.name;
    }
    char name[60];
    ASSERT_EQ(FTB_NAME(name, sizeof name, int16_t{2}), 0);
    EXPECT_EQ(velk::field_string(name, sizeof name), "THREE.PLT");
    EXPECT_EQ(FTB_MAX(), 3);
    EXPECT_EQ(FTB_MARK(int16_t{1}, int16_t{2}, int16_t{8}), 0);
    EXPECT_EQ(FTB_MARK(int16_t{0}, int16_t{2}, int16_t{8}), 1);
    EXPECT_EQ(FTB_MARK(int16_t{0}, int16_t{1}, int16_t{8}), 0);
    EXPECT_EQ(FTBIND(int16_t{7}), -1);
    // File 3 becomes the first, 1 and 2 move up.
    ASSERT_EQ(FTB_NUMMER1(int16_t{3}), 0);
    ASSERT_EQ(FTB_NAME(name, sizeof name, int16_t{1}), 0);
    EXPECT_EQ(velk::field_string(name, sizeof name), "FOUR.PLT");
    ASSERT_EQ(FTB_NAME(name, sizeof name, int16_t{3}), 0);
    EXPECT_EQ(velk::field_string(name, sizeof name), "THREE.PLT");
    char base[8];
    // The directory and the extensions are dropped, and LAGEPLAN12 is cut to the 8 characters of
    // the result field.
    EXPECT_EQ(FTB_BASIS("C:\\PLOTS\\LAGEPLAN12.V1.PLT", 26, base, sizeof base), 0);
    EXPECT_EQ(velk::field_string(base, sizeof base), "LAGEPLAN");
    EXPECT_EQ(FTB_BASIS("   ", 3, base, sizeof base), -1);
    EXPECT_NE(protocol().find("*** FEHLER *** FTBIND Dateinummer"), std::string::npos);
}

TEST_F(PlotFileTest, ObjectEntriesAndTheirTables) {
    int16_t first = 0, second = 0;
    // The name is stored in capitals without its blank, so it is found as HAUS1 further down.
    ASSERT_EQ(PLT_OBJ_NEU(int16_t{0}, "haus 1", 6, 0.f, 0.f, 10.f, 5.f, int16_t{1}, first), 0);
    ASSERT_EQ(PLT_OBJ_NEU(int16_t{0}, "BAUM", 4, 1e10f, 1e10f, -1e10f, -1e10f, int16_t{0}, second), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(PLT_OBJ_SUCH(int16_t{0}, "HAUS1", 5), 1);
    EXPECT_EQ(PLT_OBJ_GRAFLAG(int16_t{1}), 1);
    EXPECT_EQ(PLT_OBJ_GRAFLAG(int16_t{2}), 0);
    EXPECT_EQ(PLT_OBJ_TYP_TEST(int16_t{0}), 1);
    char text[40];
    ASSERT_EQ(PLT_OBJ_TEXT(text, sizeof text, int16_t{1}), 0);
    EXPECT_EQ(velk::field_string(text, sizeof text), "HAUS1");

    PltObject e{};
    uint8_t* raw = reinterpret_cast<uint8_t*>(&e);
    // Multiplying by 7 gives 72 different byte values, so a shifted or swapped field shows up in
    // the comparison. Entry 2 no longer describes a real object afterwards, and the rest of the
    // test works with object 1.
    for (int i = 0; i < 72; ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(PLT_OBJ_SATZ(int16_t{1}, int16_t{2}, e), 0);
    PltObject back{};
    ASSERT_EQ(PLT_OBJ_SATZ(int16_t{0}, int16_t{2}, back), 0);
    EXPECT_EQ(std::memcmp(&back, &e, 72), 0);
    // The mark is the last byte of the entry, here 71 * 7 + 3 = 500, which is 244 in a byte. It
    // must come back as a positive number.
    EXPECT_EQ(PLT_OBJ_MARK(int16_t{0}, int16_t{2}), raw[71]);
    EXPECT_EQ(PLT_OBJ_MARK(int16_t{-4}, int16_t{1}), 0);
    EXPECT_EQ(PLT_OBJ_MARK(int16_t{0}, int16_t{1}), 0);

    // Removing an object keeps its memory table until the tables close.
    const int16_t table = PLT_OBJ_REF(int16_t{1});
    ASSERT_GT(table, 0);
    int32_t pos = 0;
    ASSERT_GT(PLT_OBJ_FREIPOS(table), 0);
    const Bytes r = line(0x11, 3, 4);
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, r.data()), 0);
    ASSERT_EQ(PLT_OBJ_LOE(int16_t{1}), 0);
    EXPECT_EQ(plotfile::object_count(), 1);
    EXPECT_EQ(plotfile::defined_count(), 1);
    EXPECT_EQ(MEM_TAB_LAENGE(table), 11);
    const int32_t blocks = block::heap_allocation_count();
    ASSERT_EQ(MEM_TAB(int16_t{-1}), 0);
    EXPECT_LE(block::heap_allocation_count(), blocks - 2);
    EXPECT_EQ(PLT_OBJ_FREIPOS(table), -1);
}

TEST_F(PlotFileTest, DamagedSequencesStopEveryWalk) {
    Copy vecdraw("_VECDRAW.DLL");
    ASSERT_TRUE(vecdraw.complete());
    // The fixture opens _PLOT's tables only, so those of _VECDRAW are opened here and closed at
    // the end.
    ASSERT_EQ(vecdraw.verw(int16_t{0}), 0);
    struct Damage {
        const char* what;
        void (*apply)(uint8_t* first_record);
    };
    // The first record is a text of 5 bytes with its count in byte 1. The value 0xf0 is -16 as a
    // signed byte and would send a walk backwards, 40 claims 42 bytes where only 16 exist, and
    // 0x13 has no length at all.
    const Damage damages[] = {
        {"negative count", [](uint8_t* p) { p[1] = 0xf0; }},
        {"past the data end", [](uint8_t* p) { p[1] = 40; }},
        {"unknown type", [](uint8_t* p) { p[0] = 0x13; }},
    };
    Copy plot("_PLOT.DLL");
    ASSERT_TRUE(plot.complete());
    for (const Copy* c : {&plot, &vecdraw}) {
        for (const Damage& d : damages) {
            // Each damage gets a new table, so the one before cannot influence it.
            ASSERT_GT(c->freipos(int16_t{0}), 0);
            c->append(characters("ABC"));
            c->append(line(0x10, 1, 2));
            d.apply(c->byte_at(1));
            EXPECT_EQ(c->lmsind(int32_t{1}), -9) << d.what;
            uint8_t buf[130] = {};
            int32_t pos = 0;
            EXPECT_EQ(c->les(int16_t{1}, pos, buf), -9) << d.what;
            buf[0] = 0x10;
            EXPECT_EQ(c->les(int16_t{257}, pos, buf), -9) << d.what;
            const Bytes r = line(0x11, 0, 0);
            pos = 1;
            // Inserting after record 1 needs that record's length. It must be refused before
            // anything is written, so the end stays at 17, behind 5 + 11 bytes.
            EXPECT_EQ(c->shr(int16_t{2}, pos, r.data()), -9) << d.what;
            EXPECT_EQ(c->info(int16_t{9}), 17) << d.what;
        }
    }
    vecdraw.verw(int16_t{-1});
}

TEST_F(PlotFileTest, CheckWritesTheMemoryProtocolOnce) {
    ASSERT_EQ(rt::open(rt::kProtocolUnit, "NUL"), 0);
    const int16_t a = PLT_OBJ_FREIPOS(int16_t{0});
    ASSERT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), a + 1);
    append(line(0x10, 0, 0));
    PltHeapTable d{};
    ASSERT_EQ(MEM_TLES(a + 1, d), 0);
    const int32_t inside = d.address + 1;
    EXPECT_EQ(MEM_PROT(int16_t{1}, inside, d), 0);
    // The data ends just before address + end - 1, so this address lies outside the table and the
    // check fails.
    EXPECT_EQ(MEM_PROT(int16_t{1}, d.address + d.end + 1, d), -1);
    PltHeapTable bad = d;
    bad.flags = 4;
    EXPECT_EQ(MEM_PROT(int16_t{10}, 0, bad), -1);
    const std::string prot = file("PLT_MEM.PRT");
    EXPECT_NE(prot.find("********** Fehlerprotokoll MEM (_DRWCORE.DLL) *********"), std::string::npos);
    // Umlauts in code page 850, as every protocol file of the system.
    for (const char* name : {"Stelle    :", "Blockl\x84nge:", "Datenl\x84nge:", "BAKT", "BTMP", "UNDO", "REDO"})
        EXPECT_NE(prot.find(name), std::string::npos) << name;
    EXPECT_NE(prot.find("\n   1"), std::string::npos);
    EXPECT_NE(prot.find("\n   2"), std::string::npos);
    // Two checks have failed by now, but the heading appears once and one message was shown.
    EXPECT_EQ(prot.find("Fehlerprotokoll", prot.find("Fehlerprotokoll") + 1), std::string::npos);
    EXPECT_EQ(shown(), std::vector<int16_t>{23950});

    // _VECDRAW's copy reads without a check and writes no heap-table lines.
    Copy vecdraw("_VECDRAW.DLL");
    ASSERT_TRUE(vecdraw.complete());
    // The same damaged descriptor that _PLOT refused above passes here.
    EXPECT_EQ(vecdraw.prot(int16_t{10}, 0, bad), 0);
    ASSERT_EQ(rt::open(rt::kProtocolUnit, "PROT2.TXT"), 0);
    PltHeapTable v{};
    ASSERT_EQ(vecdraw.htab_neu(v, int32_t{100}), 0);
    vecdraw.htab_loe(v);
    ASSERT_EQ(HTAB_NEU(v, int32_t{100}), 0);
    HTAB_LOE(v);
    const std::string lines = file("PROT2.TXT");
    // First and last match being equal means at most one such line, the one from _PLOT. The check
    // after it is needed too, because both searches also agree when there is no line at all.
    EXPECT_EQ(lines.find(" neuer Memoryblock"), lines.rfind(" neuer Memoryblock"));
    EXPECT_NE(lines.find(" neuer Memoryblock"), std::string::npos);
    EXPECT_NE(lines.find(" Memoryblock gel\x94scht   :"), std::string::npos) << lines;
}

TEST_F(PlotFileTest, EachLibraryKeepsItsOwnTables) {
    Copy vecdraw("_VECDRAW.DLL");
    ASSERT_TRUE(vecdraw.complete());
    ASSERT_EQ(PLT_OBJ_FREIPOS(int16_t{0}), 1);
    append(line(0x10, 5, 5));
    // _PLOT already has table 1 as its current one, while the other library still reports none.
    EXPECT_EQ(vecdraw.info(int16_t{5}), 0);
    ASSERT_EQ(vecdraw.verw(int16_t{0}), 0);
    ASSERT_EQ(vecdraw.freipos(int16_t{0}), 1);
    vecdraw.append(text_head(0x30));
    vecdraw.append(text_head(0x30));
    // Two heads of 15 bytes put the end at 31 here, while _PLOT's table with the same number 1
    // stays at 12.
    EXPECT_EQ(vecdraw.info(int16_t{9}), 31);
    EXPECT_EQ(MEM_INFO(int16_t{9}), 12);
    EXPECT_EQ(read_at(1), line(0x10, 5, 5));
    // Closing one library's tables must leave the other's current table as it was.
    vecdraw.verw(int16_t{-1});
    EXPECT_EQ(MEM_INFO(int16_t{5}), 1);
}

}  // namespace
