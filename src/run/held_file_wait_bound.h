// How long the program waits at most for one of its files that another program holds for a
// moment. Each program links one definition, as it links one vendor code: the site's program
// waits programHeldFileWaitBound; a program linked with the simulated key, which the tests run,
// takes another bound from the environment variable KEYFRESHEN_HELD_FILE_WAIT_SECONDS (whole
// seconds, 0 to 3600), so that a test can hold a file past the bound without waiting half a
// minute.
#pragma once

#include <chrono>

std::chrono::milliseconds heldFileWaitBound();
