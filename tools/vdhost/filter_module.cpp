/*
 * Loads a filter module, hands its init two callbacks and keeps a copy of the one definition it
 * registers. The constructor makes itself the active module while init runs, so that
 * registerFilter can find the owning FilterModule and leave a definition or a refusal text in it.
 * The constructor then judges init's result together with those fields, and unloads the library
 * and throws if no filter can be used. The destructor makes the same object active again for
 * deinit and frees the library last.
 */
#include "tools/vdhost/filter_module.h"

#include <string>

#include "tools/vdhost/checked_heap.h"
#include "tools/vdhost/host_error.h"

namespace {

constexpr char initName[] = "VirtualdubFilterModuleInit2";
constexpr char deinitName[] = "VirtualdubFilterModuleDeinit";

// The module whose entry functions are running: registration is only
// possible from inside its init, removal from inside its deinit.
FilterModule* activeModule = nullptr;

struct ActiveModule {
  explicit ActiveModule(FilterModule* module) { activeModule = module; }
  ~ActiveModule() { activeModule = nullptr; }
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

template <class Proc>
Proc exported(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

FilterDefinition* TAVIK_CDECL registerFilter(HostModule* module, FilterDefinition* definition,
                                             int recordSize) {
  FilterModule* owner = activeModule;
  // These calls get null and leave no refusal text, so if init then fails, its own result code is
  // reported instead.
  if (owner == nullptr || module != &owner->record_ || definition == nullptr) return nullptr;
  if (recordSize != static_cast<int>(sizeof(FilterDefinition))) {
    owner->refusal_ = "its definition record has " + std::to_string(recordSize) +
                      " bytes instead of " + std::to_string(sizeof(FilterDefinition));
    return nullptr;
  }
  if (owner->registered_) {
    owner->refusal_ = "it registers more than one filter";
    return nullptr;
  }
  // The returned handle is the address of this copy, and removeFilter compares against it.
  owner->definition_ = *definition;
  owner->definition_.module = module;
  owner->registered_ = true;
  return &owner->definition_;
}

void TAVIK_CDECL removeFilter(FilterDefinition* handle) {
  FilterModule* owner = activeModule;
  if (owner != nullptr && handle == &owner->definition_) owner->registered_ = false;
}

namespace {

const HostFunctions hostFunctions = {registerFilter, removeFilter};

}  // namespace

const HostFunctions& FilterModule::functions() const { return hostFunctions; }

FilterModule::FilterModule(const std::string& path) : path_(path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    throw HostError("cannot open module " + quoted(path) + ": no such file");
  }
  library_ = LoadLibraryA(path.c_str());
  if (library_ == nullptr) {
    throw HostError(quoted(path) + " is not a module that Windows can load (error " +
                    std::to_string(GetLastError()) + ")");
  }
  // Watching starts before init is called, so that heap calls made from init onwards can pass
  // through the checks.
  watchedImports_ = watchModuleHeap(library_);
  const auto init = exported<ModuleInitProc>(library_, initName);
  deinit_ = exported<ModuleDeinitProc>(library_, deinitName);
  // Both exports are required before init runs because the destructor calls deinit_ untested. A
  // constructor that throws gets no destructor call, so each failure path below frees the library
  // itself.
  if (init == nullptr || deinit_ == nullptr) {
    FreeLibrary(library_);
    throw HostError(quoted(path) + " is not a filter module: it does not export " +
                    (init == nullptr ? initName : deinitName));
  }
  record_.instanceHandle = library_;
  record_.initEntry = reinterpret_cast<void*>(init);
  record_.deinitEntry = reinterpret_cast<void*>(deinit_);
  int result = 0;
  {
    ActiveModule active(this);
    result = init(&record_, &hostFunctions, &interfaceVersion_, &compatibleVersion_);
  }
  // A refusal text is reported only when init fails. A module that is refused a second filter but
  // returns 0 keeps its first one.
  if (result != 0) {
    FreeLibrary(library_);
    throw HostError("module " + quoted(path) + " refused to register its filter" +
                    (refusal_.empty() ? " (its init returned " + std::to_string(result) + ")"
                                      : ": vdhost refused it, " + refusal_));
  }
  if (!registered_) {
    deinit_(&record_, &hostFunctions);
    FreeLibrary(library_);
    throw HostError("module " + quoted(path) + " registered no filter");
  }
}

FilterModule::~FilterModule() {
  {
    ActiveModule active(this);
    deinit_(&record_, &hostFunctions);
  }
  FreeLibrary(library_);
}
