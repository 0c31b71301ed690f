// The installed plug-in in MLT's melt and in GStreamer, found through
// FREI0R_PATH as in a user's installation: the colour of every output pixel
// must equal the installed `tavik-denoise --raw`'s, odd frame sizes included.
#include <gtest/gtest.h>

#include "tests/bgra_frames.h"
#include "tests/command_fixture.h"
#include "tests/installed_tree.h"
#include "tests/plugin_host_environment.h"

namespace {

// Noisy generated frames go through the installed command line, melt and GStreamer, each writing
// raw BGRA to its own file in the test's folder. The command line's result is the reference,
// computed anew for each case, and the two hosts are compared with it on colour bytes alone. The
// fixture writes the input once per test, as raw frames and as a nut file, and each run is cut to
// the same number of frames before comparing.
constexpr int width = 63;
constexpr int height = 45;
constexpr int frames = 10;
// Four bytes a pixel, so 4 * 63 * 45 = 11340 bytes a frame. The size_t operand comes first, so the
// whole product is computed in that type.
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

// Both halves of a case must mean the same in different units: the command line takes threshold
// times 10000 and intensity times 100, so 0.0123 pairs with 123 and 0.0275 with 2.75.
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
    // One frame more for melt, which leaves out a nut file's last frame.
    input_ = movingNoisyFrames(width, height, frames + 1, 0xFF);
    // The raw file holds the extra frame too, so the command line and GStreamer also process 11
    // frames.
    writeFile(path("in.bgra"), input_);
    mustRun("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pixel_format",
                       "bgra", "-video_size", size, "-framerate", "25", "-i", path("in.bgra"),
                       "-c:v", "rawvideo", path("in.nut")});
  }

  std::string throughCli(std::vector<std::string> options) {
    options.insert(options.begin(), {"--raw", size});
    options.insert(options.end(), {path("in.bgra"), path("cli.bgra")});
    EXPECT_EQ(run(installedFile("bin/tavik-denoise"), options), 0) << errors();
    // Keeps 113400 of 124740 bytes. A shorter output passes through uncut, and the test's size
    // check catches it.
    return readFile(path("cli.bgra")).substr(0, frames * frameBytes);
  }

  std::string throughMelt(const std::vector<Setting>& settings) {
    // Order matters to melt: properties belong to the service named before them, so the settings
    // must follow the filter and precede the consumer.
    std::vector<std::string> arguments = {"-quiet", path("in.nut"), "-filter",
                                          "frei0r.tavik_denoiser"};
    for (const Setting& s : settings) arguments.push_back(s.name + "=" + s.value);
    arguments.insert(arguments.end(), {"-consumer", "avformat:" + path("melt.bgra"), "f=rawvideo",
                                       "vcodec=rawvideo", "pix_fmt=bgra", "an=1", "real_time=-1"});
    EXPECT_EQ(runShell(hostEnvironment() + commandLine("melt", arguments)), 0) << errors();
    return readFile(path("melt.bgra")).substr(0, frames * frameBytes);
  }

  std::string throughGstreamer(const std::vector<Setting>& settings) {
    // Raw video has no header, so the parser must be told size, format and rate.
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
      // GStreamer gets these two as booleans, so "0" becomes "false"; other values pass unchanged.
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
  for (const Case& c : cases) {
    const std::string expected = colourOf(throughCli(c.options));
    // 113400 / 4 * 3 = 85050 colour bytes. Without this, empty outputs could compare equal.
    ASSERT_EQ(expected.size(), frames * frameBytes / 4 * 3) << described(c);
    // The filter must change the picture, or plain copies would pass as well.
    EXPECT_NE(expected, colourOf(input_.substr(0, frames * frameBytes))) << described(c);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary strings.
    EXPECT_TRUE(colourOf(throughMelt(c.settings)) == expected) << "melt, " << described(c);
    EXPECT_EQ(errors(), "") << "melt, " << described(c);
    EXPECT_TRUE(colourOf(throughGstreamer(c.settings)) == expected) << "gst, " << described(c);
    EXPECT_EQ(errors(), "") << "gst, " << described(c);
  }
}

}  // namespace
