// Test fixture of the line store: a fresh temporary current folder, a heap
// and a started block system, the store's message, new-name and index hooks
// recorded; everything reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "recedit/linestore.h"
#include "test_dir.h"

namespace recedit_test {

// One message box the store asked for. record_message keeps the first three arguments of the hook
// and drops the last two, so a test cannot check those from here.
struct Message {
    int16_t kind, text;
    std::string name;
};

// The hooks are plain functions and carry no test object, so what they record and answer stands at
// namespace scope; inline gives the whole test program one copy. SetUp clears it, so that no test
// sees the records of an earlier one.
inline std::vector<Message> g_messages;
inline std::vector<std::string> g_indexed;
inline int16_t g_answer = 1;    // the answer to every message box
inline std::string g_new_name;  // empty: the new-name dialog is cancelled

inline int16_t record_message(int16_t kind, int16_t text, const std::string& name, int32_t, bool) {
    g_messages.push_back({kind, text, name});
    return g_answer;
}
// The name goes back as a field of len characters, filled up with blanks and without a zero byte;
// a longer name is cut at len. 1 means cancelled, 0 means a name was given.
inline int16_t give_new_name(char* name, int32_t len) {
    if (g_new_name.empty()) return 1;
    std::string v = g_new_name;
    v.resize(static_cast<size_t>(len), ' ');
    std::copy(v.begin(), v.end(), name);
    return 0;
}
inline void record_index(const std::string& name, bool) { g_indexed.push_back(name); }

class StoreTest : public ::testing::Test {
  protected:
    // GoogleTest runs TearDown even when an ASSERT here fails, so the old folder is saved before
    // anything can fail.
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        recedit::reset();
        g_messages.clear();
        g_indexed.clear();
        g_answer = 1;
        g_new_name.clear();
        // Set after the reset, so that nothing the reset does can drop them.
        recedit::set_message_hook(record_message);
        recedit::set_new_name_hook(give_new_name);
        recedit::set_index_hook(record_index);
    }
    // Takes down in the reverse order of SetUp: the store, then the blocks, then the heap. The old
    // folder is current again before tmp_ is destroyed.
    void TearDown() override {
        recedit::reset();
        block::blocks_reset();
        block::heap_reset();
        std::filesystem::current_path(old_cwd_);
    }

    std::string path(const std::string& name) const { return tmp_ / name; }
    // Binary mode keeps CR LF and the byte 26 exactly as the test gives them.
    static void write_file(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    static std::string read_file(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Opens a file into the store; the handle (0 on failure, status in `status`).
    static int16_t load(const std::string& name, int16_t flags, int16_t& status, int32_t& count) {
        std::string field = name;
        // The name travels as a blank-padded field with its length; beyond 80 characters it would
        // be cut.
        field.resize(80, ' ');
        int16_t handle = 0;
        CDDLES(flags, handle, field.data(), static_cast<int32_t>(field.size()), count, status);
        return handle;
    }
    int16_t load(const std::string& name) {
        int16_t status = 0;
        int32_t count = 0;
        const int16_t h = load(name, 0, status, count);
        EXPECT_EQ(status, 0);
        EXPECT_GT(h, 0);
        return h;
    }
    // The file is T.TXT each time, so a second call in one test overwrites the file of the first.
    int16_t load_text(const std::string& bytes) {
        write_file(path("T.TXT"), bytes);
        return load("T.TXT");
    }
    // Without a name the store gets a field of 80 blanks.
    static int16_t write(int16_t h, int16_t flags, const std::string& name = "") {
        std::string field = name;
        field.resize(80, ' ');
        int16_t status = 0;
        CDDWRT(flags, h, field.data(), static_cast<int32_t>(field.size()), status);
        return status;
    }

    // The whole text image (through the byte 26).
    static std::string image(int16_t h) {
        const int32_t length = CDTIZ(int16_t{5}, h);
        std::string out(static_cast<size_t>(length), '\0');
        for (int32_t pos = 0; pos < length;) {
            // The count is an int16_t, so the image is read in pieces of at most 4096 bytes: 5000
            // bytes come as 4096 and then 904.
            const int16_t n = static_cast<int16_t>(std::min<int32_t>(4096, length - pos));
            if (BLK_DLES(h, pos, velk::to_addr(out.data() + pos), n) != n) return "<read fault>";
            pos += n;
        }
        return out;
    }
    static std::string line(int16_t h, int32_t n) {
        char buf[1100];
        int16_t len = 0, status = 0;
        const int16_t max = 1024;
        CDELES(h, n, int16_t{1}, buf, sizeof buf, max, len, status);
        // A failure comes back as text, so a comparison fails and shows the status instead of an
        // empty line.
        if (status != 0) return "<status " + std::to_string(status) + ">";
        return std::string(buf, static_cast<size_t>(len));
    }
    static std::vector<std::string> lines(int16_t h) {
        std::vector<std::string> out;
        const int32_t count = CDTIZ(int16_t{3}, h);
        for (int32_t n = 1; n <= count; ++n) out.push_back(line(h, n));
        return out;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

}  // namespace recedit_test
