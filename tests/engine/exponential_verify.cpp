// Reads exponential_sample's records (x, e^x, e^(2x) as raw doubles) from
// standard input or a file and holds each value against MPFR's correctly
// rounded exponential; prints the counts, and exits 1 on any difference.
//
//   exponential_verify [FILE]
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/engine/exponential_oracle.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: exponential_verify [FILE]\n");
    return 2;
  }
  std::FILE* in = argc == 2 ? std::fopen(argv[1], "rb") : stdin;
  if (!in) {
    std::fprintf(stderr, "exponential_verify: cannot open '%s'\n", argv[1]);
    return 1;
  }
  std::uint64_t values = 0, wrong = 0;
  double record[3];
  while (std::fread(record, sizeof record, 1, in) == 1) {
    for (int e = 1; e <= 2; ++e) {
      const double x = e == 1 ? record[0] : 2 * record[0];
      const double expected = oracleExponential(x);
      if (!same(record[e], expected)) {
        if (wrong < 10)
          std::fprintf(stderr, "e^%a: %a, correctly rounded %a\n", x, record[e], expected);
        ++wrong;
      }
      ++values;
    }
  }
  std::printf("%llu values checked against MPFR, %llu differ\n",
              static_cast<unsigned long long>(values), static_cast<unsigned long long>(wrong));
  return wrong || values == 0 ? 1 : 0;
}
