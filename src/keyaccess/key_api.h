// The key API: the three functions of the key vendor's run-time that the program calls, declared
// here from what the program passes to them and what it relies on. Texts are zero-terminated
// 8-bit texts; every status is a signed 32-bit value, 0 for success. By default the simulated
// key (src/simkey) defines them; a build can link the vendor's run-time in its place. Every
// declaration and definition carries KEYFRESHEN_KEY_API_CALL, the run-time's calling convention.
#pragma once

#include <cstdint>

#include "key_api_call.h"

extern "C" {

// Asks for information on the keys that the `scope` document selects, in the form that the
// `format` document names; `vendorCode` identifies the vendor whose keys may answer. On success
// *info may designate a text that belongs to the key API until it is given to hasp_free.
std::int32_t KEYFRESHEN_KEY_API_CALL hasp_get_info(const char* scope, const char* format,
                                                   const char* vendorCode, char** info);

// Installs an update document. On success *acknowledgement may designate a text that belongs to
// the key API until it is given to hasp_free; an update issued without acknowledgement
// returns none.
std::int32_t KEYFRESHEN_KEY_API_CALL hasp_update(const char* update, char** acknowledgement);

// Gives a text that hasp_get_info or hasp_update returned back to the key API.
void KEYFRESHEN_KEY_API_CALL hasp_free(char* text);
}
