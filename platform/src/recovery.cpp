// Fault handler and recovery points.
//
// A guarded call arms a recovery point (sigsetjmp) for its thread; the
// handler fills in the fault report and jumps back to the innermost armed
// point (siglongjmp, which also restores the signal mask). A fault with no
// point armed goes on to the handler that was installed before ours, so a
// sanitizer's or the system's default report still happens.
#include "platform/recovery.h"

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <array>
#include <cstddef>

namespace plat {
namespace {

constexpr std::array<int, 4> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = 256 * 1024;

struct Point {
    sigjmp_buf env;
    FaultInfo info;
    Point* outer;
};

thread_local Point* t_point = nullptr;

bool g_installed = false;
std::array<struct sigaction, kSignals.size()> g_previous{};
stack_t g_previous_stack{};
void* g_alt_stack = nullptr;

uint32_t fault_code(int sig, int si_code) {
    switch (sig) {
        case SIGSEGV: return kFaultAccessViolation;
        case SIGBUS: return si_code == BUS_ADRALN ? kFaultMisalignment : kFaultInPageError;
        case SIGILL:
            return si_code == ILL_PRVOPC || si_code == ILL_PRVREG ? kFaultPrivilegedInstruction
                                                                  : kFaultIllegalInstruction;
        case SIGFPE:
            switch (si_code) {
                case FPE_INTOVF: return kFaultIntOverflow;
                case FPE_FLTDIV: return kFaultFltDivideByZero;
                case FPE_FLTOVF: return kFaultFltOverflow;
                case FPE_FLTUND: return kFaultFltUnderflow;
                case FPE_FLTRES: return kFaultFltInexact;
                case FPE_FLTINV: return kFaultFltInvalid;
                case FPE_FLTSUB: return kFaultFltSubscript;
                default: return kFaultIntDivideByZero;
            }
        default: return kFaultAccessViolation;
    }
}

uintptr_t instruction_address(void* uc) {
    const auto* ctx = static_cast<const ucontext_t*>(uc);
    if (ctx == nullptr) return 0;
#if defined(__i386__)
    return static_cast<uintptr_t>(ctx->uc_mcontext.gregs[REG_EIP]);
#elif defined(__x86_64__)
    return static_cast<uintptr_t>(ctx->uc_mcontext.gregs[REG_RIP]);
#else
    return 0;
#endif
}

size_t slot_of(int sig) {
    for (size_t i = 0; i < kSignals.size(); ++i)
        if (kSignals[i] == sig) return i;
    return 0;
}

// No point armed: the fault belongs to whoever handled it before us.
void pass_on(int sig, siginfo_t* si, void* uc) {
    const struct sigaction& prev = g_previous[slot_of(sig)];
    if ((prev.sa_flags & SA_SIGINFO) != 0 && prev.sa_sigaction != nullptr) {
        prev.sa_sigaction(sig, si, uc);
        return;
    }
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: a real fault repeats when the handler returns; a sent
    // signal is sent again.
    sigaction(sig, &prev, nullptr);
    if (si == nullptr || si->si_code <= 0) raise(sig);
}

void on_fault(int sig, siginfo_t* si, void* uc) {
    Point* p = t_point;
    if (p == nullptr) {
        pass_on(sig, si, uc);
        return;
    }
    p->info.signal = sig;
    p->info.code = fault_code(sig, si != nullptr ? si->si_code : 0);
    p->info.code_address = instruction_address(uc);
    p->info.data_address =
        (sig == SIGSEGV || sig == SIGBUS) && si != nullptr ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
    siglongjmp(p->env, 1);
}

}  // namespace

void install_fault_handler() {
    if (g_installed) return;
    if (g_alt_stack == nullptr) {
        void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED) g_alt_stack = mem;
    }
    if (g_alt_stack != nullptr) {
        stack_t ss{};
        ss.ss_sp = g_alt_stack;
        ss.ss_size = kAltStackSize;
        sigaltstack(&ss, &g_previous_stack);
    }
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    g_installed = true;
}

void remove_fault_handler() {
    if (!g_installed) return;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    if (g_alt_stack != nullptr) sigaltstack(&g_previous_stack, nullptr);
    g_installed = false;
}

bool fault_handler_installed() { return g_installed; }

bool run_guarded(void (*body)(void*), void* context, FaultInfo& fault) {
    Point p{};
    p.outer = t_point;
    fenv_t fp_env;
    fegetenv(&fp_env);
    if (sigsetjmp(p.env, 1) == 0) {
        t_point = &p;
        try {
            body(context);
        } catch (...) {
            t_point = p.outer;
            throw;
        }
        t_point = p.outer;
        return true;
    }
    t_point = p.outer;
    // The handler ran with a fresh floating-point state and never returned
    // to restore the caller's: give back the masks, without pending flags.
    fesetenv(&fp_env);
    feclearexcept(FE_ALL_EXCEPT);
    fault = p.info;
    return false;
}

void fp_mask_all() {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
}

void fp_unmask_divide_by_zero() {
    feclearexcept(FE_DIVBYZERO);
    feenableexcept(FE_DIVBYZERO);
}

bool fp_divide_by_zero_unmasked() { return (fegetexcept() & FE_DIVBYZERO) != 0; }

}  // namespace plat
