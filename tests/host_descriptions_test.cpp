// The installed Kdenlive and Shotcut descriptions against the plug-in's own
// parameter list: the same names in the same number, and ranges, scales,
// defaults and presets that mean exactly the command line's values. A renamed
// or rescaled parameter fails here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

#include "frei0r/frei0r_api.h"
#include "frei0r/parameter_mapping.h"
#include "settings/presets.h"
#include "tests/command_fixture.h"
#include "tests/installed_tree.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// Loads the installed frei0r plug-in, asks it for its parameters and holds the two editors'
// description files against that list, so the binary is the reference and not a copy kept in the
// test. Both tests start from pluginParameters(), pull the described parameters out of XML or QML
// with regular expressions, and compare them by position, so order matters as well as names. The
// numeric parameters of both editors then go through expectCommandLineUnits(), which does the unit
// and range checks in one place. The preset entries are compared with presetTable in the table's
// order.
struct PluginParameter {
  std::string name;
  int type;
  double defaultValue;  // unused for the string
};

// The parameters as the installed plug-in lists them to a host.
std::vector<PluginParameter> pluginParameters() {
  // RTLD_NOW makes an unresolved symbol fail here, where dlerror() can report it, rather than at a
  // later call.
  void* library = dlopen(installedFile(TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so").c_str(),
                         RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ADD_FAILURE() << dlerror();
    return {};
  }
  auto info =
      reinterpret_cast<decltype(&f0r_get_plugin_info)>(dlsym(library, "f0r_get_plugin_info"));
  auto paramInfo =
      reinterpret_cast<decltype(&f0r_get_param_info)>(dlsym(library, "f0r_get_param_info"));
  auto construct = reinterpret_cast<decltype(&f0r_construct)>(dlsym(library, "f0r_construct"));
  auto destruct = reinterpret_cast<decltype(&f0r_destruct)>(dlsym(library, "f0r_destruct"));
  auto getValue =
      reinterpret_cast<decltype(&f0r_get_param_value)>(dlsym(library, "f0r_get_param_value"));
  f0r_plugin_info_t plugin{};
  info(&plugin);
  // Defaults are read from a fresh instance on which nothing has been set. The 8 by 8 frame size
  // only serves to construct it, as no frame is processed.
  f0r_instance_t instance = construct(8, 8);
  std::vector<PluginParameter> parameters;
  for (int i = 0; i < plugin.num_params; ++i) {
    f0r_param_info_t parameter{};
    paramInfo(&parameter, i);
    double value = 0;
    // A frei0r string value is a char pointer, not a double, so it is not read into `value`; the
    // string parameter keeps 0.
    if (parameter.type != F0R_PARAM_STRING) getValue(instance, &value, i);
    // The name is copied into a std::string here, because the plug-in's own text is gone after
    // dlclose().
    parameters.push_back({parameter.name, parameter.type, value});
  }
  destruct(instance);
  dlclose(library);
  return parameters;
}

Attributes attributesOf(const std::string& tag) {
  Attributes attributes;
  // Matches only double-quoted values, and names made of letters and underscores. For a repeated
  // attribute the last value wins.
  const std::regex attribute(R"re(([A-Za-z_]+)="([^"]*)")re");
  for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it) {
    attributes[(*it)[1]] = (*it)[2];
  }
  return attributes;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  // The separator added at the end closes the last part: "0;A" is walked as "0;A;" and gives "0"
  // and "A". An empty text gives one empty part.
  for (char c : text + separator) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// A number shown to the user, its scale to the plug-in's [0, 1] and the range
// shown: each must stand for the same setting on the command line.
struct ShownNumber {
  // Shown value divided by plug-in value: with a factor of 10000, a shown 30 reaches the plug-in
  // as 0.003.
  double factor;
  double minimum;
  double maximum;
  int decimals;
  double defaultValue;  // in the plug-in's units
};

void expectCommandLineUnits(const std::string& name, const ShownNumber& shown,
                            const PluginParameter& parameter) {
  struct Scale {
    // Turns a plug-in value in [0, 1] into the setting, using the conversions from
    // parameter_mapping.h.
    std::function<double(double)> setting;
    double minimum, maximum;
    int decimals;
    std::vector<double> typed;
  };
  const std::map<std::string, Scale> scales = {
      {"threshold",
       {[](double v) { return double(thresholdFromParameter(v)); },
        0,
        10000,
        0,
        {0, 1, 30, 50, 4080, 9999, 10000}}},
      {"intensity",
       {intensityFromParameter, 0.0001, 100, 4, {0.0001, 0.37, 1.2345, 4, 20, 99.9999, 100}}},
  };
  // Stops before scales.at() would throw. A new double parameter therefore needs its own row
  // above.
  ASSERT_EQ(scales.count(name), 1u) << name;
  const Scale& scale = scales.at(name);
  EXPECT_EQ(shown.minimum, scale.minimum) << name;
  EXPECT_EQ(shown.maximum, scale.maximum) << name;
  EXPECT_EQ(shown.decimals, scale.decimals) << name;
  // The comparison is exact on purpose: dividing by the factor and mapping back must return the
  // very number typed, such as 1.2345, with no rounding error left over.
  for (double typed : scale.typed) {
    EXPECT_EQ(scale.setting(typed / shown.factor), typed) << name << " shown as " << typed;
  }
  // Both sides are in plug-in units, so a caller whose description holds the default in shown
  // units must divide it by the factor first.
  EXPECT_EQ(shown.defaultValue, parameter.defaultValue) << name;
}

TEST(HostDescriptions, KdenliveEffectMatchesThePlugin) {
  const std::vector<PluginParameter> parameters = pluginParameters();
  const std::string xml =
      readFile(installedFile("share/kdenlive/effects/frei0r_tavik_denoiser.xml"));
  std::smatch effect;
  ASSERT_TRUE(std::regex_search(xml, effect, std::regex("<effect [^>]*>")));
  EXPECT_EQ(attributesOf(effect.str())["tag"], "frei0r.tavik_denoiser");

  std::vector<Attributes> described;
  const std::regex tag("<parameter [^>]*>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), tag), end; it != end; ++it) {
    described.push_back(attributesOf(it->str()));
  }
  // Fatal, because the loop below indexes `described` by the plug-in's parameter positions.
  ASSERT_EQ(described.size(), parameters.size());
  const std::map<int, std::vector<std::string>> kinds = {
      {F0R_PARAM_STRING, {"list"}},
      {F0R_PARAM_BOOL, {"bool"}},
      {F0R_PARAM_DOUBLE, {"constant", "animated"}}};
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const PluginParameter& parameter = parameters[i];
    // Not const, since operator[] adds an empty string for a missing attribute. The text
    // comparisons then fail, while std::stod throws on it, which also fails the test.
    Attributes& a = described[i];
    EXPECT_EQ(a["name"], parameter.name);
    // at() throws for a parameter type not listed in `kinds`, so a new type can't pass unnoticed.
    const std::vector<std::string>& types = kinds.at(parameter.type);
    EXPECT_NE(std::find(types.begin(), types.end(), a["type"]), types.end()) << a["name"];
    if (parameter.type == F0R_PARAM_BOOL) {
      EXPECT_EQ(std::stod(a["default"]), parameter.defaultValue) << a["name"];
    } else if (parameter.type == F0R_PARAM_DOUBLE) {
      expectCommandLineUnits(parameter.name,
                             {std::stod(a["factor"]), std::stod(a["min"]), std::stod(a["max"]),
                              std::stoi(a["decimals"]), std::stod(a["default"])},
                             parameter);
    } else {
      // The preset list: "0", Kdenlive's unset value, for none, then each preset.
      const std::vector<std::string> values = split(a["paramlist"], ';');
      EXPECT_EQ(a["default"], "0");
      ASSERT_EQ(values.size(), std::size(presetTable) + 1);
      EXPECT_EQ(values[0], "0");
      for (std::size_t p = 0; p < std::size(presetTable); ++p) {
        EXPECT_EQ(values[p + 1], presetTable[p].label);
      }
    }
  }
}

// The value of `property TYPE NAME: VALUE` in QML, quotes removed.
std::string qmlProperty(const std::string& qml, const std::string& name) {
  std::smatch match;
  const std::regex property("property \\w+ " + name + ": '?([^'\\n]*)'?\\n");
  if (!std::regex_search(qml, match, property)) {
    ADD_FAILURE() << "no property " << name;
    // A number that std::stod can parse, so the caller carries on after the recorded failure
    // instead of ending in an exception.
    return "0";
  }
  return match[1];
}

// A control's `NAME: VALUE` lines, from its id to its closing brace.
std::map<std::string, std::string> qmlControl(const std::string& qml, const std::string& id) {
  std::map<std::string, std::string> values;
  // The line break in the search text keeps an id that merely begins with this one from matching.
  const std::size_t start = qml.find("id: " + id + "\n");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no control " << id;
    return values;
  }
  // Ends at the first closing brace, so the values looked up must stand before the end of any
  // nested block.
  const std::string body = qml.substr(start, qml.find('}', start) - start);
  const std::regex line(R"((\w+): ([^\n]*))");
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) {
    values[(*it)[1]] = (*it)[2];
  }
  return values;
}

TEST(HostDescriptions, ShotcutFilterMatchesThePlugin) {
  const std::vector<PluginParameter> parameters = pluginParameters();
  const std::string folder = installedFile("share/shotcut/qml/filters/tavik_denoiser/");
  const std::string meta = readFile(folder + "meta.qml");
  const std::string ui = readFile(folder + "ui.qml");
  EXPECT_NE(meta.find("mlt_service: 'frei0r.tavik_denoiser'"), std::string::npos);
  EXPECT_NE(meta.find("qml: 'ui.qml'"), std::string::npos);

  // Each plug-in parameter is named once, and nothing else.
  std::vector<std::string> named;
  const std::regex parameterName(R"(property string (\w+)Param: '(\w+)')");
  for (std::sregex_iterator it(ui.begin(), ui.end(), parameterName), end; it != end; ++it) {
    // Takes the quoted value, which is the name handed to the plug-in, and not the QML property's
    // own prefix.
    named.push_back((*it)[2]);
  }
  ASSERT_EQ(named.size(), parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) EXPECT_EQ(named[i], parameters[i].name);
  EXPECT_FALSE(std::regex_search(ui, std::regex(R"(set\(\s*'threads')")))
      << "MLT slices cannot work for this filter";

  for (const PluginParameter& parameter : parameters) {
    if (parameter.type != F0R_PARAM_DOUBLE) continue;
    std::map<std::string, std::string> slider = qmlControl(ui, parameter.name + "Slider");
    const double factor = std::stod(qmlProperty(ui, parameter.name + "Scale"));
    // The slider's ends are in shown units and pass unchanged; only the default is divided by the
    // factor to get plug-in units.
    expectCommandLineUnits(parameter.name,
                           {factor, std::stod(slider["minimumValue"]),
                            std::stod(slider["maximumValue"]), std::stoi(slider["decimals"]),
                            std::stod(qmlProperty(ui, parameter.name + "Default")) / factor},
                           parameter);
  }

  // The preset list after "Custom": each preset with its own values.
  const std::regex element(
      R"(ListElement \{\s*text: (?:qsTr\()?'([^']*)'\)?\s*threshold: (-?\d+)\s*intensity: (-?[\d.]+))");
  // Each smatch holds iterators into `ui`, not copies, so `ui` must stay alive and unchanged while
  // these are read.
  std::vector<std::smatch> presets;
  // The groups are label, threshold and intensity, and an entry matches only with its fields in
  // that order. One written otherwise is skipped and shows up in the count below.
  for (std::sregex_iterator it(ui.begin(), ui.end(), element), end; it != end; ++it) {
    presets.push_back(*it);
  }
  ASSERT_EQ(presets.size(), std::size(presetTable) + 1);
  EXPECT_EQ(presets[0][1], "Custom");
  for (std::size_t p = 0; p < std::size(presetTable); ++p) {
    EXPECT_EQ(presets[p + 1][1], presetTable[p].label);
    EXPECT_EQ(std::stoul(presets[p + 1][2]), presetTable[p].threshold) << presetTable[p].label;
    EXPECT_EQ(std::stod(presets[p + 1][3]), presetTable[p].intensity) << presetTable[p].label;
  }
}

}  // namespace
