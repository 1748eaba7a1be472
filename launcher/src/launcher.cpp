// The launcher's run: start-up in the order the system expects (each step
// that fails shows its message and ends the run), the program loop, the
// self-restart after a crash, and the shut-down in reverse order.
//
// The unpack folder belongs to this run alone, so it is deleted on every way
// out, failures included; a later start never finds it again.
#include "launcher.h"

#include <cstring>

#include "cmdline.h"
#include "loop.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/recovery.h"
#include "texts.h"

namespace prjconv {
namespace {

using namespace velk::exec;

// Set in the environment of the copy started after a crash: the program that
// crashed. The same program crashing again in that copy ends the run instead
// of restarting once more.
constexpr std::string_view kRestartMarker = "VELK_PRJCONV_RESTART";

constexpr const char* kBaseFiles[kBaseLibs] = {"_RUNTIME.DLL", "_BLOCK.DLL", "_GFXKIT.DLL", "_VELK.DLL"};

// The control block and the unpack folder path it points to: static, never
// moved while _VELK is loaded.
ExecBlock g_block{};
char g_folder[kFolderMax + 1] = {};

void error_box(const std::string& message) {
    plat::message_box(text(kTxtSystemError), message, plat::Buttons::kOk, plat::Icon::kError);
}

void show_message(int id) { error_box(text(id)); }

std::string load_error_text(const std::string& path, int error) {
    std::string added;
    if (error == plat::kErrModuleNotFound)
        added = text(kTxtDllNotFound);
    else if (error == plat::kErrProcNotFound)
        added = text(kTxtVersionError);
    return format(text(kTxtLoadError), {path, static_cast<int64_t>(-error), added});
}

template <typename Fn>
void assign(Fn& slot, void* p) {
    slot = reinterpret_cast<Fn>(p);
}

class LauncherHost final : public ProgramHost {
  public:
    LauncherHost(std::string folder, const BaseRoutines& r) : folder_(std::move(folder)), r_(r) {}

    void* load(const std::string& name, int& error) override { return plat::lib_load(folder_ + name, error); }
    VelkProc entry(void* library) override {
        return reinterpret_cast<VelkProc>(plat::lib_routine(library, "VELKPROC"));
    }
    void release(void* library) override { plat::lib_release(library); }
    bool start(const std::vector<std::string>& argv) override { return plat::process_start(argv, false) == 0; }
    void reinit_fonts() override {
        const int16_t release = 0, create = 1;
        r_.gfx_inifont(release);
        r_.gfx_inifont(create);
    }
    void load_error(const std::string& name, int error) override { error_box(load_error_text(folder_ + name, error)); }
    void crash_report(const std::string& program, const plat::FaultInfo& fault) override {
        const std::string message = format(text(kTxtCrash), {program, static_cast<int64_t>(fault.code_address),
                                                             static_cast<int64_t>(fault.code), int64_t{0}});
        plat::message_box(text(kTxtSystemError), message, plat::Buttons::kOk, plat::Icon::kWarning);
    }

  private:
    std::string folder_;
    const BaseRoutines& r_;
};

void shut_down(const BaseRoutines& r, void* (&handles)[kBaseLibs]) {
    for (int i = 0; i < kReturnRecords; ++i) {
        const velk::addr32_t address = g_block.return_records[i];
        if (address == 0) continue;
        r.heap_free(address);
        g_block.return_records[i] = 0;
    }
    const int16_t give_back = 2, mode0 = 0;
    r.bieg_callback(give_back);
    r.gfx_end();
    r.blk_end(mode0);
    r.heap_end();
    // Released only once every end routine has run: the libraries call each
    // other along the back edges of their link cycles until the very end.
    for (int i = kBaseLibs - 1; i >= 0; --i)
        if (handles[i] != nullptr) plat::lib_release(handles[i]);
}

// Fills the control block for the first run (the argument text is checked
// to fit before anything is unpacked).
bool set_up_block(const BaseRoutines& r, const CommandLine& cl, const std::string& folder) {
    std::memset(g_block.args, ' ', sizeof g_block.args);
    set_field_text(g_block.args, sizeof g_block.args, cl.args);
    g_block.args_len = static_cast<uint16_t>(cl.args.size());
    r.execproc(&g_block);
    for (int i = 0; i < kReturnRecords; ++i) {
        const int16_t size = kReturnRecordSize;
        velk::addr32_t address = 0;
        if (r.heap_allo(size, address) != 0 || address == 0) return false;
        std::memset(velk::from_addr<char>(address), 0, kReturnRecordSize);
        g_block.return_records[i] = address;
    }
    std::memset(g_block.default_program, 0, sizeof g_block.default_program);
    set_field_text(g_block.default_program, sizeof g_block.default_program,
                   text(kTxtDefaultProgram).substr(0, kNameField - 1));
    g_block.action = g_block.call_param = 0;
    g_block.result = 0;
    g_block.stop = 0;
    g_block.prev_action = 2;
    g_block.depth = 0;
    std::memcpy(g_block.current, g_block.default_program, kNameField);
    set_field_text(g_folder, sizeof g_folder, folder);
    g_block.folder = velk::to_addr(g_folder);
    if (cl.first) {
        set_field_text(g_block.current, sizeof g_block.current, *cl.first);
        g_block.prev_action = 1;
    }
    return true;
}

void append_switch() {
    std::string args = field_text(g_block.args, sizeof g_block.args);
    args += kMultiProjectSwitch;
    if (set_field_text(g_block.args, sizeof g_block.args, args)) g_block.args_len = static_cast<uint16_t>(args.size());
}

// After an abnormal end: start a fresh copy with the same command line,
// unless this copy is already the one restarted for that same program.
bool restart(const BaseRoutines& r, const std::vector<std::string>& args, const std::string& start_folder,
             const std::string& program) {
    std::string previous;
    if (plat::env_get(kRestartMarker, previous) && previous == program) return false;
    const int16_t all = 17;
    r.cnfzu(all);
    // Best effort: the copy starts in this folder otherwise.
    (void)plat::set_current_dir(start_folder);
    if (plat::env_set(kRestartMarker, program) != 0) return false;  // unmarked, the copy could restart for ever
    std::vector<std::string> argv{plat::own_executable_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (plat::process_start(argv, false) != 0) return false;
    plat::sleep_ms(150);
    return true;
}

}  // namespace

bool bind_base_libraries(const std::string& folder, const LoaderOps& ops, void* (&handles)[kBaseLibs],
                         BaseRoutines& r) {
    struct Want {
        BaseLib lib;
        const char* name;
        void (*put)(BaseRoutines&, void*);
    };
    static const Want kWanted[] = {
        {kBlock, "_HEAP_INI", [](BaseRoutines& b, void* p) { assign(b.heap_ini, p); }},
        {kBlock, "_BLKINI", [](BaseRoutines& b, void* p) { assign(b.blk_ini, p); }},
        {kBlock, "HEAP_ALLO", [](BaseRoutines& b, void* p) { assign(b.heap_allo, p); }},
        {kBlock, "HEAP_FREE", [](BaseRoutines& b, void* p) { assign(b.heap_free, p); }},
        {kBlock, "_BLKEND", [](BaseRoutines& b, void* p) { assign(b.blk_end, p); }},
        {kBlock, "_HEAP_END", [](BaseRoutines& b, void* p) { assign(b.heap_end, p); }},
        {kGfxkit, "c_GFXKIT_INITIALIZE", [](BaseRoutines& b, void* p) { assign(b.gfx_initialize, p); }},
        {kGfxkit, "GFXKIT_INIFONT", [](BaseRoutines& b, void* p) { assign(b.gfx_inifont, p); }},
        {kGfxkit, "c_GFXKIT_END", [](BaseRoutines& b, void* p) { assign(b.gfx_end, p); }},
        {kVelk, "BIEG_CALLBACK", [](BaseRoutines& b, void* p) { assign(b.bieg_callback, p); }},
        {kVelk, "CNF_SHR", [](BaseRoutines& b, void* p) { assign(b.cnf_shr, p); }},
        {kVelk, "CNFZU", [](BaseRoutines& b, void* p) { assign(b.cnfzu, p); }},
        {kVelk, "_EXECPROC", [](BaseRoutines& b, void* p) { assign(b.execproc, p); }},
        {kVelk, "CNFAUF", [](BaseRoutines& b, void* p) { assign(b.cnfauf, p); }},
    };
    for (auto& h : handles) h = nullptr;
    for (int lib = 0; lib < kBaseLibs; ++lib) {
        const std::string path = folder + kBaseFiles[lib];
        int error = 0;
        handles[lib] = ops.load(path, error);
        if (handles[lib] == nullptr) {
            error_box(load_error_text(path, error));
            return false;
        }
        int index = 0;
        for (const Want& w : kWanted) {
            if (w.lib != lib) continue;
            ++index;
            void* p = ops.routine(handles[lib], w.name);
            if (p == nullptr) {
                error_box(format(text(kTxtWrongDll), {std::string(kBaseFiles[lib]), static_cast<int64_t>(index)}));
                return false;
            }
            w.put(r, p);
        }
    }
    return true;
}

int run_launcher(const std::vector<std::string>& args, const CarriedFile* carried) {
    const CommandLine cl = parse_command_line(join_arguments(args));
    if (cl.version) {
        plat::message_box(text(kTxtInfoCaption), text(kTxtVersion), plat::Buttons::kOk, plat::Icon::kInformation);
        return 0;
    }
    if (cl.error == CommandLine::Error::kTooLong) {
        error_box(format(text(kTxtLineTooLong), {static_cast<int64_t>(kMaxArgs)}));
        return 1;
    }
    if (cl.error == CommandLine::Error::kBadProgramName) {
        error_box(format(text(kTxtBadProgramName), {cl.first.value_or(std::string())}));
        return 1;
    }

    // Both fail only for want of memory, when no program could start either.
    (void)plat::env_unset("VELK");
    if (cl.velk) (void)plat::env_set("VELK", *cl.velk);
    std::string start_folder;
    plat::current_dir(start_folder);

    UnpackFolder unpack(plat::temp_dir(), carried);
    if (!unpack.unpack()) {
        show_message(kTxtUnpackFailed);
        return 1;
    }

    void* handles[kBaseLibs] = {};
    BaseRoutines r;
    const LoaderOps ops{[](const std::string& path, int& error) { return plat::lib_load(path, error); },
                        [](void* lib, const char* name) { return plat::lib_routine(lib, name); }};
    if (!bind_base_libraries(unpack.path(), ops, handles, r)) return 1;

    plat::install_fault_handler();
    plat::fp_mask_all();
    plat::fp_unmask_divide_by_zero();

    if (r.heap_ini() != 0) {
        show_message(kTxtNoHeap);
        return 1;
    }
    const int16_t mode0 = 0;
    if (r.blk_ini(mode0) != 0) {
        show_message(kTxtNoBlocks);
        return 1;
    }
    if (!set_up_block(r, cl, unpack.path())) {
        show_message(kTxtNoHeap);
        return 1;
    }
    if (r.gfx_initialize(10, 0) != 0) {
        show_message(kTxtNoGraphics);
        return 1;
    }
    append_switch();
    const int16_t create = 1;
    if (r.gfx_inifont(create) != 0) {
        show_message(kTxtNoFont);
        return 1;
    }
    const int16_t take_over = 1;
    r.bieg_callback(take_over);

    LauncherHost host(unpack.path(), r);
    ProgramLoop loop(g_block, host);
    const LoopResult result = loop.run();
    if (result.last < 0 && restart(r, args, start_folder, result.crashed_program)) return 1;
    shut_down(r, handles);
    unpack.remove();
    return result.failed || result.last < 0 ? 1 : 0;
}

}  // namespace prjconv
