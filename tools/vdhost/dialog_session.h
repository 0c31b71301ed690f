// A modal dialog opened on the calling thread while a user, on a second
// thread, works it through a DialogUser.
#pragma once

#include <functional>
#include <string>

#include "tools/vdhost/dialog_user.h"

// Calls `open` (which runs the dialog with this caption and returns its
// result) while `use` works the dialog; returns what `open` returned. When
// `use` throws, whatever is open is closed and the exception is rethrown here.
int runDialogSession(const std::string& caption, const std::function<int()>& open,
                     const std::function<void(DialogUser&)>& use);
