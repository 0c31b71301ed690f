// Things a user should know about a run that succeeds: what the output cannot
// keep of the input. One line each on standard error; --quiet silences them.
#pragma once

#include <string>

void showNotices(bool shown);
void notice(const std::string& text);
