// The program loop and the run of one program.
//
// A program library runs inside plat::run_guarded: a processor fault comes
// back here as a fault report (the crash report is shown and the value is
// -(code AND 0xFFFFFF)), and _JUMPOUT arrives as plat::ProgramExit. Both
// take the place of the return to the recovery point.
#include "loop.h"

#include <cstdlib>
#include <cstring>

#include "cmdline.h"
#include "platform/loader.h"
#include "platform/process.h"

namespace prjconv {

using namespace velk::exec;

// A field with no NUL inside its size is taken whole, so the read never runs past the field.
std::string field_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The size test counts the NUL: a field of 13 bytes takes at most 12 characters. Bytes behind the
// new NUL keep their old contents.
bool set_field_text(char* field, size_t size, const std::string& text) {
    if (text.size() + 1 > size) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

namespace {

// Carried through the guard as its untyped context; jumped tells enter() whether value is a plain
// return or an early end.
struct EntryCall {
    VelkProc proc;
    int32_t* cells;
    int32_t value = 0;
    bool jumped = false;
};

void call_entry(void* context) {
    auto* call = static_cast<EntryCall*>(context);
    try {
        // The cast drops the high half and keeps the sign of the low one: 0x0000FFFF becomes -1
        // and 0x00010062 becomes 98.
        call->value = static_cast<int16_t>(call->proc(&call->cells[0], &call->cells[1]));
    } catch (const plat::ProgramExit& exit) {
        call->jumped = true;
        call->value = static_cast<int16_t>(exit.code);
        if (call->value == 0) call->value = 1;  // the recovery point cannot deliver 0
    }
}

struct ReportCall {
    ProgramHost* host;
    const std::string* program;
    const plat::FaultInfo* fault;
};

// Runs under a guard of its own, because a fault may strike again while the report is shown.
void call_report(void* context) {
    auto* r = static_cast<ReportCall*>(context);
    r->host->crash_report(*r->program, *r->fault);
}

}  // namespace

LoopResult ProgramLoop::run() {
    result_ = LoopResult{};
    // Cleared once per run of the loop, not per program, so what one program leaves in the cells
    // is there for the next.
    cells_[0] = cells_[1] = 0;
    while (block_.action != kActStop) {
        // Preset before each program: one that asks for nothing goes back to its caller, or ends
        // the loop when the return stack is empty.
        block_.action = kActReturn;
        const int32_t value = run_current();
        result_.last = value;
        if (value < 0) {
            block_.call_param = 0;
            block_.prev_action = 0;
            block_.result = static_cast<int16_t>(value);
            block_.run_state = 1;
            block_.action = kActStop;
            // carry_out_action() is skipped on this path, so the current field has not yet moved
            // on to a requested program.
            result_.crashed_program = field_text(block_.current, sizeof block_.current);
            break;
        }
        if (block_.stop == 1) block_.action = kActStop;
        // Recorded before the action is carried out, since that may turn a return into a stop.
        // run_library() reads it to learn how the program was reached.
        block_.prev_action = block_.action;
        carry_out_action();
    }
    return result_;
}

void ProgramLoop::carry_out_action() {
    const std::string requested = field_text(block_.requested, sizeof block_.requested);
    switch (block_.action) {
        case kActReturn:
            // Undoes a call: with depth 2 the depth drops to 1 and record 1, the last one written,
            // names the program to resume.
            if (block_.depth > 0) {
                --block_.depth;
                const char* record = velk::from_addr<const char>(block_.return_records[block_.depth]);
                set_field_text(block_.current, sizeof block_.current,
                               field_text(record + kReturnNameOffset, kNameField));
            } else {
                block_.action = kActStop;
            }
            break;
        case kActGoto: set_field_text(block_.current, sizeof block_.current, requested); break;
        case kActCall:
        case kActCall3:
            // The bounds keep the copy inside return_records. With all records in use the call
            // still goes ahead, but no caller is saved.
            if (block_.depth >= 0 && block_.depth < kReturnRecords) {
                char* record = velk::from_addr<char>(block_.return_records[block_.depth]);
                std::memcpy(record + kReturnNameOffset, block_.current, kNameField);
                ++block_.depth;
            }
            set_field_text(block_.current, sizeof block_.current, requested);
            break;
        case kActRerun:
        case kActStop: break;
        // Failed starts and missing entries land here with unknown actions: the whole return stack
        // is dropped and the default program comes next.
        default:
            block_.depth = 0;
            std::memcpy(block_.current, block_.default_program, kNameField);
            break;
    }
}

int32_t ProgramLoop::run_current() {
    const std::string name = field_text(block_.current, sizeof block_.current);
    if (is_library_name(name)) return run_library(name);

    // An executable: started by an argument vector, never through a shell,
    // and only when it is a plain program name.
    block_.action = kActNotStarted;
    if (plain_program_name(name)) {
        std::vector<std::string> argv{name};
        if (block_.args_len > 0) {
            for (auto& a : plat::split_command_line(field_text(block_.args, sizeof block_.args))) argv.push_back(a);
        }
        // The start does not wait, so the caller resumes while the executable may still be
        // running. On failure kActNotStarted stays and leads to the default program.
        if (host_.start(argv)) block_.action = kActReturn;
    }
    return 0;
}

int32_t ProgramLoop::run_library(const std::string& name) {
    const bool is_default = name == field_text(block_.default_program, sizeof block_.default_program);
    int error = plat::kErrModuleNotFound;
    void* lib = plain_program_name(name) ? host_.load(name, error) : nullptr;
    if (!plain_program_name(name)) error = 2;  // a path is never loaded: as if not found
    if (lib == nullptr) {
        // There is nothing to fall back on when the default program itself cannot load, so the
        // loop must stop.
        if (is_default) {
            host_.load_error(name, error);
            result_.failed = true;
            block_.action = kActStop;
        } else if (block_.prev_action == kActGoto && block_.depth == 0) {
            host_.load_error(name, error);
            result_.failed = true;
        } else {
            block_.action = kActNotStarted;
        }
        // Error 2 is stored as -2 for programs to read, while the 0 returned below keeps run()
        // from taking a failed load for an abnormal end.
        block_.result = static_cast<int16_t>(-error);
        return 0;
    }
    block_.library = velk::to_addr(lib);
    int32_t value = 0;
    if (VelkProc proc = host_.entry(lib); proc == nullptr) {
        block_.action = kActNoEntry;
        // The default program is where every other failure ends up: one
        // without an entry would be started again and again.
        if (is_default) {
            host_.load_error(name, plat::kErrProcNotFound);
            result_.failed = true;
            block_.action = kActStop;
        }
    } else {
        value = enter(proc);
    }
    // Reached after a jump or a fault too, because enter() turns both into ordinary return values.
    host_.release(lib);
    block_.library = 0;
    return value;
}

int32_t ProgramLoop::enter(VelkProc proc) {
    // Copied before the entry runs, so the crash report names the program that was started even if
    // the block changes meanwhile.
    const std::string name = field_text(block_.current, sizeof block_.current);
    const bool is_default = name == field_text(block_.default_program, sizeof block_.default_program);
    EntryCall call{proc, cells_};
    plat::FaultInfo fault;
    if (!plat::run_guarded(call_entry, &call, fault)) {
        // The exception filter: report once; a fault while reporting ends at once.
        if (result_.crashed) std::_Exit(1);
        result_.crashed = true;
        result_.failed = true;
        ReportCall report{&host_, &name, &fault};
        plat::FaultInfo second;
        if (!plat::run_guarded(call_report, &report, second)) std::_Exit(1);
        call.jumped = true;
        // Only the low 24 bits count: 0xC0000005 gives -5.
        call.value = -static_cast<int32_t>(fault.code & 0xFFFFFF);
    }
    if (!call.jumped) {
        if (call.value == kActRerun) {
            host_.reinit_fonts();
            block_.action = kActRerun;
        }
        return call.value;
    }
    int32_t v = call.value;
    // Undoes the 0 to 1 substitution of call_entry(): an exit code of 0 arrives as 1 and is stored
    // as 0, while 5 stays 5.
    block_.result = static_cast<int16_t>(v == 1 ? 0 : v);
    const bool negative = v < 0;
    // A negative early end of the default program becomes an ordinary stop: -3 stays in result,
    // but 99 is returned, so run() does not see an abnormal end. For another program -3 itself is
    // returned and ends the loop.
    if (negative && is_default) v = kActStop;
    if (v == kActStop) block_.action = kActStop;
    return negative ? v : 0;
}

}  // namespace prjconv
