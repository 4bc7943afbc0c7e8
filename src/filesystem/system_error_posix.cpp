#include "filesystem/system_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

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

SystemError describeNoPlainFile(unsigned long type) {
  SystemError described;
  described.kind = SystemError::Kind::notAPlainFile;
  switch (type) {
    case S_IFDIR: described.code = "S_IFDIR"; break;
    case S_IFIFO: described.code = "S_IFIFO"; break;
    case S_IFCHR: described.code = "S_IFCHR"; break;
    case S_IFBLK: described.code = "S_IFBLK"; break;
    case S_IFSOCK: described.code = "S_IFSOCK"; break;
    case S_IFLNK: described.code = "S_IFLNK"; break;
    default: described.code = std::to_string(type); break;
  }
  return described;
}
