// The program loop: runs one program after another as the programs ask
// through the control block, keeps the return stack, and turns an early end
// (_JUMPOUT) or a processor fault of a program library into a value the
// loop can act on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/recovery.h"
#include "velk/exec.h"

namespace prjconv {

// Entry of a program library: the addresses of the two cells the launcher
// keeps for all programs; the low 16 bits of the result count.
using VelkProc = int32_t (*)(int32_t* first, int32_t* second);

// What the loop needs of the outside world; the launcher gives the real
// loader, process start and screen, tests give their own.
class ProgramHost {
  public:
    virtual ~ProgramHost() = default;
    // Loads a program library from the unpack folder; nullptr with the system error code.
    virtual void* load(const std::string& name, int& error) = 0;
    virtual VelkProc entry(void* library) = 0;
    virtual void release(void* library) = 0;
    // Starts an executable (argument vector, no shell) without waiting; true when started.
    virtual bool start(const std::vector<std::string>& argv) = 0;
    // Fonts released and made again (a run that returned 98).
    virtual void reinit_fonts() = 0;
    // Message 1210 for a program that could not be loaded.
    virtual void load_error(const std::string& name, int error) = 0;
    // Message 1150: the crash report.
    virtual void crash_report(const std::string& program, const plat::FaultInfo& fault) = 0;
};

struct LoopResult {
    int32_t last = 0;     // the last run's return value; negative: abnormal end
    bool failed = false;  // a load error or a crash was reported
    bool crashed = false;
    std::string crashed_program;  // the program the last abnormal end happened in
};

class ProgramLoop {
  public:
    ProgramLoop(velk::exec::ExecBlock& block, ProgramHost& host) : block_(block), host_(host) {}
    // Runs until action 99 or a negative return value.
    LoopResult run();
    // Runs the current program once and gives its return value (one step of run()).
    int32_t run_current();

  private:
    void carry_out_action();
    int32_t run_library(const std::string& name);
    int32_t enter(VelkProc proc);

    velk::exec::ExecBlock& block_;
    ProgramHost& host_;
    int32_t cells_[2] = {0, 0};
    LoopResult result_;
};

// Text helpers for the fixed fields of the block (NUL-terminated inside the field).
std::string field_text(const char* field, size_t size);
// Copies with the NUL; false (field unchanged) when the text does not fit.
bool set_field_text(char* field, size_t size, const std::string& text);

}  // namespace prjconv
