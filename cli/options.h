#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instance/lifecycle.h"

struct FilterSettings {
  bool temporalEnabled = true;
  bool spatialEnabled = true;
  std::uint32_t temporalThreshold = defaultTemporalThreshold;
  double spatialIntensity = defaultSpatialIntensity;
};

struct Options {
  bool help = false;
  std::int32_t width = 0;  // --raw WIDTHxHEIGHT; 0 when not given
  std::int32_t height = 0;
  FilterSettings settings;  // starts from the filter's defaults
  std::string input;        // "-" for standard input
  std::string output;       // "-" for standard output
};

// Options in order, later ones overriding a preset's values. Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

// Parsers for single values; each throws UsageError naming the bad text.
std::uint32_t parseThreshold(const std::string& text);
double parseIntensity(const std::string& text);
void parseSize(const std::string& text, std::int32_t& width, std::int32_t& height);

extern const char* const usageText;
