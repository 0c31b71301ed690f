#include "editor/instance/saved_settings.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "editor/instance/script_error.h"
#include "settings/intensity_text.h"

namespace {

constexpr int configArgumentCount = 4;

bool integerType(ScriptValue::Type type) {
  return type == ScriptValue::intType || type == ScriptValue::longType;
}

// The arguments' types, checked first: an int or a long for every integer
// (the editor hands a long above 2^31 - 1, AviSynth+ always), a double too for
// the intensity.
bool configTypes(const ScriptValue* arguments, int count) {
  if (arguments == nullptr || count != configArgumentCount) return false;
  return integerType(arguments[0].type) && integerType(arguments[1].type) &&
         integerType(arguments[2].type) &&
         (integerType(arguments[3].type) || arguments[3].type == ScriptValue::doubleType);
}

std::int64_t integerOf(const ScriptValue& value) {
  return value.type == ScriptValue::intType ? value.asInt : value.asLong;
}

double realOf(const ScriptValue& value) {
  return value.type == ScriptValue::doubleType ? value.asDouble
                                               : static_cast<double>(integerOf(value));
}

// A check box has two states.
bool switchOf(const ScriptValue& value, std::uint8_t& flag) {
  const std::int64_t integer = integerOf(value);
  if (integer != 0 && integer != 1) return false;
  flag = static_cast<std::uint8_t>(integer);
  return true;
}

bool thresholdOf(const ScriptValue& value, std::uint32_t& threshold) {
  const std::int64_t integer = integerOf(value);
  if (integer < 0 || integer > std::numeric_limits<std::uint32_t>::max()) return false;
  threshold = static_cast<std::uint32_t>(integer);
  return true;
}

const char* flagText(std::uint8_t flag) { return flag != 0 ? "1" : "0"; }

const ScriptFunction scriptFunctions[] = {
    // No result; temporal, spatial, threshold (64-bit, so that every unsigned
    // 32-bit value reaches it), intensity.
    {denoiseScriptConfig, "Config", "0iild"},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const ScriptObject denoiserScriptObject = {nullptr, scriptFunctions, nullptr};

std::string configCall(const DenoiserInstance& instance) {
  if (!acceptableIntensity(instance.settings.spatialIntensity)) return {};
  // The dialog's text when it is exact, so a saved line reads as the dialog
  // shows it; it always has a point or an exponent, so the host reads a double.
  return std::string("Config(") + flagText(instance.settings.temporalEnabled) + "," +
         flagText(instance.settings.spatialEnabled) + "," +
         std::to_string(instance.settings.temporalThreshold) + "," +
         intensityText(instance.settings.spatialIntensity) + ")";
}

bool TAVIK_CDECL denoiseScriptString(FilterActivation* activation, const HostFunctions*,
                                     char* buffer, int length) {
  try {
    const std::string call = configCall(*static_cast<DenoiserInstance*>(activation->instance));
    if (call.empty() || length <= 0 || call.size() >= static_cast<std::size_t>(length)) {
      return false;
    }
    std::memcpy(buffer, call.c_str(), call.size() + 1);
    return true;
  } catch (...) {
    return false;  // no memory for the text: the host saves the filter without its settings
  }
}

namespace {

// The settings the arguments give, or the script error that refuses them.
int configSettings(const ScriptValue* arguments, int count, FilterSettings& settings) {
  if (!configTypes(arguments, count)) return ScriptInterpreter::invalidType;
  const double intensity = realOf(arguments[3]);
  if (!switchOf(arguments[0], settings.temporalEnabled) ||
      !switchOf(arguments[1], settings.spatialEnabled) ||
      !thresholdOf(arguments[2], settings.temporalThreshold) || !acceptableIntensity(intensity)) {
    return ScriptInterpreter::outOfRange;
  }
  settings.spatialIntensity = intensity;
  return 0;
}

}  // namespace

void TAVIK_CDECL denoiseScriptConfig(void* interpreter, void* activation,
                                     const ScriptValue* arguments, int count) {
  if (activation == nullptr) return;
  auto& instance =
      *static_cast<DenoiserInstance*>(static_cast<FilterActivation*>(activation)->instance);
  FilterSettings settings = instance.settings;
  const int refusal = configSettings(arguments, count, settings);
  if (refusal == 0) {
    // Field by field: the record's padding stays as the host left it.
    instance.settings.temporalEnabled = settings.temporalEnabled;
    instance.settings.spatialEnabled = settings.spatialEnabled;
    instance.settings.temporalThreshold = settings.temporalThreshold;
    instance.settings.spatialIntensity = settings.spatialIntensity;
    return;
  }
  // The host's exception leaves through this frame: nothing here needs
  // undoing, and the record is as it was.
  raiseScriptError(interpreter, refusal);
}
