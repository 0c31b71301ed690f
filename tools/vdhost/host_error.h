// vdhost's two kinds of failure; each ends the program with a one-line
// message and its own exit status.
#pragma once

#include <stdexcept>

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr int exitHostError = 1;
constexpr int exitUsageError = 2;
