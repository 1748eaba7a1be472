// Progress reports to an object and a procedure, the stop they may ask
// for, reduced frames reporting their rows, and the log file.
#include <filesystem>
#include <vector>

#include "handle_fixture.h"
#include "platform/memory.h"
#include "screen/registry.h"

namespace {

using ras_test::HandleTest;

// Sends progress reports to an object's message handler and to a plain procedure, and checks what
// each is told and whose answer comes back. Both callbacks record into globals and reply with
// g_reply or g_answer, which a test sets before the call; SetUp clears them because they outlive a
// single test. The other tests follow reduced frames that report row by row, and the log file's
// switch and name.
struct Heard {
    int16_t message;
    int32_t a, b;
};
std::vector<Heard> g_heard;
int32_t g_reply = 0;
std::vector<double> g_percents;
int32_t g_answer = 0;

// The listener and the procedure are the test's own code, called back by
// the library: the failure walks refuse nothing they ask.
struct TestsOwnCode {
    // The member initializer saves the counter before the constructor body zeroes it, and the
    // destructor restores it on each way out of a callback. A copy would restore it a second time,
    // so copying is deleted.
    int32_t held = plat::g_library_calls;
    TestsOwnCode() { plat::g_library_calls = 0; }
    ~TestsOwnCode() { plat::g_library_calls = held; }
    TestsOwnCode(const TestsOwnCode&) = delete;
    TestsOwnCode& operator=(const TestsOwnCode&) = delete;
};

int32_t listener(const int16_t& message, void*, void* a, void* b) {
    // Must return before a and b are read: the casts below hold only for progress messages, which
    // carry two int32_t values.
    if (message < 100) return 0;  // the registry's own messages
    const TestsOwnCode own;
    g_heard.push_back({message, *static_cast<int32_t*>(a), *static_cast<int32_t*>(b)});
    return g_reply;
}

int32_t procedure(double percent) {
    const TestsOwnCode own;
    g_percents.push_back(percent);
    return g_answer;
}

class RasterProgress : public HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        screen::registry_reset();
        g_heard.clear();
        g_percents.clear();
        g_reply = g_answer = 0;
    }
    void TearDown() override {
        screen::registry_reset();
        HandleTest::TearDown();
    }
    static int16_t listening_object() {
        const int16_t zero = 0, size = sizeof(screen::PozHeader);
        // The object carries no data of its own, so its size is just the header.
        const int16_t h = POZ_NEU(zero, PozHandler{listener}, zero, zero, size);
        EXPECT_GT(h, 0);
        return h;
    }
};

TEST_F(RasterProgress, AnswersOfObjectAndProcedure) {
    R_SetLastRasError(77);
    EXPECT_EQ(R_DonePercents(1, 50.0), 0) << "nobody listens";
    EXPECT_EQ(R_GetLastRasError(), 77);
    EXPECT_EQ(getEXCEPTION_CODE(), 0);

    ASSERT_EQ(R_SetProgressMessage(listening_object(), 23007), 1);
    g_reply = 1;
    // With flag 1 a reply of 1 becomes error kRasErrStopped and a result of 0. The exception code
    // is then cleared so that the flag 0 call can show that it sets none.
    EXPECT_EQ(R_DonePercents(1, 50.0), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrStopped);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrStopped);
    setEXCEPTION_CODE(0);
    EXPECT_EQ(R_DonePercents(0, 12.345), 1) << "flag 0 hands the reply on";
    EXPECT_EQ(getEXCEPTION_CODE(), 0);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].message, 23007);
    EXPECT_EQ(g_heard[0].a, 50);
    EXPECT_EQ(g_heard[0].b, 5000);
    EXPECT_EQ(g_heard[1].a, 12);
    // a carries whole percents and b hundredths: 12.345 gives 12 and 1234, the half hundredth
    // dropped.
    EXPECT_EQ(g_heard[1].b, 1234);
    g_reply = 0;
    R_SetLastRasError(0);
    EXPECT_EQ(R_DonePercents(1, 99.9), 0);
    EXPECT_EQ(R_GetLastRasError(), 0);

    // A procedure answers in place of the object, which still hears the report.
    ASSERT_EQ(R_SetProgressProc(procedure), 1);
    g_reply = 1;
    g_answer = 7;
    EXPECT_EQ(R_DonePercents(1, 25.5), 7);
    EXPECT_EQ(R_GetLastRasError(), kRasErrStopped) << "set before the procedure is asked";
    g_answer = 0;
    EXPECT_EQ(R_DonePercents(1, 30.0), 0) << "the procedure's answer holds";
    // Five reports so far: 50.0, 12.345, 99.9, 25.5 and 30.0. The count stays at five below once
    // object 0 is named.
    EXPECT_EQ(g_heard.size(), 5u);
    EXPECT_EQ(g_percents, (std::vector<double>{25.5, 30.0}));
    ASSERT_EQ(R_SetProgressProc(nullptr), 1);
    ASSERT_EQ(R_SetProgressMessage(0, 0), 1);
    EXPECT_EQ(R_DonePercents(1, 40.0), 0);
    EXPECT_EQ(g_heard.size(), 5u);

    // An object deleted since it was named answers nothing.
    const int16_t gone = listening_object();
    ASSERT_EQ(R_SetProgressMessage(gone, 23007), 1);
    ASSERT_EQ(POZ_LOE(gone), 0);
    R_SetLastRasError(0);
    EXPECT_EQ(R_DonePercents(1, 40.0), 0);
    EXPECT_EQ(R_GetLastRasError(), 0);
}

TEST_F(RasterProgress, ReducedFramesReportEveryRowAndIgnoreAStop) {
    make_indexed("a.ral", 40, 40, 16, 16, [](int y, int) { return y; });
    const int32_t h = open("a.ral");
    ASSERT_EQ(R_SetProgressProc(procedure), 1);
    g_answer = 1;
    ASSERT_EQ(R_BuildNewFrame(h, 4, 8, 8), 1);
    // 40 rows reduced by 4 make 10 rows, one report each. A report gives the share of rows before
    // it, so the first is 0, the last 90, and 100 is not sent.
    ASSERT_EQ(g_percents.size(), 10u);
    EXPECT_EQ(g_percents[0], 0.0);
    EXPECT_EQ(g_percents[9], 90.0);
    // Row 9 of the reduced frame is row 9 * 4 = 36 of frame 0, where each pixel holds its row
    // number.
    EXPECT_EQ(ras_test::pixel(raster::slot_raster(h), 1, 9, 9), 36u) << "the whole frame is filled";
    g_percents.clear();
    EXPECT_EQ(R_RefreshAllSecondary(h), 1);
    EXPECT_EQ(g_percents.size(), 10u);
    // An object asking to stop neither stops the frame nor fails it.
    ASSERT_EQ(R_SetProgressProc(nullptr), 1);
    ASSERT_EQ(R_SetProgressMessage(listening_object(), 23007), 1);
    g_reply = 1;
    R_SetLastRasError(0);
    EXPECT_EQ(R_BuildNewFrame(h, 8, 8, 8), 1);
    // 40 rows reduced by 8 make 5 rows, and the object hears all of them although it asks to stop
    // each time.
    EXPECT_EQ(g_heard.size(), 5u);
    EXPECT_EQ(R_GetLastRasError(), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 0);
}

TEST_F(RasterProgress, TheLogIsAppendedOnlyWhileSwitchedOn) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    auto text = [&](const std::string& name) {
        const ras_test::Bytes b = file(name);
        return std::string(b.begin(), b.end());
    };
    // R_Log answers 1 even while switched off, so only the file shows whether anything was
    // written.
    EXPECT_EQ(R_Log("nothing"), 1);
    EXPECT_FALSE(std::filesystem::exists(path("raster.mtp")));
    ASSERT_EQ(R_LogMode(1), 1);
    EXPECT_EQ(R_Log("first "), 1);
    EXPECT_EQ(R_Log("second"), 1);
    EXPECT_EQ(text("raster.mtp"), "first second") << "no line ends are added";
    ASSERT_EQ(R_LogMode(0), 1);
    EXPECT_EQ(R_Log("off"), 1);
    EXPECT_EQ(text("raster.mtp"), "first second");

    put_file("RASTER.PRT", {'o', 'l', 'd'});
    // The log was switched off above, yet the next R_Log writes: naming a file also switches it
    // on.
    ASSERT_EQ(R_InitLogFile(path("RASTER.PRT").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(path("RASTER.PRT"))) << "the named file is deleted";
    EXPECT_EQ(R_Log("new\n"), 1);
    EXPECT_EQ(text("RASTER.PRT"), "new\n");
    // A name that does not fit whole is refused, the log left as it was.
    EXPECT_EQ(R_InitLogFile(std::string(256, 'x').c_str()), 0);
    EXPECT_EQ(R_Log("more"), 1);
    EXPECT_EQ(text("RASTER.PRT"), "new\nmore");
    std::filesystem::current_path(old);
}

}  // namespace
