// Settings for the video encoder by FFmpeg's own names (its AVOptions), as
// --encoder-options gives them: "profile=dnxhr_hq:g=50", NAME=VALUE pairs
// separated by ':', with '\' or single quotes around a ':' or '=' that is part
// of a value. They reach the encoder through FFmpeg's option interface, never
// a shell, and each name and value is checked against the encoder before any
// work.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Why the encoder's option `name` does not take `value` ("expected best,
// good or realtime"); empty when it does, or when there is no such option.
std::string refusedValue(const AVCodec& codec, const std::string& name, const std::string& value);

class EncoderOptions {
 public:
  // The options of our own that set a name of the encoder's: {"crf", "--crf"}.
  using OwnNames = std::vector<std::pair<std::string, std::string>>;

  EncoderOptions() = default;
  // Each text in order, later values replacing earlier ones. Throws
  // UsageError for text that is not pairs, a name the encoder lacks or one
  // that an option of ours sets, or a value the encoder does not take.
  EncoderOptions(const std::vector<std::string>& texts, const AVCodec& codec,
                 const OwnNames& ownNames);

  std::optional<std::string> value(const std::string& name) const;
  // A bit rate or a quantiser, in place of the default CRF.
  bool setsRate() const;
  // On an encoder not yet opened; FFmpeg's error code.
  int applyTo(AVCodecContext& encoder) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};
