/*
 * Wires one set of records together once and hands the same activation to every host procedure. A
 * start that succeeds sets running_, so end() calls denoiseEnd once per successful start and does
 * nothing after a refused one.
 */
#include "instance/hosted_filter.h"

#include <initializer_list>

#include "instance/host_procedures.h"

HostedFilter::HostedFilter() {
  activation_.instance = &instance_;
  activation_.source = &source_;
  activation_.destination = &destination_;
  denoiseInit(&activation_, nullptr);
}

HostedFilter::~HostedFilter() { end(); }

bool HostedFilter::start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  end();
  for (FrameDescription* frame : {&source_, &destination_}) {
    frame->bitsPerPixel = 32;
    frame->width = width;
    frame->height = height;
    frame->pitch = pitch;
    // Taken in 64 bits, as a bottom-up pitch adds up: width 640 with pitch -2560 gives -5120.
    frame->modulo = static_cast<std::int32_t>(pitch - std::int64_t{4} * width);
  }
  running_ = denoiseStart(&activation_, nullptr) == 0;
  return running_;
}

void HostedFilter::run(Pixel32* source, Pixel32* destination) {
  source_.firstRow = source;
  destination_.firstRow = destination;
  denoiseRun(&activation_, nullptr);
}

void HostedFilter::end() {
  if (!running_) return;
  denoiseEnd(&activation_, nullptr);
  running_ = false;
}
