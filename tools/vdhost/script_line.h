// A saved settings line, read and run the way the editor's script
// interpreter does: `Config(1,1,30,4.00)`, optionally as the editor writes it,
// `VirtualDub.video.filters.instance[0].Config(1,1,30,4.00);`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/records/host_interface.h"

struct ScriptArgument {
  ScriptValue::Type type = ScriptValue::voidType;
  std::int64_t integer = 0;  // an int's or a long's value
  double real = 0.0;
  std::string text;
};

struct ScriptCall {
  std::string method;
  std::vector<ScriptArgument> arguments;
};

// Numbers as the interpreter reads them: digits followed by '.', 'e' or 'E'
// are a double (a full stop whatever the locale); "0x" is hex, a leading 0
// before a digit octal; an integer above 2147483647 is a long, otherwise an
// int; '-' negates. Strings are in double quotes. Throws UsageError.
ScriptCall parseScriptLine(const std::string& line);

// Finds the method in the filter's script object by its exact name, takes the
// first overload whose argument types the values convert to (an int to a
// long, an int or long to a double) and calls it for the instance. Throws
// HostError, as the interpreter stops the script, when there is none or when
// the method raised a script error (its name and code in the message).
void runScriptCall(const ScriptObject* object, FilterActivation& activation,
                   const ScriptCall& call);
