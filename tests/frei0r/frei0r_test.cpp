// The frei0r plug-in as hosts load it: through the real FFmpeg, whose output
// must equal the raw command line's byte for byte, and through its C entry
// points directly for what FFmpeg never does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "engine/kernels.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/plugin_parameters.h"
#include "settings/presets.h"
#include "settings/setting_table.h"
#include "tests/support/bgra_frames.h"
#include "tests/support/command_fixture.h"
#include "tests/support/frei0r_library.h"
#include "tests/support/plugin_host_environment.h"

namespace {

constexpr int width = 64;
constexpr int height = 48;
constexpr int frames = 12;
constexpr std::size_t frameBytes = std::size_t{width} * height * 4;

const std::vector<std::string> quiet = {"-hide_banner", "-loglevel", "error", "-y"};

std::string testFrames(int count, std::uint8_t alpha) {
  return movingNoisyFrames(width, height, count, alpha);
}

class Frei0rTest : public CommandFixture {
 protected:
  // FFmpeg runs the plug-in on raw BGRA frames: the command the README shows.
  std::string throughFfmpeg(const std::string& frames, const std::string& filter, int w = width,
                            int h = height, const std::string& environment = "") {
    writeFile(path("in.bgra"), frames);
    std::vector<std::string> arguments = quiet;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pixel_format", "bgra", "-video_size",
                                       size, "-i", path("in.bgra"), "-vf", filter, "-f", "rawvideo",
                                       "-pix_fmt", "bgra", path("plugin.bgra")});
    EXPECT_EQ(runShell(environment + hostEnvironment() + commandLine("ffmpeg", arguments)), 0)
        << errors();
    return readFile(path("plugin.bgra"));
  }

  std::string throughRawCli(const std::string& frames, std::vector<std::string> options,
                            int w = width, int h = height) {
    writeFile(path("in.raw"), frames);
    options.insert(options.begin(), {"--raw", std::to_string(w) + "x" + std::to_string(h)});
    options.insert(options.end(), {"--overwrite", path("in.raw"), path("cli.raw")});
    EXPECT_EQ(run(TAVIK_CLI, options), 0) << errors();
    return readFile(path("cli.raw"));
  }

  std::string hostEnvironment() const { return pluginHostEnvironment(TAVIK_FREI0R_DIR, folder()); }
};

TEST_F(Frei0rTest, FfmpegOutputEqualsRawCommandLine) {
  // Also run with each vector kernel set forced (tests/CMakeLists.txt).
  if (const std::string why = kernelChoiceError(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::string filter;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"frei0r=tavik_denoiser", {}},
      {"frei0r=tavik_denoiser:Medium Slow Motion", {"--preset", "Medium Slow Motion"}},
      {"frei0r=tavik_denoiser:Hard", {"--preset", "Hard"}},
      {"frei0r=tavik_denoiser:|y|n|0.0123|0.5", {"--threshold", "123", "--no-spatial"}},
      {"frei0r=tavik_denoiser:|n|y|0.003|0.0275", {"--intensity", "2.75", "--no-temporal"}},
  };
  // With the fourth byte 0, as the raw form reads it, the two agree on every byte.
  const std::string input = testFrames(frames, 0);
  for (const Case& c : cases) {
    const std::string expected = throughRawCli(input, c.options);
    ASSERT_EQ(expected.size(), input.size()) << c.filter;
    EXPECT_NE(expected, input) << c.filter;
    EXPECT_TRUE(throughFfmpeg(input, c.filter) == expected) << c.filter;
  }
}

// Hosts composite with alpha: the plug-in keeps each pixel's own alpha, and
// the colour is still exactly the filter's.
TEST_F(Frei0rTest, AlphaIsKeptAndColourUnchanged) {
  std::string input = testFrames(frames, 0);
  for (std::size_t i = 3; i < input.size(); i += 4) input[i] = static_cast<char>(i * 37 / 4);
  const std::string plugin = throughFfmpeg(input, "frei0r=tavik_denoiser:Hard");
  std::string expected = throughRawCli(input, {"--preset", "Hard"});
  ASSERT_EQ(expected.size(), input.size());
  for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = input[i];
  EXPECT_TRUE(plugin == expected);
}

// A frame of several bands: each number of threads, the machine's own (unset)
// included, gives the same bytes as one.
TEST_F(Frei0rTest, ThreadCountChangesNoByte) {
  constexpr int bandsWidth = 48;  // FFmpeg pads rows not a multiple of 16 pixels wide
  constexpr int bandsHeight = 67;
  const std::string input = movingNoisyFrames(bandsWidth, bandsHeight, frames, 0);
  const std::string expected = throughRawCli(input, {}, bandsWidth, bandsHeight);
  ASSERT_EQ(expected.size(), input.size());
  unsetenv("TAVIK_THREADS");
  for (const char* environment : {"TAVIK_THREADS=1 ", "TAVIK_THREADS=2 ", "TAVIK_THREADS=7 ", ""}) {
    EXPECT_TRUE(throughFfmpeg(input, "frei0r=tavik_denoiser", bandsWidth, bandsHeight,
                              environment) == expected)
        << environment;
  }
}

// FFmpeg's frei0r filter hands the time in milliseconds: its frames 40 apart
// go on one after another, and a gap of two seconds starts afresh.
TEST_F(Frei0rTest, FfmpegTimeGapStartsAfresh) {
  const std::string input = testFrames(frames, 0);
  const std::size_t half = frames / 2 * frameBytes;
  const std::string expected =
      throughRawCli(input.substr(0, half), {}) + throughRawCli(input.substr(half), {});
  const std::string gap = "setpts='PTS+gte(N," + std::to_string(frames / 2) + ")*2/TB'";
  EXPECT_TRUE(throughFfmpeg(input, gap + ",frei0r=tavik_denoiser,setpts=N/FRAME_RATE/TB") ==
              expected);
}

// FFmpeg makes a new instance when the frame size changes: each part of the
// clip is denoised as if it were a clip of its own, from a black history.
TEST_F(Frei0rTest, FrameSizeChangeStartsAfresh) {
  struct Part {
    int width;
    int height;
    std::string name;
  };
  const Part parts[] = {{64, 48, "a.nut"}, {32, 40, "b.nut"}};
  std::string list;
  std::string expected;
  for (const Part& p : parts) {
    mustRun("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=" + std::to_string(p.width) + "x" + std::to_string(p.height) +
                           ":rate=25:duration=0.2",
                       "-vf", "noise=alls=20:allf=t", "-c:v", "png", path(p.name)});
    list += "file '" + path(p.name) + "'\n";
    mustRun("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", path(p.name), "-f", "rawvideo",
                       "-pix_fmt", "bgra", path(p.name + ".bgra")});
    std::string part = throughRawCli(readFile(path(p.name + ".bgra")), {}, p.width, p.height);
    for (std::size_t i = 3; i < part.size(); i += 4) part[i] = '\xff';  // PNG's opaque alpha
    expected += part;
  }
  writeFile(path("parts.txt"), list);
  std::vector<std::string> arguments = quiet;
  arguments.insert(arguments.end(), {"-f", "concat", "-safe", "0", "-i", path("parts.txt"), "-vf",
                                     "format=bgra,frei0r=tavik_denoiser", "-autoscale", "0", "-f",
                                     "rawvideo", "-pix_fmt", "bgra", path("changing.bgra")});
  ASSERT_EQ(runShell(hostEnvironment() + commandLine("ffmpeg", arguments)), 0) << errors();
  EXPECT_TRUE(readFile(path("changing.bgra")) == expected);
}

// An unknown preset name is said once per name, however often the host sets
// it, in one short line whatever bytes it holds.
TEST(Frei0rParameters, UnknownPresetIsSaidOnceShortAndEscaped) {
  PluginParameters parameters;
  const std::string huge(1 << 20, 'y');
  const char* const names[] = {"Hardd\n\x1b[2J", huge.c_str(), "Hardd\n\x1b[2J", huge.c_str()};
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 3; ++frame) {
    for (const char* name : names) parameters.set(presetParameter, &name);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string expected = "tavik_denoiser: unknown preset 'Hardd\\x0a\\x1b[2J' (expected " +
                               presetNames(" or ") +
                               "); using the threshold and intensity\n"
                               "tavik_denoiser: unknown preset '" +
                               std::string(40, 'y') + "... (1048576 bytes)' (expected " +
                               presetNames(" or ") + "); using the threshold and intensity\n";
  EXPECT_EQ(said, expected);
}

// The [0, 1] doubles stand exactly for what a user types on the command line.
TEST(Frei0rParameterMapping, ReachesEveryPresetAndTypedValueExactly) {
  const SettingOption& threshold = settingOption(SettingField::temporalThreshold);
  const SettingOption& intensity = settingOption(SettingField::spatialIntensity);
  const std::pair<double, double> thresholds[] = {
      {0.0, 0},    {0.0001, 1},    {0.003, 30},
      {0.005, 50}, {0.4080, 4080}, {1.0, 10000},
      {-3.0, 0},   {7.0, 10000},   {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& [value, expected] : thresholds) {
    EXPECT_EQ(settingFromHostParameter(threshold, value), expected) << value;
  }
  const std::pair<double, const char*> intensities[] = {
      {0.02, "2"}, {0.04, "4"},  {0.2, "20"},     {0.0275, "2.75"}, {0.001234, "0.1234"},
      {0.07, "7"}, {1.0, "100"}, {0.0, "0.0001"}, {-1.0, "0.0001"}, {2.0, "100"}};
  for (const auto& [value, typed] : intensities) {
    EXPECT_EQ(settingFromHostParameter(intensity, value), std::strtod(typed, nullptr)) << value;
  }
  const SettingOption& temporal = settingOption(SettingField::temporalEnabled);
  for (const auto& [value, on] : {std::pair{0.49, 0.0}, std::pair{0.5, 1.0}, std::pair{1.0, 1.0}}) {
    EXPECT_EQ(settingFromHostParameter(temporal, value), on) << value;
  }
  EXPECT_EQ(settingFromHostParameter(threshold, hostParameterFromSetting(threshold, 30)), 30);
  EXPECT_EQ(settingFromHostParameter(intensity, hostParameterFromSetting(intensity, 4.0)), 4.0);
}

// What `action` writes on standard error.
template <class Action>
std::string standardErrorOf(Action action) {
  char name[] = "/tmp/tavik-stderr-XXXXXX";
  const int file = mkstemp(name);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  action();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  const std::string text = readFile(name);
  std::remove(name);
  return text;
}

// The plug-in's entry points called as a host would, without FFmpeg.
class PluginCalls : public Frei0rTest {
 protected:
  void SetUp() override {
    Frei0rTest::SetUp();
    plugin_.emplace(TAVIK_FREI0R_DIR "/tavik_denoiser.so");
    ASSERT_TRUE(plugin_->loaded());
    construct_ = plugin_->construct;
    destruct_ = plugin_->destruct;
    update_ = plugin_->update;
    setParameter_ = plugin_->setValue;
    getParameter_ = plugin_->getValue;
  }
  void TearDown() override {
    plugin_.reset();
    Frei0rTest::TearDown();
  }

  std::optional<Frei0rLibrary> plugin_;
  decltype(&f0r_construct) construct_ = nullptr;
  decltype(&f0r_destruct) destruct_ = nullptr;
  decltype(&f0r_update) update_ = nullptr;
  decltype(&f0r_set_param_value) setParameter_ = nullptr;
  decltype(&f0r_get_param_value) getParameter_ = nullptr;
};

// Some hosts hand one buffer as input and output.
TEST_F(PluginCalls, OneBufferForBothFramesGivesTheSameResult) {
  const std::string input = testFrames(4, 0xFF);
  f0r_instance_t separate = construct_(width, height);
  f0r_instance_t shared = construct_(width, height);
  ASSERT_TRUE(separate != nullptr && shared != nullptr);
  for (int f = 0; f < 4; ++f) {
    const auto* first = reinterpret_cast<const std::uint32_t*>(input.data() + f * frameBytes);
    std::vector<std::uint32_t> in(first, first + width * height);
    std::vector<std::uint32_t> inPlace(in);
    std::vector<std::uint32_t> out(in.size());
    update_(separate, f / 25.0, in.data(), out.data());
    update_(shared, f / 25.0, inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, out) << "frame " << f;
  }
  destruct_(separate);
  destruct_(shared);
}

// The environment is read at each construction, so refusals show here
// in-process: no instance, and one line that names the value.
TEST_F(PluginCalls, RefusedEnvironmentGivesNoInstanceAndOneLine) {
  using Setting = std::pair<const char*, const char*>;
  const Setting refused[] = {{"TAVIK_KERNELS", "neon"},
                             {"TAVIK_THREADS", "0"},
                             {"TAVIK_THREADS", "65"},
                             {"TAVIK_THREADS", "x"}};
  for (const auto& [variable, value] : refused) {
    const std::string setting = std::string(variable) + "=" + value;
    setenv(variable, value, 1);
    f0r_instance_t instance = nullptr;
    const std::string said = standardErrorOf([&] { instance = construct_(width, height); });
    unsetenv(variable);
    EXPECT_EQ(instance, nullptr) << setting;
    EXPECT_NE(said.find(setting), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  const Setting accepted[] = {{"TAVIK_KERNELS", "scalar"}, {"TAVIK_THREADS", "64"}};
  for (const auto& [variable, value] : accepted) {
    setenv(variable, value, 1);
    f0r_instance_t instance = construct_(width, height);
    unsetenv(variable);
    EXPECT_NE(instance, nullptr) << variable << "=" << value;
    destruct_(instance);
  }
}

// The threads of this process.
int threadsRunning() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// Instances called at once from host threads of their own, as MLT's render
// threads call them, take turns on one pool of the process: one pool's
// threads for them all, gone with the last instance, and each frame the
// filter's own for its instance.
TEST_F(PluginCalls, InstancesOnSeveralHostThreadsShareOnePool) {
  struct Clip {
    int width;
    int height;
    std::string frames, expected, output;
    f0r_instance_t instance = nullptr;
  };
  constexpr int count = 16;
  Clip clips[] = {{37, 70, {}, {}, {}}, {53, 67, {}, {}, {}}, {21, 96, {}, {}, {}}};
  for (Clip& clip : clips) {
    clip.frames = movingNoisyFrames(clip.width, clip.height, count, 0);
    clip.expected = throughRawCli(clip.frames, {}, clip.width, clip.height);
  }
  // A runtime's own helper thread (ThreadSanitizer's) comes with the first
  // thread the process starts: it belongs in the count before.
  std::thread([] {}).join();
  setenv("TAVIK_THREADS", "3", 1);
  const int before = threadsRunning();
  for (Clip& clip : clips) clip.instance = construct_(clip.width, clip.height);
  unsetenv("TAVIK_THREADS");
  for (const Clip& clip : clips) ASSERT_NE(clip.instance, nullptr);
  EXPECT_EQ(threadsRunning(), before + 2);

  std::atomic<bool> go{false};
  std::vector<std::thread> hosts;
  for (Clip& clip : clips) {
    hosts.emplace_back([&] {
      clip.output.resize(clip.frames.size());
      const std::size_t bytes = std::size_t{4} * clip.width * clip.height;
      while (!go) {
      }
      for (std::size_t at = 0; at < clip.frames.size(); at += bytes) {
        update_(clip.instance, static_cast<double>(at / bytes) / 25,
                reinterpret_cast<const std::uint32_t*>(&clip.frames[at]),
                reinterpret_cast<std::uint32_t*>(&clip.output[at]));
      }
    });
  }
  go = true;
  for (std::thread& host : hosts) host.join();
  for (const Clip& clip : clips) {
    EXPECT_TRUE(clip.output == clip.expected) << clip.width << "x" << clip.height;
    destruct_(clip.instance);
  }
  EXPECT_EQ(threadsRunning(), before);
}

// The history starts black with none of it written: a host that makes an
// instance for a large frame commits the memory only as frames come.
TEST_F(PluginCalls, ConstructionLeavesTheHistoryUntouched) {
  const auto residentBytes = [] {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0L;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
  };
  const long before = residentBytes();
  f0r_instance_t instance = construct_(16384, 8192);  // a history of 512 MB
  ASSERT_NE(instance, nullptr);
  EXPECT_LT(residentBytes() - before, 64L << 20);
  destruct_(instance);
}

TEST_F(PluginCalls, DefaultsAndBadValuesAreSafe) {
  EXPECT_EQ(construct_(0, height), nullptr);  // refused, without a crash
  f0r_instance_t instance = construct_(width, height);
  ASSERT_NE(instance, nullptr);
  double value = -1;
  getParameter_(instance, &value, 3);
  EXPECT_EQ(settingFromHostParameter(settingOption(SettingField::temporalThreshold), value), 30);
  getParameter_(instance, &value, 4);
  EXPECT_EQ(settingFromHostParameter(settingOption(SettingField::spatialIntensity), value), 4.0);

  const char* name = "hard";
  setParameter_(instance, &name, 0);
  char* stored = nullptr;
  getParameter_(instance, &stored, 0);
  EXPECT_STREQ(stored, "hard");
  setParameter_(instance, &value, 99);  // no such parameter: ignored
  const char* none = nullptr;
  setParameter_(instance, &none, 0);
  getParameter_(instance, &stored, 0);
  EXPECT_STREQ(stored, "");
  destruct_(instance);
}

// Frames of this many pixels from `frames`, as the plug-in reads them.
const std::uint32_t* pixelsOf(const std::string& frames, std::size_t pixels, int frame) {
  return reinterpret_cast<const std::uint32_t*>(frames.data() + pixels * 4 * frame);
}

// A host's time for each frame decides: the same time renders the frame again
// as the first time, with the settings of now (a paused frame stands still
// while they change); a jump back, or of more than a second, starts afresh;
// other steps go on from the frame before.
TEST_F(PluginCalls, FrameTimeDecidesHowTheHistoryGoesOn) {
  struct Render {
    int frame;
    double time;
    double threshold;
    std::vector<int> run;  // the renders a new instance takes in turn to give this one's output
  };
  constexpr double usual = 0.003, other = 0.007;
  const Render renders[] = {
      {0, 0.0, usual, {0}},        {1, 0.04, usual, {0, 1}},    {2, 0.08, usual, {0, 1, 2}},
      {2, 0.08, other, {0, 1, 3}}, {2, 0.08, usual, {0, 1, 2}}, {2, 0.08, usual, {0, 1, 2}},
      {2, 0.08, usual, {0, 1, 2}}, {2, 0.08, usual, {0, 1, 2}}, {3, 0.12, usual, {0, 1, 2, 8}},
      {9, 1.16, usual, {9}},       {10, 1.2, usual, {9, 10}},   {4, 0.16, usual, {11}},
      {29, 1.16, usual, {11, 12}},
  };
  const std::size_t pixels = std::size_t{width} * height;
  const std::string frames = testFrames(30, 0xFF);
  auto render = [&](f0r_instance_t instance, const Render& r, double time) {
    std::vector<std::uint32_t> out(pixels);
    double threshold = r.threshold;
    setParameter_(instance, &threshold, 3);
    update_(instance, time, pixelsOf(frames, pixels, r.frame), out.data());
    return out;
  };
  f0r_instance_t tested = construct_(width, height);
  ASSERT_NE(tested, nullptr);
  for (std::size_t r = 0; r < std::size(renders); ++r) {
    const std::vector<std::uint32_t> output = render(tested, renders[r], renders[r].time);
    f0r_instance_t fresh = construct_(width, height);
    std::vector<std::uint32_t> expected;
    for (std::size_t step = 0; step < renders[r].run.size(); ++step)
      expected = render(fresh, renders[renders[r].run[step]], step / 25.0);
    destruct_(fresh);
    EXPECT_TRUE(output == expected) << "render " << r;
  }
  destruct_(tested);
}

// The bands of one picture, each called from a thread of its own at once,
// as MLT's slices call an instance constructed for a band.
class SlicedCalls : public PluginCalls {
 protected:
  struct BandCall {
    int band;
    double time;
    const std::uint32_t* picture;
    std::uint32_t* output;
  };
  // Each thread starts a little after the one before.
  void callAtOnce(f0r_instance_t instance, int bandPixels, const std::vector<BandCall>& calls) {
    std::vector<std::thread> slices;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      slices.emplace_back([&, k] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * k));
        const std::size_t offset = std::size_t(bandPixels) * calls[k].band;
        update_(instance, calls[k].time, calls[k].picture + offset, calls[k].output + offset);
      });
    }
    for (std::thread& slice : slices) slice.join();
  }
};

// Bands in any order of arrival give the whole picture's output, frame after
// frame, whether the plug-in's pool works the picture or, when the calls are
// at least as many as its threads, the calls' own threads.
TEST_F(SlicedCalls, BandsCalledAtOnceGiveTheWholePicture) {
  struct Case {
    int bands, bandWidth, bandHeight;
    bool reversed;
    const char* threads;  // of the plug-in's pool
  };
  const Case cases[] = {{2, 29, 9, false, "7"},
                        {3, 31, 7, true, "3"},
                        {4, 16, 12, false, "2"},
                        {7, 23, 3, true, "16"},
                        {7, 25, 5, false, "1"}};
  constexpr int count = 5;
  for (const Case& c : cases) {
    const int pictureHeight = c.bands * c.bandHeight;
    const std::size_t pixels = std::size_t(c.bandWidth) * pictureHeight;
    const std::string frames = movingNoisyFrames(c.bandWidth, pictureHeight, count, 0xFF);
    setenv("TAVIK_THREADS", c.threads, 1);
    f0r_instance_t whole = construct_(c.bandWidth, pictureHeight);
    f0r_instance_t sliced = construct_(c.bandWidth, c.bandHeight);
    unsetenv("TAVIK_THREADS");
    ASSERT_TRUE(whole != nullptr && sliced != nullptr);
    for (int f = 0; f < count; ++f) {
      const std::uint32_t* in = pixelsOf(frames, pixels, f);
      std::vector<std::uint32_t> expected(pixels), out(pixels, 0x12345678u);
      update_(whole, f / 25.0, in, expected.data());
      std::vector<BandCall> calls;
      for (int k = 0; k < c.bands; ++k)
        calls.push_back({c.reversed ? c.bands - 1 - k : k, f / 25.0, in, out.data()});
      callAtOnce(sliced, c.bandWidth * c.bandHeight, calls);
      ASSERT_TRUE(out == expected) << c.bands << " bands, " << c.threads << " threads, frame " << f;
    }
    destruct_(whole);
    destruct_(sliced);
  }
}

// Calls at once that are not the bands of one picture: each band comes out
// as it went in, never stale, and one line says so, once.
TEST_F(SlicedCalls, CallsThatMakeUpNoPictureArePassedThroughAndSaidOnce) {
  constexpr int bandWidth = 19, bandHeight = 6, bands = 3;
  constexpr std::size_t pixels = std::size_t{bandWidth} * bandHeight * bands;
  const std::string frames = movingNoisyFrames(bandWidth, bandHeight * bands, 2, 0xFF);
  const std::uint32_t* first = pixelsOf(frames, pixels, 0);
  const std::uint32_t* second = pixelsOf(frames, pixels, 1);
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> bandTimes;  // of the first picture, then the second
  };
  const Case cases[] = {
      {"bands of two times", {{0, 0.0}, {1, 0.04}}},
      {"bands with a gap", {{0, 0.0}, {2, 0.0}}},
      {"first bands of two pictures", {{0, 0.0}, {-1, 0.0}}},
  };
  for (const Case& c : cases) {
    f0r_instance_t instance = construct_(bandWidth, bandHeight);
    ASSERT_NE(instance, nullptr);
    std::vector<std::uint32_t> out(2 * pixels, 0x12345678u);
    std::vector<BandCall> calls;
    for (const auto& [band, time] : c.bandTimes) {
      calls.push_back(band >= 0 ? BandCall{band, time, first, out.data()}
                                : BandCall{0, time, second, out.data() + pixels});
    }
    const std::string said = standardErrorOf([&] {
      callAtOnce(instance, bandWidth * bandHeight, calls);
      callAtOnce(instance, bandWidth * bandHeight, calls);
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
    EXPECT_NE(said.find("passed through"), std::string::npos) << said;
    for (const BandCall& call : calls) {
      const std::size_t offset = std::size_t{bandWidth} * bandHeight * call.band;
      const std::size_t at = (call.picture == second ? pixels : 0) + offset;
      EXPECT_TRUE(std::equal(call.picture + offset, call.picture + offset + bandWidth * bandHeight,
                             out.begin() + at))
          << c.name << ", band " << call.band;
    }
    destruct_(instance);
  }
}

// A picture whose bands do not all come in time, after pictures that showed
// how many make one, is passed through; the picture after it is the filter's
// own again, going on from the last picture denoised.
TEST_F(SlicedCalls, MissingBandsArePassedThroughAndTheNextPictureIsExact) {
  constexpr int bandWidth = 21, bandHeight = 5, bands = 3;
  constexpr std::size_t pixels = std::size_t{bandWidth} * bandHeight * bands;
  const std::string frames = movingNoisyFrames(bandWidth, bandHeight * bands, 3, 0xFF);
  f0r_instance_t whole = construct_(bandWidth, bandHeight * bands);
  f0r_instance_t sliced = construct_(bandWidth, bandHeight);
  ASSERT_TRUE(whole != nullptr && sliced != nullptr);
  std::vector<std::uint32_t> expected(pixels), out(pixels, 0x12345678u);
  auto sliceCalls = [&](int frame, int count) {
    std::vector<BandCall> calls;
    for (int k = 0; k < count; ++k)
      calls.push_back({k, frame / 25.0, pixelsOf(frames, pixels, frame), out.data()});
    return calls;
  };
  callAtOnce(sliced, bandWidth * bandHeight, sliceCalls(0, bands));
  update_(whole, 0.0, pixelsOf(frames, pixels, 0), expected.data());
  EXPECT_TRUE(out == expected);
  const std::string said =
      standardErrorOf([&] { callAtOnce(sliced, bandWidth * bandHeight, sliceCalls(1, 2)); });
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  const std::uint32_t* missing = pixelsOf(frames, pixels, 1);
  EXPECT_TRUE(std::equal(missing, missing + 2 * pixels / bands, out.begin()));
  callAtOnce(sliced, bandWidth * bandHeight, sliceCalls(2, bands));
  update_(whole, 2 / 25.0, pixelsOf(frames, pixels, 2), expected.data());
  EXPECT_TRUE(out == expected);
  destruct_(whole);
  destruct_(sliced);
}

}  // namespace
