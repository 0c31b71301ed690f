// How frei0r's parameter values, doubles in [0, 1], stand for the filter's
// settings. Hosts show and store only these doubles, so each mapping is exact
// for the values people type: a threshold in whole steps, an intensity with up
// to four decimals, and so every preset.
#pragma once

#include <cstdint>

// A switch is on from 0.5 up, as frei0r defines its boolean parameters.
bool switchFromParameter(double value);
double parameterFromSwitch(bool on);

// threshold = value x 10000, rounded: 0.003 is 30, 0.005 is 50, 0 switches
// blending off, 1 is 10000 (well past the largest possible change, 4080).
std::uint32_t thresholdFromParameter(double value);
double parameterFromThreshold(std::uint32_t threshold);

// intensity = value x 100, rounded to 0.0001: 0.02 is 2, 0.04 is 4, 0.2 is 20;
// 1 is 100. The intensity must stay above 0, so 0 gives the smallest, 0.0001.
double intensityFromParameter(double value);
double parameterFromIntensity(double intensity);
