#pragma once

#include "core/crypto/secret_store.h"

#include <filesystem>
#include <memory>

namespace velmo {

class SecretProtector;

// SecretStore over "secrets.bin" in a directory: compact UTF-8 JSON, protected by a SecretProtector, replaced
// atomically through "secrets.bin.tmp". Free of Qt, so that the Windows build of it can be checked on its own.
class FileSecretStore : public SecretStore {
public:
  static constexpr const char* kFileName = "secrets.bin";

  FileSecretStore(std::filesystem::path dataDir, std::unique_ptr<SecretProtector> protector);
  ~FileSecretStore() override;

  SecretMap read() const override;
  void write(const SecretMap& secrets) override;
  void clear() override;

  std::filesystem::path filePath() const;

private:
  std::filesystem::path dataDir_;
  std::unique_ptr<SecretProtector> protector_;
};

} // namespace velmo
