// Which of OBS's asynchronous frame formats the filter takes, and how: the
// filter's own 32-bit layout as it is, or FFmpeg's name of the format for a
// conversion to that layout and back.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <obs/obs.h>
}

enum class FrameRoute {
  direct,     // BGRA, BGRX: the frame's pixels are the filter's
  converted,  // through libswscale; planes 0 to 2 only, an alpha plane stays
  passed,     // left as it is
};

struct FrameFormat {
  FrameRoute route;
  AVPixelFormat pixels;       // for converted frames
  bool rgb;                   // no YUV matrix or range
  const char* passingReason;  // for passed frames
};

FrameFormat frameFormat(video_format format);

// The name OBS gives the format in its logs.
const char* frameFormatName(video_format format);

// libswscale's colour space (SWS_CS_*) whose matrix the frame carries: BT.601,
// BT.709 (and sRGB, the same) or BT.2020; BT.709 for a matrix of none of them.
int frameColorspace(const obs_source_frame& frame);
