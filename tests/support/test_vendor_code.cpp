// The vendor code of the test programs that define a fake key API of their own: a code of the
// tests, which no key answers to. Compiled into each such program, as every program compiles in
// the vendor code of the key API it links.
#include "keyaccess/key_vendor_code.h"

const char* const keyVendorCode = "keyfreshen-test-vendor";
