/*
 * Runs the modal settings dialog over one instance record and returns how it ended. The record's
 * pointer travels through DialogBoxParamA to WM_INITDIALOG, is kept in the dialog's user data and
 * is fetched again when OK is pressed. Between those two moments the controls hold the only edited
 * copy: choosing a preset changes fields, not the record. OK parses the controls and either stores
 * everything and closes, or warns and leaves the dialog open; Cancel closes without storing.
 */
#include "editor/dialog/config_dialog.h"

#include <shellapi.h>

#include <iterator>
#include <string>

#include "editor/dialog/dialog_resources.h"
#include "editor/dialog/web_page.h"
#include "editor/instance/denoiser_instance.h"
#include "settings/intensity_text.h"
#include "settings/presets.h"
#include "settings/threshold_text.h"

std::uint8_t presetsReady = 0;

namespace {

constexpr char warningCaption[] = "Try again.";
constexpr char intensityMessage[] =
    "Spatial denoising intensity\nshould be a floating point value\ngrater then zero.";
constexpr char thresholdMessage[] =
    "Temporal denoising threshold\nshould be an unsigned integer value\nless then UINT_MAX.";

constexpr int presetCount = static_cast<int>(std::size(presetTable));
constexpr int normalPreset = 1;

// Valid only once openDialog has put the pointer into the user data.
DenoiserInstance& instanceOf(HWND dialog) {
  return *reinterpret_cast<DenoiserInstance*>(GetWindowLongA(dialog, DWL_USER));
}

LRESULT sendToPresetList(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(dialog, PRESET_LIST), message, wParam, lParam);
}

void showIntensity(HWND dialog, double intensity) {
  SetDlgItemTextA(dialog, INTENSITY_FIELD, intensityText(intensity).c_str());
}

// The whole text of a field, however long.
std::string fieldText(HWND dialog, int field) {
  // The reported length leaves out the terminator, hence the extra character. For "0.5" the buffer
  // has 4 characters, the call returns 3 and the resize drops the terminator. An empty field, or a
  // failed read, gives an empty string.
  std::string text(GetWindowTextLengthA(GetDlgItem(dialog, field)) + 1, '\0');
  text.resize(GetDlgItemTextA(dialog, field, &text[0], static_cast<int>(text.size())));
  return text;
}

void fillPresetList(HWND dialog) {
  presetsReady = 0;
  sendToPresetList(dialog, CB_RESETCONTENT, 0, 0);
  for (const Preset& preset : presetTable) {
    sendToPresetList(dialog, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset.label));
  }
  sendToPresetList(dialog, CB_SETCURSEL, normalPreset, 0);
  presetsReady = 1;
}

// The list shows "Normal" whatever the record holds; the fields show the record.
void openDialog(HWND dialog, DenoiserInstance* instance) {
  // Stored while the dialog is being initialised, so that a later OK can find the record.
  SetWindowLongA(dialog, DWL_USER, reinterpret_cast<LONG>(instance));
  fillPresetList(dialog);
  CheckDlgButton(dialog, SPATIAL_BOX,
                 instance->settings.spatialEnabled != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, TEMPORAL_BOX,
                 instance->settings.temporalEnabled != 0 ? BST_CHECKED : BST_UNCHECKED);
  showIntensity(dialog, instance->settings.spatialIntensity);
  SetDlgItemInt(dialog, THRESHOLD_FIELD, instance->settings.temporalThreshold, FALSE);
}

// Fills the controls from the chosen preset; the record is written only by OK.
void applyChosenPreset(HWND dialog) {
  // Both boxes are ticked before the selection is looked at, so they end up checked even when the
  // return below leaves the two fields alone.
  CheckDlgButton(dialog, SPATIAL_BOX, BST_CHECKED);
  CheckDlgButton(dialog, TEMPORAL_BOX, BST_CHECKED);
  const LRESULT chosen = sendToPresetList(dialog, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative value when nothing is selected; the two tests keep the index
  // inside presetTable.
  if (chosen < 0 || chosen >= presetCount) return;
  const Preset& preset = presetTable[chosen];
  showIntensity(dialog, preset.intensity);
  SetDlgItemInt(dialog, THRESHOLD_FIELD, preset.threshold, FALSE);
}

void warn(HWND dialog, const char* message) {
  MessageBoxA(dialog, message, warningCaption, MB_ICONWARNING | MB_OK);
}

// Reads and checks all four controls before storing any, so a refused OK
// leaves the record as it was and the frames never see a bad intensity.
BOOL acceptSettings(HWND dialog) {
  // Held in locals until both fields have passed their checks.
  const bool spatial = IsDlgButtonChecked(dialog, SPATIAL_BOX) != 0;
  const bool temporal = IsDlgButtonChecked(dialog, TEMPORAL_BOX) != 0;
  const double intensity = intensityFromText(fieldText(dialog, INTENSITY_FIELD));
  // Intensity is judged first, so when both fields are bad the user sees only this message, and
  // the threshold's after correcting it. Returning without EndDialog keeps the dialog open with
  // the typed text.
  if (!acceptableIntensity(intensity)) {
    warn(dialog, intensityMessage);
    return FALSE;
  }
  std::uint32_t threshold = 0;
  if (!thresholdFromText(fieldText(dialog, THRESHOLD_FIELD), threshold)) {
    warn(dialog, thresholdMessage);
    return FALSE;
  }
  DenoiserInstance& instance = instanceOf(dialog);
  instance.settings.spatialEnabled = spatial ? 1 : 0;
  instance.settings.temporalEnabled = temporal ? 1 : 0;
  instance.settings.spatialIntensity = intensity;
  instance.settings.temporalThreshold = threshold;
  // The 0 becomes DialogBoxParamA's result and so the return value of denoiseConfig; Cancel passes
  // 1 the same way.
  EndDialog(dialog, 0);
  return TRUE;
}

void openWebPage() { ShellExecuteA(nullptr, nullptr, webPageAddress, nullptr, nullptr, SW_SHOW); }

INT_PTR command(HWND dialog, WORD control, WORD notification) {
  switch (control) {
    case WEB_BUTTON:
      openWebPage();
      return TRUE;
    case IDOK:
      return acceptSettings(dialog);
    // Escape sends this command too, not just the button.
    case IDCANCEL:
      EndDialog(dialog, 1);
      return FALSE;
    case PRESET_LIST:
      // A combo box reports other events through the same command, such as opening its list; only
      // a changed selection may overwrite what the user typed.
      if (notification == CBN_SELCHANGE && presetsReady == 1) applyChosenPreset(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// The try block spans every message because a C++ exception must not unwind into the system code
// that calls this procedure.
INT_PTR CALLBACK configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        openDialog(dialog, reinterpret_cast<DenoiserInstance*>(lParam));
        return TRUE;
      case WM_COMMAND:
        return command(dialog, LOWORD(wParam), HIWORD(wParam));
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;  // out of memory for a field's text: the dialog stays as it is
  }
}

int TAVIK_CDECL denoiseConfig(FilterActivation* activation, const HostFunctions*,
                              void* ownerWindow) {
  // The dialog template is looked up in the module the host recorded for this filter, not in the
  // host's own executable.
  const auto module = static_cast<HINSTANCE>(activation->definition->module->instanceHandle);
  return static_cast<int>(DialogBoxParamA(module, MAKEINTRESOURCEA(CONFIG_DIALOG),
                                          static_cast<HWND>(ownerWindow), configDialogProc,
                                          reinterpret_cast<LPARAM>(activation->instance)));
}
