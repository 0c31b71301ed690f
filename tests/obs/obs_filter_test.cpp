// The filter in libobs itself: frames of a source of the tests' go through our
// filter and a recording filter after it, as in OBS Studio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "denoiser/denoiser.h"
#include "tests/obs/obs_session.h"
#include "tests/obs/yuv_frames.h"
#include "tests/support/bgra_frames.h"
#include "tests/support/command_fixture.h"

namespace {

// The tests send frames through a filter inside a running libobs and compare the result with a
// reference: the command line's output file, a Denoiser driven directly, or the values expected in
// OBS's settings and properties. One ObsSession, reached through this pointer, serves all the
// tests, while each test makes its own FilteredSource. The filter and its reference must see the
// same frames in the same order, since both carry history from one frame to the next. After a
// source that is receiving frames is updated or hidden, awaitTicks comes before the next frame.
ObsSession* session = nullptr;

// gtest calls SetUp before the first test and TearDown after the last, when the sources that the
// tests held as locals are already gone.
class SessionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { session = new ObsSession(TAVIK_OBS_PLUGIN, TAVIK_OBS_DATA); }
  void TearDown() override { delete session; }
};
// The initialiser does the work: it registers the environment before main can start the tests.
// gtest owns the object and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// The command lines below spell this size out as 160x120, so a change here must be made there too.
constexpr std::uint32_t width = 160;
constexpr std::uint32_t height = 120;
constexpr std::uint64_t frameTime = 33'333'333;  // nanoseconds

// Cuts one frame out of a string that holds packed frames back to back. At 160 x 120 a frame is
// 76800 bytes, so index 2 covers bytes 153600 up to 230400. The width and height must be those the
// string was made with, or the cut falls across frames.
PlaneFrame bgraFrame(const std::string& frames, int index, std::uint32_t w = width,
                     std::uint32_t h = height) {
  PlaneFrame frame;
  frame.format = VIDEO_FORMAT_BGRA;
  frame.width = w;
  frame.height = h;
  frame.timestamp = index * frameTime;
  const std::size_t bytes = std::size_t{4} * w * h;
  frame.planes.emplace_back(frames.begin() + index * bytes, frames.begin() + (index + 1) * bytes);
  frame.linesizes.push_back(4 * w);
  return frame;
}

// The colour bytes, without the fourth of each pixel.
std::string colourBytes(const std::string& bgra) {
  std::string colour;
  for (std::size_t i = 0; i < bgra.size(); ++i) {
    if (i % 4 != 3) colour += bgra[i];
  }
  return colour;
}

std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Denoiser on BGRA frames, as the reference for changes in the middle of a run.
class ReferenceRun {
 public:
  // The pitch of 4 * w means packed rows, as bgraFrame lays them out.
  ReferenceRun(std::uint32_t w, std::uint32_t h) : width_(w), height_(h) {
    denoiser_.useThreads(1);
    denoiser_.start(w, h, 4 * w);
  }
  // Gives the live settings, so a test can change them between two frames without touching the
  // history.
  FilterSettings& settings() { return denoiser_.settings(); }
  void restart() { denoiser_.restart(); }
  // The Denoiser is told no size here, so the frame must have the size given to the constructor; a
  // new size needs a new ReferenceRun. The input stays as it was, so the same frame can go through
  // the filter too.
  std::string run(const PlaneFrame& frame) {
    std::string out(frame.planes[0].size(), '\0');
    denoiser_.run(reinterpret_cast<const Pixel32*>(frame.planes[0].data()),
                  reinterpret_cast<Pixel32*>(out.data()));
    return out;
  }

 private:
  Denoiser denoiser_;
  std::uint32_t width_, height_;
};

class ObsFilterTest : public CommandFixture {};

TEST_F(ObsFilterTest, BgraFramesAreTheCommandLinesColourBytesAndKeepTheirAlpha) {
  constexpr int count = 6;
  const std::string frames = movingNoisyFrames(width, height, count, 77);
  writeFile(path("in.raw"), frames);
  mustRun(TAVIK_CLI, {"--raw", "160x120", path("in.raw"), path("out.raw")});
  const std::string expected = readFile(path("out.raw"));
  FilteredSource source;
  std::string seen;
  // One source takes all six frames in order, as the command line does with its file, so the
  // history builds up alike on both sides.
  for (int i = 0; i < count; ++i) seen += asText(source.pass(bgraFrame(frames, i)).planes[0]);
  EXPECT_EQ(colourBytes(seen), colourBytes(expected));
  // 77 is the fourth byte the frames were made with; an unusual value shows that alpha is carried
  // over and not filled in.
  for (std::size_t i = 3; i < seen.size(); i += 4) ASSERT_EQ(seen[i], 77) << "byte " << i;
}

// NV12 and I420 frames: the command line's output on the same pictures,
// converted here, within what the two conversions change: as close as the
// round trip alone (both passes off) stays to its input, and far closer than
// the input is. A preset chosen in the settings runs.
class YuvFramesTest : public CommandFixture, public ::testing::WithParamInterface<video_format> {};

TEST_P(YuvFramesTest, AreTheCommandLinesPicturesWithinTheConversions) {
  constexpr int count = 6;
  const std::string pictures = movingNoisyFrames(width, height, count, 0);
  const std::size_t bytes = std::size_t{4} * width * height;
  std::vector<PlaneFrame> frames;
  std::string shown;
  for (int i = 0; i < count; ++i) {
    frames.push_back(yuv::fromBgrx(pictures.substr(i * bytes, bytes), width, height, GetParam()));
    frames.back().timestamp = i * frameTime;
    // The command line gets the YUV frames turned back to BGRX, not the first pictures, so the
    // loss from the halved chroma is in its input as well as in the filter's.
    shown += yuv::toBgrx(frames.back());
  }
  writeFile(path("in.raw"), shown);
  mustRun(TAVIK_CLI, {"--raw", "160x120", "--preset", "Hard", path("in.raw"), path("out.raw")});
  const std::string denoised = readFile(path("out.raw"));
  obs_data_t* hard = obs_data_create();
  obs_data_set_string(hard, "preset", "Hard");
  FilteredSource source(hard);
  // The settings are reference counted, and this gives up the test's own reference.
  obs_data_release(hard);
  obs_data_t* off = obs_data_create();
  // With both passes off, whatever changes in a frame comes from the conversions alone, which
  // gives the yardstick for the comparison.
  obs_data_set_bool(off, "temporal", false);
  obs_data_set_bool(off, "spatial", false);
  FilteredSource roundTrip(off);
  obs_data_release(off);
  for (int i = 0; i < count; ++i) {
    const PlaneFrame seen = source.pass(frames[i]);
    const PlaneFrame expected =
        yuv::fromBgrx(denoised.substr(i * bytes, bytes), width, height, GetParam());
    const PlaneFrame unchanged = roundTrip.pass(frames[i]);
    for (std::size_t plane = 0; plane < seen.planes.size(); ++plane) {
      // All three values are in decibels, higher meaning closer: close sets the filter against the
      // command line, trip is the loss of the conversions alone, and input tells how far the
      // filter moved the picture.
      const double close = yuv::psnr(seen.planes[plane], expected.planes[plane]);
      const double trip = yuv::psnr(unchanged.planes[plane], frames[i].planes[plane]);
      const double input = yuv::psnr(seen.planes[plane], frames[i].planes[plane]);
      // If the round trip gives 50, the filter must reach 48 against the command line. Two
      // decibels allow about 1.6 times the mean squared error.
      EXPECT_GE(close, trip - 2) << "frame " << i << ", plane " << plane;
      // The filter's own change, on the luma, is several times what the conversions change.
      if (plane == 0) {
        // Five decibels are a factor of about 3.2 in mean squared error. Without this, a filter
        // that hardly changed the picture could pass.
        EXPECT_GE(close, input + 5) << "frame " << i;
      }
    }
  }
}

// What the history goes on from: the frame before, unless the timestamps
// jump; a new size starts afresh too.
struct HistoryCase {
  // Becomes part of the gtest name, so it holds letters only.
  const char* name;
  std::vector<std::uint64_t> times;
  // Left empty, every frame has the usual width. Otherwise there is one entry for each timestamp.
  std::vector<std::uint32_t> widths;
  // Changes of size are not listed here, since the test finds them from widths.
  std::vector<int> afresh;  // the frames after the first that start afresh
};

class HistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTest, FollowsTheTimestampsAndTheSize) {
  const HistoryCase& steps = GetParam();
  const std::size_t count = steps.times.size();
  FilteredSource source;
  std::unique_ptr<ReferenceRun> reference;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t w = steps.widths.empty() ? width : steps.widths[i];
    const bool resized = i > 0 && !steps.widths.empty() && w != steps.widths[i - 1];
    // Made again at each step because the width may have changed. The count stays the same, so
    // frame i is taken from a sequence of the same length.
    const std::string pictures = movingNoisyFrames(w, height, static_cast<int>(count), 255);
    PlaneFrame frame = bgraFrame(pictures, static_cast<int>(i), w);
    // Replaces the even spacing that bgraFrame set.
    frame.timestamp = steps.times[i];
    const bool afresh =
        std::find(steps.afresh.begin(), steps.afresh.end(), i) != steps.afresh.end();
    // A Denoiser is started for one size, so a new size takes a new one. At an unchanged size,
    // restart is enough to drop the history.
    if (reference == nullptr || resized) {
      reference = std::make_unique<ReferenceRun>(w, height);
    } else if (afresh) {
      reference->restart();
    }
    EXPECT_EQ(colourBytes(asText(source.pass(frame).planes[0])), colourBytes(reference->run(frame)))
        << "frame " << i;
  }
}

constexpr std::uint64_t second = 1'000'000'000;
// GapOverASecond jumps by frameTime + second + 1, about 1.033 s, and starts afresh;
// SecondsGapGoesOn jumps by exactly one second and does not. SourceRestarted goes back from about
// 5.033 s to 0.033 s, which starts afresh, while a repeated timestamp goes on. NewSize changes at
// frame 2 (160 to 96) and at frame 4 (back to 160), and the return does not pick up the earlier
// history.
INSTANTIATE_TEST_SUITE_P(
    Steps, HistoryTest,
    ::testing::Values(
        HistoryCase{"GapOverASecond",
                    {0, frameTime, 2 * frameTime + second + 1, 3 * frameTime + second + 1},
                    {},
                    {2}},
        HistoryCase{
            "SecondsGapGoesOn", {0, frameTime, frameTime + second, 2 * frameTime + second}, {}, {}},
        HistoryCase{"SourceRestarted",
                    {5 * second, 5 * second + frameTime, frameTime, 2 * frameTime},
                    {},
                    {2}},
        HistoryCase{"SameTimestampGoesOn", {0, 0, 0}, {}, {}},
        HistoryCase{"NewSize",
                    {0, frameTime, 2 * frameTime, 3 * frameTime, 4 * frameTime},
                    {width, width, 96, 96, width},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Formats, YuvFramesTest,
                         ::testing::Values(VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420),
                         [](const auto& info) {
                           return std::string(get_video_format_name(info.param));
                         });

// Settings changed while frames come apply from the next frame, and the
// history goes on.
TEST(ObsSettingsTest, ChangedBetweenFramesApplyFromTheNext) {
  constexpr int count = 6;
  const std::string pictures = movingNoisyFrames(width, height, count, 255);
  FilteredSource source;
  ReferenceRun reference(width, height);
  for (int i = 0; i < count; ++i) {
    if (i == 3) {
      obs_data_t* change = obs_data_create();
      obs_data_set_int(change, "threshold", 80);
      obs_data_set_bool(change, "spatial", false);
      // An update merges into the settings the source has, so the keys not named here keep their
      // values.
      obs_source_update(source.filter(), change);
      obs_data_release(change);
      session->awaitTicks(2);  // OBS hands a video filter its settings in the next tick
      // The reference changes at the same frame and is not restarted, so the filter must keep its
      // history to match from here on.
      reference.settings().temporalThreshold = 80;
      reference.settings().spatialEnabled = 0;
    }
    const PlaneFrame frame = bgraFrame(pictures, i);
    EXPECT_EQ(colourBytes(asText(source.pass(frame).planes[0])), colourBytes(reference.run(frame)))
        << "frame " << i;
  }
}

// The properties, as OBS Studio shows them: the other panels' names, ranges
// and defaults, in the module's own texts.
TEST(ObsPropertiesTest, AreTheOtherPanelsSettings) {
  FilteredSource source;
  EXPECT_STREQ(obs_source_get_display_name("tavik_denoiser_filter"), "Tavik Denoiser");
  // Each call builds a new set of properties, which the caller has to destroy.
  obs_properties_t* properties = obs_source_properties(source.filter());
  std::vector<std::string> shown;
  // obs_property_next sets p to null after the last property, which ends the loop.
  for (obs_property_t* p = obs_properties_first(properties); p != nullptr; obs_property_next(&p)) {
    shown.push_back(std::string(obs_property_name(p)) + ": " + obs_property_description(p));
  }
  // Comparing whole vectors checks the order in the panel as well as the texts.
  EXPECT_EQ(shown, (std::vector<std::string>{"preset: Preset", "temporal: Temporal pass",
                                             "spatial: Spatial pass", "threshold: Threshold",
                                             "intensity: Intensity"}));
  obs_property_t* list = obs_properties_get(properties, "preset");
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < obs_property_list_item_count(list); ++i) {
    // Each entry is written as the name shown, an equals sign and the value stored in the
    // settings.
    entries.push_back(std::string(obs_property_list_item_name(list, i)) + "=" +
                      obs_property_list_item_string(list, i));
  }
  EXPECT_EQ(entries,
            (std::vector<std::string>{"Custom=", "Careful=Careful", "Normal=Normal",
                                      "Medium Slow Motion=Medium Slow Motion",
                                      "Medium Fast Motion=Medium Fast Motion", "Hard=Hard"}));
  obs_property_t* threshold = obs_properties_get(properties, "threshold");
  EXPECT_EQ(obs_property_int_min(threshold), 0);
  EXPECT_EQ(obs_property_int_max(threshold), 4081);
  obs_property_t* intensity = obs_properties_get(properties, "intensity");
  EXPECT_EQ(obs_property_float_min(intensity), 0.0001);
  EXPECT_EQ(obs_property_float_max(intensity), 100);
  // Nothing has been set on this source, so the getters below return the defaults. They are the
  // values denoiseInit gives an instance: 30, 4.0 and both passes on. The call adds a reference,
  // released below.
  obs_data_t* settings = obs_source_get_settings(source.filter());
  EXPECT_STREQ(obs_data_get_string(settings, "preset"), "Normal");
  EXPECT_TRUE(obs_data_get_bool(settings, "temporal"));
  EXPECT_TRUE(obs_data_get_bool(settings, "spatial"));
  EXPECT_EQ(obs_data_get_int(settings, "threshold"), 30);
  EXPECT_EQ(obs_data_get_double(settings, "intensity"), 4.0);
  obs_data_release(settings);
  obs_properties_destroy(properties);
}

// A preset chosen in the list switches both passes on and sets its values; a
// value changed afterwards makes the list show the preset it matches, or Custom.
TEST(ObsPropertiesTest, APresetSetsItsValuesAndChangedValuesShowTheirPreset) {
  FilteredSource source;
  obs_properties_t* properties = obs_source_properties(source.filter());
  obs_data_t* settings = obs_source_get_settings(source.filter());
  // Plays the part of the panel: the value is written to the settings first, then the property's
  // callback runs on them. The result tells whether the panel has to be drawn again.
  auto change = [&](const char* name) {
    return obs_property_modified(obs_properties_get(properties, name), settings);
  };
  obs_data_set_bool(settings, "temporal", false);
  change("temporal");
  EXPECT_STREQ(obs_data_get_string(settings, "preset"), "");
  obs_data_set_string(settings, "preset", "Hard");
  // The preset rewrites other settings, so the panel must be redrawn to show them.
  EXPECT_TRUE(change("preset"));
  EXPECT_TRUE(obs_data_get_bool(settings, "temporal"));
  EXPECT_EQ(obs_data_get_int(settings, "threshold"), 50);
  EXPECT_EQ(obs_data_get_double(settings, "intensity"), 20.0);
  obs_data_set_int(settings, "threshold", 31);
  // 31 belongs to no preset, so the list moves from Hard to Custom and needs redrawing.
  EXPECT_TRUE(change("threshold"));
  EXPECT_STREQ(obs_data_get_string(settings, "preset"), "");
  obs_data_set_int(settings, "threshold", 32);
  // 32 matches none either, so the list does not change. A redraw here would rebuild the controls
  // under a user who is still dragging the slider.
  EXPECT_FALSE(change("threshold")) << "the list stays Custom: the slider is left alone";
  obs_data_set_int(settings, "threshold", 30);
  // Both values are in place before the callback runs. The threshold of 30 with the intensity of
  // 20.0 left by Hard would be Medium Fast Motion, not Careful.
  obs_data_set_double(settings, "intensity", 2.0);
  change("intensity");
  EXPECT_STREQ(obs_data_get_string(settings, "preset"), "Careful");
  obs_data_release(settings);
  obs_properties_destroy(properties);
}

// Values set without the list (a script, obs-websocket) stay when the
// properties are shown, and a preset so named runs.
TEST(ObsPropertiesTest, SettingsFromAScriptStay) {
  FilteredSource source;
  obs_data_t* change = obs_data_create();
  obs_data_set_int(change, "threshold", 50);
  obs_source_update(source.filter(), change);
  obs_properties_t* properties = obs_source_properties(source.filter());
  obs_data_t* settings = obs_source_get_settings(source.filter());
  EXPECT_EQ(obs_data_get_int(settings, "threshold"), 50);
  // Only the threshold was set, so the intensity is still the default 4.0. Hard has the threshold
  // 50 too, but with 20.0.
  EXPECT_STREQ(obs_data_get_string(settings, "preset"), "Medium Slow Motion");
  // This object still holds the threshold of 50, so the update carries both. The preset wins, as
  // the 30 below shows.
  obs_data_set_string(change, "preset", "Medium Fast Motion");
  obs_source_update(source.filter(), change);
  session->awaitTicks(2);
  // The settings fetched before the update are the source's own object, not a snapshot, so they
  // show the new values.
  EXPECT_EQ(obs_data_get_int(settings, "threshold"), 30);
  EXPECT_EQ(obs_data_get_double(settings, "intensity"), 20.0);
  obs_data_release(settings);
  obs_data_release(change);
  obs_properties_destroy(properties);
}

// Hidden and shown again within a second, the source goes on from the frame
// before, with the settings it had.
TEST(ObsLiveTest, HidingAndShowingResetsNothing) {
  constexpr int count = 6;
  const std::string pictures = movingNoisyFrames(width, height, count, 255);
  obs_data_t* hard = obs_data_create();
  obs_data_set_string(hard, "preset", "Hard");
  FilteredSource source(hard);
  obs_data_release(hard);
  ReferenceRun reference(width, height);
  // The two values of Hard, set by hand because the reference knows no presets.
  reference.settings().temporalThreshold = 50;
  reference.settings().spatialIntensity = 20;
  for (int i = 0; i < count; ++i) {
    if (i == 3) {
      // The timestamps keep their usual step across this, so no gap can explain a fresh start. The
      // reference runs on without a restart, and the filter has to match it.
      source.hideAndShow();
      session->awaitTicks(2);
    }
    const PlaneFrame frame = bgraFrame(pictures, i);
    EXPECT_EQ(colourBytes(asText(source.pass(frame).planes[0])), colourBytes(reference.run(frame)))
        << "frame " << i;
  }
}

// Frames of more than 8 bits a sample pass as they are, with one log line.
TEST(ObsFormatsTest, DeepFramesPassUnchangedWithOneLogLine) {
  FilteredSource source;
  // The result is dropped on purpose: warnings from before this point must not count towards the
  // one line expected below.
  session->takeWarnings();
  std::mt19937 random(3);
  for (int i = 0; i < 3; ++i) {
    PlaneFrame frame;
    frame.format = VIDEO_FORMAT_I010;
    frame.width = width;
    frame.height = height;
    frame.timestamp = i * frameTime;
    const auto rowBytes = planeRowBytes(frame.format, width);
    const auto rows = planeRows(frame.format, height);
    for (std::size_t plane = 0; plane < rowBytes.size(); ++plane) {
      std::vector<std::uint8_t> bytes(rowBytes[plane] * rows[plane]);
      for (std::size_t b = 0; b < bytes.size(); b += 2) {
        // Gives 64 to 939, which fits in 10 bits and stays within the partial range.
        const auto sample = static_cast<std::uint16_t>(64 + random() % 876);
        // I010 stores each sample in two bytes, the low one first: 939 is 0x3AB and becomes 0xAB,
        // 0x03. Row sizes are even in this format, so b + 1 stays inside the plane.
        bytes[b] = static_cast<std::uint8_t>(sample);
        bytes[b + 1] = static_cast<std::uint8_t>(sample >> 8);
      }
      frame.planes.push_back(bytes);
      frame.linesizes.push_back(rowBytes[plane]);
    }
    EXPECT_EQ(source.pass(frame).planes, frame.planes) << "frame " << i;
  }
  std::vector<std::string> ours;
  for (const std::string& line : session->takeWarnings()) {
    // Other parts of OBS may log warnings too, so only lines that name the plugin count.
    if (line.find("tavik-denoiser") != std::string::npos) ours.push_back(line);
  }
  // Three frames went through, so a warning for each of them would give 3. It is an ASSERT because
  // the next line reads the first entry.
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_NE(ours[0].find("I010"), std::string::npos) << ours[0];
}

}  // namespace
