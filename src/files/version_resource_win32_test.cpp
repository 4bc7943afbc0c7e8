// The parts of this test program's version resource that the program itself never reads: the
// fixed versions and the manifest. Both are made from the project's version, which the generated
// header states too, so a resource that drifts from the project's version fails here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "version.h"

namespace {

std::string dottedVersion(DWORD mostSignificant, DWORD leastSignificant) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(mostSignificant),
                LOWORD(mostSignificant), HIWORD(leastSignificant), LOWORD(leastSignificant));
  return text;
}

}  // namespace

TEST(VersionResource, FixedVersionsAreTheProjectVersion) {
  char modulePath[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, modulePath, sizeof modulePath), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(modulePath, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(modulePath, 0, size, info.data()));
  void* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &fixed, &fixedSize));
  ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO* versions = static_cast<const VS_FIXEDFILEINFO*>(fixed);

  EXPECT_EQ(dottedVersion(versions->dwFileVersionMS, versions->dwFileVersionLS),
            KEYFRESHEN_FILE_VERSION);
  EXPECT_EQ(dottedVersion(versions->dwProductVersionMS, versions->dwProductVersionLS),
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
}
