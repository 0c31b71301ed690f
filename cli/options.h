#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/filter_settings.h"

struct StreamChoices {
  std::string audioCodec;         // --audio-codec: an encoder, or "copy"; empty to decide
  std::int64_t audioBitRate = 0;  // --audio-bitrate in bits a second; 0 for the encoder's
  bool noAudio = false;
  bool noSubtitles = false;
};

// What only a video file (not raw frames) can have.
struct VideoOptions {
  std::optional<double> crf;  // --crf; the encoder's own scale
  std::string codec;          // --codec; empty for the default
  std::string pixelFormat;    // --pix-fmt; empty for an 8-bit one chosen from the input
  std::string encoderPreset;  // --encoder-preset: the encoder's speed; empty for its default
  std::vector<std::string> encoderOptions;  // --encoder-options, each as given
  bool lossless = false;                    // FFV1, exact 8-bit RGB
  std::string comparePath;                  // --compare FILE.png or FILE.jpg; empty for none
  bool compareJpeg = false;
  std::int64_t compareFrame = 0;
  std::string referencePath;             // --reference CLEAN; empty for none
  std::optional<std::int64_t> start;     // --start, microseconds from the file's start
  std::optional<std::int64_t> duration;  // --duration, microseconds
  std::optional<std::int64_t> frames;    // --frames: at most this many
  std::int64_t preview = 0;              // --preview N: frames into FFV1 and a picture
  bool keepGoing = false;                // --keep-going: past damage, with the frames that decode
  bool applyRotation = false;            // --apply-rotation: frames turned as players show them
  StreamChoices streams;                 // audio and subtitles
};

struct Options {
  bool help = false;
  bool version = false;
  std::int32_t width = 0;  // --raw WIDTHxHEIGHT; 0 for a video file
  std::int32_t height = 0;
  FilterSettings settings = defaultFilterSettings;
  VideoOptions video;
  bool overwrite = false;           // replace an existing OUTPUT
  bool quiet = false;               // no progress line, notices or summary
  bool progress = true;             // the progress line, on a terminal
  std::string input;                // "-" for standard input
  std::string output;               // "-" for standard output (raw frames only)
  std::string outputDir;            // --output-dir: one output a file of `inputs`
  std::string container;            // --container: with --output-dir, the outputs' extension
  std::vector<std::string> inputs;  // with --output-dir
  std::int64_t jobs = 1;            // --jobs: inputs denoised at a time
  int threads = 0;                  // --threads: at most, for each step and the filter; 0: none
  int jobShare = 0;                 // with --jobs: a job's share of the processors; 0: all

  bool raw() const { return width != 0; }
};

// Options in order, later ones overriding a preset's values. Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

// The most threads each of decoding, the conversions and encoding may take;
// 0 for one a processor.
int stepThreads(const Options& options);
// The filter's threads: --threads, else TAVIK_THREADS, else the job's share,
// else one a processor.
int filterThreads(const Options& options);

// The frame size of --raw; throws UsageError naming the bad text.
void parseSize(const std::string& text, std::int32_t& width, std::int32_t& height);

extern const std::string usageText;   // --help
extern const char* const usageLines;  // its first lines, the hint for a bare call
