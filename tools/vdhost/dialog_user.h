// Works a dialog the way a user does, by window messages from a second
// thread while the dialog's own thread runs its modal loop: choose from a
// list, tick boxes, type, press buttons and keys, read and dismiss warnings.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

// A message box that the dialog opened.
struct Warning {
  HWND box = nullptr;
  HWND owner = nullptr;
  std::string caption;
  std::string text;
  std::vector<std::string> buttons;
  HICON icon = nullptr;
};

// What the dialog's controls show.
struct ListState {
  std::vector<std::string> labels;
  int selected = -1;
};

class DialogUser {
 public:
  // The dialog with this caption among the top-level windows of `thread`.
  DialogUser(DWORD thread, std::string caption);

  // Waits until the dialog is open; throws HostError when it does not open.
  void waitForDialog();
  HWND dialog() const { return dialog_; }
  bool isOpen() const;
  void waitForClose() const;  // throws HostError if it stays open

  void choose(int list, const std::string& label);  // throws HostError if not offered
  void setChecked(int box, bool checked);
  void type(int field, const std::string& text);
  // A button whose handling does not wait for the user (no box, no closing).
  void click(int button);
  // A button, or Enter or Escape in a control, or the caption's close box,
  // whose handling may close the dialog or open a warning: returns once
  // either has happened.
  void press(int button);
  void pressKey(int control, WPARAM key);
  void closeFromCaption();

  // The warning the dialog has open, if any.
  bool findWarning(Warning& warning) const;
  Warning waitForWarning();      // throws HostError if none appears
  void dismiss(const Warning&);  // its OK button; returns when it is gone

  ListState list(int control) const;
  bool checked(int box) const;
  std::string text(int control) const;

  // Closes whatever is still open so that the dialog's thread can return.
  void abandon();
  // Told by the dialog's thread that the dialog call has returned.
  void dialogReturned() { returned_ = true; }

 private:
  HWND control(int id) const;
  void postAndSettle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  template <class Condition>
  void waitUntil(Condition condition, const char* what) const;

  DWORD thread_;
  std::string caption_;
  HWND dialog_ = nullptr;
  std::atomic<bool> returned_{false};
};
