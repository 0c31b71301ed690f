/* Resource and control ids of the configuration dialog, shared by the resource
   script, the dialog procedure and the programs that drive the dialog. Plain
   macros, because the resource compiler reads this file too. */
#pragma once

#define CONFIG_DIALOG 101
#define PRODUCT_ICON 104

#define THRESHOLD_FIELD 1000
#define TEMPORAL_BOX 1001
#define SPATIAL_BOX 1002
#define WEB_BUTTON 1003
#define INTENSITY_FIELD 1004
#define PRESET_LIST 1007
