// The installed Kdenlive and Shotcut descriptions and OBS Studio's texts
// against the plug-in's own parameter list and the setting table: the same names in the same
// number, the table's labels and help, and ranges, scales, defaults, presets and keyframes that
// mean exactly the command line's values. A renamed or rescaled parameter fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "frei0r/frei0r_api.h"
#include "frei0r/plugin_parameters.h"
#include "settings/presets.h"
#include "settings/setting_table.h"
#include "tests/support/command_fixture.h"
#include "tests/support/frei0r_library.h"
#include "tests/support/installed_tree.h"

namespace {

using Attributes = std::map<std::string, std::string>;

struct PluginParameter {
  std::string name;
  int type;
  double defaultValue;  // unused for the string
};

// The parameters as the installed plug-in lists them to a host.
std::vector<PluginParameter> pluginParameters() {
  const Frei0rLibrary library(installedFile(TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so"));
  if (!library.loaded()) return {};
  f0r_plugin_info_t plugin{};
  library.pluginInfo(&plugin);
  f0r_instance_t instance = library.construct(8, 8);
  std::vector<PluginParameter> parameters;
  for (int i = 0; i < plugin.num_params; ++i) {
    f0r_param_info_t parameter{};
    library.paramInfo(&parameter, i);
    double value = 0;
    if (parameter.type != F0R_PARAM_STRING) library.getValue(instance, &value, i);
    parameters.push_back({parameter.name, parameter.type, value});
  }
  library.destruct(instance);
  return parameters;
}

Attributes attributesOf(const std::string& tag) {
  Attributes attributes;
  const std::regex attribute(R"re(([A-Za-z_]+)="([^"]*)")re");
  for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it) {
    attributes[(*it)[1]] = (*it)[2];
  }
  return attributes;
}

// The table's row of a plug-in parameter, by its name.
const SettingOption& settingNamed(const std::string& name) {
  for (const SettingOption& option : settingTable) {
    if (name == option.name) return option;
  }
  ADD_FAILURE() << "no setting " << name;
  return settingTable[0];
}

// Values people type, in the command line's units: each must be taken exactly.
const std::map<std::string, std::vector<double>> typedValues = {
    {"threshold", {0, 1, 30, 50, 4080, 4081, 9999, 10000}},
    {"intensity", {0.0001, 0.37, 1.2345, 4, 20, 99.9999, 100}},
};

// A number as an editor shows it: its scale to the plug-in's [0, 1], the
// slider's ends and the values a user may type, in the command line's units.
struct ShownNumber {
  double factor;
  double sliderMinimum;
  double sliderMaximum;
  double typedMinimum;
  double typedMaximum;
  int decimals;
  double defaultValue;  // in the plug-in's units
};

// The slider runs to the last value that still changes anything, typing
// reaches at least that far and from the plug-in's smallest value, and every
// value typed in that range means the same as on the command line.
void expectCommandLineUnits(const std::string& name, const ShownNumber& shown) {
  ASSERT_EQ(typedValues.count(name), 1u) << name;
  const SettingOption& option = settingNamed(name);
  EXPECT_EQ(shown.sliderMaximum, option.panelMaximum) << name;
  EXPECT_EQ(shown.typedMinimum, panelMinimum(option)) << name;
  EXPECT_EQ(shown.typedMinimum, settingFromHostParameter(option, 0.0)) << name;
  EXPECT_GE(shown.typedMaximum, option.panelMaximum) << name;
  EXPECT_LE(shown.typedMaximum, settingFromHostParameter(option, 1.0)) << name;
  EXPECT_EQ(shown.decimals, option.decimals) << name;
  for (double typed : typedValues.at(name)) {
    if (typed > shown.typedMaximum) continue;
    EXPECT_EQ(settingFromHostParameter(option, typed / shown.factor), typed)
        << name << " typed as " << typed;
  }
}

// The parts of `text` from each `open` up to the next `close`.
std::vector<std::string> elements(const std::string& text, const std::string& open,
                                  const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    found.push_back(text.substr(at, text.find(close, at) - at));
  }
  return found;
}

// What the first <TAG> element of `xml` holds.
std::string contentOf(const std::string& xml, const std::string& tag) {
  const std::size_t start = xml.find("<" + tag + ">") + tag.size() + 2;
  return xml.substr(start, xml.find("</" + tag + ">") - start);
}

std::string effectName(const std::string& effect) { return contentOf(effect, "name"); }

// Kdenlive's number field: one linear range for its slider and for typing.
ShownNumber kdenliveNumber(Attributes& a) {
  const double minimum = std::stod(a["min"]);
  const double maximum = std::stod(a["max"]);
  return {std::stod(a["factor"]), minimum, maximum, minimum, maximum, std::stoi(a["decimals"]),
          std::stod(a["default"])};
}

// Kdenlive cannot show a list choice in other fields, so each preset is an
// entry of its own whose fields start with the preset's values, and the
// plug-in's preset parameter is never set: the fields hold what runs.
TEST(HostDescriptions, KdenliveEffectsMatchThePluginAndThePresets) {
  const std::vector<PluginParameter> parameters = pluginParameters();
  ASSERT_EQ(parameters.size(), std::size_t{parameterCount});
  const std::string xml =
      readFile(installedFile("share/kdenlive/effects/frei0r_tavik_denoiser.xml"));
  const std::vector<std::string> effects = elements(xml, "<effect ", "</effect>");
  ASSERT_EQ(effects.size(), std::size(presetTable) + 1);

  std::set<std::string> ids;
  for (std::size_t e = 0; e < effects.size(); ++e) {
    Attributes effect = attributesOf(effects[e].substr(0, effects[e].find('>')));
    const std::string name = effectName(effects[e]);
    EXPECT_EQ(effect["tag"], "frei0r.tavik_denoiser") << name;
    EXPECT_TRUE(ids.insert(effect["id"]).second) << effect["id"];
    // The first entry keeps the id that saved projects name, and the
    // plug-in's defaults; then one entry for each preset.
    double threshold = settingFromHostParameter(settingOption(SettingField::temporalThreshold),
                                                parameters[thresholdParameter].defaultValue);
    double intensity = settingFromHostParameter(settingOption(SettingField::spatialIntensity),
                                                parameters[intensityParameter].defaultValue);
    if (e == 0) {
      EXPECT_EQ(effect["id"], "frei0r.tavik_denoiser");
      EXPECT_EQ(name, "Tavik Denoiser");
    } else {
      const Preset& preset = presetTable[e - 1];
      EXPECT_EQ(name, std::string("Tavik Denoiser: ") + preset.label);
      threshold = preset.threshold;
      intensity = preset.intensity;
    }

    std::vector<Attributes> described;
    for (const std::string& tag : elements(effects[e], "<parameter ", ">")) {
      described.push_back(attributesOf(tag));
    }
    ASSERT_EQ(described.size(), parameters.size()) << name;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const PluginParameter& parameter = parameters[i];
      Attributes& a = described[i];
      const std::string where = name + ", " + parameter.name;
      EXPECT_EQ(a["name"], parameter.name) << name;
      if (parameter.type == F0R_PARAM_STRING) {
        EXPECT_EQ(a["type"], "hidden") << where;
        EXPECT_EQ(a["default"], "0") << where;  // Kdenlive's value for none
      } else if (parameter.type == F0R_PARAM_BOOL) {
        EXPECT_EQ(a["type"], "bool") << where;
        EXPECT_EQ(std::stod(a["default"]), parameter.defaultValue) << where;
      } else {
        EXPECT_EQ(a["type"], "animated") << where;  // keyframable
        const ShownNumber shown = kdenliveNumber(a);
        expectCommandLineUnits(parameter.name, shown);
        EXPECT_EQ(settingFromHostParameter(settingNamed(parameter.name), shown.defaultValue),
                  parameter.name == "threshold" ? threshold : intensity)
            << where;
      }
      if (parameter.type == F0R_PARAM_STRING) continue;
      const SettingOption& option = settingNamed(parameter.name);
      const std::string body =
          elements(effects[e], "name=\"" + parameter.name + "\"", "</parameter>").at(0);
      EXPECT_EQ(contentOf(body, "name"), option.label) << where;
      EXPECT_EQ(contentOf(body, "comment"), option.help) << where;
    }
  }
}

// The value of `property TYPE NAME: VALUE` in QML, quotes removed.
std::string qmlProperty(const std::string& qml, const std::string& name) {
  std::smatch match;
  const std::regex property("property \\w+ " + name + ": '?([^'\\n]*)'?\\n");
  if (!std::regex_search(qml, match, property)) {
    ADD_FAILURE() << "no property " << name;
    return "0";
  }
  return match[1];
}

// A control's `NAME: VALUE` lines, from its id to its closing brace.
std::map<std::string, std::string> qmlControl(const std::string& qml, const std::string& id) {
  std::map<std::string, std::string> values;
  const std::size_t start = qml.find("id: " + id + "\n");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no control " << id;
    return values;
  }
  const std::string body = qml.substr(start, qml.find('}', start) - start);
  const std::regex line(R"((\w+): ([^\n]*))");
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) {
    values[(*it)[1]] = (*it)[2];
  }
  return values;
}

// The share of a logarithmic slider's travel from one value to another, as
// ValueSlider.qml places them: logarithmic in the distance from logOrigin.
double logarithmicShare(std::map<std::string, std::string>& slider, double from, double to) {
  const double origin = slider.count("logOrigin") ? std::stod(slider["logOrigin"]) : 0.0;
  const double low = std::stod(slider["sliderMinimum"]) - origin;
  const double high = std::stod(slider["sliderMaximum"]) - origin;
  const double a = std::clamp(from - origin, low, high);
  const double b = std::clamp(to - origin, low, high);
  return std::log(b / a) / std::log(high / low);
}

// The tooltip of the control that shows `label`: the first hover tip after it.
std::string hoverTipOf(const std::string& qml, const std::string& label) {
  const std::size_t control = qml.find("text: qsTr('" + label + "')");
  if (control == std::string::npos) {
    ADD_FAILURE() << "no control shows " << label;
    return "";
  }
  const std::string open = "text: qsTr('";
  const std::size_t tip = qml.find(open, qml.find("Shotcut.HoverTip", control)) + open.size();
  return qml.substr(tip, qml.find("')", tip) - tip);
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
    named.push_back((*it)[2]);
  }
  ASSERT_EQ(named.size(), parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) EXPECT_EQ(named[i], parameters[i].name);
  EXPECT_FALSE(std::regex_search(ui, std::regex(R"(set\(\s*'threads')")))
      << "MLT slices cannot work for this filter";
  for (const SettingOption& option : settingTable) {
    EXPECT_EQ(hoverTipOf(ui, option.label), option.help) << option.label;
  }

  // Both numbers keyframable in the panel, and curves in the keyframes panel
  // over the plug-in's doubles up to the last value that acts apart.
  EXPECT_NE(ui.find("keyframableParameters: [thresholdParam, intensityParam]"), std::string::npos);
  EXPECT_NE(meta.find("simpleProperties: ['threshold', 'intensity']"), std::string::npos);
  for (const PluginParameter& parameter : parameters) {
    if (parameter.type != F0R_PARAM_DOUBLE) continue;
    const std::string& name = parameter.name;
    const double factor = std::stod(qmlProperty(ui, name + "Scale"));
    EXPECT_EQ(factor, settingNamed(name).hostScale) << name;
    std::smatch curve;
    ASSERT_TRUE(std::regex_search(meta, curve,
                                  std::regex("property: '" + name +
                                             "'\\s*isCurve: true\\s*minimum: 0\\s*maximum: "
                                             "([\\d.]+)")))
        << name;
    EXPECT_EQ(std::stod(curve[1]) * factor, settingNamed(name).panelMaximum) << name;
    qmlControl(ui, name + "KeyframesButton");

    std::map<std::string, std::string> slider = qmlControl(ui, name + "Slider");
    const ShownNumber shown = {factor,
                               std::stod(slider["sliderMinimum"]),
                               std::stod(slider["sliderMaximum"]),
                               std::stod(slider["minimumValue"]),
                               std::stod(slider["maximumValue"]),
                               std::stoi(slider["decimals"]),
                               std::stod(qmlProperty(ui, name + "Default")) / factor};
    expectCommandLineUnits(name, shown);
    EXPECT_EQ(shown.defaultValue, parameter.defaultValue) << name;
    // Typing reaches all the plug-in takes, past the slider's end too.
    EXPECT_EQ(shown.typedMaximum, settingFromHostParameter(settingNamed(name), 1.0)) << name;
  }
  // The values people use get a fair share of each slider: intensity 1 to 20
  // most of it, and thresholds 20 to 60 far more than their linear share.
  std::map<std::string, std::string> threshold = qmlControl(ui, "thresholdSlider");
  std::map<std::string, std::string> intensity = qmlControl(ui, "intensitySlider");
  EXPECT_EQ(std::stod(threshold["sliderMinimum"]), 0);
  EXPECT_GT(logarithmicShare(intensity, 1, 20), 0.5);
  EXPECT_GT(logarithmicShare(threshold, 20, 60), 0.1);

  // The preset list after "Custom": each preset with its own values.
  const std::regex element(
      R"(ListElement \{\s*text: (?:qsTr\()?'([^']*)'\)?\s*threshold: (-?\d+)\s*intensity: (-?[\d.]+))");
  std::vector<std::smatch> presets;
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

// OBS Studio's texts: each setting's label and help as the table has them,
// under the keys the filter asks for.
TEST(HostDescriptions, ObsLocaleHoldsTheTableTexts) {
  std::map<std::string, std::string> texts;
  std::istringstream lines(
      readFile(installedFile("share/obs/obs-plugins/tavik-denoiser/locale/en-US.ini")));
  const std::regex entry(R"re(([^=]+)="(.*)")re");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, entry)) texts[match[1]] = match[2];
  }
  for (const SettingOption& option : settingTable) {
    if ((option.frontEnds & shownIn::obsFilter) == 0) continue;
    std::string key = option.name;
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    EXPECT_EQ(texts[key], option.label) << key;
    EXPECT_EQ(texts[key + ".Help"], option.help) << key;
  }
}
