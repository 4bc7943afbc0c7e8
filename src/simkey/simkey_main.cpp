// simkey: the command line of the simulated key (see simkey_cli.h).
#include <iostream>
#include <string>
#include <vector>

#include "simkey/binary_stdout.h"
#include "simkey/simkey_cli.h"

int main(int argc, char** argv) {
  setBinaryStdout();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return runSimkey(arguments, std::cout, std::cerr);
}
