// The command line's option parser on its own: what each argument list gives,
// or the usage error it ends with.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cli/errors.h"

namespace {

// One argument list and its expected outcome, which is one of two kinds: a list that is taken has
// an empty error and is judged by gives, while a refused one names part of the message and never
// needs gives, since parsing throws first.
struct OptionsCase {
  std::vector<std::string> arguments;
  std::string error;  // a part of the usage error; empty when the list is taken
  // The default accepts whatever was parsed, so error cases can leave it out. It also keeps the
  // function callable: an empty std::function would throw when the loop calls it.
  std::function<bool(const Options&)> gives = [](const Options&) { return true; };
};

// Compares all four filter settings together, so a case also fails when an option disturbs a
// setting it should leave alone. The intensity is compared exactly, so the parser has to arrive at
// the same double as the literal in the case.
bool settingsAre(const Options& o, std::uint32_t threshold, double intensity, int temporal,
                 int spatial) {
  const FilterSettings& s = o.settings;
  return s.temporalThreshold == threshold && s.spatialIntensity == intensity &&
         s.temporalEnabled == temporal && s.spatialEnabled == spatial;
}

// Times in the parsed options count microseconds, and digits beyond the sixth decimal are dropped,
// not rounded: 12.3456789 gives 12345678. The type is 64-bit because 32 signed bits would overflow
// after about 2147 seconds.
constexpr std::int64_t second = 1000000;

TEST(OptionParser, ReadsEachListOrNamesItsFault) {
  // Options apply from left to right, and a preset sets all four settings: --no-spatial before
  // --preset Careful is undone, while after --preset Hard it holds.
  const OptionsCase cases[] = {
      // The filter's settings: defaults, presets, and options after a preset.
      {{"in.mp4", "out.mkv"},
       "",
       [](const Options& o) {
         // No option is given here, so these are the defaults: threshold 30, intensity 4.0 and
         // both passes on.
         return settingsAre(o, 30, 4.0, 1, 1) && o.input == "in.mp4" && o.output == "out.mkv";
       }},
      {{"--preset", "medium FAST motion", "--threshold", "40", "a", "b"},
       "",
       [](const Options& o) { return settingsAre(o, 40, 20.0, 1, 1); }},
      {{"--no-temporal", "--no-spatial", "--preset", "Careful", "a", "b"},
       "",
       [](const Options& o) { return settingsAre(o, 30, 2.0, 1, 1); }},
      {{"--preset", "Hard", "--no-spatial", "--intensity=2.5", "a", "b"},
       "",
       [](const Options& o) { return settingsAre(o, 50, 2.5, 1, 0); }},
      {{"--threshold", "4294967295", "--intensity", "1e-300", "a", "b"},
       "",
       [](const Options& o) { return settingsAre(o, 4294967295u, 1e-300, 1, 1); }},
      {{"--preset", "Gentle", "a", "b"}, "unknown preset 'Gentle': expected one of Careful, "},
      {{"--threshold", "4294967296", "a", "b"},
       "invalid threshold '4294967296': expected an unsigned 32-bit integer (0 to 4294967295)"},
      {{"--threshold", "+5", "a", "b"}, "invalid threshold '+5'"},
      {{"--intensity", "0", "a", "b"},
       "invalid intensity '0': expected a finite number greater than 0"},
      {{"--intensity", "1e999", "a", "b"}, "invalid intensity '1e999'"},
      // Read as the editor's dialog reads it, which takes 0x10 as 0.
      {{"--intensity", "0x10", "a", "b"}, "invalid intensity '0x10'"},
      {{"--no-temporal=1", "a", "b"}, "option --no-temporal takes no value"},
      {{"--threshold"}, "option --threshold needs a value"},
      // Counts and times.
      {{"--frames", "9223372036854775807", "a", "b"},
       "",
       [](const Options& o) { return o.video.frames == std::numeric_limits<std::int64_t>::max(); }},
      {{"--frames", "20000000000000000000", "a", "b"},
       "invalid --frames '20000000000000000000': expected a whole number from 1"},
      {{"--frames", "0", "a", "b"}, "invalid --frames '0'"},
      {{"--start", "1:02:03.5", "--duration", "90", "a", "b"},
       "",
       [](const Options& o) {
         // 1:02:03.5 is 3600 + 120 + 3 = 3723 seconds and a half, so 3723500000; the plain 90 is
         // read as seconds.
         return o.video.start == 3723 * second + second / 2 && o.video.duration == 90 * second;
       }},
      {{"--start", "12.3456789", "a", "b"},
       "",
       [](const Options& o) { return o.video.start == 12345678; }},
      {{"--start", "1:60", "a", "b"}, "invalid --start '1:60': expected seconds"},
      {{"--start", "1:2:3:4", "a", "b"}, "invalid --start '1:2:3:4'"},
      {{"--duration", "0", "a", "b"}, "--duration 0 leaves no frame to denoise"},
      {{"--threads", "256", "a", "b"}, "", [](const Options& o) { return o.threads == 256; }},
      {{"--threads", "257", "a", "b"}, "invalid --threads '257': expected a number from 1 to 256"},
      {{"--audio-codec", "aac", "--audio-bitrate", "1.5M", "a", "b"},
       "",
       [](const Options& o) { return o.video.streams.audioBitRate == 1500000; }},
      {{"--audio-bitrate", "128k", "a", "b"}, "--audio-bitrate needs --audio-codec NAME"},
      // File names, and what goes with what.
      {{"--", "-in", "--out"},
       "",
       [](const Options& o) { return o.input == "-in" && o.output == "--out"; }},
      {{"-x", "a", "b"}, "unknown option '-x'; for a file of that name, put -- before"},
      {{"a"}, "expected INPUT and OUTPUT, got 1 file names"},
      {{"a", "-"}, "a video OUTPUT must be a file name"},
      {{"--raw", "8x8", "-", "-"},
       "",
       [](const Options& o) { return o.raw() && o.width == 8 && o.height == 8; }},
      {{"--raw", "8x8", "--crf", "20", "a", "b"}, "--crf is for video files; it cannot be used"},
      {{"--output-dir", "d", "--jobs", "3", "a", "b", "c"},
       "",
       [](const Options& o) {
         // With --output-dir every file name is an input, kept in the order given, so three names
         // are fine where the plain form wants exactly two.
         return o.outputDir == "d" && o.jobs == 3 &&
                o.inputs == std::vector<std::string>{"a", "b", "c"};
       }},
      {{"--jobs", "2", "a", "b"}, "--jobs is for several inputs: add --output-dir DIR"},
      {{"--container", "mkv", "a", "b"}, "--container is for --output-dir"},
      {{"--output-dir", "d", "--container", "../x", "a"}, "invalid --container '../x'"},
      {{"--output-dir", "d", "-"}, "'-' has no name"},
      {{"--lossless", "--crf", "1", "a", "b"}, "--lossless writes FFV1 in bgr0"},
      {{"--compare", "shot.gif", "a", "b"}, "name a picture ending in .png, .jpg or .jpeg"},
      {{"--compare-frame", "3", "a", "b"}, "--compare-frame needs --compare FILE.png"},
      // A preview is exact, and its picture is the last frame's, beside OUTPUT.
      {{"--preview", "5", "in.mp4", "dir.v2/look.mkv"},
       "",
       [](const Options& o) {
         // Frames count from 0, so the last of 5 is frame 4. Only the extension of the file name
         // changes: the dot in the folder dir.v2 must not be taken for its start.
         return o.video.lossless && o.video.compareFrame == 4 &&
                o.video.comparePath == "dir.v2/look.png";
       }},
      {{"--preview", "5", "--frames", "9", "a", "b.mkv"}, "--preview N sets the number of frames"},
      {{"--reference", "clean.mp4", "--start", "3", "a", "b"}, "--reference measures whole clips"},
  };
  // The checks are EXPECT, not ASSERT, so a failing case doesn't hide the ones after it.
  for (const OptionsCase& c : cases) {
    // Each argument is quoted in the failure message, so that one with spaces, such as a preset
    // name, still reads as one.
    std::string arguments;
    for (const std::string& argument : c.arguments) arguments += " '" + argument + "'";
    try {
      const Options options = parseOptions(c.arguments);
      // Reports a list that was taken though an error was expected. The default gives then passes,
      // so the case fails just once.
      EXPECT_TRUE(c.error.empty()) << arguments << ": taken, expected " << c.error;
      EXPECT_TRUE(c.gives(options)) << arguments;
    } catch (const UsageError& error) {
      // Reports a list that was refused though it should be taken. The search below can't catch
      // that, since an empty text is found at position 0 of any message.
      EXPECT_FALSE(c.error.empty()) << arguments << ": " << error.what();
      // Only a part has to match, so a case can quote just the start of a long message.
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
          << arguments << ": " << error.what();
    }
  }
}

}  // namespace
