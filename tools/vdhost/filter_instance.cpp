/*
 * Keeps one instance of a loaded filter and calls the filter's procedures on it. The calls share
 * one activation record, which points to the instance's memory and to two frame descriptions held
 * in this object. Frames are processed between start and end; a new start or the destructor ends a
 * running series first. Nonzero results from the init, start and run procedures become HostErrors,
 * while several absent procedures are simply skipped.
 */
#include "tools/vdhost/filter_instance.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "tools/vdhost/host_error.h"

namespace {

// The editor's buffer for the script-string procedure.
constexpr std::size_t scriptTextBytes = 4096;
// What a copy's fresh heap block holds before the copy procedure writes it.
constexpr unsigned char uncleared = 0xA5;

}  // namespace

FilterInstance::Record FilterInstance::newRecord(const FilterDefinition& definition, bool cleared) {
  // Checked before the cast, which would turn -1 into the largest size_t.
  if (definition.instanceSize < 0) {
    throw HostError("the filter announces a negative instance size " +
                    std::to_string(definition.instanceSize));
  }
  const std::size_t bytes = static_cast<std::size_t>(definition.instanceSize);
  // malloc(0) may return null, which would pass for a lack of memory, so an empty record still
  // gets one byte.
  Record record(std::malloc(bytes == 0 ? 1 : bytes));
  if (!record) throw std::bad_alloc();
  std::memset(record.get(), cleared ? 0 : uncleared, bytes);
  return record;
}

FilterInstance::FilterInstance(const FilterModule& module, Record record)
    : module_(module), record_(std::move(record)) {
  activation_.definition = const_cast<FilterDefinition*>(&module.definition());
  activation_.instance = record_.get();
  // These point into this object, so it must stay at its address while the filter can be called.
  activation_.source = &source_;
  activation_.destination = &destination_;
}

FilterInstance::FilterInstance(const FilterModule& module)
    : FilterInstance(module, newRecord(module.definition(), true)) {
  const FilterDefinition& definition = module.definition();
  // The delegated constructor has finished by now, so a throw here runs the destructor, and
  // deinitProc is called even after a failed initProc.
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

std::unique_ptr<FilterInstance> FilterInstance::copy() {
  const FilterDefinition& definition = module_.definition();
  // Filled with the marker byte, so a field that copyProc leaves unwritten does not pass for a
  // zero. The copy is built from the finished record and does not go through initProc.
  Record record = newRecord(definition, false);
  if (definition.copyProc != nullptr) {
    definition.copyProc(&activation_, &module_.functions(), record.get());
  } else {
    std::memcpy(record.get(), record_.get(), static_cast<std::size_t>(definition.instanceSize));
  }
  return std::unique_ptr<FilterInstance>(new FilterInstance(module_, std::move(record)));
}

int FilterInstance::configure(HWND owner) {
  const FilterDefinition& definition = module_.definition();
  if (definition.configProc == nullptr) throw HostError("the filter has no configuration");
  return definition.configProc(&activation_, &module_.functions(), owner);
}

bool FilterInstance::scriptText(std::string& text) {
  const FilterDefinition& definition = module_.definition();
  if (definition.scriptStringProc == nullptr) return false;
  char buffer[scriptTextBytes] = {};
  if (!definition.scriptStringProc(&activation_, &module_.functions(), buffer, sizeof buffer)) {
    return false;
  }
  // The search is bounded by the buffer, since the filter may have written all of it without a
  // null; an untouched buffer gives an empty text.
  const void* end = std::memchr(buffer, '\0', sizeof buffer);
  if (end == nullptr) throw HostError("the filter's script text fills its buffer without an end");
  text.assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
  return true;
}

void FilterInstance::runScript(const ScriptCall& call) {
  runScriptCall(module_.definition().scriptObject, activation_, call);
}

long FilterInstance::param() {
  const FilterDefinition& definition = module_.definition();
  return definition.paramProc == nullptr ? 0
                                         : definition.paramProc(&activation_, &module_.functions());
}

void FilterInstance::start(FrameBuffer& source, FrameBuffer& destination) {
  // Comes before the new descriptions are stored, so endProc still sees the frames its series ran
  // with.
  end();
  source_ = source.description();
  destination_ = destination.description();
  const FilterDefinition& definition = module_.definition();
  // running_ is still false here, so a refused start is not followed by endProc.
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
  // Cleared before the call, so repeated calls of end reach endProc once for each successful
  // start.
  running_ = false;
  const FilterDefinition& definition = module_.definition();
  if (definition.endProc != nullptr) definition.endProc(&activation_, &module_.functions());
}
