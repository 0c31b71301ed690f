// vdhost: our own host for filter modules. It does what the video editor does
// with a module and nothing more, so the module can be tested as it is used.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/vdhost/checked_heap.h"
#include "tools/vdhost/configure_entries.h"
#include "tools/vdhost/filter_instance.h"
#include "tools/vdhost/filter_module.h"
#include "tools/vdhost/frame_buffer.h"
#include "tools/vdhost/host_error.h"
#include "tools/vdhost/host_options.h"
#include "tools/vdhost/raw_file.h"
#include "tools/vdhost/script_line.h"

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

// The editor's saved lines for the filter: its name, then its settings.
void printSaved(const FilterModule& module, FilterInstance& instance) {
  std::printf("VirtualDub.video.filters.Add(\"%s\");\n", orNone(module.definition().name));
  std::string text;
  if (instance.scriptText(text))
    std::printf("VirtualDub.video.filters.instance[0].%s;\n", text.c_str());
}

// Each change of the settings, checked before the module is loaded.
using SettingChange = std::function<void(FilterInstance&)>;

std::vector<SettingChange> settingChanges(const std::vector<SettingStep>& steps) {
  std::vector<SettingChange> changes;
  for (const SettingStep& step : steps) {
    if (step.kind == SettingStep::Kind::dialog) {
      const std::vector<DialogEntry> entries = parseDialogEntries(step.text);
      changes.push_back(
          [entries](FilterInstance& instance) { configureThroughDialog(instance, entries); });
    } else {
      const ScriptCall call = parseScriptLine(step.text);
      changes.push_back([call](FilterInstance& instance) { instance.runScript(call); });
    }
  }
  return changes;
}

void filterFrames(FilterInstance& original, const HostOptions& options) {
  FrameBuffer source(options.width, options.height, options.layout);
  FrameBuffer destination(options.width, options.height, options.layout);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(options.width) * options.height * 4);
  RawFile input(options.input, "rb");
  RawFile output(options.output, "wb");
  original.start(source, destination);
  std::unique_ptr<FilterInstance> copy;
  if (options.copy) {
    // The filter list's copy replaces the running original, which ends.
    copy = original.copy();
    original.end();
    copy->param();
    copy->start(source, destination);
  }
  FilterInstance& instance = copy ? *copy : original;
  while (input.readFrame(frame.data(), frame.size())) {
    source.load(frame.data());
    instance.run();
    destination.store(frame.data());
    output.writeFrame(frame.data(), frame.size());
  }
  instance.end();
  output.close();
}

void host(const HostOptions& options) {
  const std::vector<SettingChange> changes = settingChanges(options.steps);
  if (!options.locale.empty() && std::setlocale(LC_ALL, options.locale.c_str()) == nullptr) {
    throw HostError("the C library has no locale '" + options.locale + "'");
  }
  // As a user's TAVIK_THREADS reaches the editor; set at run time, as a host
  // program may set it, which the module must see as well.
  if (options.threads != 0)
    SetEnvironmentVariableA("TAVIK_THREADS", std::to_string(options.threads).c_str());
  FilterModule module(options.modulePath);
  if (options.info) printInfo(module);
  FilterInstance instance(module);
  for (const SettingChange& change : changes) change(instance);
  if (options.save) printSaved(module, instance);
  instance.param();
  if (options.width != 0) filterFrames(instance, options);
}

// Run after the module is unloaded, so that its last frees are seen.
void checkHeap() {
  const HeapWatch watch = moduleHeapWatch();
  if (watch.doubleFrees != 0) {
    throw HostError("the filter freed " + std::to_string(watch.doubleFrees) +
                    " heap blocks that were free already");
  }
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
    host(parseHostOptions(arguments));
    checkHeap();
    return 0;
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
