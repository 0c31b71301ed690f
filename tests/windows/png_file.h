// Writes pictures as PNG files: 8-bit RGB, stored without compression, which
// keeps the writer small and needs no library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first, three bytes a pixel
};

// Throws std::runtime_error when the file can't be written.
void writePng(const std::string& path, const RgbPicture& picture);
