#pragma once

#include <QString>

namespace velmo {

// The operating system a device reports to the notes service when it signs in: "windows", "linux", "macos",
// "android" or "ios", from Qt's names for the kernel and the product; any other kernel by its own name.
QString devicePlatformOf(const QString& kernelType, const QString& productType);
// The same for the system this program runs on.
QString devicePlatform();

} // namespace velmo
