// Text table files: the writer object, attaching open files and text files
// found by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "test_dir.h"
#include "velk/texts_table.h"

namespace {

namespace fs = std::filesystem;

// Finds a text through the registry. The string is built from address and length, so zero bytes
// inside a text survive. An empty text also reads as absent, because a length of 0 is treated like
// a miss.
std::string lookup(int16_t n) {
    velk::addr32_t address = 0;
    int16_t length = 0;
    PTIND(n, address, length);
    if (length <= 0) return "<absent>";
    return std::string(velk::from_addr<char>(address), static_cast<size_t>(length));
}

// Binary mode keeps line ends as they are in the file, which the check for CR LF in the protocol
// file depends on. A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // The stream closes when the function returns, so the bytes are in the file before a test
    // attaches it.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes the texts by value because sorting reorders them; build_table expects them in order and
// without duplicates.
std::vector<uint8_t> table(std::vector<velk::texttab::Text> texts) {
    std::string error;
    EXPECT_TRUE(velk::texttab::sort_texts(texts, error));
    return velk::texttab::build_table(texts);
}

// The tests change the working folder and PATH, which belong to the whole process, so both are
// saved before a test and put back after it.
class TextFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        velk::texts::reset();
        dir_ = tmp_.path();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(plat::current_dir(saved_cwd_), 0);
        const char* path = std::getenv("PATH");
        // Remembers whether PATH existed at all: an unset variable has to be unset again and not
        // left as an empty one.
        had_path_ = path != nullptr;
        saved_path_ = path ? path : "";
    }
    void TearDown() override {
        for (const int16_t h : open_) C_CLOSE(h);
        velk::texts::reset();
        // Done before tmp_ is destroyed, so the folder being removed is no longer the current one.
        plat::set_current_dir(saved_cwd_);
        // The search-path test points PATH at its folder; later tests start programs by name.
        if (had_path_)
            setenv("PATH", saved_path_.c_str(), 1);
        else
            unsetenv("PATH");
        // A test may have pointed the writer at a vector of its own that ended with the test body.
        velk::texts::set_protocol_writer(nullptr);
        block::heap_reset();
    }
    int16_t create(const std::string& name) {
        std::string path = (dir_ / name).string();
        // The C file routines get the name with a closing zero, and the length passed on counts
        // that zero.
        path.push_back('\0');
        const int16_t h = C_CREAT(path.data(), static_cast<int32_t>(path.size()), 0);
        if (h > 0) open_.push_back(h);
        return h;
    }
    // Closes a file the test made; one a failed test left open is closed
    // when it ends.
    void close_file(int16_t h) {
        C_CLOSE(h);
        // Takes the handle off the list so that TearDown does not close it a second time.
        std::erase(open_, h);
    }
    std::vector<int16_t> open_;
    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    std::string saved_cwd_;
    std::string saved_path_;
    bool had_path_ = false;
};

TEST_F(TextFiles, EmptyWriterLeavesAValidEmptyTable) {
    const int16_t file = create("EMPTY.PTX");
    ASSERT_GT(file, 0);
    const int16_t writer = PTI_INI(0, file, 0);
    ASSERT_GT(writer, 0);
    int32_t position = 0;
    PTI_END(writer, position);
    // Texts start behind room for 1000 entries: 18 header bytes + 1000 * 6 = 6018. With no text
    // written, the end position is still there.
    EXPECT_EQ(position, 6018);
    const int32_t owner = PTI_ANMLD(file);
    EXPECT_GT(owner, 0);
    EXPECT_EQ(PTI_ABMLD(owner), 0);
    close_file(file);

    const std::string bytes = read_file(dir_ / "EMPTY.PTX");
    // The file is far shorter than the position returned: only the 18 header bytes and one 6-byte
    // entry are on disk.
    ASSERT_EQ(bytes.size(), 24u);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(velk::get_le32(b), 7500u);
    EXPECT_EQ(velk::get_le32(b + 4), 6018u);
    // The count includes the closing entry, so an empty table has 1. That entry carries the key
    // 32700 and the position where the texts end.
    EXPECT_EQ(velk::get_le32(b + 8), 1u);
    EXPECT_EQ(velk::get_le16(b + 18), 32700);
    EXPECT_EQ(velk::get_le32(b + 20), 6018u);
}

TEST_F(TextFiles, WrittenTextsAreFoundOnceAttached) {
    const int16_t file = create("TEST.PTX");
    ASSERT_GT(file, 0);
    const int16_t writer = PTI_INI(0, file, 0);
    // Writes three texts numbered 1 to 3, with 26, 22 and 31 bytes.
    PTI_TEST(writer);
    // Appending and rewriting the text last started.
    EXPECT_EQ(PTI_SHR(writer, 30200, "abc", 3, 3), 3);
    EXPECT_EQ(PTI_SHR(writer, 0, "def", 3, 3), 3);
    EXPECT_EQ(PTI_SHR(writer, -1, "X", 1, 1), 1);
    int32_t end = 0;
    PTI_END(writer, end);
    EXPECT_EQ(end, 6018 + 26 + 22 + 31 + 6);

    // Attached by handle while the file is still open for the writer that has just finished.
    const int32_t owner = PTI_ANMLD(file);
    ASSERT_GT(owner, 0);
    velk::addr32_t address = 0;
    int16_t length = 0;
    PTIND(2, address, length);
    EXPECT_EQ(length, 22);
    EXPECT_EQ(lookup(1), "Das ist Testbuffer Nummer1");
    EXPECT_EQ(lookup(2), "2. Test mit TestBuffer");
    EXPECT_EQ(lookup(3), "3.TEST. mit Testbuffer Nummer 3");
    EXPECT_EQ(lookup(30200), "Xbcdef");
    // Keys are the text number plus 32836, so -136 is the number that would land on the closing
    // key 32700.
    EXPECT_EQ(lookup(32700 - 32836), "<absent>");  // the file's closing key is no text

    EXPECT_EQ(PTI_ABMLD(owner), 0);
    EXPECT_EQ(lookup(2), "<absent>");
    // The owner number is used up by the first call, and a second one reports -1.
    EXPECT_EQ(PTI_ABMLD(owner), -1);
    close_file(file);
}

TEST_F(TextFiles, BaseMovesTheEntriesNotTheHeader) {
    const int16_t file = create("BASE.PTX");
    ASSERT_GT(file, 0);
    const int16_t writer = PTI_INI(0, file, 100);
    EXPECT_EQ(PTI_SHR(writer, 5, "hallo", 5, 5), 5);
    int32_t end = 0;
    PTI_END(writer, end);
    // The base of 100 moves everything but the header: 100 + 6018 + 5 = 6123, which is also the
    // size of the file.
    EXPECT_EQ(end, 100 + 6018 + 5);
    close_file(file);
    const std::string bytes = read_file(dir_ / "BASE.PTX");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(end));
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(velk::get_le32(b), 7500u);
    EXPECT_EQ(velk::get_le32(b + 8), 2u);
    // The first entry sits at 18 + 100 = 118, with its key in two bytes and its offset in four.
    // The closing entry follows 6 bytes later at 124. The stored offsets count from the start of
    // the file, so the text is at 6118.
    EXPECT_EQ(velk::get_le16(b + 118), 5 + 32836);
    EXPECT_EQ(velk::get_le32(b + 120), 6118u);
    EXPECT_EQ(velk::get_le16(b + 124), 32700);
    EXPECT_EQ(velk::get_le32(b + 126), 6123u);
    EXPECT_EQ(bytes.substr(6118), "hallo");
}

TEST_F(TextFiles, SecondWriterReplacesTheFirst) {
    std::vector<std::string> lines;
    // Static, so that the lambda can reach it without a capture.
    static std::vector<std::string>* sink;
    sink = &lines;
    velk::texts::set_protocol_writer([](std::string_view l) { sink->emplace_back(l); });
    const int16_t file = create("TWICE.PTX");
    ASSERT_GT(PTI_INI(0, file, 0), 0);
    const int16_t second = PTI_INI(0, file, 0);
    ASSERT_GT(second, 0);
    // Opening a second writer on the same file is reported with one line and still succeeds; the
    // new writer is the one to go on with.
    EXPECT_EQ(lines, std::vector<std::string>{"*** PTI_INI:schon Objekt"});
    int32_t end = 0;
    PTI_END(second, end);
    EXPECT_EQ(PTI_SHR(second, 1, "x", 1, 1), -1);  // gone with PTI_END
    close_file(file);
}

TEST_F(TextFiles, ProtocolLinesGoToUnit99) {
    const std::string protocol = (dir_ / "PROT.TXT").string();
    ASSERT_EQ(rt::open(rt::kProtocolUnit, protocol, "NEW"), rt::kOk);
    const int16_t file = create("P.PTX");
    PTI_INI(0, file, 0);
    const int16_t writer = PTI_INI(0, file, 0);
    int32_t end = 0;
    PTI_END(writer, end);
    close_file(file);
    // Closed before reading, so that the line has reached the file.
    ASSERT_EQ(rt::close(rt::kProtocolUnit), rt::kOk);
    EXPECT_EQ(read_file(protocol), "*** PTI_INI:schon Objekt\r\n");
}

TEST_F(TextFiles, DamagedFilesAreRefused) {
    std::vector<uint8_t> bad = table({{30210, "eins"}, {30211, "zwei"}});
    // 18 header bytes, 6 for the first entry and 2 for the key of the second lead to the second
    // entry's offset.
    velk::put_le32(bad.data() + 18 + 6 + 2, 100000);  // an offset far beyond the end
    write_file(dir_ / "BAD.PTX", bad);
    std::string path = (dir_ / "BAD.PTX").string();
    EXPECT_EQ(PTAUF2(1, path.data(), static_cast<int32_t>(path.size())), -13);
    // The table is refused as a whole: the entry of text 30210 was not touched, yet the text is
    // not available either.
    EXPECT_EQ(lookup(30210), "<absent>");

    path.push_back('\0');
    const int16_t file = C_OPEN(path.data(), static_cast<int32_t>(path.size()), 0);
    ASSERT_GT(file, 0);
    EXPECT_EQ(PTI_ANMLD(file), -13);
    close_file(file);
    // The refused file is not held open: a good one can be attached next.
    EXPECT_EQ(PTAUF2(2, "", 0), 0);
}

TEST_F(TextFiles, TextFilesAreFoundInTheProjectAndSystemFoldersOnly) {
    fs::create_directories(dir_ / "PRJ");
    fs::create_directories(dir_ / "VELK");
    fs::create_directories(dir_ / "BIN");
    write_file(dir_ / "PRJ" / "PROJEKT.PTX", table({{30220, "im Projekt"}}));
    // Nothing but its place beside the project folder leads to VELK, since PATH names BIN alone.
    write_file(dir_ / "VELK" / "SYSTEM.PTX", table({{30221, "im System"}}));
    write_file(dir_ / "BIN" / "PFAD.PTX", table({{30222, "im Suchpfad"}}));
    ASSERT_EQ(plat::set_current_dir((dir_ / "PRJ").string()), 0);
    setenv("PATH", (dir_ / "BIN").string().c_str(), 1);

    // The name matches in spite of lower case and the trailing blank that its length of 12
    // includes.
    EXPECT_EQ(PTAUF2(1, "projekt.ptx ", 12), 0);
    EXPECT_EQ(lookup(30220), "im Projekt");
    EXPECT_EQ(PTAUF2(1, "SYSTEM.PTX", 10), velk::texts::kBadMode);  // one file at a time
    // Mode 2 detaches the current file and needs no name. It returns 0 as well when nothing is
    // attached, as the second call shows.
    EXPECT_EQ(PTAUF2(2, "", 0), 0);
    EXPECT_EQ(lookup(30220), "<absent>");
    EXPECT_EQ(PTAUF2(2, "", 0), 0);

    EXPECT_EQ(PTAUF2(1, "SYSTEM.PTX", 10), 0);
    EXPECT_EQ(lookup(30221), "im System");
    EXPECT_EQ(PTAUF2(2, "", 0), 0);

    // The file exists in a folder on PATH, yet the result is the same as for a file that is
    // nowhere.
    EXPECT_EQ(PTAUF2(1, "PFAD.PTX", 8), plat::kErrFileNotFound);
    EXPECT_EQ(PTAUF2(1, "FEHLT.PTX", 9), plat::kErrFileNotFound);
    EXPECT_EQ(lookup(30222), "<absent>");
}

}  // namespace
