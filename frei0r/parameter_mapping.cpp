#include "frei0r/parameter_mapping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double thresholdSteps = 10000.0;
// Intensity steps of 0.0001 over the parameter's range: value x 1e6 steps.
constexpr double intensityStepsPerUnit = 1e6;
constexpr double intensityStepsPerIntensity = 1e4;

// Hosts may send anything; out-of-range values are held to the range and
// NaN counts as 0, so no setting can leave the range the filter accepts.
double clampParameter(double value) {
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

}  // namespace

bool switchFromParameter(double value) { return value >= 0.5; }

double parameterFromSwitch(bool on) { return on ? 1.0 : 0.0; }

std::uint32_t thresholdFromParameter(double value) {
  return static_cast<std::uint32_t>(std::lround(clampParameter(value) * thresholdSteps));
}

double parameterFromThreshold(std::uint32_t threshold) { return threshold / thresholdSteps; }

double intensityFromParameter(double value) {
  const double steps = std::max(1.0, std::round(clampParameter(value) * intensityStepsPerUnit));
  // A quotient of two exact integers is the double nearest the decimal, the
  // same value the command line reads from the typed number.
  return steps / intensityStepsPerIntensity;
}

double parameterFromIntensity(double intensity) { return intensity / 100.0; }
