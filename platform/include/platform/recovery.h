// Crash recovery. Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) inside
// a guarded call end that call at once and come back to the caller as a
// fault report, as the launcher's exception filter expects; an ordinary
// fatal end of a program is the C++ exception ProgramExit instead, so that
// destructors run.
#pragma once

#include <cstdint>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// Thrown by the core library's _JUMPOUT with the program's code and caught
// by the launcher's program loop, which treats it as the return to its
// recovery point. It never crosses an exported routine in any other way.
struct ProgramExit {
    int code;
};

// Exception codes of the faults, as the system's crash report shows them.
enum FaultCode : uint32_t {
    kFaultAccessViolation = 0xC0000005,
    kFaultInPageError = 0xC0000006,
    kFaultMisalignment = 0x80000002,
    kFaultIllegalInstruction = 0xC000001D,
    kFaultPrivilegedInstruction = 0xC0000096,
    kFaultIntDivideByZero = 0xC0000094,
    kFaultIntOverflow = 0xC0000095,
    kFaultFltDivideByZero = 0xC000008E,
    kFaultFltInexact = 0xC000008F,
    kFaultFltInvalid = 0xC0000090,
    kFaultFltOverflow = 0xC0000091,
    kFaultFltUnderflow = 0xC0000093,
    kFaultFltSubscript = 0xC000008C,
};

struct FaultInfo {
    uint32_t code = 0;           // FaultCode
    uintptr_t code_address = 0;  // instruction that faulted (0 when unknown)
    uintptr_t data_address = 0;  // address touched, for access faults
    int signal = 0;              // host signal number
};

// Installs the fault handler (on an alternate stack, so a stack overflow is
// caught too), keeping the handlers it replaces; remove_fault_handler puts
// them back. A fault while no guarded call runs goes to the handler that was
// there before (by default: the process ends).
void install_fault_handler();
void remove_fault_handler();
bool fault_handler_installed();

// Runs body(context) with a recovery point armed. Result: true when it
// returned, false when a fault ended it (then `fault` says which; the
// floating-point environment of the call is restored). Guarded calls nest.
// A fault jumps over the frames between the fault and this call without
// running their destructors: only the launcher uses this, around a program.
bool run_guarded(void (*body)(void*), void* context, FaultInfo& fault);

// Floating-point exceptions: masks every one of them, or unmasks division by
// zero (after which it raises SIGFPE), for both the x87 unit and SSE.
void fp_mask_all();
void fp_unmask_divide_by_zero();
// True when division by zero is unmasked.
bool fp_divide_by_zero_unmasked();

}  // namespace plat
#pragma GCC visibility pop
