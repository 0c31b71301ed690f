// The settings as the editor saves them in jobs, processing settings and
// projects: a call `Config(temporal, spatial, threshold, intensity)` that the
// host's script interpreter runs on the instance when it loads them again.
#pragma once

#include <string>

#include "editor/instance/denoiser_instance.h"
#include "editor/records/host_interface.h"

// The script object with the one method `Config`.
extern const ScriptObject denoiserScriptObject;

// Writes the instance's `Config(...)` call into the host's buffer; false (and
// nothing written) when it does not fit or the record holds no intensity
// that the method would accept.
bool TAVIK_CDECL denoiseScriptString(FilterActivation* activation, const HostFunctions* functions,
                                     char* buffer, int length);

// The call itself: the switches as 0 or 1, the threshold in decimal, the
// intensity as a decimal number that reads back as exactly the same double
// (a full stop, whatever the locale). Empty when the intensity is not
// acceptable.
std::string configCall(const DenoiserInstance& instance);

// `Config`: takes an int or a long per switch (0 or 1), for the threshold
// (0 to 4294967295), and an int, a long or a double for the intensity
// (finite, above 0), as the dialog accepts them; AviSynth+ hands every integer
// as a long. Anything else leaves the record as it was and is reported
// through the interpreter's script error, FCALL_INVALID_PTYPE for a value of
// another type or count, FCALL_OUT_OF_RANGE for one out of range.
void TAVIK_CDECL denoiseScriptConfig(void* interpreter, void* activation,
                                     const ScriptValue* arguments, int count);
