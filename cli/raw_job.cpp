/*
 * Denoises a stream of headerless frames of one fixed size, from reader through filter to output.
 * One source and one destination buffer are reused for every frame, so memory does not grow with
 * the clip. Settings go to the filter before it starts, and the output is committed only after the
 * filter has ended.
 */
#include "cli/raw_job.h"

#include <new>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/output_file.h"
#include "cli/raw_frames.h"
#include "instance/hosted_filter.h"

namespace {

std::string sizeText(const Options& options) {
  return std::to_string(options.width) + "x" + std::to_string(options.height);
}

}  // namespace

void denoiseRawFrames(const Options& options) {
  const std::int32_t pitch = 4 * options.width;
  // The cast comes first so that the product is computed in size_t and not in int.
  const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
  const std::size_t frameBytes = pixels * sizeof(Pixel32);

  HostedFilter filter;
  applySettings(options.settings, filter.instance());
  RawFrameReader input(options.input, frameBytes);
  OutputFile output(options.output, options.overwrite);
  std::vector<Pixel32> source;
  std::vector<Pixel32> destination;
  try {
    source.resize(pixels);
    destination.resize(pixels);
  } catch (const std::bad_alloc&) {
    throw IoError("not enough memory for frames of " + sizeText(options));
  }
  if (!filter.start(options.width, options.height, pitch)) {
    throw IoError("cannot start the filter for frames of " + sizeText(options) +
                  ": not enough memory");
  }
  std::size_t frames = 0;
  while (input.next(source.data())) {
    filter.run(source.data(), destination.data());
    output.write(destination.data(), frameBytes);
    ++frames;
  }
  filter.end();
  output.commit();
  // Checked after the commit, so the whole frames are kept although the run still ends in an
  // error.
  if (input.leftoverBytes() != 0) {
    throw IoError("input '" + options.input + "' ends with " +
                  std::to_string(input.leftoverBytes()) + " bytes that are not a whole frame of " +
                  sizeText(options) + " (" + std::to_string(frameBytes) + " bytes); the " +
                  std::to_string(frames) + " whole frames before them were denoised and written");
  }
}
