// The script method Config on any argument array a host could hand it (every
// type tag, any count, any value) over a record of any bytes: it takes what
// the dialog takes and nothing else; a refusal is exactly one script error,
// FCALL_INVALID_PTYPE for a type or count and FCALL_OUT_OF_RANGE for a value,
// and leaves every byte of the record as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "editor/instance/saved_settings.h"

namespace {

// Each input becomes a record, an argument array and one call of denoiseScriptConfig, whose
// outcome is held against expected, a separate statement of the same rules. The interpreter here
// notes how many errors came and the last code, and hands out no strings. A copy of the record
// taken before the call shows what the call changed. A mismatch ends in abort, which the fuzzer
// reports as a crash.
struct RecordingInterpreter final : ScriptInterpreter {
  int calls = 0;
  int code = 0;
  void reserved0() override {}
  void reserved1() override {}
  void reserved2() override {}
  void scriptError(int error) override {
    ++calls;
    code = error;
  }
  void reserved4() override {}
  char** allocateTemporaryString(long) override { return nullptr; }
  void reserved6() override {}
};

// The first five cases give values that random bits would seldom hit. Both zeros must be refused
// as an intensity, while denorm_min is the smallest double that is still above 0. The last case
// copies the bits with memcpy, since a cast would convert the number instead of keeping its
// pattern.
double anyDouble(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return data.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
    case 2:
      return data.ConsumeBool() ? 0.0 : -0.0;
    case 3:
      return std::numeric_limits<double>::denorm_min();
    case 4:
      return static_cast<double>(data.ConsumeIntegral<std::int64_t>());
    default: {
      const auto bits = data.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

// Tag and payload are drawn separately, so they may disagree: a value tagged double may have had
// just asInt written. Half of the tags are arbitrary integers, to reach tags outside the list.
ScriptValue anyValue(FuzzedDataProvider& data, char** text) {
  static const ScriptValue::Type tags[] = {ScriptValue::voidType, ScriptValue::intType,
                                           ScriptValue::stringType, ScriptValue::longType,
                                           ScriptValue::doubleType};
  ScriptValue value{};
  value.type = data.ConsumeBool() ? data.PickValueInArray(tags)
                                  : static_cast<ScriptValue::Type>(data.ConsumeIntegral<int>());
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      value.asInt = data.ConsumeIntegralInRange(-2, 3);
      break;
    case 1:
      // The range runs past both ends of a valid threshold: below 0, and up to two above
      // 4294967295.
      value.asLong = data.ConsumeIntegralInRange<std::int64_t>(-2, 4294967297);
      break;
    case 2:
      value.asDouble = anyDouble(data);
      break;
    default:
      value.asString = text;
      break;
  }
  return value;
}

// The oracle: the settings the arguments give, or the code refusing them.
struct Verdict {
  // 0 when the arguments are to be taken; settings mean something only then.
  int code;
  FilterSettings settings;
};

bool integerTag(const ScriptValue& v) {
  return v.type == ScriptValue::intType || v.type == ScriptValue::longType;
}
// Call it only once integerTag holds: a tag other than intType is read as asLong.
std::int64_t integerOf(const ScriptValue& v) {
  return v.type == ScriptValue::intType ? v.asInt : v.asLong;
}

// Count and types are judged before values, so arguments wrong in both ways expect invalidType.
// Four integers 2, 1, 5, 4 pass the first test and expect outOfRange, because the first switch is
// neither 0 nor 1.
Verdict expected(const std::vector<ScriptValue>& arguments) {
  Verdict verdict{ScriptInterpreter::invalidType, {}};
  if (arguments.size() != 4 || !integerTag(arguments[0]) || !integerTag(arguments[1]) ||
      !integerTag(arguments[2]) ||
      !(integerTag(arguments[3]) || arguments[3].type == ScriptValue::doubleType)) {
    return verdict;
  }
  const std::int64_t temporal = integerOf(arguments[0]);
  const std::int64_t spatial = integerOf(arguments[1]);
  const std::int64_t threshold = integerOf(arguments[2]);
  // An integer will do for the intensity too: 4 becomes 4.0.
  const double intensity = arguments[3].type == ScriptValue::doubleType
                               ? arguments[3].asDouble
                               : static_cast<double>(integerOf(arguments[3]));
  verdict.code = ScriptInterpreter::outOfRange;
  // The threshold is compared while still 64 bits wide. Narrowed first, 4294967296 would wrap to 0
  // and look valid.
  if ((temporal != 0 && temporal != 1) || (spatial != 0 && spatial != 1) || threshold < 0 ||
      threshold > 4294967295 || !std::isfinite(intensity) || !(intensity > 0)) {
    return verdict;
  }
  verdict.code = 0;
  verdict.settings = {intensity, static_cast<std::uint32_t>(threshold),
                      static_cast<std::uint8_t>(temporal), static_cast<std::uint8_t>(spatial)};
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  DenoiserInstance record;
  const std::vector<std::uint8_t> held = data.ConsumeBytes<std::uint8_t>(sizeof record);
  // ConsumeBytes returns fewer bytes than asked when the input runs short; the filler gives the
  // rest of the record a known value.
  std::memset(&record, 0x5A, sizeof record);
  if (!held.empty()) std::memcpy(&record, held.data(), held.size());
  static char text[] = "4.0";
  char* textPointer = text;
  std::vector<ScriptValue> arguments(data.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (ScriptValue& argument : arguments) argument = anyValue(data, &textPointer);

  DenoiserInstance before;
  // Copied as bytes, not assigned, so that padding matches too: the memcmp after a refusal covers
  // the whole record.
  std::memcpy(&before, &record, sizeof record);
  FilterActivation activation{};
  activation.instance = &record;
  RecordingInterpreter interpreter;
  denoiseScriptConfig(&interpreter, &activation, arguments.empty() ? nullptr : arguments.data(),
                      static_cast<int>(arguments.size()));

  const Verdict verdict = expected(arguments);
  if (verdict.code != 0) {
    if (interpreter.calls != 1 || interpreter.code != verdict.code) std::abort();
    if (std::memcmp(&before, &record, sizeof record) != 0) std::abort();
    return 0;
  }
  const FilterSettings& taken = record.settings;
  // After an acceptance the settings must equal the oracle's, the intensity bit for bit, and the
  // buffers must be as they were before the call.
  if (interpreter.calls != 0 || taken.temporalEnabled != verdict.settings.temporalEnabled ||
      taken.spatialEnabled != verdict.settings.spatialEnabled ||
      taken.temporalThreshold != verdict.settings.temporalThreshold ||
      std::memcmp(&taken.spatialIntensity, &verdict.settings.spatialIntensity, sizeof(double)) !=
          0 ||
      std::memcmp(&before.buffers, &record.buffers, sizeof record.buffers) != 0) {
    std::abort();
  }
  return 0;
}
