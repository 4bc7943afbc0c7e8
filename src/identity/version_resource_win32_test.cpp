// The parts of this test program's version resource that the program itself never reads: the
// fixed versions, the manifest and the special-build mark. The versions are made from the
// project's version, which the generated header states too, so a resource that drifts from the
// project's version fails here. This test program carries the resource of a program linked with
// the simulated key, which says so in its SpecialBuild value and flags it in the fixed part, so
// that such a file is never taken for a site's (the site's file is checked by scripts/test).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "identity/program_identity.h"
#include "version.h"

namespace {

// The fixed part of the running module's version information; false when there is none.
bool fixedVersionInfo(VS_FIXEDFILEINFO& fixed) {
  char modulePath[MAX_PATH];
  const DWORD pathLength = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  if (pathLength == 0 || pathLength >= sizeof modulePath) return false;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(modulePath, &ignored);
  if (size == 0) return false;
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(modulePath, 0, size, info.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", &value, &length) || length < sizeof fixed) return false;
  fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  return true;
}

std::string dottedVersion(DWORD mostSignificant, DWORD leastSignificant) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(mostSignificant),
                LOWORD(mostSignificant), HIWORD(leastSignificant), LOWORD(leastSignificant));
  return text;
}

}  // namespace

TEST(VersionResource, FixedVersionsAreTheProjectVersion) {
  VS_FIXEDFILEINFO fixed{};
  ASSERT_TRUE(fixedVersionInfo(fixed));
  EXPECT_EQ(dottedVersion(fixed.dwFileVersionMS, fixed.dwFileVersionLS), KEYFRESHEN_FILE_VERSION);
  EXPECT_EQ(dottedVersion(fixed.dwProductVersionMS, fixed.dwProductVersionLS),
            KEYFRESHEN_FILE_VERSION);
}

TEST(VersionResource, ManifestNamesTheProjectVersion) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_NE(loaded, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(nullptr, found));

  EXPECT_NE(manifest.find("name=\"keyfreshen\" version=\"" KEYFRESHEN_FILE_VERSION "\""),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string::npos) << manifest;
}

TEST(VersionResource, SimulatedKeyBuildSaysSo) {
  EXPECT_EQ(versionValue("SpecialBuild"), "simulated key");
  VS_FIXEDFILEINFO fixed{};
  ASSERT_TRUE(fixedVersionInfo(fixed));
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // The flag alone: the build is neither a debug, a private nor a pre-release one.
  EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, static_cast<DWORD>(VS_FF_SPECIALBUILD));
}
