#include "cli/interrupt_cleanup.h"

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

void installInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = removePendingThenDie;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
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
