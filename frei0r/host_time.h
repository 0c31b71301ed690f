// The unit of the time a host hands f0r_update. frei0r says seconds, and MLT
// and GStreamer pass seconds; FFmpeg's frei0r filter passes milliseconds (its
// frame's time in seconds, times 1000).
#pragma once

// The seconds in one unit of the host's time; `caller` is an address in the
// code that called f0r_update.
double secondsPerTimeUnit(const void* caller);
