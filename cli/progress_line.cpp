#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A few redraws a second are enough to read and cost nothing.
constexpr std::chrono::milliseconds redrawEvery{250};

}  // namespace

ProgressLine::ProgressLine(bool wanted, std::optional<std::int64_t> totalFrames)
    : shown_(wanted && isatty(STDERR_FILENO) == 1), total_(totalFrames) {}

ProgressLine::~ProgressLine() {
  if (!shown_ || done_ == 0) return;
  draw();
  std::fputc('\n', stderr);
}

void ProgressLine::frameDone() {
  ++done_;
  if (shown_ && Clock::now() - drawn_ >= redrawEvery) draw();
}

void ProgressLine::draw() {
  drawn_ = Clock::now();
  const double seconds = std::chrono::duration<double>(drawn_ - started_).count();
  const double rate = seconds > 0.0 ? done_ / seconds : 0.0;
  std::string line = "\rframe " + std::to_string(done_);
  // The container's count is an estimate for some formats: never show less than done.
  if (total_ && *total_ >= done_) line += " of " + std::to_string(*total_);
  char figures[64];
  std::snprintf(figures, sizeof figures, ", %.1f fps", rate);
  line += figures;
  if (total_ && *total_ >= done_ && rate > 0.0) {
    std::snprintf(figures, sizeof figures, ", %.0f s left", (*total_ - done_) / rate);
    line += figures;
  }
  line += "\033[K";  // clear what a longer earlier line left
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
