// The filter's procedures as the host calls them: each unpacks the activation
// record and works on the DenoiserInstance inside it.
#pragma once

#include "editor/records/host_interface.h"

int TAVIK_CDECL denoiseInit(FilterActivation* activation, const HostFunctions* functions);
// 0 when the run can begin; nonzero when the buffers cannot be had.
int TAVIK_CDECL denoiseStart(FilterActivation* activation, const HostFunctions* functions);
int TAVIK_CDECL denoiseRun(const FilterActivation* activation, const HostFunctions* functions);
int TAVIK_CDECL denoiseEnd(FilterActivation* activation, const HostFunctions* functions);
// Makes `copy` (the host's new, uninitialised record) a copy of the settings
// of the activation's instance that shares none of its buffers.
void TAVIK_CDECL denoiseCopy(FilterActivation* original, const HostFunctions* functions,
                             void* copy);
