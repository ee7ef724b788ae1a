#pragma once

#include "core/system/liveness.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace velmo {

class AuthFrame;
class NotesSession;
class SignInLink;
class StyledLabel;
class VButton;
class VNotice;

// The screen of a signed-out device: the brand, what the program is, and "Sign in with Velmo ID", which opens the
// browser at the identity provider. While it waits, the sign-in address is offered for copying in case no
// browser came up. Failures end the wait with a sentence; a cancelled sign-in ends it quietly.
class SignInScreen : public QWidget {
  Q_OBJECT

public:
  SignInScreen(NotesSession& session, SignInLink& link, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }

  // The sentence for a failed sign-in; none for a cancelled one.
  static std::optional<QString> loginMessage(const std::exception_ptr& error);

private:
  QCoro::Task<> signIn();
  void refresh();

  NotesSession& session_;
  SignInLink& link_;
  bool busy_ = false;
  std::optional<QString> error_;
  VNotice* remoteNotice_;
  QWidget* remoteGap_;
  QWidget* errorBox_;
  VButton* button_;
  QWidget* linkBox_;
  StyledLabel* linkText_;
  StyledLabel* linkAddress_;
  Liveness liveness_; // last member
};

} // namespace velmo
