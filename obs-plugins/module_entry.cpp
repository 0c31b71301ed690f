// OBS Studio's entry points of the module and the filter's callbacks. No
// exception leaves them: a frame the filter cannot work passes unchanged.
#include <exception>
#include <new>
#include <string>

extern "C" {
#include <obs/obs-module.h>
}

#include "engine/worker_pool.h"
#include "obs-plugins/filter_properties.h"
#include "obs-plugins/live_filter.h"

// Registers one asynchronous video filter with OBS and turns its callbacks into calls on a
// LiveFilter. obs_module_load passes on the callback table that filterInfo builds; createFilter
// returns the object as an opaque pointer, which later callbacks cast back until destroyFilter
// deletes it. Creation, settings, properties and frames go through guarded, which logs an
// exception and gives a fallback value instead of letting it unwind into OBS's C code.
OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("tavik-denoiser", "en-US")

namespace {

void logFailure(const char* when, const char* what) {
  blog(LOG_ERROR, "[tavik-denoiser] %s: %s", when, what);
}

// The fallback has the type that work returns, so that type cannot be void: callbacks with no
// result return a bool that their caller drops.
template <class Work>
auto guarded(const char* when, Work work, decltype(work()) failed) noexcept {
  try {
    return work();
  } catch (const std::exception& failure) {
    logFailure(when, failure.what());
  } catch (...) {
    logFailure(when, "unknown failure");
  }
  return failed;
}

const char* filterName(void*) { return obs_module_text("TavikDenoiser"); }

void* createFilter(obs_data_t* settings, obs_source_t*) {
  return guarded(
      "cannot create the filter",
      [settings]() -> void* {
        // A bad thread choice is only a warning; the filter is still created.
        const std::string threadError = threadChoiceError();
        if (!threadError.empty()) blog(LOG_WARNING, "[tavik-denoiser] %s", threadError.c_str());
        auto* filter = new LiveFilter(sharedWorkerPool(mostFrameThreads));
        filter->configure(readFilterSettings(settings));
        return filter;
      },
      static_cast<void*>(nullptr));
}

void destroyFilter(void* data) { delete static_cast<LiveFilter*>(data); }

void updateFilter(void* data, obs_data_t* settings) {
  guarded(
      "cannot change the settings",
      [data, settings] {
        static_cast<LiveFilter*>(data)->configure(readFilterSettings(settings));
        return true;
      },
      false);
}

void filterDefaults(obs_data_t* settings) {
  guarded(
      "cannot set the defaults",
      [settings] {
        setFilterDefaults(settings);
        return true;
      },
      false);
}

obs_properties_t* properties(void*) {
  return guarded("cannot list the properties", filterProperties,
                 static_cast<obs_properties_t*>(nullptr));
}

obs_source_frame* filterFrame(void* data, obs_source_frame* frame) {
  guarded(
      "cannot denoise a frame, passed as it is",
      [data, frame] {
        static_cast<LiveFilter*>(data)->filter(*frame);
        return true;
      },
      false);
  // The same pointer goes back after a failure too, so a frame that could not be denoised is not
  // lost to the source.
  return frame;
}

obs_source_info filterInfo() {
  obs_source_info info{};
  info.id = "tavik_denoiser_filter";
  info.type = OBS_SOURCE_TYPE_FILTER;
  // With the async flag OBS hands the filter frames in memory through filter_video, with no
  // drawing callback needed.
  info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
  info.get_name = filterName;
  info.create = createFilter;
  info.destroy = destroyFilter;
  info.update = updateFilter;
  info.get_defaults = filterDefaults;
  info.get_properties = properties;
  info.filter_video = filterFrame;
  return info;
}

}  // namespace

MODULE_EXPORT const char* obs_module_description(void) {
  return "Tavik Denoiser: denoises the video of webcams, capture cards and media sources";
}

bool obs_module_load(void) {
  const obs_source_info info = filterInfo();
  obs_register_source(&info);
  return true;
}
