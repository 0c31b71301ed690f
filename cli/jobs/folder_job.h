// Several inputs at once, each into the output folder under its own name:
// one after another, or as many at a time as --jobs says. Each input is
// denoised in a process of its own, as if it were the only one, so a failure
// stops only that input and Ctrl-C cleans up every one.
#pragma once

#include <functional>

#include "cli/options.h"

// `denoiseOne` runs one input and returns its exit status. Returns the worst
// status of all. Throws UsageError before any work for a folder that cannot
// be made or two inputs of one name.
int denoiseIntoFolder(const Options& options, const std::function<int(const Options&)>& denoiseOne);
