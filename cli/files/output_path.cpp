/*
 * Settles where an output's bytes go. followLinks finds the file behind the given name,
 * partialPattern builds mkstemp's pattern beside that file, and isPartialName later picks such
 * names out of a folder listing. The last two share the constants below, so a change to the
 * pattern changes what is recognised.
 */
#include "cli/files/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/errors.h"

namespace {

// As the system's own lookup allows.
constexpr int mostLinksFollowed = 40;

constexpr char partialPrefix[] = ".";
constexpr char partialMark[] = ".partial-";
constexpr std::size_t uniqueLength = 6;  // mkstemp's XXXXXX

std::size_t longestName(const std::string& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> followLinks(const std::string& path) {
  std::string current = path;
  // Forty links may be followed; the extra round only looks at where the fortieth led.
  for (int followed = 0; followed <= mostLinksFollowed; ++followed) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target);
    if (length < 0) return std::nullopt;
    // readlink cuts a long target silently, so a full buffer may hold only part of it.
    if (static_cast<std::size_t>(length) == sizeof target) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    const std::string next(target, static_cast<std::size_t>(length));
    // A relative target counts from the link's folder: out/a pointing to b gives out/b.
    current = next.rfind('/', 0) == 0 ? next : folderOf(current) + next;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string partialPattern(const std::string& target, const std::string& shownAs) {
  const std::string folder = folderOf(target);
  std::string name = target.substr(folder.size());
  const std::size_t longest = longestName(folder);
  if (name.size() > longest) {
    throw IoError("cannot write output '" + shownAs + "': " + std::strerror(ENAMETOOLONG) + " (" +
                  std::to_string(name.size()) + " bytes, where the file system takes " +
                  std::to_string(longest) + ")");
  }
  const std::string prefix = partialPrefix;
  const std::string suffix = partialMark + std::string(uniqueLength, 'X');
  // With a limit of 255 bytes, 1 for the prefix and 15 for the suffix leave 239 for the name.
  const std::size_t room = longest - prefix.size() - suffix.size();
  if (name.size() > room) {
    // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back, so no character is split.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return folder + prefix + name + suffix;
}

bool isPartialName(const std::string& name) {
  const std::size_t markLength = sizeof partialMark - 1;
  const std::size_t prefixLength = sizeof partialPrefix - 1;
  // At least one byte of NAME is required, so the shortest match has 17 bytes.
  if (name.size() <= prefixLength + markLength + uniqueLength) return false;
  return name.compare(0, prefixLength, partialPrefix) == 0 &&
         name.compare(name.size() - uniqueLength - markLength, markLength, partialMark) == 0;
}
