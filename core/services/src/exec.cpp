// Accessors of the launcher's program control block. The library keeps
// only the block's address; the launcher owns the block. Every copy into the
// block is bounded by the field it lands in: a text or a range that does not
// fit is refused and the block stays as it was, so no program can overrun
// the launcher's memory through these routines.
#include "velk/exec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/recovery.h"
#include "velk/le.h"
#include "velk/progtab.h"
#include "velk/tokens.h"

namespace velk::exec {
namespace {

ExecBlock* g_block = nullptr;
WindowProcSwitch g_switch = nullptr;

// A caller's text: up to its NUL, else without trailing blanks.
std::string_view text_of(const char* text, int32_t len) {
    if (text == nullptr || len <= 0) return {};
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', static_cast<size_t>(len)));
    if (nul != nullptr) return {text, static_cast<size_t>(nul - text)};
    int32_t n = len;
    while (n > 0 && text[n - 1] == ' ') --n;
    return {text, static_cast<size_t>(n)};
}

// Copies a text with its NUL into a field of `size` bytes; false when it does not fit.
bool put_text(char* field, size_t size, std::string_view text) {
    if (text.size() + 1 > size) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

uint8_t* area_of(int mode) {
    switch (mode) {
        case 0:
        case 1: return g_block->area2;
        case 2:
        case 3: return g_block->area1;
        case 4:
        case 5: return g_block->area3;
        default: return nullptr;
    }
}

bool takes_name(int action) { return action != kActReturn && action != kActNoName && action != kActStop; }

uint16_t call_param(int16_t option, int16_t action) {
    return static_cast<uint16_t>((action & 112) + ((option & 0x100) != 0 ? 16 : 0));
}

// The main window of the graphics toolkit, bound by name so that this
// library does not depend on the toolkit being there.
uint32_t main_window() {
    plat::LibHandle gfx = plat::lib_find_loaded("_GFXKIT.DLL");
    if (gfx == nullptr) return 0;
    using Init = int32_t (*)(int32_t, int32_t);
    auto init = reinterpret_cast<Init>(plat::lib_routine(gfx, "c_GFXKIT_INITIALIZE"));
    return init != nullptr ? static_cast<uint32_t>(init(11, 0)) : 0;
}

}  // namespace

ExecBlock* block() { return g_block; }
void set_window_proc_switch(WindowProcSwitch fn) { g_switch = fn; }
void exec_reset() { g_block = nullptr; }

}  // namespace velk::exec

using namespace velk::exec;

void _EXECPROC(ExecBlock* block) { g_block = block; }

int16_t EXECPG(const int16_t&, const int16_t& action, const char* name, int32_t name_len, const int16_t& param) {
    if (g_block == nullptr) return -1;
    if (takes_name(action)) {
        if (!put_text(g_block->requested, sizeof g_block->requested, text_of(name, name_len))) return -1;
        g_block->call_param = static_cast<uint16_t>(param);
    } else {
        g_block->call_param = 0;
    }
    g_block->action = static_cast<uint16_t>(action);
    return 0;
}

int16_t EXECCL(const char* text, int32_t text_len) {
    if (g_block == nullptr) return -1;
    const std::string_view t = text_of(text, text_len);
    if (!put_text(g_block->args, sizeof g_block->args, t)) return -1;
    g_block->args_len = static_cast<uint16_t>(t.size());
    return 0;
}

void COMLIN(char* field, int32_t field_len, const int16_t& size, int16_t& length) {
    length = 0;
    if (g_block == nullptr || field == nullptr) return;
    const int32_t n = std::min<int32_t>(size, field_len);
    if (n <= 0) return;
    std::memset(field, ' ', static_cast<size_t>(n));
    const size_t stored = strnlen(g_block->args, sizeof g_block->args - 1);
    if (static_cast<size_t>(n) < stored) return;
    // The text with its NUL when there is room for it, else exactly filling the field.
    std::memcpy(field, g_block->args, stored);
    if (static_cast<size_t>(n) > stored) field[stored] = '\0';
    length = static_cast<int16_t>(stored);
}

void GETCOM() {
    char line[500];
    int16_t length = 0;
    const int16_t size = sizeof line;
    COMLIN(line, sizeof line, size, length);
    COPLIN(line, sizeof line, length);
}

int16_t EXECDI(const int16_t& mode, const int16_t& offset, void* buffer, const int16_t& length) {
    if (g_block == nullptr) return -1;
    uint8_t* area = area_of(mode);
    if (area == nullptr) return 0;
    if (offset < 0 || length < 0 || offset + length > kAreaSize) return -1;
    if ((mode & 1) == 0)
        std::memcpy(area + offset, buffer, static_cast<size_t>(length));
    else
        std::memcpy(buffer, area + offset, static_cast<size_t>(length));
    return 0;
}

int16_t EXECBITS(const int16_t& direction, const int16_t& selector, const velk::addr32_t& cell, const int16_t& length) {
    if ((direction != 0 && direction != 1) || selector < 1 || selector > 4) return -1;
    if (g_block == nullptr || cell == 0) return -1;
    auto* word = velk::from_addr<int16_t>(cell);
    switch (selector) {
        case 1:
            if (direction == 1) *word = g_block->result;
            break;
        case 2:
        case 3: {
            // Packed fields: reached through their bytes, not by reference.
            uint8_t* field = reinterpret_cast<uint8_t*>(g_block) + (selector == 2 ? 716 : 718);
            if (direction == 1)
                *word = velk::get_i16(field);
            else
                velk::put_le16(field, static_cast<uint16_t>(*word));
            break;
        }
        case 4:
            if (direction == 0 && length > 0)
                std::memcpy(velk::from_addr<char>(cell), g_block->requested,
                            std::min<size_t>(static_cast<size_t>(length), sizeof g_block->requested));
            break;
    }
    return 0;
}

int16_t EXECPI(int16_t& param) {
    if (g_block == nullptr) return -1;
    param = static_cast<int16_t>(g_block->call_param);
    return static_cast<int16_t>(g_block->prev_action);
}

int16_t EXEC_PRF(const int16_t& question) {
    if (g_block == nullptr) return 0;
    const uint16_t start = g_block->prev_action;
    const uint16_t param = g_block->call_param;
    switch (question) {
        case 0: return start == 1 || start == 2 ? 1 : 0;
        case 1: return start == 0 ? 1 : 0;
        case 2: return start == 2 ? 1 : 0;
        case 4:
        case 5:
        case 6: return (param >> question) & 1;
        default: return 0;
    }
}

int16_t EXEC_NPROG(const int16_t& option, const int16_t& action, const char* name, int32_t name_len) {
    const int16_t param = static_cast<int16_t>(call_param(option, action));
    const int16_t unused = 0;
    return EXECPG(unused, action, name, name_len, param);
}

int16_t EXEC_PROG(const int16_t& mode, const int16_t& number) {
    const int16_t action = static_cast<int16_t>(mode & 15);
    char file[14];
    std::memset(file, ' ', sizeof file);
    if (action == 1 || action == 2) {
        int16_t found = 0, flags = 0;
        const int16_t by_number = 0;
        // Unknown: -2; a table that could not be read: its failure.
        const int16_t rc = EXEC_TAB(by_number, number, found, flags, file, sizeof file);
        if (rc != 0) return rc < 0 ? rc : int16_t{-2};
    }
    const int16_t param = static_cast<int16_t>(call_param(mode, mode));
    const int16_t unused = 0;
    EXECPG(unused, action, file, sizeof file, param);
    return 0;
}

int16_t EXEC_INFO(const int16_t& mode, const int16_t& number) {
    if (number < 100) return -2;
    if (mode <= 0) {
        char file[14] = {};
        int16_t found = 0, flags = 0;
        const int16_t by_number = 0;
        return EXEC_TAB(by_number, number, found, flags, file, sizeof file);
    }
    if (mode == 1) {
        static constexpr int16_t kDelivered[] = {131, 132, 134, 142, 144, 145, 156, 161, 201, 203, 208};
        if (number < 131) return 1;
        return std::find(std::begin(kDelivered), std::end(kDelivered), number) != std::end(kDelivered) ? 1 : 0;
    }
    return static_cast<int16_t>(-mode);
}

void _JUMPOUT(const int16_t& code) { throw plat::ProgramExit{code}; }

int16_t GETSTARTDIR(char* field, int32_t field_len) {
    if (g_block == nullptr || g_block->folder == 0) return -1;
    const char* path = velk::from_addr<const char>(g_block->folder);
    const size_t n = strnlen(path, kFolderMax + 1);
    if (n > kFolderMax || static_cast<int32_t>(n) > field_len) return -1;
    std::memcpy(field, path, n);
    if (static_cast<int32_t>(n) < field_len) field[n] = '\0';
    return static_cast<int16_t>(n);
}

int32_t OPEN_SHELL(const int16_t&, const char* name, int32_t name_len) {
    const std::string_view file = text_of(name, name_len);
    if (file.empty()) return plat::kErrFileNotFound;
    // The opener gets one argument, the file, in host form; never a shell.
    std::string path = plat::to_system_path(plat::to_host_path(file));
    std::replace(path.begin(), path.end(), '\\', '/');
    const int32_t rc = plat::process_start({"xdg-open", path}, false);
    return rc == 0 ? 42 : -rc;
}

int16_t BIEG_CALLBACK(const int16_t& mode) {
    if (mode != 1 && mode != 2) return 0;
    const uint32_t window = main_window();
    // Without a main window, or without the screen layer's procedure to put
    // in its place, no switch is made and none is reported.
    if (window == 0 || g_switch == nullptr) return -2;
    g_switch(mode, window);
    return 0;
}
