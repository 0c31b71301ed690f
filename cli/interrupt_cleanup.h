// Temporary files that must not outlive an interrupted run: on SIGINT, SIGTERM
// or SIGHUP the handler removes them, then the signal ends the program as it
// would have without the handler.
#pragma once

void installInterruptCleanup();

// `path` must stay valid until it is forgotten.
void removeOnInterrupt(const char* path);
void forgetOnInterrupt(const char* path);
