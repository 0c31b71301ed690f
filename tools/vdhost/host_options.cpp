/*
 * Reads the arguments in one pass from left to right and then checks the rules that involve
 * several options. A width of 0 stands for a run without --raw, and it decides how many file names
 * are wanted and whether frame options are allowed. The pitch is held back until the pass is over,
 * because its limits depend on the frame size, which may come later on the line. Problems found on
 * the way leave as UsageError, before any module is touched.
 */
#include "tools/vdhost/host_options.h"

#include <limits>

#include "engine/worker_pool.h"
#include "settings/frame_size_text.h"
#include "tools/vdhost/host_error.h"

// The limits in this text are written out by hand, so a change to mostFrameThreads, editorRowBytes
// or checkLayout needs a change here too.
const char* const hostUsage =
    "usage: vdhost MODULE [--info] [--configure SETTINGS] [--script LINE] [--save]\n"
    "              [--locale NAME]\n"
    "              [--raw WIDTHxHEIGHT [--pitch BYTES] [--top-down] [--negative-pitch]\n"
    "               [--copy] [--threads N] INPUT OUTPUT]\n"
    "Loads a filter module as the video editor does and drives its one filter.\n"
    "  --info             print the registered filter and the interface versions\n"
    "  --configure S      enter S in the filter's dialog and press OK, e.g.\n"
    "                     \"preset=Hard,temporal=0,spatial=1,threshold=40,intensity=2.5\"\n"
    "  --script LINE      run a saved settings line as the editor loads it, e.g.\n"
    "                     \"VirtualDub.video.filters.instance[0].Config(1,1,30,4.00);\"\n"
    "                     (--configure and --script apply in the order given)\n"
    "  --save             print the lines the editor saves for the filter\n"
    "  --locale NAME      run with the C library's locale NAME, e.g. German\n"
    "  --raw WxH          filter raw 32-bit frames (packed rows, top first) from\n"
    "                     INPUT into OUTPUT, handed over as the editor does: bottom\n"
    "                     row first, rows 4 * W bytes rounded up to 16 apart\n"
    "  --pitch BYTES      rows BYTES apart instead (a multiple of 4, at least 4 * W)\n"
    "  --top-down         hand the picture's top row over first\n"
    "  --negative-pitch   lay the rows out downwards through memory\n"
    "  --copy             filter with a copy of the instance, made while it runs,\n"
    "                     as the editor's filter list does\n"
    "  --threads N        let the filter share each frame among N threads (1 to 64),\n"
    "                     as TAVIK_THREADS=N in the editor's environment does\n";

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// A positive decimal number no larger than int32Max, or -1.
std::int64_t positiveNumber(const std::string& text) {
  // The largest accepted value, 2147483647, has ten digits. Stopping longer text here keeps the
  // sum far inside 64 bits, so the range can be tested once after the loop. Leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value <= int32Max ? value : -1;
}

int parseThreads(const std::string& text) {
  const std::int64_t threads = positiveNumber(text);
  // Malformed text arrives as -1 and gets the same message as a number out of range.
  if (threads < 1 || threads > mostFrameThreads) {
    throw UsageError("invalid --threads '" + text + "': expected a number from 1 to " +
                     std::to_string(mostFrameThreads));
  }
  return static_cast<int>(threads);
}

void parseSize(const std::string& text, HostOptions& options) {
  // The host describes a frame's size in bytes as a 32-bit number.
  const FrameSizeText size = readFrameSize(text, int32Max);
  if (!size.error.empty()) throw UsageError(size.error);
  options.width = size.width;
  options.height = size.height;
}

// The editor's row distance: four bytes a pixel, rounded up to a multiple of 16.
std::int64_t editorRowBytes(std::int32_t width) { return (4 * std::int64_t{width} + 15) / 16 * 16; }

// The product is taken in 64 bits, and its limit lets FrameBuffer give the size as a 32-bit
// number. The editor's default distance is checked as well: a frame 1 pixel wide and 200000000
// high has 800000000 bytes of pixels, but 3200000000 with rows 16 bytes apart.
void checkLayout(std::int64_t rowBytes, HostOptions& options) {
  if (rowBytes % 4 != 0 || rowBytes < 4 * options.width || rowBytes * options.height > int32Max) {
    throw UsageError("invalid --pitch " + std::to_string(rowBytes) +
                     ": expected a multiple of 4, at least " + std::to_string(4 * options.width) +
                     " for frames " + std::to_string(options.width) + " pixels wide, " +
                     "and frames of at most 2 GB");
  }
  options.layout.rowBytes = static_cast<std::int32_t>(rowBytes);
}

}  // namespace

HostOptions parseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  std::vector<std::string> files;
  std::int64_t pitch = 0;
  bool layoutGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--script --save"
    // makes "--save" the script line and not an option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError("option " + argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "--info") {
      options.info = true;
    } else if (argument == "--configure") {
      // Dialog entries and script lines share one list, which keeps the order in which they were
      // given.
      options.steps.push_back({SettingStep::Kind::dialog, value()});
    } else if (argument == "--script") {
      options.steps.push_back({SettingStep::Kind::script, value()});
    } else if (argument == "--locale") {
      options.locale = value();
    } else if (argument == "--save") {
      options.save = true;
    } else if (argument == "--copy") {
      options.copy = true;
    } else if (argument == "--threads") {
      options.threads = parseThreads(value());
    } else if (argument == "--raw") {
      parseSize(value(), options);
    } else if (argument == "--pitch") {
      const std::string& text = value();
      // positiveNumber rejects 0, which leaves 0 free to mean that no pitch was given.
      pitch = positiveNumber(text);
      if (pitch < 0) throw UsageError("invalid --pitch '" + text + "'");
      layoutGiven = true;
    } else if (argument == "--top-down") {
      options.layout.topRowFirst = layoutGiven = true;
    } else if (argument == "--negative-pitch") {
      options.layout.descending = layoutGiven = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + argument + "'");
    } else {
      // A lone "-" is counted as a file name too.
      files.push_back(argument);
    }
  }
  const std::size_t wanted = options.width == 0 ? 1 : 3;
  if (files.size() != wanted) {
    throw UsageError(options.width == 0 ? "expected MODULE (and --raw WxH INPUT OUTPUT to filter)"
                                        : "expected MODULE INPUT OUTPUT with --raw");
  }
  // These options only affect the filtering of frames, so without --raw they are refused instead
  // of being silently ignored.
  if (options.width == 0 && (layoutGiven || options.copy || options.threads != 0)) {
    throw UsageError("--pitch, --top-down, --negative-pitch, --copy and --threads need --raw WxH");
  }
  // For a width of 5 the default is (20 + 15) / 16 * 16 = 32 bytes; for a width of 4 it stays at
  // 16.
  if (options.width != 0) checkLayout(pitch != 0 ? pitch : editorRowBytes(options.width), options);
  options.modulePath = files[0];
  if (wanted == 3) {
    options.input = files[1];
    options.output = files[2];
  }
  return options;
}
