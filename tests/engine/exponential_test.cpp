// The engine's exponential against MPFR at the places where a correctly
// rounded exponential is hard to get right, through every path: the scalar
// function, the exact evaluation on its own, and each kernel set's vector
// form (for e^x and e^(2x)). The broad samples are exponential_sample's.
#include "engine/exponential.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/exponential_reduction.h"
#include "engine/kernels.h"
#include "tests/engine/exponential_oracle.h"
#include "tests/support/kernel_set_by_name.h"

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// NaN results compare by class, everything else by bits.
bool sameResult(double a, double b) { return a != a ? b != b : bitsOf(a) == bitsOf(b); }

void appendNeighbours(std::vector<double>& out, double x, int ulps) {
  double below = x, above = x;
  out.push_back(x);
  for (int n = 0; n < ulps; ++n) {
    below = std::nextafter(below, -HUGE_VAL);
    above = std::nextafter(above, HUGE_VAL);
    out.push_back(below);
    out.push_back(above);
  }
}

// ln(2^e) rounded, for the thresholds of normal, subnormal and zero results.
double lnOfPowerOfTwo(long e) {
  mpfr_t v;
  mpfr_init2(v, 200);
  mpfr_set_si(v, e, MPFR_RNDN);
  mpfr_t l;
  mpfr_init2(l, 200);
  mpfr_const_log2(l, MPFR_RNDN);
  mpfr_mul(v, v, l, MPFR_RNDN);
  const double x = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clears(v, l, static_cast<mpfr_ptr>(nullptr));
  return x;
}

// Arguments that the quick evaluation's rounding test cannot decide (found
// by a search over random doubles): only the exact evaluation gets them.
const double undecided[] = {-0x1.26d81fa8a00f8p+9, -0x1.31db192acd41bp+9, -0x1.152512a5892p+3,
                            -0x1.8dbcd5f3b3e78p+6, -0x1.081250e7901bcp+7};

std::vector<double> hardArguments() {
  std::vector<double> x = {0.0,
                           -0.0,
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::min(),
                           -std::numeric_limits<double>::max(),
                           -1e-300};
  // Around 1 - 2^-54, the midpoint below 1, and past it.
  for (double e : {0x1p-54, 0x1p-53, 0x1p-52}) appendNeighbours(x, -e, 3);
  // Where results turn subnormal, reach the smallest subnormal, round to 0;
  // and the ends of the vector forms' quick ranges.
  for (long e : {-1022L, -1023L, -1060L, -1074L, -1075L}) appendNeighbours(x, lnOfPowerOfTwo(e), 8);
  for (double edge :
       {exponential_reduction::zeroBelow, exponential_reduction::normalLowest,
        exponential_reduction::normalLowest / 2, exponential_reduction::zeroBelow / 2})
    appendNeighbours(x, edge, 2);
  // Within a few ulps of multiples of ln 2 / N, where the reduced argument
  // is nearly 0 or half a step, across the whole range.
  for (long n = -275000; n <= 0; n += 997) {
    for (double shift : {0.0, 0.5}) {
      mpfr_t v, l;
      mpfr_inits2(200, v, l, static_cast<mpfr_ptr>(nullptr));
      mpfr_const_log2(l, MPFR_RNDN);
      mpfr_mul_d(v, l, (static_cast<double>(n) + shift) / exponential_reduction::tableSize,
                 MPFR_RNDN);
      appendNeighbours(x, mpfr_get_d(v, MPFR_RNDN), 2);
      mpfr_clears(v, l, static_cast<mpfr_ptr>(nullptr));
    }
  }
  x.insert(x.end(), std::begin(undecided), std::end(undecided));
  return x;
}

TEST(ExponentialTest, HardPlacesEqualTheOracle) {
  const std::vector<double> x = hardArguments();
  for (double v : x) {
    ASSERT_TRUE(sameResult(exponential(v), oracleExponential(v))) << std::hexfloat << v;
    ASSERT_TRUE(sameResult(exponentialExact(v), oracleExponential(v))) << std::hexfloat << v;
  }
  double quick = 0;
  for (double v : undecided) EXPECT_FALSE(exponentialQuick(v, &quick)) << std::hexfloat << v;
}

using KernelSetExponential = KernelSetByName;

TEST_P(KernelSetExponential, HardPlacesEqualTheOracle) {
  const std::vector<double> x = hardArguments();
  std::vector<double> first(x.size()), second(x.size());
  set().exponentials(x.data(), first.data(), second.data(), static_cast<std::int32_t>(x.size()));
  for (std::size_t n = 0; n < x.size(); ++n) {
    ASSERT_TRUE(sameResult(first[n], oracleExponential(x[n])))
        << set().name << std::hexfloat << " e^" << x[n];
    ASSERT_TRUE(sameResult(second[n], oracleExponential(2 * x[n])))
        << set().name << std::hexfloat << " e^2x, x = " << x[n];
  }
}

// Four times over, so that they fill whole vectors of any set.
TEST_P(KernelSetExponential, UndecidedArgumentsTakeTheExactEvaluation) {
  std::vector<double> x;
  for (int round = 0; round < 4; ++round)
    x.insert(x.end(), std::begin(undecided), std::end(undecided));
  std::vector<double> first(x.size()), second(x.size());
  const auto count = static_cast<std::int32_t>(x.size());
  EXPECT_GE(set().exponentials(x.data(), first.data(), second.data(), count), count);
  for (std::size_t n = 0; n < x.size(); ++n)
    ASSERT_TRUE(sameResult(first[n], oracleExponential(x[n]))) << std::hexfloat << x[n];
}

INSTANTIATE_TEST_SUITE_P(EverySet, KernelSetExponential,
                         testing::Values("scalar", "sse2", "avx2", "avx512"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Positive arguments, outside the filter's reach, are correctly rounded too,
// up to the overflow to infinity.
TEST(ExponentialTest, PositiveArgumentsUpToOverflow) {
  std::vector<double> x;
  for (double v : {0x1p-54, 0x1p-53, 1.0, 100.0, 709.0, 709.5}) appendNeighbours(x, v, 2);
  appendNeighbours(x, lnOfPowerOfTwo(1024), 4);
  for (double v : x) {
    ASSERT_TRUE(sameResult(exponential(v), oracleExponential(v))) << std::hexfloat << v;
    ASSERT_TRUE(sameResult(exponentialExact(v), oracleExponential(v))) << std::hexfloat << v;
  }
  EXPECT_EQ(exponential(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

// The exact evaluation on its own, which the quick one seldom leaves to it.
TEST(ExponentialTest, ExactEvaluationAloneEqualsTheOracle) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int n = 0; n < 3000; ++n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double x = -746.0 * static_cast<double>(state >> 11) * 0x1p-53;
    ASSERT_TRUE(sameResult(exponentialExact(x), oracleExponential(x))) << std::hexfloat << x;
  }
}

// Every table entry within its stated bound of 2^(j/N).
TEST(ExponentialTest, TableEntriesAreWithinTheirBound) {
  const exponential_reduction::Table& table = exponential_reduction::table();
  mpfr_t exact, sum, error;
  mpfr_inits2(300, exact, sum, error, static_cast<mpfr_ptr>(nullptr));
  for (int j = 0; j < exponential_reduction::tableSize; ++j) {
    mpfr_set_si(exact, j, MPFR_RNDN);
    mpfr_div_si(exact, exact, exponential_reduction::tableSize, MPFR_RNDN);
    mpfr_exp2(exact, exact, MPFR_RNDN);
    mpfr_set_d(sum, table.entries[2 * j], MPFR_RNDN);
    mpfr_add_d(sum, sum, table.entries[2 * j + 1], MPFR_RNDN);
    mpfr_sub(error, sum, exact, MPFR_RNDN);
    mpfr_div(error, error, exact, MPFR_RNDN);
    mpfr_abs(error, error, MPFR_RNDN);
    EXPECT_LE(mpfr_get_d(error, MPFR_RNDU), std::exp2(-105.9)) << "entry " << j;
  }
  mpfr_clears(exact, sum, error, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
