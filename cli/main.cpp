// tavik-denoise: the denoiser on the command line.
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "cli/errors.h"
#include "cli/files/file_identity.h"
#include "cli/files/interrupt_cleanup.h"
#include "cli/jobs/folder_job.h"
#include "cli/jobs/raw_job.h"
#include "cli/jobs/video_job.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "engine/kernels.h"
#include "engine/worker_pool.h"

namespace {

// Every file the run writes, against every file it reads.
void refuseToReplaceInputs(const Options& options) {
  const std::string& compare = options.video.comparePath;
  // An empty path means that file was not asked for, so it is skipped. With both an output and a
  // comparison picture, each is held against the input and the reference, four checks in all.
  for (const auto& [written, role] :
       {std::pair{options.output, "output"}, std::pair{compare, "comparison picture"}}) {
    if (written.empty()) continue;
    refuseToReplace(written, role, options.input, "input");
    refuseToReplace(written, role, options.video.referencePath, "reference");
  }
  // Neither of these is read, so the loop does not pair them, yet on one path they would overwrite
  // each other.
  if (!compare.empty()) refuseToReplace(compare, "comparison picture", options.output, "output");
}

// The version, and the FFmpeg libraries it runs with: their formats and
// encoders are what it can read and write.
void printVersion() {
  std::printf("tavik-denoise %s\n", TAVIK_VERSION);
  // FFmpeg packs a version as major << 16, minor << 8 and micro: 3933028 is 60 * 65536 + 3 * 256 +
  // 100 and gives "60.3.100".
  const auto version = [](unsigned number) {
    return std::to_string(AV_VERSION_MAJOR(number)) + "." +
           std::to_string(AV_VERSION_MINOR(number)) + "." +
           std::to_string(AV_VERSION_MICRO(number));
  };
  // The temporary strings behind c_str() live until this whole call ends, so the pointers stay
  // valid while printf reads them.
  std::printf(
      "FFmpeg libraries: libavformat %s, libavcodec %s, libavutil %s, libswscale %s, "
      "libswresample %s\n",
      version(avformat_version()).c_str(), version(avcodec_version()).c_str(),
      version(avutil_version()).c_str(), version(swscale_version()).c_str(),
      version(swresample_version()).c_str());
}

int fail(const char* message, int status) {
  std::fprintf(stderr, "tavik-denoise: %s\n", message);
  return status;
}

// Runs `work`; an exception becomes its one-line message and exit status.
int reported(const std::function<void()>& work) {
  // Handlers are tried from the top, so std::exception has to stay last or it would take bad_alloc
  // too.
  try {
    work();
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

// Called directly for a single output, and in a forked child for each input of a folder, where the
// returned status becomes the child's exit status.
int denoiseOne(const Options& options) {
  return reported([&] {
    // Has to come before either job, since each opens its output for writing.
    refuseToReplaceInputs(options);
    showNotices(!options.quiet);
    installInterruptCleanup();
    if (options.raw()) {
      denoiseRawFrames(options);
    } else {
      denoiseVideoFile(options);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::fputs(usageLines, stderr);
    std::fputs("Run 'tavik-denoise --help' for the options.\n", stderr);
    return exitUsageError;
  }
  Options options;
  int status = reported([&] { options = parseOptions({argv + 1, argv + argc}); });
  if (status != 0) return status;
  if (options.help) {
    std::fputs(usageText.c_str(), stdout);
    return 0;
  }
  if (options.version) {
    printVersion();
    return 0;
  }
  // Comes after --help and --version, which therefore still answer when a kernel or thread choice
  // is refused. An empty string means no objection.
  for (const std::string& refused : {kernelChoiceError(), threadChoiceError()}) {
    if (!refused.empty()) return fail(refused.c_str(), exitUsageError);
  }
  if (options.outputDir.empty()) return denoiseOne(options);
  int worst = 0;
  status = reported([&] { worst = denoiseIntoFolder(options, denoiseOne); });
  // A nonzero status means denoiseIntoFolder itself threw; otherwise the inputs decide: exits of
  // 0, 1 and 0 give 1.
  return status != 0 ? status : worst;
}
