// The module's one filter as the host registers it.
#pragma once

#include "editor/records/host_interface.h"

// Handed to the host's registration, which copies it; never changed here.
extern FilterDefinition denoiserDefinition;

// Asks the host for a destination buffer of its own, with the source's geometry.
long TAVIK_CDECL denoiseParam(FilterActivation* activation, const HostFunctions* functions);
