// The tree that `cmake --install` wrote into the test DESTDIR, under the prefix.
#pragma once

#include <string>

inline std::string installedFile(const std::string& relative) {
  return std::string(TAVIK_DESTDIR) + TAVIK_INSTALL_PREFIX + "/" + relative;
}
