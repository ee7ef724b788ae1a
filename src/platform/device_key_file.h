#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo {

// A 32-byte device key in a file only the user can read (mode 0600, its folder 0700).
class DeviceKeyFile {
public:
  static constexpr int kKeyBytes = 32;

  explicit DeviceKeyFile(QString path);

  // $XDG_CONFIG_HOME/VelmoNotes/device.key: outside the data directory, so a copy of the data alone is useless.
  static QString defaultPath();

  // The key, or nothing when the file is missing, unreadable or not exactly 32 bytes.
  std::optional<QByteArray> load() const;
  // Writes the key atomically with mode 0600; throws std::runtime_error on failure.
  void save(const QByteArray& key) const;

  const QString& path() const { return path_; }

private:
  QString path_;
};

} // namespace velmo
