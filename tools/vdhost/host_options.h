// vdhost's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostOptions {
  std::string modulePath;
  bool info = false;
  bool configure = false;
  std::string settings;    // --configure's text
  std::int32_t width = 0;  // --raw WIDTHxHEIGHT; 0 when not given
  std::int32_t height = 0;
  std::int32_t pitch = 0;  // bytes from row to row; 0 for packed rows
  bool bottomUp = false;
  std::string input;
  std::string output;
};

// Throws UsageError.
HostOptions parseHostOptions(const std::vector<std::string>& arguments);

extern const char* const hostUsage;
