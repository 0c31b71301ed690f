// tavik_plugin_ab PLUGIN.so...: the frei0r plug-ins given (builds of ours to
// compare, each copied to a path of its own) on the same 1920 x 1080 frames in
// one process, taking turns frame by frame and in alternating order, so that
// the shared machine's load, which comes and goes over seconds, reaches them
// alike. Each frame is first written into the input buffer, as a host that has
// just made it would. Prints the milliseconds of each plug-in's updates.
//
// The frames are the benchmark clip's (TAVIK_BENCH_CLIP, else the synthetic
// one); TAVIK_AB_UPDATES sets how many updates each plug-in gets (400).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clip.h"

namespace {

constexpr unsigned width = 1920, height = 1080;
constexpr int warmUpdates = 8;  // left out of the figures

struct Plugin {
  std::string path;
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

Plugin load(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "tavik_plugin_ab: %s\n", dlerror());
    std::exit(1);
  }
  symbol<int (*)()>(library, "f0r_init")();
  Plugin p{
      path,
      symbol<void* (*)(unsigned, unsigned)>(library, "f0r_construct"),
      symbol<void (*)(void*, double, const std::uint32_t*, std::uint32_t*)>(library, "f0r_update"),
      symbol<void (*)(void*)>(library, "f0r_destruct"),
      nullptr,
      {}};
  p.instance = p.construct(width, height);
  if (p.instance == nullptr) {
    std::fprintf(stderr, "tavik_plugin_ab: %s made no instance\n", path);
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
  std::vector<std::uint32_t> in(clip[0].size()), out(clip[0].size());
  for (int n = 0; n < updates; ++n) {
    for (std::size_t q = 0; q < plugins.size(); ++q) {
      Plugin& p = plugins[n % 2 == 0 ? q : plugins.size() - 1 - q];
      std::copy(clip[n % clip.size()].begin(), clip[n % clip.size()].end(), in.begin());
      const auto start = std::chrono::steady_clock::now();
      p.update(p.instance, n / 25.0, in.data(), out.data());
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (n >= warmUpdates) p.milliseconds.push_back(took.count());
    }
  }
  for (Plugin& p : plugins) {
    std::sort(p.milliseconds.begin(), p.milliseconds.end());
    std::printf("%s: min %.3f, 10%% %.3f, median %.3f ms an update\n", p.path.c_str(),
                p.milliseconds.front(), at(p.milliseconds, 0.1), at(p.milliseconds, 0.5));
    p.destruct(p.instance);
  }
  return 0;
}
