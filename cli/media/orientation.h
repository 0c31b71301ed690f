// How players show a video: the display matrix of its stream, where it is
// made of quarter turns and mirrorings, which frames can be given exactly.
#pragma once

#include <optional>
#include <string>

#include "cli/media/av_handles.h"
#include "engine/frame_view.h"

// Pixel (x, y) of a frame as decoded shows at (xx * x + xy * y, yx * x +
// yy * y), moved back into the frame. Each factor is -1, 0 or 1, as FFmpeg's
// display matrix has them, and one of each pair is 0.
struct Orientation {
  int xx = 1;
  int xy = 0;
  int yx = 0;
  int yy = 1;

  bool upright() const { return xx == 1 && yy == 1; }
  bool sideways() const { return xx == 0; }  // width and height swap

  // Where pixel (x, y) goes in the frame as shown, `width` x `height`.
  void place(int x, int y, int width, int height, int& toX, int& toY) const {
    toX = xx * x + xy * y + (xx + xy < 0 ? width - 1 : 0);
    toY = yx * x + yy * y + (yx + yy < 0 ? height - 1 : 0);
  }
};

// What the stream's display matrix asks of players.
struct DisplayTurn {
  std::optional<Orientation> exact;  // none for a turn that is not a quarter one
  std::string text;                  // "turned 90° clockwise"; empty when upright
};

DisplayTurn displayTurnOf(const AVStream& stream);

// `to` is the frame as shown: `from`'s height wide when sideways.
void turnFrame(const FrameView& from, const Orientation& orientation, const FrameView& to);
