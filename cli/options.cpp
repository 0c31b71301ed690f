/*
 * Turns the command line into one checked Options value and builds the usage text from the same
 * setting table that the parser searches. parseOptions takes the arguments in order through an
 * Arguments cursor, handles the general options itself, offers the others to the filter parser and
 * then the video parser, and keeps plain words as file names. Values are checked as they are read,
 * while clashes between options are judged after the loop, when their order no longer matters. Bad
 * input ends in a UsageError. filterThreads and stepThreads work out thread counts from the
 * finished Options.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cli/errors.h"
#include "engine/worker_pool.h"
#include "settings/digits_text.h"
#include "settings/frame_size_text.h"
#include "settings/presets.h"
#include "settings/setting_table.h"

namespace {

// frontEnds is a set of bits. The usage text and parseFilterOption both ask here, so a setting
// without the commandLine bit is neither listed nor accepted.
bool shownHere(const SettingOption& option) {
  return (option.frontEnds & shownIn::commandLine) != 0;
}

// A pass is on by default; its option switches it off.
std::string optionOf(const SettingOption& option) {
  // parseFilterOption compares arguments with this same spelling, so a pass has only its --no-
  // form: the bare name is an unknown option.
  if (option.kind == SettingKind::onOff) return std::string("--no-") + option.name;
  return std::string("--") + option.name;
}

// An option and its meaning, in the usage text's two columns.
std::string usageLine(const std::string& option, const std::string& meaning) {
  std::string line = "  " + option;
  // Column 26 is also where the meanings start in the fixed lines of usageText, so the two must
  // change together. "--preset NAME" takes 15 characters with its indent and gets 11 spaces; an
  // option that reaches the column still gets one, from size() + 1.
  line.resize(std::max<std::size_t>(26, line.size() + 1), ' ');
  return line + meaning + "\n";
}

// The preset, then the settings with a value, then the passes' switches.
std::string filterUsage() {
  // One walk fills both strings, so each group keeps the table's order although the values are
  // printed before the switches.
  std::string values;
  std::string switches;
  for (const SettingOption& option : settingTable) {
    if (!shownHere(option)) continue;
    const std::string what = option.what;
    if (option.kind == SettingKind::onOff) {
      switches += usageLine(optionOf(option), "switch the " + what + " off");
    } else {
      const char* placeholder = option.kind == SettingKind::number ? " X" : " N";
      values += usageLine(optionOf(option) + placeholder,
                          what + ", " + settingRangeText(option) + " (default " +
                              settingValueText(option, option.defaultValue) + ")");
    }
  }
  return usageLine("--preset NAME", presetNames(", ")) + values + switches;
}

}  // namespace

// The header's extern declaration is what lets other source files see this: a const at namespace
// scope is otherwise local to its own file.
const char* const usageLines =
    "usage: tavik-denoise INPUT OUTPUT [options]\n"
    "       tavik-denoise --output-dir DIR [options] INPUT...\n"
    "       tavik-denoise --raw WIDTHxHEIGHT [options] INPUT OUTPUT\n";

// Put together at start-up, since the initialiser calls functions. What filterUsage reads must
// therefore not wait for a dynamic initialiser in another source file, whose order against this
// one is not fixed.
const std::string usageText =
    std::string(usageLines) +
    "Denoises a video file (any FFmpeg reads; the container of OUTPUT from its extension),\n"
    "several into a folder, or raw 32-bit frames (blue, green, red, unused; rows top\n"
    "first, packed) with --raw, where INPUT and OUTPUT may be '-' for standard input and\n"
    "output. Options take their value as the next argument or after '=' (--crf=20);\n"
    "after '--' every argument is a file name, even one that starts with '-'.\n"
    "filter:\n" +
    filterUsage() +
    "video files:\n"
    "  --crf N                 quality of the encoder's constant-rate mode (default 18)\n"
    "  --codec NAME            FFmpeg video encoder, or the format: h264, hevc, vp9, av1\n"
    "                          (default libx264, libvpx-vp9 for .webm)\n"
    "  --encoder-preset NAME   the encoder's speed: ultrafast to veryslow (libx264,\n"
    "                          libx265), good, best or realtime (libvpx-vp9), a number\n"
    "                          (libsvtav1, libaom-av1, librav1e)\n"
    "  --encoder-options LIST  the encoder's own options by FFmpeg's names, NAME=VALUE\n"
    "                          pairs separated by ':', such as profile=dnxhr_hq or g=50\n"
    "  --pix-fmt NAME          the output's pixel format (default: 8-bit, like the input's)\n"
    "  --apply-rotation        turn the denoised frames as players show the input, for\n"
    "                          containers that cannot store its rotation (.mkv, .webm)\n"
    "  --lossless              FFV1 in .mkv or .avi: exact 8-bit RGB\n"
    "  --audio-codec NAME      FFmpeg audio encoder, or the format (mp3), or copy\n"
    "                          (default: copy where the container holds it, Opus for .webm)\n"
    "  --audio-bitrate RATE    bits a second for --audio-codec, such as 128k\n"
    "  --no-audio              leave the audio out\n"
    "  --no-subtitles          leave the subtitles out\n"
    "  --start TIME            begin at TIME: seconds (12.5), MM:SS or HH:MM:SS\n"
    "  --duration TIME         denoise this long\n"
    "  --frames N              denoise at most N frames\n"
    "  --preview N             N frames into FFV1 and the picture of the last, OUTPUT.png\n"
    "  --compare FILE          one frame as a .png or .jpg, input left and output right\n"
    "  --compare-frame N       the frame for --compare, counted from 0 (default 0)\n"
    "  --keep-going            past damage: write the frames that decode, report each\n"
    "                          damaged place, and end with status 1\n"
    "  --reference CLEAN       print the PSNR of input and output against a clean clip\n"
    "  --output-dir DIR        write each INPUT into DIR (made with its parents) under its\n"
    "                          own name\n"
    "  --container EXT         with --output-dir, the outputs' extension (such as mkv) in\n"
    "                          place of their inputs'\n"
    "  --jobs N                with --output-dir, denoise N inputs at a time (default 1)\n"
    "all:\n"
    "  --threads N             at most N threads each for the filter (up to " +
    std::to_string(mostFrameThreads) + "), decoding,\n" +
    "                          the colour conversions and encoding (default: one a core,\n"
    "                          shared by the --jobs, and TAVIK_THREADS=N in the environment\n"
    "                          for the filter's); 1 does one step after another on one thread\n"
    "  --quiet                 no progress line, notices, summary or encoder logs; only\n"
    "                          errors\n"
    "  --overwrite             replace an existing OUTPUT or FILE, keeping its permissions;\n"
    "                          a symbolic link stays, and the file it names is replaced\n"
    "                          (raw frames always replace)\n"
    "  --version               show the version\n"
    "  --help                  show this text\n";

namespace {

// Empty text is refused, which is how parseTime turns down "12." with nothing after its point.
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Decimal digits to a value no larger than `limit`; false when out of range.
bool parseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
  const std::optional<std::uint64_t> digits = digitsValue(text, limit);
  // A refused text also leaves 0 here, so callers must look at the result to tell it from a real
  // 0.
  value = digits.value_or(0);
  return digits.has_value();
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Unlike filterThreads, this leaves TAVIK_THREADS out and hands a 0 on unresolved.
int stepThreads(const Options& options) {
  return options.threads != 0 ? options.threads : options.jobShare;
}

int filterThreads(const Options& options) {
  // The first choice that is not 0 wins: with no --threads, 4 from the environment and a job share
  // of 2, the filter gets 4. The list is built in full before the loop starts, so the environment
  // is read even when --threads decides.
  for (const int choice : {options.threads, threadsFromEnvironment(), options.jobShare}) {
    if (choice != 0) return choice;
  }
  return processorsAvailable();
}

void parseSize(const std::string& text, std::int32_t& width, std::int32_t& height) {
  const FrameSizeText size =
      readFrameSize(text, static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()));
  // The throw comes before the assignments, so a bad size leaves the caller's width and height as
  // they were. Options::raw() takes a width other than 0 to mean raw frames.
  if (!size.error.empty()) throw UsageError(size.error);
  width = size.width;
  height = size.height;
}

namespace {

// The arguments in order; an option's value is the argument after it, or
// the text after '=' in --option=value.
class Arguments {
 public:
  // Only a reference is kept: the list must outlive this object and stay unchanged while it is
  // read.
  explicit Arguments(const std::vector<std::string>& list) : list_(list) {}
  bool done() const { return at_ >= list_.size(); }
  std::string next() {
    // Catches a value that the previous option left behind, as in --quiet=1. The caller must have
    // seen done() return false, since the read below has no check of its own.
    checkValueTaken();
    std::string argument = list_[at_++];
    // Only the first '=' splits, so --encoder-options=profile=high gives the option
    // --encoder-options and the value "profile=high". A plain file name such as a=b.mp4 lacks the
    // leading dashes and stays whole.
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached_ = argument.substr(equals + 1);
      argument.resize(equals);
    }
    option_ = argument;
    return argument;
  }
  std::string valueOf(const std::string& option) {
    // An attached value is used even when it is empty: --codec= yields "" and does not take the
    // next argument. It has to be reset once read, or the next checkValueTaken would report it as
    // unwanted.
    if (attached_) {
      std::string value = std::move(*attached_);
      attached_.reset();
      return value;
    }
    if (done()) throw UsageError("option " + option + " needs a value");
    // The next argument is the value whatever it looks like, so --codec --quiet names a codec
    // "--quiet".
    return list_[at_++];
  }
  // An option that takes no value was given one with '='.
  void checkValueTaken() const {
    if (attached_) throw UsageError("option " + option_ + " takes no value");
  }
  // What follows "--": file names, whatever they start with.
  std::vector<std::string> rest() {
    // "--=x" is split like an option and arrives here as "--" with a value, which this refuses.
    // Moving at_ to the end afterwards makes done() true and so ends the loop in parseOptions.
    checkValueTaken();
    std::vector<std::string> names(list_.begin() + static_cast<std::ptrdiff_t>(at_), list_.end());
    at_ = list_.size();
    return names;
  }

 private:
  const std::vector<std::string>& list_;
  std::size_t at_ = 0;
  std::string option_;
  std::optional<std::string> attached_;
};

double parseCrf(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod stops at the first character it cannot use, so end must reach the end of the text:
  // "18x" fails. Empty text would pass that test, hence its own check, and isfinite turns away
  // "inf" and "nan", which strtod accepts.
  if (text.empty() || end != begin + text.size() || !std::isfinite(value) || value < 0.0) {
    throw UsageError("invalid --crf " + quoted(text) + ": expected a number, 0 or more");
  }
  return value;
}

// The comparison picture's format, from its name: .png, .jpg or .jpeg.
bool pictureIsJpeg(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A name without a dot gives an empty extension and is refused below. With a dot only in a
  // folder, "a.b/shot" gives "b/shot", which matches no format either.
  std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char. "shot.JPG" counts as a JPEG.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return false;
  if (extension == "jpg" || extension == "jpeg") return true;
  throw UsageError("--compare " + quoted(path) + ": name a picture ending in .png, .jpg or .jpeg");
}

// Bits a second, as FFmpeg's users write them: 128000, 128k, 1.5M.
std::int64_t parseBitRate(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  const std::string unit(end);
  if (unit == "k" || unit == "K") value *= 1e3;
  if (unit == "M") value *= 1e6;
  const bool known = unit.empty() || unit == "k" || unit == "K" || unit == "M";
  // The range applies after the unit: "1.5M" becomes 1500000 and passes, while a bare "128" is
  // below 1000 and fails. As 0 can never be returned, it stays free to mean that no
  // --audio-bitrate was given.
  if (end == begin || !known || !std::isfinite(value) || value < 1000 || value > 1e9) {
    throw UsageError("invalid --audio-bitrate " + quoted(text) +
                     ": expected bits a second from 1k to 1000M, such as 128k");
  }
  return static_cast<std::int64_t>(value);
}

// A positive whole number no larger than `limit`.
std::int64_t parseCount(const std::string& option, const std::string& text, std::int64_t limit) {
  std::uint64_t value = 0;
  // Zero is refused apart from the range, because Options keeps 0 in preview for "not given". The
  // limit must be positive to survive the cast, and the value then fits back into the signed
  // result.
  if (!parseDecimal(text, static_cast<std::uint64_t>(limit), value) || value == 0) {
    throw UsageError("invalid " + option + " " + quoted(text) +
                     ": expected a whole number from 1 to " + std::to_string(limit));
  }
  return static_cast<std::int64_t>(value);
}

// A point or length of time in microseconds: seconds (12.5), MM:SS or
// HH:MM:SS, each with a fraction of a second.
std::int64_t parseTime(const std::string& option, const std::string& text) {
  const UsageError invalid("invalid " + option + " " + quoted(text) +
                           ": expected seconds (such as 12.5), MM:SS or HH:MM:SS");
  const std::size_t dot = text.find('.');
  // Without a point, dot is npos and substr takes the whole text, with "0" standing in for the
  // fraction.
  const std::string clock = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "0" : text.substr(dot + 1);
  if (!allDigits(fraction)) throw invalid;
  std::int64_t seconds = 0;
  int fields = 0;
  for (std::size_t begin = 0;;) {
    const std::size_t colon = clock.find(':', begin);
    std::uint64_t value = 0;
    // The first field may exceed 59, so "90:00" is 5400 seconds, but later ones may not: "1:90"
    // fails. At the last field colon is npos, and substr cuts the huge length down to what is
    // left. The limit on each field also keeps the result in range: 1000000000 hours are 3.6e18
    // microseconds, below the 9.2e18 that 64 signed bits hold.
    const bool valid = parseDecimal(clock.substr(begin, colon - begin), 1000000000, value) &&
                       (fields == 0 || value < 60) && ++fields <= 3;
    if (!valid) throw invalid;
    // Each further field makes the earlier ones sixty times larger: "1:02:03" goes 1, 62, 3723.
    seconds = seconds * 60 + static_cast<std::int64_t>(value);
    if (colon == std::string::npos) break;
    begin = colon + 1;
  }
  std::int64_t micros = seconds * 1000000;
  std::int64_t scale = 100000;
  // The first digit counts 100000 microseconds, the next 10000, and so on: "12.5" ends as
  // 12500000. After six digits scale reaches 0 and the rest is dropped, not rounded, though
  // allDigits has checked it too.
  for (std::size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10) {
    micros += (fraction[i] - '0') * scale;
  }
  return micros;
}

// FFmpeg's codecs take no more than some dozens; more would only queue.
constexpr std::uint64_t mostThreads = 256;

int parseThreadCount(const std::string& text) {
  std::uint64_t value = 0;
  // Zero is refused because Options::threads uses it for "no --threads given".
  if (!parseDecimal(text, mostThreads, value) || value == 0) {
    throw UsageError("invalid --threads " + quoted(text) + ": expected a number from 1 to " +
                     std::to_string(mostThreads));
  }
  return static_cast<int>(value);
}

std::int64_t parseFrameNumber(const std::string& text) {
  std::uint64_t value = 0;
  // Frames count from 0, so 0 is valid here, unlike in parseCount. The limit is the largest signed
  // value, which makes the cast below lossless.
  if (!parseDecimal(text, std::numeric_limits<std::int64_t>::max(), value)) {
    throw UsageError("invalid --compare-frame " + quoted(text) +
                     ": expected a frame number, 0 or more");
  }
  return static_cast<std::int64_t>(value);
}

// A setting's value; throws UsageError naming the bad text.
double parseSetting(const SettingOption& option, const std::string& text) {
  const std::optional<double> value = settingFromText(option, text);
  if (!value) {
    throw UsageError("invalid " + std::string(option.name) + " " + quoted(text) + ": expected " +
                     settingExpectation(option));
  }
  return *value;
}

// True when `option` is one of the filter's; reads its value.
bool parseFilterOption(const std::string& option, Arguments& arguments, FilterSettings& s) {
  if (option == "--preset") {
    const std::string name = arguments.valueOf(option);
    const std::optional<Preset> preset = findPreset(name);
    if (!preset)
      throw UsageError("unknown preset " + quoted(name) + ": expected one of " + presetNames(", "));
    applyPreset(*preset, s);
    // A preset turns both passes on again, so a --no- switch holds only when it comes after
    // --preset.
    s.temporalEnabled = s.spatialEnabled = 1;
    return true;
  }
  for (const SettingOption& setting : settingTable) {
    if (!shownHere(setting) || option != optionOf(setting)) continue;
    const bool switchedOff = setting.kind == SettingKind::onOff;
    // A switch never calls valueOf, so a value attached to it with '=' stays behind and is refused
    // at the next checkValueTaken.
    setSetting(s, setting.field,
               switchedOff ? 0.0 : parseSetting(setting, arguments.valueOf(option)));
    return true;
  }
  return false;
}

// True when `option` applies to video files only; reads its value.
bool parseVideoOption(const std::string& option, Arguments& arguments, VideoOptions& v) {
  // Nothing is taken from arguments until a name matches, so after a false result the caller can
  // go on testing the same argument. A repeated option replaces its earlier value, except
  // --encoder-options, which adds to a list.
  if (option == "--crf") {
    v.crf = parseCrf(arguments.valueOf(option));
  } else if (option == "--codec") {
    v.codec = arguments.valueOf(option);
  } else if (option == "--encoder-preset") {
    v.encoderPreset = arguments.valueOf(option);
  } else if (option == "--encoder-options") {
    v.encoderOptions.push_back(arguments.valueOf(option));
    if (v.encoderOptions.back().empty())
      throw UsageError("--encoder-options needs NAME=VALUE pairs, such as profile=high:g=50");
  } else if (option == "--pix-fmt") {
    v.pixelFormat = arguments.valueOf(option);
  } else if (option == "--lossless") {
    v.lossless = true;
  } else if (option == "--compare") {
    v.comparePath = arguments.valueOf(option);
    // The format is settled while parsing, so a wrong extension stops the run before work begins.
    v.compareJpeg = pictureIsJpeg(v.comparePath);
  } else if (option == "--compare-frame") {
    v.compareFrame = parseFrameNumber(arguments.valueOf(option));
  } else if (option == "--reference") {
    v.referencePath = arguments.valueOf(option);
  } else if (option == "--start") {
    v.start = parseTime(option, arguments.valueOf(option));
  } else if (option == "--duration") {
    v.duration = parseTime(option, arguments.valueOf(option));
    // A start of 0 is fine, but a length of 0 is not. The test reads the parsed value, so "0:00"
    // and "0.0000001", whose seventh decimal is dropped, are refused as well.
    if (*v.duration == 0) throw UsageError("--duration 0 leaves no frame to denoise");
  } else if (option == "--frames") {
    v.frames =
        parseCount(option, arguments.valueOf(option), std::numeric_limits<std::int64_t>::max());
  } else if (option == "--preview") {
    v.preview =
        parseCount(option, arguments.valueOf(option), std::numeric_limits<std::int64_t>::max());
  } else if (option == "--keep-going") {
    v.keepGoing = true;
  } else if (option == "--apply-rotation") {
    v.applyRotation = true;
  } else if (option == "--audio-codec") {
    v.streams.audioCodec = arguments.valueOf(option);
  } else if (option == "--audio-bitrate") {
    v.streams.audioBitRate = parseBitRate(arguments.valueOf(option));
  } else if (option == "--no-audio") {
    v.streams.noAudio = true;
  } else if (option == "--no-subtitles") {
    v.streams.noSubtitles = true;
  } else {
    return false;
  }
  return true;
}

// Reads Options without changing them and throws at the first clash. It must run before
// previewSettings, which sets lossless: in the other order, --preview with --crf would be reported
// as a misuse of --lossless, which the user never gave.
void checkVideoOptions(const Options& options, const std::string& firstVideoOption,
                       bool compareFrameGiven) {
  const VideoOptions& v = options.video;
  // Only the first video option is named. From here on, a raw run has the defaults throughout
  // options.video.
  if (options.raw() && !firstVideoOption.empty())
    throw UsageError(firstVideoOption + " is for video files; it cannot be used with --raw");
  if (compareFrameGiven && v.comparePath.empty() && v.preview == 0)
    throw UsageError("--compare-frame needs --compare FILE.png");
  // crf is an optional, so this asks whether it was given, not whether it is 0: --crf 0 clashes
  // too.
  if (v.lossless && (v.crf || !v.codec.empty() || !v.pixelFormat.empty()))
    throw UsageError(
        "--lossless writes FFV1 in bgr0 and cannot be combined with --codec, --crf or --pix-fmt");
  if (v.preview != 0 && (v.frames || v.duration))
    throw UsageError("--preview N sets the number of frames: --frames and --duration do not apply");
  if (v.preview != 0 && (v.crf || !v.codec.empty() || !v.pixelFormat.empty()))
    throw UsageError(
        "--preview writes FFV1 and cannot be combined with --codec, --crf or --pix-fmt");
  // A preview counts as a range, since it stops after its N frames.
  const bool ranged = v.start || v.duration || v.frames || v.preview != 0;
  if (ranged && !v.referencePath.empty())
    throw UsageError(
        "--reference measures whole clips: it cannot be combined with --start, --duration, "
        "--frames or --preview");
  if (!options.outputDir.empty() &&
      (!v.comparePath.empty() || !v.referencePath.empty() || v.preview != 0))
    throw UsageError(
        "--compare, --reference and --preview are for one INPUT, not for --output-dir");
  if (options.jobs != 1 && options.outputDir.empty())
    throw UsageError("--jobs is for several inputs: add --output-dir DIR");
  if (!options.outputDir.empty() && options.raw())
    throw UsageError("--output-dir is for video files; it cannot be used with --raw");
  const StreamChoices& streams = v.streams;
  if (streams.noAudio && !streams.audioCodec.empty())
    throw UsageError("--no-audio leaves the audio out: --audio-codec has nothing to encode");
  // An empty audioCodec may turn out to be a copy, so a bit rate is accepted only with an encoder
  // named outright.
  if (streams.audioBitRate != 0 && (streams.audioCodec.empty() || streams.audioCodec == "copy"))
    throw UsageError("--audio-bitrate needs --audio-codec NAME: copied audio keeps its own");
  // With --output-dir, output is never filled in, and raw frames may go to standard output, so
  // both are let through.
  if (!options.raw() && options.outputDir.empty() && options.output == "-")
    throw UsageError("a video OUTPUT must be a file name: its extension chooses the container");
}

// An extension such as mkv (or .mkv): letters and digits, so that it names
// no other folder.
std::string parseContainer(const std::string& text) {
  // One leading dot is dropped, so ".mkv" becomes "mkv", while "..mkv" and "tar.gz" still hold a
  // dot and fail. The test for empty text is needed because all_of is true of an empty range.
  const std::string extension = text.rfind('.', 0) == 0 ? text.substr(1) : text;
  const bool plain =
      !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
      });
  if (!plain) {
    throw UsageError("invalid --container " + quoted(text) +
                     ": expected an extension such as mkv or mp4");
  }
  return extension;
}

// A preview is exact (FFV1) and comes with its picture: the last frame, where
// the temporal pass has had the most frames to work, beside OUTPUT's name.
void previewSettings(VideoOptions& v, const std::string& output, bool compareFrameGiven) {
  v.lossless = true;
  // Frames count from 0, so --preview 10 pictures frame 9 unless --compare-frame chose another.
  if (!compareFrameGiven) v.compareFrame = v.preview - 1;
  // A picture named with --compare keeps its own path and format.
  if (!v.comparePath.empty()) return;
  const std::size_t dot = output.rfind('.');
  const std::size_t slash = output.rfind('/');
  // A dot counts only after the last slash: "out/clip.mkv" gives "out/clip.png", but "a.b/clip"
  // has no extension and becomes "a.b/clip.png".
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  v.comparePath = (extension ? output.substr(0, dot) : output) + ".png";
}

}  // namespace

Options parseOptions(const std::vector<std::string>& list) {
  Options options;
  std::vector<std::string> files;
  std::string firstVideoOption;
  bool compareFrameGiven = false;
  Arguments arguments(list);
  while (!arguments.done()) {
    const std::string argument = arguments.next();
    // Parsing goes on after --help and --version, so a bad option later in the list still throws.
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--output-dir") {
      options.outputDir = arguments.valueOf(argument);
      if (options.outputDir.empty()) throw UsageError("--output-dir needs a folder name");
    } else if (argument == "--container") {
      options.container = parseContainer(arguments.valueOf(argument));
    } else if (argument == "--jobs") {
      options.jobs = parseCount(argument, arguments.valueOf(argument), 64);
    } else if (argument == "--threads") {
      options.threads = parseThreadCount(arguments.valueOf(argument));
    } else if (argument == "--raw") {
      parseSize(arguments.valueOf(argument), options.width, options.height);
    } else if (argument == "--overwrite") {
      options.overwrite = true;
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else if (parseFilterOption(argument, arguments, options.settings)) {
      continue;
    } else if (parseVideoOption(argument, arguments, options.video)) {
      // Kept for the --raw check, which must wait for the end of the loop because --raw may come
      // after the video options.
      if (firstVideoOption.empty()) firstVideoOption = argument;
      compareFrameGiven = compareFrameGiven || argument == "--compare-frame";
    } else if (argument == "--") {
      const std::vector<std::string> names = arguments.rest();
      files.insert(files.end(), names.begin(), names.end());
    } else if (argument.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + quoted(argument));
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option " + quoted(argument) +
                       "; for a file of that name, put -- before the file names");
    } else {
      files.push_back(argument);
    }
  }
  // next() checks only the option before it, so the last one needs this call: a closing --quiet=1
  // would otherwise pass.
  arguments.checkValueTaken();
  // Neither needs file names, so the checks that ask for them are skipped.
  if (options.help || options.version) return options;
  if (!options.outputDir.empty()) {
    if (files.empty()) throw UsageError("--output-dir DIR needs at least one INPUT");
    // This looks at the collected names, so a "-" placed after "--" is refused too.
    if (std::find(files.begin(), files.end(), "-") != files.end())
      throw UsageError("--output-dir names each output after its INPUT: '-' has no name");
    options.inputs = files;
    checkVideoOptions(options, firstVideoOption, compareFrameGiven);
    return options;
  }
  if (!options.container.empty())
    throw UsageError("--container is for --output-dir: OUTPUT's own extension names its container");
  if (files.size() != 2)
    throw UsageError("expected INPUT and OUTPUT, got " + std::to_string(files.size()) +
                     " file names; see tavik-denoise --help");
  options.input = files[0];
  options.output = files[1];
  checkVideoOptions(options, firstVideoOption, compareFrameGiven);
  // Follows the checks, which have already refused "-" as OUTPUT and --raw with --preview, so
  // there is a file name to derive the picture's from.
  if (options.video.preview != 0) previewSettings(options.video, options.output, compareFrameGiven);
  return options;
}
