#pragma once

#include <stdexcept>
#include <string>

// The command line's two kinds of failure: each ends the program with a
// one-line message and its own exit status.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct IoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr int exitIoError = 1;
constexpr int exitUsageError = 2;
