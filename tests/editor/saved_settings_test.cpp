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

struct Instance {
  DenoiserInstance record{};
  FilterActivation activation{};

  explicit Instance(const Settings& settings) {
    activation.instance = &record;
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
  void config(const std::vector<ScriptValue>& arguments) {
    denoiseScriptConfig(nullptr, &activation, arguments.data(), static_cast<int>(arguments.size()));
  }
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
ScriptValue doubleValue(double v) {
  ScriptValue value{};
  value.type = ScriptValue::doubleType;
  value.asDouble = v;
  return value;
}

// The arguments as the host hands them to "0iild": ints, the threshold as a
// long, the intensity as a double.
std::vector<ScriptValue> hostArguments(const Settings& s) {
  return {intValue(s.temporal), intValue(s.spatial), longValue(s.threshold),
          doubleValue(s.intensity)};
}

bool same(const Settings& a, const Settings& b) {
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
  EXPECT_FALSE(denoiseScriptString(&instance.activation, nullptr, buffer, 19));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_TRUE(denoiseScriptString(&instance.activation, nullptr, buffer, 20));
  EXPECT_STREQ(buffer, "Config(1,1,30,4.00)");
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    instance.record.settings.spatialIntensity = bad;
    EXPECT_FALSE(denoiseScriptString(&instance.activation, nullptr, buffer, sizeof buffer)) << bad;
  }
}

// The method accepts what the dialog accepts, an int wherever a number may
// stand, and leaves the record alone for anything else.
TEST(SavedSettingsTest, ConfigTakesOnlyWhatTheDialogAccepts) {
  const Settings before{0, 1, 77, 2.5};
  struct Case {
    const char* what;
    std::vector<ScriptValue> arguments;
    bool accepted;
    Settings after;
  };
  const Case cases[] = {
      {"all ints", {intValue(1), intValue(0), intValue(40), intValue(3)}, true, {1, 0, 40, 3.0}},
      {"long intensity",
       {intValue(1), intValue(1), intValue(0), longValue(5)},
       true,
       {1, 1, 0, 5.0}},
      {"switch 2", {intValue(2), intValue(1), intValue(30), doubleValue(4)}, false, before},
      {"switch -1", {intValue(1), intValue(-1), intValue(30), doubleValue(4)}, false, before},
      {"threshold -1", {intValue(1), intValue(1), longValue(-1), doubleValue(4)}, false, before},
      {"threshold 2^32",
       {intValue(1), intValue(1), longValue(4294967296), doubleValue(4)},
       false,
       before},
      {"threshold as a double",
       {intValue(1), intValue(1), doubleValue(30), doubleValue(4)},
       false,
       before},
      {"intensity 0", {intValue(1), intValue(1), intValue(30), doubleValue(0)}, false, before},
      {"intensity -2.5",
       {intValue(1), intValue(1), intValue(30), doubleValue(-2.5)},
       false,
       before},
      {"intensity infinite",
       {intValue(1), intValue(1), intValue(30),
        doubleValue(std::numeric_limits<double>::infinity())},
       false,
       before},
      {"intensity not a number",
       {intValue(1), intValue(1), intValue(30),
        doubleValue(std::numeric_limits<double>::quiet_NaN())},
       false,
       before},
      {"three arguments", {intValue(1), intValue(1), intValue(30)}, false, before},
  };
  for (const Case& c : cases) {
    Instance instance(before);
    instance.config(c.arguments);
    EXPECT_TRUE(same(instance.settings(), c.after)) << c.what;
  }
}

}  // namespace
