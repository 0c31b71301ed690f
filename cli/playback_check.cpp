#include "cli/playback_check.h"

#include "cli/errors.h"
#include "cli/media_input.h"

namespace {

// True when a frame decodes after going to the last key frame.
bool decodesFromLastKeyFrame(const std::string& path, const std::string& openedAs, int threads) {
  MediaInput written(path, "output", openedAs, threads);
  const AVFormatContext& format = written.format();
  const std::int64_t start = format.start_time == AV_NOPTS_VALUE ? 0 : format.start_time;
  if (format.duration <= 0 || !written.seek(start + format.duration)) return false;
  FramePtr frame = newFrame();
  bool decoded = false;
  while (written.nextFrame(*frame, nullptr)) decoded = true;
  return decoded;
}

// Where seeking is not exact enough to land on the last frames (Ogg), the
// whole file is decoded.
void decodeFirstAndLast(const std::string& path, const std::string& openedAs, int threads) {
  MediaInput written(path, "output", openedAs, threads);
  FramePtr frame = newFrame();
  if (!written.nextFrame(*frame, nullptr)) throw IoError("it holds no video frame");
  if (decodesFromLastKeyFrame(path, openedAs, threads)) return;
  while (written.nextFrame(*frame, nullptr)) {
  }
}

}  // namespace

void checkPlayback(const std::string& path, const std::string& openedAs, int threads) {
  try {
    decodeFirstAndLast(path, openedAs, threads);
  } catch (const IoError& error) {
    std::string why = error.what();
    const std::string named = "output '" + path + "'";
    if (why.rfind(named, 0) == 0) why.replace(0, named.size(), "it");
    throw IoError(named + " was written but does not play back, so it is not kept: " + why);
  }
}
