/*
 * Checks how the denoiser's settings are written out as a Config script call and taken back from
 * script arguments. Each test builds an Instance, whose activation points at its own record, sets
 * four settings, and then calls denoiseScriptString or denoiseScriptConfig on that activation.
 * Arguments are tagged script values made by small helpers, and a recording interpreter turns a
 * raised script error into a return value. The tests then compare the record, the text or the
 * error code with what a table row or the test expects.
 */
#include "editor/instance/saved_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "editor/instance/host_procedures.h"

namespace {

struct Settings {
  std::uint8_t temporal, spatial;
  std::uint32_t threshold;
  double intensity;
};

// A record and the activation that refers to it. The activation holds the address of this object's
// record, so a copied Instance would still work on the record of the one it was copied from.
struct Instance {
  DenoiserInstance record{};
  FilterActivation activation{};

  explicit Instance(const Settings& settings) {
    activation.instance = &record;
    // Runs before the four assignments below, so that the test's settings are the ones that
    // remain, whatever the initialisation stores there.
    denoiseInit(&activation, nullptr);
    record.settings.temporalEnabled = settings.temporal;
    record.settings.spatialEnabled = settings.spatial;
    record.settings.temporalThreshold = settings.threshold;
    record.settings.spatialIntensity = settings.intensity;
  }
  Settings settings() const {
    return {record.settings.temporalEnabled, record.settings.spatialEnabled,
            record.settings.temporalThreshold, record.settings.spatialIntensity};
  }
  // The script error the method raised, or 0.
  int config(const std::vector<ScriptValue>& arguments) {
    // A new interpreter for each call, so code starts at 0 and an error from an earlier call
    // cannot show up in this one.
    RecordingInterpreter interpreter;
    denoiseScriptConfig(&interpreter, &activation, arguments.data(),
                        static_cast<int>(arguments.size()));
    return interpreter.code;
  }

 private:
  // Keeps the code of the script error, where a host would stop the script.
  struct RecordingInterpreter final : ScriptInterpreter {
    int code = 0;
    void reserved0() override {}
    void reserved1() override {}
    void reserved2() override {}
    // Returns to the caller, so the method under test has to leave by itself after reporting. A
    // second report would replace the first code.
    void scriptError(int error) override { code = error; }
    void reserved4() override {}
    char** allocateTemporaryString(long) override { return nullptr; }
    void reserved6() override {}
  };
};

ScriptValue intValue(std::int32_t v) {
  ScriptValue value{};
  value.type = ScriptValue::intType;
  value.asInt = v;
  return value;
}
ScriptValue longValue(std::int64_t v) {
  ScriptValue value{};
  value.type = ScriptValue::longType;
  value.asLong = v;
  return value;
}
ScriptValue stringValue(const char* text) {
  // Static because the value carries the address of this pointer, which must outlive the return.
  // All calls share it: a second string value would change the text of the first, so use one at a
  // time.
  static char* held;  // the host's string stays valid during the call
  held = const_cast<char*>(text);
  ScriptValue value{};
  value.type = ScriptValue::stringType;
  value.asString = &held;
  return value;
}
ScriptValue doubleValue(double v) {
  ScriptValue value{};
  value.type = ScriptValue::doubleType;
  value.asDouble = v;
  return value;
}

// The arguments as the host hands them to "0iild": ints, the threshold as a
// long, the intensity as a double.
std::vector<ScriptValue> hostArguments(const Settings& s) {
  // The threshold is widened from unsigned 32 bits to a signed 64-bit long, so 4294967295 arrives
  // as that number and not as -1.
  return {intValue(s.temporal), intValue(s.spatial), longValue(s.threshold),
          doubleValue(s.intensity)};
}

bool same(const Settings& a, const Settings& b) {
  // The intensity is compared by its bytes, so a difference in the last bit counts, and so would
  // 0.0 against -0.0.
  return a.temporal == b.temporal && a.spatial == b.spatial && a.threshold == b.threshold &&
         std::memcmp(&a.intensity, &b.intensity, sizeof a.intensity) == 0;
}

// What is saved, and that the saved values, handed back as the host hands
// them, restore the very same record.
TEST(SavedSettingsTest, ConfigCallReadsBackToTheSameSettings) {
  struct Case {
    Settings settings;
    const char* call;
  };
  // Whole intensities such as 20 get two decimals, 0.125 keeps its three, and 1/3 gets the 16
  // digits that identify the double. The thresholds 2147483648 and 4294967295 would come out
  // negative if printed as signed 32-bit integers.
  const Case cases[] = {
      {{1, 1, 30, 4.0}, "Config(1,1,30,4.00)"},
      {{1, 1, 50, 20.0}, "Config(1,1,50,20.00)"},
      {{0, 1, 2147483648u, 2.0}, "Config(0,1,2147483648,2.00)"},
      {{1, 0, 4294967295u, 0.125}, "Config(1,0,4294967295,0.125)"},
      {{0, 0, 0, 1.0 / 3}, "Config(0,0,0,0.3333333333333333)"},
      {{1, 1, 7, 1e-7}, "Config(1,1,7,1e-07)"},
      {{1, 1, 7, 123456.789}, "Config(1,1,7,123456.789)"},
      {{1, 1, 7, std::numeric_limits<double>::denorm_min()}, "Config(1,1,7,5e-324)"},
  };
  for (const Case& c : cases) {
    Instance saved(c.settings);
    char buffer[4096] = {};
    ASSERT_TRUE(denoiseScriptString(&saved.activation, nullptr, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, c.call);
    Instance loaded({1, 1, 30, 4.0});
    loaded.config(hostArguments(c.settings));
    EXPECT_TRUE(same(loaded.settings(), c.settings)) << c.call;
  }
}

// Written into the host's buffer only when it fits with its end, and never
// for an intensity that the method would refuse.
TEST(SavedSettingsTest, ScriptStringWritesWholeLinesOnly) {
  Instance instance({1, 1, 30, 4.0});
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  // The call has 19 characters and needs a 20th byte for the terminating zero, so 19 is the
  // largest size that must fail and 20 the smallest that must succeed.
  EXPECT_FALSE(denoiseScriptString(&instance.activation, nullptr, buffer, 19));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_TRUE(denoiseScriptString(&instance.activation, nullptr, buffer, 20));
  EXPECT_STREQ(buffer, "Config(1,1,30,4.00)");
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // Set directly in the record, because denoiseScriptConfig refuses these values and would never
    // store them.
    instance.record.settings.spatialIntensity = bad;
    EXPECT_FALSE(denoiseScriptString(&instance.activation, nullptr, buffer, sizeof buffer)) << bad;
  }
}

// The method accepts what the dialog accepts, an int or a long wherever an
// integer may stand (AviSynth+ hands longs), an integer for the intensity;
// anything else leaves the record as it was and is a script error.
TEST(SavedSettingsTest, ConfigTakesOnlyWhatTheDialogAccepts) {
  const Settings before{0, 1, 77, 2.5};
  constexpr int taken = 0;
  constexpr int range = ScriptInterpreter::outOfRange;
  constexpr int type = ScriptInterpreter::invalidType;
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<ScriptValue> arguments;
    int error;
    Settings after;
  };
  // Longs must be checked before they are narrowed: cut to 32 bits, 4294967297 would pass as
  // switch 1, 4294967296 as threshold 0 and -1 as threshold 4294967295. In the "intensity 0" row
  // the first three arguments are valid but differ from the starting record in places, so storing
  // them before the intensity is checked would show.
  const Case cases[] = {
      {"all ints", {intValue(1), intValue(0), intValue(40), intValue(3)}, taken, {1, 0, 40, 3.0}},
      {"all longs, as AviSynth+ hands them",
       {longValue(0), longValue(1), longValue(4294967295), doubleValue(0.5)},
       taken,
       {0, 1, 4294967295u, 0.5}},
      {"long intensity",
       {intValue(1), intValue(1), intValue(0), longValue(5)},
       taken,
       {1, 1, 0, 5.0}},
      {"switch 2", {intValue(2), intValue(1), intValue(30), doubleValue(4)}, range, before},
      {"switch -1", {intValue(1), intValue(-1), intValue(30), doubleValue(4)}, range, before},
      {"switch 2^32 + 1",
       {longValue(4294967297), intValue(1), intValue(30), doubleValue(4)},
       range,
       before},
      {"threshold -1", {intValue(1), intValue(1), longValue(-1), doubleValue(4)}, range, before},
      {"threshold 2^32",
       {intValue(1), intValue(1), longValue(4294967296), doubleValue(4)},
       range,
       before},
      {"intensity 0", {intValue(1), intValue(1), intValue(30), doubleValue(0)}, range, before},
      {"intensity -2.5",
       {intValue(1), intValue(1), intValue(30), doubleValue(-2.5)},
       range,
       before},
      {"intensity -0", {intValue(1), intValue(1), intValue(30), doubleValue(-0.0)}, range, before},
      {"intensity infinite",
       {intValue(1), intValue(1), intValue(30), doubleValue(infinity)},
       range,
       before},
      {"intensity not a number",
       {intValue(1), intValue(1), intValue(30),
        doubleValue(std::numeric_limits<double>::quiet_NaN())},
       range,
       before},
      {"threshold as a double",
       {intValue(1), intValue(1), doubleValue(30), doubleValue(4)},
       type,
       before},
      {"switch as a double",
       {doubleValue(1), intValue(1), intValue(30), doubleValue(4)},
       type,
       before},
      {"intensity as a string",
       {intValue(1), intValue(1), intValue(30), stringValue("4")},
       type,
       before},
      {"intensity void", {intValue(1), intValue(1), intValue(30), ScriptValue{}}, type, before},
      {"three arguments", {intValue(1), intValue(1), intValue(30)}, type, before},
      {"five arguments",
       {intValue(1), intValue(1), intValue(30), doubleValue(4), intValue(0)},
       type,
       before},
      {"none", {}, type, before},
  };
  for (const Case& c : cases) {
    Instance instance(before);
    const DenoiserInstance record = instance.record;
    EXPECT_EQ(instance.config(c.arguments), c.error) << c.what;
    EXPECT_TRUE(same(instance.settings(), c.after)) << c.what;
    // The comparison above sees only the four settings; after an error the whole record must match
    // the copy taken before the call.
    if (c.error != taken) {
      EXPECT_EQ(std::memcmp(&record, &instance.record, sizeof record), 0) << c.what;
    }
  }
}

}  // namespace
