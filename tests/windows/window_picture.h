// What a window looks like on the screen, as a person sees it.
#pragma once

#include <windows.h>

#include "tests/windows/png_file.h"

// The screen's pixels inside the window's rectangle, frame and caption included.
RgbPicture windowPicture(HWND window);
