// Binary interface between the video editor (the host) and its filter modules.
// Plain records of 4-byte fields on the 32-bit target; pointer-sized where a
// field holds a pointer, so a 64-bit build of the same declarations works for
// our own hosts (command line, frei0r adapter, tests).
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TAVIK_CDECL __cdecl
#else
#define TAVIK_CDECL
#endif

struct FilterDefinition;
struct FilterActivation;

// The host's record of one loaded module (20 bytes on 32-bit).
struct HostModule {
  HostModule* next;
  HostModule* previous;
  void* instanceHandle;  // HINSTANCE of the loaded module: finds our resources
  void* initEntry;
  void* deinitEntry;
};

// The host's description of one frame; the filter reads the first-row pointer,
// width, height and pitch only.
struct FrameDescription {
  void* methodTable;
  std::uint32_t* firstRow;  // Pixel32 rows
  void* palette;
  std::int32_t bitsPerPixel;
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;  // signed: negative when rows are handed bottom-up
  std::int32_t modulo;
  std::int32_t size;
  std::int32_t offset;
  std::uint32_t flags;
};

// A 32-bit frame as the host describes it to a filter. The modulo is the
// bytes between one row's last pixel and the next row.
inline FrameDescription describeFrame(std::uint32_t* firstRow, std::int32_t width,
                                      std::int32_t height, std::int32_t pitch) {
  FrameDescription frame{};
  frame.firstRow = firstRow;
  frame.bitsPerPixel = 32;
  frame.width = width;
  frame.height = height;
  frame.pitch = pitch;
  frame.modulo = static_cast<std::int32_t>(pitch - std::int64_t{4} * width);
  return frame;
}

using RegisterFilterProc = FilterDefinition*(TAVIK_CDECL*)(HostModule* module,
                                                           FilterDefinition* definition,
                                                           int recordSize);
using RemoveFilterProc = void(TAVIK_CDECL*)(FilterDefinition* handle);

// The host's service table; the module reads its first two entries only.
struct HostFunctions {
  RegisterFilterProc registerFilter;
  RemoveFilterProc removeFilter;
};

using FilterInitProc = int(TAVIK_CDECL*)(FilterActivation* activation,
                                         const HostFunctions* functions);
using FilterDeinitProc = void(TAVIK_CDECL*)(FilterActivation* activation,
                                            const HostFunctions* functions);
using FilterRunProc = int(TAVIK_CDECL*)(const FilterActivation* activation,
                                        const HostFunctions* functions);
using FilterParamProc = long(TAVIK_CDECL*)(FilterActivation* activation,
                                           const HostFunctions* functions);
using FilterConfigProc = int(TAVIK_CDECL*)(FilterActivation* activation,
                                           const HostFunctions* functions, void* ownerWindow);
using FilterStartProc = int(TAVIK_CDECL*)(FilterActivation* activation,
                                          const HostFunctions* functions);
using FilterEndProc = FilterStartProc;
// Writes the settings as a script call into `buffer` (`length` bytes); true
// when it wrote one. The host reads the result's low byte only.
using FilterScriptStringProc = bool(TAVIK_CDECL*)(FilterActivation* activation,
                                                  const HostFunctions* functions, char* buffer,
                                                  int length);
// Must write every byte of `copy`, the host's new (uninitialised) instance record.
using FilterCopyProc = void(TAVIK_CDECL*)(FilterActivation* original,
                                          const HostFunctions* functions, void* copy);

// A value the host's script interpreter hands to a filter's script method (16 bytes).
struct ScriptValue {
  enum Type : std::int32_t {
    voidType = 0,
    intType = 1,
    stringType = 3,
    longType = 9,
    doubleType = 10
  };
  Type type;
  std::int32_t unused;
  union {
    std::int32_t asInt;
    char** asString;  // valid during the call only
    std::int64_t asLong;
    double asDouble;
  };
};

// The host's script interpreter as a script method meets it: a C++ object
// whose virtual functions the host's compiler calls with `__thiscall`, which
// is also what mingw-w64's g++ gives member functions. Only the table's order
// matters here; no destructor, which would take slots of its own.
class ScriptInterpreter {
 public:
  // Codes of `scriptError`, counted as the host counts them.
  enum ErrorCode : int { outOfMemory = 21, outOfRange = 24, invalidType = 25 };

  virtual void reserved0() = 0;
  virtual void reserved1() = 0;
  virtual void reserved2() = 0;
  // Stops the script with this error: the host throws its own exception (or
  // unwinds its own way) through the method's frames, so a method calls it
  // last, holding nothing, outside any try block of its own.
  virtual void scriptError(int code) = 0;
  virtual void reserved4() = 0;
  virtual char** allocateTemporaryString(long length) = 0;
  virtual void reserved6() = 0;

 protected:
  ~ScriptInterpreter() = default;
};

// `interpreter` is the host's ScriptInterpreter; `activation` is the
// instance's FilterActivation.
using ScriptMethodProc = void(TAVIK_CDECL*)(void* interpreter, void* activation,
                                            const ScriptValue* arguments, int count);

// One method of a script object. `argumentTypes` is the result's letter ('0'
// none, 'i' int, 'v' value) then one per argument: 'i' int, 'l' 64-bit int,
// 'd' double, 's' string, 'v' any. A null name marks another overload of the
// entry before; a null function ends the list.
struct ScriptFunction {
  ScriptMethodProc function;
  const char* name;
  const char* argumentTypes;
};

struct ScriptObject {
  void* lookup;  // null: methods are found in `functions`
  const ScriptFunction* functions;
  void* objects;  // null: no member objects
};

// The filter-definition record (88 bytes, 22 slots on 32-bit). Slots this
// filter leaves empty are declared as plain pointers.
struct FilterDefinition {
  FilterDefinition* next;
  FilterDefinition* previous;
  HostModule* module;  // set by the host in its own copy of the record
  const char* name;
  const char* description;
  const char* maker;
  void* privateData;
  int instanceSize;
  FilterInitProc initProc;
  FilterDeinitProc deinitProc;
  FilterRunProc runProc;
  FilterParamProc paramProc;
  FilterConfigProc configProc;
  void* stringProc;
  FilterStartProc startProc;
  FilterEndProc endProc;
  const ScriptObject* scriptObject;
  FilterScriptStringProc scriptStringProc;
  void* string2Proc;
  void* serializeProc;
  void* deserializeProc;
  FilterCopyProc copyProc;
};

// What the host hands to every filter procedure. The filter reads the first
// four fields; the rest is declared so that our own hosts lay it out fully.
struct FilterActivation {
  FilterDefinition* definition;
  void* instance;  // the DenoiserInstance the host allocated
  FrameDescription* destination;
  FrameDescription* source;
  void* reserved;
  FrameDescription* lastOutput;
  std::uint32_t clipX1;
  std::uint32_t clipY1;
  std::uint32_t clipX2;
  std::uint32_t clipY2;
  void* stateInfo;
  void* preview;
};

using ModuleInitProc = int(TAVIK_CDECL*)(HostModule* module, const HostFunctions* functions,
                                         int* interfaceVersion, int* compatibleVersion);
using ModuleDeinitProc = void(TAVIK_CDECL*)(HostModule* module, const HostFunctions* functions);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(HostModule) == 20, "host module record layout");
static_assert(sizeof(FrameDescription) == 44, "frame description layout");
static_assert(sizeof(FilterDefinition) == 88, "filter definition layout");
static_assert(sizeof(FilterActivation) == 48, "activation record layout");
static_assert(sizeof(ScriptValue) == 16, "script value layout");
static_assert(sizeof(ScriptFunction) == 12, "script function entry layout");
static_assert(sizeof(ScriptObject) == 12, "script object layout");
#endif
