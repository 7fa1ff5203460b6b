// MPR.DLL: PwdChangePasswordA sets, changes or removes the screen-saver password.
#include <cstdio>
#include <string>
#include <string_view>

#include "component_ids.h"
#include "password_store.h"

namespace {

// Registry key names compare without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  // With equal lengths settled here, the loop can use one index for both strings.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only a to z are folded, by subtracting 32: 's' (115) becomes 'S' (83), so "ScrSave" equals
    // "SCRSAVE". Other bytes must match exactly.
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

struct Change {
  StoredPassword before;  // as read when the dialog opened: a change writes only over that
  std::string oldHash;    // "" when no password can be asked for
  DWORD result;
  const char* done;  // what the change did, said once the dialog is gone
};

const char* const changedMeanwhile = "The password was changed by another program meanwhile; nothing was changed.";

// A hash that can be asked for, or "".
std::string AskableHash(const StoredPassword& stored) {
  return stored.inUse && IsCheckableHash(stored.hash) ? stored.hash : std::string();
}

// Why a save failed, in the system's words for its status.
std::string SaveFailure(LSTATUS status) {
  if (status == ERROR_NOT_ENOUGH_MEMORY) return "The password could not be saved: there is not enough memory.";
  char reason[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(status), 0, reason, sizeof reason, nullptr);
  while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == '.' ||
                        reason[length - 1] == ' '))
    --length;
  std::string text = "The password could not be saved: the settings file cannot be written";
  if (length > 0) text += ": " + std::string(reason, length);
  return text + ".";
}

// Said once the change is in the file, so the user knows what it did.
const char* WhatWasDone(const Change& change, bool newPassword) {
  if (newPassword) return change.oldHash.empty() ? "The password was set." : "The password was changed.";
  return change.before.inUse ? "The password was removed: the screen saver no longer asks for one."
                             : "No password is set: the screen saver does not ask for one.";
}

// Clears the fields that were typed into, so nothing lingers for a second try.
void ClearFields(HWND dialog) {
  for (int id : {OldPasswordField, NewPasswordField, ConfirmPasswordField}) SetDlgItemTextA(dialog, id, "");
}

void Submit(HWND dialog, Change& change) {
  PasswordText oldText, newText, confirmText;
  if (!change.oldHash.empty()) {
    ReadPasswordField(dialog, OldPasswordField, oldText);
    PasswordCheck check = CheckPassword(change.oldHash, oldText.text);
    if (check != PasswordCheck::Matches) {
      if (check == PasswordCheck::CannotCheck)
        std::fprintf(stderr, "dralin: the old password cannot be checked: not enough memory\n");
      ClearFields(dialog);
      SetDlgItemTextA(dialog, MessageText,
                      check == PasswordCheck::Wrong
                          ? "The old password is incorrect."
                          : "The old password could not be checked: there is not enough memory.");
      SetFocus(GetDlgItem(dialog, OldPasswordField));
      return;
    }
  }
  ReadPasswordField(dialog, NewPasswordField, newText);
  ReadPasswordField(dialog, ConfirmPasswordField, confirmText);
  if (std::string_view(newText.text) != std::string_view(confirmText.text)) {
    SetDlgItemTextA(dialog, NewPasswordField, "");
    SetDlgItemTextA(dialog, ConfirmPasswordField, "");
    SetDlgItemTextA(dialog, MessageText, "The new passwords do not match.");
    SetFocus(GetDlgItem(dialog, NewPasswordField));
    return;
  }
  LSTATUS status = StorePassword(newText.text, change.before);
  if (status == ERROR_TRANSACTIONAL_CONFLICT) {
    // Another program's change stands. A try again checks against it, when
    // this dialog asks for what it needs (an old password, or none).
    std::fprintf(stderr, "dralin: %s\n", changedMeanwhile);
    StoredPassword now = ReadStoredPassword();
    if (AskableHash(now).empty() == change.oldHash.empty()) {
      change.before = now;
      change.oldHash = AskableHash(now);
    }
    ClearFields(dialog);
    SetDlgItemTextA(dialog, MessageText, changedMeanwhile);
    SetFocus(GetDlgItem(dialog, change.oldHash.empty() ? NewPasswordField : OldPasswordField));
    return;
  }
  if (status != ERROR_SUCCESS) {
    // Nothing was changed either way: the old password still holds.
    ClearFields(dialog);
    SetDlgItemTextA(dialog, MessageText, SaveFailure(status).c_str());
    return;
  }
  change.result = NO_ERROR;
  change.done = WhatWasDone(change, newText.text[0] != '\0');
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ChangeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static Change* change = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      // The pointer arrives only with this message, so it is kept in a static for the later
      // WM_COMMAND.
      change = reinterpret_cast<Change*>(lParam);
      // 256 bytes less the terminator: 255 characters can be typed, so the later read cuts nothing
      // off.
      for (int id : {OldPasswordField, NewPasswordField, ConfirmPasswordField})
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, sizeof(PasswordText::text) - 1, 0);
      SetFocus(GetDlgItem(dialog, change->oldHash.empty() ? NewPasswordField : OldPasswordField));
      // FALSE keeps the dialog manager from moving the focus set just above.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) Submit(dialog, *change);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

extern "C" DWORD WINAPI PwdChangePasswordA(LPCSTR registryKey, HWND parent, DWORD, DWORD) {
  // Only the screen saver's password lives here.
  if (registryKey == nullptr || !SameName(registryKey, "SCRSAVE")) return ERROR_INVALID_PARAMETER;
  StoredPassword stored = ReadStoredPassword();
  // A password that cannot be checked cannot be asked for: a new one replaces it.
  Change change = {stored, AskableHash(stored), ERROR_CANCELLED, nullptr};
  int dialogId = change.oldHash.empty() ? SetDialogId : ChangeDialogId;
  if (DialogBoxParamA(GetModuleHandleA("MPR.DLL"), MAKEINTRESOURCEA(dialogId), parent, ChangeProc,
                      reinterpret_cast<LPARAM>(&change)) == -1)
    return ERROR_CANCELLED;
  if (change.done != nullptr) MessageBoxA(parent, change.done, "Change Password", MB_OK);
  return change.result;
}
