#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace velmo {

// One binary entry in the desktop keyring (QtKeychain). Each call runs its job on the one keyring thread of the
// process and waits for the keyring's answer for at most the given time, so an absent or hung keyring service
// costs a bounded delay and is then treated as unavailable. The caller needs no running event loop.
class KeyringSecret {
public:
  enum class Status { found, missing, unavailable };
  struct ReadResult {
    Status status = Status::unavailable;
    QByteArray data;
  };

  KeyringSecret(QString service, QString key, std::chrono::milliseconds timeout);

  // False when no session bus is configured (no keyring can answer), so the caller can skip the wait.
  static bool sessionBusConfigured();

  ReadResult read() const;
  // True when the keyring stored the data.
  bool write(const QByteArray& data) const;

private:
  QString service_;
  QString key_;
  std::chrono::milliseconds timeout_;
};

} // namespace velmo
