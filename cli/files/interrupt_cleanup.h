// Temporary files that must not outlive an interrupted run: on SIGINT,
// SIGTERM, SIGHUP, SIGQUIT or SIGPIPE the handler removes them, then the
// signal ends the program as it would have without the handler. SIGXFSZ is
// ignored, so that a write past the size limit fails as a full disk does.
#pragma once

#include <initializer_list>

void installInterruptCleanup();

// `handler` for each of `signals`, once, as SA_RESETHAND: a signal that the
// program was started with ignored (nohup, a background job of a script)
// stays ignored. A handler ends by raising its signal again.
void handleUnlessIgnored(std::initializer_list<int> signals, void (*handler)(int));

// `path` must stay valid until it is forgotten.
void removeOnInterrupt(const char* path);
void forgetOnInterrupt(const char* path);
