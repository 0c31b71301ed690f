// A script method's report of a value it cannot take, through the host's
// script interpreter (host_interface.h).
#pragma once

// Calls the interpreter's ScriptError with `code` as the host's own compiler
// lays it out. In the hosts it does not return: call it last, holding
// nothing, outside any try block. Does nothing for a null interpreter.
void raiseScriptError(void* interpreter, int code);
