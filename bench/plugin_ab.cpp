// tavik_plugin_ab PLUGIN.so[:SLICES]...: the frei0r plug-ins given (builds of
// ours to compare, each copied to a path of its own, or one build called in
// several ways) on the same 1920 x 1080 frames in one process, taking turns
// frame by frame and in alternating order, so that the shared machine's load,
// which comes and goes over seconds, reaches them alike. Each frame is first
// written into an input buffer, as a host that has just made it would; input
// and output buffers come in turn from a few of each, as from a host's frame
// pool, so that one buffer staying in the cache does not hide memory traffic.
// Prints the milliseconds of each plug-in's updates. With SLICES, the
// instance is called as MLT's slices call it: constructed for a band of
// 1080 / SLICES rows, and called for each band at once from a pool of threads
// (one a processor, started once, as MLT's), the update's time being that of
// all its bands.
//
// The frames are the benchmark clip's (TAVIK_BENCH_CLIP, else the synthetic
// one); TAVIK_AB_UPDATES sets how many updates each plug-in gets (400).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clip.h"

namespace {

constexpr unsigned width = 1920, height = 1080;
constexpr int warmUpdates = 8;         // left out of the figures
constexpr std::size_t hostFrames = 4;  // buffers of each kind in turn

// MLT's slice pool as its frei0r filter uses it: threads started once, a
// frame's jobs handed out at once, and the caller waiting for all of them.
class SlicePool {
 public:
  explicit SlicePool(int threads) {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
  }
  ~SlicePool() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void run(int jobs, const std::function<void(int)>& job) {
    std::unique_lock<std::mutex> hold(lock_);
    job_ = &job;
    jobs_ = jobs;
    next_ = finished_ = 0;
    work_.notify_all();
    done_.wait(hold, [&] { return finished_ == jobs_; });
    jobs_ = 0;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      work_.wait(hold, [&] { return stopping_ || next_ < jobs_; });
      if (stopping_) return;
      const int index = next_++;
      hold.unlock();
      (*job_)(index);
      hold.lock();
      if (++finished_ == jobs_) done_.notify_one();
    }
  }

  std::mutex lock_;
  std::condition_variable work_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int jobs_ = 0, next_ = 0, finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

struct Plugin {
  std::string path;
  int slices;
  void* (*construct)(unsigned, unsigned);
  void (*update)(void*, double, const std::uint32_t*, std::uint32_t*);
  void (*destruct)(void*);
  void* instance;
  std::vector<double> milliseconds;
};

template <class F>
F symbol(void* library, const char* name) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    std::fprintf(stderr, "tavik_plugin_ab: no %s in the plug-in\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F>(address);
}

Plugin load(std::string path) {
  int slices = 1;
  const std::size_t colon = path.rfind(':');
  if (colon != std::string::npos) {
    slices = std::atoi(path.c_str() + colon + 1);
    path.resize(colon);
  }
  if (slices < 1 || height % static_cast<unsigned>(slices) != 0) {
    std::fprintf(stderr, "tavik_plugin_ab: %d slices do not divide %u rows\n", slices, height);
    std::exit(2);
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "tavik_plugin_ab: %s\n", dlerror());
    std::exit(1);
  }
  symbol<int (*)()>(library, "f0r_init")();
  Plugin p{
      path,
      slices,
      symbol<void* (*)(unsigned, unsigned)>(library, "f0r_construct"),
      symbol<void (*)(void*, double, const std::uint32_t*, std::uint32_t*)>(library, "f0r_update"),
      symbol<void (*)(void*)>(library, "f0r_destruct"),
      nullptr,
      {}};
  p.instance = p.construct(width, height / static_cast<unsigned>(slices));
  if (p.instance == nullptr) {
    std::fprintf(stderr, "tavik_plugin_ab: %s made no instance\n", path.c_str());
    std::exit(1);
  }
  return p;
}

double at(const std::vector<double>& sorted, double fraction) {
  return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavik_plugin_ab PLUGIN.so...\n");
    return 2;
  }
  const char* count = std::getenv("TAVIK_AB_UPDATES");
  const int updates = count != nullptr ? std::max(warmUpdates + 1, std::atoi(count)) : 400;
  const Clip& clip = benchClip(width, height);
  std::vector<Plugin> plugins;
  for (int a = 1; a < argc; ++a) plugins.push_back(load(argv[a]));
  std::vector<std::vector<std::uint32_t>> inputs(hostFrames,
                                                 std::vector<std::uint32_t>(clip[0].size()));
  std::vector<std::vector<std::uint32_t>> outputs = inputs;
  SlicePool slicePool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  for (int n = 0; n < updates; ++n) {
    for (std::size_t q = 0; q < plugins.size(); ++q) {
      Plugin& p = plugins[n % 2 == 0 ? q : plugins.size() - 1 - q];
      const std::size_t turn = (static_cast<std::size_t>(n) * plugins.size() + q) % hostFrames;
      std::vector<std::uint32_t>& in = inputs[turn];
      std::vector<std::uint32_t>& out = outputs[turn];
      std::copy(clip[n % clip.size()].begin(), clip[n % clip.size()].end(), in.begin());
      const auto start = std::chrono::steady_clock::now();
      if (p.slices == 1) {
        p.update(p.instance, n / 25.0, in.data(), out.data());
      } else {
        const std::size_t band = in.size() / static_cast<std::size_t>(p.slices);
        slicePool.run(p.slices, [&](int k) {
          p.update(p.instance, n / 25.0, in.data() + band * k, out.data() + band * k);
        });
      }
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (n >= warmUpdates) p.milliseconds.push_back(took.count());
    }
  }
  for (Plugin& p : plugins) {
    std::sort(p.milliseconds.begin(), p.milliseconds.end());
    std::printf("%s, %d slice%s: min %.3f, 10%% %.3f, median %.3f ms an update\n", p.path.c_str(),
                p.slices, p.slices == 1 ? "" : "s", p.milliseconds.front(), at(p.milliseconds, 0.1),
                at(p.milliseconds, 0.5));
    p.destruct(p.instance);
  }
  return 0;
}
