// The command line's raw input: any argument list is either parsed or refused
// with a usage error, and any byte stream splits into whole frames plus a
// counted remainder, never more and never less.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/files/raw_frames.h"
#include "cli/options.h"

namespace {

// Each input serves two checks: parseArguments builds an argument list for parseOptions, and
// readFrames writes bytes to a file and reads them back through RawFrameReader. Both abort when a
// result breaks a rule. The file's name is made once and holds the process id, so that fuzzing
// processes running side by side do not write over each other's file; within one process each
// input replaces the contents left by the last.
const std::string& inputPath() {
  static const std::string path = "/tmp/tavik-raw-fuzz-" + std::to_string(getpid()) + ".raw";
  // As a static's initialiser this registers the removal once, however many inputs run. It must
  // stay below path: exit handlers run in reverse order, so the file is removed while the string
  // still exists.
  static const int removed = std::atexit([] { std::remove(path.c_str()); });
  (void)removed;
  return path;
}

// Every option of the command line, and values that sit on the edges of
// their ranges, so the parser's every branch is within reach.
const char* const optionWords[] = {"--raw",
                                   "--preset",
                                   "--threshold",
                                   "--intensity",
                                   "--no-temporal",
                                   "--no-spatial",
                                   "--overwrite",
                                   "-",
                                   "--",
                                   "--apply-rotation",
                                   "--audio-bitrate",
                                   "--audio-codec",
                                   "--codec",
                                   "--compare",
                                   "--compare-frame",
                                   "--container",
                                   "--crf",
                                   "--duration",
                                   "--encoder-options",
                                   "--encoder-preset",
                                   "--frames",
                                   "--help",
                                   "--jobs",
                                   "--keep-going",
                                   "--lossless",
                                   "--no-audio",
                                   "--no-subtitles",
                                   "--output-dir",
                                   "--pix-fmt",
                                   "--preview",
                                   "--quiet",
                                   "--reference",
                                   "--start",
                                   "--threads",
                                   "--version",
                                   "--threshold=",
                                   "--intensity=",
                                   "--crf=",
                                   "--start=",
                                   "--threads=",
                                   "640x360",
                                   "1x1",
                                   "0",
                                   "1",
                                   "-1",
                                   "20",
                                   "4081",
                                   "4294967296",
                                   "0.001",
                                   "1e308",
                                   "nan",
                                   "inf",
                                   "0x10",
                                   "Hard",
                                   "careful",
                                   "libx264",
                                   "mkv",
                                   "yuv420p",
                                   "veryfast",
                                   "1:30.5",
                                   "00:00:01.000"};

// About half of the arguments are words from the table and the rest random strings of up to 24
// bytes, so known options meet both fitting and senseless values. A UsageError is a proper
// outcome; an exception of another type leaves this function and stops the fuzzer.
void parseArguments(FuzzedDataProvider& data) {
  constexpr int wordCount = sizeof optionWords / sizeof optionWords[0];
  std::vector<std::string> arguments;
  const int count = data.ConsumeIntegralInRange<int>(0, 10);
  for (int a = 0; a < count; ++a) {
    if (!data.ConsumeBool()) {
      arguments.push_back(data.ConsumeRandomLengthString(24));
      continue;
    }
    std::string word = optionWords[data.ConsumeIntegralInRange<int>(0, wordCount - 1)];
    // Words ending in an equals sign carry their value in the same argument: "--crf=" with "20"
    // drawn gives "--crf=20". The drawn string may be empty, which tests an option with its value
    // left out.
    if (!word.empty() && word.back() == '=') word += data.ConsumeRandomLengthString(12);
    arguments.push_back(word);
  }
  try {
    const Options options = parseOptions(arguments);
    if (options.raw() && (options.width <= 0 || options.height <= 0)) std::abort();
    // Written as a negated comparison so that NaN aborts as well; a test for <= 0.0 would let it
    // through.
    if (!(options.settings.spatialIntensity > 0.0)) std::abort();
  } catch (const UsageError&) {
  }
}

void readFrames(FuzzedDataProvider& data) {
  // Frames are 4 to 256 bytes, small enough for a short input to hold several.
  const std::size_t frameBytes = 4 * data.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string content = data.ConsumeRemainingBytesAsString();
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  // A file that cannot be opened says nothing about the reader, so the input is passed over.
  if (file == nullptr) return;
  std::fwrite(content.data(), 1, content.size(), file);
  // Closing flushes the buffered bytes; the reader opened next would otherwise find the file
  // short.
  std::fclose(file);

  RawFrameReader reader(inputPath(), frameBytes);
  std::vector<unsigned char> frame(frameBytes);
  std::size_t frames = 0;
  while (reader.next(frame.data())) {
    // The frame must equal the content at its own offset. At the end substr gives fewer bytes than
    // a frame, so a frame made from an incomplete tail differs in length and aborts. This also
    // keeps the offset from passing the content's end.
    if (std::string(frame.begin(), frame.end()) !=
        content.substr(frames * frameBytes, frameBytes)) {
      std::abort();
    }
    ++frames;
  }
  // With 10 bytes and frames of 4, two frames and 2 left over add up to 10.
  if (frames * frameBytes + reader.leftoverBytes() != content.size()) std::abort();
  // The sum alone is not enough: a reader that stopped after one frame and counted 6 left over
  // would also reach 10. A remainder must be shorter than a frame.
  if (reader.leftoverBytes() >= frameBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // The arguments come first because readFrames consumes all the bytes that remain.
  parseArguments(data);
  readFrames(data);
  return 0;
}
