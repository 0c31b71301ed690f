#include "editor/instance/script_error.h"

#include "editor/records/host_interface.h"

#if defined(_WIN32) && !defined(_WIN64)
#include <windows.h>

namespace {

using CdeclError = void(__cdecl*)(void* interpreter, int code);

// AviSynth's VDubFilter declares its interpreter's ScriptError `__cdecl`,
// fourth after a virtual destructor, to which GCC (its 32-bit mingw build)
// gives two slots where other compilers give one. Its table of virtual
// functions lies in the plug-in, which exports AviSynth's entry.
bool avisynthInterpreter(void* const* table, bool& builtByGcc) {
  HMODULE owner = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(table), &owner)) {
    return false;
  }
  // `__stdcall`, under the name each compiler gives it.
  const bool plugin = GetProcAddress(owner, "AvisynthPluginInit3@8") != nullptr ||
                      GetProcAddress(owner, "_AvisynthPluginInit3@8") != nullptr ||
                      GetProcAddress(owner, "AvisynthPluginInit3") != nullptr;
  if (!plugin) return false;
  builtByGcc = GetModuleHandleA("libgcc_s_dw2-1.dll") != nullptr;
  return true;
}

}  // namespace

void raiseScriptError(void* interpreter, int code) {
  if (interpreter == nullptr) return;
  void* const* table = *static_cast<void* const* const*>(interpreter);
  bool builtByGcc = false;
  if (avisynthInterpreter(table, builtByGcc)) {
    reinterpret_cast<CdeclError>(table[builtByGcc ? 4 : 3])(interpreter, code);
  } else {
    static_cast<ScriptInterpreter*>(interpreter)->scriptError(code);  // the editor's
  }
}

#else

// Our own hosts and tests on other targets: the declared interface.
void raiseScriptError(void* interpreter, int code) {
  if (interpreter != nullptr) static_cast<ScriptInterpreter*>(interpreter)->scriptError(code);
}

#endif
