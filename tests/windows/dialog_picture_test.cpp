// A picture of the open dialog, as a person sees it, left in the build tree.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "tests/windows/png_file.h"
#include "tests/windows/window_picture.h"
#include "tools/vdhost/dialog_session.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"

namespace {

// The dialog as drawn once painting has settled: two captures alike.
RgbPicture settledPicture(HWND dialog) {
  // Makes the window and its child controls paint at once, so the first capture does not start
  // from an undrawn dialog.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RgbPicture previous = windowPicture(dialog);
  // At 20 ms a turn this waits about a second at most; a dialog that never settles gives its last
  // capture instead of hanging the test.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Sleep(20);
    RgbPicture next = windowPicture(dialog);
    if (next.rgb == previous.rgb) return next;
    previous = std::move(next);
  }
  return previous;
}

TEST(DialogPicture, OfANewInstance) {
  FilterModule module(TAVIK_MODULE_PATH);
  FilterInstance instance(module);
  RgbPicture picture;
  RECT frame{};
  const int result = runDialogSession(
      "Tavik Denoiser Configuration", [&] { return instance.configure(nullptr); },
      [&](DialogUser& user) {
        // Size and picture must both be taken before Cancel, since the window is gone after it.
        GetWindowRect(user.dialog(), &frame);
        picture = settledPicture(user.dialog());
        user.press(IDCANCEL);
      });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(picture.width, frame.right - frame.left);
  EXPECT_EQ(picture.height, frame.bottom - frame.top);
  std::set<std::uint32_t> colours;
  // Three bytes make a pixel, packed into one number: 255, 128, 0 becomes 0xFF8000. Counting
  // distinct colours tells a drawn dialog from a blank capture.
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    colours.insert(picture.rgb[i] << 16 | picture.rgb[i + 1] << 8 | picture.rgb[i + 2]);
  }
  EXPECT_GT(colours.size(), 16u) << "the capture shows no drawn dialog";
  writePng(TAVIK_DIALOG_PICTURE, picture);
}

}  // namespace
