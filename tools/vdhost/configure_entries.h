// What `--configure` asks of the filter's dialog, as a user would enter it:
// "preset=Hard,temporal=0,threshold=40,intensity=2.5", applied in that order.
#pragma once

#include <string>
#include <vector>

#include "tools/vdhost/filter_instance.h"

struct DialogEntry {
  enum class Kind { preset, checkBox, field } kind;
  int control;
  std::string value;  // the preset's label, "0" or "1", or the text to type
};

// Throws UsageError for an unknown name or a switch that is not 0 or 1.
std::vector<DialogEntry> parseDialogEntries(const std::string& settings);

// Opens the filter's dialog, enters everything, presses OK. Throws HostError
// when the dialog refuses the input (with its warning's text) or fails.
void configureThroughDialog(FilterInstance& instance, const std::vector<DialogEntry>& entries);
