// The vendor code of a program linked with the simulated key: the simulated key's own. Compiled
// into each such program (keyfreshen or keyfreshen_simulated, the simulated key's tests), never
// into a library, so that a program linked with a site's key API gets the site's code instead.
#include "keyaccess/key_vendor_code.h"
#include "simkey/simulated_vendor_code.h"

const char* const keyVendorCode = simulatedVendorCode;
