#include "cli/media/orientation.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace {

struct Named {
  Orientation orientation;
  const char* text;
};

// The eight that quarter turns and mirrorings make, in the words of FFmpeg's
// transpose filter where it has them.
constexpr Named knownTurns[] = {
    {{1, 0, 0, 1}, ""},
    {{0, -1, 1, 0}, "turned 90° clockwise"},
    {{-1, 0, 0, -1}, "turned 180°"},
    {{0, 1, -1, 0}, "turned 90° counterclockwise"},
    {{-1, 0, 0, 1}, "mirrored left to right"},
    {{1, 0, 0, -1}, "flipped upside down"},
    {{0, 1, 1, 0}, "turned 90° counterclockwise and flipped upside down"},
    {{0, -1, -1, 0}, "turned 90° clockwise and flipped upside down"},
};

int sign(std::int32_t value) { return (value > 0) - (value < 0); }

std::string degrees(double clockwise) {
  long rounded = ((std::lround(clockwise) % 360) + 360) % 360;
  if (rounded > 180) rounded -= 360;
  return "turned " + std::to_string(std::labs(rounded)) + "°" +
         (rounded < 0 ? " counterclockwise" : " clockwise");
}

// Rows of this many pixels, turned a square at a time, stay in the cache
// both where they are read and where they are written.
constexpr int tile = 64;

}  // namespace

DisplayTurn displayTurnOf(const AVStream& stream) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return {Orientation{}, ""};
  // x' = a x + c y, y' = b x + d y, for FFmpeg's matrix [a b u; c d v; x y w].
  const Orientation signs{sign(matrix[0]), sign(matrix[3]), sign(matrix[1]), sign(matrix[4])};
  for (const Named& known : knownTurns) {
    const Orientation& o = known.orientation;
    if (o.xx == signs.xx && o.xy == signs.xy && o.yx == signs.yx && o.yy == signs.yy) {
      return {o, known.text};
    }
  }
  const double counterclockwise = av_display_rotation_get(matrix);
  if (std::isnan(counterclockwise)) return {std::nullopt, "transformed by a display matrix"};
  return {std::nullopt, degrees(-counterclockwise)};
}

void turnFrame(const FrameView& from, const Orientation& orientation, const FrameView& to) {
  // Along a row of `from`, each pixel lands this many bytes after the one before.
  const std::ptrdiff_t step =
      orientation.xx * std::ptrdiff_t{sizeof(Pixel32)} + orientation.yx * std::ptrdiff_t{to.pitch};
  for (int top = 0; top < from.height; top += tile) {
    for (int left = 0; left < from.width; left += tile) {
      const int bottom = std::min(top + tile, from.height);
      const int right = std::min(left + tile, from.width);
      for (int y = top; y < bottom; ++y) {
        const Pixel32* row = from.row(y);
        int toX = 0;
        int toY = 0;
        orientation.place(left, y, to.width, to.height, toX, toY);
        auto* landing = reinterpret_cast<unsigned char*>(to.row(toY) + toX);
        for (int x = left; x < right; ++x, landing += step) {
          *reinterpret_cast<Pixel32*>(landing) = row[x];
        }
      }
    }
  }
}
