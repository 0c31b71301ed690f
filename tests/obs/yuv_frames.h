// BT.709 limited-range YUV from BGRX frames and back, worked out here from
// the standard's formulas, independently of libswscale: chroma of each 2 x 2
// block averaged on the way to 4:2:0, and shared by the block on the way back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/obs/obs_session.h"

namespace yuv {

constexpr double kr = 0.2126;
constexpr double kb = 0.0722;

inline std::uint8_t byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

struct Sample {
  double y, cb, cr;  // Y in 16..235, chroma around 128
};

inline Sample fromRgb(double r, double g, double b) {
  const double luma = kr * r + (1 - kr - kb) * g + kb * b;
  return {16 + luma * 219 / 255, 128 + (b - luma) / (2 * (1 - kb)) * 224 / 255,
          128 + (r - luma) / (2 * (1 - kr)) * 224 / 255};
}

// Planes of `format` (NV12 or I420) from a BGRX frame, rows packed.
inline PlaneFrame fromBgrx(const std::string& bgrx, std::uint32_t width, std::uint32_t height,
                           video_format format) {
  PlaneFrame frame;
  frame.format = format;
  frame.width = width;
  frame.height = height;
  std::vector<std::uint8_t> luma(std::size_t{width} * height);
  std::vector<std::uint8_t> cb(luma.size() / 4), cr(luma.size() / 4);
  auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
    return static_cast<std::uint8_t>(bgrx[(std::size_t{y} * width + x) * 4 + c]);
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      luma[std::size_t{y} * width + x] = byte(fromRgb(at(x, y, 2), at(x, y, 1), at(x, y, 0)).y);
    }
  }
  for (std::uint32_t y = 0; y < height / 2; ++y) {
    for (std::uint32_t x = 0; x < width / 2; ++x) {
      double sumB = 0, sumR = 0;
      for (int d = 0; d < 4; ++d) {
        const std::uint32_t px = 2 * x + d % 2, py = 2 * y + d / 2;
        const Sample s = fromRgb(at(px, py, 2), at(px, py, 1), at(px, py, 0));
        sumB += s.cb;
        sumR += s.cr;
      }
      cb[std::size_t{y} * (width / 2) + x] = byte(sumB / 4);
      cr[std::size_t{y} * (width / 2) + x] = byte(sumR / 4);
    }
  }
  frame.planes.push_back(luma);
  frame.linesizes.push_back(width);
  if (format == VIDEO_FORMAT_NV12) {
    std::vector<std::uint8_t> both;
    for (std::size_t i = 0; i < cb.size(); ++i) {
      both.push_back(cb[i]);
      both.push_back(cr[i]);
    }
    frame.planes.push_back(both);
    frame.linesizes.push_back(width);
  } else {
    frame.planes.push_back(cb);
    frame.planes.push_back(cr);
    frame.linesizes.push_back(width / 2);
    frame.linesizes.push_back(width / 2);
  }
  return frame;
}

// The BGRX frame the planes show, each block's chroma for its four pixels.
inline std::string toBgrx(const PlaneFrame& frame) {
  const std::uint32_t width = frame.width;
  std::string bgrx(std::size_t{4} * width * frame.height, '\0');
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t block = std::size_t{y / 2} * (width / 2) + x / 2;
      const bool nv12 = frame.format == VIDEO_FORMAT_NV12;
      const double cb = nv12 ? frame.planes[1][2 * block] : frame.planes[1][block];
      const double cr = nv12 ? frame.planes[1][2 * block + 1] : frame.planes[2][block];
      const double luma = (frame.planes[0][std::size_t{y} * width + x] - 16) * 255.0 / 219;
      const double pb = (cb - 128) * 255 / 224, pr = (cr - 128) * 255 / 224;
      const double r = luma + 2 * (1 - kr) * pr;
      const double b = luma + 2 * (1 - kb) * pb;
      const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
      char* pixel = &bgrx[(std::size_t{y} * width + x) * 4];
      pixel[0] = static_cast<char>(byte(b));
      pixel[1] = static_cast<char>(byte(g));
      pixel[2] = static_cast<char>(byte(r));
    }
  }
  return bgrx;
}

// Peak signal-to-noise ratio of two planes, in dB; infinity when equal.
inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * a.size() / squares);
}

}  // namespace yuv
