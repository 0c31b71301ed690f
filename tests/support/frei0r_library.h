// A frei0r plug-in opened as a host opens it, with the entry points the tests
// call. A library or entry point that is missing is a test failure, and
// `loaded()` says whether every one was found.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "frei0r/frei0r_api.h"

class Frei0rLibrary {
 public:
  explicit Frei0rLibrary(const std::string& path)
      : library_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) {
      ADD_FAILURE() << dlerror();
      return;
    }
    find(pluginInfo, "f0r_get_plugin_info");
    find(paramInfo, "f0r_get_param_info");
    find(construct, "f0r_construct");
    find(destruct, "f0r_destruct");
    find(update, "f0r_update");
    find(setValue, "f0r_set_param_value");
    find(getValue, "f0r_get_param_value");
  }
  ~Frei0rLibrary() {
    if (library_ != nullptr) dlclose(library_);
  }
  Frei0rLibrary(const Frei0rLibrary&) = delete;
  Frei0rLibrary& operator=(const Frei0rLibrary&) = delete;

  bool loaded() const {
    return pluginInfo != nullptr && paramInfo != nullptr && construct != nullptr &&
           destruct != nullptr && update != nullptr && setValue != nullptr && getValue != nullptr;
  }

  decltype(&f0r_get_plugin_info) pluginInfo = nullptr;
  decltype(&f0r_get_param_info) paramInfo = nullptr;
  decltype(&f0r_construct) construct = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  decltype(&f0r_update) update = nullptr;
  decltype(&f0r_set_param_value) setValue = nullptr;
  decltype(&f0r_get_param_value) getValue = nullptr;

 private:
  template <class Function>
  void find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library_, name));
    if (function == nullptr) ADD_FAILURE() << "no entry point " << name;
  }

  void* library_;
};
