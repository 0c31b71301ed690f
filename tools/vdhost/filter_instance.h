// One instance of a registered filter, driven as the video editor drives it:
// a zeroed record of the announced size and init on creation, then
// configuration, param, start, a run per frame and end on request.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "module/host_interface.h"
#include "tools/vdhost/filter_module.h"
#include "tools/vdhost/frame_buffer.h"

class FilterInstance {
 public:
  explicit FilterInstance(const FilterModule& module);  // throws HostError
  ~FilterInstance();                                    // ends a run still going
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // The record the filter keeps its state in; opaque to the host.
  void* record() { return record_.data(); }

  // The filter's config procedure with this owner window; its result.
  int configure(HWND owner);
  long param();
  // Starts a run over these two frames, which must outlive it; throws HostError.
  void start(FrameBuffer& source, FrameBuffer& destination);
  void run();
  void end();

 private:
  const FilterModule& module_;
  std::vector<std::uint64_t> record_;  // 8-byte aligned, as a heap block is
  FrameDescription source_{};
  FrameDescription destination_{};
  FilterActivation activation_{};
  bool running_ = false;
};
