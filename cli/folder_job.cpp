#include "cli/folder_job.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "cli/errors.h"
#include "cli/interrupt_cleanup.h"
#include "cli/notices.h"
#include "cli/output_file.h"
#include "engine/worker_pool.h"

namespace {

std::string fileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void makeFolder(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) throw UsageError("--output-dir '" + folder + "' is not a folder");
    return;
  }
  if (mkdir(folder.c_str(), 0777) != 0) {
    throw UsageError("--output-dir '" + folder + "': cannot make it: " + std::strerror(errno));
  }
}

int threadsPerJob(std::int64_t jobs) {
  return static_cast<int>(std::max<std::int64_t>(1, processorsAvailable() / jobs));
}

std::vector<Options> jobsOf(const Options& options) {
  std::vector<Options> jobs;
  std::set<std::string> names;
  for (const std::string& input : options.inputs) {
    Options one = options;
    one.inputs.clear();
    one.outputDir.clear();
    one.input = input;
    one.output = options.outputDir + "/" + fileName(input);
    // Progress lines of several inputs at a time would overwrite each other.
    one.progress = options.progress && options.jobs == 1;
    // Jobs at a time share the cores rather than each taking all of them.
    if (options.jobs > 1) one.jobShare = threadsPerJob(options.jobs);
    if (!names.insert(fileName(input)).second) {
      throw UsageError("two inputs are named '" + fileName(input) +
                       "': both would be written to '" + one.output + "'");
    }
    jobs.push_back(std::move(one));
  }
  return jobs;
}

// The running jobs, for the signal handler: a signal to this process
// reaches each of them, which then removes its own partial output.
constexpr int maxRunning = 64;
std::atomic<pid_t> running[maxRunning];

extern "C" void passSignalOn(int signal) {
  for (std::atomic<pid_t>& slot : running) {
    if (const pid_t child = slot.load()) kill(child, signal);
  }
  raise(signal);  // SA_RESETHAND restored the default action
}

void installSignalPassing() {
  handleUnlessIgnored({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, passSignalOn);
}

void track(pid_t child, pid_t replaced) {
  for (std::atomic<pid_t>& slot : running) {
    pid_t expected = replaced;
    if (slot.compare_exchange_strong(expected, child)) return;
  }
}

pid_t start(const Options& one, const std::function<int(const Options&)>& denoiseOne) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw IoError(std::string("cannot start a job: ") + std::strerror(errno));
  if (child == 0) {
    const int status = denoiseOne(one);
    std::fflush(nullptr);
    _exit(status);
  }
  track(child, 0);
  return child;
}

// Waits for one job to end; its exit status, 1 when a signal ended it.
int waitForOne() {
  int status = 0;
  pid_t child = -1;
  do {
    child = wait(&status);
  } while (child < 0 && errno == EINTR);
  if (child < 0) return exitIoError;
  track(0, child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : exitIoError;
}

}  // namespace

int denoiseIntoFolder(const Options& options,
                      const std::function<int(const Options&)>& denoiseOne) {
  const std::vector<Options> jobs = jobsOf(options);
  makeFolder(options.outputDir);
  // Told once here: the jobs inherit that it was.
  showNotices(!options.quiet);
  tellLeftoverOutputs(options.outputDir + "/");
  installSignalPassing();
  const std::size_t atATime =
      static_cast<std::size_t>(std::min<std::int64_t>(options.jobs, maxRunning));
  int worst = 0;
  std::size_t runningNow = 0;
  for (const Options& one : jobs) {
    if (runningNow == atATime) {
      worst = std::max(worst, waitForOne());
      --runningNow;
    }
    start(one, denoiseOne);
    ++runningNow;
  }
  for (; runningNow > 0; --runningNow) worst = std::max(worst, waitForOne());
  return worst;
}
