// The frei0r plug-in's parameters as any host may set and get them: any
// index, any double (NaN, infinities, subnormals, any bits), preset strings of
// any bytes or none. Never a crash; a valid index reads back what was set;
// and the settings they give are always ones the filter takes: switches 0 or
// 1, a threshold up to 10000, an intensity from 0.0001 to 100, a known
// preset's values where one is named.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "frei0r/plugin_parameters.h"
#include "settings/presets.h"

namespace {

double anyDouble(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return std::nan("");
    case 1:
      return data.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
    case 2:
      return data.ConsumeFloatingPointInRange(-0.5, 1.5);
    case 3:
      return data.ConsumeProbability<double>();
    default: {
      const auto bits = data.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

void checkSettings(const PluginParameters& parameters, const std::optional<Preset>& preset) {
  FilterSettings settings{};
  parameters.applyTo(settings);
  if (settings.temporalEnabled > 1 || settings.spatialEnabled > 1) std::abort();
  if (!(settings.spatialIntensity >= 0.0001 && settings.spatialIntensity <= 100)) std::abort();
  if (settings.temporalThreshold > 10000) std::abort();
  if (preset) {
    FilterSettings named = settings;
    applyPreset(*preset, named);
    if (named.temporalThreshold != settings.temporalThreshold ||
        named.spatialIntensity != settings.spatialIntensity) {
      std::abort();
    }
  }
}

// The plug-in says each unknown preset name once on standard error: not
// into the fuzzer's log, a line for every input.
struct QuietErrors {
  QuietErrors() {
    std::fflush(stderr);
    dup2(silent, STDERR_FILENO);
  }
  ~QuietErrors() {
    std::fflush(stderr);
    dup2(kept, STDERR_FILENO);
  }
  static inline const int kept = dup(STDERR_FILENO);
  static inline const int silent = open("/dev/null", O_WRONLY);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const QuietErrors quiet;
  PluginParameters parameters;
  std::optional<Preset> preset;
  while (data.remaining_bytes() > 0) {
    const int index = data.ConsumeIntegralInRange(-3, parameterCount + 2);
    f0r_param_info_t info{};
    if (describeParameter(index, info) != (index >= 0 && index < parameterCount)) std::abort();
    if (data.ConsumeBool()) {
      const bool valid = index >= 0 && index < parameterCount;
      if (index == presetParameter) {
        static const char* const labels[] = {
            "Careful", "normal", "HARD", "Medium Slow Motion", "medium fast MOTION", "0", ""};
        const std::string name = data.ConsumeBool() ? data.PickValueInArray(labels)
                                                    : data.ConsumeRandomLengthString(300);
        const char* text = data.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : name.c_str();
        parameters.set(index, &text);
        char* back = nullptr;
        parameters.get(index, &back);
        if (back == nullptr || std::strcmp(back, text == nullptr ? "" : text) != 0) std::abort();
        const std::string given = text == nullptr ? "" : text;  // up to a NUL
        preset = given.empty() || given == "0" ? std::nullopt : findPreset(given);
      } else {
        const double value = anyDouble(data);
        parameters.set(index, &value);
        double back = 0.5;
        parameters.get(index, &back);
        if (valid && std::memcmp(&back, &value, sizeof value) != 0) std::abort();
        if (!valid && back != 0.5) std::abort();
      }
    } else {
      parameters.set(index, nullptr);
    }
    checkSettings(parameters, preset);
  }
  return 0;
}
