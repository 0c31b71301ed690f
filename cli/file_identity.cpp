#include "cli/file_identity.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "cli/errors.h"

namespace {

// The folder resolved (links, "." and ".."), then the name; empty when the
// folder cannot be resolved.
std::string resolvedPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return {};
  return std::string(resolved) + "/" + name;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    // Devices and pipes are written in place and hold no file to lose.
    return S_ISREG(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  const std::string resolved = resolvedPath(a);
  return !resolved.empty() && resolved == resolvedPath(b);
}

void refuseToReplace(const std::string& written, const std::string& writtenRole,
                     const std::string& kept, const std::string& keptRole) {
  if (kept.empty() || !sameFile(written, kept)) return;
  throw UsageError(writtenRole + " '" + written + "' is the " + keptRole + " '" + kept +
                   "' itself; writing it would destroy the " + keptRole + ": choose another name");
}
