// The environment a host program needs to load the plug-in from a folder,
// and nothing else of the machine's. MLT and GStreamer load every module and
// plug-in they find at start: what an editor brings along must neither change
// the output nor stop the host (swh-plugins' LADSPA comb filter waits forever
// in its constructor under the sanitizer runtime).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/command_fixture.h"

// A folder of links to just these files of a host's own folder.
inline std::string linkedFolder(const std::string& folder, const std::string& from,
                                const std::vector<std::string>& names) {
  mkdir(folder.c_str(), 0700);
  for (const std::string& name : names) {
    symlink((from + "/" + name).c_str(), (folder + "/" + name).c_str());
  }
  return folder;
}

// `work` holds the host's own files: its registry and folders of links.
inline std::string pluginHostEnvironment(const std::string& plugins, const std::string& work) {
  const std::string none = work + "/no-plugins";
  mkdir(none.c_str(), 0700);
  // The modules melt uses here (xml reads the editors' projects); xine's holds
  // the deinterlacer MLT's loader picks first, and its fallback in avformat
  // changes the pixels.
  const std::string mlt = linkedFolder(
      work + "/mlt-modules", TAVIK_MLT_MODULES,
      {"libmltcore.so", "libmltavformat.so", "libmltfrei0r.so", "libmltxine.so", "libmltxml.so"});
  const std::string gstreamer =
      linkedFolder(work + "/gstreamer-plugins", TAVIK_GSTREAMER_PLUGINS,
                   {"libgstcoreelements.so", "libgstrawparse.so", "libgstfrei0r.so"});
  std::string environment = "FREI0R_PATH=" + shellQuoted(plugins) +
                            " MLT_FREI0R_PLUGIN_PATH=" + shellQuoted(plugins) +
                            " MLT_REPOSITORY=" + shellQuoted(mlt) +
                            " GST_PLUGIN_SYSTEM_PATH_1_0=" + shellQuoted(gstreamer) +
                            " GST_PLUGIN_PATH_1_0=" + shellQuoted(none) +
                            // A registry of its own: GStreamer then scans FREI0R_PATH afresh.
                            " GST_REGISTRY_1_0=" + shellQuoted(work + "/registry.bin") + " ";
  // Audio plug-ins that a host with a module for them would load at start.
  for (const char* variable : {"LADSPA_PATH", "LV2_PATH"}) {
    environment += std::string(variable) + "=" + shellQuoted(none) + " ";
  }
#ifdef TAVIK_SANITIZER_RUNTIME
  // An instrumented plug-in needs its sanitizer runtime loaded first in a host
  // that is not instrumented.
  environment +=
      "LD_PRELOAD=" + shellQuoted(TAVIK_SANITIZER_RUNTIME) + " ASAN_OPTIONS=detect_leaks=0 ";
#endif
  return environment;
}
