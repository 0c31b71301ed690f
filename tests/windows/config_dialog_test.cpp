// The configuration dialog as a user meets it: the real dialog from the
// module's resources, worked by window messages from a second thread, and
// its effect read from the instance record afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialog/dialog_resources.h"
#include "editor/instance/denoiser_instance.h"
#include "settings/presets.h"
#include "tools/vdhost/dialog_session.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"

namespace {

// Runs the configuration dialog through a table of scripted cases and checks what each one leaves
// in the instance record. A case gives the settings before, one or more openings of the dialog
// with their steps and expected result, and the settings after. The parameterized test writes the
// first settings into a new instance, plays each opening through a dialog session whose steps act
// on the open window, then compares the record with a copy prepared beforehand. The loaded module
// and the log of web openings are shared by the whole suite, so opening counts must allow for
// earlier cases.
constexpr char dialogCaption[] = "Tavik Denoiser Configuration";
// Both warnings are compared whole with the text of the message box, so line breaks and spelling
// here must match the dialog's own strings exactly.
constexpr char intensityWarning[] =
    "Spatial denoising intensity\nshould be a floating point value\ngrater then zero.";
constexpr char thresholdWarning[] =
    "Temporal denoising threshold\nshould be an unsigned integer value\nless then UINT_MAX.";

// The four settings in the form the case table uses; store() turns the two booleans into the
// record's 1 or 0.
struct Settings {
  bool temporal;
  bool spatial;
  std::uint32_t threshold;
  double intensity;
};

// What the controls show: the selected preset, the boxes and the fields.
struct Shown {
  // Zero-based position in the preset list: 0 is Careful, 1 is Normal, 4 is Hard.
  int preset;
  bool temporal;
  bool spatial;
  // The fields are compared as text, not as numbers, so an intensity shown as "4" would fail where
  // "4.00" is expected.
  const char* threshold;
  const char* intensity;
};

// One flat record serves every kind of step. The builder functions below fill the members their
// kind uses and leave the others empty or zero; perform() reads them back by kind.
struct Step {
  enum class Kind { expect, choose, check, type, press, key, closeBox, warned, web };
  Kind kind;
  int control;
  std::string text;
  bool on;
  Shown shown;
  // The count is cumulative because the log is not cleared between steps: web(1) followed by
  // web(2) means one click each.
  int number;  // web: openings of the address so far; key: the virtual key
};

Step expect(Shown shown) { return {Step::Kind::expect, 0, "", false, shown, 0}; }
Step choose(const char* label) { return {Step::Kind::choose, PRESET_LIST, label, false, {}, 0}; }
Step check(int box, bool on) { return {Step::Kind::check, box, "", on, {}, 0}; }
Step type(int field, std::string text) { return {Step::Kind::type, field, text, false, {}, 0}; }
Step press(int button) { return {Step::Kind::press, button, "", false, {}, 0}; }
// The virtual key is held as an int beside the other numbers, and perform() casts it back to
// WPARAM.
Step key(int control, WPARAM virtualKey) {
  return {Step::Kind::key, control, "", false, {}, static_cast<int>(virtualKey)};
}
Step closeBox() { return {Step::Kind::closeBox, 0, "", false, {}, 0}; }
Step warned(const char* message) { return {Step::Kind::warned, 0, message, false, {}, 0}; }
Step web(int openingsSoFar) { return {Step::Kind::web, WEB_BUTTON, "", false, {}, openingsSoFar}; }

struct Opening {
  std::vector<Step> steps;
  // What the configure call must return: 0 when OK stored the controls, 1 when the dialog was
  // cancelled by button, Escape or close box.
  int result;
};

// Openings run in order on the same instance, so a later one starts from what an earlier one
// stored, while `after` describes the record once all of them are done.
struct DialogCase {
  const char* name;
  Settings before;
  std::vector<Opening> openings;
  Settings after;
  const char* locale;  // the C runtime's locale while the dialog is open, if set
};

const Settings defaults{true, true, 30, 4.0};
// Differs from the defaults in the temporal box, threshold and intensity, so a preset that is
// stored, or a Cancel that wrongly stores, shows up in the final comparison. The spatial box is on
// in both.
const Settings custom{false, true, 7, 2.5};

// Builds the fixed cases first, then adds groups that differ only in the text typed into one
// field. Those groups share a name, which caseName() makes unique by adding the index.
std::vector<DialogCase> dialogCases() {
  std::vector<DialogCase> cases = {
      {"NewInstanceShowsItsDefaults",
       defaults,
       {{{expect({1, true, true, "30", "4.00"}), press(IDCANCEL)}, 1}},
       defaults,
       nullptr},
      {"NormalIsSelectedOverTheRecordsOwnValues",
       custom,
       {{{expect({1, false, true, "7", "2.50"}), press(IDCANCEL)}, 1}},
       custom,
       nullptr},
      {"Careful",
       custom,
       {{{choose("Careful"), expect({0, true, true, "30", "2.00"}), press(IDOK)}, 0}},
       {true, true, 30, 2.0},
       nullptr},
      {"Normal",
       custom,
       {{{choose("Normal"), expect({1, true, true, "30", "4.00"}), press(IDOK)}, 0}},
       {true, true, 30, 4.0},
       nullptr},
      {"MediumSlowMotionThenCancel",
       custom,
       {{{choose("Medium Slow Motion"), expect({2, true, true, "50", "4.00"}), press(IDCANCEL)},
         1}},
       custom,
       nullptr},
      {"MediumFastMotion",
       custom,
       {{{choose("Medium Fast Motion"), expect({3, true, true, "30", "20.00"}), press(IDOK)}, 0}},
       {true, true, 30, 20.0},
       nullptr},
      {"Hard",
       custom,
       {{{choose("Hard"), expect({4, true, true, "50", "20.00"}), press(IDOK)}, 0}},
       {true, true, 50, 20.0},
       nullptr},
      {"EditsAfterAPresetKeepItsLabelAndOkStoresTheControls",
       custom,
       {{{choose("Hard"), check(TEMPORAL_BOX, false), type(THRESHOLD_FIELD, "45"),
          type(INTENSITY_FIELD, "3.25"), expect({4, false, true, "45", "3.25"}), press(IDOK)},
         0}},
       {false, true, 45, 3.25},
       nullptr},
      {"ThresholdZeroIsAccepted",
       custom,
       {{{type(THRESHOLD_FIELD, "0"), press(IDOK)}, 0}},
       {false, true, 0, 2.5},
       nullptr},
      {"TheLargestThresholdIsAccepted",
       custom,
       {{{type(THRESHOLD_FIELD, "4294967295"), press(IDOK)}, 0}},
       {false, true, 4294967295u, 2.5},
       nullptr},
      {"BothBoxesCleared",
       defaults,
       {{{check(TEMPORAL_BOX, false), check(SPATIAL_BOX, false), press(IDOK)}, 0}},
       {false, false, 30, 4.0},
       nullptr},
      {"EnterInTheThresholdFieldIsOk",
       custom,
       {{{type(THRESHOLD_FIELD, "9"), key(THRESHOLD_FIELD, VK_RETURN)}, 0}},
       {false, true, 9, 2.5},
       nullptr},
      {"EnterInTheIntensityFieldIsOk",
       custom,
       {{{type(INTENSITY_FIELD, "5"), key(INTENSITY_FIELD, VK_RETURN)}, 0}},
       {false, true, 7, 5.0},
       nullptr},
      {"EscapeCancels",
       custom,
       {{{type(THRESHOLD_FIELD, "9"), key(THRESHOLD_FIELD, VK_ESCAPE)}, 1}},
       custom,
       nullptr},
      {"TheCloseBoxCancels",
       custom,
       {{{type(THRESHOLD_FIELD, "9"), closeBox()}, 1}},
       custom,
       nullptr},
      {"IntensityIsCheckedFirstAndACorrectedOkStoresAll",
       custom,
       {{{check(TEMPORAL_BOX, true), type(INTENSITY_FIELD, "0"), type(THRESHOLD_FIELD, "abc"),
          press(IDOK), warned(intensityWarning), type(INTENSITY_FIELD, "3"), press(IDOK),
          warned(thresholdWarning), type(THRESHOLD_FIELD, "12"), press(IDOK)},
         0}},
       {true, true, 12, 3.0},
       nullptr},
      {"AnUntouchedOkKeepsAnIntensityOfMoreThanTwoDecimals",
       {true, true, 30, 0.001},
       {{{expect({1, true, true, "30", "0.001"}), press(IDOK)}, 0}},
       {true, true, 30, 0.001},
       nullptr},
      {"AnUntouchedOkKeepsAnIntensityThatTwoDecimalsWouldRound",
       {true, true, 30, 2.555},
       {{{expect({1, true, true, "30", "2.555"}), press(IDOK)}, 0}},
       {true, true, 30, 2.555},
       nullptr},
      {"TheWebButtonLeavesDialogAndRecordAlone",
       custom,
       {{{web(1), web(2), expect({1, false, true, "7", "2.50"}), press(IDCANCEL)}, 1}},
       custom,
       nullptr},
      {"ASecondOpeningStartsAgainFromNormal",
       custom,
       {{{choose("Hard"), press(IDOK)}, 0},
        {{expect({1, true, true, "50", "20.00"}), press(IDCANCEL)}, 1}},
       {true, true, 50, 20.0},
       nullptr},
      {"AFullStopUnderADecimalCommaLocale",
       custom,
       {{{expect({1, false, true, "7", "2.50"}), type(INTENSITY_FIELD, "3,5"), press(IDOK)}, 0}},
       {false, true, 7, 3.0},
       "German_Germany.1252"},
  };
  // A refused OK stores nothing, not even the boxes, and Cancel then leaves
  // the record as the dialog found it.
  for (const char* text : {"0", "-3", "abc", "", "1e999"}) {
    // The spatial box starts checked in `custom`, so clearing it before the refused OK would leave
    // a trace if anything were stored. Of the texts, "1e999" lies beyond the range of a double.
    cases.push_back({"RefusedIntensity",
                     custom,
                     {{{check(SPATIAL_BOX, false), type(INTENSITY_FIELD, text), press(IDOK),
                        warned(intensityWarning), press(IDCANCEL)},
                       1}},
                     custom,
                     nullptr});
  }
  // The intensity is set to a valid 3 so that its check, which comes first, passes and the
  // threshold is what gets refused. 4294967296 is one more than the largest 32-bit unsigned value,
  // and "12abc" shows that trailing characters are refused here, unlike in the intensity field.
  for (const char* text : {"abc", "", "-1", "4294967296", "12abc"}) {
    cases.push_back(
        {"RefusedThreshold",
         custom,
         {{{check(TEMPORAL_BOX, true), type(INTENSITY_FIELD, "3"), type(THRESHOLD_FIELD, text),
            press(IDOK), warned(thresholdWarning), press(IDCANCEL)},
           1}},
         custom,
         nullptr});
  }
  // The field is read whole, as atof reads it.
  const std::pair<const char*, double> accepted[] = {{" 2.5", 2.5},
                                                     {"2.5x", 2.5},
                                                     {"1e-3", 0.001},
                                                     {"0.0000000000001", 1e-13},
                                                     {"123456789012345678", 123456789012345678.0}};
  // Trailing text is ignored, so "2.5x" stores 2.5. The result is compared exactly, not within a
  // tolerance: the typed text and the literal beside it must give the same double.
  for (const auto& [text, value] : accepted) {
    cases.push_back({"AcceptedIntensity",
                     custom,
                     {{{type(INTENSITY_FIELD, text), press(IDOK)}, 0}},
                     {false, true, 7, value},
                     nullptr});
  }
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialogCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

// The index is what keeps names such as RefusedIntensity, used five times, distinct, as GoogleTest
// requires of the tests in one suite.
std::string caseName(const testing::TestParamInfo<DialogCase>& info) {
  return std::string(info.param.name) + "_" + std::to_string(info.index);
}

// Where the shell's handler for web addresses records what it was asked to open.
class WebAddressLog {
 public:
  // Starts with an empty log beside the test program and makes url_log.exe the handler for both
  // schemes, so that opening an address adds to a file instead of starting a browser.
  WebAddressLog() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string program(path, length);
    // Keeps the trailing backslash, so file names can be appended directly: "C:\t\a.exe" gives
    // "C:\t\".
    const std::string folder = program.substr(0, program.rfind('\\') + 1);
    log_ = folder + "web_openings.log";
    std::remove(log_.c_str());
    // The shell replaces %1 with the address. Each part is quoted so that a folder with spaces
    // still counts as one argument.
    command_ = "\"" + folder + "url_log.exe\" \"" + log_ + "\" \"%1\"";
    for (const char* scheme : {"http", "https"}) installHandler(scheme);
  }
  // Puts back each command that installHandler() read before replacing it. The registry outlives
  // the process, so this must run for the machine to get its own handlers back.
  ~WebAddressLog() {
    for (const auto& [key, previous] : previous_) {
      RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, previous.c_str(), previous.size());
    }
  }

  // Reads the file anew on each call, because another process writes it. A file that does not
  // exist yet gives an empty list, which lets the caller poll before the first opening.
  std::vector<std::string> openings() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  void installHandler(const char* scheme) {
    const std::string key = std::string(scheme) + "\\shell\\open\\command";
    char previous[1024] = {};
    LONG size = sizeof previous;
    // The old command has to be read before the new one is written to the same key; afterwards it
    // could no longer be recovered.
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), previous, &size) == ERROR_SUCCESS) {
      previous_.emplace_back(key, previous);
    }
    RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, command_.c_str(), command_.size());
  }

  std::string log_;
  std::string command_;
  std::vector<std::pair<std::string, std::string>> previous_;
};

// Besides the values of the step, each call checks that the list holds every label of presetTable
// in table order, so the indices in the cases keep their meaning.
void expectShown(const DialogUser& user, const Shown& shown) {
  const ListState list = user.list(PRESET_LIST);
  std::vector<std::string> labels;
  for (const Preset& preset : presetTable) labels.push_back(preset.label);
  EXPECT_EQ(list.labels, labels);
  EXPECT_EQ(list.selected, shown.preset);
  EXPECT_EQ(user.checked(TEMPORAL_BOX), shown.temporal);
  EXPECT_EQ(user.checked(SPATIAL_BOX), shown.spatial);
  EXPECT_EQ(user.text(THRESHOLD_FIELD), shown.threshold);
  EXPECT_EQ(user.text(INTENSITY_FIELD), shown.intensity);
}

// Waits for the message box, checks it and dismisses it last, so that the following steps can work
// on the dialog again.
void expectWarning(DialogUser& user, const std::string& message) {
  const Warning warning = user.waitForWarning();
  EXPECT_EQ(warning.caption, "Try again.");
  EXPECT_EQ(warning.owner, user.dialog());
  EXPECT_EQ(warning.text, message);
  EXPECT_EQ(warning.buttons, std::vector<std::string>{"OK"});
  // With a null module LoadIcon returns the shared system icon, so equal handles mean the same
  // picture.
  EXPECT_EQ(warning.icon, LoadIconA(nullptr, IDI_WARNING));
  user.dismiss(warning);
}

// The handler runs as a process of its own and may write its line after the click has returned, so
// the log is polled every 20 ms for up to ten seconds. The final comparison then fails on too few
// lines, on extra ones already there, or on another address.
void expectWebOpenings(const WebAddressLog& log, int count) {
  const DWORD begin = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right even when the tick count wraps round to zero
  // during the wait.
  while (log.openings().size() < static_cast<std::size_t>(count) &&
         GetTickCount() - begin < 10000) {
    Sleep(20);
  }
  EXPECT_EQ(log.openings(), std::vector<std::string>(count, TAVIK_EXPECTED_WEB_PAGE_ADDRESS));
}

class ConfigDialog : public testing::TestWithParam<DialogCase> {
 public:
  static void SetUpTestSuite() {
    module_ = std::make_unique<FilterModule>(TAVIK_MODULE_PATH);
    webLog_ = std::make_unique<WebAddressLog>();
  }
  // The log goes first, restoring the registry, then the module: the reverse of the order in which
  // they were made.
  static void TearDownTestSuite() {
    webLog_.reset();
    module_.reset();
  }

 protected:
  // Carries out one step on the open dialog. The checks inside are non-fatal, so the script goes
  // on after a mismatch and still reaches the step that closes the dialog.
  void perform(DialogUser& user, const Step& step) {
    switch (step.kind) {
      case Step::Kind::expect:
        return expectShown(user, step.shown);
      case Step::Kind::choose:
        return user.choose(step.control, step.text);
      case Step::Kind::check:
        return user.setChecked(step.control, step.on);
      case Step::Kind::type:
        return user.type(step.control, step.text);
      case Step::Kind::press:
        return user.press(step.control);
      case Step::Kind::key:
        return user.pressKey(step.control, static_cast<WPARAM>(step.number));
      case Step::Kind::closeBox:
        return user.closeFromCaption();
      case Step::Kind::warned:
        return expectWarning(user, step.text);
      case Step::Kind::web:
        user.click(step.control);
        expectWebOpenings(*webLog_, step.number);
        // Opening the page must not end the dialog; the steps that follow still need it.
        EXPECT_TRUE(user.isOpen());
        return;
    }
  }

  static std::unique_ptr<FilterModule> module_;
  static std::unique_ptr<WebAddressLog> webLog_;
};

std::unique_ptr<FilterModule> ConfigDialog::module_;
std::unique_ptr<WebAddressLog> ConfigDialog::webLog_;

void store(DenoiserInstance& record, const Settings& settings) {
  record.settings.temporalEnabled = settings.temporal ? 1 : 0;
  record.settings.spatialEnabled = settings.spatial ? 1 : 0;
  record.settings.temporalThreshold = settings.threshold;
  record.settings.spatialIntensity = settings.intensity;
}

TEST_P(ConfigDialog, Case) {
  const DialogCase& c = GetParam();
  FilterInstance instance(*module_);
  // Refers to the instance's own memory, so the checks after the sessions read what the dialog
  // wrote there.
  auto& record = *static_cast<DenoiserInstance*>(instance.record());
  store(record, c.before);
  // Copying raw bytes takes over padding and every member outside the settings, which the final
  // memcmp relies on. Only the four settings are then changed to the expected ones.
  DenoiserInstance expected;
  std::memcpy(&expected, &record, sizeof expected);
  store(expected, c.after);

  // Checking the decimal point proves that the locale really took effect. With a comma in force,
  // 2.5 must still show as "2.50", and a typed "3,5" must stop at the comma and store 3.0.
  if (c.locale != nullptr) {
    ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  for (const Opening& opening : c.openings) {
    const int result = runDialogSession(
        dialogCaption, [&] { return instance.configure(nullptr); },
        [&](DialogUser& user) {
          for (const Step& step : opening.steps) perform(user, step);
        });
    EXPECT_EQ(result, opening.result);
  }
  // Back to the default locale before the next case, which expects to start without a decimal
  // comma.
  std::setlocale(LC_ALL, "C");
  // Single comparisons come first so that a failure names the setting and its values; the byte
  // comparison at the end catches a write anywhere else in the record.
  EXPECT_EQ(record.settings.temporalEnabled, expected.settings.temporalEnabled);
  EXPECT_EQ(record.settings.spatialEnabled, expected.settings.spatialEnabled);
  EXPECT_EQ(record.settings.temporalThreshold, expected.settings.temporalThreshold);
  EXPECT_EQ(record.settings.spatialIntensity, expected.settings.spatialIntensity);
  EXPECT_EQ(std::memcmp(&record, &expected, sizeof expected), 0) << "other bytes changed";
}

INSTANTIATE_TEST_SUITE_P(Dialog, ConfigDialog, testing::ValuesIn(dialogCases()), caseName);

}  // namespace
