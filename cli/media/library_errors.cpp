/*
 * Installs a log callback that sorts FFmpeg's error lines by the kind of component that logged
 * them and keeps one message for each of three groups. The take functions hand a message over and
 * empty its slot, so that the next error of that group can be kept. Callback and take functions
 * share the slots under one mutex.
 */
#include "cli/media/library_errors.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::mutex guard;  // decoders log from their own threads
std::optional<std::string> firstError;
std::optional<std::string> muxerError;
std::optional<std::string> encoderError;

AVClassCategory categoryOf(void* context) {
  if (context == nullptr) return AV_CLASS_CATEGORY_NA;
  // A context that logs starts with a pointer to its AVClass, whatever its own type, so the first
  // field can be read blindly.
  const AVClass* kind = *static_cast<AVClass**>(context);
  if (kind == nullptr) return AV_CLASS_CATEGORY_NA;
  return kind->get_category != nullptr ? kind->get_category(context) : kind->category;
}

std::string itemName(void* context) {
  const AVClass* kind = *static_cast<AVClass**>(context);
  return kind->item_name != nullptr ? kind->item_name(context) : kind->class_name;
}

// Called by FFmpeg, from C: it must not throw.
extern "C" void keepInputError(void* context, int level, const char* format, va_list arguments) {
  const AVClassCategory category = categoryOf(context);
  const bool input = category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER;
  const bool encoder = category == AV_CLASS_CATEGORY_ENCODER;
  // Levels fall as severity rises: AV_LOG_ERROR is 16, so a warning (24) is dropped and a fatal
  // error (8) kept.
  if (level > AV_LOG_ERROR || !(input || encoder || category == AV_CLASS_CATEGORY_MUXER)) return;
  try {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = itemName(context) + ": " + text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    const std::lock_guard<std::mutex> lock(guard);
    std::optional<std::string>& kept = input ? firstError : encoder ? encoderError : muxerError;
    if (!kept) kept = std::move(message);
  } catch (...) {
    // Out of memory while logging: the damage still shows as a decode failure or a wrong end.
  }
}

}  // namespace

void captureLibraryErrors() { av_log_set_callback(keepInputError); }

std::optional<std::string> takeLibraryError() {
  const std::lock_guard<std::mutex> lock(guard);
  std::optional<std::string> taken = std::move(firstError);
  // A moved-from optional still holds a value: without the reset, later errors would be refused.
  firstError.reset();
  return taken;
}

std::optional<std::string> takeMuxerError() {
  const std::lock_guard<std::mutex> lock(guard);
  std::optional<std::string> taken = std::move(muxerError);
  muxerError.reset();
  return taken;
}

std::optional<std::string> takeEncoderError() {
  const std::lock_guard<std::mutex> lock(guard);
  std::optional<std::string> taken = std::move(encoderError);
  encoderError.reset();
  return taken;
}
