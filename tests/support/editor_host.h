// One filter instance as the editor holds it: a record in the host's memory,
// which holds whatever it held, inside an activation record, and driven
// through the filter's host procedures only.
#pragma once

#include <cstring>

#include "editor/instance/denoiser_instance.h"
#include "editor/instance/host_procedures.h"

struct EditorHost {
  DenoiserInstance instance;
  FrameDescription source{};
  FrameDescription destination{};
  FilterActivation activation{};

  EditorHost() {
    prepare();
    denoiseInit(&activation, nullptr);
  }
  // A copy as the editor's filter list makes one: the copy procedure fills a
  // fresh record, and the copy gets no init.
  explicit EditorHost(EditorHost& original) {
    prepare();
    denoiseCopy(&original.activation, nullptr, &instance);
  }
  ~EditorHost() { end(); }
  EditorHost(const EditorHost&) = delete;
  EditorHost& operator=(const EditorHost&) = delete;

  // Describes both frames with this geometry and starts a run; its status.
  int start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
    source = destination = describeFrame(nullptr, width, height, pitch);
    return denoiseStart(&activation, nullptr);
  }
  // One frame of the started geometry, by first rows; the run's status.
  int run(Pixel32* sourceFirstRow, Pixel32* destinationFirstRow) {
    source.firstRow = sourceFirstRow;
    destination.firstRow = destinationFirstRow;
    return denoiseRun(&activation, nullptr);
  }
  int end() { return denoiseEnd(&activation, nullptr); }

  bool allBuffersNull() const {
    const WorkingBuffers& b = instance.buffers;
    return !b.lumaSource && !b.stageFrame && !b.lumaTemporal && !b.historyFrame && !b.lumaHistory &&
           !b.blockDiff && !b.blockSum;
  }

 private:
  void prepare() {
    std::memset(&instance, 0xEE, sizeof instance);
    activation.instance = &instance;
    activation.destination = &destination;
    activation.source = &source;
  }
};
