// The module's threads as the host's process sees them: one pool for all its
// running instances, of the size TAVIK_THREADS (set at run time, as a host
// program may) or the processors give, gone with the last end, with all its
// memory. Their frames are vdhost_test.py's.
// tlhelp32.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/instance/instance_threads.h"
#include "tools/vdhost/checked_heap.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"

namespace {

constexpr std::int32_t width = 96;
constexpr std::int32_t height = 64;  // eight bands of eight rows
constexpr FrameLayout editorRows = {4 * width, false, false};

int processThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
  CloseHandle(snapshot);
  return count;
}

// TAVIK_THREADS in the process's environment, null to unset it.
void askThreads(const char* value) { SetEnvironmentVariableA("TAVIK_THREADS", value); }

// One instance over frames of its own, started as the editor starts it.
class StartedInstance {
 public:
  explicit StartedInstance(const FilterModule& module) : instance_(module) {
    instance_.param();
    instance_.start(source_, destination_);
  }
  void end() { instance_.end(); }
  void frame() {
    std::vector<std::uint8_t> picture(width * height * 4);
    for (std::size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<std::uint8_t>((i * 7 + (i * i) % 29) & 0xFF);
    source_.load(picture.data());
    instance_.run();
  }

 private:
  FilterInstance instance_;
  FrameBuffer source_{width, height, editorRows};
  FrameBuffer destination_{width, height, editorRows};
};

class ModuleThreads : public testing::Test {
 protected:
  void TearDown() override { askThreads(nullptr); }
  FilterModule module_{TAVIK_MODULE_PATH};
};

TEST_F(ModuleThreads, OnePoolOfTheAskedSizeServesEveryRunningInstance) {
  const int processors = std::min(processorsAvailable(), mostInstanceThreads);
  struct Case {
    const char* asked;
    int threads;
  };
  // Refused values: the module has no way to say why and takes the default.
  const Case cases[] = {{nullptr, processors},       {"3", 3},          {"1", 1},
                        {"64", mostInstanceThreads}, {"0", processors}, {"many", processors}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TAVIK_THREADS=") + (c.asked ? c.asked : "(unset)"));
    askThreads(c.asked);
    // The threads' C runtime keeps a record for as many threads as it has had
    // at once: the second round must leave the heap as the first left it.
    std::size_t heapAfterFirst = 0;
    for (int round = 0; round < 2; ++round) {
      const int before = processThreads();
      StartedInstance first(module_);
      EXPECT_EQ(processThreads() - before, c.threads - 1);
      StartedInstance second(module_);
      EXPECT_EQ(processThreads() - before, c.threads - 1) << "a second pool";
      first.frame();
      second.frame();
      first.end();
      EXPECT_EQ(processThreads() - before, c.threads - 1) << "the pool went before the last run";
      second.end();
      EXPECT_EQ(processThreads(), before) << "the pool outlived the last run";
      if (round == 1) {
        EXPECT_EQ(moduleHeapWatch().liveBlocks, heapAfterFirst) << "the runs left memory behind";
      }
      heapAfterFirst = moduleHeapWatch().liveBlocks;
    }
  }
}

}  // namespace
