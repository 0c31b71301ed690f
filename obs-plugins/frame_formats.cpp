/*
 * Sorts OBS frame formats into those worked on directly, those converted through a libswscale
 * pixel format and those passed with a reason. It also recovers a frame's colour space by
 * comparing its matrix with the ones OBS computes.
 */
#include "obs-plugins/frame_formats.h"

#include <cmath>
#include <utility>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr const char* highDepth =
    "more than 8 bits a sample, which the filter's 8-bit colour would lose";

FrameFormat converted(AVPixelFormat pixels) {
  return {FrameRoute::converted, pixels, false, nullptr};
}

}  // namespace

FrameFormat frameFormat(video_format format) {
  switch (format) {
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
      return {FrameRoute::direct, AV_PIX_FMT_BGRA, true, nullptr};
    case VIDEO_FORMAT_RGBA:
      return {FrameRoute::converted, AV_PIX_FMT_RGBA, true, nullptr};
    case VIDEO_FORMAT_BGR3:
      return {FrameRoute::converted, AV_PIX_FMT_BGR24, true, nullptr};
    // The variants with alpha share the entry of their plain format, so the conversion never sees
    // the alpha plane.
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I40A:
      return converted(AV_PIX_FMT_YUV420P);
    case VIDEO_FORMAT_NV12:
      return converted(AV_PIX_FMT_NV12);
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I42A:
      return converted(AV_PIX_FMT_YUV422P);
    case VIDEO_FORMAT_I444:
    case VIDEO_FORMAT_YUVA:
      return converted(AV_PIX_FMT_YUV444P);
    case VIDEO_FORMAT_YUY2:
      return converted(AV_PIX_FMT_YUYV422);
    case VIDEO_FORMAT_YVYU:
      return converted(AV_PIX_FMT_YVYU422);
    case VIDEO_FORMAT_UYVY:
      return converted(AV_PIX_FMT_UYVY422);
    case VIDEO_FORMAT_Y800:
      return converted(AV_PIX_FMT_GRAY8);
    case VIDEO_FORMAT_I010:
    case VIDEO_FORMAT_P010:
    case VIDEO_FORMAT_I210:
    case VIDEO_FORMAT_I412:
    case VIDEO_FORMAT_YA2L:
      return {FrameRoute::passed, AV_PIX_FMT_NONE, false, highDepth};
    // Also catches any format not listed above, so an unknown one is passed rather than misread.
    default:
      return {FrameRoute::passed, AV_PIX_FMT_NONE, false, "a layout libswscale has no name for"};
  }
}

const char* frameFormatName(video_format format) { return get_video_format_name(format); }

// The frame carries a matrix but no colour space name, so each candidate's matrix is rebuilt and
// the first match wins.
int frameColorspace(const obs_source_frame& frame) {
  const std::pair<video_colorspace, int> candidates[] = {{VIDEO_CS_709, SWS_CS_ITU709},
                                                         {VIDEO_CS_601, SWS_CS_ITU601},
                                                         {VIDEO_CS_2100_PQ, SWS_CS_BT2020}};
  // The range is part of the matrix: with the wrong one, even the right colour space would not
  // match.
  const video_range_type range = frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
  for (const auto& [colorspace, sws] : candidates) {
    float matrix[16];
    float low[3];
    float high[3];
    // False means OBS has no matrix for this combination, and the arrays must not be read.
    if (!video_format_get_parameters_for_format(colorspace, range, frame.format, matrix, low,
                                                high)) {
      continue;
    }
    bool same = true;
    // All 16 entries must agree within 0.0001, which absorbs float rounding.
    for (int i = 0; i < 16; ++i)
      same = same && std::fabs(matrix[i] - frame.color_matrix[i]) < 1e-4f;
    if (same) return sws;
  }
  return SWS_CS_ITU709;
}
