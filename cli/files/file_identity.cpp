#include "cli/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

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

// What a name reaches: "-" is the standard stream it stands for, which the
// shell may have opened on any file.
bool statusOf(const std::string& name, int standardStream, struct stat& status) {
  if (name == "-") return fstat(standardStream, &status) == 0;
  return stat(name.c_str(), &status) == 0;
}

// How a message names a file: "-" by the stream it is.
std::string shown(const std::string& name, const char* stream) {
  return "'" + name + "'" + (name == "-" ? std::string(" (") + stream + ")" : "");
}

}  // namespace

bool sameFile(const std::string& written, const std::string& kept) {
  struct stat first {};
  struct stat second {};
  if (statusOf(written, STDOUT_FILENO, first) && statusOf(kept, STDIN_FILENO, second)) {
    // Devices and pipes are written in place and hold no file to lose.
    return S_ISREG(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  if (written == "-" || kept == "-") return false;
  const std::string resolved = resolvedPath(written);
  return !resolved.empty() && resolved == resolvedPath(kept);
}

void refuseToReplace(const std::string& written, const std::string& writtenRole,
                     const std::string& kept, const std::string& keptRole) {
  if (kept.empty() || !sameFile(written, kept)) return;
  throw UsageError(writtenRole + " " + shown(written, "standard output") + " is the " + keptRole +
                   " " + shown(kept, "standard input") + " itself; writing it would destroy the " +
                   keptRole + ": " +
                   (written == "-" ? "send standard output elsewhere" : "choose another name"));
}
