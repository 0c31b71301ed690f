// Where an output's bytes go before and after its commit.
#pragma once

#include <optional>
#include <string>

// The folder part of `path`: "" or ending in '/'.
std::string folderOf(const std::string& path);

// The file that `path` names once symbolic links are followed: a link OUTPUT
// stays a link, and the file it points to (which may not exist yet) is
// written, as a shell's '>' would. nullopt, with errno set, for a loop.
std::optional<std::string> followLinks(const std::string& path);

// The temporary name in `target`'s folder, ".NAME.partial-XXXXXX" for
// mkstemp, NAME shortened (at the start of a character) so that the whole
// fits the file system's longest name. A `target` whose own name is longer
// than that is an IoError for output `shownAs`, before any work.
std::string partialPattern(const std::string& target, const std::string& shownAs);

// A name that partialPattern made, once mkstemp filled it in, whatever NAME
// was cut to.
bool isPartialName(const std::string& name);
