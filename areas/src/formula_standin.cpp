// Stand-ins for the tolerance-formula catalogue: no standard formulas are
// known and no formula can be evaluated, so a set formula gives status -3.
#include "formula.h"

namespace flaeche {

int16_t formula_open() { return 0; }
void formula_close() {}
int16_t standard_formula(int16_t, char*, char*) { return -1; }
int16_t formula_evaluate(const char*, int16_t, double, double& value) {
    value = 0.0;
    return -1;
}

}  // namespace flaeche

#include "internal.h"

namespace flaeche {

// Stand-in for the surveying library's reductions: none are configured.
double reduce_area(double area) { return area; }

}  // namespace flaeche
