#pragma once

#include "core/crypto/secret_store.h"

#include <QString>
#include <memory>

namespace velmo {

class SecretProtector;

// SecretStore over "secrets.bin" in a directory: compact UTF-8 JSON, protected by a SecretProtector, replaced
// atomically through "secrets.bin.tmp".
class FileSecretStore : public SecretStore {
public:
  static constexpr const char* kFileName = "secrets.bin";

  FileSecretStore(QString dataDir, std::unique_ptr<SecretProtector> protector);
  ~FileSecretStore() override;

  SecretMap read() const override;
  void write(const SecretMap& secrets) override;
  void clear() override;

  QString filePath() const;

private:
  QString m_dataDir;
  std::unique_ptr<SecretProtector> m_protector;
};

} // namespace velmo
