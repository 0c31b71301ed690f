// Evaluates the engine's exponential on a sample of arguments with every
// kernel set this build and processor have, checks that the sets agree bit
// for bit, and writes each argument x with e^x and e^(2x) to standard output
// as three raw doubles, for exponential_verify to hold against MPFR. It runs
// on the 32-bit Windows build under Wine too, which has no MPFR.
//
//   exponential_sample [--every-window] [--random N] [--seed S]
//
// The window arguments are v * k for the filter's k = -1 / intensity at 24
// intensities (the presets, extremes, and random ones), every v from 0 to
// 65025 with --every-window, else every 61st; then N random doubles over
// [-746, 0] (default 0). How often each set took the exact evaluation goes
// to standard error.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/kernels.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct Options {
  bool everyWindow = false;
  std::uint64_t random = 0;
  std::uint64_t seed = 1;
};

struct Tally {
  const EngineKernels* kernels;
  std::uint64_t exact = 0;
};

constexpr std::int32_t batch = 4096;

// Evaluates a batch with every set, writes it, and counts disagreements.
std::uint64_t evaluate(const std::vector<double>& x, std::vector<Tally>& sets) {
  const auto count = static_cast<std::int32_t>(x.size());
  std::vector<double> first(x.size()), second(x.size()), otherFirst(x.size()),
      otherSecond(x.size());
  std::uint64_t disagreements = 0;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    double* e1 = s == 0 ? first.data() : otherFirst.data();
    double* e2 = s == 0 ? second.data() : otherSecond.data();
    sets[s].exact += sets[s].kernels->exponentials(x.data(), e1, e2, count);
    if (s > 0) {
      disagreements += std::memcmp(e1, first.data(), x.size() * sizeof(double)) != 0 ||
                       std::memcmp(e2, second.data(), x.size() * sizeof(double)) != 0;
    }
  }
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double record[3] = {x[n], first[n], second[n]};
    std::fwrite(record, sizeof record, 1, stdout);
  }
  return disagreements;
}

std::vector<double> intensities(std::mt19937_64& random) {
  std::vector<double> list = {2.0, 4.0, 20.0, 1e-300, 0.001, 0.05, 0.37, 7.3, 1234.5, 1e9, 1e300};
  std::uniform_real_distribution<double> exponent(-3.0, 4.0);
  while (list.size() < 24) list.push_back(std::pow(10.0, exponent(random)));
  return list;
}

int run(const Options& options) {
  std::vector<Tally> sets;
  for (const EngineKernels* kernels : kernelSetsHere()) sets.push_back({kernels});
  std::mt19937_64 random(options.seed);
  std::uint64_t disagreements = 0, values = 0;
  std::vector<double> x;
  const auto flush = [&] {
    if (x.size() < 4) return;  // the vector forms take whole vectors; the rest waits
    disagreements += evaluate(x, sets);
    values += x.size();
    x.clear();
  };
  const std::uint32_t step = options.everyWindow ? 1 : 61;
  for (double intensity : intensities(random)) {
    // As the spatial pass forms k; (2v) k is 2 (v k), whose e^ is e^(2x).
    const double k = std::max(-1.0 / intensity, -DBL_MAX);
    for (std::uint32_t v = static_cast<std::uint32_t>(random() % step); v <= 65025; v += step) {
      x.push_back(static_cast<double>(v) * k);
      if (x.size() == batch) flush();
    }
  }
  std::uniform_real_distribution<double> uniform(-746.0, 0.0);
  for (std::uint64_t n = 0; n < options.random; ++n) {
    x.push_back(uniform(random));
    if (x.size() == batch) flush();
  }
  while (x.size() % 4) x.push_back(0.0);
  flush();
  std::fflush(stdout);
  for (const Tally& t : sets) {
    std::fprintf(stderr, "%s: %llu arguments, %llu values took the exact evaluation\n",
                 t.kernels->name, static_cast<unsigned long long>(values),
                 static_cast<unsigned long long>(t.exact));
  }
  if (disagreements) {
    std::fprintf(stderr, "exponential_sample: the kernel sets disagree in %llu batches\n",
                 static_cast<unsigned long long>(disagreements));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--every-window") {
      options.everyWindow = true;
    } else if ((a == "--random" || a == "--seed") && i + 1 < argc) {
      (a == "--random" ? options.random : options.seed) = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: exponential_sample [--every-window] [--random N] [--seed S]\n");
      return 2;
    }
  }
  return run(options);
}
