// The converter program frame: start block, arguments, the kind of run,
// start-up and shut-down around the conversion.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "alnbase/ax.h"
#include "cad/cad.h"
#include "conv/conv75.h"
#include "filesys/fileio.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "runtime/fmtio.h"
#include "state.h"
#include "block/heap.h"
#include "velk/dates.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/startup.h"
#include "velk/tokens.h"

namespace conv {

namespace {

void redraw() { CADCLR(int16_t{0}); }

StartBlock make_start_block() {
    StartBlock b{};
    b.version = 7500;
    b.flags = 0x43;
    b.mode = 4;
    std::memset(b.name, ' ', sizeof b.name);
    std::memcpy(b.name, "CONV75", 7);
    std::memcpy(b.date, "25.07.97", 8);
    b.title = 10000;
    b.redraw = 0;
    return b;
}

StartBlock g_block = make_start_block();

// Files whose read-only bit the run cleared, by absolute path: set again
// at the end on those that remain.
std::vector<std::string>& read_only_files() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

// The folder scan gives the names in the system's code page, as every file
// routine takes them; a name longer than the scan's 12 characters is one
// no module names.
void clear_read_only() {
    const std::string here = current_folder();
    char pattern[] = "*.*";
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, pattern, static_cast<int32_t>(sizeof pattern));
    if (scan == 0) return;
    FilesysDirEntry e{};
    while (ENTRY_SUCH(scan, e) == 0) {
        if ((e.attributes & 0x10) != 0 || (e.attributes & 0x01) == 0) continue;
        std::string name(e.name, strnlen(e.name, sizeof e.name));
        int16_t rest = static_cast<int16_t>(e.attributes & ~0x01 & ~0x80);
        if (rest == 0) rest = 0x80;
        if (C_ATTRIB(name.data(), static_cast<int32_t>(name.size()), rest) >= 0)
            read_only_files().push_back(here + "\\" + name);
    }
    (void)ENTRY_ZU(scan);  // a search holds nothing to write
}

void restore_read_only() {
    for (std::string& path : read_only_files()) {
        plat::FileInfo info;
        if (plat::file_info(path, info) != 0) continue;
        int16_t attributes = 0;
        const int16_t now = C_ATTRIB(path.data(), static_cast<int32_t>(path.size()), attributes);
        if (now < 0) continue;
        int16_t set = static_cast<int16_t>((now & ~0x80) | 0x01);
        // A file left writable loses nothing; the user can protect it again.
        (void)C_ATTRIB(path.data(), static_cast<int32_t>(path.size()), set);
    }
    read_only_files().clear();
}

namespace {

std::vector<std::string> argument_tokens() {
    GETCOM();
    std::vector<std::string> tokens;
    const int16_t rewind = 0;
    char token[260];
    int16_t len = 0, end = 0;
    TTOK(rewind, token, 0, int16_t{0}, len, end);
    for (int i = 0; i < 250; ++i) {
        TTOK(int16_t{1}, token, sizeof token, int16_t{260}, len, end);
        if (end == 2) break;
        if (end == 1) continue;
        tokens.emplace_back(token, static_cast<size_t>(len > 0 ? len : 0));
    }
    return tokens;
}

// The version stamp the start sequence takes name and version from.
constexpr char kStamp[] = "*VERSIO* 7.516  CONV75  ";

int16_t g_open_flags = 0;

void trace(const char* what, int16_t value) {
    rt::write(rt::kProtocolUnit, "(1X,A,I6)", {rt::arg(std::string(what)), rt::arg(value)});
}

void start_debug_protocol(const velk::startup::Inidat& block) { open_debug_protocol(block.flags); }

int16_t start_sequence() {
    g_open_flags = 0;
    rt::open(rt::kProtocolUnit, "NUL");
    velk::startup::Inidat block{};
    static_assert(sizeof block == sizeof g_block);
    std::memcpy(&block, &g_block, sizeof block);
    velk::startup::StartOptions options{};
    options.debug_protocol = start_debug_protocol;
    velk::startup::StartResult result;
    const int16_t rc = velk::startup::run_startup(block, kStamp, "06.01.97", options, result);
    g_open_flags = result.program_flags;
    trace("VELKINI-Ende", rc);
    return rc;
}

void shut_down() {
    // Ends the alignment store at the program's end; it reports its own failures.
    if ((g_open_flags & velk::startup::kProgramOpenedAlignments) != 0) (void)AX_END(int16_t{0});
    VELK_END(int16_t{0}, int16_t{0}, g_open_flags);
    trace("VELKEND-Ende", 0);
    rt::close(rt::kProtocolUnit);
}

// "/P": the version record on the program's own protocol file.
void version_line() {
    rt::close(rt::kProtocolUnit);
    if (rt::open(rt::kProtocolUnit, "CONV75.PRT", "UNKNOWN") != 0) rt::open(rt::kProtocolUnit, "NUL");
    const std::string line =
        std::string(" Programmprotokoll ") + std::string(kStamp + 16, 8) + std::string(kStamp + 8, 8);
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
}

}  // namespace

const StartBlock& start_block() { return g_block; }

bool open_debug_protocol(uint16_t block_flags) {
    if (PRFLAG(int16_t{3}) == 0 && (block_flags & velk::startup::kFlagDebugProtocol) == 0) return false;
    rt::close(rt::kProtocolUnit);
    const std::string name = std::string(kStamp + 16, 6) + ".PRT";
    if (rt::open(rt::kProtocolUnit, name, "UNKNOWN") != 0) rt::open(rt::kProtocolUnit, "NUL");
    char date[8], time[8];
    DATUMI(date, 8, int16_t{0});
    int16_t packed = 0, hours = 0, minutes = 0, seconds = 0;
    ZEIINT(int16_t{0}, packed, hours, minutes, seconds);
    ZEITI(time, 8, packed);
    const std::string line = std::string(" Programmprotokoll ") + std::string(kStamp + 16, 8) +
                             std::string(kStamp + 8, 8) + std::string(date, 8) + " " + std::string(time, 8);
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    HEAP_DUMP(int32_t{0});
    return true;
}

RunKind parse_arguments(const std::vector<std::string>& tokens) {
    RunKind k;
    bool name_seen = false;
    for (const std::string& t : tokens) {
        if (t == "/P") k.version_line = true;
        if (t == "CONV75.DLL") name_seen = true;
        if (t == "/M" && name_seen) k.single = false;
        if (t == "KOPAX") {
            k.per_project = true;
            k.single = false;
        }
    }
    return k;
}

// The current folder in the system's notation: the host's name is converted
// here, once, and every file routine takes it as it stands.
std::string current_folder() {
    std::string here;
    return plat::current_dir(here) == 0 ? here : std::string();
}

std::string parent_folder(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? p.substr(0, 1) : p.substr(0, slash);
}

// The run never converts a folder it did not mean to: the change is checked
// by where it arrived. The folder is named in the system's notation; the
// host's name is taken here.
bool change_folder(const std::string& absolute) {
    std::error_code ec;
    const auto want = std::filesystem::weakly_canonical(plat::to_host_path(absolute), ec);
    if (ec || !want.is_absolute()) return false;
    std::filesystem::current_path(want, ec);
    if (ec) return false;
    const auto now = std::filesystem::weakly_canonical(std::filesystem::current_path(ec), ec);
    return !ec && now == want;
}

std::string last_part(const std::string& path, size_t max) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t slash = p.find_last_of("/\\");
    std::string name = plat::cp850_upper_text(slash == std::string::npos ? p : p.substr(slash + 1));
    if (name.size() > max) name.resize(max);
    return name;
}

void reset() {
    state() = State{};
    module_loop(3);
    read_only_files().clear();
    set_free_space_reader(nullptr);
    g_block = make_start_block();
}

}  // namespace conv

int32_t VELKPROC(int32_t*, int32_t*) {
    using namespace conv;
    g_block.redraw = velk::to_addr(reinterpret_cast<void*>(&redraw));
    const RunKind kind = parse_arguments(argument_tokens());
    if (kind.version_line) version_line();
    if (kind.per_project || kind.single) clear_read_only();
    int16_t code = 55;
    // A start that failed converts nothing; the run still shuts down.
    if (start_sequence() >= 0) {
        redraw();
        if (kind.single) {
            code = single_project();
        } else {
            multi_project(kind.per_project);
            code = 0;
        }
    }
    // The shut-down still writes into the project (the configuration
    // records): its files are protected again only after it.
    shut_down();
    restore_read_only();
    module_loop(3);
    if (code != 0) _JUMPOUT(code);
    return 0;
}
