// The filter's settings as OBS keeps them in a source's settings and shows
// them in its properties: the preset list, the two switches, the threshold and
// the intensity.
#pragma once

extern "C" {
#include <obs/obs.h>
}

#include "engine/filter_settings.h"

void setFilterDefaults(obs_data_t* settings);
obs_properties_t* filterProperties();

// The settings that run; a preset newly chosen in `settings` (by a script, or
// the list) is applied to them first.
FilterSettings readFilterSettings(obs_data_t* settings);
