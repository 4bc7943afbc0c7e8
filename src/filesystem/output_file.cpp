#include "filesystem/output_file.h"

#include "filesystem/path_rules.h"

std::string outputFilePath(const char* folder, const std::string& name) {
  std::string baseDirectory;
  if (folder) {
    const PathParts parts = splitPath(folder);
    baseDirectory = joinPath({parts.drive, parts.directory, "", ""});
  }
  std::string absolute;
  if (makeAbsolutePath(baseDirectory, absolute)) {
    baseDirectory = absolute;
    if (baseDirectory.empty() || !isPathSeparator(baseDirectory.back())) {
      baseDirectory += pathSeparator();
    }
  }
  if (!isRootedPath(name)) return baseDirectory + name;
  // A full path keeps its place even when it is not in normal form: batch files start the
  // program as "%~dp0\\keyfreshen.exe", which doubles a separator in every path made from it.
  if (makeAbsolutePath(name, absolute)) return absolute;
  return name;
}

OutputFile::OutputFile(const char* folder, const std::string& name)
    : path_(outputFilePath(folder, name)), mode_("rb") {}

OutputFile::~OutputFile() { close(); }

std::string toLogBytes(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

bool OutputFile::open(const char* mode) {
  close();
  if (mode) mode_ = mode;
  openStream();
  return stream_ != nullptr;
}

std::size_t OutputFile::write(const void* data, std::size_t count) {
  writeError_ = SystemError();
  if (!stream_) {
    openStream();
    if (!stream_) {
      writeError_ = openError_;
      // An opening refused without a word from the system still stored nothing.
      if (writeError_.kind == SystemError::Kind::none) writeError_.kind = SystemError::Kind::other;
      return 0;
    }
  }
  const std::size_t written = writeBytes(stream_, mode_, data, count, writeError_);
  // The count is the block write's: closing's result is not looked at, so an error that shows
  // only when buffered data is flushed at closing goes unreported.
  close();
  return written;
}

void OutputFile::openStream() {
  openError_ = SystemError();
  stream_ = openStreamAt(path_, mode_, openError_);
  // A try that met a holder before the one that opened the file leaves no error.
  if (stream_) openError_ = SystemError();
  // Unbuffered, the block write is the system's write, and its count shows a full disk. Through
  // a stream buffer, data that fits into it would fail only at closing, and unseen.
  if (stream_) std::setvbuf(stream_, nullptr, _IONBF, 0);
}

void OutputFile::close() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}
