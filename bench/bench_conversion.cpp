// Time per frame of tavik-denoise's two colour conversions: a decoded H.264
// picture (yuv420p, BT.709, limited range) to the filter's 32-bit RGB and back,
// on one thread and on one a core; and of turning a denoised frame as players
// show it (--apply-rotation), which happens on the way back.
#include <benchmark/benchmark.h>

#include <random>

#include "cli/media/frame_converter.h"
#include "cli/media/orientation.h"

namespace {

enum Direction { toFilter, fromFilter };

FramePtr noisyYuvPicture(int width, int height) {
  FramePtr picture = newPicture(AV_PIX_FMT_YUV420P, width, height);
  picture->colorspace = AVCOL_SPC_BT709;
  picture->color_range = AVCOL_RANGE_MPEG;
  std::mt19937 random(1);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : (height + 1) / 2;
    for (int i = 0; i < rows * picture->linesize[plane]; ++i) {
      picture->data[plane][i] = static_cast<std::uint8_t>(16 + random() % 220);
    }
  }
  return picture;
}

void conversion(benchmark::State& state) {
  const auto height = static_cast<int>(state.range(0));
  const int width = height * 16 / 9;
  const auto direction = static_cast<Direction>(state.range(1));
  const auto threads = static_cast<int>(state.range(2));
  FramePtr yuv = noisyYuvPicture(width, height);
  FramePtr rgb = newBgrxFrame(width, height);
  FrameConverter converter(threads);
  FrameConverter{}.convert(*yuv, *rgb);  // real pixels for the way back
  for (auto _ : state) {
    if (direction == toFilter) {
      converter.convert(*yuv, *rgb);
    } else {
      converter.convert(*rgb, *yuv);
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(direction == toFilter ? "yuv420p to bgr0" : "bgr0 to yuv420p") +
                 (threads == 0 ? ", one thread a core" : ", one thread"));
}

BENCHMARK(conversion)
    ->ArgNames({"height", "direction", "threads"})
    ->ArgsProduct({{1080, 2160}, {toFilter, fromFilter}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A quarter turn reads rows and writes columns; half a turn, rows both ways.
void turning(benchmark::State& state) {
  const auto height = static_cast<int>(state.range(0));
  const int width = height * 16 / 9;
  const bool quarter = state.range(1) != 0;
  const Orientation turn = quarter ? Orientation{0, -1, 1, 0} : Orientation{-1, 0, 0, -1};
  FramePtr yuv = noisyYuvPicture(width, height);
  FramePtr rgb = newBgrxFrame(width, height);
  FrameConverter{}.convert(*yuv, *rgb);
  FramePtr turned = quarter ? newBgrxFrame(height, width) : newBgrxFrame(width, height);
  for (auto _ : state) {
    turnFrame(bgrxView(*rgb), turn, bgrxView(*turned));
    benchmark::ClobberMemory();
  }
  state.SetLabel(quarter ? "90 degrees clockwise" : "180 degrees");
}

BENCHMARK(turning)
    ->ArgNames({"height", "quarter"})
    ->ArgsProduct({{1080, 2160}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
