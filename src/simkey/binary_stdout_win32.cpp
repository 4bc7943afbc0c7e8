#include "simkey/binary_stdout.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void setBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }
