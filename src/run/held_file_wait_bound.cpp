// The site's program: the run's own bound, whatever the environment says.
#include "run/held_file_wait_bound.h"

#include "run/run_frame.h"

std::chrono::milliseconds heldFileWaitBound() { return programHeldFileWaitBound; }
