// For bench/run only: the floor that keyfreshen's pass over many update files is measured
// against. It lists one folder and loads every entry with pugixml's file load (load_file with the
// default parse options and automatic encoding), whose parse the program's parse of the bytes it
// reads matches, and does nothing else: no key, no console, no log. It prints how many entries
// parsed, so a run can be checked.
#include <dirent.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_load_floor FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  DIR* directory = opendir(argv[1]);
  if (directory == nullptr) {
    std::fprintf(stderr, "bench_load_floor: cannot list %s\n", argv[1]);
    return 1;
  }
  unsigned long parsed = 0;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    pugi::xml_document document;
    if (document.load_file((folder + entry->d_name).c_str())) ++parsed;
  }
  closedir(directory);
  std::printf("%lu\n", parsed);
  return 0;
}
