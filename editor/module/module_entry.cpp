// The two functions the host finds by name when it loads the module.
#include "editor/module/filter_definition.h"
#include "editor/records/host_interface.h"

namespace {

constexpr int interfaceVersionWritten = 8;
constexpr int compatibleVersionWritten = 4;
constexpr int registered = 0;
constexpr int notRegistered = 1;

// The host's handle for our registered filter, for the removal at exit.
FilterDefinition* registeredFilter = nullptr;

}  // namespace

extern "C" {

int TAVIK_CDECL VirtualdubFilterModuleInit2(HostModule* module, const HostFunctions* functions,
                                            int* interfaceVersion, int* compatibleVersion) {
  try {
    registeredFilter =
        functions->registerFilter(module, &denoiserDefinition, sizeof(FilterDefinition));
    if (registeredFilter == nullptr) return notRegistered;
    *interfaceVersion = interfaceVersionWritten;
    *compatibleVersion = compatibleVersionWritten;
    return registered;
  } catch (...) {
    return notRegistered;
  }
}

void TAVIK_CDECL VirtualdubFilterModuleDeinit(HostModule*, const HostFunctions* functions) {
  try {
    // After a refused registration there is nothing to remove, and the host
    // need not expect a null handle.
    if (registeredFilter != nullptr) functions->removeFilter(registeredFilter);
  } catch (...) {
  }
}

}  // extern "C"
