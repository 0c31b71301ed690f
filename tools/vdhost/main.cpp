// vdhost: our own host for filter modules. It does what the video editor does
// with a module and nothing more, so the module can be tested as it is used.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/vdhost/configure_entries.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"
#include "tools/vdhost/frame_buffer.h"
#include "tools/vdhost/host_error.h"
#include "tools/vdhost/host_options.h"
#include "tools/vdhost/raw_file.h"

namespace {

const char* orNone(const char* text) { return text == nullptr ? "(none)" : text; }

void printInfo(const FilterModule& module) {
  const FilterDefinition& definition = module.definition();
  std::printf("name: %s\n", orNone(definition.name));
  std::printf("description: %s\n", orNone(definition.description));
  std::printf("maker: %s\n", orNone(definition.maker));
  std::printf("instance size: %d\n", definition.instanceSize);
  std::printf("interface version: %d\n", module.interfaceVersion());
  std::printf("compatible version: %d\n", module.compatibleVersion());
}

void filterFrames(FilterInstance& instance, const HostOptions& options) {
  const std::int32_t rowBytes = options.pitch != 0 ? options.pitch : 4 * options.width;
  FrameBuffer source(options.width, options.height, rowBytes, options.bottomUp);
  FrameBuffer destination(options.width, options.height, rowBytes, options.bottomUp);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(options.width) * options.height * 4);
  RawFile input(options.input, "rb");
  RawFile output(options.output, "wb");
  instance.start(source, destination);
  while (input.readFrame(frame.data(), frame.size())) {
    source.load(frame.data());
    instance.run();
    destination.store(frame.data());
    output.writeFrame(frame.data(), frame.size());
  }
  instance.end();
  output.close();
}

int host(const HostOptions& options) {
  const std::vector<DialogEntry> entries =
      options.configure ? parseDialogEntries(options.settings) : std::vector<DialogEntry>{};
  FilterModule module(options.modulePath);
  if (options.info) printInfo(module);
  FilterInstance instance(module);
  if (options.configure) configureThroughDialog(instance, entries);
  instance.param();
  if (options.width != 0) filterFrames(instance, options);
  return 0;
}

int fail(const char* message, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "vdhost: %s\n", message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A module that fails to load must not stop the run with a system message box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Lines end in "\n" alone, as the native command line's do.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "--help") {
      std::fputs(hostUsage, arguments.empty() ? stderr : stdout);
      return arguments.empty() ? exitUsageError : 0;
    }
    return host(parseHostOptions(arguments));
  } catch (const UsageError& error) {
    return fail(error.what(), exitUsageError);
  } catch (const HostError& error) {
    return fail(error.what(), exitHostError);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory", exitHostError);
  } catch (const std::exception& error) {
    return fail(error.what(), exitHostError);
  }
}
