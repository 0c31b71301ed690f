/*
 * Joins a modal dialog on the calling thread with a second thread that operates it, and carries
 * exceptions from either side to the caller. Both threads share objects on the caller's stack, so
 * the second must end before they go.
 */
#include "tools/vdhost/dialog_session.h"

#include <exception>

#include "tools/vdhost/host_error.h"

namespace {

struct UserThread {
  DialogUser* user;
  const std::function<void(DialogUser&)>* use;
  std::exception_ptr failure;
};

DWORD WINAPI runUser(void* context) {
  auto& thread = *static_cast<UserThread*>(context);
  try {
    thread.user->waitForDialog();
    (*thread.use)(*thread.user);
    thread.user->waitForClose();
  } catch (...) {
    thread.failure = std::current_exception();
    thread.user->abandon();
  }
  return 0;
}

}  // namespace

int runDialogSession(const std::string& caption, const std::function<int()>& open,
                     const std::function<void(DialogUser&)>& use) {
  DialogUser user(GetCurrentThreadId(), caption);
  UserThread thread{&user, &use, nullptr};
  const HANDLE handle = CreateThread(nullptr, 0, runUser, &thread, 0, nullptr);
  if (handle == nullptr) throw HostError("cannot start a thread to work the dialog");
  int result = 0;
  std::exception_ptr openFailure;
  try {
    result = open();
  } catch (...) {
    // Held until the thread has ended, as runUser still uses user and thread.
    openFailure = std::current_exception();
  }
  // Comes before the wait: it ends waitForDialog promptly if open returned without showing a
  // dialog.
  user.dialogReturned();
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  if (openFailure) std::rethrow_exception(openFailure);
  if (thread.failure) std::rethrow_exception(thread.failure);
  return result;
}
