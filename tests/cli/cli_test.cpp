// The command line as a user runs it: exit status, the one-line message, and
// what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "denoiser/denoiser.h"
#include "engine/kernels.h"
#include "engine/worker_pool.h"
#include "tests/support/command_fixture.h"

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

  // One random picture under a little noise a frame: still enough that the
  // temporal pass blends the frames with its history.
  std::string stillFrames(int width, int height, int frames) const {
    const std::string picture = rawFrames(width, height, 1);
    std::mt19937 random(2);
    std::string bytes;
    for (int frame = 0; frame < frames; ++frame) {
      for (char b : picture) bytes += static_cast<char>(b + static_cast<int>(random() % 3) - 1);
    }
    return bytes;
  }

  // Raw frames as the filter gives them on the caller's thread alone.
  static std::string denoised(const std::string& frames, int width, int height,
                              const FilterSettings& settings) {
    Denoiser filter;
    filter.settings() = settings;
    filter.useThreads(1);
    EXPECT_TRUE(filter.start(width, height, 4 * width));
    const std::size_t frameBytes = std::size_t{4} * width * height;
    std::vector<Pixel32> source(frameBytes / 4), destination(frameBytes / 4);
    std::string result(frames.size(), '\0');
    for (std::size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes) {
      std::memcpy(source.data(), frames.data() + at, frameBytes);
      filter.run(source.data(), destination.data());
      std::memcpy(&result[at], destination.data(), frameBytes);
    }
    return result;
  }
};

// The program between two pipes, with `assignment` (NAME=value, or empty) in
// place of any TAVIK_THREADS of ours: how many threads it has once its first
// frame is out, and all it writes.
struct PipedRun {
  int threads = 0;
  std::string output;
  int status = -1;
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

int threadsOf(pid_t process) {
  DIR* tasks = opendir(("/proc/" + std::to_string(process) + "/task").c_str());
  if (tasks == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

PipedRun runPiped(const std::string& assignment, std::vector<std::string> arguments,
                  const std::string& frames, std::size_t frameBytes) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "TAVIK_THREADS=", 14) != 0) environment.emplace_back(*variable);
  }
  if (!assignment.empty()) environment.push_back(assignment);
  arguments.insert(arguments.begin(), TAVIK_CLI);
  const std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    for (int end : {input[0], input[1], output[0], output[1]}) close(end);
    execve(TAVIK_CLI, argv.data(), envp.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  // The first frame in, and the first of its bytes out: the filter has started.
  PipedRun run;
  char byte = 0;
  if (write(input[1], frames.data(), frameBytes) == static_cast<ssize_t>(frameBytes) &&
      read(output[0], &byte, 1) == 1) {
    run.output += byte;
    run.threads = threadsOf(child);
  }
  std::thread rest([&] {
    const std::string after = frames.substr(frameBytes);
    (void)!write(input[1], after.data(), after.size());
    close(input[1]);
  });
  char buffer[4096];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, got);
  rest.join();
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
      {{"--raw", "8x8", in, "-out.raw"},
       2,
       "unknown option '-out.raw'; for a file of that name, put -- before the file names"},
      {{"--raw", "8x8", "--", in, out, "--threads"}, 2, "expected INPUT and OUTPUT, got 3"},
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
      {{"--raw", "8x8", "--threads", "257", in, out}, 2, "invalid --threads '257'"},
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

// A forced kernel set outside the table, or a thread count outside 1 to 64,
// is refused before any output, --threads or not; a set of the table (scalar,
// in every build), a count in range and empty values run.
TEST_F(CliTest, EnvironmentChoicesAreChecked) {
  struct Case {
    std::string assignment;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"TAVIK_KERNELS=neon", 2, "TAVIK_KERNELS=neon: no such kernel set (there are scalar"},
      {"TAVIK_KERNELS=SSE2", 2, "TAVIK_KERNELS=SSE2: no such kernel set"},
      {"TAVIK_KERNELS=scalar", 0, ""},
      {"TAVIK_KERNELS=", 0, ""},
      {"TAVIK_THREADS=0", 2, "TAVIK_THREADS=0: expected a number of threads from 1 to 64"},
      {"TAVIK_THREADS=65", 2, "TAVIK_THREADS=65: expected a number of threads from 1 to 64"},
      {"TAVIK_THREADS=x", 2, "TAVIK_THREADS=x: expected"},
      {"TAVIK_THREADS=-3", 2, "TAVIK_THREADS=-3: expected"},
      {"TAVIK_THREADS=64", 0, ""},
      {"TAVIK_THREADS=", 0, ""},
  };
  const std::string in = path("in.raw");
  const std::string out = path("out.raw");
  writeFile(in, rawFrames(8, 8, 2));
  for (const Case& c : cases) {
    for (const std::vector<std::string>& threads :
         {std::vector<std::string>{}, std::vector<std::string>{"--threads", "2"}}) {
      std::vector<std::string> arguments = {"--raw", "8x8", in, out};
      arguments.insert(arguments.begin(), threads.begin(), threads.end());
      std::remove(out.c_str());
      const std::string variable = c.assignment.substr(0, c.assignment.find('=') + 1);
      const std::string value = c.assignment.substr(variable.size());
      EXPECT_EQ(runShell(variable + shellQuoted(value) + " " + commandLine(TAVIK_CLI, arguments)),
                c.status)
          << c.assignment;
      if (c.status == 0) continue;
      EXPECT_EQ(errors().rfind("tavik-denoise: " + c.message, 0), 0u) << errors();
      EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << errors();
      EXPECT_FALSE(exists(out)) << c.assignment << " left an output";
    }
  }
}

// --threads bounds the filter's threads in --raw, else TAVIK_THREADS does,
// else there is one a processor; each gives the bytes of one thread, over
// frames of several bands where the history matters.
TEST_F(CliTest, FilterThreadsAsAskedGiveTheSameBytes) {
  // Also run with each vector kernel set forced (tests/CMakeLists.txt).
  if (const std::string why = kernelChoiceError(); !why.empty()) GTEST_SKIP() << why;
  std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    std::string assignment;
    std::vector<std::string> threads;
    int expected;
  };
  const Case cases[] = {
      {"", {"--threads", "1"}, 1},
      {"", {"--threads", "2"}, 2},
      {"", {"--threads=7"}, 7},
      {"", {"--threads", "256"}, mostFrameThreads},
      {"", {}, std::min(processorsAvailable(), mostFrameThreads)},
      {"TAVIK_THREADS=3", {}, 3},
      {"TAVIK_THREADS=3", {"--threads", "2"}, 2},
  };
  constexpr int width = 45, height = 67;
  const std::size_t frameBytes = std::size_t{4} * width * height;
  const std::string frames = stillFrames(width, height, 5);
  const std::string expected = denoised(frames, width, height, defaultFilterSettings);
  FilterSettings noHistory = defaultFilterSettings;
  noHistory.temporalEnabled = 0;
  ASSERT_TRUE(expected != denoised(frames, width, height, noHistory));
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--raw", "45x67", "-", "-"};
    arguments.insert(arguments.begin(), c.threads.begin(), c.threads.end());
    const PipedRun run = runPiped(c.assignment, arguments, frames, frameBytes);
    std::string shown = c.assignment;
    for (const std::string& a : c.threads) shown += " " + a;
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_EQ(run.threads, c.expected) << shown;
    EXPECT_TRUE(run.output == expected) << shown;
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

  FilterSettings settings = defaultFilterSettings;
  settings.temporalThreshold = 400;
  settings.spatialIntensity = 20.0;
  settings.spatialEnabled = 0;
  const std::string expected = denoised(frames, 10, 6, settings);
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
