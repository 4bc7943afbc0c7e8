// The vendor code that the bridge passes to the key API with every information request, a
// zero-terminated text. Each program defines it, not the bridge's library, and with it chooses the
// key it talks to, as it chooses the key API: the site's program in a source generated from the
// site's vendor code file; every program linked with the simulated key the simulated key's own
// code (src/simkey/simulated_vendor_code.cpp); the test programs with a fake key API a code of the
// tests (tests/support/test_vendor_code.cpp). So a site's secret reaches the site's program alone.
#pragma once

extern const char* const keyVendorCode;
