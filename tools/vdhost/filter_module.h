// A filter module loaded the way the video editor loads one: by path, through
// its two exported functions, registering its filter in our function table.
#pragma once

#include <windows.h>

#include <string>

#include "editor/records/host_interface.h"

class FilterModule {
 public:
  // Loads, initialises and takes the one registered filter; throws HostError.
  explicit FilterModule(const std::string& path);
  // Lets the module remove its filter, then unloads it.
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // Our copy of the registered definition, its module slot set to our record.
  const FilterDefinition& definition() const { return definition_; }
  const HostFunctions& functions() const;
  int interfaceVersion() const { return interfaceVersion_; }
  int compatibleVersion() const { return compatibleVersion_; }
  // How many of the module's heap functions pass through vdhost's checks.
  int watchedImports() const { return watchedImports_; }

 private:
  friend FilterDefinition* TAVIK_CDECL registerFilter(HostModule*, FilterDefinition*, int);
  friend void TAVIK_CDECL removeFilter(FilterDefinition*);

  std::string path_;
  HMODULE library_ = nullptr;
  HostModule record_{};
  ModuleDeinitProc deinit_ = nullptr;
  FilterDefinition definition_{};
  bool registered_ = false;
  std::string refusal_;  // why our registration refused, if it did
  int interfaceVersion_ = 0;
  int compatibleVersion_ = 0;
  int watchedImports_ = 0;
};
