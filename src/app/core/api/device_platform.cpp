#include "core/api/device_platform.h"

#include <QSysInfo>

namespace velmo {

QString devicePlatformOf(const QString& kernelType, const QString& productType) {
  // Android and iOS run the Linux and Darwin kernels; only the product tells them from a desktop.
  if (productType == QLatin1String("android")) return QStringLiteral("android");
  if (productType == QLatin1String("ios")) return QStringLiteral("ios");
  if (kernelType == QLatin1String("winnt")) return QStringLiteral("windows");
  if (kernelType == QLatin1String("darwin")) return QStringLiteral("macos");
  if (kernelType.isEmpty()) return QStringLiteral("unknown");
  return kernelType.toLower();
}

QString devicePlatform() {
  return devicePlatformOf(QSysInfo::kernelType(), QSysInfo::productType());
}

} // namespace velmo
