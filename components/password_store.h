// The screen-saver password as the two components keep it: in the user's
// registry, HKEY_CURRENT_USER\Control Panel\desktop, as a flag and an argon2id
// hash. The password itself is never stored.
#pragma once

#include "../platform/win32.h"

#include <string>

// Whether a password is set, and its stored hash ("" when none is stored, or
// data that is no string). exact is both values as stored, to tell whether
// another program changed them since.
struct StoredPassword {
  bool inUse;
  std::string hash;
  std::string exact;
};
StoredPassword ReadStoredPassword();

// A hash this build can check: an argon2id string as StorePassword writes
// them, or one that asks no more of a check (passes, memory, one lane), read
// strictly. Data of another kind (a Windows export's, one damaged, or one whose
// check would hold the screen for long) cannot be checked here.
bool IsCheckableHash(const std::string& hash);

// True when the typed text is the password of that hash.
bool PasswordMatches(const std::string& hash, const char* typed);

// The same, telling a wrong password from a check that could not be made
// (argon2id could not get the memory of a hash within the bound).
enum class PasswordCheck { Matches, Wrong, CannotCheck };
PasswordCheck CheckPassword(const std::string& hash, const char* typed);

// The argon2id hash of a password with the limits this system uses, as stored;
// "" when it cannot be made.
std::string HashPassword(const char* password);

// Stores the hash of a new password and turns protection on; an empty one
// removes the hash and turns it off, both in one edit of the settings file or
// not at all, and only while the file still holds what was read as before
// (ERROR_TRANSACTIONAL_CONFLICT when another program changed it meanwhile).
// ERROR_NOT_ENOUGH_MEMORY when the hash cannot be made, else the Win32 status
// of the failed write.
LSTATUS StorePassword(const char* password, const StoredPassword& before);

// The text of a password field, read into a buffer that is wiped when it ends.
struct PasswordText {
  char text[256];
  PasswordText() { text[0] = '\0'; }
  ~PasswordText();
  PasswordText(const PasswordText&) = delete;
  PasswordText& operator=(const PasswordText&) = delete;
};
void ReadPasswordField(HWND dialog, int id, PasswordText& out);
