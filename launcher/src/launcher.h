// Start-up and shut-down of the launcher: command line, unpacking, binding
// the four base libraries by name, setting up heap, block system, control
// block, main window and fonts, the program loop, and taking it all down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "unpack.h"
#include "velk/abi.h"
#include "velk/exec.h"

namespace prjconv {

// The routines bound by name, in binding order (the index counts from 1 per library).
struct BaseRoutines {
    int32_t (*heap_ini)() = nullptr;
    int16_t (*blk_ini)(const int16_t&) = nullptr;
    int32_t (*heap_allo)(const int16_t&, velk::addr32_t&) = nullptr;
    int32_t (*heap_free)(const velk::addr32_t&) = nullptr;
    void (*blk_end)(const int16_t&) = nullptr;
    int32_t (*heap_end)() = nullptr;
    int32_t (*gfx_initialize)(int32_t, int32_t) = nullptr;
    int16_t (*gfx_inifont)(const int16_t&) = nullptr;
    int32_t (*gfx_end)() = nullptr;
    int16_t (*bieg_callback)(const int16_t&) = nullptr;
    int16_t (*cnf_shr)(const int16_t&, const int16_t&, const velk::addr32_t&, const int16_t&) = nullptr;
    int16_t (*cnfzu)(const int16_t&) = nullptr;
    void (*execproc)(velk::exec::ExecBlock*) = nullptr;
    int16_t (*cnfauf)(const int16_t&) = nullptr;
};

enum BaseLib { kRuntime, kBlock, kGfxkit, kVelk, kBaseLibs };

// The loader as the binding sees it; tests give their own.
struct LoaderOps {
    std::function<void*(const std::string& path, int& error)> load;
    std::function<void*(void* lib, const char* name)> routine;
};

// Binds the base libraries from `folder` in the order _RUNTIME, _BLOCK,
// _GFXKIT, _VELK. On the first failure shows message 1210 or 1230 and stops:
// false, with the handles loaded so far in `handles`.
bool bind_base_libraries(const std::string& folder, const LoaderOps& ops, void* (&handles)[kBaseLibs],
                         BaseRoutines& routines);

// The whole run of the launcher; `args` are the arguments without the
// program's path. Result: the exit code (0 normal end or version box, 1 any failure).
int run_launcher(const std::vector<std::string>& args, const CarriedFile* carried);

}  // namespace prjconv
