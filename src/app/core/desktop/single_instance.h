#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace velmo {

// Keeps one running program per user and data folder: a later start asks the running one to come forward over a
// local socket in the user's runtime folder and then ends; the running one emits `activationRequested`.
class SingleInstance : public QObject {
  Q_OBJECT

public:
  static constexpr int kAnswerTimeoutMs = 1500;

  explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket for a data folder: in the user's runtime folder (else in the data folder itself), named after a
  // digest of the folder's path.
  static QString socketPathFor(const QString& dataDir);

  // True when another instance answered and was asked to come forward; otherwise this one listens from now on
  // (also after a crashed instance left its socket behind).
  bool handOverOrListen();
  bool isListening() const;

signals:
  void activationRequested();

private:
  bool askRunningInstance() const;
  bool listen();
  void answer();

  QString socketPath_;
  QLocalServer* server_ = nullptr;
};

} // namespace velmo
