// Why a call of the system failed, as far as a message to the user needs it: the kind of fault,
// which decides the advice, and the system's own name or number of the error, which the message
// names so that an administrator can look it up.
#pragma once

#include <string>

struct SystemError {
  enum class Kind {
    none,
    noSpace,       // the disk or the user's quota is full
    fileTooLarge,  // a limit on a file's size (a process's limit, a file system's largest file)
    inputOutput,   // the medium or the file system failed
    accessDenied,  // no permission
    readOnly,      // a volume or medium mounted or made read-only
    held,          // another program holds the file (Windows: a sharing or lock violation; POSIX:
                   // a lease that another program has on it)
    notFound,      // nothing at the name, or a link to nothing
    notAPlainFile,  // a folder, a link that is not followed, a FIFO or a device where a plain file
                    // must be
    other,
  };
  Kind kind = Kind::none;
  std::string code;  // the system's own name or number of the error ("EIO"; "1117" on Windows)
};

// The error of the platform's last failed call in this thread, read right after that call
// returned failure (errno; GetLastError).
SystemError lastSystemError();

// The platform's error number `code` (an errno value; a Windows system error code) described.
SystemError describeSystemError(long code);

// An entry that opened but is no plain file, of the type `type` (POSIX: the S_IFMT bits of its
// mode; Windows: its file attributes): kind notAPlainFile, named by the system's name of that
// type ("S_IFIFO"; "FILE_ATTRIBUTE_DIRECTORY"), since no call of the system failed.
SystemError describeNoPlainFile(unsigned long type);
