#include "cli/jobs/folder_job.h"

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
#include <map>
#include <vector>

#include "cli/errors.h"
#include "cli/files/interrupt_cleanup.h"
#include "cli/files/output_file.h"
#include "cli/media/container.h"
#include "cli/notices.h"
#include "engine/worker_pool.h"

namespace {

std::string fileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output's name: the input's, with --container's extension in place of its own.
std::string outputName(const std::string& input, const std::string& container) {
  const std::string name = fileName(input);
  if (container.empty()) return name;
  const std::size_t dot = name.rfind('.');
  const bool extension = dot != std::string::npos && dot != 0;
  return (extension ? name.substr(0, dot) : name) + "." + container;
}

// The folder and any parents it lacks, as mkdir -p makes them; the folders
// made, the deepest first. A failure is a write error, as for any output.
std::vector<std::string> makeFolder(const std::string& folder) {
  std::vector<std::string> made;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    struct stat status {};
    if (stat(part.c_str(), &status) != 0) {
      if (mkdir(part.c_str(), 0777) != 0) {
        throw IoError("--output-dir '" + folder + "': cannot make '" + part +
                      "': " + std::strerror(errno));
      }
      made.insert(made.begin(), part);
    } else if (!S_ISDIR(status.st_mode)) {
      throw IoError("--output-dir '" + folder + "': '" + part + "' is not a folder");
    }
    if (end == std::string::npos) return made;
  }
}

// Folders made for outputs of which none was written are taken away again.
void removeIfEmpty(const std::vector<std::string>& made) {
  for (const std::string& folder : made) rmdir(folder.c_str());
}

int threadsPerJob(std::int64_t jobs) {
  return static_cast<int>(std::max<std::int64_t>(1, processorsAvailable() / jobs));
}

std::vector<Options> jobsOf(const Options& options) {
  std::vector<Options> jobs;
  std::map<std::string, std::string> names;  // output, input
  for (const std::string& input : options.inputs) {
    Options one = options;
    one.inputs.clear();
    one.outputDir.clear();
    one.input = input;
    one.container.clear();
    one.output = options.outputDir + "/" + outputName(input, options.container);
    // Progress lines of several inputs at a time would overwrite each other.
    one.progress = options.progress && options.jobs == 1;
    // Jobs at a time share the cores rather than each taking all of them.
    if (options.jobs > 1) one.jobShare = threadsPerJob(options.jobs);
    const auto [first, added] = names.emplace(one.output, input);
    if (!added) {
      const std::string both = fileName(first->second) == fileName(input)
                                   ? "two inputs are named '" + fileName(input) + "'"
                                   : "inputs '" + first->second + "' and '" + input + "'";
      throw UsageError(both + ": both would be written to '" + one.output + "'");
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
  // Checked once, rather than refused by each job in turn.
  if (!options.container.empty()) containerFor(jobs.front().output);
  const std::vector<std::string> made = makeFolder(options.outputDir);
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
  removeIfEmpty(made);
  return worst;
}
