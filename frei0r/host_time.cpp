/*
 * Looks up the loaded library that holds the caller's address and picks the unit by its file name;
 * a failed lookup means seconds.
 */
#include "frei0r/host_time.h"

#include <dlfcn.h>

#include <cstring>

double secondsPerTimeUnit(const void* caller) {
  Dl_info library{};
  if (dladdr(caller, &library) == 0 || library.dli_fname == nullptr) return 1.0;
  const char* slash = std::strrchr(library.dli_fname, '/');
  const char* name = slash != nullptr ? slash + 1 : library.dli_fname;
  return std::strncmp(name, "libavfilter.", 12) == 0 ? 0.001 : 1.0;
}
