/*
 * Turns the settings string into typed entries and plays them into the filter's own dialog.
 * Parsing touches no dialog, so a malformed string fails on its own as a UsageError. The session
 * then uses two threads: the calling one stays inside the filter's configure call while the other
 * enters the values and presses OK. A warning found after OK comes back through a string both
 * lambdas share and becomes a HostError once the dialog has returned.
 */
#include "tools/vdhost/configure_entries.h"

#include "editor/dialog/dialog_resources.h"
#include "tools/vdhost/dialog_session.h"
#include "tools/vdhost/host_error.h"

namespace {

constexpr char dialogCaption[] = "Tavik Denoiser Configuration";

struct EntryName {
  const char* name;
  DialogEntry::Kind kind;
  int control;
};

constexpr EntryName entryNames[] = {
    {"preset", DialogEntry::Kind::preset, PRESET_LIST},
    {"temporal", DialogEntry::Kind::checkBox, TEMPORAL_BOX},
    {"spatial", DialogEntry::Kind::checkBox, SPATIAL_BOX},
    {"threshold", DialogEntry::Kind::field, THRESHOLD_FIELD},
    {"intensity", DialogEntry::Kind::field, INTENSITY_FIELD},
};

DialogEntry parseEntry(const std::string& item) {
  const std::size_t equals = item.find('=');
  const std::string name = item.substr(0, equals);
  for (const EntryName& known : entryNames) {
    // Without '=' the name is the whole item, since substr(0, npos) takes everything; the npos
    // test keeps a bare "preset" from matching.
    if (equals == std::string::npos || name != known.name) continue;
    DialogEntry entry{known.kind, known.control, item.substr(equals + 1)};
    if (entry.kind == DialogEntry::Kind::checkBox && entry.value != "0" && entry.value != "1") {
      throw UsageError("--configure: " + name + " must be 0 or 1, not '" + entry.value + "'");
    }
    return entry;
  }
  throw UsageError(
      "--configure: expected NAME=VALUE with NAME one of preset, temporal, "
      "spatial, threshold, intensity; got '" +
      item + "'");
}

// The warning's lines joined, so that the error stays on one line.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

void enter(DialogUser& user, const DialogEntry& entry) {
  switch (entry.kind) {
    case DialogEntry::Kind::preset:
      user.choose(entry.control, entry.value);
      break;
    case DialogEntry::Kind::checkBox:
      user.setChecked(entry.control, entry.value == "1");
      break;
    case DialogEntry::Kind::field:
      user.type(entry.control, entry.value);
      break;
  }
}

}  // namespace

std::vector<DialogEntry> parseDialogEntries(const std::string& settings) {
  std::vector<DialogEntry> entries;
  std::size_t begin = 0;
  // The <= lets an empty last item through to parseEntry, which refuses it, so "" and a trailing
  // comma are errors. For "temporal=0,spatial=1" comma is 10, then 20, and begin ends at 21, past
  // the size of 20.
  while (begin <= settings.size()) {
    const std::size_t comma = std::min(settings.find(',', begin), settings.size());
    entries.push_back(parseEntry(settings.substr(begin, comma - begin)));
    begin = comma + 1;
  }
  return entries;
}

void configureThroughDialog(FilterInstance& instance, const std::vector<DialogEntry>& entries) {
  std::string refusal;
  const int result = runDialogSession(
      dialogCaption, [&] { return instance.configure(nullptr); },
      [&](DialogUser& user) {
        for (const DialogEntry& entry : entries) enter(user, entry);
        user.press(IDOK);
        Warning warning;
        if (!user.findWarning(warning)) return;
        refusal = oneLine(warning.text);
        // The box goes before Cancel, because press would take a warning still open as its outcome
        // and return at once.
        user.dismiss(warning);
        user.press(IDCANCEL);
      });
  // Tested before result, since the warning's text says more than the code of a cancelled dialog.
  if (!refusal.empty()) throw HostError("the dialog refused the settings: " + refusal);
  if (result != 0) throw HostError("the dialog ended with " + std::to_string(result));
}
