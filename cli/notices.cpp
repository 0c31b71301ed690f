/*
 * Prints notes to standard error while a process-wide flag, on by default, allows it.
 */
#include "cli/notices.h"

#include <cstdio>

namespace {

bool noticesShown = true;

}  // namespace

void showNotices(bool shown) { noticesShown = shown; }

void notice(const std::string& text) {
  if (noticesShown) std::fprintf(stderr, "tavik-denoise: note: %s\n", text.c_str());
}
