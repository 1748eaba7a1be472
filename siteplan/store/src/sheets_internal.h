// The sheet state the session start and the tests reset.
#pragma once

namespace sitelib::store {
// The sheet table handle, the current sheet and its block, as at load.
void reset_sheets();
// No sheet is current (the start of a session).
void clear_current_sheet();
// The session flag, the start layer, the triangle module and the hooks.
void reset_session();
}  // namespace sitelib::store
