// The installed plug-in in MLT's melt and in GStreamer, found through
// FREI0R_PATH as in a user's installation: the colour of every output pixel
// must equal the installed `tavik-denoise --raw`'s, odd frame sizes included,
// with MLT's slices, seeks and paused frames too, and with keyframes a direct
// run of the plug-in given each frame's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/kernels.h"
#include "frei0r/frei0r_api.h"
#include "tests/support/bgra_frames.h"
#include "tests/support/command_fixture.h"
#include "tests/support/frei0r_library.h"
#include "tests/support/installed_tree.h"
#include "tests/support/plugin_host_environment.h"

namespace {

constexpr int width = 63;
constexpr int height = 45;
constexpr int frames = 10;
constexpr std::size_t frameBytes = std::size_t{4} * width * height;
const std::string size = std::to_string(width) + "x" + std::to_string(height);

struct Setting {
  std::string name;
  std::string value;  // as melt takes it; switches 0 or 1
};

struct Case {
  std::vector<Setting> settings;
  std::vector<std::string> options;  // the same for the command line
};

const Case cases[] = {
    {{}, {}},
    {{{"preset", "Medium Slow Motion"}}, {"--preset", "Medium Slow Motion"}},
    {{{"preset", "hard"}, {"spatial", "0"}}, {"--preset", "Hard", "--no-spatial"}},
    {{{"threshold", "0.0123"}, {"intensity", "0.0275"}, {"temporal", "0"}},
     {"--threshold", "123", "--intensity", "2.75", "--no-temporal"}},
    // Kdenlive's value for no preset: the numbers count, and nothing is said.
    {{{"preset", "0"}, {"threshold", "0.005"}, {"intensity", "0.2"}},
     {"--threshold", "50", "--intensity", "20"}},
};

std::string described(const Case& c) {
  std::string text;
  for (const Setting& s : c.settings) text += s.name + "=" + s.value + " ";
  return text.empty() ? "defaults" : text;
}

// The colour bytes of each pixel: the command line writes 0 in the fourth.
std::string colourOf(const std::string& frames) {
  std::string colour;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i % 4 != 3) colour += frames[i];
  }
  return colour;
}

class InstalledHosts : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    input_ = clip(width, height, frames, "in");
  }

  // Moving noisy frames of this size in NAME.bgra, and in NAME.nut for melt
  // with one frame more, which melt leaves out of a nut file it plays to the end.
  std::string clip(int w, int h, int count, const std::string& name) {
    const std::string frames = movingNoisyFrames(w, h, count + 1, 0xFF);
    writeFile(path(name + ".bgra"), frames);
    const std::string clipSize = std::to_string(w) + "x" + std::to_string(h);
    mustRun("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pixel_format",
                       "bgra", "-video_size", clipSize, "-framerate", "25", "-i",
                       path(name + ".bgra"), "-c:v", "rawvideo", path(name + ".nut")});
    return frames.substr(0, frames.size() / (count + 1) * count);
  }

  std::string throughCli(std::vector<std::string> options, const std::string& frames,
                         const std::string& frameSize = size) {
    writeFile(path("cli-in.bgra"), frames);
    options.insert(options.begin(), {"--raw", frameSize});
    options.insert(options.end(), {"--overwrite", path("cli-in.bgra"), path("cli.bgra")});
    EXPECT_EQ(run(installedFile("bin/tavik-denoise"), options), 0) << errors();
    return readFile(path("cli.bgra"));
  }
  std::string throughCli(const std::vector<std::string>& options) {
    return throughCli(options, input_);
  }

  // melt with one render thread renders its `arguments` (producers, filters)
  // into raw BGRA frames.
  std::string throughMelt(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "-quiet");
    arguments.insert(arguments.end(), {"-consumer", "avformat:" + path("melt.bgra"), "f=rawvideo",
                                       "vcodec=rawvideo", "pix_fmt=bgra", "an=1", "real_time=-1"});
    EXPECT_EQ(runShell(hostEnvironment() + commandLine("melt", arguments)), 0) << errors();
    return readFile(path("melt.bgra"));
  }
  std::string throughMelt(const std::vector<Setting>& settings, const std::string& name = "in",
                          std::size_t bytes = frames * frameBytes) {
    std::vector<std::string> arguments = {path(name + ".nut"), "-filter", "frei0r.tavik_denoiser"};
    for (const Setting& s : settings) arguments.push_back(s.name + "=" + s.value);
    return throughMelt(arguments).substr(0, bytes);
  }

  std::string throughGstreamer(const std::vector<Setting>& settings) {
    std::vector<std::string> arguments = {"-q",
                                          "filesrc",
                                          "location=" + path("in.bgra"),
                                          "!",
                                          "rawvideoparse",
                                          "width=" + std::to_string(width),
                                          "height=" + std::to_string(height),
                                          "format=bgra",
                                          "framerate=25/1",
                                          "!",
                                          "frei0r-filter-tavik-denoiser"};
    for (const Setting& s : settings) {
      const bool isSwitch = s.name == "temporal" || s.name == "spatial";
      arguments.push_back(s.name + "=" +
                          (isSwitch ? (s.value == "1" ? "true" : "false") : s.value));
    }
    arguments.insert(arguments.end(), {"!", "filesink", "location=" + path("gst.bgra")});
    EXPECT_EQ(runShell(hostEnvironment() + commandLine("gst-launch-1.0", arguments)), 0)
        << errors();
    return readFile(path("gst.bgra")).substr(0, frames * frameBytes);
  }

  std::string hostEnvironment() const {
    return pluginHostEnvironment(installedFile(TAVIK_FREI0R_INSTALL_DIR), folder());
  }

  std::string input_;
};

TEST_F(InstalledHosts, MeltAndGstreamerEqualTheCommandLine) {
  // Also run with each vector kernel set forced (tests/CMakeLists.txt).
  if (const std::string why = kernelChoiceError(); !why.empty()) GTEST_SKIP() << why;
  for (const Case& c : cases) {
    const std::string expected = colourOf(throughCli(c.options));
    ASSERT_EQ(expected.size(), frames * frameBytes / 4 * 3) << described(c);
    EXPECT_NE(expected, colourOf(input_)) << described(c);
    EXPECT_TRUE(colourOf(throughMelt(c.settings)) == expected) << "melt, " << described(c);
    EXPECT_EQ(errors(), "") << "melt, " << described(c);
    EXPECT_TRUE(colourOf(throughGstreamer(c.settings)) == expected) << "gst, " << described(c);
    EXPECT_EQ(errors(), "") << "gst, " << described(c);
  }
}

// The installed plug-in called as MLT calls it: parameters set by name before
// each frame, one frame after another.
class DirectPlugin {
 public:
  DirectPlugin() : plugin_(installedFile(TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so")) {
    if (plugin_.loaded()) instance_ = plugin_.construct(width, height);
  }
  ~DirectPlugin() {
    if (instance_ != nullptr) plugin_.destruct(instance_);
  }

  void set(const std::string& name, double value) {
    f0r_plugin_info_t plugin{};
    plugin_.pluginInfo(&plugin);
    for (int i = 0; i < plugin.num_params; ++i) {
      f0r_param_info_t parameter{};
      plugin_.paramInfo(&parameter, i);
      if (parameter.name == name) return plugin_.setValue(instance_, &value, i);
    }
    ADD_FAILURE() << "no parameter " << name;
  }

  std::string update(const std::string& frame, double time) {
    std::vector<std::uint32_t> in(frame.size() / 4), out(in.size());
    std::copy(frame.begin(), frame.end(), reinterpret_cast<char*>(in.data()));
    plugin_.update(instance_, time, in.data(), out.data());
    return std::string(reinterpret_cast<const char*>(out.data()), frame.size());
  }

 private:
  Frei0rLibrary plugin_;
  f0r_instance_t instance_ = nullptr;
};

// Keyframes as melt takes them and as Kdenlive and Shotcut save them (times):
// each frame gets its own threshold and intensity, linear between the keys
// and the last key's values after it.
TEST_F(InstalledHosts, KeyframedValuesTakeEffectFrameByFrame) {
  static constexpr int lastKey = 6;
  const double thresholds[] = {0.003, 0.006};
  const double intensities[] = {0.02, 0.2};
  auto at = [](const double* keys, int frame) {
    return keys[0] + (keys[1] - keys[0]) * (std::min(frame, lastKey) / double{lastKey});
  };
  std::string expected, steady;
  {
    DirectPlugin keyframed, unchanged;
    unchanged.set("threshold", thresholds[0]);
    unchanged.set("intensity", intensities[0]);
    for (int f = 0; f < frames; ++f) {
      const std::string frame = input_.substr(f * frameBytes, frameBytes);
      keyframed.set("threshold", at(thresholds, f));
      keyframed.set("intensity", at(intensities, f));
      expected += keyframed.update(frame, f / 25.0);
      steady += unchanged.update(frame, f / 25.0);
    }
  }
  ASSERT_NE(colourOf(expected), colourOf(steady)) << "the keyframes must show in the frames";

  const std::vector<Setting> forms[] = {
      {{"threshold", "0=0.003;6=0.006"}, {"intensity", "0=0.02;6=0.2"}},
      {{"threshold", "00:00:00.000=0.003;00:00:00.240=0.006"},
       {"intensity", "00:00:00.000=0.02;00:00:00.240=0.2"}},
  };
  for (const std::vector<Setting>& keyframes : forms) {
    EXPECT_TRUE(colourOf(throughMelt(keyframes)) == colourOf(expected))
        << described({keyframes, {}});
    EXPECT_EQ(errors(), "") << described({keyframes, {}});
  }
}

// MLT's slices (`threads` on the filter, 0 for one a core) at a height they
// divide, and at one that only fewer of them divide, as MLT then takes.
TEST_F(InstalledHosts, MeltSlicesEqualTheCommandLine) {
  struct Size {
    int width, height;
  };
  for (const Size s : {Size{width, height}, Size{64, 48}}) {
    const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
    const std::string frames = clip(s.width, s.height, 6, name);
    const std::string expected = colourOf(throughCli({}, frames, name));
    for (const char* threads : {"0", "1", "2", "4"}) {
      const std::string melt = throughMelt({{"threads", threads}}, name, frames.size());
      EXPECT_TRUE(colourOf(melt) == expected) << name << ", threads=" << threads;
      EXPECT_EQ(errors(), "") << name << ", threads=" << threads;
    }
  }
}

// An editor's timeline, as a user plays, seeks and pauses: frames 0 to 3,
// a jump forward to 40 to 42, frame 42 rendered four times more as a paused
// frame is, and a jump back to 20 to 22. Each jump gives the result of a run
// that starts there, and the paused frame stays the same bytes; with slices too.
TEST_F(InstalledHosts, MeltSeeksStartAfreshAndAPausedFrameStandsStill) {
  constexpr int w = 64, h = 48;
  constexpr std::size_t bytes = std::size_t{4} * w * h;
  const std::string frames = clip(w, h, 45, "timeline");
  struct Cut {
    int in, out;
  };
  const Cut cuts[] = {{0, 3}, {40, 42}, {42, 42}, {42, 42}, {42, 42}, {42, 42}, {20, 22}};
  std::string expected;
  for (const Cut cut : {cuts[0], cuts[1], cuts[6]}) {
    const std::string part =
        throughCli({}, frames.substr(cut.in * bytes, (cut.out - cut.in + 1) * bytes), "64x48");
    expected += part;
    if (cut.out == 42) {
      for (int again = 0; again < 4; ++again) expected += part.substr(part.size() - bytes);
    }
  }
  for (const char* threads : {"1", "4"}) {
    std::string timeline = "<mlt><producer id=\"clip\"><property name=\"resource\">" +
                           path("timeline.nut") +
                           "</property><filter><property name=\"mlt_service\">"
                           "frei0r.tavik_denoiser</property><property name=\"threads\">" +
                           threads + "</property></filter></producer><playlist>";
    for (const Cut cut : cuts) {
      timeline += "<entry producer=\"clip\" in=\"" + std::to_string(cut.in) + "\" out=\"" +
                  std::to_string(cut.out) + "\"/>";
    }
    writeFile(path("timeline.mlt"), timeline + "</playlist></mlt>");
    EXPECT_TRUE(colourOf(throughMelt(std::vector<std::string>{path("timeline.mlt")})) ==
                colourOf(expected))
        << "threads=" << threads;
    EXPECT_EQ(errors(), "") << "threads=" << threads;
  }
}

}  // namespace
