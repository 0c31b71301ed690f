// The frei0r entry points. Each catches everything: no exception may reach the
// host, which is C. A failed construction returns no instance, which hosts
// report; other failures leave the output frame as it was.
#include <cstdio>
#include <exception>

#include "frei0r/denoiser_plugin.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/plugin_parameters.h"

namespace {

DenoiserPlugin* plugin(f0r_instance_t instance) { return static_cast<DenoiserPlugin*>(instance); }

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
  DenoiserPlugin* created = nullptr;
  guarded([&] { created = new DenoiserPlugin(width, height); });
  return created;
}

void f0r_destruct(f0r_instance_t instance) { delete plugin(instance); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (instance != nullptr) guarded([&] { plugin(instance)->parameters().set(index, value); });
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (instance != nullptr) guarded([&] { plugin(instance)->parameters().get(index, value); });
}

void f0r_update(f0r_instance_t instance, double, const uint32_t* in, uint32_t* out) {
  if (instance != nullptr && in != nullptr && out != nullptr) {
    guarded([&] { plugin(instance)->update(in, out); });
  }
}

}  // extern "C"
