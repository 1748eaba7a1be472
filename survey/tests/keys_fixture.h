// The mask fixture of the survey tests, whose keys the test reads in itself:
// they are the test's input, so a failure walk refuses what the routines
// allocate, never the reading of the script (which the first wait for a key
// would do inside the routine walked, and its guard would catch).
#pragma once

#include <cstdint>
#include <string>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "platform/keyscript.h"

namespace survey_test {

class KeysTest : public mask_test::MaskTest {
  protected:
    void script(const std::string& items) {
        MaskTest::script(items);
        int32_t bad_line = 0;
        (void)plat::keyscript_load(bad_line);  // a bad line shows as the keys the test misses
    }
};

}  // namespace survey_test
