// Whether two names reach one file: the guard that keeps a user's input from
// being replaced by what is written.
#pragma once

#include <string>

// True when `written` and `kept` name one regular file under any spelling:
// ./name, a symbolic or a hard link to it (same device and inode), or, where
// one does not exist yet, the same path once its folder is resolved. "-" is
// standard output for `written` and standard input for `kept`, whatever file
// the shell opened them on. Devices and pipes are written in place and never
// count.
bool sameFile(const std::string& written, const std::string& kept);

// Throws UsageError when `written` is `kept` (with or without --overwrite);
// an empty `kept` names nothing. The roles name the files in the message.
void refuseToReplace(const std::string& written, const std::string& writtenRole,
                     const std::string& kept, const std::string& keptRole);
