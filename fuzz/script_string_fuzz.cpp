// The script-string procedure on a record of any settings, into a buffer of
// every length up to what the line needs and beyond: it writes the whole line
// with its end into a buffer that holds it and nothing into one that does
// not, never past the length it was given (each buffer is a heap block of
// exactly that size), and the line it writes, read as the editor's
// interpreter reads numbers, is always taken by Config and gives back the
// same settings.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/instance/saved_settings.h"
#include "settings/intensity_text.h"

namespace {

struct RecordingInterpreter final : ScriptInterpreter {
  int calls = 0;
  void reserved0() override {}
  void reserved1() override {}
  void reserved2() override {}
  void scriptError(int) override { ++calls; }
  void reserved4() override {}
  char** allocateTemporaryString(long) override { return nullptr; }
  void reserved6() override {}
};

// One argument as the editor reads it: digits followed by '.', 'e' or 'E'
// are a double; other digits an int, or a long above 2147483647.
ScriptValue hostNumber(const std::string& text) {
  ScriptValue value{};
  if (text.find_first_of(".eE") != std::string::npos) {
    value.type = ScriptValue::doubleType;
    value.asDouble = std::strtod(text.c_str(), nullptr);
    return value;
  }
  const long long integer = std::strtoll(text.c_str(), nullptr, 10);
  if (integer > std::numeric_limits<std::int32_t>::max()) {
    value.type = ScriptValue::longType;
    value.asLong = integer;
  } else {
    value.type = ScriptValue::intType;
    value.asInt = static_cast<std::int32_t>(integer);
  }
  return value;
}

std::vector<ScriptValue> hostArguments(const std::string& line) {
  const std::string prefix = "Config(";
  if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != ')') std::abort();
  std::vector<ScriptValue> arguments;
  std::size_t at = prefix.size();
  for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
    arguments.push_back(hostNumber(line.substr(at, comma - at)));
  arguments.push_back(hostNumber(line.substr(at, line.size() - 1 - at)));
  return arguments;
}

// The line written into exactly `length` bytes, or false; aborts on a
// partial write.
bool written(FilterActivation& activation, int length, std::string& line) {
  constexpr char untouched = '#';
  const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
  std::unique_ptr<char[]> buffer(size > 0 ? new char[size] : nullptr);
  if (size > 0) std::memset(buffer.get(), untouched, size);
  const bool wrote = denoiseScriptString(&activation, nullptr, buffer.get(), length);
  if (!wrote) {
    for (std::size_t i = 0; i < size; ++i)
      if (buffer[i] != untouched) std::abort();
    return false;
  }
  if (std::memchr(buffer.get(), '\0', size) == nullptr) std::abort();
  line = buffer.get();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  DenoiserInstance record;
  std::memset(&record, 0, sizeof record);
  FilterSettings& settings = record.settings;
  settings.temporalEnabled = data.ConsumeIntegral<std::uint8_t>();
  settings.spatialEnabled = data.ConsumeIntegral<std::uint8_t>();
  settings.temporalThreshold = data.ConsumeIntegral<std::uint32_t>();
  const auto bits = data.ConsumeIntegral<std::uint64_t>();
  std::memcpy(&settings.spatialIntensity, &bits, sizeof bits);
  FilterActivation activation{};
  activation.instance = &record;

  std::string whole;
  const bool wrote = written(activation, 4096, whole);
  if (wrote != acceptableIntensity(settings.spatialIntensity)) std::abort();
  if (!wrote) return 0;
  const int needed = static_cast<int>(whole.size()) + 1;
  for (int length = -1; length <= needed + 1; ++length) {
    std::string line;
    if (written(activation, length, line) != (length >= needed)) std::abort();
    if (length >= needed && line != whole) std::abort();
  }

  DenoiserInstance loaded;
  std::memset(&loaded, 0, sizeof loaded);
  FilterActivation loading{};
  loading.instance = &loaded;
  const std::vector<ScriptValue> arguments = hostArguments(whole);
  RecordingInterpreter interpreter;
  denoiseScriptConfig(&interpreter, &loading, arguments.data(), static_cast<int>(arguments.size()));
  const FilterSettings& back = loaded.settings;
  if (interpreter.calls != 0 || back.temporalEnabled != (settings.temporalEnabled != 0) ||
      back.spatialEnabled != (settings.spatialEnabled != 0) ||
      back.temporalThreshold != settings.temporalThreshold ||
      std::memcmp(&back.spatialIntensity, &settings.spatialIntensity, sizeof(double)) != 0) {
    std::abort();
  }
  return 0;
}
