/*
 * Parses option texts into name and value pairs, tries them on an encoder context that is never
 * opened, and later sets them on the real one. The EncoderOptions constructor does all the
 * checking, so bad input ends in a UsageError before encoding starts. What passes is kept in
 * pairs_, one entry for each name, for value(), setsRate() and applyTo() to read. refusedValue()
 * offers the same trial for a single value.
 */
#include "cli/media/encoder_options.h"

#include <algorithm>
#include <memory>

#include "cli/errors.h"
#include "cli/media/av_handles.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace {

// An option must carry both flags to be found, so audio and decoding options count as unknown.
constexpr int encoderOptionFlags = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;

// The names that choose how the encoder spends its bits: with one of them
// there is no default CRF, which would take precedence in x264.
constexpr const char* rateNames[] = {"b", "qp", "global_quality"};

struct DictionaryFree {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

std::vector<std::pair<std::string, std::string>> pairsOf(const std::string& text) {
  AVDictionary* parsed = nullptr;
  const int code = av_dict_parse_string(&parsed, text.c_str(), "=", ":", 0);
  // Owned before the checks, because a failed parse can leave the pairs read so far. Empty text is
  // no error and gives no pairs.
  const std::unique_ptr<AVDictionary, DictionaryFree> owned(parsed);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const AVDictionaryEntry* entry = nullptr;
       (entry = av_dict_get(parsed, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
    pairs.emplace_back(entry->key, entry->value);
  }
  const bool named =
      std::all_of(pairs.begin(), pairs.end(), [](const auto& pair) { return !pair.first.empty(); });
  if (code < 0 || !named) {
    throw UsageError("invalid --encoder-options '" + text +
                     "': expected NAME=VALUE pairs separated by ':', such as profile=high:g=50");
  }
  return pairs;
}

// The named values an option of `owner` takes, "a, b or c"; empty for none.
std::string namedValues(const void* owner, const AVOption& option) {
  if (option.unit == nullptr) return {};
  std::vector<std::string> names;
  for (const AVOption* named = nullptr; (named = av_opt_next(owner, named)) != nullptr;) {
    // FFmpeg lists an option's named values as constants among its options, tied to it by the same
    // unit.
    if (named->type == AV_OPT_TYPE_CONST && named->unit != nullptr &&
        std::string(named->unit) == option.unit) {
      names.emplace_back(named->name);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

// Named values make the clearest message, then a numeric range; other types fall back on FFmpeg's
// error text.
std::string expected(const void* owner, const AVOption& option, int code) {
  const std::string named = namedValues(owner, option);
  if (!named.empty()) return "expected " + named;
  // The limits are doubles, and std::to_string would write 51 as 51.000000.
  const auto whole = [](double value) { return std::to_string(static_cast<long long>(value)); };
  switch (option.type) {
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_UINT64:
      return "expected a whole number from " + whole(option.min) + " to " + whole(option.max);
    case AV_OPT_TYPE_BOOL:
      return "expected 1 or 0";
    default:
      return avErrorText(code);
  }
}

// Checked on an encoder that is never opened: the values that FFmpeg's option
// interface refuses (a name out of a list, a number out of range) fail here
// rather than once the work is under way.
std::string refusal(AVCodecContext& probe, const std::string& name, const std::string& value) {
  // The option may belong to the encoder's private settings rather than the context; `owner`
  // receives the object that has it, where its named values are found.
  void* owner = nullptr;
  const AVOption* option = av_opt_find2(&probe, name.c_str(), nullptr, encoderOptionFlags,
                                        AV_OPT_SEARCH_CHILDREN, &owner);
  // An unknown name counts as not refused, so the constructor looks for the name itself first.
  if (option == nullptr) return {};
  const int code = av_opt_set(&probe, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
  return code < 0 ? expected(owner, *option, code) : std::string();
}

}  // namespace

std::string refusedValue(const AVCodec& codec, const std::string& name, const std::string& value) {
  // The temporary context lives until refusal() has returned.
  return refusal(*newCodecContext(codec), name, value);
}

EncoderOptions::EncoderOptions(const std::vector<std::string>& texts, const AVCodec& codec,
                               const OwnNames& ownNames) {
  if (texts.empty()) return;
  const CodecContextPtr probe = newCodecContext(codec);
  for (const std::string& text : texts) {
    for (auto& [name, value] : pairsOf(text)) {
      if (av_opt_find(probe.get(), name.c_str(), nullptr, encoderOptionFlags,
                      AV_OPT_SEARCH_CHILDREN) == nullptr) {
        throw UsageError("--encoder-options: " + std::string(codec.name) + " has no option '" +
                         name + "' (ffmpeg -h encoder=" + codec.name + " lists them)");
      }
      // Comes after the lookup, so a name the encoder lacks is reported as missing instead of
      // pointing to an option of ours.
      for (const auto& [own, option] : ownNames) {
        if (name == own) throw UsageError("--encoder-options " + name + ": use " + option);
      }
      const std::string refused = refusal(*probe, name, value);
      if (!refused.empty()) {
        throw UsageError("invalid --encoder-options " + name + "='" + value + "' for " +
                         codec.name + ": " + refused);
      }
      // The old entry goes and the new one is added at the end: g=50, then bf=2, then g=25 leaves
      // bf=2, g=25, and applyTo() sets them in that order.
      pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                  [&](const auto& pair) { return pair.first == name; }),
                   pairs_.end());
      // Moved only here, since the messages and the comparison above still read both strings.
      pairs_.emplace_back(std::move(name), std::move(value));
    }
  }
}

std::optional<std::string> EncoderOptions::value(const std::string& name) const {
  for (const auto& [own, value] : pairs_) {
    if (own == name) return value;
  }
  return std::nullopt;
}

bool EncoderOptions::setsRate() const {
  return std::any_of(std::begin(rateNames), std::end(rateNames),
                     [this](const char* name) { return value(name).has_value(); });
}

int EncoderOptions::applyTo(AVCodecContext& encoder) const {
  for (const auto& [name, value] : pairs_) {
    const int code = av_opt_set(&encoder, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    // Stops at the first failure; the options before it stay set on the encoder.
    if (code < 0) return code;
  }
  return 0;
}
