// The simulated key's own vendor code. A key that `simkey create` makes without --vendor-code
// answers to it, and every program linked with the simulated key sends it
// (simulated_vendor_code.cpp), whatever vendor code the build was given for a site.
#pragma once

constexpr char simulatedVendorCode[] = "keyfreshen-simulated-vendor";
