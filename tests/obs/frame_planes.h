// Frames as planes of bytes, rows packed, in OBS's formats.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <obs/obs.h>
}

// One frame's planes, rows packed: what the tests' source outputs and what
// the recording filter saw.
struct PlaneFrame {
  video_format format = VIDEO_FORMAT_NONE;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t timestamp = 0;
  bool fullRange = false;
  std::vector<std::vector<std::uint8_t>> planes;
  std::vector<std::uint32_t> linesizes;
};

// The bytes a row of each plane of a frame of this format holds, and its rows.
inline std::vector<std::uint32_t> planeRowBytes(video_format format, std::uint32_t width) {
  const std::uint32_t half = (width + 1) / 2;
  switch (format) {
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I422:
      return {width, half, half};
    case VIDEO_FORMAT_I40A:
      return {width, half, half, width};
    case VIDEO_FORMAT_Y800:
      return {width};
    case VIDEO_FORMAT_NV12:
      return {width, 2 * half};
    case VIDEO_FORMAT_I444:
      return {width, width, width};
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_YVYU:
    case VIDEO_FORMAT_UYVY:
      return {4 * half};
    case VIDEO_FORMAT_I010:
      return {2 * width, 2 * half, 2 * half};
    case VIDEO_FORMAT_BGR3:
      return {3 * width};
    default:  // BGRA, BGRX, RGBA
      return {4 * width};
  }
}

inline std::vector<std::uint32_t> planeRows(video_format format, std::uint32_t height) {
  const std::uint32_t half = (height + 1) / 2;
  switch (format) {
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I010:
      return {height, half, half};
    case VIDEO_FORMAT_I40A:
      return {height, half, half, height};
    case VIDEO_FORMAT_NV12:
      return {height, half};
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I444:
      return {height, height, height};
    default:
      return {height};
  }
}

// OBS's frame over the planes, BT.709 in the frame's range.
inline obs_source_frame obsFrame(PlaneFrame& frame) {
  obs_source_frame out{};
  for (std::size_t plane = 0; plane < frame.planes.size(); ++plane) {
    out.data[plane] = frame.planes[plane].data();
    out.linesize[plane] = frame.linesizes[plane];
  }
  out.width = frame.width;
  out.height = frame.height;
  out.timestamp = frame.timestamp;
  out.format = frame.format;
  out.full_range = frame.fullRange;
  video_format_get_parameters_for_format(
      VIDEO_CS_709, frame.fullRange ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, frame.format,
      out.color_matrix, out.color_range_min, out.color_range_max);
  return out;
}
