// Makes the standard output pass bytes unchanged, so that `simkey show` prints a text that
// compares byte for byte with the key API's (Windows would turn each LF into CR LF).
#pragma once

void setBinaryStdout();
