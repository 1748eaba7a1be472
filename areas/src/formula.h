// The tolerance-formula catalogue as the area library uses it. Until the
// surveying library offers its formula interpreter these are local stand-ins.
#pragma once

#include <cstdint>

namespace flaeche {

int16_t formula_open();
void formula_close();
// The first standard formula of a category: 0 found, -1 none.
int16_t standard_formula(int16_t category, char* name40, char* formula100);
// Evaluates a formula (100 characters) with one parameter value: 0 or more
// on success, negative when it cannot be evaluated.
int16_t formula_evaluate(const char* formula100, int16_t category, double parameter, double& value);

}  // namespace flaeche
