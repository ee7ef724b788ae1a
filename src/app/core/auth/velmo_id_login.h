#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QUrl;

namespace velmo {

class LoopbackListener;

// Signs the user in with the identity provider: OpenID Connect authorisation code with PKCE (S256) through
// the system browser and a loopback redirect, then one token request. Returns the provider's identity token,
// which the session exchanges with the notes service. Failures are LoginException; a listener that cannot
// be opened or a token answer that is not JSON pass as they are.
class VelmoIdLogin : public QObject {
  Q_OBJECT

public:
  // Opens the URL in the user's external browser; false when that failed.
  using OpenBrowser = std::function<bool(const QUrl&)>;
  // Shows the application window and gives it the focus; failures are the function's own business.
  using BringToFront = std::function<void()>;

  static constexpr std::chrono::milliseconds kAnswerWait = std::chrono::seconds(600);
  static constexpr std::chrono::milliseconds kCloseDelay = std::chrono::seconds(2);

  VelmoIdLogin(QString issuer, QString clientId, OpenBrowser openBrowser, BringToFront bringToFront = {},
               QObject* parent = nullptr);
  ~VelmoIdLogin() override;

  const QString& issuer() const { return issuer_; }
  const QString& clientId() const { return clientId_; }

  // How long the browser's answer is waited for; tests shorten it.
  void setAnswerWait(std::chrono::milliseconds wait) { answerWait_ = wait; }

  QCoro::Task<QString> signIn();

private:
  QCoro::Task<QString> waitForBrowser(LoopbackListener* listener, const QUrl& authorizationUrl);
  QCoro::Task<QString> redeem(const QString& code, const QString& redirectUri, const QString& verifier);

  QString issuer_;
  QString clientId_;
  OpenBrowser openBrowser_;
  BringToFront bringToFront_;
  std::chrono::milliseconds answerWait_ = kAnswerWait;
  QNetworkAccessManager* client_;
};

} // namespace velmo
