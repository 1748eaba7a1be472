// Layout faults of masks and button rows: a line, field or button beyond
// the window it is drawn into, an empty mask row written with length zero
// (the rows below it move up), a field over a label's text. The mask and
// key-field routines look only while a hook is set (the test programs set
// one and fail the test that drew the mask); otherwise nothing is checked.
#pragma once

#pragma GCC visibility push(default)
namespace plat {

// what names the mask or button and says what is wrong.
using LayoutFaultHook = void (*)(const char* what);

// nullptr stops the checks.
void set_layout_fault_hook(LayoutFaultHook hook);
// The hook set now (a test of the check itself puts it back after).
LayoutFaultHook layout_fault_hook();
// Whether a hook is set and no failure switch has fired (a layout drawn on
// a failure path is the failure walks' to judge): the routines check their
// layouts only then.
bool layout_check_on();
// Hands a fault to the hook.
void layout_fault(const char* what);

}  // namespace plat
#pragma GCC visibility pop
