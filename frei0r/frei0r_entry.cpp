// The frei0r entry points. Each catches everything: no exception may reach the
// host, which is C. A failed construction returns no instance, which hosts
// report; other failures leave the output frame as it was. A frame that comes
// while another is in progress in the same instance is refused; a parameter
// set or read from another thread meanwhile waits for the frame.
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "engine/kernels.h"
#include "engine/worker_pool.h"
#include "frei0r/denoiser_plugin.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/plugin_parameters.h"
#include "frei0r/reentry_guard.h"

namespace {

struct PluginInstance {
  PluginInstance(unsigned width, unsigned height) : plugin(width, height) {}
  DenoiserPlugin plugin;
  ReentryGuard updates;
  std::mutex access;  // one call at a time touches the plug-in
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

// Denoises the frame unless another frame is in progress in this instance;
// false when refused.
bool updateAlone(f0r_instance_t instance, const uint32_t* in, uint32_t* out) {
  ReentryGuard& updates = held(instance)->updates;
  if (!updates.enter()) return false;
  exclusively(instance, [&](DenoiserPlugin& plugin) { plugin.update(in, out); });
  updates.leave();
  return true;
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

void f0r_update(f0r_instance_t instance, double, const uint32_t* in, uint32_t* out) {
  if (instance == nullptr || in == nullptr || out == nullptr) return;
  if (!updateAlone(instance, in, out) && held(instance)->updates.firstRefusal()) {
    report(
        "f0r_update entered again while this instance is inside it (MLT slices: threads other "
        "than 1 on the filter); such frames are left untouched: leave threads unset or 1");
  }
}

}  // extern "C"
