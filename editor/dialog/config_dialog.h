// The modal dialog in which the user edits an instance's four settings.
#pragma once

#include <windows.h>

#include <cstdint>

#include "editor/records/host_interface.h"

// Runs dialog 101 over the activation record's instance record, owned by
// `ownerWindow`. Returns 0 when OK stored the settings, 1 when the user
// cancelled, and the platform's failure value when the dialog can't be shown.
int TAVIK_CDECL denoiseConfig(FilterActivation* activation, const HostFunctions* functions,
                              void* ownerWindow);

INT_PTR CALLBACK configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// 0 while the dialog fills its preset list, whose notifications are then
// ignored; 1 once the list is ready. Shared by every instance of the module.
extern std::uint8_t presetsReady;
