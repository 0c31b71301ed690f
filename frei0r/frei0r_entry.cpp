// The frei0r entry points. Each catches everything: no exception may reach the
// host, which is C. A failed construction returns no instance, which hosts
// report; a picture that cannot be denoised comes out as it went in. The
// calls of f0r_update that make up one picture (MLT's slices) are gathered
// into it; a parameter set or read from another thread while a picture is
// denoised waits for it.
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "engine/kernels.h"
#include "engine/worker_pool.h"
#include "frei0r/denoiser_plugin.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/host_time.h"
#include "frei0r/plugin_parameters.h"
#include "frei0r/slice_gathering.h"

namespace {

struct PluginInstance {
  PluginInstance(unsigned width, unsigned height) : plugin(width, height), calls(width, height) {}
  DenoiserPlugin plugin;
  SliceGathering calls;
  std::mutex access;                          // one call at a time touches the plug-in
  std::atomic<double> secondsPerTimeUnit{0};  // 0 until the first update
  std::atomic<bool> mismatchSaid{false};
};

PluginInstance* held(f0r_instance_t instance) { return static_cast<PluginInstance*>(instance); }

// Why the environment's TAVIK_KERNELS or TAVIK_THREADS cannot be used; empty
// when both can.
std::string environmentError() {
  const std::string kernels = kernelChoiceError();
  return kernels.empty() ? threadChoiceError() : kernels;
}

void report(const char* what) { std::fprintf(stderr, "tavik_denoiser: %s\n", what); }

template <class Action>
void guarded(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    report(error.what());
  } catch (...) {
    report("unexpected failure");
  }
}

template <class Action>
void exclusively(f0r_instance_t instance, Action action) {
  PluginInstance& entered = *held(instance);
  const std::lock_guard<std::mutex> lock(entered.access);
  guarded([&] { action(entered.plugin); });
}

// The host's time in seconds; the host is known by the code that called.
double seconds(PluginInstance& entered, double time, const void* caller) {
  double unit = entered.secondsPerTimeUnit.load(std::memory_order_relaxed);
  if (unit == 0) {
    unit = secondsPerTimeUnit(caller);
    entered.secondsPerTimeUnit.store(unit, std::memory_order_relaxed);
  }
  return time * unit;
}

// The plug-in's work of a whole picture, for the gathering of its calls.
class PictureWork final : public SliceGathering::Work {
 public:
  explicit PictureWork(f0r_instance_t instance) : instance_(instance) {}

  int begin(const GatheredPicture& picture, int calls) override {
    int bands = -1;
    exclusively(instance_, [&](DenoiserPlugin& plugin) {
      bands = plugin.begin(picture.time, picture.in, picture.out, picture.bands, calls);
    });
    return bands;
  }
  void band(int band, int slot) override { held(instance_)->plugin.band(band, slot); }
  void end() override {
    exclusively(instance_, [](DenoiserPlugin& plugin) { plugin.end(); });
  }

 private:
  f0r_instance_t instance_;
};

// Returns when this call's band of the picture is final.
void update(f0r_instance_t instance, const UpdateCall& call) {
  PluginInstance& entered = *held(instance);
  PictureWork work(instance);
  if (!entered.calls.update(call, work) && !entered.mismatchSaid.exchange(true)) {
    report(
        "f0r_update calls at once that make up no picture (not the consecutive bands of one "
        "frame, or fewer than before) are passed through undenoised");
  }
}

}  // namespace

extern "C" {

int f0r_init() { return 1; }

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  info->name = "Tavik Denoiser";
  info->author = "Tavik";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_BGRA8888;  // Pixel32's byte order in memory
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = 0;
  info->minor_version = 1;
  info->num_params = parameterCount;
  info->explanation = "Denoise video with an advanced algorithm.";
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
  if (info != nullptr) describeParameter(index, *info);
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  PluginInstance* created = nullptr;
  guarded([&] {
    const std::string refused = environmentError();
    if (refused.empty()) {
      created = new PluginInstance(width, height);
    } else {
      report(refused.c_str());
    }
  });
  return created;
}

void f0r_destruct(f0r_instance_t instance) { delete held(instance); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (instance == nullptr) return;
  exclusively(instance, [&](DenoiserPlugin& plugin) { plugin.parameters().set(index, value); });
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (instance == nullptr) return;
  exclusively(instance, [&](DenoiserPlugin& plugin) { plugin.parameters().get(index, value); });
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out) {
  if (instance == nullptr || in == nullptr || out == nullptr) return;
  const void* caller = __builtin_return_address(0);
  guarded([&] { update(instance, {seconds(*held(instance), time, caller), in, out}); });
}

}  // extern "C"
