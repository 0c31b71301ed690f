/*
 * Copies the screen area under a window into a 32-bit memory bitmap and repacks it as RGB. The
 * source is the screen and not the window, so anything lying over the window is in the picture
 * too.
 */
#include "tests/windows/window_picture.h"

#include <stdexcept>

RgbPicture windowPicture(HWND window) {
  RECT frame{};
  if (!GetWindowRect(window, &frame)) throw std::runtime_error("no such window");
  RgbPicture picture;
  picture.width = frame.right - frame.left;
  picture.height = frame.bottom - frame.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, picture.width, picture.height, screen, frame.left, frame.top, SRCCOPY);
  // GDI may still hold the copy in its batch; it must be done before the bits are read directly.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  for (int i = 0; i < picture.width * picture.height; ++i) {
    // Pixels are stored blue, green, red and an unused byte.
    picture.rgb.insert(picture.rgb.end(), {pixels[4 * i + 2], pixels[4 * i + 1], pixels[4 * i]});
  }
  // A bitmap can't be deleted while it is selected into a device context.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}
