// The plug-in's parameters as a frei0r host sees them, and the filter
// settings they stand for.
#pragma once

#include <string>
#include <unordered_set>

#include "engine/filter_settings.h"
#include "frei0r/frei0r_api.h"

// The preset, then the settings in the setting table's order.
enum ParameterIndex {
  presetParameter,  // first, so that a host can name just a preset
  temporalParameter,
  spatialParameter,
  thresholdParameter,
  intensityParameter,
  parameterCount
};

// Name, type and explanation of a parameter; false for an unknown index.
bool describeParameter(int index, f0r_param_info_t& info);

class PluginParameters {
 public:
  PluginParameters();

  // `value` points to a double, or to a char* for the preset, as frei0r says.
  void set(int index, const void* value);
  void get(int index, void* value);

  // A named preset supplies the threshold and the intensity; the switches
  // always come from their own parameters.
  void applyTo(FilterSettings& settings) const;

 private:
  double values_[parameterCount];  // the host's doubles; unused at presetParameter
  std::string preset_;             // empty: no preset
  std::unordered_set<std::size_t> reportedPresets_;  // unknown names said, by hash
};
