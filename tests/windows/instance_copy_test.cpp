// The editor's copies of a filter instance and its scans of the plug-in
// folder, through vdhost's host, with the module's heap watched: a block
// freed twice is counted on the spot instead of going unnoticed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/instance/denoiser_instance.h"
#include "tools/vdhost/checked_heap.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"
#include "tools/vdhost/script_line.h"

namespace {

constexpr std::int32_t width = 24;
constexpr std::int32_t height = 11;
constexpr FrameLayout editorRows = {96, false, false};

// The pictures of a short clip, each handed over as the editor does.
class Clip {
 public:
  // The picture of frame `n` through the instance, which must be running
  // over this clip's buffers.
  std::vector<std::uint8_t> run(FilterInstance& instance, int n) {
    std::vector<std::uint8_t> picture(width * height * 4);
    for (std::size_t i = 0; i < picture.size(); ++i) {
      picture[i] = static_cast<std::uint8_t>((i * 7 + n * 13 + (i * i) % 23) & 0xFF);
    }
    source.load(picture.data());
    instance.run();
    destination.store(picture.data());
    return picture;
  }

  FrameBuffer source{width, height, editorRows};
  FrameBuffer destination{width, height, editorRows};
};

// The frames a fresh instance with these settings gives from the first frame on.
std::vector<std::vector<std::uint8_t>> freshRun(const FilterModule& module,
                                                const ScriptCall& settings, int frames) {
  FilterInstance instance(module);
  instance.runScript(settings);
  Clip clip;
  instance.start(clip.source, clip.destination);
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int n = 0; n < frames; ++n) pictures.push_back(clip.run(instance, n));
  return pictures;
}

class InstanceCopy : public testing::Test {
 protected:
  void SetUp() override { doubleFrees_ = moduleHeapWatch().doubleFrees; }

  // Checked once the module is unloaded, so that its last frees count too.
  void expectNoDoubleFree() {
    EXPECT_EQ(moduleHeapWatch().doubleFrees, doubleFrees_) << "the filter freed a block twice";
  }

  const ScriptCall settings_ = parseScriptLine("Config(1,1,200,9.0)");
  std::size_t doubleFrees_ = 0;
};

// A copy holds the settings, shares no buffer, and once started renders as
// a fresh instance does, whichever instance it was copied from and when.
TEST_F(InstanceCopy, CopiesRenderLikeFreshInstances) {
  {
    FilterModule module(TAVIK_MODULE_PATH);
    ASSERT_GT(module.watchedImports(), 0) << "the module's heap is not watched";
    const auto expected = freshRun(module, settings_, 3);
    FilterInstance original(module);
    original.runScript(settings_);
    Clip originalClip, copyClip;

    // The filter list opens while the display runs the filter: the copy
    // replaces the original, which ends.
    original.start(originalClip.source, originalClip.destination);
    originalClip.run(original, 0);
    const std::unique_ptr<FilterInstance> copy = original.copy();
    const auto& record = *static_cast<const DenoiserInstance*>(copy->record());
    EXPECT_EQ(record.buffers.historyFrame, nullptr);
    EXPECT_EQ(record.buffers.lumaStride, 0);
    original.end();
    copy->start(copyClip.source, copyClip.destination);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(copyClip.run(*copy, n), expected[n]) << "frame " << n;

    // A second copy, of the running copy; then "add copy" of the stopped original.
    const std::unique_ptr<FilterInstance> second = copy->copy();
    copy->end();
    const std::unique_ptr<FilterInstance> third = original.copy();
    second->start(copyClip.source, copyClip.destination);
    third->start(originalClip.source, originalClip.destination);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(copyClip.run(*second, n), expected[n]) << "second copy, frame " << n;
      EXPECT_EQ(originalClip.run(*third, n), expected[n])
          << "copy of the stopped original, frame " << n;
    }
  }
  expectNoDoubleFree();
}

// The editor loads, registers, removes and unloads the module on every scan
// of its plug-in folder: nothing is freed twice, nothing piles up.
TEST_F(InstanceCopy, RepeatedScansLeaveTheHeapAsItWas) {
  std::size_t liveAfterFirst = 0;
  for (int scan = 0; scan < 200; ++scan) {
    {
      FilterModule module(TAVIK_MODULE_PATH);
      ASSERT_STREQ(module.definition().name, "Tavik Denoiser") << "scan " << scan;
    }
    if (scan == 0) liveAfterFirst = moduleHeapWatch().liveBlocks;
    ASSERT_EQ(moduleHeapWatch().liveBlocks, liveAfterFirst) << "scan " << scan;
  }
  expectNoDoubleFree();
}

}  // namespace
