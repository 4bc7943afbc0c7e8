// The version resource of a program linked with the simulated key, which this test program
// carries: it says so in its SpecialBuild value and flags it in the fixed part, so that such a
// file is never taken for a site's. (The site build's file is checked by scripts/test.)
#include "files/program_identity.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace

TEST(VersionValue, SimulatedKeyBuildSaysSo) {
  EXPECT_EQ(versionValue("SpecialBuild"), "simulated key");
  VS_FIXEDFILEINFO fixed{};
  ASSERT_TRUE(fixedVersionInfo(fixed));
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // The flag alone: the build is neither a debug, a private nor a pre-release one.
  EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, static_cast<DWORD>(VS_FF_SPECIALBUILD));
}
