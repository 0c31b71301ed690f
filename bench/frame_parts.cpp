/*
 * Replays one step of the filter at a time on inputs recorded beforehand. The constructor runs the
 * clip twice through processFrame and, in the second round, stores what each frame meets; run()
 * then feeds those records to the chosen step, with results going to buffers shared by all frames.
 */
#include "bench/frame_parts.h"

#include "engine/frame_procedure.h"
#include "engine/luma.h"
#include "engine/spatial_pass.h"
#include "engine/temporal_pass.h"

// The clip is kept by reference, so it must outlive this object, and it needs at least one frame
// because clip[0] gives the pixel count. The luma stride is the width rounded up to a multiple of
// 8: 1918 becomes 1920, and 1920 stays.
FrameParts::FrameParts(const Clip& clip, std::int32_t width, std::int32_t height)
    : clip_(clip), width_(width), height_(height), stride_((width + 7) & ~7) {
  RunBuffers run(width, height, 4 * width);
  const std::size_t pixels = clip[0].size(), lumaBytes = static_cast<std::size_t>(stride_) * height;
  std::vector<Pixel32> destination(pixels);
  output_.resize(pixels);
  lumaScratch_.resize(lumaBytes);
  grid_.resize(pixels / 4 + 1);
  const FrameView geometry{nullptr, width, height, 4 * width};
  const WorkingBuffers& in = run.buffers();
  // Round 0 only builds up history. In round 1, frame 0 therefore meets the history left by the
  // clip's last frame.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t f = 0; f < clip.size(); ++f) {
      if (round == 1) {
        // What the frame procedure meets for this frame: the history, the
        // luma planes, the temporal result and its luma.
        history_.emplace_back(in.historyFrame, in.historyFrame + pixels);
        for (auto* planes : {&lumaSource_, &lumaHistory_, &lumaTemporal_})
          planes->emplace_back(lumaBytes);
        stage_.emplace_back(pixels);
        auto* source = const_cast<Pixel32*>(clip[f].data());
        const LumaPlane now{lumaSource_.back().data(), stride_},
            before{lumaHistory_.back().data(), stride_},
            result{lumaTemporal_.back().data(), stride_};
        computeLuma(geometry.over(source), now);
        computeLuma(geometry.over(history_.back().data()), before);
        temporalPass(geometry.over(source), geometry.over(history_.back().data()),
                     geometry.over(stage_.back().data()), now, before, &result,
                     defaultTemporalThreshold, grid_.data());
      }
      // Comes after the recording, since this call moves the history on to the next frame.
      processFrame(defaultFilterSettings, run.buffers(),
                   geometry.over(const_cast<Pixel32*>(clip[f].data())), destination.data());
    }
  }
}

void FrameParts::run(FramePart part, std::size_t f) {
  const FrameView geometry{nullptr, width_, height_, 4 * width_};
  auto* source = const_cast<Pixel32*>(clip_[f].data());
  const LumaPlane scratch{lumaScratch_.data(), stride_};
  switch (part) {
    case FramePart::luma:
      computeLuma(geometry.over(source), scratch);
      computeLuma(geometry.over(history_[f].data()), scratch);
      break;
    case FramePart::temporal: {
      // Both planes were converted in the constructor, so this part does not include the luma
      // work.
      const LumaPlane now{lumaSource_[f].data(), stride_}, before{lumaHistory_[f].data(), stride_};
      temporalPass(geometry.over(source), geometry.over(history_[f].data()),
                   geometry.over(output_.data()), now, before, &scratch, defaultTemporalThreshold,
                   grid_.data());
      break;
    }
    case FramePart::spatial:
      spatialPass(geometry.over(stage_[f].data()), geometry.over(output_.data()),
                  {lumaTemporal_[f].data(), stride_}, grid_.data(), defaultSpatialIntensity);
      break;
  }
}
