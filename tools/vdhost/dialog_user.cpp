/*
 * Finds a dialog among another thread's windows and drives it with messages. Sent messages return
 * once the dialog has handled them, which suits steps that finish by themselves; a step that may
 * open a message box is posted, as a send would hang until the box closed. Results are awaited by
 * polling under one time limit. waitForDialog has to succeed first, because it sets the handle the
 * controls are looked up in.
 */
#include "tools/vdhost/dialog_user.h"

#include <string>
#include <utility>

#include "tools/vdhost/host_error.h"

namespace {

constexpr DWORD patienceMilliseconds = 10000;
constexpr DWORD pollMilliseconds = 5;
constexpr char dialogClass[] = "#32770";

std::string windowText(HWND window) {
  // The extra character is room for the terminating null; resize then cuts the string to the count
  // actually copied.
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, &text[0], static_cast<int>(text.size())));
  return text;
}

std::string className(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct WindowSearch {
  HWND found = nullptr;
  HWND except = nullptr;
  const std::string* caption = nullptr;  // any caption when null
};

// Returning FALSE stops the enumeration, so the first match wins. Message boxes share the dialogs'
// window class, which is why a search for a warning leaves out the dialog by its handle.
BOOL CALLBACK matchDialogWindow(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  if (window == search.except || !IsWindowVisible(window) || className(window) != dialogClass) {
    return TRUE;
  }
  if (search.caption != nullptr && windowText(window) != *search.caption) return TRUE;
  search.found = window;
  return FALSE;
}

BOOL CALLBACK collectBoxContent(HWND child, LPARAM context) {
  auto& warning = *reinterpret_cast<Warning*>(context);
  const std::string kind = className(child);
  const std::string text = windowText(child);
  if (kind == "Button") {
    warning.buttons.push_back(text);
  } else if (kind == "Static") {
    const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (icon != nullptr) warning.icon = icon;
    if (!text.empty()) warning.text += text;
  }
  return TRUE;
}

}  // namespace

DialogUser::DialogUser(DWORD thread, std::string caption)
    : thread_(thread), caption_(std::move(caption)) {}

template <class Condition>
void DialogUser::waitUntil(Condition condition, const char* what) const {
  const DWORD begin = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    if (GetTickCount() - begin > patienceMilliseconds) {
      throw HostError(std::string("the dialog '") + caption_ + "' did not " + what);
    }
    Sleep(pollMilliseconds);
  }
}

void DialogUser::waitForDialog() {
  waitUntil(
      [this] {
        // Looked at on each poll, so a dialog call that ends early fails at once and not after the
        // full wait.
        if (returned_) throw HostError("the dialog '" + caption_ + "' did not open");
        WindowSearch search;
        search.caption = &caption_;
        EnumThreadWindows(thread_, matchDialogWindow, reinterpret_cast<LPARAM>(&search));
        dialog_ = search.found;
        return dialog_ != nullptr;
      },
      "open");
}

// A destroyed window's handle can be given to a new window, so returned_ overrides what IsWindow
// says.
bool DialogUser::isOpen() const { return !returned_ && IsWindow(dialog_); }

void DialogUser::waitForClose() const {
  waitUntil([this] { return !isOpen(); }, "close");
}

HWND DialogUser::control(int id) const {
  const HWND window = GetDlgItem(dialog_, id);
  if (window == nullptr) throw HostError("the dialog has no control " + std::to_string(id));
  return window;
}

void DialogUser::choose(int list, const std::string& label) {
  const HWND box = control(list);
  // Compares whole labels, ignoring case; the start index -1 searches from the first entry.
  const LRESULT index = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(label.c_str()));
  if (index == CB_ERR) throw HostError("the dialog offers no '" + label + "' in its list");
  // What the list does when the user picks an entry: select it, tell the dialog.
  SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL sends no notification, so without this message the dialog would not learn of the
  // choice.
  SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

void DialogUser::setChecked(int box, bool wanted) {
  // A click flips the box, so it is sent just when the state differs; unlike BM_SETCHECK it also
  // notifies the dialog.
  if (checked(box) != wanted) click(box);
}

void DialogUser::type(int field, const std::string& text) {
  const HWND edit = control(field);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, WM_CLEAR, 0, 0);
  // The cast keeps bytes from 0x80 up from being sign-extended: a signed 0xE9 would arrive as
  // 0xFFFFFFE9.
  for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

void DialogUser::click(int button) { SendMessageA(control(button), BM_CLICK, 0, 0); }

// No warning may be open beforehand, or the wait would end on that one before the message is
// handled.
void DialogUser::postAndSettle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageA(window, message, wParam, lParam);
  Warning ignored;
  waitUntil([&] { return !isOpen() || findWarning(ignored); }, "close or warn");
}

void DialogUser::press(int button) { postAndSettle(control(button), BM_CLICK, 0, 0); }

void DialogUser::pressKey(int target, WPARAM key) {
  const HWND window = control(target);
  // Sent, so that the focus has moved before the key is posted. The key itself must go through the
  // queue, where the modal loop turns Enter and Escape into button commands.
  SendMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
  postAndSettle(window, WM_KEYDOWN, key, 1);
}

void DialogUser::closeFromCaption() { postAndSettle(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool DialogUser::findWarning(Warning& warning) const {
  WindowSearch search;
  search.except = dialog_;
  EnumThreadWindows(thread_, matchDialogWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  // Emptied first, because collectBoxContent appends and a reused Warning would keep the earlier
  // text and buttons.
  warning = Warning{};
  warning.box = search.found;
  warning.owner = GetWindow(search.found, GW_OWNER);
  warning.caption = windowText(search.found);
  EnumChildWindows(search.found, collectBoxContent, reinterpret_cast<LPARAM>(&warning));
  return true;
}

Warning DialogUser::waitForWarning() {
  Warning warning;
  waitUntil([&] { return findWarning(warning); }, "show a warning");
  return warning;
}

void DialogUser::dismiss(const Warning& warning) {
  PostMessageA(warning.box, WM_COMMAND, IDOK, 0);
  waitUntil([&] { return !IsWindow(warning.box); }, "close its warning");
}

ListState DialogUser::list(int id) const {
  const HWND box = control(id);
  ListState state;
  const LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::string label(SendMessageA(box, CB_GETLBTEXTLEN, i, 0) + 1, '\0');
    label.resize(SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&label[0])));
    state.labels.push_back(label);
  }
  // CB_GETCURSEL gives -1 when nothing is selected, the same value as ListState's default.
  state.selected = static_cast<int>(SendMessageA(box, CB_GETCURSEL, 0, 0));
  return state;
}

bool DialogUser::checked(int box) const {
  return SendMessageA(control(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string DialogUser::text(int id) const { return windowText(control(id)); }

// Tries at most ten times, 100 ms apart, and gives up quietly because it runs while another
// failure is being handled. A warning is answered before the dialog is cancelled, and each round
// looks afresh, since cancelling may open another box.
void DialogUser::abandon() {
  Warning warning;
  for (int i = 0; i < 10 && !returned_; ++i) {
    if (findWarning(warning)) {
      PostMessageA(warning.box, WM_COMMAND, IDOK, 0);
    } else if (IsWindow(dialog_)) {
      PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
    }
    Sleep(100);
  }
}
