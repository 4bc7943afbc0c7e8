/*
 * Sorts errno values into the kinds that messages go by and attaches the symbolic name.
 * lastSystemError only supplies the current errno, so both entry points give the same answer for
 * the same number.
 */
#include "filesystem/system_error.h"

#include <cerrno>
#include <cstring>

SystemError lastSystemError() { return describeSystemError(errno); }

SystemError describeSystemError(long code) {
  SystemError described;
  switch (code) {
    case ENOSPC:
    case EDQUOT: described.kind = SystemError::Kind::noSpace; break;
    case EFBIG: described.kind = SystemError::Kind::fileTooLarge; break;
    case EIO: described.kind = SystemError::Kind::inputOutput; break;
    case EACCES:
    case EPERM: described.kind = SystemError::Kind::accessDenied; break;
    case EROFS: described.kind = SystemError::Kind::readOnly; break;
    // An opening without waiting that meets another program's lease (a file server's).
    case EWOULDBLOCK: described.kind = SystemError::Kind::held; break;
    case ENOENT: described.kind = SystemError::Kind::notFound; break;
    default: described.kind = SystemError::Kind::other; break;
  }
  // This GNU extension returns null for a number it does not know, and the decimal text then
  // stands in: 9999 gives "9999".
  const char* name = strerrorname_np(static_cast<int>(code));
  described.code = name != nullptr ? name : std::to_string(code);
  return described;
}
