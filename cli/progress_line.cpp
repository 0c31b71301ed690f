/*
 * Counts finished frames and turns the count, the media time and the output size into a status
 * line that overwrites itself on the terminal. The work calls frameDone after each frame, which
 * updates the figures every time but redraws only when the last drawing is old enough. The
 * destructor draws the final state, and summary builds its text from the same figures whether or
 * not the line is shown.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace {

// A few redraws a second are enough to read and cost nothing.
constexpr std::chrono::milliseconds redrawEvery{250};

// Fractions of a second are cut off, not rounded: 125.9 gives "2:05" and 3725 gives "1:02:05".
std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(seconds);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string sizeText(std::int64_t bytes) {
  char text[32];
  if (bytes < 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  } else if (bytes < 1000LL * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  }
  return text;
}

}  // namespace

ProgressLine::ProgressLine(bool wanted, std::optional<std::int64_t> totalFrames)
    : shown_(wanted && isatty(STDERR_FILENO) == 1), total_(totalFrames) {}

// Draws once more because the interval in frameDone may have skipped the last frames; with no
// frame done there is no line to end.
ProgressLine::~ProgressLine() {
  if (!shown_ || done_ == 0) return;
  draw();
  std::fputc('\n', stderr);
}

void ProgressLine::frameDone(double mediaSeconds, std::int64_t outputBytes) {
  ++done_;
  // A frame's length is taken as its distance from the frame before. A time that repeats or goes
  // back keeps the earlier estimate, as a negative length would spoil the totals.
  if (mediaSeconds > media_) frameSeconds_ = mediaSeconds - media_;
  media_ = mediaSeconds;
  bytes_ = outputBytes;
  if (shown_ && Clock::now() - drawn_ >= redrawEvery) draw();
}

double ProgressLine::elapsed() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

void ProgressLine::draw() {
  drawn_ = Clock::now();
  const double seconds = elapsed();
  const double rate = seconds > 0.0 ? done_ / seconds : 0.0;
  std::string line = "\rframe " + std::to_string(done_);
  // The container's count is an estimate for some formats: never show less than done.
  const bool known = total_ && *total_ >= done_;
  if (known) line += " of " + std::to_string(*total_);
  char figures[64];
  std::snprintf(figures, sizeof figures, ", %.1f fps, %s elapsed", rate,
                clockText(seconds).c_str());
  line += figures;
  // With 100 of 250 frames done at 20 a second, 150 / 20 = 7.5 seconds remain, shown as "0:07".
  if (known && rate > 0.0) line += ", " + clockText((*total_ - done_) / rate) + " left";
  std::snprintf(figures, sizeof figures, ", at %s of video, %s", clockText(media_).c_str(),
                sizeText(bytes_).c_str());
  line += figures;
  if (seconds > 0.0) {
    std::snprintf(figures, sizeof figures, ", %.2fx real time", (media_ + frameSeconds_) / seconds);
    line += figures;
  }
  line += "\033[K";  // clear what a longer earlier line left
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string ProgressLine::summary(std::int64_t outputBytes) const {
  const double seconds = elapsed();
  const double video = done_ > 0 ? media_ + frameSeconds_ : 0.0;
  char text[160];
  std::snprintf(text, sizeof text,
                "%lld frames (%.1f s of video) in %.1f s, %.1f fps, %.2fx real time, %s",
                static_cast<long long>(done_), video, seconds, seconds > 0 ? done_ / seconds : 0.0,
                seconds > 0 ? video / seconds : 0.0, sizeText(outputBytes).c_str());
  return text;
}
