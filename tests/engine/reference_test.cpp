// The engine, driven through its host procedures, against the plain reference
// formulation on random sequences: geometry, layout, content and settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/kernels.h"
#include "tests/engine/reference_model.h"
#include "tests/support/editor_host.h"
#include "tests/support/test_frames.h"

namespace {

struct Sequence {
  std::int32_t width, height, spareBytes;
  bool bottomUp;
};

// A still picture with moving and noisy parts, so that some neighbourhoods
// blend and others do not.
std::vector<Pixel32> randomFrame(std::mt19937& random, const std::vector<Pixel32>& base,
                                 int frame) {
  // Starting from the base leaves about 54 percent of the pixels unchanged: a tenth become random,
  // and four tenths of the remainder get noise.
  std::vector<Pixel32> pixels = base;
  std::uniform_int_distribution<int> noise(-6, 6);
  std::uniform_int_distribution<int> coin(0, 9);
  for (std::size_t n = 0; n < pixels.size(); ++n) {
    if (coin(random) == 0)
      pixels[n] = static_cast<Pixel32>(random());  // anything, top byte too
    else if (coin(random) < 4) {
      Pixel32 p = 0;
      for (int shift : {16, 8, 0}) {
        // The frame number adds 0, 1 or 2 to the noise, so a channel moves by -6 to 8 before
        // clamping.
        const int v = static_cast<int>((base[n] >> shift) & 0xFF) + noise(random) + frame % 3;
        p |= static_cast<Pixel32>(std::clamp(v, 0, 255)) << shift;
      }
      pixels[n] = p | (base[n] & 0xFF000000u);
    }
  }
  return pixels;
}

ModelSettings randomSettings(std::mt19937& random) {
  // The ends force both outcomes: 0 never blends, and 5000 exceeds the largest possible
  // difference, 16 * 255 = 4080, so it always does.
  static const std::uint32_t thresholds[] = {0, 1, 30, 50, 200, 5000};
  static const double intensities[] = {0.001, 0.5, 2.0, 4.0, 20.0, 1000.0, 1e9};
  std::uniform_int_distribution<int> pick(0, 5);
  ModelSettings s;
  s.temporal = random() % 4 != 0;
  s.spatial = random() % 4 != 0;
  // One time in six the threshold is any value below 600; otherwise it is drawn from the six in
  // the table.
  s.threshold =
      pick(random) == 0 ? static_cast<std::uint32_t>(random() % 600) : thresholds[pick(random)];
  s.intensity = intensities[random() % 7];
  return s;
}

FilterSettings filterSettings(const ModelSettings& s) {
  // The order here is intensity, threshold, temporal, spatial, unlike in ModelSettings, so the
  // values must be placed by hand.
  return {s.intensity, s.threshold, static_cast<std::uint8_t>(s.temporal),
          static_cast<std::uint8_t>(s.spatial)};
}

void checkSequence(std::uint32_t seed, const Sequence& sequence, int frames) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(sequence.width) + "x" +
               std::to_string(sequence.height) + " spare " + std::to_string(sequence.spareBytes) +
               (sequence.bottomUp ? " bottom-up" : ""));
  // All content and settings come from this one generator. Adding, removing or moving a draw
  // changes what a given seed replays.
  std::mt19937 random(seed);
  const Pixel32 guard = 0xA5A5A5A5u;
  TestFrame source(sequence.width, sequence.height, sequence.spareBytes, sequence.bottomUp);
  TestFrame destination(sequence.width, sequence.height, sequence.spareBytes, sequence.bottomUp,
                        guard);
  ReferenceModel model(sequence.width, sequence.height);
  // Host and model each carry their history through the loop, so both must receive every frame,
  // with the same settings. An error in one frame can also reach later ones.
  EditorHost filter;
  ASSERT_EQ(filter.start(sequence.width, sequence.height, source.view().pitch), 0);

  std::vector<Pixel32> base(static_cast<std::size_t>(sequence.width) * sequence.height);
  for (Pixel32& p : base) p = static_cast<Pixel32>(random());
  ModelSettings settings = randomSettings(random);
  for (int frame = 0; frame < frames; ++frame) {
    // Settings may change in mid-sequence without a restart, which checks that the history goes on
    // across the change.
    if (random() % 5 == 0) settings = randomSettings(random);
    const std::vector<Pixel32> input = randomFrame(random, base, frame);
    source.setPixels(input);
    filter.instance.settings = filterSettings(settings);
    ASSERT_EQ(filter.run(source.view().firstRow, destination.view().firstRow), 0);
    const std::vector<Pixel32> expected = model.run(input, settings);
    ASSERT_EQ(destination.pixels(), expected) << "frame " << frame;
  }
  // The passes write the W pixels of each row and nothing past them.
  const std::int32_t rowPixels = sequence.width + sequence.spareBytes / 4;
  for (std::size_t n = 0; n + 1 < destination.memory().size(); ++n) {
    // The remainder is the column within a padded row; columns from the width on are spare and
    // must still hold the guard.
    if (static_cast<std::int32_t>(n % rowPixels) >= sequence.width) {
      ASSERT_EQ(destination.memory()[n], guard) << "spare pixel " << n << " written";
    }
  }
}

TEST(ReferenceTest, RandomSequencesMatchBitForBit) {
  // Also run with each vector kernel set forced (tests/CMakeLists.txt).
  if (const std::string why = kernelChoiceError(); !why.empty()) GTEST_SKIP() << why;
  // TAVIK_TEST_SEED replays a failure; the seed is in the failure's trace.
  const char* fixed = std::getenv("TAVIK_TEST_SEED");
  const std::uint32_t firstSeed =
      fixed ? static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  for (std::uint32_t run = 0; run < 300; ++run) {
    // A failing seed given as the first one is replayed in the first run.
    const std::uint32_t seed = firstSeed + run;
    std::mt19937 random(seed);
    // Braces evaluate the draws from left to right, so a seed fixes the geometry. Sizes run from 0
    // to 23, which includes empty frames and ones too small for any decision, and rows have 0, 4
    // or 8 spare bytes.
    const Sequence sequence{static_cast<std::int32_t>(random() % 24),
                            static_cast<std::int32_t>(random() % 24),
                            static_cast<std::int32_t>(4 * (random() % 3)), random() % 2 == 0};
    checkSequence(seed, sequence, 12);
    // A failed ASSERT inside checkSequence leaves only that function, so without this test the
    // remaining seeds would still run.
    if (HasFatalFailure()) return;
  }
}

TEST(ReferenceTest, LongSequenceAtVideoSize) {
  // Also run with each vector kernel set forced (tests/CMakeLists.txt).
  if (const std::string why = kernelChoiceError(); !why.empty()) GTEST_SKIP() << why;
  // A wide frame with padded rows comes first, then an odd-sized, bottom-up one without padding.
  checkSequence(20261222, {720, 48, 16, false}, 40);
  checkSequence(20261223, {97, 61, 0, true}, 60);
}

}  // namespace
