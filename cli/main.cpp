// tavik-denoise: the denoiser on the command line.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cli/errors.h"
#include "cli/file_identity.h"
#include "cli/interrupt_cleanup.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "cli/raw_job.h"
#include "cli/video_job.h"

namespace {

// Every file the run writes, against every file it reads.
void refuseToReplaceInputs(const Options& options) {
  const std::string& compare = options.video.comparePath;
  for (const auto& [written, role] :
       {std::pair{options.output, "output"}, std::pair{compare, "comparison picture"}}) {
    if (written.empty()) continue;
    refuseToReplace(written, role, options.input, "input");
    refuseToReplace(written, role, options.video.referencePath, "reference");
  }
  if (!compare.empty()) refuseToReplace(compare, "comparison picture", options.output, "output");
}

int fail(const char* message, int status) {
  std::fprintf(stderr, "tavik-denoise: %s\n", message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::fputs(usageLines, stderr);
    std::fputs("Run 'tavik-denoise --help' for the options.\n", stderr);
    return exitUsageError;
  }
  try {
    const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(usageText.c_str(), stdout);
      return 0;
    }
    refuseToReplaceInputs(options);
    showNotices(!options.quiet);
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
