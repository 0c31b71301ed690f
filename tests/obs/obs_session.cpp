/*
 * Runs libobs inside a test program and reads back the frames a filter puts out. ObsSession brings
 * up the display, the libobs core and the module in that order, and must exist before a
 * FilteredSource is made and outlive it. A frame given to pass goes from the test source through
 * the denoiser to the recorder, whose callback stores a copy and wakes the waiting test. Log
 * lines, the tick count and the recorded frames are file-wide, each guarded by its own mutex,
 * since libobs calls back from threads of its own.
 */
#include "tests/obs/obs_session.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <obs/obs-nix-platform.h>
}

namespace {

[[noreturn]] void giveUp(const std::string& why) {
  std::fprintf(stderr, "cannot start libobs: %s\n", why.c_str());
  std::exit(1);
}

std::mutex logLock;
std::vector<std::string> warnings;

void keepLog(int level, const char* format, va_list arguments, void*) {
  char line[4096];
  std::vsnprintf(line, sizeof line, format, arguments);
  // Graver levels have lower numbers in libobs, so this keeps warnings and errors and drops info
  // and debug lines.
  if (level <= LOG_WARNING) {
    std::lock_guard<std::mutex> lock(logLock);
    warnings.emplace_back(line);
  }
}

// Xvfb on the first free display, which it names through a pipe.
int startXvfb(std::string& display) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) giveUp("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the tests, however they end
    // Xvfb is told to write its display number to descriptor 3, and a descriptor made by dup2
    // stays open across exec.
    dup2(pipeEnds[1], 3);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit skips the exit handlers copied from the parent, and the
    // pipe end closing with the child ends the parent's read.
    _exit(127);
  }
  // The parent must drop its own write end, or read would block for ever on a child that died
  // without writing.
  close(pipeEnds[1]);
  char number[32] = {};
  const ssize_t got = read(pipeEnds[0], number, sizeof number - 1);
  close(pipeEnds[0]);
  if (child < 0 || got <= 0) giveUp("Xvfb did not start");
  // The newline after the number is cut off: 99 and a newline give ":99".
  display = ":" + std::string(number, std::strcspn(number, "\n"));
  return child;
}

std::mutex tickLock;
std::condition_variable tickSeen;
long long ticks = 0;

void countTick(void*, float) {
  std::lock_guard<std::mutex> lock(tickLock);
  ++ticks;
  tickSeen.notify_all();
}

// The tests' source: the frames it is given, shown as they come.
const char* sourceName(void*) { return "Test frames"; }
void* createSource(obs_data_t*, obs_source_t*) { return &ticks; }  // no state of its own
void destroyNothing(void*) {}

// The recording filter: a copy of each frame that reaches it.
struct Recording {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<PlaneFrame> frames;
};
// Shared by all recorder instances, so only one FilteredSource should be alive at a time, or their
// frames would mix.
Recording recording;

const char* recorderName(void*) { return "Recorder"; }
void* createRecorder(obs_data_t*, obs_source_t*) { return &recording; }

// Returning the frame it was given hands it on unchanged; the recording keeps a deep copy, as the
// frame itself stays with libobs.
obs_source_frame* record(void*, obs_source_frame* frame) {
  PlaneFrame copy;
  copy.format = frame->format;
  copy.width = frame->width;
  copy.height = frame->height;
  copy.timestamp = frame->timestamp;
  copy.fullRange = frame->full_range;
  const auto rowBytes = planeRowBytes(frame->format, frame->width);
  const auto rows = planeRows(frame->format, frame->height);
  for (std::size_t plane = 0; plane < rowBytes.size(); ++plane) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < rows[plane]; ++y) {
      // A linesize may be larger than the row's own bytes. With 320 bytes of picture in a linesize
      // of 384, row 2 starts at byte 768 and 320 bytes are copied, so the copy has no padding.
      const std::uint8_t* row = frame->data[plane] + std::size_t{y} * frame->linesize[plane];
      bytes.insert(bytes.end(), row, row + rowBytes[plane]);
    }
    copy.planes.push_back(std::move(bytes));
    copy.linesizes.push_back(rowBytes[plane]);
  }
  // Locked only once the planes are copied, which keeps the time a waiting test is shut out short.
  std::lock_guard<std::mutex> lock(recording.lock);
  recording.frames.push_back(std::move(copy));
  recording.arrived.notify_all();
  return frame;
}

// Needs a started libobs, and must run before a FilteredSource asks for these ids. libobs copies
// each struct, so locals are enough.
void registerTestSources() {
  obs_source_info source{};
  source.id = "tavik_test_frames";
  source.type = OBS_SOURCE_TYPE_INPUT;
  source.output_flags = OBS_SOURCE_ASYNC_VIDEO;
  source.get_name = sourceName;
  source.create = createSource;
  source.destroy = destroyNothing;
  obs_register_source(&source);
  obs_source_info recorder{};
  recorder.id = "tavik_test_recorder";
  recorder.type = OBS_SOURCE_TYPE_FILTER;
  recorder.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
  recorder.get_name = recorderName;
  recorder.create = createRecorder;
  recorder.destroy = destroyNothing;
  recorder.filter_video = record;
  obs_register_source(&recorder);
}

}  // namespace

ObsSession::ObsSession(const std::string& modulePath, const std::string& moduleData) {
  char pattern[] = "/tmp/tavik-obs-XXXXXX";
  if (mkdtemp(pattern) == nullptr) giveUp("no folder");
  folder_ = pattern;
  // Nothing of the user's: no configuration, caches or plug-ins.
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    // Set before Xvfb is forked and libobs starts, so both see the new folder.
    setenv(variable, folder_.c_str(), 1);
  }
  std::string display;
  xvfb_ = startXvfb(display);
  setenv("DISPLAY", display.c_str(), 1);
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) giveUp("cannot open display " + display);
  base_set_log_handler(keepLog, nullptr);
  // The platform and display must be known before obs_startup, which already uses them.
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display_);
  if (!obs_startup("en-US", (folder_ + "/module-config").c_str(), nullptr)) giveUp("obs_startup");
  obs_video_info video{};
  video.graphics_module = "libobs-opengl";
  video.fps_num = 60;
  video.fps_den = 1;
  video.base_width = video.output_width = 320;
  video.base_height = video.output_height = 240;
  video.output_format = VIDEO_FORMAT_NV12;
  video.gpu_conversion = true;
  video.colorspace = VIDEO_CS_709;
  video.range = VIDEO_RANGE_PARTIAL;
  video.scale_type = OBS_SCALE_BICUBIC;
  const int reset = obs_reset_video(&video);
  if (reset != OBS_VIDEO_SUCCESS) giveUp("obs_reset_video gave " + std::to_string(reset));
  obs_module_t* module = nullptr;
  const int opened = obs_open_module(&module, modulePath.c_str(), moduleData.c_str());
  if (opened != MODULE_SUCCESS) giveUp("obs_open_module gave " + std::to_string(opened));
  if (!obs_init_module(module)) giveUp("the module did not load");
  registerTestSources();
  obs_add_tick_callback(countTick, nullptr);
  // Throws away what start-up logged, so a test's first call returns only later lines.
  takeWarnings();
}

// Undoes the constructor in reverse: libobs must be down before the display it uses is closed, and
// Xvfb goes after its client. waitpid reaps the child, and the folder is removed once nothing runs
// in it.
ObsSession::~ObsSession() {
  obs_remove_tick_callback(countTick, nullptr);
  obs_shutdown();
  XCloseDisplay(static_cast<Display*>(display_));
  kill(xvfb_, SIGTERM);
  waitpid(xvfb_, nullptr, 0);
  std::system(("rm -rf '" + folder_ + "'").c_str());
}

std::vector<std::string> ObsSession::takeWarnings() {
  std::lock_guard<std::mutex> lock(logLock);
  // Moving into the returned vector leaves the shared one empty, so no line is returned twice.
  return std::move(warnings);
}

void ObsSession::awaitTicks(int count) {
  std::unique_lock<std::mutex> lock(tickLock);
  const long long until = ticks + count;
  // The 30 seconds cover the whole wait, not each tick; at 60 ticks a second that is room for
  // about 1800. The predicate compares with a target fixed under the lock, so several ticks
  // between two wake-ups still count.
  if (!tickSeen.wait_for(lock, std::chrono::seconds(30), [until] { return ticks >= until; })) {
    throw std::runtime_error("OBS's video ticks stopped");
  }
}

FilteredSource::FilteredSource(obs_data_t* filterSettings)
    : source_(obs_source_create_private("tavik_test_frames", "frames", nullptr)),
      filter_(obs_source_create_private("tavik_denoiser_filter", "denoiser", filterSettings)),
      recorder_(obs_source_create_private("tavik_test_recorder", "recorder", nullptr)) {
  if (source_ == nullptr || filter_ == nullptr || recorder_ == nullptr) {
    throw std::runtime_error("cannot create the sources");
  }
  // Each frame shown when it comes, whatever its timestamp.
  obs_source_set_async_unbuffered(source_, true);
  // The order decides what is recorded: a filter added later gets the output of those added before
  // it, so the recorder sees denoised frames.
  obs_source_filter_add(source_, filter_);
  obs_source_filter_add(source_, recorder_);
  obs_set_output_source(0, source_);
  std::lock_guard<std::mutex> lock(recording.lock);
  // Frames left by an earlier FilteredSource are dropped.
  recording.frames.clear();
}

// Takes the source off the output before pulling its filters, then gives back the three references
// the constructor got from libobs.
FilteredSource::~FilteredSource() {
  obs_set_output_source(0, nullptr);
  obs_source_filter_remove(source_, recorder_);
  obs_source_filter_remove(source_, filter_);
  obs_source_release(recorder_);
  obs_source_release(filter_);
  obs_source_release(source_);
}

// The reference held in source_ keeps the source alive while the output channel is empty.
void FilteredSource::hideAndShow() {
  obs_set_output_source(0, nullptr);
  obs_set_output_source(0, source_);
}

PlaneFrame FilteredSource::pass(PlaneFrame frame) {
  const obs_source_frame out = obsFrame(frame);
  std::unique_lock<std::mutex> lock(recording.lock);
  // Counted before the frame goes out, so a frame recorded before the wait begins is still
  // noticed: with 2 seen, the wait ends at 3. The lock is let go in between because record needs
  // it.
  const std::size_t seen = recording.frames.size();
  lock.unlock();
  obs_source_output_video(source_, &out);
  lock.lock();
  if (!recording.arrived.wait_for(lock, std::chrono::seconds(30),
                                  [seen] { return recording.frames.size() > seen; })) {
    throw std::runtime_error("the frame did not reach the recording filter");
  }
  return recording.frames.back();
}
