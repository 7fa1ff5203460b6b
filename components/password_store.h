// The screen-saver password as the two components keep it: in the user's
// registry, HKEY_CURRENT_USER\Control Panel\desktop, as a flag and an argon2id
// hash. The password itself is never stored.
#pragma once

#include "../platform/win32.h"

#include <string>

// Whether a password is set, and its stored hash ("" when none is stored).
struct StoredPassword {
  bool inUse;
  std::string hash;
};
StoredPassword ReadStoredPassword();

// A hash this build can check: an argon2id string libsodium can read, with the
// tag StorePassword writes. Data of another kind (a Windows export's, or one
// damaged) cannot be checked here.
bool IsCheckableHash(const std::string& hash);

// True when the typed text is the password of that hash.
bool PasswordMatches(const std::string& hash, const char* typed);

// The same, telling a wrong password from a check that could not be made
// (argon2id could not get its memory).
enum class PasswordCheck { Matches, Wrong, CannotCheck };
PasswordCheck CheckPassword(const std::string& hash, const char* typed);

// The argon2id hash of a password with the limits this system uses, as stored;
// "" when it cannot be made.
std::string HashPassword(const char* password);

// Stores the hash of a new password and turns protection on; an empty one
// removes the hash and turns it off, both in one edit of the settings file or
// not at all. ERROR_NOT_ENOUGH_MEMORY when the hash cannot be made, else the
// Win32 status of the failed write.
LSTATUS StorePassword(const char* password);

// The text of a password field, read into a buffer that is wiped when it ends.
struct PasswordText {
  char text[256];
  PasswordText() { text[0] = '\0'; }
  ~PasswordText();
  PasswordText(const PasswordText&) = delete;
  PasswordText& operator=(const PasswordText&) = delete;
};
void ReadPasswordField(HWND dialog, int id, PasswordText& out);
