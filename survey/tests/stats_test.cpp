// Quantiles of the test distributions. The methods are coarse by design:
// each value is checked against the figure users see and, where one
// exists, against the exact quantile of Boost.Math 1.74 (Debian
// libboost-math-dev: boost::math::quantile(dist, p)) within the method's
// accuracy.
#include "survey/stats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Quantiles, NormalDistribution) {
    EXPECT_NEAR(Std_norm(0.975), 1.9604, 5e-5);
    EXPECT_NEAR(Std_norm(0.975), 1.959964, 5e-4);  // quantile(normal(), 0.975)
    EXPECT_NEAR(Std_norm(0.025), -1.9604, 5e-5);
    EXPECT_NEAR(Std_norm(0.9), 1.281552, 5e-4);  // quantile(normal(), 0.9)
    EXPECT_NEAR(Std_norm(0.5), 0.0, 1e-6);
    EXPECT_EQ(Std_norm(0.0), -1e10);
    EXPECT_EQ(Std_norm(1.0), 1e10);
    EXPECT_EQ(STD_NORMAL(-3.0), -1e10);
}

TEST(Quantiles, ChiSquare) {
    struct Case {
        double p;
        int32_t n;
        double boost;  // quantile(chi_squared(n), p)
        double tol;
    };
    const Case cases[] = {
        {0.95, 1, 3.8415, 0.005},   {0.95, 2, 5.9915, 0.005},  {0.95, 3, 7.8147, 0.005},    {0.95, 5, 11.0705, 0.005},
        {0.95, 10, 18.3070, 0.005}, {0.95, 30, 43.7730, 0.01}, {0.95, 100, 124.3421, 0.02}, {0.95, 300, 341.3951, 0.05},
        {0.05, 10, 3.9403, 0.005},  {0.05, 50, 34.7643, 0.01},
    };
    for (const Case& c : cases) EXPECT_NEAR(Chi_qua(c.p, c.n), c.boost, c.tol) << c.p << " " << c.n;
    EXPECT_NEAR(Chi_qua(0.95, 10), 18.308, 0.0015);
    EXPECT_NEAR(Chi_qua(0.95, 1), 3.838, 0.0015);
    EXPECT_NEAR(Chi_qua(0.95, 400), Chi_qua(0.95, 300) + 109.0, 1e-9);
    EXPECT_EQ(Chi_qua(0.95, 0), -1.0);
    EXPECT_EQ(CHI_QUAD(0.95, int16_t{10}), Chi_qua(0.95, 10));
    EXPECT_EQ(Chi_qua(2.0, 10), Chi_qua(0.999, 10));  // clamped, not refused

    EXPECT_NEAR(survey::Gam_halb(5), 1.329340388179137, 1e-15);
    EXPECT_EQ(survey::Gam_halb(0), -1.0);
    EXPECT_NEAR(survey::Chi_dichte(1e-12, 1), 39894.228, 0.0);
    EXPECT_EQ(survey::Chi_dichte(1.0, 0), -1.0);
    EXPECT_EQ(survey::Chi_integ(0.999, 300, 1e-3, 10), -1.0);  // beyond the step limit
}

TEST(Quantiles, Student) {
    struct Case {
        double p;
        int32_t n;
        double shown, tol;
    };
    const Case cases[] = {
        {0.975, 1, 12.706, 0.002},   // quantile(students_t(1), 0.975) = 12.7062
        {0.975, 10, 2.229, 0.0015},  // 2.2281
        {0.975, 2, 4.3027, 0.01},    // 4.3027
        {0.975, 5, 2.5706, 0.01},    // 2.5706
        {0.975, 30, 2.0423, 0.002},  // 2.0423
        {0.3, 10, -0.541, 0.0015},   // -0.5415
        {0.99999, 1, 636.6, 0.1},    // the value for 0.9995 (636.6192): the F quantile clamps at 0.999
    };
    for (const Case& c : cases) EXPECT_NEAR(Stud(c.p, c.n), c.shown, c.tol) << c.p << " " << c.n;
    EXPECT_EQ(Stud(0.975, 0), -1.0);
    EXPECT_EQ(STUDENT(0.975, int16_t{10}), Stud(0.975, 10));
}

TEST(Quantiles, Fisher) {
    struct Case {
        int32_t m, k;
        double shown, tol;  // shown: quantile(fisher_f(m, k), 0.95)
    };
    const Case cases[] = {
        {1, 1, 161.45, 0.01},  {5, 5, 5.051, 0.002},  {60, 60, 1.534, 0.0005}, {2, 10, 4.1028, 0.02},
        {10, 2, 19.3959, 0.1}, {3, 20, 3.0984, 0.02}, {1, 10, 4.9646, 0.02},   {10, 1, 241.8817, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(Fish(0.95, c.m, c.k), c.shown, c.tol) << c.m << " " << c.k;
    // Both above 50: the start value without Newton steps.
    EXPECT_EQ(Fish(0.95, 60, 60), survey::Fish_start(0.95, 60, 60));
    EXPECT_EQ(Fish(0.95, 0, 3), -1.0);
    EXPECT_EQ(FISHER(0.95, int16_t{5}, int16_t{5}), Fish(0.95, 5, 5));
    EXPECT_NEAR(survey::Beta_kehr(4, 6), 12.0, 1e-12);
    EXPECT_NEAR(survey::Beta_kehr(1, 1), 1.0 / 3.141592653589793, 1e-9);
    // A value out of range ends the steps instead of looping or dividing by zero.
    EXPECT_FALSE(std::isinf(Fish(NAN, 3, 4)));
}

TEST(Quantiles, Tau) {
    EXPECT_NEAR(Tau(0.95, 10, 10), 2.452, 0.0015);
    EXPECT_EQ(Tau(0.95, 500, 600), 4.0);
    EXPECT_EQ(Tau(0.95, 10, 5), -1.0);
    EXPECT_EQ(Tau(0.95, 1, 5), -1.0);
    EXPECT_EQ(TAU_V(0.95, int16_t{10}, int16_t{10}), Tau(0.95, 10, 10));
}

}  // namespace
