#include "cli/playback_check.h"

#include "cli/errors.h"
#include "cli/media_input.h"

namespace {

void decodeFirstAndLast(const std::string& path, const std::string& openedAs) {
  MediaInput written(path, "output", openedAs);
  FramePtr frame = newFrame();
  if (!written.nextFrame(*frame, nullptr)) throw IoError("it holds no video frame");
  const AVFormatContext& format = written.format();
  const std::int64_t start = format.start_time == AV_NOPTS_VALUE ? 0 : format.start_time;
  // A file that cannot seek is decoded to its end from here.
  const bool sought = format.duration > 0 && written.seek(start + format.duration);
  bool last = !sought;
  while (written.nextFrame(*frame, nullptr)) last = true;
  if (!last) throw IoError("its last frames do not decode");
}

}  // namespace

void checkPlayback(const std::string& path, const std::string& openedAs) {
  try {
    decodeFirstAndLast(path, openedAs);
  } catch (const IoError& error) {
    std::string why = error.what();
    const std::string named = "output '" + path + "'";
    if (why.rfind(named, 0) == 0) why.replace(0, named.size(), "it");
    throw IoError(named + " was written but does not play back, so it is not kept: " + why);
  }
}
