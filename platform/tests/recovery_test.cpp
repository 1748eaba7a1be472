// Fault handler, recovery points and floating-point masks.
#include "platform/recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

using namespace plat;

// The values are volatile so that the compiler must read them at run time and cannot work out or
// drop the faulting operations. Address 16 lies in the first page, normally unmapped, and is
// expected back as the fault's data address.
volatile uintptr_t g_bad_address = 16;
volatile int g_zero = 0;
volatile int g_numerator = 1234;
volatile double g_fzero = 0.0;
volatile double g_result = 0.0;

void touch_bad_address(void*) { g_result = *reinterpret_cast<volatile int*>(g_bad_address); }

// The attribute keeps the undefined-behaviour sanitizer from reporting the division before the
// processor traps on it.
__attribute__((no_sanitize("undefined"))) void divide_by_zero(void*) { g_result = g_numerator / g_zero; }

void float_divide_by_zero(void*) { g_result = 1.0 / g_fzero; }

// The signal is raised directly, so no illegal instruction has to be executed.
void raise_sigill(void*) { raise(SIGILL); }

// Each call takes at least 1024 bytes of stack, so a stack of 8 MiB is used up within about 8000
// calls. The addition after the inner call and the volatile frame keep the recursion from becoming
// a loop that reuses one frame.
__attribute__((noinline)) int recurse(volatile char* previous) {
    volatile char frame[1024];
    // The first frame starts with 1 and each later one copies it, so the zero that would end the
    // recursion does not occur.
    frame[0] = previous != nullptr ? previous[0] : 1;
    if (frame[0] == 0) return 0;  // never; the compiler cannot know
    return recurse(frame) + frame[1023];
}

void overflow_the_stack(void*) { g_result = recurse(nullptr); }

void returns(void* ctx) { *static_cast<int*>(ctx) = 42; }

class PlatRecovery : public ::testing::Test {
  protected:
    void SetUp() override { install_fault_handler(); }
    // Both the handler and the floating-point masks outlast a test. A division by zero left
    // unmasked could trap in a later one.
    void TearDown() override {
        remove_fault_handler();
        fp_mask_all();
    }
};

TEST_F(PlatRecovery, FaultsComeBackAsReports) {
    const struct {
        void (*body)(void*);
        uint32_t code;
        int signal;
    } cases[] = {
        {touch_bad_address, kFaultAccessViolation, SIGSEGV},
        {divide_by_zero, kFaultIntDivideByZero, SIGFPE},
        {raise_sigill, kFaultIllegalInstruction, SIGILL},
    };
    for (const auto& c : cases) {
        FaultInfo fault;
        // run_guarded returns false when the body was cut short by a fault, and the report is then
        // in its last argument.
        EXPECT_FALSE(run_guarded(c.body, nullptr, fault));
        EXPECT_EQ(fault.code, c.code);
        EXPECT_EQ(fault.signal, c.signal);
        EXPECT_NE(fault.code_address, 0u);
    }
    FaultInfo fault;
    EXPECT_FALSE(run_guarded(touch_bad_address, nullptr, fault));
    EXPECT_EQ(fault.data_address, 16u);
    // The launcher's value of a fault: the low 24 bits of the code, negated.
    EXPECT_EQ(-static_cast<int32_t>(kFaultAccessViolation & 0xFFFFFF), -5);
    // 148 is 0x94, the low 24 bits of this code.
    EXPECT_EQ(-static_cast<int32_t>(kFaultIntDivideByZero & 0xFFFFFF), -148);
}

TEST_F(PlatRecovery, AStackOverflowIsCaughtOnTheAlternateStack) {
    FaultInfo fault;
    // The fault arises because no stack is left, so a handler using that same stack could not run
    // either.
    EXPECT_FALSE(run_guarded(overflow_the_stack, nullptr, fault));
    EXPECT_EQ(fault.code, kFaultAccessViolation);
    // The stack is usable again afterwards.
    int value = 0;
    // A second guarded call shows that both the stack and the guard still work after the jump out
    // of the overflow.
    EXPECT_TRUE(run_guarded(returns, &value, fault));
    EXPECT_EQ(value, 42);
}

TEST_F(PlatRecovery, AGuardedCallThatReturnsIsUntouched) {
    int value = 0;
    FaultInfo fault;
    EXPECT_TRUE(run_guarded(returns, &value, fault));
    EXPECT_EQ(value, 42);
    // A call without a fault leaves the report's code at zero.
    EXPECT_EQ(fault.code, 0u);
}

TEST_F(PlatRecovery, GuardsNestAndProgramExitPassesThrough) {
    struct Ctx {
        bool inner_returned = true;
        FaultInfo inner;
        int after = 0;
    } ctx;
    FaultInfo outer;
    // The body is a plain function pointer, so the lambda captures nothing and reaches its state
    // through the void pointer.
    const bool returned = run_guarded(
        [](void* p) {
            auto* c = static_cast<Ctx*>(p);
            c->inner_returned = run_guarded(touch_bad_address, nullptr, c->inner);
            c->after = 1;  // the outer program goes on after the inner fault
        },
        &ctx, outer);
    // The inner guard took the fault, so for the outer one the body simply returned.
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ctx.inner_returned);
    EXPECT_EQ(ctx.inner.code, kFaultAccessViolation);
    EXPECT_EQ(ctx.after, 1);

    // _JUMPOUT's exception leaves the guard disarmed behind it.
    FaultInfo fault;
    EXPECT_THROW(run_guarded([](void*) { throw ProgramExit{55}; }, nullptr, fault), ProgramExit);
    // A further fault must still be caught after the exception has left the guard above.
    EXPECT_FALSE(run_guarded(touch_bad_address, nullptr, fault));
    EXPECT_EQ(fault.code, kFaultAccessViolation);
}

TEST_F(PlatRecovery, DivisionByZeroCanBeUnmasked) {
    fp_mask_all();
    EXPECT_FALSE(fp_divide_by_zero_unmasked());
    FaultInfo fault;
    // The body's result is not checked here, only that a masked division returns normally.
    EXPECT_TRUE(run_guarded(float_divide_by_zero, nullptr, fault));  // masked: infinity, no fault
    fp_unmask_divide_by_zero();
    EXPECT_TRUE(fp_divide_by_zero_unmasked());
    const bool returned = run_guarded(float_divide_by_zero, nullptr, fault);
    // The masks are the caller's again after a fault.
    EXPECT_TRUE(fp_divide_by_zero_unmasked());
    // User-mode emulators (which report the guest's machine, not the host
    // kernel's x86_64) do not trap SSE exceptions; real processors do.
    struct utsname u {};
    uname(&u);
    // A body that returned means no trap came. Only a machine other than x86_64 is excused; on
    // x86_64 the checks below then fail.
    if (returned && std::string(u.machine) != "x86_64")
        GTEST_SKIP() << "this processor emulation does not trap floating-point exceptions";
    EXPECT_EQ(fault.code, kFaultFltDivideByZero);
    EXPECT_EQ(fault.signal, SIGFPE);
}

TEST(PlatRecoveryHandler, RemovingPutsThePreviousHandlerBack) {
    struct sigaction before {
    }, during{}, after{};
    // A null new action only reads the handler in force, so the test can compare it before, during
    // and after.
    sigaction(SIGSEGV, nullptr, &before);
    install_fault_handler();
    EXPECT_TRUE(fault_handler_installed());
    sigaction(SIGSEGV, nullptr, &during);
    remove_fault_handler();
    EXPECT_FALSE(fault_handler_installed());
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

TEST(PlatRecoveryHandler, AFaultOutsideAGuardStillEndsTheProcess) {
    // The fault is meant to end its process, so it happens in a forked child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        install_fault_handler();
        touch_bad_address(nullptr);
        // If the fault did not end the child, _exit keeps it from returning into gtest and running
        // the remaining tests a second time. Its status 0 is the very result the parent rejects.
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Ended by the signal, or by the sanitizer's report that handled it before us.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
