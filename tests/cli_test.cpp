// The command line as a user runs it: exit status, the one-line message, and
// what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "frontend/denoiser.h"
#include "tests/command_fixture.h"

namespace {

class CliTest : public CommandFixture {
 protected:
  int run(const std::vector<std::string>& arguments, const std::string& input = "/dev/null") {
    return CommandFixture::run(TAVIK_CLI, arguments, input);
  }

  // `frames` random frames of width x height, plus `extra` stray bytes.
  std::string rawFrames(int width, int height, int frames, int extra = 0) const {
    std::mt19937 random(1);
    std::string bytes(static_cast<std::size_t>(width) * height * 4 * frames + extra, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 64 + 96);
    return bytes;
  }
};

TEST_F(CliTest, BadInputGetsOneLineAndAnExitStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const std::string in = path("in.raw");
  const std::string out = path("out.raw");
  writeFile(in, rawFrames(8, 8, 2));
  const Case cases[] = {
      {{"--raw", "8x8", "--frobnicate", in, out}, 2, "unknown option '--frobnicate'"},
      {{"--raw", "0x8", in, out}, 2, "invalid size '0x8'"},
      {{"--raw", "8", in, out}, 2, "invalid size '8'"},
      {{"--raw", "8x-8", in, out}, 2, "invalid size '8x-8'"},
      {{"--raw", "8x8x", in, out}, 2, "invalid size '8x8x'"},
      {{"--raw", "999999999999x8", in, out}, 2, "is too large"},
      {{"--raw", "8x99999999999999999999", in, out}, 2, "invalid size"},
      {{"--raw", "8x8", "--threshold", "4294967296", in, out}, 2, "invalid threshold '4294967296'"},
      {{"--raw", "8x8", "--threshold", "-1", in, out}, 2, "invalid threshold '-1'"},
      {{"--raw", "8x8", "--threshold", "1.5", in, out}, 2, "invalid threshold"},
      {{"--raw", "8x8", "--threshold", "", in, out}, 2, "invalid threshold ''"},
      {{"--raw", "8x8", "--intensity", "0", in, out}, 2, "invalid intensity '0'"},
      {{"--raw", "8x8", "--intensity", "-3", in, out}, 2, "invalid intensity"},
      {{"--raw", "8x8", "--intensity", "nan", in, out}, 2, "invalid intensity"},
      {{"--raw", "8x8", "--intensity", "inf", in, out}, 2, "invalid intensity"},
      {{"--raw", "8x8", "--intensity", "1e999", in, out}, 2, "invalid intensity"},
      {{"--raw", "8x8", "--intensity", "2.5x", in, out}, 2, "invalid intensity '2.5x'"},
      {{"--raw", "8x8", "--preset", "Soft", in, out}, 2, "unknown preset 'Soft'"},
      {{"--raw", "8x8", "--threshold"}, 2, "needs a value"},
      {{"--raw=8x8", "--threshold=4294967296", in, out}, 2, "invalid threshold '4294967296'"},
      {{"--raw", "8x8", "--no-spatial=1", in, out}, 2, "option --no-spatial takes no value"},
      {{"--raw", "8x8", "--output-dir", path("d"), in}, 2, "cannot be used with --raw"},
      {{in, out}, 2, "cannot tell the container from output"},
      {{"--raw", "8x8", "--crf", "20", in, out}, 2, "--crf is for video files"},
      {{"--raw", "8x8", "--compare", path("c.png"), in, out}, 2, "--compare is for video files"},
      {{"--raw", "8x8", in},
       2,
       "expected INPUT and OUTPUT, got 1 file names; see tavik-denoise --help"},
      {{"--raw", "8x8", path("missing.raw"), out}, 1, "cannot open input"},
      {{"--raw", "8x8", in, path("no/such/folder/out.raw")}, 1, "cannot write output"},
      {{"--raw", "536870911x536870911", in, out}, 1, "not enough memory"},
      {{"--raw", "64x64", in, out},
       1,
       "input '" + in +
           "' holds 512 bytes, less than one frame of 64x64 (16384 bytes): check the "
           "size given to --raw"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    EXPECT_EQ(run(c.arguments), c.status) << shown;
    EXPECT_NE(errors().find(c.message), std::string::npos) << shown << "-> " << errors();
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << errors();
    EXPECT_FALSE(exists(out)) << shown << "left an output";
  }
}

// A forced kernel set outside the table is refused before any output; a set
// of the table (scalar, in every build) and an empty value run.
TEST_F(CliTest, KernelSetIsOneOfTheTable) {
  struct Case {
    std::string set;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"neon", 2, "TAVIK_KERNELS=neon: no such kernel set (there are scalar"},
      {"SSE2", 2, "TAVIK_KERNELS=SSE2: no such kernel set"},
      {"scalar", 0, ""},
      {"", 0, ""},
  };
  const std::string in = path("in.raw");
  const std::string out = path("out.raw");
  writeFile(in, rawFrames(8, 8, 2));
  for (const Case& c : cases) {
    std::remove(out.c_str());
    EXPECT_EQ(runShell("TAVIK_KERNELS=" + shellQuoted(c.set) + " " +
                       commandLine(TAVIK_CLI, {"--raw", "8x8", in, out})),
              c.status)
        << c.set;
    if (c.status == 0) continue;
    EXPECT_EQ(errors().rfind("tavik-denoise: " + c.message, 0), 0u) << errors();
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << errors();
    EXPECT_FALSE(exists(out)) << c.set << " left an output";
  }
}

TEST_F(CliTest, VersionNamesTheProgramAndItsLibraries) {
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(output().rfind("tavik-denoise " TAVIK_VERSION "\n", 0), 0u) << output();
  EXPECT_NE(output().find("libavformat "), std::string::npos) << output();
}

// A bare call shows how to call it, as a usage error.
TEST_F(CliTest, NoArgumentsGivesTheUsage) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(errors().rfind("usage: tavik-denoise INPUT OUTPUT [options]\n", 0), 0u) << errors();
  EXPECT_NE(errors().find("Run 'tavik-denoise --help' for the options."), std::string::npos);
}

// A part frame at the end: the whole frames before it are denoised and kept.
TEST_F(CliTest, TrailingPartFrameIsReportedAfterTheWholeFrames) {
  writeFile(path("in.raw"), rawFrames(6, 4, 3, 10));
  EXPECT_EQ(run({"--raw", "6x4", path("in.raw"), path("out.raw")}), 1);
  EXPECT_NE(errors().find("ends with 10 bytes"), std::string::npos) << errors();
  EXPECT_NE(errors().find("the 3 whole frames"), std::string::npos) << errors();
  EXPECT_EQ(readFile(path("out.raw")).size(), 3u * 6 * 4 * 4);
}

// Options apply in order over the preset; '-' reads and writes the standard streams.
TEST_F(CliTest, PresetThenOverridesThroughPipes) {
  const std::string frames = rawFrames(10, 6, 4);
  writeFile(path("in.raw"), frames);
  ASSERT_EQ(run({"--raw", "10x6", "--preset", "medium FAST motion", "--threshold", "400",
                 "--no-spatial", "-", "-"},
                path("in.raw")),
            0)
      << errors();

  Denoiser filter;
  filter.settings().temporalThreshold = 400;
  filter.settings().spatialIntensity = 20.0;
  filter.settings().spatialEnabled = 0;
  ASSERT_TRUE(filter.start(10, 6, 40));
  std::string expected(frames.size(), '\0');
  for (std::size_t at = 0; at < frames.size(); at += 240) {
    std::vector<Pixel32> source(60), destination(60);
    std::memcpy(source.data(), frames.data() + at, 240);
    filter.run(source.data(), destination.data());
    std::memcpy(&expected[at], destination.data(), 240);
  }
  EXPECT_EQ(output(), expected);
  EXPECT_NE(expected, frames);
}

// The raw form replaces outputs without --overwrite, but never its input.
TEST_F(CliTest, RawOutputNeverReplacesItsInput) {
  const std::string frames = rawFrames(4, 4, 2);
  writeFile(path("in.raw"), frames);
  EXPECT_EQ(run({"--raw", "4x4", path("in.raw"), path("./in.raw")}), 2);
  EXPECT_NE(errors().find("is the input"), std::string::npos) << errors();
  EXPECT_EQ(readFile(path("in.raw")), frames);
  EXPECT_EQ(run({"--raw", "4x4", "/dev/null", "/dev/null"}), 0) << errors();
}

// '-' is whatever file the shell opened: standard output on the input, or
// standard input on the output, is refused before a byte is written.
TEST_F(CliTest, StandardStreamsNeverReplaceTheInput) {
  const std::string frames = rawFrames(4, 4, 2);
  writeFile(path("in.raw"), frames);
  ASSERT_EQ(link(path("in.raw").c_str(), path("hard.raw").c_str()), 0);
  struct Case {
    std::string command;  // after the program's name, in the test's folder
    std::string message;
  };
  const std::string toInput = "output '-' (standard output) is the input 'in.raw' itself";
  const Case cases[] = {
      {"in.raw - >> in.raw", toInput},
      {"in.raw - 1<> in.raw", toInput},
      {"in.raw - >> hard.raw", toInput},
      {"- in.raw < in.raw", "output 'in.raw' is the input '-' (standard input) itself"},
      {"- ./hard.raw < in.raw", "output './hard.raw' is the input '-' (standard input)"},
      {"- - < in.raw >> in.raw", "output '-' (standard output) is the input '-' (standard input)"},
  };
  const std::vector<std::string> before = folderContents();
  for (const Case& c : cases) {
    // Inside the group the command's own redirections win over runShell's.
    const std::string line = "cd " + shellQuoted(folder()) + " && { " + shellQuoted(TAVIK_CLI) +
                             " --raw 4x4 " + c.command + "; }";
    EXPECT_EQ(runShell(line), 2) << c.command;
    EXPECT_EQ(errors().rfind("tavik-denoise: " + c.message, 0), 0u) << c.command << errors();
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << errors();
    EXPECT_TRUE(readFile(path("in.raw")) == frames) << c.command;
    EXPECT_EQ(folderContents(), before) << c.command;
  }
  // A pipe or another file on either side is fine.
  EXPECT_EQ(runShell("cd " + shellQuoted(folder()) + " && { " + shellQuoted(TAVIK_CLI) +
                     " --raw 4x4 - - < in.raw | cat > out.raw; }"),
            0)
      << errors();
  EXPECT_EQ(readFile(path("out.raw")).size(), frames.size());
}

// A mistyped size on a short input fails before the memory of a run is
// committed: the frame is read first, and the history is had untouched.
TEST_F(CliTest, MistypedSizeFailsWithoutTakingTheMemory) {
  writeFile(path("in.raw"), rawFrames(96, 96, 1));
  EXPECT_EQ(run({"--raw", "16384x16384", path("in.raw"), path("out.raw")}), 1);
  EXPECT_NE(errors().find("holds 36864 bytes, less than one frame of 16384x16384"),
            std::string::npos)
      << errors();
  EXPECT_FALSE(exists(path("out.raw")));
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256 << 10) << "kB at most";  // a frame is 1 GB
}

// A device is written in place, never replaced by a renamed file.
TEST_F(CliTest, DeviceOutputStaysADevice) {
  writeFile(path("in.raw"), rawFrames(4, 4, 2));
  EXPECT_EQ(run({"--raw", "4x4", path("in.raw"), "/dev/null"}), 0) << errors();
  struct stat device {};
  ASSERT_EQ(stat("/dev/null", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// Raw frames replace an existing file, as before video files came in; only
// those need --overwrite.
TEST_F(CliTest, RawOutputReplacesAnExistingFile) {
  writeFile(path("in.raw"), rawFrames(4, 4, 2));
  writeFile(path("out.raw"), "old");
  EXPECT_EQ(run({"--raw", "4x4", path("in.raw"), path("out.raw")}), 0) << errors();
  EXPECT_EQ(readFile(path("out.raw")).size(), 2u * 4 * 4 * 4);
}

TEST_F(CliTest, FullDeviceIsAWriteError) {
  writeFile(path("in.raw"), rawFrames(64, 64, 4));
  // Inside the group the command's own redirection wins over runShell's.
  EXPECT_EQ(runShell("{ " + commandLine(TAVIK_CLI, {"--raw", "64x64", path("in.raw"), "-"}) +
                     " >/dev/full; }"),
            1);
  EXPECT_NE(errors().find("cannot write output '-': No space left on device"), std::string::npos)
      << errors();
}

}  // namespace
