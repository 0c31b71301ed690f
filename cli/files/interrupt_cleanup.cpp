#include "cli/files/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// A run has at most a video output and a comparison picture in progress.
constexpr int slotCount = 4;
std::atomic<const char*> pending[slotCount];

extern "C" void removePendingThenDie(int signal) {
  for (std::atomic<const char*>& slot : pending) {
    if (const char* path = slot.load()) unlink(path);  // async-signal-safe
  }
  raise(signal);  // SA_RESETHAND restored the default action
}

}  // namespace

void handleUnlessIgnored(std::initializer_list<int> signals, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : signals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void installInterruptCleanup() {
  // Ctrl-C and Ctrl-\, kill, a closed terminal, a log reader that went away.
  handleUnlessIgnored({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}, removePendingThenDie);
  // Past the file size limit (ulimit -f) the write fails instead, with a message.
  std::signal(SIGXFSZ, SIG_IGN);
}

void removeOnInterrupt(const char* path) {
  for (std::atomic<const char*>& slot : pending) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

void forgetOnInterrupt(const char* path) {
  for (std::atomic<const char*>& slot : pending) {
    const char* expected = path;
    slot.compare_exchange_strong(expected, nullptr);
  }
}
