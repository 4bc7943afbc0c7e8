// Writing on POSIX, whose file library has no text mode: the line feeds of a file opened in text
// mode are turned into CR LF here, so that the log's bytes are the same as on Windows.
//
// The stored bytes go to the file in one write(2), past the (unbuffered) stream: a file opened
// with "a" has O_APPEND, so two runs that append to one log at once put each report whole after
// the other, never one's lines inside the other's.
#include "filesystem/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filesystem/held_files.h"

namespace {

// One write of all the bytes, and further ones only for what a write left (a disk that filled in
// the middle of it); the count that reached the file, with `error` set where it falls short.
std::size_t writeOnce(std::FILE* stream, const char* bytes, std::size_t count, SystemError& error) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fileno(stream), bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A file that takes nothing and says no more.
      error = describeSystemError(written == 0 ? EIO : errno);
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

}  // namespace

// A FIFO at the name would hold the opening until a reader came, and a request to end the
// program could not end that wait (the call is restarted after the handler); a device would take
// the lines where nobody reads them; a link would let whoever can write into the folder send the
// lines into a file of their choosing. So the file is opened without waiting and never through a
// link, and anything but a plain file is refused. A lease that another program (a file server
// such as Samba) holds on the file makes such an opening fail at once where a blocking one
// would wait for the lease to be let go: it is tried again as a held file is (held_files.h).
std::FILE* OutputFile::openStreamAt(const std::string& path, const std::string& mode,
                                    SystemError& error) {
  const bool readAndWrite = mode.find('+') != std::string::npos;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  switch (mode.empty() ? '\0' : mode[0]) {
    case 'r': flags |= readAndWrite ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (readAndWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (readAndWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: error = describeSystemError(EINVAL); return nullptr;
  }
  int descriptor = -1;
  const auto open = [&] {
    do {
      descriptor = ::open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return HeldFileTry::done;
    const int opening = errno;
    error = describeSystemError(opening);
    // What stands at the name is the cause: a folder (EISDIR), links that lead round in a loop
    // (ELOOP), a FIFO that nobody reads or a device that is not there (ENXIO, for an opening
    // for writing that does not wait).
    if (opening == EISDIR || opening == ELOOP || opening == ENXIO) {
      error.kind = SystemError::Kind::notAPlainFile;
    }
    return error.kind == SystemError::Kind::held ? HeldFileTry::held : HeldFileTry::failed;
  };
  if (tryWhileHeld(open, [&] { return path; }) != HeldFileTry::done) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = lastSystemError();
    ::close(descriptor);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    error = describeNoPlainFile(status.st_mode & S_IFMT);
    ::close(descriptor);
    return nullptr;
  }
  // Writes to a plain file never wait, but the stream is to behave as fopen's would.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(descriptor, mode.c_str());
  if (stream == nullptr) {
    error = lastSystemError();
    ::close(descriptor);
  }
  return stream;
}

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string& mode, const void* data,
                                   std::size_t count, SystemError& error) {
  const char* bytes = static_cast<const char*>(data);
  if (mode.find('b') != std::string::npos || count == 0) {
    return writeOnce(stream, bytes, count, error);
  }
  const std::string stored = toLogBytes(std::string(bytes, count));
  const std::size_t written = writeOnce(stream, stored.data(), stored.size(), error);
  if (written == stored.size()) return count;

  // A short write counts the data bytes whose stored form reached the file whole, as a text-mode
  // library would.
  std::size_t storedBytes = 0;
  std::size_t dataBytes = 0;
  while (dataBytes < count) {
    const std::size_t width = bytes[dataBytes] == '\n' ? 2 : 1;
    if (storedBytes + width > written) break;
    storedBytes += width;
    ++dataBytes;
  }
  return dataBytes;
}
