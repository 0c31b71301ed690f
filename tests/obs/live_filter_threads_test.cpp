// The filter's work shared among threads gives the bytes of one thread, in
// every format it converts; a flipped frame is the picture it shows; alpha
// stays; the frame's matrix chooses the conversion's.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/worker_pool.h"
#include "obs-plugins/frame_formats.h"
#include "obs-plugins/live_filter.h"
#include "tests/obs/frame_planes.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Synthetic frames go through LiveFilter, which overwrites the buffers that obsFrame points at,
// and the tests compare the bytes left there. The input is then gone, so the tests call noisyFrame
// again with the same format and index to get it back. The filter carries state from frame to
// frame, so frames go in by rising index and runs to be compared each get a filter of their own.
// MatrixTest needs no filter: it checks frameColorspace on a frame without pixels.
constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 360;

// Noise on a still pattern, a little different in each frame.
PlaneFrame noisyFrame(video_format format, int index) {
  PlaneFrame frame;
  frame.format = format;
  frame.width = width;
  frame.height = height;
  frame.timestamp = index * 33'333'333ull;
  // The seed depends on the index alone, so a second call gives the same bytes.
  std::mt19937 random(index + 1);
  const auto rowBytes = planeRowBytes(format, width);
  const auto rows = planeRows(format, height);
  for (std::size_t plane = 0; plane < rowBytes.size(); ++plane) {
    std::vector<std::uint8_t> bytes(std::size_t{rowBytes[plane]} * rows[plane]);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The still part steps once every 997 bytes and is the same for every index; only the 0 to 4
      // of noise changes. The sum runs from 60 to 60 + 119 + 4 = 183, so the cast never wraps.
      bytes[i] = static_cast<std::uint8_t>(60 + (i / 997) % 120 + random() % 5);
    }
    frame.planes.push_back(bytes);
    frame.linesizes.push_back(rowBytes[plane]);
  }
  return frame;
}

std::vector<PlaneFrame> filtered(int threads, video_format format, bool flip = false) {
  LiveFilter filter(std::make_shared<WorkerPool>(threads));
  std::vector<PlaneFrame> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back(noisyFrame(format, i));
    // This holds pointers into the frame just stored, so the filter's output lands in the vector
    // that is returned.
    obs_source_frame frame = obsFrame(frames.back());
    frame.flip = flip;
    filter.filter(frame);
  }
  return frames;
}

class ThreadsTest : public ::testing::TestWithParam<video_format> {};

TEST_P(ThreadsTest, GiveTheBytesOfOneThread) {
  const std::vector<PlaneFrame> one = filtered(1, GetParam());
  // 7 divides neither the 360 rows of a full plane nor the 180 of a halved one, so the work cannot
  // fall into equal shares of rows.
  const std::vector<PlaneFrame> several = filtered(7, GetParam());
  // Without this check, a filter that left every frame alone would pass the comparison below.
  ASSERT_NE(one[3].planes, noisyFrame(GetParam(), 3).planes) << "the filter did nothing";
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].planes, several[i].planes) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ThreadsTest,
                         ::testing::Values(VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420, VIDEO_FORMAT_I422,
                                           VIDEO_FORMAT_I444, VIDEO_FORMAT_I40A, VIDEO_FORMAT_YUY2,
                                           VIDEO_FORMAT_YVYU, VIDEO_FORMAT_UYVY, VIDEO_FORMAT_Y800,
                                           VIDEO_FORMAT_BGRA, VIDEO_FORMAT_RGBA, VIDEO_FORMAT_BGR3),
                         [](const auto& info) {
                           // gtest wants unique names of letters, digits and underscores, and
                           // names such as NV12 fit.
                           return std::string(get_video_format_name(info.param));
                         });

// Alpha comes back as it was: RGBA's through the conversions, I40A's plane
// untouched.
TEST(AlphaTest, RgbaKeepsItsAlpha) {
  const std::vector<PlaneFrame> frames = filtered(1, VIDEO_FORMAT_RGBA);
  const std::vector<std::uint8_t>& out = frames[3].planes[0];
  const std::vector<std::uint8_t> in = noisyFrame(VIDEO_FORMAT_RGBA, 3).planes[0];
  // Alpha is at bytes 3, 7, 11 and so on. The pattern runs through it too, so a filter that filled
  // in a constant 255 would fail.
  for (std::size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(out[i], in[i]) << "byte " << i;
}

TEST(AlphaTest, AnAlphaPlaneStays) {
  EXPECT_EQ(filtered(1, VIDEO_FORMAT_I40A)[3].planes[3],
            noisyFrame(VIDEO_FORMAT_I40A, 3).planes[3]);
}

// The frame's matrix names libswscale's colour space, in either range.
struct MatrixCase {
  video_colorspace obs;
  int sws;
};

class MatrixTest : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixTest, NamesTheColourSpace) {
  for (const video_range_type range : {VIDEO_RANGE_PARTIAL, VIDEO_RANGE_FULL}) {
    obs_source_frame frame{};
    frame.format = VIDEO_FORMAT_NV12;
    frame.full_range = range == VIDEO_RANGE_FULL;
    // The frame has no field that names its colour space, only these coefficients, and they differ
    // between partial and full range. That is why each case runs in both.
    video_format_get_parameters_for_format(GetParam().obs, range, frame.format, frame.color_matrix,
                                           frame.color_range_min, frame.color_range_max);
    EXPECT_EQ(frameColorspace(frame), GetParam().sws) << "full range: " << frame.full_range;
  }
}

// sRGB is expected to share BT.709's constant. PQ and HLG differ in their transfer curve, not in
// their matrix, so both give BT.2020.
INSTANTIATE_TEST_SUITE_P(Matrices, MatrixTest,
                         ::testing::Values(MatrixCase{VIDEO_CS_601, SWS_CS_ITU601},
                                           MatrixCase{VIDEO_CS_709, SWS_CS_ITU709},
                                           MatrixCase{VIDEO_CS_SRGB, SWS_CS_ITU709},
                                           MatrixCase{VIDEO_CS_2100_PQ, SWS_CS_BT2020},
                                           MatrixCase{VIDEO_CS_2100_HLG, SWS_CS_BT2020}));

std::vector<std::uint8_t> upsideDown(const std::vector<std::uint8_t>& plane, std::size_t rowBytes) {
  std::vector<std::uint8_t> turned;
  // The test comes before the decrement, so three rows are visited as 2, 1, 0 and the unsigned
  // counter stops without wrapping into the loop. The plane must be a whole number of rows;
  // turning it twice gives it back.
  for (std::size_t row = plane.size() / rowBytes; row-- > 0;) {
    turned.insert(turned.end(), plane.begin() + row * rowBytes,
                  plane.begin() + (row + 1) * rowBytes);
  }
  return turned;
}

// A flipped frame holds its picture bottom row first: the filter denoises
// the picture, whose margins are at the other ends of memory.
class FlippedTest : public ::testing::TestWithParam<video_format> {};

TEST_P(FlippedTest, IsDenoisedAsThePictureItShows) {
  LiveFilter upright(std::make_shared<WorkerPool>(1));
  LiveFilter flipped(std::make_shared<WorkerPool>(1));
  for (int i = 0; i < 3; ++i) {
    PlaneFrame picture = noisyFrame(GetParam(), i);
    // The copy has to be taken before upright runs, because that overwrites picture.
    PlaneFrame memory = picture;
    for (std::size_t p = 0; p < memory.planes.size(); ++p) {
      memory.planes[p] = upsideDown(picture.planes[p], picture.linesizes[p]);
    }
    obs_source_frame a = obsFrame(picture);
    upright.filter(a);
    obs_source_frame b = obsFrame(memory);
    b.flip = true;
    flipped.filter(b);
    for (std::size_t p = 0; p < memory.planes.size(); ++p) {
      // Both sides are filter output by now; turning memory's planes back puts the rows in the
      // same order.
      EXPECT_EQ(upsideDown(memory.planes[p], memory.linesizes[p]), picture.planes[p])
          << "frame " << i << ", plane " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FlippedTest,
                         ::testing::Values(VIDEO_FORMAT_BGRA, VIDEO_FORMAT_NV12),
                         [](const auto& info) {
                           return std::string(get_video_format_name(info.param));
                         });

}  // namespace
