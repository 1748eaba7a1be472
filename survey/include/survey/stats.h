// Quantiles of the distributions of statistical tests: lower-tail
// probability p (the confidence level for tau). -1 for degrees of freedom
// outside the domain; probabilities outside the working ranges are clamped.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// By value.
VELK_EXPORT double Std_norm(double p);
VELK_EXPORT double Chi_qua(double p, int32_t n);
VELK_EXPORT double Stud(double p, int32_t n);
VELK_EXPORT double Fish(double p, int32_t m, int32_t k);
VELK_EXPORT double Tau(double p, int32_t f, int32_t n);
// By reference.
VELK_EXPORT double STD_NORMAL(const double& p);
VELK_EXPORT double CHI_QUAD(const double& p, const int16_t& n);
VELK_EXPORT double STUDENT(const double& p, const int16_t& n);
VELK_EXPORT double FISHER(const double& p, const int16_t& m, const int16_t& k);
VELK_EXPORT double TAU_V(const double& p, const int16_t& f, const int16_t& n);

#pragma GCC visibility push(default)
namespace survey {

double Chi_quant(double p, int32_t n);
double Chi_integ(double p, int32_t n, double h, int32_t max_steps);
double Chi_dichte(double x, int32_t n);
double Gam_halb(int32_t n);
double Fish_start(double p, int32_t m, int32_t k);
double Fish_vert(int32_t m, int32_t k, double x, double g);
double Fish_dichte(int32_t m, int32_t k, double x, double g);
double Beta_kehr(int32_t m, int32_t k);

}  // namespace survey
#pragma GCC visibility pop
