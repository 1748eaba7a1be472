// What the point marking functions share.
#pragma once

namespace sitelib::interact {

// The coordinate index refused to change point marks: the user is told
// (23148, an information box whose answer says nothing).
void tell_marks_not_changed();

}  // namespace sitelib::interact
