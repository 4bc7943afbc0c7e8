/* A key API made without the simulated key, for the site builds that scripts/test makes: the
 * three functions as a site's run-time library provides them, over one fixed key held in the
 * process's memory. It checks the vendor code it receives, takes any update for its key id and
 * answers with the key's state, and notes every call in the file that SITE_KEY_API_RECORD names,
 * so that a run can be checked call by call. It does not try to be a key: no key file, no
 * checks of an update beyond its key id, nothing kept between runs. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef KEYFRESHEN_KEY_API_CALL
#define KEYFRESHEN_KEY_API_CALL
#endif

#if defined(_WIN32) && defined(SITE_KEY_API_SHARED)
#define SITE_KEY_API_EXPORT __declspec(dllexport)
#else
#define SITE_KEY_API_EXPORT
#endif

/* The vendor code that scripts/test writes into the site builds' vendor code file. The quotes,
 * the backslash and the semicolon show that it reaches the program unchanged. */
static const char expectedVendorCode[] = "site;vendor \"code\" \\ $HOME";
/* Matches the hasp element of an update for this key (its id attribute). */
static const char keyIdAttribute[] = "<hasp id=\"5550101\"";

static int installedUpdates = 0;

static void record(const char* call, const char* text) {
  const char* path = getenv("SITE_KEY_API_RECORD");
  if (path == NULL || *path == '\0') return;
  FILE* file = fopen(path, "ab");
  if (file == NULL) return;
  fprintf(file, "%s\n%s", call, text);
  fclose(file);
}

static char* keyState(void) {
  char* text = malloc(200);
  if (text != NULL) {
    snprintf(text, 200,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<hasp_info><haspscope><hasp id=\"5550101\"/></haspscope>"
             "<site_key installed=\"%d\"/></hasp_info>\n",
             installedUpdates);
  }
  return text;
}

SITE_KEY_API_EXPORT int32_t KEYFRESHEN_KEY_API_CALL hasp_get_info(const char* scope,
                                                                  const char* format,
                                                                  const char* vendorCode,
                                                                  char** info) {
  if (scope == NULL || format == NULL || vendorCode == NULL || info == NULL) return 501;
  const int knownVendor = strcmp(vendorCode, expectedVendorCode) == 0;
  record("hasp_get_info", knownVendor ? "vendor code as expected\n" : "another vendor code\n");
  /* To another vendor, no key is attached. */
  if (!knownVendor) return 7;
  if (strstr(format, "updateinfo") == NULL) return 15;
  *info = keyState();
  return *info != NULL ? 0 : 3;
}

SITE_KEY_API_EXPORT int32_t KEYFRESHEN_KEY_API_CALL hasp_update(const char* update,
                                                                char** acknowledgement) {
  if (update == NULL || acknowledgement == NULL) return 501;
  record("hasp_update", update);
  if (strstr(update, keyIdAttribute) == NULL) return 18;
  ++installedUpdates;
  *acknowledgement = keyState();
  return *acknowledgement != NULL ? 0 : 3;
}

SITE_KEY_API_EXPORT void KEYFRESHEN_KEY_API_CALL hasp_free(char* text) {
  record("hasp_free", "");
  free(text);
}
