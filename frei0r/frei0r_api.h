// frei0r.h declares the plug-in's C entry points without a guard for C++.
#pragma once

extern "C" {
#include <frei0r.h>
}
