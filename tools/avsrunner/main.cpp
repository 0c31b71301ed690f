// avsrunner: the filter module in AviSynth+, a host nobody here wrote. Loads
// AviSynth+'s VDubFilter plug-in and the module, runs a script over a source
// clip of raw frames and writes the frames it asks for, in that order.
#include <avisynth_c.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/frame_size_text.h"
#include "tools/vdhost/host_error.h"
#include "tools/vdhost/raw_file.h"

namespace {

const char usage[] =
    "usage: avsrunner --host DIR --module MODULE --raw WIDTHxHEIGHT [--preroll N]\n"
    "                 [--script TEXT] [--frames N,N,...] INPUT OUTPUT\n"
    "  --host DIR       the folder of AviSynth+'s VDubFilter.dll\n"
    "  --module MODULE  the filter module, loaded as the script function TavikDenoise\n"
    "  --raw WxH        INPUT's frames: rows top first, four bytes a pixel (bgr0)\n"
    "  --preroll N      the frames VDubFilter runs before a frame it jumps to (default 0)\n"
    "  --script TEXT    the script, over the clip `source` (default TavikDenoise(source))\n"
    "  --frames LIST    the frames to ask for, in this order (default every frame in order)\n"
    "OUTPUT gets the script's frames in the order asked, as INPUT's are laid out.\n";

// What the command line asks for. The defaults here stand for options not given, and parseOptions
// takes a width still 0 to mean that --raw is missing.
struct RunnerOptions {
  std::string host, module, input, output;
  std::string script = "TavikDenoise(source)";
  std::int32_t width = 0, height = 0;
  int preroll = 0;
  std::vector<int> frames;  // empty: every frame in order
  bool framesGiven = false;
};

int numberOf(const std::string& text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test, since strtol stops at its end just as after a good number.
  // Trailing characters, as in "12x", are refused, and so is a number too big for long, which
  // strtol turns into its limit.
  if (text.empty() || *end != '\0' || value < 0 || value > 1000000) {
    throw UsageError(std::string("invalid ") + what + " '" + text + "'");
  }
  return static_cast<int>(value);
}

std::vector<int> frameList(const std::string& text) {
  std::vector<int> frames;
  std::size_t at = 0;
  // Runs once more when the text ends in a comma, so "1,2," fails on an empty last entry instead
  // of passing as two. Empty text fails in the same way, so a returned list has at least one
  // frame.
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    frames.push_back(numberOf(text.substr(at, comma - at), "--frames entry"));
    at = comma + 1;
  }
  return frames;
}

// Options and file names may be mixed in any order. A repeated option replaces the earlier value,
// and whatever does not start with two dashes counts as a file.
RunnerOptions parseOptions(const std::vector<std::string>& arguments) {
  RunnerOptions options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option.rfind("--", 0) != 0) {
      files.push_back(option);
      continue;
    }
    if (i + 1 == arguments.size()) throw UsageError(option + " needs a value");
    // The value is taken as it stands, even if it starts with dashes itself.
    const std::string& value = arguments[++i];
    if (option == "--host") {
      options.host = value;
    } else if (option == "--module") {
      options.module = value;
    } else if (option == "--raw") {
      const FrameSizeText size = readFrameSize(value, 1u << 30);
      if (!size.error.empty()) throw UsageError(size.error);
      options.width = size.width;
      options.height = size.height;
    } else if (option == "--preroll") {
      options.preroll = numberOf(value, "--preroll");
    } else if (option == "--script") {
      options.script = value;
    } else if (option == "--frames") {
      options.frames = frameList(value);
      options.framesGiven = true;
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  if (options.host.empty() || options.module.empty() || options.width == 0 || files.size() != 2) {
    throw UsageError("need --host, --module, --raw and INPUT OUTPUT");
  }
  options.input = files[0];
  options.output = files[1];
  return options;
}

// The source clip's frames, top row first, as the file holds them.
struct SourceFrames {
  std::int32_t width, height;
  std::vector<std::vector<std::uint8_t>> frames;

  std::size_t frameBytes() const { return static_cast<std::size_t>(width) * height * 4; }
};

// Holds the whole clip in memory, because the script may ask for its frames in any order. An input
// without a single frame is an error here, before AviSynth+ is started.
SourceFrames readFrames(const RunnerOptions& options) {
  SourceFrames source{options.width, options.height, {}};
  RawFile input(options.input, "rb");
  std::vector<std::uint8_t> frame(source.frameBytes());
  while (input.readFrame(frame.data(), frame.size())) source.frames.push_back(frame);
  if (source.frames.empty()) throw HostError("'" + options.input + "' holds no whole frame");
  return source;
}

// AviSynth's RGB32 rows are bottom first in memory, as the editor's are.
AVS_VideoFrame* AVSC_CC sourceFrame(AVS_FilterInfo* info, int n) {
  const auto& source = *static_cast<const SourceFrames*>(info->user_data);
  AVS_VideoFrame* frame = avs_new_video_frame_a(info->env, &info->vi, AVS_FRAME_ALIGN);
  BYTE* rows = avs_get_write_ptr_p(frame, AVS_DEFAULT_PLANE);
  // The pitch may be larger than a row's own bytes, so rows are copied one by one and not as a
  // block.
  const int pitch = avs_get_pitch_p(frame, AVS_DEFAULT_PLANE);
  const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
  const std::vector<std::uint8_t>& picture = source.frames[static_cast<std::size_t>(n)];
  for (std::int32_t y = 0; y < source.height; ++y) {
    // Turns the picture over: in a clip of 64 rows, memory row 0 gets picture row 63.
    std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                picture.data() + (source.height - 1 - y) * rowBytes, rowBytes);
  }
  return frame;
}

// These callbacks fill the filter's table for a clip without fields, sound or cache wishes.
// Freeing does nothing because the frames belong to run().
int AVSC_CC noParity(AVS_FilterInfo*, int) { return 0; }
int AVSC_CC noAudio(AVS_FilterInfo*, void*, int64_t, int64_t) { return 0; }
int AVSC_CC noCacheHints(AVS_FilterInfo*, int, int) { return 0; }
void AVSC_CC nothingToFree(AVS_FilterInfo*) {}

AVS_Value sourceClip(AVS_ScriptEnvironment* environment, SourceFrames& source) {
  AVS_FilterInfo* info = nullptr;
  AVS_Clip* clip = avs_new_c_filter(environment, &info, avs_void, 0);
  // With no child clip to take a format from, everything is set here. The zeroed audio fields mean
  // the clip has no sound.
  info->vi = AVS_VideoInfo{};
  info->vi.width = source.width;
  info->vi.height = source.height;
  // Raw frames carry no rate, so the script sees this fixed 25 a second.
  info->vi.fps_numerator = 25;
  info->vi.fps_denominator = 1;
  info->vi.num_frames = static_cast<int>(source.frames.size());
  info->vi.pixel_type = AVS_CS_BGR32;
  info->get_frame = sourceFrame;
  info->get_parity = noParity;
  info->get_audio = noAudio;
  info->set_cache_hints = noCacheHints;
  info->free_filter = nothingToFree;
  // Only a pointer: source must stay alive and in place for as long as AviSynth+ may ask for
  // frames.
  info->user_data = &source;
  AVS_Value value;
  avs_set_to_clip(&value, clip);
  // The value holds a reference of its own, so this one can go. The caller releases the value.
  avs_release_clip(clip);
  return value;
}

// A function's result, which must not be an error: AviSynth's text is the message.
AVS_Value invoked(AVS_ScriptEnvironment* environment, const char* name, AVS_Value arguments) {
  const AVS_Value result = avs_invoke(environment, name, arguments, nullptr);
  if (avs_is_error(result)) {
    // Copied before the release, because the text belongs to the result.
    const std::string message = avs_as_error(result);
    avs_release_value(result);
    throw HostError(message);
  }
  return result;
}

// The order matters: VDubFilter.dll brings the function LoadVirtualdubPlugin, which then registers
// the module under the name the scripts call.
void loadModule(AVS_ScriptEnvironment* environment, const RunnerOptions& options) {
  const std::string plugin = options.host + "\\VDubFilter.dll";
  avs_release_value(invoked(environment, "LoadPlugin", avs_new_value_string(plugin.c_str())));
  AVS_Value arguments[] = {avs_new_value_string(options.module.c_str()),
                           avs_new_value_string("TavikDenoise"),
                           avs_new_value_int(options.preroll)};
  avs_release_value(
      invoked(environment, "LoadVirtualdubPlugin", avs_new_value_array(arguments, 3)));
}

// The reverse of sourceFrame: takes bottom-first rows with their pitch and returns packed rows,
// top first. It relies on the clip having this size and four bytes a pixel, which scriptFrames
// checks beforehand.
std::vector<std::uint8_t> pictureOf(AVS_Clip* clip, int n, std::int32_t width,
                                    std::int32_t height) {
  AVS_VideoFrame* frame = avs_get_frame(clip, n);
  if (frame == nullptr) {
    const char* error = avs_clip_get_error(clip);
    throw HostError(error != nullptr ? error : "no frame " + std::to_string(n));
  }
  const BYTE* rows = avs_get_read_ptr_p(frame, AVS_DEFAULT_PLANE);
  const int pitch = avs_get_pitch_p(frame, AVS_DEFAULT_PLANE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> picture(rowBytes * height);
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(picture.data() + (height - 1 - y) * rowBytes,
                rows + static_cast<std::ptrdiff_t>(y) * pitch, rowBytes);
  }
  avs_release_video_frame(frame);
  return picture;
}

// The script's frames in the order asked for.
std::vector<std::vector<std::uint8_t>> scriptFrames(AVS_ScriptEnvironment* environment,
                                                    const RunnerOptions& options) {
  // The script finds its input in the variable source, so run() must have set that before.
  const AVS_Value result =
      invoked(environment, "Eval", avs_new_value_string(options.script.c_str()));
  if (!avs_is_clip(result)) {
    avs_release_value(result);
    throw HostError("the script gives no clip");
  }
  // The clip taken out has its own reference, so the value and the clip are released separately.
  AVS_Clip* clip = avs_take_clip(result, environment);
  avs_release_value(result);
  const AVS_VideoInfo& info = *avs_get_video_info(clip);
  std::vector<std::vector<std::uint8_t>> pictures;
  try {
    // A script that resizes or converts its clip stops here, since pictureOf would otherwise copy
    // rows of the wrong length.
    if (info.width != options.width || info.height != options.height ||
        info.pixel_type != AVS_CS_BGR32) {
      throw HostError("the script's clip is not RGB32 frames of the source's size");
    }
    std::vector<int> order = options.frames;
    // Adds nothing when --frames was given; otherwise the order is 0 up to the clip's last frame.
    for (int n = 0; !options.framesGiven && n < info.num_frames; ++n) order.push_back(n);
    for (const int n : order) {
      // Only the upper end needs a test, as numberOf has refused negative numbers.
      if (n >= info.num_frames) throw HostError("no frame " + std::to_string(n) + " in the clip");
      // A number listed twice is asked for twice: --frames 5,2,5 gives three pictures.
      pictures.push_back(pictureOf(clip, n, options.width, options.height));
    }
  } catch (...) {
    // The clip has to be let go before run() deletes the environment it lives in, also when a
    // frame fails.
    avs_release_clip(clip);
    throw;
  }
  avs_release_clip(clip);
  return pictures;
}

void writeFrames(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames) {
  RawFile output(path, "wb");
  for (const auto& frame : frames) output.writeFrame(frame.data(), frame.size());
  output.close();
}

void run(const RunnerOptions& options) {
  // Declared outside the try block and before the environment, so the frames outlive the filter
  // that points at them.
  SourceFrames source = readFrames(options);
  AVS_ScriptEnvironment* environment = avs_create_script_environment(AVISYNTH_INTERFACE_VERSION);
  if (environment == nullptr) throw HostError("AviSynth+ gave no script environment");
  std::vector<std::vector<std::uint8_t>> frames;
  try {
    // An environment can exist and still carry an error from its creation. The exception takes the
    // text before the environment is deleted.
    if (const char* error = avs_get_error(environment)) throw HostError(error);
    loadModule(environment, options);
    const AVS_Value clip = sourceClip(environment, source);
    avs_set_var(environment, "source", clip);
    // The script variable keeps the clip alive from here on.
    avs_release_value(clip);
    frames = scriptFrames(environment, options);
  } catch (...) {
    avs_delete_script_environment(environment);
    throw;
  }
  avs_delete_script_environment(environment);
  // OUTPUT is opened only now, with every frame in hand, so a script that fails leaves an existing
  // file as it was.
  writeFrames(options.output, frames);
}

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "avsrunner: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Keeps the C runtime from turning each line feed into a carriage return and a line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help counts only as the first argument: it prints to stdout and succeeds. No arguments at
    // all print the same text to stderr with the usage error status.
    if (arguments.empty() || arguments[0] == "--help") {
      std::fputs(usage, arguments.empty() ? stderr : stdout);
      return arguments.empty() ? exitUsageError : 0;
    }
    run(parseOptions(arguments));
    return 0;
  } catch (const UsageError& error) {
    // Bad arguments and failures during the run end in different statuses, so a calling script can
    // tell them apart.
    return fail(error.what(), exitUsageError);
  } catch (const std::exception& error) {
    return fail(error.what(), exitHostError);
  }
}
