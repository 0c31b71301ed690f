// tavik-denoise: the denoiser on the command line.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/raw_frames.h"
#include "instance/hosted_filter.h"

namespace {

void applySettings(const FilterSettings& settings, DenoiserInstance& instance) {
  instance.temporalEnabled = settings.temporalEnabled ? 1 : 0;
  instance.spatialEnabled = settings.spatialEnabled ? 1 : 0;
  instance.temporalThreshold = settings.temporalThreshold;
  instance.spatialIntensity = settings.spatialIntensity;
}

std::string sizeText(const Options& options) {
  return std::to_string(options.width) + "x" + std::to_string(options.height);
}

int denoiseRawFrames(const Options& options) {
  const std::int32_t pitch = 4 * options.width;
  const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
  const std::size_t frameBytes = pixels * sizeof(Pixel32);

  HostedFilter filter;
  applySettings(options.settings, filter.instance());
  RawFrameReader input(options.input, frameBytes);
  OutputFile output(options.output);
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
  if (input.leftoverBytes() != 0) {
    throw IoError("input '" + options.input + "' ends with " +
                  std::to_string(input.leftoverBytes()) + " bytes that are not a whole frame of " +
                  sizeText(options) + " (" + std::to_string(frameBytes) + " bytes); the " +
                  std::to_string(frames) + " whole frames before them were denoised and written");
  }
  return 0;
}

int fail(const char* message, int status) {
  std::fprintf(stderr, "tavik-denoise: %s\n", message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(usageText, stdout);
      return 0;
    }
    return denoiseRawFrames(options);
  } catch (const UsageError& error) {
    return fail(error.what(), exitUsageError);
  } catch (const IoError& error) {
    return fail(error.what(), exitIoError);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory", exitIoError);
  } catch (const std::exception& error) {
    return fail(error.what(), exitIoError);
  }
}
