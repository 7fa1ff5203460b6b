// The calling thread's last error, as the functions that answer with a BOOL
// or a handle leave it, and the system's text for an error code.
#include "../layer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// The errno values a file operation meets, each with the system error code
// Windows gives for the same cause. The first of a code's rows names its text.
struct ErrnoCode {
  int error;
  DWORD code;
};
const ErrnoCode errnoCodes[] = {
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EIO, ERROR_IO_DEVICE},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
};

// Codes that come from no errno, in the layer's own words.
struct CodeText {
  DWORD code;
  const char* text;
};
const CodeText codeTexts[] = {
    {ERROR_WRITE_FAULT, "The file cannot be written"},
    {ERROR_LOCK_VIOLATION, "Another program holds the file's lock"},
    {ERROR_BAD_FILE_TYPE, "The file or its lock is not a regular file"},
    {ERROR_TRANSACTIONAL_CONFLICT, "The data was changed by another program since the transaction read it"},
};

const char* TextOf(DWORD code) {
  for (const ErrnoCode& row : errnoCodes)
    if (row.code == code) return std::strerror(row.error);
  for (const CodeText& row : codeTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

}  // namespace

void LayerSetLastError(DWORD error) { lastError = error; }

DWORD LayerErrorOfErrno(int error) {
  for (const ErrnoCode& row : errnoCodes)
    if (row.error == error) return row.code;
  return ERROR_WRITE_FAULT;
}

DWORD WINAPI GetLastError() {
  DWORD error = lastError;
  LayerTrace("GetLastError() = %u", error);
  return error;
}

DWORD WINAPI FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, va_list* arguments) {
  // Only the system's own texts, into the caller's buffer, with no inserts;
  // they end in a line break as Windows' do.
  const DWORD known = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const char* text = TextOf(messageId);
  DWORD written = 0, error = ERROR_SUCCESS;
  if ((flags & ~known) != 0 || (flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr)
    error = ERROR_INVALID_PARAMETER;
  else if (text == nullptr)
    error = ERROR_MR_MID_NOT_FOUND;
  else if (std::strlen(text) + 3 > size)
    error = ERROR_INSUFFICIENT_BUFFER;
  else
    written = static_cast<DWORD>(std::snprintf(buffer, size, "%s\r\n", text));
  if (error != ERROR_SUCCESS) LayerSetLastError(error);
  LayerTrace("FormatMessageA(%#x, %#lx, %u, %u, ..., %u, %#lx) = %u", flags, HandleNumber(source), messageId,
             languageId, size, HandleNumber(arguments), written);
  return written;
}
