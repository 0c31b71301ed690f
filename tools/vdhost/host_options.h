// vdhost's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vdhost/frame_buffer.h"

// A change of the settings, in the order given: the dialog's or a saved line's.
struct SettingStep {
  enum class Kind { dialog, script } kind;
  std::string text;  // --configure's entries or --script's line
};

struct HostOptions {
  std::string modulePath;
  bool info = false;
  std::vector<SettingStep> steps;
  bool save = false;       // print the lines the editor saves for the filter
  std::string locale;      // the C library's locale to run in, as a host may set one
  bool copy = false;       // filter with a copy made while the original runs
  int threads = 0;         // --threads, set as TAVIK_THREADS for the module; 0 when not given
  std::int32_t width = 0;  // --raw WIDTHxHEIGHT; 0 when not given
  std::int32_t height = 0;
  FrameLayout layout{};  // the editor's unless --pitch, --top-down or --negative-pitch
  std::string input;
  std::string output;
};

// Throws UsageError.
HostOptions parseHostOptions(const std::vector<std::string>& arguments);

extern const char* const hostUsage;
