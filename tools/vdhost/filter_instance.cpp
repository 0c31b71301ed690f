#include "tools/vdhost/filter_instance.h"

#include <string>

#include "tools/vdhost/host_error.h"

FilterInstance::FilterInstance(const FilterModule& module) : module_(module) {
  const FilterDefinition& definition = module.definition();
  if (definition.instanceSize < 0) {
    throw HostError("the filter announces a negative instance size " +
                    std::to_string(definition.instanceSize));
  }
  record_.assign((static_cast<std::size_t>(definition.instanceSize) + 7) / 8, 0);
  activation_.definition = const_cast<FilterDefinition*>(&definition);
  activation_.instance = record_.data();
  activation_.source = &source_;
  activation_.destination = &destination_;
  if (definition.initProc != nullptr &&
      definition.initProc(&activation_, &module.functions()) != 0) {
    throw HostError("the filter's init procedure failed");
  }
}

FilterInstance::~FilterInstance() {
  end();
  const FilterDefinition& definition = module_.definition();
  if (definition.deinitProc != nullptr) definition.deinitProc(&activation_, &module_.functions());
}

int FilterInstance::configure(HWND owner) {
  const FilterDefinition& definition = module_.definition();
  if (definition.configProc == nullptr) throw HostError("the filter has no configuration");
  return definition.configProc(&activation_, &module_.functions(), owner);
}

long FilterInstance::param() {
  const FilterDefinition& definition = module_.definition();
  return definition.paramProc == nullptr ? 0
                                         : definition.paramProc(&activation_, &module_.functions());
}

void FilterInstance::start(FrameBuffer& source, FrameBuffer& destination) {
  end();
  source_ = source.description();
  destination_ = destination.description();
  const FilterDefinition& definition = module_.definition();
  if (definition.startProc != nullptr &&
      definition.startProc(&activation_, &module_.functions()) != 0) {
    throw HostError("the filter refused to start for frames of " + std::to_string(source_.width) +
                    "x" + std::to_string(source_.height));
  }
  running_ = true;
}

void FilterInstance::run() {
  const FilterDefinition& definition = module_.definition();
  if (definition.runProc == nullptr) throw HostError("the filter has no run procedure");
  if (definition.runProc(&activation_, &module_.functions()) != 0) {
    throw HostError("the filter failed on a frame");
  }
}

void FilterInstance::end() {
  if (!running_) return;
  running_ = false;
  const FilterDefinition& definition = module_.definition();
  if (definition.endProc != nullptr) definition.endProc(&activation_, &module_.functions());
}
