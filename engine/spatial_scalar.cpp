// The spatial pass's kernels in plain scalar code: the reference for the others.
#include "engine/exponential.h"
#include "engine/kernels.h"

namespace {

struct KernelWeights {
  double centre;
  double direct;
  double diagonal;
};

// The centre's weight is 1 / (1 + 4 * e1 + 4 * e2) and the others are e1 and e2 times that, so the
// nine weights add up to 1 and a flat area keeps its level, up to rounding.
KernelWeights kernelWeights(std::uint32_t variance, double k) {
  const double e1 = exponential(static_cast<double>(variance) * k);
  const double e2 = exponential(static_cast<double>(2 * variance) * k);
  const double centre = 1.0 / ((e2 + e1) * 4.0 + 1.0);
  return {centre, e1 * centre, e2 * centre};
}

// direct and diagonal are sums of four neighbours, at most 1020 each. The cast drops the fraction,
// so a total a hair below 100 gives 99, and adding the terms in another order can change the
// result.
std::uint32_t smoothChannel(std::uint32_t x, std::uint32_t direct, std::uint32_t diagonal,
                            const KernelWeights& w) {
  double t = static_cast<double>(x) * w.centre;
  t = t + static_cast<double>(direct) * w.direct;
  t = t + static_cast<double>(diagonal) * w.diagonal;
  return static_cast<std::uint32_t>(t);
}

struct ChannelSums {
  std::uint32_t red = 0, green = 0, blue = 0;
  void add(Pixel32 p) {
    red += redOf(p);
    green += greenOf(p);
    blue += blueOf(p);
  }
};

// Reads one column on either side of c, so c must be neither the first nor the last.
Pixel32 smoothPixel(const Pixel32* above, const Pixel32* here, const Pixel32* below, std::int32_t c,
                    const KernelWeights& w, Pixel32 keptBits) {
  ChannelSums direct;
  direct.add(here[c - 1]);
  direct.add(here[c + 1]);
  direct.add(above[c]);
  direct.add(below[c]);
  ChannelSums diagonal;
  diagonal.add(above[c - 1]);
  diagonal.add(above[c + 1]);
  diagonal.add(below[c - 1]);
  diagonal.add(below[c + 1]);
  const Pixel32 x = here[c];
  return packPixel(smoothChannel(redOf(x), direct.red, diagonal.red, w),
                   smoothChannel(greenOf(x), direct.green, diagonal.green, w),
                   smoothChannel(blueOf(x), direct.blue, diagonal.blue, w)) |
         (x & keptBits);
}

// Sum of (Y - mean)^2 over the window's 16 luma values.
std::uint32_t deviationSum(const SpatialRow& row, std::int32_t j, std::int32_t mean) {
  std::uint32_t sum = 0;
  for (const std::uint8_t* y : row.luma) {
    for (std::int32_t c = 2 * j - 2; c <= 2 * j + 1; ++c) {
      // Signed, as y[c] may lie below the mean. Sixteen squares of at most 255 * 255 make 1040400,
      // which fits the sum.
      const std::int32_t d = y[c] - mean;
      sum += static_cast<std::uint32_t>(d * d);
    }
  }
  return sum;
}

}  // namespace

void spatialBlocksScalar(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                         std::int32_t halfWidth) {
  for (std::int32_t j = 0; j < halfWidth; ++j) {
    std::uint32_t sum = 0, squares = 0;
    for (int k = 0; k < 2; ++k) {
      for (std::int32_t c = 2 * j; c <= 2 * j + 1; ++c) {
        sum += luma[k][c];
        squares += std::uint32_t{luma[k][c]} * luma[k][c];
      }
    }
    // The sum, at most 4 * 255 = 1020, takes the low bits, so whole words can be added block by
    // block.
    blocks[j] = squares << squaresShift | sum;
  }
}

void spatialRowScalar(const SpatialRow& row) {
  // Starts at 1 because the window reaches back to block j - 1. With halfWidth 4, columns 1 to 6
  // are written.
  for (std::int32_t j = 1; j < row.halfWidth; ++j) {
    // The mean is rounded down: eight values of 10 and eight of 13 sum to 184, which gives mean
    // 11, deviations 8 * 1 + 8 * 4 = 40 and variance 2.
    const std::uint32_t windowSum =
        (row.blocks[j] + row.blocks[j - 1] + row.blocksAbove[j] + row.blocksAbove[j - 1]) & sumMask;
    const std::uint32_t variance =
        deviationSum(row, j, static_cast<std::int32_t>(windowSum >> 4)) >> 4;
    const KernelWeights w = kernelWeights(variance, row.k);
    for (int k = 0; k < 2; ++k) {
      for (std::int32_t c = 2 * j - 1; c <= 2 * j; ++c)
        row.output[k][c] =
            smoothPixel(row.input[k], row.input[k + 1], row.input[k + 2], c, w, row.keptBits);
    }
  }
}

// Returns how many evaluations, out of 2 * count, needed exponentialExact. x[n] is read again
// after first[n] is written, so first must not overlap x.
std::int32_t exponentialsScalar(const double* x, double* first, double* second,
                                std::int32_t count) {
  std::int32_t exact = 0;
  const auto evaluate = [&exact](double argument) {
    double result;
    if (exponentialQuick(argument, &result)) return result;
    ++exact;
    return exponentialExact(argument);
  };
  for (std::int32_t n = 0; n < count; ++n) {
    first[n] = evaluate(x[n]);
    second[n] = evaluate(2 * x[n]);
  }
  return exact;
}
