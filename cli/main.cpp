// tavik-denoise: the denoiser on the command line.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/interrupt_cleanup.h"
#include "cli/options.h"
#include "cli/raw_job.h"
#include "cli/video_job.h"

namespace {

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
    installInterruptCleanup();
    if (options.raw()) {
      denoiseRawFrames(options);
    } else {
      denoiseVideoFile(options);
    }
    return 0;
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
