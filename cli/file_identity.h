// Whether two names reach one file: the guard that keeps a user's input from
// being replaced by what is written.
#pragma once

#include <string>

// True when `a` and `b` name one regular file under any spelling: ./name, a
// symbolic link or a hard link to it (same device and inode), or, where one
// does not exist yet, the same path once its folder is resolved. "-", devices
// and pipes are written in place and never count.
bool sameFile(const std::string& a, const std::string& b);

// Throws UsageError when `written` is `kept` (with or without --overwrite);
// an empty `kept` names nothing. The roles name the files in the message.
void refuseToReplace(const std::string& written, const std::string& writtenRole,
                     const std::string& kept, const std::string& keptRole);
