#include "cli/jobs/raw_job.h"

#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "cli/errors.h"
#include "cli/files/output_file.h"
#include "cli/files/raw_frames.h"
#include "denoiser/denoiser.h"

namespace {

// A frame larger than the machine's memory cannot be had: no need to ask.
bool fitsInMemory(std::size_t bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageBytes <= 0) return true;
  return bytes / static_cast<std::size_t>(pageBytes) <= static_cast<std::size_t>(pages);
}

std::string sizeText(const Options& options) {
  return std::to_string(options.width) + "x" + std::to_string(options.height);
}

// No throwing allocation: a size the machine cannot hold is a message, under
// any allocator (sanitizers abort on a failed throwing one).
std::unique_ptr<Pixel32[]> newFrame(const Options& options, std::size_t pixels) {
  std::unique_ptr<Pixel32[]> frame;
  if (fitsInMemory(pixels * sizeof(Pixel32))) frame.reset(new (std::nothrow) Pixel32[pixels]);
  if (!frame) throw IoError("not enough memory for frames of " + sizeText(options));
  return frame;
}

}  // namespace

void denoiseRawFrames(const Options& options) {
  const std::int32_t pitch = 4 * options.width;
  const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
  const std::size_t frameBytes = pixels * sizeof(Pixel32);

  Denoiser filter;
  filter.settings() = options.settings;
  filter.useThreads(filterThreads(options));
  RawFrameReader input(options.input, frameBytes);
  // Raw frames replace an existing file, as they always have: scripts and
  // pipelines rely on it. Only video files are guarded by --overwrite.
  OutputFile output(options.output, true);
  const std::unique_ptr<Pixel32[]> source = newFrame(options, pixels);
  // The first frame before the rest is had: a mistyped size fails on a short
  // input at once, without the memory of a run that cannot be.
  bool more = input.next(source.get());
  if (!more && input.leftoverBytes() != 0) {
    throw IoError("input '" + options.input + "' holds " + std::to_string(input.leftoverBytes()) +
                  " bytes, less than one frame of " + sizeText(options) + " (" +
                  std::to_string(frameBytes) + " bytes): check the size given to --raw");
  }
  const std::unique_ptr<Pixel32[]> destination = newFrame(options, pixels);
  if (!filter.start(options.width, options.height, pitch)) {
    throw IoError("cannot start the filter for frames of " + sizeText(options) +
                  ": not enough memory");
  }
  std::size_t frames = 0;
  for (; more; more = input.next(source.get())) {
    filter.run(source.get(), destination.get());
    output.write(destination.get(), frameBytes);
    ++frames;
  }
  filter.end();
  output.commit();
  if (input.leftoverBytes() != 0) {
    throw IoError("input '" + options.input + "' ends with " +
                  std::to_string(input.leftoverBytes()) + " bytes that are not a whole frame of " +
                  sizeText(options) + " (" + std::to_string(frameBytes) + " bytes); the " +
                  std::to_string(frames) + " whole frames before them were denoised and written");
  }
}
