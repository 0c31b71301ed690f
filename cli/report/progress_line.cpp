/*
 * Keeps the figures of a running job and draws them as one terminal line that is rewritten in
 * place. frameDone updates the figures and draws at intervals, while stage and end draw at once.
 * Each drawing collects its figures as ranked fields, which are dropped one by one until the text
 * fits. After end the destructor does nothing; without it, as when an error unwinds the run, the
 * destructor draws and closes the line.
 */
#include "cli/report/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A few redraws a second are enough to read and cost nothing.
constexpr std::chrono::milliseconds redrawEvery{250};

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

// The format must take exactly one double; text beyond 63 characters is cut.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The terminal's width; else COLUMNS, as shells set it; else the usual 80.
int terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  const int given = columns != nullptr ? std::atoi(columns) : 0;
  return given > 0 ? given : 80;
}

// The figures of the line in order, each with its rank: those that matter
// least (the highest rank) are left out first where the line does not fit.
class Fields {
 public:
  void add(int rank, std::string text) { fields_.push_back({rank, std::move(text)}); }

  // Drops fields for good, so a Fields object serves one drawing. The survivors keep the order in
  // which they were added, whatever their ranks.
  std::string within(int columns) {
    std::string line = joined();
    // The last field is not dropped but cut to the width below, so a very narrow terminal still
    // shows the start of the frame count.
    while (static_cast<int>(line.size()) > columns && fields_.size() > 1) {
      fields_.erase(
          std::max_element(fields_.begin(), fields_.end(),
                           [](const Field& a, const Field& b) { return a.rank < b.rank; }));
      line = joined();
    }
    if (static_cast<int>(line.size()) > columns)
      line.resize(static_cast<std::size_t>(std::max(columns, 0)));
    return line;
  }

 private:
  struct Field {
    int rank;
    std::string text;
  };
  std::string joined() const {
    std::string line;
    for (const Field& field : fields_) line += (line.empty() ? "" : ", ") + field.text;
    return line;
  }
  std::vector<Field> fields_;
};

}  // namespace

ProgressLine::ProgressLine(bool wanted, std::optional<std::int64_t> totalFrames)
    : shown_(wanted && isatty(STDERR_FILENO) == 1), total_(totalFrames) {}

ProgressLine::~ProgressLine() {
  // Once end has run, the line is already closed, and drawing again would print it twice.
  if (!shown_ || done_ == 0 || ended_) return;
  draw();
  std::fputc('\n', stderr);
}

void ProgressLine::frameDone(double mediaSeconds, std::int64_t outputBytes) {
  ++done_;
  // The gap to the previous frame stands for this frame's length. At 25 frames a second the 250th
  // frame starts at 9.96 s, and adding the 0.04 s gap gives the full 10.0 s of video.
  if (mediaSeconds > media_) frameSeconds_ = mediaSeconds - media_;
  media_ = mediaSeconds;
  bytes_ = outputBytes;
  if (shown_ && Clock::now() - drawn_ >= redrawEvery) draw();
}

void ProgressLine::stage(const std::string& doing) {
  stage_ = doing;
  // Passes over the redraw interval, since no further frame may come to trigger a drawing.
  if (shown_ && done_ > 0) draw();
}

void ProgressLine::end(std::int64_t outputBytes) {
  bytes_ = outputBytes;
  // The stage is cleared and ended_ set before drawing, so the line that stays shows neither a
  // stage nor a time left.
  stage_.clear();
  ended_ = true;
  if (!shown_ || done_ == 0) return;
  draw();
  std::fputc('\n', stderr);
}

double ProgressLine::elapsed() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

void ProgressLine::draw() {
  drawn_ = Clock::now();
  const double seconds = elapsed();
  const double rate = seconds > 0.0 ? done_ / seconds : 0.0;
  // The container's count is an estimate for some formats: never show less than done.
  const bool known = total_ && *total_ >= done_;
  // The first number is the rank, not the position. As the width shrinks, the place in the video
  // (7) goes first, then the speed against real time (6), the elapsed time (5), the size (4) and
  // the frame rate (3); the time left (2) and the stage (1) hold out longest beside the frame
  // count (0).
  Fields fields;
  fields.add(0, "frame " + std::to_string(done_) + (known ? " of " + std::to_string(*total_) : ""));
  if (!stage_.empty()) fields.add(1, stage_);
  fields.add(3, formatted("%.1f fps", rate));
  fields.add(5, clockText(seconds) + " elapsed");
  if (known && rate > 0.0 && stage_.empty() && !ended_) {
    fields.add(2, clockText((*total_ - done_) / rate) + " left");
  }
  fields.add(7, "at " + clockText(media_) + " of video");
  fields.add(4, sizeText(bytes_));
  if (seconds > 0.0)
    fields.add(6, formatted("%.2fx real time", (media_ + frameSeconds_) / seconds));
  // "\033[K" clears what a longer earlier line left.
  const std::string line = "\r" + fields.within(terminalColumns() - 1) + "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string ProgressLine::summary(std::int64_t outputBytes) const {
  const double seconds = elapsed();
  // media_ is where the last frame starts, so its length is added to get the end of the video.
  const double video = done_ > 0 ? media_ + frameSeconds_ : 0.0;
  char text[160];
  std::snprintf(text, sizeof text,
                "%lld frames (%.1f s of video) in %.1f s, %.1f fps, %.2fx real time, %s",
                static_cast<long long>(done_), video, seconds, seconds > 0 ? done_ / seconds : 0.0,
                seconds > 0 ? video / seconds : 0.0, sizeText(outputBytes).c_str());
  return text;
}
