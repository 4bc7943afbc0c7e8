#include "filesystem/system_error.h"

#include <windows.h>

SystemError lastSystemError() { return describeSystemError(static_cast<long>(GetLastError())); }

SystemError describeSystemError(long code) {
  SystemError described;
  switch (static_cast<DWORD>(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack
      described.kind = SystemError::Kind::noSpace; break;
    case ERROR_FILE_TOO_LARGE: described.kind = SystemError::Kind::fileTooLarge; break;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    // A lost network connection counts as a failure of the medium, like a device fault.
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR: described.kind = SystemError::Kind::inputOutput; break;
    case ERROR_ACCESS_DENIED: described.kind = SystemError::Kind::accessDenied; break;
    case ERROR_WRITE_PROTECT: described.kind = SystemError::Kind::readOnly; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: described.kind = SystemError::Kind::held; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: described.kind = SystemError::Kind::notFound; break;
    // Code 0 lands here too, so the result is never Kind::none.
    default: described.kind = SystemError::Kind::other; break;
  }
  // Converted to unsigned so that a code with the top bit set is not written as negative: -1 gives
  // "4294967295".
  described.code = std::to_string(static_cast<unsigned long>(code));
  return described;
}

// A reparse point first: a link to a folder carries both attributes, and it is the link that was
// not followed.
SystemError describeNoPlainFile(unsigned long type) {
  SystemError described;
  described.kind = SystemError::Kind::notAPlainFile;
  if (type & FILE_ATTRIBUTE_REPARSE_POINT) {
    described.code = "FILE_ATTRIBUTE_REPARSE_POINT";
  } else if (type & FILE_ATTRIBUTE_DIRECTORY) {
    described.code = "FILE_ATTRIBUTE_DIRECTORY";
  } else if (type & FILE_ATTRIBUTE_DEVICE) {
    described.code = "FILE_ATTRIBUTE_DEVICE";
  } else {
    described.code = std::to_string(type);
  }
  return described;
}
