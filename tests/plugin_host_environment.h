// The environment a host program needs to load the plug-in from a folder.
#pragma once

#include <string>

#include "tests/command_fixture.h"

inline std::string pluginHostEnvironment(const std::string& folder) {
  std::string environment = "FREI0R_PATH=" + shellQuoted(folder) + " ";
#ifdef TAVIK_SANITIZER_RUNTIME
  // An instrumented plug-in needs its sanitizer runtime loaded first in a host
  // that is not instrumented.
  environment +=
      "LD_PRELOAD=" + shellQuoted(TAVIK_SANITIZER_RUNTIME) + " ASAN_OPTIONS=detect_leaks=0 ";
#endif
  return environment;
}
