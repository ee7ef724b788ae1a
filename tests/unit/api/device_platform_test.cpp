/*
 * Feeds pairs of kernel and product type to devicePlatformOf and checks the platform name, then
 * asks the running system through devicePlatform.
 */
#include "core/api/device_platform.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(DevicePlatform, NamesTheSystemFromQtsKernelAndProductTypes) {
  struct Case {
    const char* kernel;
    const char* product;
    const char* platform;
  };
  // The kernel alone does not decide: linux stays linux under debian but becomes android under
  // android, and darwin splits into macos and ios.
  const Case cases[] = {
      {"winnt", "windows", "windows"}, {"linux", "debian", "linux"},      {"linux", "ubuntu", "linux"},
      {"darwin", "macos", "macos"},    {"darwin", "osx", "macos"},        {"linux", "android", "android"},
      {"darwin", "ios", "ios"},        {"freebsd", "freebsd", "freebsd"}, {"", "unknown", "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devicePlatformOf(QString::fromLatin1(c.kernel), QString::fromLatin1(c.product)),
              QString::fromLatin1(c.platform))
        << c.kernel << " " << c.product;
  }
#ifdef Q_OS_LINUX
  EXPECT_EQ(devicePlatform(), QStringLiteral("linux"));
#endif
}

} // namespace
} // namespace velmo
