// One instance of a registered filter, driven as the video editor drives it:
// a zeroed record of the announced size and init on creation, then
// configuration, saved settings, param, start, a run per frame and end on
// request; copies as the editor's filter list makes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "editor/records/host_interface.h"
#include "tools/vdhost/filter_module.h"
#include "tools/vdhost/frame_buffer.h"
#include "tools/vdhost/script_line.h"

class FilterInstance {
 public:
  explicit FilterInstance(const FilterModule& module);  // throws HostError
  ~FilterInstance();                                    // ends a run still going
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // A copy, running or not, as the filter list dialog and "add copy" make
  // one: a new record from the heap, not cleared, written by the filter's
  // copy procedure (byte for byte when it has none); no init, not started.
  std::unique_ptr<FilterInstance> copy();

  // The record the filter keeps its state in; opaque to the host.
  void* record() { return record_.get(); }

  // The filter's config procedure with this owner window; its result.
  int configure(HWND owner);
  // What the editor saves after the filter's name: the script-string
  // procedure's text, or false when the filter writes none.
  bool scriptText(std::string& text);
  void runScript(const ScriptCall& call);  // throws HostError, as a script error
  long param();
  // Starts a run over these two frames, which must outlive it; throws HostError.
  void start(FrameBuffer& source, FrameBuffer& destination);
  void run();
  void end();

 private:
  struct FreeRecord {
    void operator()(void* record) const { std::free(record); }
  };
  using Record = std::unique_ptr<void, FreeRecord>;

  FilterInstance(const FilterModule& module, Record record);
  static Record newRecord(const FilterDefinition& definition, bool cleared);

  const FilterModule& module_;
  Record record_;
  FrameDescription source_{};
  FrameDescription destination_{};
  FilterActivation activation_{};
  bool running_ = false;
};
