// Help pages: every dialog names a help id (the number of a help page
// text); F1 opens the help window on it. Help texts are paged, carry links
// to other help texts and anchored pages, and the window keeps a short
// history. Contexts can be pushed on the named object "$HILFE"; an
// extension object can resolve links given by name.
//
// A help text: u16 rows, u16 columns, three words not read, then the body
// lines in code page 850, each ended by a zero byte. A line starting with
// "\" begins a page ("\@150@" gives it the anchor 150); "@label@target@"
// is a link, "@@" shows one "@".
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT int16_t HILFE(const int16_t& id);
// Sets the help id and returns the previous one.
VELK_EXPORT int16_t IHILFE(const int16_t& id);
VELK_EXPORT void HLF_INI();
VELK_EXPORT void HILFEW(const int16_t& id);
// id 0: the innermost "$HILFE" context, else the current help id.
VELK_EXPORT void HLF_ZEIG(const int16_t& id, const int16_t& page);
VELK_EXPORT [[nodiscard]] int16_t HLF_NEU(const int16_t& id, const int16_t& page);
VELK_EXPORT int16_t HLF_ALT();
VELK_EXPORT int16_t HLF_INFO(const int16_t& mode);
VELK_EXPORT int16_t HLF_ERWOBJ(const int16_t& mode, const int16_t& handle);

#pragma GCC visibility push(default)
namespace velk::help {
// For tests: the help state as HLF_INI leaves it, "$HILFE" forgotten.
void reset();
// The page word (the page the window opens on for the current help id).
int16_t page_word();

// F1 shows the help id at the page (or anchor) while the object lives: it
// is pushed as a help context (HLF_NEU), and the caller's is back after it.
class Context {
  public:
    Context(int16_t id, int16_t page) : pushed_(HLF_NEU(id, page) >= 0) {}
    ~Context() {
        if (pushed_) HLF_ALT();
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

  private:
    bool pushed_;
};
}  // namespace velk::help
#pragma GCC visibility pop
