// Path rules shared by every path operation: how a path splits into drive, directory, file
// name and extension, how parts are joined, and how paths are made absolute.
//
// On Windows these are the C runtime's rules (_splitpath, _makepath, _fullpath): both slashes
// separate, a drive is "X:". On POSIX only '/' separates, the drive is always empty, and an
// absolute path is made lexically. Texts are 8-bit, in the platform's ANSI code page.
#pragma once

#include <string>

struct PathParts {
  std::string drive;      // "X:" or empty
  std::string directory;  // up to and including the last separator, or empty
  std::string fileName;   // between directory and extension
  std::string extension;  // from the last period after the directory, period included, or empty
};

// Splits a path by the platform's rules.
PathParts splitPath(const std::string& path);

// Joins drive, directory, file name and extension, inserting nothing between them.
std::string joinPath(const PathParts& parts);

// True for the characters that separate path components on this platform.
bool isPathSeparator(char c);

// The separator this platform appends when it joins a directory and a name.
char pathSeparator();

// Every forward slash turned into the platform's separator (a backslash on Windows; on POSIX the
// text comes back unchanged).
std::string toBackslashes(std::string text);

// True when `path` does not hang from the current directory's own folder: it begins with a
// separator, or (Windows) it names a drive. Such a path is resolved by itself, never placed in
// another directory.
bool isRootedPath(const std::string& path);

// Makes `path` absolute against the current directory, resolving "." and ".." and keeping a
// trailing separator; an empty path gives the current directory. False when the result does
// not fit the platform's path buffer (or the current directory cannot be had).
bool makeAbsolutePath(const std::string& path, std::string& absolute);

// The file name and extension of `name` placed in `folder`, which ends in its separator; whatever
// follows its last separator is passed over, so a file's path places the name beside that file.
// Nothing is made absolute: a path without a folder gives the bare name.
std::string pathBesideExecutable(const char* folder, const std::string& name);
